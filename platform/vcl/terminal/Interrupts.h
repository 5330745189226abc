// What the terminal front end hears from outside while its loop runs: Ctrl-C, a request to
// end (SIGTERM), the terminal going away (SIGHUP), a new size of the terminal (SIGWINCH, for a
// front end that asks for it) and typed lines, each handed to the
// application's loop as a call, so that the program can stop its upgrades at their next step
// instead of dying in the middle of one, and ask questions without stopping the loop.
#pragma once

#include <signal.h>

#include <functional>
#include <thread>

#include "platform/vcl/System.h"
#include "platform/win32/posix/UniqueFd.h"

enum class TInterrupt {
  CtrlC,      // SIGINT
  Terminate,  // SIGTERM
  HangUp,     // SIGHUP: the terminal was closed, or the connection to it dropped
};

// While a TInterrupts lives, the three signals (and SIGWINCH, with OnResize) are blocked in the
// thread that made it and in every thread started after it (make it before any other thread); a
// thread of its own takes them (signalfd) and posts OnInterrupt, or OnResize, to the
// application's loop. Its end restores the signal mask.
class TInterrupts {
 public:
  explicit TInterrupts(std::function<void(TInterrupt Interrupt)> OnInterrupt,
                       std::function<void()> OnResize = {});
  ~TInterrupts();
  TInterrupts(const TInterrupts&) = delete;
  TInterrupts& operator=(const TInterrupts&) = delete;

  // Ends the program as the signal's default action does (the shell sees it interrupted).
  [[noreturn]] static void Die(TInterrupt Interrupt);

 private:
  void Watch();

  std::function<void(TInterrupt)> onInterrupt_;
  std::function<void()> onResize_;
  sigset_t taken_{};
  sigset_t before_{};
  win32::posix::UniqueFd signals_;
  win32::posix::UniqueFd stop_;
  std::thread watcher_;
};

// A reader of the output that goes away (a pipe into head or less that quit) no longer ends
// the program with SIGPIPE: its writes fail instead (EPIPE), which the terminal's output takes
// as the end of what is shown, and the program goes on with its work. For the whole process;
// call it first thing.
void KeepRunningWhenTheOutputCloses();

// Lines typed at the terminal (or coming down a pipe), read on a thread of their own and posted
// to the application's loop, for questions that must not stop the loop while they wait. The
// calls that it posts hold copies of the handlers: whatever those name must outlive the loop.
class TLineReader {
 public:
  // OnLine gets each line; OnEnd once, when the input is over.
  TLineReader(int Fd, std::function<void(const String& Line)> OnLine, std::function<void()> OnEnd);
  ~TLineReader();
  TLineReader(const TLineReader&) = delete;
  TLineReader& operator=(const TLineReader&) = delete;

 private:
  void Read(int fd);

  std::function<void(const String&)> onLine_;
  std::function<void()> onEnd_;
  win32::posix::UniqueFd stop_;
  std::thread reader_;
};

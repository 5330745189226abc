// Ctrl-C (SIGINT) and SIGTERM as calls on the main thread, so that the program can stop its
// upgrades at their next step instead of dying in the middle of one.
//
// While a TInterrupts lives, both signals are blocked in the thread that made it and in every
// thread started after it (make it before any other thread); a thread of its own takes them
// (signalfd) and posts OnSignal to the application's loop. Its end restores the signal mask.
#pragma once

#include <signal.h>

#include <functional>
#include <thread>

#include "platform/vcl/System.h"

#include "platform/vcl/terminal/UniqueFd.h"

class TInterrupts {
 public:
  explicit TInterrupts(std::function<void(int Signal)> OnSignal);
  ~TInterrupts();
  TInterrupts(const TInterrupts&) = delete;
  TInterrupts& operator=(const TInterrupts&) = delete;

  // Ends the program as the signal's default action does (the shell sees it interrupted).
  [[noreturn]] static void Die(int Signal);

 private:
  void Watch();

  std::function<void(int)> onSignal_;
  sigset_t taken_{};
  sigset_t before_{};
  TUniqueFd signals_;
  TUniqueFd stop_;
  std::thread watcher_;
};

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
  TUniqueFd stop_;
  std::thread reader_;
};

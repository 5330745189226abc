// The terminal's size as the front end reads it, and the signal that tells of a new one.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/terminal/Interrupts.h"
#include "platform/vcl/terminal/TerminalOutput.h"
#include "platform/vcl/terminal/TerminalScreen.h"
#include "tests/vcl_terminal/TerminalFixture.h"

namespace {

class Pty {
 public:
  Pty() { EXPECT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0); }
  ~Pty() {
    ::close(master_);
    ::close(slave_);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  int slave() const { return slave_; }
  // What the terminal received so far.
  std::string Received() const {
    std::string text;
    char buffer[4096];
    for (;;) {
      pollfd ready{master_, POLLIN, 0};
      if (::poll(&ready, 1, 100) <= 0) return text;
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) return text;
      text.append(buffer, static_cast<std::size_t>(n));
    }
  }
  void Resize(unsigned short columns, unsigned short rows) const {
    const winsize size{rows, columns, 0, 0};
    ASSERT_EQ(::ioctl(master_, TIOCSWINSZ, &size), 0);
  }

 private:
  int master_ = -1;
  int slave_ = -1;
};

TEST(TerminalSize, IsTheTerminalsAsItIsNow) {
  Pty pty;
  pty.Resize(120, 40);
  const TTerminalOutput output(pty.slave());
  ASSERT_TRUE(output.Size());
  EXPECT_EQ(output.Size()->Columns, 120);
  EXPECT_EQ(output.Size()->Rows, 40);
  pty.Resize(40, 10);
  EXPECT_EQ(output.Size()->Columns, 40);
  EXPECT_EQ(output.Size()->Rows, 10);
}

TEST(TerminalSize, IsNoneForAPipeOrATerminalThatDoesNotTell) {
  Pipe pipe;
  EXPECT_FALSE(TTerminalOutput(pipe.WriteEnd()).Size());
  Pty pty;
  pty.Resize(0, 0);
  EXPECT_FALSE(TTerminalOutput(pty.slave()).Size());
}

// The bar's line stays short of the last column, so that it never wraps and \r redraws it.
TEST(TerminalSize, TheBarFitsANarrowTerminalWithItsNote) {
  Pty pty;
  pty.Resize(40, 10);
  TTerminalScreen screen(pty.slave());
  screen.DrawProgress(50);
  screen.SetProgressNote("verifying 35%");
  const std::string received = pty.Received();
  const std::string last = received.substr(received.rfind("\033[K") + 3);
  EXPECT_EQ(last, "[########.........]  50%  verifying 35%");
  EXPECT_LT(last.size(), 40u);
  pty.Resize(20, 10);
  screen.DrawProgress(60);
  const std::string narrow = pty.Received();
  EXPECT_EQ(narrow.substr(narrow.rfind("\033[K") + 3), " 60%  verifying 35%");
  pty.Resize(12, 10);
  screen.DrawProgress(70);
  const std::string narrower = pty.Received();
  EXPECT_EQ(narrower.substr(narrower.rfind("\033[K") + 3), " 70%  verif");
}

TEST_F(TerminalAppTest, ANewSizeIsPostedToTheLoopOnlyForWhoAsksForIt) {
  Start();
  int resized = 0;
  int interrupted = 0;
  {
    TInterrupts interrupts([&](TInterrupt) { ++interrupted; });
    ::kill(::getpid(), SIGWINCH);  // not taken: its default is to be ignored
  }
  TInterrupts interrupts([&](TInterrupt) { ++interrupted; }, [&] {
    ++resized;
    app->Terminate();
  });
  ::kill(::getpid(), SIGWINCH);
  TTimer giveUp(nullptr);
  giveUp.Interval = 5000;
  giveUp.OnTimer = [&](TObject*) { app->Terminate(); };
  giveUp.Enabled = true;
  app->Run();
  EXPECT_EQ(resized, 1);
  EXPECT_EQ(interrupted, 0);
}

}  // namespace

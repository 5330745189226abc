// Where the terminal front end's text goes: one file descriptor, a terminal or a pipe, written
// whole and at once. An output that fails (its reader went away: a pipe into head or less that
// quit, EPIPE; a terminal that was closed, EIO) ends what is shown, never what the program does:
// what comes after it is dropped without another try.
#pragma once

#include <optional>

#include "platform/vcl/System.h"

struct TTerminalSize {
  int Columns = 0;
  int Rows = 0;
};

class TTerminalOutput {
 public:
  explicit TTerminalOutput(int Fd);

  int Fd() const noexcept { return fd_; }
  bool IsTerminal() const noexcept { return isTerminal_; }
  // The terminal's size as it is now; none for an output that is no terminal, or a terminal that
  // does not tell (a size of 0).
  std::optional<TTerminalSize> Size() const;
  // No more output: a write failed.
  bool Closed() const noexcept { return closed_; }

  void Write(const String& Bytes);

 private:
  int fd_;
  bool isTerminal_;
  bool closed_ = false;
};

#include "platform/vcl/terminal/TerminalOutput.h"

#include <unistd.h>

#include <cerrno>

TTerminalOutput::TTerminalOutput(int Fd) : fd_(Fd), isTerminal_(::isatty(Fd) == 1) {}

void TTerminalOutput::Write(const String& Bytes) {
  std::size_t done = 0;
  while (!closed_ && done < Bytes.size()) {
    const ssize_t n = ::write(fd_, Bytes.data() + done, Bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A full non-blocking output loses this text only.
    if (n < 0 && errno == EAGAIN) return;
    if (n <= 0) {
      closed_ = true;
      return;
    }
    done += static_cast<std::size_t>(n);
  }
}

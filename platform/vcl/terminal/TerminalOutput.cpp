#include "platform/vcl/terminal/TerminalOutput.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

TTerminalOutput::TTerminalOutput(int Fd) : fd_(Fd), isTerminal_(::isatty(Fd) == 1) {}

std::optional<TTerminalSize> TTerminalOutput::Size() const {
  winsize size{};
  if (!isTerminal_ || ::ioctl(fd_, TIOCGWINSZ, &size) != 0) return std::nullopt;
  if (size.ws_col == 0 || size.ws_row == 0) return std::nullopt;
  return TTerminalSize{size.ws_col, size.ws_row};
}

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

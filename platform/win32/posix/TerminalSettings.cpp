// termios2 comes from the kernel's header, which clashes with <termios.h>: a unit of its own.
#include "platform/win32/posix/TerminalSettings.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cstring>

namespace win32::posix {

static_assert(sizeof(termios2) <= 64);

std::optional<TerminalSettings> TerminalSettings::Read(int fd) {
  struct termios2 kernel {};
  if (ioctl(fd, TCGETS2, &kernel) != 0) return std::nullopt;
  TerminalSettings settings;
  std::memcpy(settings.kernel_.data(), &kernel, sizeof kernel);
  return settings;
}

bool TerminalSettings::Restore(int fd) const {
  struct termios2 kernel {};
  std::memcpy(&kernel, kernel_.data(), sizeof kernel);
  return ioctl(fd, TCSETSW2, &kernel) == 0;
}

}  // namespace win32::posix

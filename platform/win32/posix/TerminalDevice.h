// Opening a serial device by path, after checking that the path names a serial device, and
// holding it against every other program that follows the Linux conventions for serial devices.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "platform/win32/WinError.h"
#include "platform/win32/WinTypes.h"
#include "platform/win32/posix/TerminalSettings.h"
#include "platform/win32/posix/UniqueFd.h"
#include "platform/win32/posix/UucpLock.h"

namespace win32::posix {

// An open serial device held exclusively: its UUCP lock file, an flock on it and the terminal's
// exclusive mode (TIOCEXCL), which keeps later opens by other programs out unless they run as
// root. Closing gives all three up: exclusive mode first (it would outlive the descriptor while
// another descriptor, such as a simulator's, keeps the terminal open), then the descriptor, then
// the lock file. Before that, when asked to (LeaveAsFound), it puts back the terminal settings
// that the opening found, so that the next program finds the device as it was; not while output
// is still queued, which a change of speed would garble.
class ExclusiveDevice {
 public:
  ExclusiveDevice() = default;
  ExclusiveDevice(UniqueFd fd, UucpLock lock, std::optional<TerminalSettings> found)
      : fd_(std::move(fd)), lock_(std::move(lock)), found_(found) {}
  ExclusiveDevice(ExclusiveDevice&& other) noexcept = default;
  ExclusiveDevice& operator=(ExclusiveDevice&& other) noexcept;
  ExclusiveDevice(const ExclusiveDevice&) = delete;
  ExclusiveDevice& operator=(const ExclusiveDevice&) = delete;
  ~ExclusiveDevice() { reset(); }

  int get() const { return fd_.get(); }
  explicit operator bool() const { return static_cast<bool>(fd_); }
  void LeaveAsFound() { leaveAsFound_ = true; }
  void reset();

 private:
  UniqueFd fd_;
  UucpLock lock_;
  std::optional<TerminalSettings> found_;
  bool leaveAsFound_ = false;
};

// How another program keeps a device: each of the conventions that OpenTerminalDevice follows.
enum class HeldBy { kNobody, kLockFile, kFlock, kExclusiveMode };

struct OpenFailure {
  DWORD error = ERROR_SUCCESS;
  // The user may not open the device (EACCES, EPERM), as opposed to another program holding it:
  // both give ERROR_ACCESS_DENIED, as they do on Windows.
  bool notPermitted = false;
  // Another program holds the device; with kLockFile, the lock file and the PID it names.
  HeldBy heldBy = HeldBy::kNobody;
  std::string lockFile;
  std::optional<pid_t> lockFilePid;
};

// Opens the serial device non-blocking, without making it the controlling terminal, and holds
// it exclusively (above). It is not opened while another live process holds its UUCP lock file;
// a stale lock file is taken over, and a lock folder that can't be written only means that no
// lock file is made. On failure the result is empty and `failure` says why:
// ERROR_FILE_NOT_FOUND (no such device), ERROR_NOT_SUPPORTED (not a serial device),
// ERROR_ACCESS_DENIED (in use, or no permission). Nothing that is not a serial device is ever
// opened for reading or writing.
ExclusiveDevice OpenTerminalDevice(const std::string& path, int accessMode, OpenFailure& failure);

// Pseudo-terminals carry bytes without framing: their driver keeps no byte size or parity.
bool IsPseudoTerminal(int fd);

// The same for the device a path names, looked at without opening it.
bool IsPseudoTerminalPath(const std::string& path);

// Whether a path names a serial device, looked at without opening it: a pseudo-terminal slave
// (the simulator's line, and the tests'), or a terminal device whose sysfs entry has a device
// behind it (a USB, platform or PCI serial driver). The terminals without hardware, such as
// /dev/tty, /dev/console and the virtual consoles, are none: a probe would write into a
// person's own terminal.
bool IsSerialDevicePath(const std::string& path);

// Whether the path names something that is no serial device; a path that names nothing (yet,
// such as an adapter not plugged in) does not.
bool NamesNonSerialDevice(const std::string& path);

}  // namespace win32::posix

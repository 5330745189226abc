#include "platform/win32/posix/TerminalDevice.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/win32/WinError.h"
#include "platform/win32/posix/LastError.h"

namespace win32::posix {
namespace {

constexpr unsigned kFirstPtySlaveMajor = 136;
constexpr unsigned kLastPtySlaveMajor = 143;

bool IsPtySlaveMajor(unsigned major) {
  return major >= kFirstPtySlaveMajor && major <= kLastPtySlaveMajor;
}

// Pseudo-terminal slaves have their own majors and no sysfs entry; every other terminal device
// shows up in sysfs under the tty class, and those with hardware have a device link there.
bool IsSerialDeviceNumber(dev_t device) {
  const unsigned major = ::major(device);
  if (IsPtySlaveMajor(major)) return true;
  const std::string entry =
      "/sys/dev/char/" + std::to_string(major) + ":" + std::to_string(::minor(device));
  char target[256];
  const ssize_t length = readlink((entry + "/subsystem").c_str(), target, sizeof target - 1);
  const std::string_view subsystem(target, length > 0 ? static_cast<std::size_t>(length) : 0);
  return subsystem.ends_with("/tty") && access((entry + "/device").c_str(), F_OK) == 0;
}

bool IsSerialDeviceNode(const struct stat& info) {
  return S_ISCHR(info.st_mode) && IsSerialDeviceNumber(info.st_rdev);
}

// Puts the settings back unless output is still on its way; waits for the hardware to send
// what it holds.
void RestoreSettings(int fd, const TerminalSettings& found) {
  int queued = 0;
  if (ioctl(fd, TIOCOUTQ, &queued) != 0 || queued != 0) return;
  found.Restore(fd);
}

std::optional<std::string> RealPath(const std::string& link) {
  char target[PATH_MAX];
  const ssize_t length = readlink(link.c_str(), target, sizeof target);
  if (length <= 0 || static_cast<std::size_t>(length) == sizeof target) return std::nullopt;
  return std::string(target, static_cast<std::size_t>(length));
}

}  // namespace

bool IsPseudoTerminal(int fd) {
  struct stat info {};
  return fstat(fd, &info) == 0 && S_ISCHR(info.st_mode) && IsPtySlaveMajor(::major(info.st_rdev));
}

bool IsPseudoTerminalPath(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode) &&
         IsPtySlaveMajor(::major(info.st_rdev));
}

bool IsSerialDevicePath(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && IsSerialDeviceNode(info);
}

bool NamesNonSerialDevice(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && !IsSerialDeviceNode(info);
}

ExclusiveDevice& ExclusiveDevice::operator=(ExclusiveDevice&& other) noexcept {
  if (this != &other) {
    reset();
    fd_ = std::move(other.fd_);
    lock_ = std::move(other.lock_);
    found_ = std::exchange(other.found_, std::nullopt);
    leaveAsFound_ = std::exchange(other.leaveAsFound_, false);
  }
  return *this;
}

void ExclusiveDevice::reset() {
  if (fd_ && found_ && leaveAsFound_) RestoreSettings(fd_.get(), *found_);
  found_.reset();
  leaveAsFound_ = false;
  if (fd_) ioctl(fd_.get(), TIOCNXCL);
  fd_.reset();
  lock_.Release();
}

ExclusiveDevice OpenTerminalDevice(const std::string& path, int accessMode,
                                   OpenFailure& failure) {
  failure = {};
  // Look at what the path names before opening it for real: opening some devices acts.
  UniqueFd located(open(path.c_str(), O_PATH | O_CLOEXEC));
  if (!located) {
    failure.error = ErrorFromErrno(errno);
    return {};
  }
  struct stat info {};
  if (fstat(located.get(), &info) != 0 || !IsSerialDeviceNode(info)) {
    failure.error = ERROR_NOT_SUPPORTED;
    return {};
  }
  // The very inode just checked, not whatever the path names by now; other programs lock it by
  // its real name, whatever link it was reached through.
  const std::string checked = "/proc/self/fd/" + std::to_string(located.get());
  const std::string folder = LockFolder();
  const std::string device = RealPath(checked).value_or(path);
  UucpLock lock;
  if (lock.Acquire(folder, device) == UucpLock::Outcome::kHeld) {
    failure.error = ERROR_ACCESS_DENIED;
    failure.heldBy = HeldBy::kLockFile;
    failure.lockFile = folder + "/" + LockFileName(device);
    failure.lockFilePid = lock.Holder();
    return {};
  }
  UniqueFd fd(open(checked.c_str(), accessMode | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) {
    failure.notPermitted = errno == EACCES || errno == EPERM;
    if (errno == EBUSY) failure.heldBy = HeldBy::kExclusiveMode;
    failure.error = ErrorFromErrno(errno);
    return {};
  }
  if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    const bool held = errno == EWOULDBLOCK;
    if (held) failure.heldBy = HeldBy::kFlock;
    failure.error = held ? ERROR_ACCESS_DENIED : ErrorFromErrno(errno);
    return {};
  }
  const auto found = TerminalSettings::Read(fd.get());
  if (!found) {
    failure.error = ERROR_NOT_SUPPORTED;
    return {};
  }
  // Fails only on a device that is no terminal after all, which reading its settings ruled out.
  ioctl(fd.get(), TIOCEXCL);
  return ExclusiveDevice(std::move(fd), std::move(lock), found);
}

}  // namespace win32::posix

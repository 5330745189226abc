// UUCP lock files: how serial programs on Linux tell each other that a device is in use.
//
// A program that opens /dev/ttyUSB0 first creates /run/lock/LCK..ttyUSB0 holding its PID as ten
// right-aligned ASCII digits and a newline (the HDB format that the FHS names), and removes it
// when it closes the device. A lock file whose process has ended is stale and may be taken over.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace win32::posix {

// The folder of the lock files: KIT_LOCK_DIR when it is set to an absolute path, else /run/lock,
// or /var/lock where /run/lock does not exist.
std::string LockFolder();

// The lock file's name for a device, from the device's real path (links resolved): the path
// below /dev with each "/" written "_" ("/dev/ttyUSB0" gives "LCK..ttyUSB0", "/dev/pts/3"
// "LCK..pts_3"); a device outside /dev gives its last component.
std::string LockFileName(std::string_view devicePath);

// A lock file's content for a PID: "      1234\n".
std::string LockFileContent(pid_t pid);

// The PID a lock file names: ASCII decimal digits with blanks and a newline around them. None
// for anything else (an empty file, a binary PID, text).
std::optional<pid_t> LockFileOwner(std::string_view content);

// One device's lock file, held while this object lives.
class UucpLock {
 public:
  enum class Outcome {
    kLocked,    // the lock file is ours now
    kHeld,      // a live process holds it (this one too, for another opening)
    kUnlocked,  // no lock file could be made (the folder can't be written); nobody else holds one
  };

  UucpLock() = default;
  UucpLock(UucpLock&& other) noexcept;
  UucpLock& operator=(UucpLock&& other) noexcept;
  UucpLock(const UucpLock&) = delete;
  UucpLock& operator=(const UucpLock&) = delete;
  ~UucpLock() { Release(); }

  // Takes the lock of the device in `folder`: creates the lock file with this process's PID,
  // taking over a stale one. A lock file that can't be read as a PID counts as held.
  Outcome Acquire(const std::string& folder, std::string_view devicePath);

  // Removes the lock file if it still names this process.
  void Release();

 private:
  std::string path_;  // empty: no lock file of ours
};

}  // namespace win32::posix

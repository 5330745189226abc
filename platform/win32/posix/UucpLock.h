// UUCP lock files: how serial programs on Linux tell each other that a device is in use.
//
// A program that opens /dev/ttyUSB0 first creates /run/lock/LCK..ttyUSB0 holding its PID as ten
// right-aligned ASCII digits and a newline (the HDB format that the FHS names), and removes it
// when it closes the device. A lock file whose process has ended is stale and may be taken over.
//
// A lock file appears whole: its content is written into a temporary file of the folder first,
// which is then linked (a new lock) or renamed (a stale one taken over) into place. Taking a
// stale lock over happens under an flock on the stale file, and only while the name still
// leads to that very file, so that of several kit programs that find the same stale lock
// exactly one takes it over, and none replaces the lock another has just made.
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
    kLocked,      // the lock file is ours now
    kHeld,        // a live process holds it (this one too, for another opening), or none is named
    kNoLockFile,  // no lock file could be made (the folder can't be written); nobody else holds one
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

  // After Acquire gave kHeld: the PID that the lock file named; none when it named no process.
  std::optional<pid_t> Holder() const { return holder_; }

  // Removes the lock file if it is still the one this object made and still names this
  // process: a file that another program has put in its place stays.
  void Release();

 private:
  Outcome Took(const std::string& path, dev_t device, ino_t inode);

  std::string path_;  // empty: no lock file of ours
  dev_t device_ = 0;  // the file system and inode of the lock file made
  ino_t inode_ = 0;
  std::optional<pid_t> holder_;
};

}  // namespace win32::posix

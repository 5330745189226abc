#include "platform/win32/posix/UucpLock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

#include "platform/win32/posix/UniqueFd.h"

namespace win32::posix {
namespace {

constexpr std::string_view kDevFolder = "/dev/";
// A lock file is eleven bytes; anything much longer is no lock file of this convention.
constexpr std::size_t kMaxLockFileSize = 64;
// Stale lock files taken over, each time losing the race to another program, before giving up.
constexpr int kTakeOverAttempts = 3;
// Another kit program taking the same stale lock over holds its flock for a few system calls.
constexpr int kFlockTries = 50;
constexpr auto kFlockPause = std::chrono::milliseconds(1);

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool FolderExists(const char* path) {
  struct stat info {};
  return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

UniqueFd OpenLockFile(const std::string& path) {
  return UniqueFd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
}

// The PID that an open lock file names, read from its start.
std::optional<pid_t> NamedPid(int fd) {
  char buffer[kMaxLockFileSize];
  const ssize_t length = pread(fd, buffer, sizeof buffer, 0);
  if (length < 0) return std::nullopt;
  return LockFileOwner({buffer, static_cast<std::size_t>(length)});
}

struct Owner {
  enum class Kind { kNone, kLive, kStale };
  Kind kind;
  std::optional<pid_t> pid;  // what the lock file names
};

// Who holds an open lock file. A file that names no process can't be told stale, so it counts
// as held. A process that exists but is not ours to signal (EPERM) is alive; so is this
// process, which holds the lock for another opening.
Owner Examine(int fd) {
  const auto pid = NamedPid(fd);
  if (!pid) return {Owner::Kind::kLive, std::nullopt};
  if (kill(*pid, 0) == 0 || errno != ESRCH) return {Owner::Kind::kLive, pid};
  return {Owner::Kind::kStale, pid};
}

Owner OwnerOf(const std::string& path) {
  const UniqueFd fd = OpenLockFile(path);
  if (!fd) return {errno == ENOENT ? Owner::Kind::kNone : Owner::Kind::kLive, std::nullopt};
  return Examine(fd.get());
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A lock file with this process's PID under a temporary name of the lock folder, whole before
// it is linked or renamed into place; removed again unless it was renamed.
class TemporaryLockFile {
 public:
  // Check with made(); errno tells why it could not be made.
  explicit TemporaryLockFile(const std::string& folder) {
    std::string path = folder + "/LTMP.XXXXXX";
    UniqueFd fd(mkostemp(path.data(), O_CLOEXEC));
    if (!fd) return;
    const std::string content = LockFileContent(getpid());
    const bool whole = fchmod(fd.get(), 0644) == 0 && fstat(fd.get(), &info_) == 0 &&
                       write(fd.get(), content.data(), content.size()) ==
                           static_cast<ssize_t>(content.size());
    if (close(fd.release()) != 0 || !whole) {
      const int error = errno;
      unlink(path.c_str());
      errno = error;
      return;
    }
    path_ = std::move(path);
  }
  ~TemporaryLockFile() {
    if (!path_.empty()) unlink(path_.c_str());
  }
  TemporaryLockFile(const TemporaryLockFile&) = delete;
  TemporaryLockFile& operator=(const TemporaryLockFile&) = delete;

  bool made() const { return !path_.empty(); }
  const std::string& path() const { return path_; }
  const struct stat& info() const { return info_; }
  // It is in place under another name now: nothing to remove.
  void Placed() { path_.clear(); }

 private:
  std::string path_;
  struct stat info_ {};
};

bool FlockSoon(int fd) {
  for (int tries = 0; tries < kFlockTries; ++tries) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK) return false;
    std::this_thread::sleep_for(kFlockPause);
  }
  return false;
}

enum class TakeOver { kTaken, kChanged, kRefused };

// Replaces the stale lock file open as `stale` by `fresh`, under an flock on the stale file and
// only while `path` still names that very file and it is still stale: a kit program that took
// it over first has put its own file there, which stays.
TakeOver TakeOverStale(int stale, const std::string& path, TemporaryLockFile& fresh) {
  if (!FlockSoon(stale)) return TakeOver::kChanged;
  struct stat found {};
  struct stat named {};
  if (fstat(stale, &found) != 0 || lstat(path.c_str(), &named) != 0 || !SameFile(found, named) ||
      Examine(stale).kind != Owner::Kind::kStale) {
    return TakeOver::kChanged;
  }
  if (rename(fresh.path().c_str(), path.c_str()) != 0) return TakeOver::kRefused;
  fresh.Placed();
  return TakeOver::kTaken;
}

}  // namespace

std::string LockFolder() {
  const char* chosen = std::getenv("KIT_LOCK_DIR");
  if (chosen != nullptr && chosen[0] == '/') return chosen;
  return FolderExists("/run/lock") ? "/run/lock" : "/var/lock";
}

std::string LockFileName(std::string_view devicePath) {
  std::string name;
  if (devicePath.starts_with(kDevFolder)) {
    name = devicePath.substr(kDevFolder.size());
  } else {
    name = devicePath.substr(devicePath.rfind('/') + 1);
  }
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  return "LCK.." + name;
}

std::string LockFileContent(pid_t pid) {
  char content[16];
  std::snprintf(content, sizeof content, "%10d\n", static_cast<int>(pid));
  return content;
}

std::optional<pid_t> LockFileOwner(std::string_view content) {
  while (!content.empty() && IsBlank(content.front())) content.remove_prefix(1);
  while (!content.empty() && IsBlank(content.back())) content.remove_suffix(1);
  pid_t pid = 0;
  const auto [end, error] = std::from_chars(content.data(), content.data() + content.size(), pid);
  if (content.empty() || error != std::errc() || end != content.data() + content.size() ||
      pid <= 0) {
    return std::nullopt;
  }
  return pid;
}

UucpLock::UucpLock(UucpLock&& other) noexcept
    : path_(std::exchange(other.path_, {})),
      device_(other.device_),
      inode_(other.inode_),
      holder_(other.holder_) {}

UucpLock& UucpLock::operator=(UucpLock&& other) noexcept {
  if (this != &other) {
    Release();
    path_ = std::exchange(other.path_, {});
    device_ = other.device_;
    inode_ = other.inode_;
    holder_ = other.holder_;
  }
  return *this;
}

UucpLock::Outcome UucpLock::Acquire(const std::string& folder, std::string_view devicePath) {
  Release();
  holder_.reset();
  const std::string path = folder + "/" + LockFileName(devicePath);
  for (int attempt = 0; attempt < kTakeOverAttempts; ++attempt) {
    TemporaryLockFile fresh(folder);
    if (fresh.made() && link(fresh.path().c_str(), path.c_str()) == 0) {
      return Took(path, fresh.info().st_dev, fresh.info().st_ino);
    }
    if (!fresh.made() || errno != EEXIST) {
      // The folder may refuse new files and still hold another program's lock.
      const Owner owner = OwnerOf(path);
      if (owner.kind != Owner::Kind::kLive) return Outcome::kNoLockFile;
      holder_ = owner.pid;
      return Outcome::kHeld;
    }
    const UniqueFd existing = OpenLockFile(path);
    if (!existing) {
      if (errno == ENOENT) continue;  // its holder removed it just now
      return Outcome::kHeld;
    }
    const Owner owner = Examine(existing.get());
    if (owner.kind == Owner::Kind::kLive) {
      holder_ = owner.pid;
      return Outcome::kHeld;
    }
    switch (TakeOverStale(existing.get(), path, fresh)) {
      case TakeOver::kTaken:
        return Took(path, fresh.info().st_dev, fresh.info().st_ino);
      case TakeOver::kChanged:
        continue;
      case TakeOver::kRefused:
        return Outcome::kNoLockFile;
    }
  }
  holder_ = OwnerOf(path).pid;
  return Outcome::kHeld;
}

UucpLock::Outcome UucpLock::Took(const std::string& path, dev_t device, ino_t inode) {
  path_ = path;
  device_ = device;
  inode_ = inode;
  return Outcome::kLocked;
}

void UucpLock::Release() {
  if (path_.empty()) return;
  const std::string path = std::exchange(path_, {});
  const UniqueFd fd = OpenLockFile(path);
  if (!fd) return;
  struct stat info {};
  // Another program may have taken the file over in the meantime, with a file of its own in its
  // place or its PID written into ours; its lock stays.
  if (fstat(fd.get(), &info) != 0 || info.st_dev != device_ || info.st_ino != inode_) return;
  if (NamedPid(fd.get()) == getpid()) unlink(path.c_str());
}

}  // namespace win32::posix

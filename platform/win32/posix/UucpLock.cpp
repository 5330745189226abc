#include "platform/win32/posix/UucpLock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/win32/posix/UniqueFd.h"

namespace win32::posix {
namespace {

constexpr std::string_view kDevFolder = "/dev/";
// A lock file is eleven bytes; anything much longer is no lock file of this convention.
constexpr std::size_t kMaxLockFileSize = 64;
// Stale lock files taken over, each time losing the race to another program, before giving up.
constexpr int kTakeOverAttempts = 3;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool FolderExists(const char* path) {
  struct stat info {};
  return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

enum class Owner { kNone, kLive, kStale };

// Who holds the lock file at `path`. A process that exists but is not ours to signal (EPERM)
// is alive; so is this process, which holds the lock for another opening.
Owner OwnerOf(const std::string& path) {
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) return errno == ENOENT ? Owner::kNone : Owner::kLive;
  char buffer[kMaxLockFileSize];
  const ssize_t length = read(fd.get(), buffer, sizeof buffer);
  if (length < 0) return Owner::kLive;
  const auto pid = LockFileOwner({buffer, static_cast<std::size_t>(length)});
  if (!pid) return Owner::kLive;
  if (kill(*pid, 0) == 0 || errno != ESRCH) return Owner::kLive;
  return Owner::kStale;
}

// Creates the lock file with this process's PID; errno tells why when it could not.
bool CreateLockFile(const std::string& path) {
  UniqueFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (!fd) return false;
  const std::string content = LockFileContent(getpid());
  const bool written = write(fd.get(), content.data(), content.size()) ==
                       static_cast<ssize_t>(content.size());
  if (close(fd.release()) != 0 || !written) {
    const int error = errno;
    unlink(path.c_str());
    errno = error;
    return false;
  }
  return true;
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

UucpLock::UucpLock(UucpLock&& other) noexcept : path_(std::exchange(other.path_, {})) {}

UucpLock& UucpLock::operator=(UucpLock&& other) noexcept {
  if (this != &other) {
    Release();
    path_ = std::exchange(other.path_, {});
  }
  return *this;
}

UucpLock::Outcome UucpLock::Acquire(const std::string& folder, std::string_view devicePath) {
  Release();
  const std::string path = folder + "/" + LockFileName(devicePath);
  for (int attempt = 0; attempt < kTakeOverAttempts; ++attempt) {
    if (CreateLockFile(path)) {
      path_ = path;
      return Outcome::kLocked;
    }
    // The folder may refuse new files and still hold another program's lock.
    const bool exists = errno == EEXIST;
    switch (OwnerOf(path)) {
      case Owner::kLive:
        return Outcome::kHeld;
      case Owner::kNone:
        if (!exists) return Outcome::kUnlocked;
        continue;  // its holder removed it just now
      case Owner::kStale:
        if (unlink(path.c_str()) != 0 && errno != ENOENT) return Outcome::kUnlocked;
        continue;
    }
  }
  return Outcome::kHeld;
}

void UucpLock::Release() {
  if (path_.empty()) return;
  const std::string path = std::exchange(path_, {});
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) return;
  char buffer[kMaxLockFileSize];
  const ssize_t length = read(fd.get(), buffer, sizeof buffer);
  // Another program may have taken the file over in the meantime; its lock stays.
  if (length > 0 && LockFileOwner({buffer, static_cast<std::size_t>(length)}) == getpid()) {
    unlink(path.c_str());
  }
}

}  // namespace win32::posix

#include "platform/win32/PortMap.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>

#include "platform/win32/WinError.h"
#include "platform/win32/posix/Immortal.h"
#include "platform/win32/posix/LastError.h"
#include "platform/win32/posix/PortMapFile.h"
#include "platform/win32/posix/PortMapStore.h"
#include "platform/win32/posix/PortNames.h"
#include "platform/win32/posix/SettingFile.h"
#include "platform/win32/posix/TerminalDevice.h"

namespace win32::posix {
namespace {

// The identity of the map file as last read: a file that was replaced, written or removed
// since reads differently.
struct FileIdentity {
  std::string path;
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};

  static FileIdentity Of(const std::string& path) {
    FileIdentity identity;
    identity.path = path;
    struct stat status {};
    if (path.empty() || ::stat(path.c_str(), &status) != 0) return identity;
    identity.exists = true;
    identity.device = status.st_dev;
    identity.inode = status.st_ino;
    identity.size = status.st_size;
    identity.modified = status.st_mtim;
    return identity;
  }

  bool operator==(const FileIdentity& other) const {
    return path == other.path && exists == other.exists && device == other.device &&
           inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
  }
};

// The file's entries lie below the definitions made at run time. The file is read at the first
// use and again whenever it changed (a simulator mapped while a program runs), as Windows shows
// a new device at once; the definitions stay as they are.
class PortMapStore {
 public:
  std::optional<std::string> Path(DWORD number) {
    std::lock_guard lock(mutex_);
    Refresh();
    if (auto found = defined_.find(number); found != defined_.end()) return found->second.back();
    if (auto found = file_.find(number); found != file_.end()) return found->second;
    return std::nullopt;
  }

  std::vector<MappedPort> All() {
    std::lock_guard lock(mutex_);
    Refresh();
    std::map<DWORD, std::string> current = file_;
    for (const auto& [number, stack] : defined_) current[number] = stack.back();
    std::vector<MappedPort> ports;
    for (auto& [number, path] : current) ports.push_back({number, std::move(path)});
    return ports;
  }

  // Newest first; the file's entry, when there is one, is the oldest.
  std::optional<std::vector<std::string>> Definitions(DWORD number) {
    std::lock_guard lock(mutex_);
    Refresh();
    std::vector<std::string> definitions;
    if (auto found = defined_.find(number); found != defined_.end()) {
      definitions.assign(found->second.rbegin(), found->second.rend());
    }
    if (auto found = file_.find(number); found != file_.end()) definitions.push_back(found->second);
    if (definitions.empty()) return std::nullopt;
    return definitions;
  }

  void Define(DWORD number, std::string path) {
    std::lock_guard lock(mutex_);
    Refresh();
    defined_[number].push_back(std::move(path));
  }

  // Removes the newest definition that `matches` accepts, the file's entry last (it stays
  // removed until the file changes); false when there is none.
  template <typename Match>
  bool Remove(DWORD number, Match matches) {
    std::lock_guard lock(mutex_);
    Refresh();
    if (auto found = defined_.find(number); found != defined_.end()) {
      auto& stack = found->second;
      for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        if (!matches(*it)) continue;
        stack.erase(std::next(it).base());
        if (stack.empty()) defined_.erase(found);
        return true;
      }
    }
    if (auto found = file_.find(number); found != file_.end() && matches(found->second)) {
      file_.erase(found);
      return true;
    }
    return false;
  }

 private:
  void Refresh() {
    const std::string file =
        PortMapFilePath(std::getenv("KIT_PORT_MAP"), std::getenv("XDG_CONFIG_HOME"),
                        std::getenv("HOME"));
    FileIdentity identity = FileIdentity::Of(file);
    if (read_ && identity == *read_) return;
    read_ = std::move(identity);
    file_.clear();
    if (file.empty()) return;
    // A missing file is the usual case: no map. Anything else the user should hear about.
    const SettingFileText text = ReadSettingFile(file);
    if (!text.text) {
      if (!text.problem.empty()) std::cerr << "port map: " << text.problem << "\n";
      return;
    }
    std::istringstream in(*text.text);
    for (auto& entry : ParsePortMap(in, Printable(file), std::cerr)) {
      file_.emplace(entry.number, std::move(entry.path));
    }
  }

  std::mutex mutex_;
  std::optional<FileIdentity> read_;  // the file as it was when its entries were read
  std::map<DWORD, std::string> file_;
  // Per COM number the definitions made at run time, oldest first; the last one is in force.
  std::map<DWORD, std::vector<std::string>> defined_;
};

PortMapStore& Store() {
  static Immortal<PortMapStore> store;
  return store.get();
}

// Copies the strings as a list of terminated strings with a final terminator.
DWORD StoreMultiString(const std::vector<std::string>& strings, LPSTR buffer, DWORD size) {
  std::size_t needed = 1;
  for (const auto& s : strings) needed += s.size() + 1;
  if (buffer == nullptr || needed > size) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  char* out = buffer;
  for (const auto& s : strings) {
    std::memcpy(out, s.c_str(), s.size() + 1);
    out += s.size() + 1;
  }
  *out = '\0';
  return static_cast<DWORD>(needed);
}

}  // namespace

std::optional<std::string> MappedPath(DWORD number) { return Store().Path(number); }

}  // namespace win32::posix

namespace win32 {

std::vector<MappedPort> MappedPorts() { return posix::Store().All(); }

bool IsSerialDevicePath(const std::string& path) { return posix::IsSerialDevicePath(path); }

}  // namespace win32

using win32::posix::Fail;
using win32::posix::Store;

BOOL DefineDosDeviceA(DWORD dwFlags, LPCSTR lpDeviceName, LPCSTR lpTargetPath) {
  constexpr DWORD kKnownFlags =
      DDD_RAW_TARGET_PATH | DDD_REMOVE_DEFINITION | DDD_EXACT_MATCH_ON_REMOVE |
      DDD_NO_BROADCAST_SYSTEM;
  if ((dwFlags & ~kKnownFlags) != 0 || lpDeviceName == nullptr) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  auto number = win32::posix::ParseComName(lpDeviceName);
  if (!number) return Fail(ERROR_INVALID_PARAMETER);

  if ((dwFlags & DDD_REMOVE_DEFINITION) == 0) {
    if (lpTargetPath == nullptr || !win32::posix::IsAcceptableTarget(lpTargetPath)) {
      return Fail(ERROR_INVALID_PARAMETER);
    }
    Store().Define(*number, lpTargetPath);
    return TRUE;
  }

  std::string target = lpTargetPath ? lpTargetPath : "";
  bool exact = (dwFlags & DDD_EXACT_MATCH_ON_REMOVE) != 0;
  bool removed = Store().Remove(*number, [&](const std::string& definition) {
    if (lpTargetPath == nullptr) return true;
    return exact ? definition == target : definition.starts_with(target);
  });
  return removed ? TRUE : Fail(ERROR_FILE_NOT_FOUND);
}

DWORD QueryDosDeviceA(LPCSTR lpDeviceName, LPSTR lpTargetPath, DWORD ucchMax) {
  if (lpDeviceName == nullptr) {
    std::vector<std::string> names;
    for (const auto& port : win32::MappedPorts()) {
      names.push_back(win32::posix::ComName(port.number));
    }
    return win32::posix::StoreMultiString(names, lpTargetPath, ucchMax);
  }
  auto number = win32::posix::ParseComName(lpDeviceName);
  auto definitions = number ? Store().Definitions(*number) : std::nullopt;
  if (!definitions) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  return win32::posix::StoreMultiString(*definitions, lpTargetPath, ucchMax);
}

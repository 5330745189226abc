#include "platform/win32/PortMap.h"

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <mutex>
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

class PortMapStore {
 public:
  std::optional<std::string> Path(DWORD number) {
    std::lock_guard lock(mutex_);
    LoadOnce();
    auto found = definitions_.find(number);
    if (found == definitions_.end()) return std::nullopt;
    return found->second.back();
  }

  std::vector<MappedPort> All() {
    std::lock_guard lock(mutex_);
    LoadOnce();
    std::vector<MappedPort> ports;
    for (const auto& [number, stack] : definitions_) ports.push_back({number, stack.back()});
    return ports;
  }

  std::optional<std::vector<std::string>> Definitions(DWORD number) {
    std::lock_guard lock(mutex_);
    LoadOnce();
    auto found = definitions_.find(number);
    if (found == definitions_.end()) return std::nullopt;
    return std::vector<std::string>(found->second.rbegin(), found->second.rend());
  }

  void Define(DWORD number, std::string path) {
    std::lock_guard lock(mutex_);
    LoadOnce();
    definitions_[number].push_back(std::move(path));
  }

  // Removes the newest definition that `matches` accepts; false when there is none.
  template <typename Match>
  bool Remove(DWORD number, Match matches) {
    std::lock_guard lock(mutex_);
    LoadOnce();
    auto found = definitions_.find(number);
    if (found == definitions_.end()) return false;
    auto& stack = found->second;
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
      if (!matches(*it)) continue;
      stack.erase(std::next(it).base());
      if (stack.empty()) definitions_.erase(found);
      return true;
    }
    return false;
  }

 private:
  void LoadOnce() {
    if (loaded_) return;
    loaded_ = true;
    std::string file =
        PortMapFilePath(std::getenv("KIT_PORT_MAP"), std::getenv("XDG_CONFIG_HOME"),
                        std::getenv("HOME"));
    if (file.empty()) return;
    // A missing file is the usual case: no map. Anything else the user should hear about.
    const SettingFileText read = ReadSettingFile(file);
    if (!read.text) {
      if (!read.problem.empty()) std::cerr << "port map: " << read.problem << "\n";
      return;
    }
    std::istringstream in(*read.text);
    for (auto& entry : ParsePortMap(in, Printable(file), std::cerr)) {
      definitions_[entry.number].push_back(std::move(entry.path));
    }
  }

  std::mutex mutex_;
  bool loaded_ = false;
  // Per COM number its definitions, oldest first; the last one is in force.
  std::map<DWORD, std::vector<std::string>> definitions_;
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

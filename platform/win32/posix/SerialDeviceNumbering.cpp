#include "platform/win32/posix/SerialDeviceNumbering.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <system_error>

#include "platform/win32/PortMap.h"
#include "platform/win32/posix/Immortal.h"
#include "platform/win32/posix/PortDescription.h"
#include "platform/win32/posix/PortMapStore.h"
#include "platform/win32/posix/PortNames.h"
#include "platform/win32/posix/SysfsSerialDevices.h"
#include "platform/win32/posix/TerminalDevice.h"

namespace win32::posix {
namespace fs = std::filesystem;
namespace {

// The numbers the devices of each sysfs tree have had in this process, by key.
class NumberMemory {
 public:
  // Numbers the devices (sorted by key) around the numbers that are taken.
  std::vector<PortDevice> Number(const std::string& tree, std::vector<SysfsSerialDevice> devices,
                                 std::set<DWORD> taken) {
    std::lock_guard lock(mutex_);
    auto& remembered = trees_[tree];
    std::vector<std::optional<DWORD>> numbers(devices.size());
    for (std::size_t i = 0; i < devices.size(); ++i) {
      auto known = remembered.find(devices[i].key);
      if (known != remembered.end() && taken.insert(known->second).second) {
        numbers[i] = known->second;
      }
    }
    std::vector<PortDevice> ports;
    for (std::size_t i = 0; i < devices.size(); ++i) {
      if (!numbers[i]) numbers[i] = FreeNumber(remembered, taken);
      if (!numbers[i]) continue;
      remembered[devices[i].key] = *numbers[i];
      ports.push_back({*numbers[i], devices[i].node, devices[i].instanceId,
                       CleanDescription(devices[i].description), true});
    }
    return ports;
  }

 private:
  // The lowest number neither taken nor remembered for a device that has gone; failing that,
  // the lowest number of a gone device, which then forgets it.
  static std::optional<DWORD> FreeNumber(std::map<std::string, DWORD>& remembered,
                                         std::set<DWORD>& taken) {
    std::set<DWORD> reserved;
    for (const auto& [key, number] : remembered) reserved.insert(number);
    for (DWORD n = 1; n <= kHighestComNumber; ++n) {
      if (!taken.contains(n) && !reserved.contains(n)) return *taken.insert(n).first;
    }
    for (DWORD n = 1; n <= kHighestComNumber; ++n) {
      if (taken.contains(n)) continue;
      std::erase_if(remembered, [n](const auto& entry) { return entry.second == n; });
      return *taken.insert(n).first;
    }
    return std::nullopt;
  }

  std::mutex mutex_;
  std::map<std::string, std::map<std::string, DWORD>> trees_;
};

NumberMemory& Memory() {
  static Immortal<NumberMemory> memory;
  return memory.get();
}

std::string Canonical(const std::string& path) {
  std::error_code error;
  fs::path resolved = fs::canonical(path, error);
  return error ? std::string() : resolved.string();
}

bool Exists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

std::string MappedDescription(const std::string& path) {
  return IsPseudoTerminalPath(path) ? "Pseudo-terminal" : "Serial port";
}

struct Ports {
  std::vector<PortDevice> mapped;
  std::vector<PortDevice> numbered;
};

Ports CurrentPorts() {
  std::vector<SysfsSerialDevice> devices;
  const auto tree = SysfsRoot();
  if (tree) devices = ScanSerialDevices(*tree);

  Ports ports;
  std::set<DWORD> taken;
  for (const auto& entry : win32::MappedPorts()) {
    taken.insert(entry.number);
    PortDevice port{entry.number, entry.path, "PORTMAP\\" + ComName(entry.number), "",
                    Exists(entry.path)};
    const std::string target = Canonical(entry.path);
    auto real = std::find_if(devices.begin(), devices.end(), [&](const auto& device) {
      return !target.empty() && Canonical(device.node) == target;
    });
    if (real != devices.end()) {
      port.instanceId = real->instanceId;
      port.description = CleanDescription(real->description);
      devices.erase(real);
    } else {
      port.description = MappedDescription(entry.path);
    }
    ports.mapped.push_back(std::move(port));
  }

  std::sort(devices.begin(), devices.end(), [](const auto& a, const auto& b) {
    return a.key != b.key ? a.key < b.key : a.name < b.name;
  });
  // Two devices that claim one identity (a serial number copied between adapters) are told apart
  // by their names, so that each keeps a number of its own.
  for (std::size_t i = devices.size(); i-- > 1;) {
    if (devices[i].key == devices[i - 1].key) devices[i].key += "#" + devices[i].name;
  }
  if (tree) ports.numbered = Memory().Number(tree->string(), std::move(devices), taken);
  std::sort(ports.numbered.begin(), ports.numbered.end(),
            [](const auto& a, const auto& b) { return a.number < b.number; });
  return ports;
}

}  // namespace

std::vector<PortDevice> PortDevices() {
  Ports ports = CurrentPorts();
  std::vector<PortDevice> all = std::move(ports.mapped);
  all.insert(all.end(), std::make_move_iterator(ports.numbered.begin()),
             std::make_move_iterator(ports.numbered.end()));
  return all;
}

std::optional<std::string> NumberedDevicePath(DWORD number) {
  for (auto& port : CurrentPorts().numbered) {
    if (port.number == number) return std::move(port.path);
  }
  return std::nullopt;
}

std::optional<PortTarget> PortTargetOf(const char* name) {
  if (auto number = ParsePortDeviceName(name)) {
    if (auto mapped = MappedPath(*number)) return PortTarget{std::move(*mapped), false};
    if (auto numbered = NumberedDevicePath(*number)) return PortTarget{std::move(*numbered), true};
    return std::nullopt;
  }
  if (name[0] == '/') return PortTarget{name, false};
  return std::nullopt;
}

}  // namespace win32::posix

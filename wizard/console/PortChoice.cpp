#include "wizard/console/PortChoice.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "discovery/FriendlyName.h"
#include "discovery/PortLists.h"
#include "platform/win32/PortMap.h"

namespace {

std::vector<TPresentPort> PresentPorts() {
  std::vector<TPresentPort> ports;
  for (const std::string& name : discovery::PresentPortNames()) {
    const int number = discovery::PortNumberFromFriendlyName(name);
    if (!discovery::IsProbePort(number)) continue;
    const std::string marker = "(COM" + std::to_string(number) + ") ";
    const auto at = name.find(marker);
    ports.push_back({number, at == std::string::npos ? String() : name.substr(at + marker.size())});
  }
  std::sort(ports.begin(), ports.end(),
            [](const TPresentPort& a, const TPresentPort& b) { return a.Number < b.Number; });
  return ports;
}

// "COMn" with n from 1 to 255 and no leading zero, any case, with or without "\\.\".
std::optional<int> ComNumber(std::string_view text) {
  if (text.starts_with("\\\\.\\")) text.remove_prefix(4);
  if (text.size() < 4 || text.size() > 6) return std::nullopt;
  for (std::size_t i = 0; i < 3; ++i) {
    if (std::toupper(static_cast<unsigned char>(text[i])) != "COM"[i]) return std::nullopt;
  }
  const std::string_view digits = text.substr(3);
  if (digits[0] == '0' ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  const int number = std::stoi(std::string(digits));
  return discovery::IsProbePort(number) ? std::optional<int>(number) : std::nullopt;
}

String PresentList(const std::vector<TPresentPort>& ports) {
  if (ports.empty()) return "no serial port is present";
  String list = "present:";
  for (const TPresentPort& port : ports) list += " COM" + std::to_string(port.Number);
  return list;
}

// The path with every link resolved, or empty when it does not exist.
String Resolved(const String& path) {
  std::error_code error;
  const auto canonical = std::filesystem::canonical(path, error);
  return error ? String() : canonical.string();
}

std::variant<TNamedPort, String> ChooseComPort(int number, const std::vector<TPresentPort>& ports) {
  for (const TPresentPort& port : ports) {
    if (port.Number == number) {
      return TNamedPort{static_cast<std::uint8_t>(number), port.DevicePath};
    }
  }
  return "COM" + std::to_string(number) + " is not a serial port of this machine (" +
         PresentList(ports) + ")";
}

std::variant<TNamedPort, String> ChooseDevice(const String& given,
                                              const std::vector<TPresentPort>& ports) {
  const String device = Resolved(given);
  if (device.empty() || !win32::IsSerialDevicePath(device)) {
    return given + " is neither a COM port nor a serial device";
  }
  // The record names the device as the technician did: a /dev/serial/by-id link names the unit's
  // adapter whichever ttyUSBn it is today.
  for (const TPresentPort& port : ports) {
    if (!port.DevicePath.empty() && Resolved(port.DevicePath) == device) {
      return TNamedPort{static_cast<std::uint8_t>(port.Number), given};
    }
  }
  std::vector<int> taken;
  for (const TPresentPort& port : ports) taken.push_back(port.Number);
  for (const win32::MappedPort& mapped : win32::MappedPorts()) {
    taken.push_back(static_cast<int>(mapped.number));
  }
  for (int number = 1; number <= discovery::kMaxProbePort; ++number) {
    if (std::find(taken.begin(), taken.end(), number) != taken.end()) continue;
    const String name = "COM" + std::to_string(number);
    if (!DefineDosDeviceA(0, name.c_str(), device.c_str())) break;
    return TNamedPort{static_cast<std::uint8_t>(number), given};
  }
  return given +
         " cannot be given a COM number (COM1 to COM255 are all taken, or the path is "
         "not one a port can name)";
}

}  // namespace

std::vector<TPresentPort> PresentSerialPorts() { return PresentPorts(); }

std::variant<TNamedPort, String> ChoosePort(const String& Given) {
  const std::vector<TPresentPort> ports = PresentPorts();
  if (const auto number = ComNumber(Given)) return ChooseComPort(*number, ports);
  if (Given.starts_with("/")) return ChooseDevice(Given, ports);
  return Given + " is not a port: name it as COMn (COM1 to COM255) or by its device path";
}

String DevicePathOf(int Number) {
  for (const TPresentPort& port : PresentPorts()) {
    if (port.Number == Number) return port.DevicePath;
  }
  return {};
}

std::variant<std::vector<TNamedPort>, String> ChoosePorts(const std::vector<String>& Given) {
  std::vector<TNamedPort> chosen;
  for (const String& given : Given) {
    auto port = ChoosePort(given);
    if (const String* problem = std::get_if<String>(&port)) return *problem;
    const TNamedPort& named = std::get<TNamedPort>(port);
    const bool twice = std::any_of(chosen.begin(), chosen.end(), [&](const TNamedPort& other) {
      return other.Number == named.Number;
    });
    if (!twice) chosen.push_back(named);
  }
  return chosen;
}

std::optional<String> ByIdLinkOf(const String& DevicePath) {
  const String device = Resolved(DevicePath);
  if (device.empty()) return std::nullopt;
  const std::filesystem::path own =
      std::filesystem::path(DevicePath).parent_path() / "serial" / "by-id";
  for (const std::filesystem::path& folder : {own, std::filesystem::path("/dev/serial/by-id")}) {
    std::error_code error;
    std::vector<String> links;
    std::filesystem::directory_iterator entry(folder, error);
    for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
      if (entry->is_symlink(error) && Resolved(entry->path().string()) == device) {
        links.push_back(entry->path().string());
      }
    }
    if (links.empty()) continue;
    // Several interfaces of one adapter may link here; the names sort the same every run.
    std::sort(links.begin(), links.end());
    return links.front();
  }
  return std::nullopt;
}

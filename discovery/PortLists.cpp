#include "discovery/PortLists.h"

#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "discovery/AdviceLines.h"
#include "discovery/FriendlyName.h"
#include "discovery/ProbeLine.h"
#include "platform/win32/LeaveAsFound.h"
#include "platform/win32/PortAdvice.h"
#include "platform/win32/Win32.h"

namespace discovery {
namespace {

constexpr DWORD kFriendlyNameSize = 128;

class DeviceInfoList {
 public:
  explicit DeviceInfoList(HDEVINFO set) : set_(set) {}
  ~DeviceInfoList() { SetupDiDestroyDeviceInfoList(set_); }
  DeviceInfoList(const DeviceInfoList&) = delete;
  DeviceInfoList& operator=(const DeviceInfoList&) = delete;
  HDEVINFO get() const { return set_; }

 private:
  HDEVINFO set_;
};

struct LocalFreeDeleter {
  void operator()(void* block) const { LocalFree(block); }
};
using LocalBlock = std::unique_ptr<char, LocalFreeDeleter>;

void ReportSkipped(DWORD index, const char* what) {
  std::cerr << "device search: serial device " << index << " is skipped: " << what
            << " (error " << GetLastError() << ")\n";
}

// The instance identifier is only read, as proof that the device answers the Setup API.
bool ReadInstanceId(HDEVINFO set, SP_DEVINFO_DATA& device) {
  DWORD size = 0;
  SetupDiGetDeviceInstanceIdA(set, &device, nullptr, 0, &size);
  if (size == 0) return false;
  LocalBlock id(static_cast<char*>(LocalAlloc(LPTR, size)));
  return id && SetupDiGetDeviceInstanceIdA(set, &device, id.get(), size, nullptr);
}

std::optional<std::string> ReadFriendlyName(HDEVINFO set, SP_DEVINFO_DATA& device, DWORD index) {
  if (!ReadInstanceId(set, device)) {
    ReportSkipped(index, "its instance identifier can't be read");
    return std::nullopt;
  }
  char name[kFriendlyNameSize] = {};
  if (!SetupDiGetDeviceRegistryPropertyA(set, &device, SPDRP_FRIENDLYNAME, nullptr,
                                         reinterpret_cast<BYTE*>(name), sizeof name, nullptr)) {
    ReportSkipped(index, "its friendly name can't be read or does not fit 128 bytes");
    return std::nullopt;
  }
  name[sizeof name - 1] = '\0';
  return std::string(name);
}

// A port the user may not open, or one that another program holds: Windows doesn't tell them
// apart, the platform layer elsewhere may.
void AdviseOnRefusal(std::int32_t number, const Advice& advise) {
  if (GetLastError() != ERROR_ACCESS_DENIED) return;
  if (auto denied = win32::LastOpenPermissionDenied()) {
    advise(PermissionAdviceLine(number, *denied));
  } else if (auto inUse = win32::LastOpenPortInUse()) {
    advise(PortInUseLine(number, *inUse));
  }
}

}  // namespace

void AddPresentPort(PortNumberList& present, std::string_view friendlyName) {
  const std::int32_t number = PortNumberFromFriendlyName(friendlyName);
  if (IsProbePort(number)) present.Append(number);
}

std::vector<std::string> PresentPortNames() {
  std::vector<std::string> names;
  HDEVINFO handle = SetupDiGetClassDevsA(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
  if (handle == INVALID_HANDLE_VALUE) return names;
  DeviceInfoList set(handle);
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof device;
  for (DWORD index = 0; index < kDeviceTableSize && SetupDiEnumDeviceInfo(set.get(), index, &device);
       ++index) {
    if (auto name = ReadFriendlyName(set.get(), device, index)) names.push_back(std::move(*name));
  }
  return names;
}

PortNumberList PresentPortNumbers() {
  PortNumberList present;
  for (const std::string& name : PresentPortNames()) AddPresentPort(present, name);
  present.SortAscending();
  return present;
}

PortNumberList OpenablePortNumbers(const PortNumberList& present, const Advice& advise) {
  PortNumberList openable;
  for (std::int32_t number : present) {
    HANDLE port = CreateFileA(PortDevicePath(number).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                              nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (port == INVALID_HANDLE_VALUE) {
      if (advise) AdviseOnRefusal(number, advise);
      continue;
    }
    // Opening made the terminal raw; the device goes back as it was.
    win32::LeaveAsFound(port);
    CloseHandle(port);
    openable.Append(number);
  }
  openable.SortAscending();
  return openable;
}

}  // namespace discovery

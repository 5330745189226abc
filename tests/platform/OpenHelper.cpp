// Opens the port named by its argument and exits with GetLastError, or 0 when the port opened.
// What the platform says about a refusal goes to standard output: for a device the user may not
// open "device <path> group <name> group may use: <yes|no> usb: <yes|no>", for one that another
// program holds "in use: <path> by <lock file|flock|exclusive mode> pid <n|unknown> program
// <name> lock <file>".
#include <cstdio>
#include <string>

#include "platform/win32/PortAdvice.h"
#include "platform/win32/Win32.h"

namespace {

const char* HowName(win32::PortInUse::How how) {
  switch (how) {
    case win32::PortInUse::How::kLockFile:
      return "lock file";
    case win32::PortInUse::How::kFlock:
      return "flock";
    case win32::PortInUse::How::kExclusiveMode:
      return "exclusive mode";
  }
  return "?";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 255;
  HANDLE port = CreateFileA(argv[1], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OVERLAPPED, nullptr);
  if (port == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (auto denied = win32::LastOpenPermissionDenied()) {
      std::printf("device %s group %s group may use: %s usb: %s\n", denied->device.c_str(),
                  denied->group.c_str(), denied->groupMayUse ? "yes" : "no",
                  denied->usbDevice ? "yes" : "no");
    }
    if (auto inUse = win32::LastOpenPortInUse()) {
      const std::string pid = inUse->pid ? std::to_string(*inUse->pid) : "unknown";
      std::printf("in use: %s by %s pid %s program %s lock %s\n", inUse->device.c_str(),
                  HowName(inUse->how), pid.c_str(), inUse->program.c_str(),
                  inUse->lockFile.c_str());
    }
    return static_cast<int>(error);
  }
  CloseHandle(port);
  return 0;
}

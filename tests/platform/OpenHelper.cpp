// Opens the port named by its argument and exits with GetLastError, or 0 when the port opened.
// When the platform says the user may not open the device, it writes what it says on standard
// output: "device <path> group <name> group may use: <yes|no>".
#include <cstdio>

#include "platform/win32/PortAdvice.h"
#include "platform/win32/Win32.h"

int main(int argc, char** argv) {
  if (argc != 2) return 255;
  HANDLE port = CreateFileA(argv[1], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OVERLAPPED, nullptr);
  if (port == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (auto denied = win32::LastOpenPermissionDenied()) {
      std::printf("device %s group %s group may use: %s\n", denied->device.c_str(),
                  denied->group.c_str(), denied->groupMayUse ? "yes" : "no");
    }
    return static_cast<int>(error);
  }
  CloseHandle(port);
  return 0;
}

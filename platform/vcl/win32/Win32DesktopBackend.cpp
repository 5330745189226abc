#include "platform/vcl/DesktopBackend.h"
#include "platform/vcl/win32/Win32Backend.h"

// The program file carries the icon (Program.rc.in); Windows needs nothing more.
std::unique_ptr<TBackend> MakeDesktopBackend(const TDesktopIdentity&) {
  return std::make_unique<TWin32Backend>();
}

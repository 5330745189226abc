// Ports that a program opens only to look at the device behind them (a search's open test, a
// probe), as opposed to the port of an upgrade: closing such a handle gives the device back
// with the terminal settings that the opening found, whatever the program set meanwhile, so
// that the next program (a terminal program of the user's, a getty) finds it as it was. On
// Linux opening a port makes the terminal raw. Windows keeps no such settings, so there it does
// nothing.
#pragma once

#include "platform/win32/WinTypes.h"

namespace win32 {

#if defined(_WIN32)
inline BOOL LeaveAsFound(HANDLE) { return TRUE; }
#else
// FALSE with ERROR_INVALID_HANDLE when the handle is no open port.
BOOL LeaveAsFound(HANDLE port);
#endif

}  // namespace win32

// The port map: which device path each COM number names, as Windows keeps its DOS device map.
//
// Entries come from the port map file, read at first use and again whenever it changed (so that
// a device mapped while a program runs is found by its next search), and from DefineDosDeviceA.
// The file is named by the environment variable KIT_PORT_MAP (set but empty: no file), else
// $XDG_CONFIG_HOME/korvel/ports, else ~/.config/korvel/ports. One entry per line,
// "COM5 = /dev/ttyUSB0"; "#" starts a comment; blank lines are ignored. COM numbers run from 1 to
// 255 and targets are absolute paths of serial devices (or of nothing yet). A malformed line, or
// one whose target is no serial device, is reported on standard error and ignored; a COM number
// given twice keeps its first line; a file that is removed takes its entries with it.
#pragma once

#include "platform/win32/WinTypes.h"

#if !defined(_WIN32)
#include <string>
#include <vector>

constexpr DWORD DDD_RAW_TARGET_PATH = 0x00000001;
constexpr DWORD DDD_REMOVE_DEFINITION = 0x00000002;
constexpr DWORD DDD_EXACT_MATCH_ON_REMOVE = 0x00000004;
constexpr DWORD DDD_NO_BROADCAST_SYSTEM = 0x00000008;

// Device names are "COMn". A definition is pushed on top of earlier ones for the same name;
// DDD_REMOVE_DEFINITION removes the newest one (lpTargetPath NULL), the newest one that begins
// with lpTargetPath, or with DDD_EXACT_MATCH_ON_REMOVE the newest one equal to it; the file's
// entry is the oldest, and one removed stays removed until the file changes. The file is never
// changed.
BOOL DefineDosDeviceA(DWORD dwFlags, LPCSTR lpDeviceName, LPCSTR lpTargetPath);

// Fills lpTargetPath with the name's definitions, newest first, or with lpDeviceName NULL with
// every defined name; each string is terminated and the list ends with an extra terminator. The
// result is the number of characters stored, 0 on failure (ERROR_FILE_NOT_FOUND,
// ERROR_INSUFFICIENT_BUFFER).
DWORD QueryDosDeviceA(LPCSTR lpDeviceName, LPSTR lpTargetPath, DWORD ucchMax);

namespace win32 {

struct MappedPort {
  DWORD number;
  std::string path;
};

// Every mapped COM number with the path it names now, in ascending order.
std::vector<MappedPort> MappedPorts();

// Whether the path names a serial device (a terminal device with hardware behind it, or a
// pseudo-terminal slave), the only kind of device that a port opens; the device is looked at,
// not opened.
bool IsSerialDevicePath(const std::string& path);

}  // namespace win32
#endif

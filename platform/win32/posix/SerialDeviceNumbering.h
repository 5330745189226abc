// The devices of the Ports class and their COM numbers.
//
// The port map (PortMap.h) comes first: its numbers belong to it, whether or not its devices
// exist now, and are never given to another device. A real device that a map entry names is
// listed once, under the map's number, with the real device's description.
//
// The other real serial devices (SysfsSerialDevices.h) are numbered by their key:
//   - a USB device: "usb-VVVV:PPPP-sn-<serial>-if<interface>-port<n>", or, when it has no serial
//     number, "usb-VVVV:PPPP-at-<USB bus path>-if...", so an adapter keeps its number whichever
//     ttyUSBn it gets and whatever order the kernel lists the devices in;
//   - any other device (a UART): "tty-<kernel name>", as the kernel names them after the hardware.
// The keys are sorted bytewise (UARTs before USB devices) and each device in that order gets the
// lowest number from 1 to 255 that the map does not hold and that no other device has. Once a
// device has a number it keeps it for the life of the process, also while it is unplugged, so
// "\\.\COMn" keeps naming the device that an earlier enumeration showed under COMn; a device
// seen for the first time takes the lowest number still free, and only when none is free does
// it take over a number of a device that has gone. When no number is free the device is left
// out. Each sysfs tree (KIT_SYSFS_ROOT) has numbers of its own.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/win32/WinTypes.h"

namespace win32::posix {

struct PortDevice {
  DWORD number;
  std::string path;         // what "\\.\COMn" opens
  std::string instanceId;   // "PORTMAP\COM5" for a map entry of no real device
  std::string description;  // cleaned (PortDescription.h)
  bool present;             // the device exists now
};

// The map's entries in ascending order of their numbers, then the numbered real devices in
// ascending order of theirs.
std::vector<PortDevice> PortDevices();

// The real device that a number not held by the map names now.
std::optional<std::string> NumberedDevicePath(DWORD number);

struct PortTarget {
  std::string path;
  bool foundInSysfs;  // a numbered real device, not a map entry or a path given as such
};

// The device a program's name stands for: a COM port ("\\.\COM5", "COM5": the map's entry,
// else a numbered real device) or an absolute path.
std::optional<PortTarget> PortTargetOf(const char* name);

}  // namespace win32::posix

// What the platform can tell about a serial port beyond its Win32 errors, so that a program can
// tell the user what to do. Windows tells none of it apart (a port held by another program and a
// port the user may not open both give ERROR_ACCESS_DENIED), so there every answer is always
// empty.
#pragma once

#include <optional>
#include <string>

namespace win32 {

// A real serial device (one found in sysfs, or a terminal device other than a pseudo-terminal)
// that the last CreateFileA of this thread could not open because the user may not open it.
struct PermissionDenied {
  std::string device;  // its node, "/dev/ttyUSB0"
  std::string group;   // the group that owns the node, by name (by number when it has none)
  bool groupMayUse;    // the group may read and write the node (and is not root's)
  // A USB device (an adapter, or a device such as CDC-ACM of its own on the bus), the kind a udev
  // rule can open to the user at the machine; a built-in port such as ttyS0 is none.
  bool usbDevice;
};

// After a CreateFileA of this thread failed with ERROR_ACCESS_DENIED: whether the reason was the
// user's permission on a real serial device. Empty after any other outcome.
std::optional<PermissionDenied> LastOpenPermissionDenied();

// A device that the last CreateFileA of this thread could not open because another program holds
// it, by one of the conventions of serial programs on Linux.
struct PortInUse {
  enum class How {
    kLockFile,       // a UUCP lock file names a live process (or no process at all)
    kFlock,          // an flock on the device
    kExclusiveMode,  // the terminal's exclusive mode (TIOCEXCL)
  };
  std::string device;   // its node, "/dev/ttyUSB0"
  How how;
  std::string lockFile;  // kLockFile: the lock file, "/run/lock/LCK..ttyUSB0"
  // The holder's process where Linux tells it: the lock file's PID, the flock's holder in the
  // kernel's lock table, or, for exclusive mode, the one process that has the device open as
  // far as this user may see. None when it is unknown (and when a lock file names no process).
  std::optional<int> pid;
  std::string program;  // the holder's command name (/proc/PID/comm); empty where unreadable
};

// After a CreateFileA of this thread failed with ERROR_ACCESS_DENIED: whether another program
// holds the device, and who. Empty after any other outcome.
std::optional<PortInUse> LastOpenPortInUse();

// The device behind a port name ("\\.\COM5") when it is a CDC-ACM device (ttyACM) and
// ModemManager is running: ModemManager opens such devices when they appear and probes them with
// AT commands, which garbles what another program exchanges with them meanwhile. It runs when the
// process table (KIT_PROC_ROOT when set to an absolute path, else /proc) has a process of that
// name.
std::optional<std::string> ModemManagerProbedDevice(const char* portName);

}  // namespace win32

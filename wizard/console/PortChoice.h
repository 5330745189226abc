// The port that --port names, and the device path behind a COM number, as the friendly names of
// the Ports class give them ("<description> (COMn) <device path>").
#pragma once

#include <cstdint>
#include <variant>

#include "platform/vcl/System.h"

struct TNamedPort {
  std::uint8_t Number = 0;
  String DevicePath;  // as --port gave it (a link stays a link), or the device of COMn
};

// "COMn" (any case, with or without "\\.\") names a present port; a device path (also a link
// to one, such as /dev/serial/by-id/...) names the present port whose device it is, and a
// serial device that no COM number names yet gets the lowest free one for this run. Otherwise
// the message that says why the port cannot be used.
std::variant<TNamedPort, String> ChoosePort(const String& Given);

// The device path in the friendly name of COMn; empty when no present port has that number.
String DevicePathOf(int Number);

// The port that --port names, and the device path behind a COM number, as the friendly names of
// the Ports class give them ("<description> (COMn) <device path>").
#pragma once

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "platform/vcl/System.h"

struct TNamedPort {
  std::uint8_t Number = 0;
  String DevicePath;  // as --port gave it (a link stays a link), or the device of COMn
};

// A port of the Ports class as its friendly name gives it: COM1 to COM255 only.
struct TPresentPort {
  int Number = 0;
  String DevicePath;
};

// The present serial ports in ascending order.
std::vector<TPresentPort> PresentSerialPorts();

// "COMn" (any case, with or without "\\.\") names a present port; a device path (also a link
// to one, such as /dev/serial/by-id/...) names the present port whose device it is, and a
// serial device that no COM number names yet gets the lowest free one for this run. Otherwise
// the message that says why the port cannot be used.
std::variant<TNamedPort, String> ChoosePort(const String& Given);

// ChoosePort for each of a list (--port=A,B); a port named twice counts once. The message of the
// first that cannot be used.
std::variant<std::vector<TNamedPort>, String> ChoosePorts(const std::vector<String>& Given);

// The device's link in the serial/by-id folder beside its node (/dev/serial/by-id for a node in
// /dev), or in /dev/serial/by-id; none when it has no such link. Of several, the first by name.
std::optional<String> ByIdLinkOf(const String& DevicePath);

// The device path in the friendly name of COMn; empty when no present port has that number.
String DevicePathOf(int Number);

// The lines that tell the user why a serial port could not be used and what to do about it.
#pragma once

#include <string>

#include "platform/win32/PortAdvice.h"

namespace discovery {

// The kit's udev rules file: it opens the unit's adapter to the user at the machine and keeps
// ModemManager away from it.
inline constexpr const char* kUdevRulesFile = "60-korvel-service-kit.rules";

// A port the search skipped because the user may not open its device. When the node's group may
// use it, joining the group is the fix; for a USB device the kit's udev rule is one too, and the
// only one when the group may not use it either. The rule covers USB adapters alone: a built-in
// port (ttyS0) is the administrator's to give.
std::string PermissionAdviceLine(int port, const win32::PermissionDenied& denied);

// A port the search skipped because another program holds it: which program, where Linux tells.
std::string PortInUseLine(int port, const win32::PortInUse& inUse);

// A CDC-ACM port that did not answer the probe while ModemManager runs.
std::string ModemManagerAdviceLine(int port, const std::string& device);

// A CDC-ACM port whose unit stopped answering in the middle of an upgrade while ModemManager
// runs (its AT commands take the unit's answers off the line).
std::string ModemManagerUpgradeAdviceLine(int port, const std::string& device);

}  // namespace discovery

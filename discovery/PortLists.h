// The port lists of a search: the COM numbers of the present devices of the Ports class, and
// those of them that can be opened exclusively now.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/PortNumberList.h"

namespace discovery {

// The Ports class's device table holds 256 devices; later ones are not looked at.
constexpr std::size_t kDeviceTableSize = 256;

// Adds the COM number of a present device's friendly name: none when the name has no number,
// or one that does not fit the 8-bit port number (above COM255), or when the list is full.
void AddPresentPort(PortNumberList& present, std::string_view friendlyName);

// The friendly names of the present devices of the Ports class, in the Setup API's order. A
// device whose instance identifier or friendly name can't be read (or whose name does not fit
// 128 bytes) is skipped with a message on standard error.
std::vector<std::string> PresentPortNames();

// The present ports in ascending order, from the Setup API. A device whose instance identifier
// or friendly name can't be read (or whose name does not fit 128 bytes) is skipped with a
// message on standard error; the other devices are still listed. No device information set:
// an empty list.
PortNumberList PresentPortNumbers();

// Takes a line for the user about a port that can't be used.
using Advice = std::function<void(const std::string& line)>;

// The ports of `present` that open exclusively (each opened and closed at once), ascending. A
// port that the user may not open, or that another program holds, is skipped like any other
// that does not open; `advise` (when given) hears which it is, and how to get access or who
// holds it.
PortNumberList OpenablePortNumbers(const PortNumberList& present, const Advice& advise = {});

}  // namespace discovery

// The port map file: where it lies and how its lines read.
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "platform/win32/WinTypes.h"

namespace win32::posix {

struct PortMapEntry {
  DWORD number;
  std::string path;
};

// The file to read given the values of KIT_PORT_MAP, XDG_CONFIG_HOME and HOME (null when unset);
// empty when there is none. An empty XDG_CONFIG_HOME counts as unset, as the XDG rules say.
std::string PortMapFilePath(const char* kitPortMap, const char* xdgConfigHome, const char* home);

// Reads "COMn = /path" lines. Each malformed line, each target that exists and is no serial
// device, and each repeated COM number is reported on diagnostics as "<source>:<line>: <reason>"
// and left out.
std::vector<PortMapEntry> ParsePortMap(std::istream& in, const std::string& source,
                                       std::ostream& diagnostics);

}  // namespace win32::posix

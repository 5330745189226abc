// The live port map of the process: the file's entries below the definitions made at run time.
#pragma once

#include <optional>
#include <string>

#include "platform/win32/WinTypes.h"

namespace win32::posix {

// The path that COM number n names now, if any. Reads the port map file on first use, and again
// whenever it changed.
std::optional<std::string> MappedPath(DWORD number);

}  // namespace win32::posix

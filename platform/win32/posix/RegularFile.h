// Opening the kit's own files (package, settings, maps) so that nothing but a regular file can
// pass for one, and without ever waiting.
#pragma once

#include <string>

#include "platform/win32/Files.h"
#include "platform/win32/posix/UniqueFd.h"

namespace win32::posix {

struct OpenedFile {
  UniqueFd fd;  // read-only, blocking reads; none unless problem is None
  OpenProblem problem = OpenProblem::None;
  int error = 0;  // the errno of an Unreadable file
};

// Opens the regular file at the native path `path`. What is not one is refused before it is
// opened (opening a serial device would raise its modem lines) and again after, in case it was
// exchanged in between; the opening does not wait for a FIFO that took the file's place.
OpenedFile OpenRegularFile(const std::string& path);

}  // namespace win32::posix

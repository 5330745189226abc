// Paths as the programs write them ("Bin\IMGQ317.BIN", "E:\Firmware.csv") and the C runtime's
// buffered files opened through them.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

namespace win32 {

// The path the operating system understands. On Windows it is the path itself. Elsewhere
// backslashes become slashes and a drive-letter path ("E:\Firmware.csv") goes to the folder of
// its drive (Volumes.h), with "." and ".." kept within the drive; a path on a letter without a
// drive, or on a drive without its medium, gives an empty path, which opens nothing.
std::string NativePath(const char* path);

// Why OpenFileForReading opened nothing.
enum class OpenProblem {
  None,
  Missing,     // no such file, or no folder or drive on the way to it
  NotAFile,    // a folder, a FIFO or pipe, a device, a socket
  Unreadable,  // any other failure: no permission, a drive without its medium, ...
};

// Opens an existing regular file for reading in binary mode, as fopen(path, "rb") does, through
// NativePath. It never waits: anything but a regular file is refused (a FIFO would hold the
// caller until something writes to it, and a device such as /dev/zero never ends). On POSIX
// the path is looked at before it is opened, so a device is never opened at all; on Windows
// the file is opened with CreateFile and kept only when GetFileType says FILE_TYPE_DISK.
// Null when nothing was opened, with the reason in `problem` when one is given.
std::FILE* OpenFileForReading(const char* path, OpenProblem* problem = nullptr);

#if !defined(_WIN32)
// Who may have access to an open file: for a file that must be its user's alone (one that holds
// a secret). Windows keeps such rights in access control lists instead.
struct FileAccessRights {
  bool OwnedByThisUser = false;  // owned by the effective user of this process
  unsigned Permissions = 0;      // the mode's permission bits, such as 0600
};
// Nothing when the file's status cannot be read.
std::optional<FileAccessRights> AccessRightsOf(std::FILE* file);
#endif

// Writes what the system still holds of a regular file's contents to its disk before it returns
// (fsync; on Windows FlushFileBuffers on a handle opened for writing). False when that cannot be
// done, with the reason in GetLastError (ERROR_NOT_READY for a card that was taken out).
bool FlushFileToDisk(const char* path);

}  // namespace win32

// Copying, moving, deleting and looking at files by name. Names are translated as by
// win32::NativePath (Files.h): "E:\..." through the drive map, backslashes as separators.
// A name on a drive without its medium fails with ERROR_NOT_READY; on a letter without a drive,
// with ERROR_PATH_NOT_FOUND. A missing file gives ERROR_FILE_NOT_FOUND, a missing folder on the
// way ERROR_PATH_NOT_FOUND.
#pragma once

#include "platform/win32/FileIo.h"

#if !defined(_WIN32)
constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x00000001;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x00000010;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;

constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x00000001;
constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x00000008;

// Copies the contents of a file. With bFailIfExists an existing destination is left alone and
// the call fails with ERROR_FILE_EXISTS; otherwise it is overwritten. A copy that fails part-way
// removes what it wrote. Copying a file onto itself fails with ERROR_SHARING_VIOLATION. A source
// that is not a regular file (a folder, a FIFO, a device) fails with ERROR_ACCESS_DENIED and is
// not opened. The copy gets the permissions of a new file and the time of its writing.
BOOL CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists);

// Renames a file or folder within one file system (ERROR_NOT_SAME_DEVICE otherwise). Without
// MOVEFILE_REPLACE_EXISTING an existing destination fails with ERROR_ALREADY_EXISTS. With
// MOVEFILE_WRITE_THROUGH the file's data and its new name are on the disk before the call
// returns. Other flags give ERROR_INVALID_PARAMETER.
BOOL MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags);

// Deletes a file; a folder gives ERROR_ACCESS_DENIED.
BOOL DeleteFileA(LPCSTR lpFileName);

// FILE_ATTRIBUTE_DIRECTORY for a folder; for a file FILE_ATTRIBUTE_READONLY when nobody may write
// it, else FILE_ATTRIBUTE_NORMAL. INVALID_FILE_ATTRIBUTES with the last error when it does not
// exist or cannot be reached.
DWORD GetFileAttributesA(LPCSTR lpFileName);
#endif

#include "platform/win32/Files.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>

namespace win32 {
namespace {

OpenProblem ProblemOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
      return OpenProblem::Missing;
    default:
      return OpenProblem::Unreadable;
  }
}

}  // namespace

std::string NativePath(const char* path) { return path ? path : ""; }

std::FILE* OpenFileForReading(const char* path, OpenProblem* problem) {
  auto report = [problem](OpenProblem why) -> std::FILE* {
    if (problem != nullptr) *problem = why;
    return nullptr;
  };
  if (path == nullptr) return report(OpenProblem::Missing);
  // A folder cannot be opened without backup semantics; it is told apart here so that it reads
  // as what it is rather than as a file without permission.
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return report(OpenProblem::NotAFile);
  }
  // CreateFile does not wait for a pipe's other end; the C runtime's fopen shares like this.
  HANDLE handle = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return report(ProblemOf(GetLastError()));
  // Pipes, consoles, serial ports and NUL are not files.
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    return report(OpenProblem::NotAFile);
  }
  const int descriptor =
      _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_RDONLY | _O_BINARY);
  if (descriptor < 0) {
    CloseHandle(handle);
    return report(OpenProblem::Unreadable);
  }
  std::FILE* file = _fdopen(descriptor, "rb");
  if (file == nullptr) {
    _close(descriptor);  // closes the handle too
    return report(OpenProblem::Unreadable);
  }
  if (problem != nullptr) *problem = OpenProblem::None;
  return file;
}

bool FlushFileToDisk(const char* path) {
  HANDLE handle = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool flushed = GetFileType(handle) == FILE_TYPE_DISK && FlushFileBuffers(handle);
  const DWORD error = flushed ? ERROR_SUCCESS : GetLastError();
  CloseHandle(handle);
  if (!flushed) SetLastError(error == ERROR_SUCCESS ? ERROR_INVALID_HANDLE : error);
  return flushed;
}

}  // namespace win32

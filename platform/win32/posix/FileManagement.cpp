#include "platform/win32/FileManagement.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/win32/Files.h"
#include "platform/win32/WinError.h"
#include "platform/win32/posix/DiskFlush.h"
#include "platform/win32/posix/DrivePaths.h"
#include "platform/win32/posix/LastError.h"
#include "platform/win32/posix/RegularFile.h"
#include "platform/win32/posix/UniqueFd.h"

namespace win32::posix {
namespace {

bool Exists(const std::string& path) {
  struct stat status {};
  return lstat(path.c_str(), &status) == 0;
}

bool IsFolder(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::string ParentOf(const std::string& path) {
  std::string parent = std::filesystem::path(path).parent_path().string();
  return parent.empty() ? "." : parent;
}

// Windows tells a missing file from a missing folder on the way to it.
DWORD ErrorFor(int error, const std::string& native) {
  if (error == ENOENT) return IsFolder(ParentOf(native)) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
  if (error == ENOTDIR) return ERROR_PATH_NOT_FOUND;
  return ErrorFromErrno(error);
}

// 0 or the errno of the failure.
int WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t written = write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return 0;
}

int CopyContents(int from, int to) {
  char buffer[64 * 1024];
  while (true) {
    ssize_t got = read(from, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return 0;
    if (int error = WriteAll(to, buffer, static_cast<std::size_t>(got))) return error;
  }
}

int Flush(const std::string& path, int flags) {
  // Without waiting for a FIFO that stands in a file's place.
  UniqueFd fd(open(path.c_str(), flags | O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) return errno;
  return FlushToDisk(fd.get(), FlushDepth::Complete);
}

int FlushFolder(const std::string& folder) {
  int error = Flush(folder, O_DIRECTORY);
  // A file system that cannot flush a folder keeps no folder state of its own to flush.
  return error == EINVAL ? 0 : error;
}

int RenameWithoutReplacing(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // The file system cannot refuse a replacement itself (FUSE ones, for instance).
  if (Exists(to)) return EEXIST;
  return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace
}  // namespace win32::posix

using win32::posix::ErrorFor;
using win32::posix::Fail;
using win32::posix::ResolvePath;
using win32::posix::UniqueFd;

BOOL CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists) {
  auto source = ResolvePath(lpExistingFileName);
  if (source.error != ERROR_SUCCESS) return Fail(source.error);
  auto target = ResolvePath(lpNewFileName);
  if (target.error != ERROR_SUCCESS) return Fail(target.error);

  // Only a regular file is copied, and a FIFO in its place does not hold the copy.
  win32::posix::OpenedFile opened = win32::posix::OpenRegularFile(source.native);
  if (opened.problem == win32::OpenProblem::NotAFile) return Fail(ERROR_ACCESS_DENIED);
  if (!opened.fd) return Fail(ErrorFor(opened.error, source.native));
  const UniqueFd in = std::move(opened.fd);
  struct stat from {};
  if (fstat(in.get(), &from) != 0) return Fail(ErrorFor(errno, source.native));

  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (bFailIfExists ? O_EXCL : 0);
  UniqueFd out(open(target.native.c_str(), flags, 0666));
  if (!out) return Fail(ErrorFor(errno, target.native));
  struct stat to {};
  if (fstat(out.get(), &to) != 0) return Fail(ErrorFor(errno, target.native));
  // Truncating first would destroy the source.
  if (to.st_dev == from.st_dev && to.st_ino == from.st_ino) return Fail(ERROR_SHARING_VIOLATION);

  int error = ftruncate(out.get(), 0) == 0 ? win32::posix::CopyContents(in.get(), out.get()) : errno;
  // Some file systems (network, FUSE) report a failed write only when the file is closed.
  int closed = close(out.release());
  if (error == 0 && closed != 0) error = errno;
  if (error == 0) return TRUE;
  unlink(target.native.c_str());
  return Fail(ErrorFor(error, target.native));
}

BOOL MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags) {
  constexpr DWORD kKnownFlags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
  if (lpNewFileName == nullptr || (dwFlags & ~kKnownFlags) != 0) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  auto source = ResolvePath(lpExistingFileName);
  if (source.error != ERROR_SUCCESS) return Fail(source.error);
  auto target = ResolvePath(lpNewFileName);
  if (target.error != ERROR_SUCCESS) return Fail(target.error);

  bool writeThrough = (dwFlags & MOVEFILE_WRITE_THROUGH) != 0;
  if (writeThrough) {
    if (int error = win32::posix::Flush(source.native, 0)) return Fail(ErrorFor(error, source.native));
  }
  int error = (dwFlags & MOVEFILE_REPLACE_EXISTING) != 0
                  ? (rename(source.native.c_str(), target.native.c_str()) == 0 ? 0 : errno)
                  : win32::posix::RenameWithoutReplacing(source.native, target.native);
  if (error == EEXIST || error == ENOTEMPTY) return Fail(ERROR_ALREADY_EXISTS);
  if (error != 0) {
    bool sourceThere = win32::posix::Exists(source.native);
    return Fail(ErrorFor(error, sourceThere ? target.native : source.native));
  }
  if (writeThrough) {
    // The moved file's own record too: FAT keeps a file's place in its folder entry, which the
    // kernel's vfat writes with the file's inode, not with the folder.
    if (int flushError = win32::posix::Flush(target.native, 0)) {
      return Fail(ErrorFor(flushError, target.native));
    }
    std::string folder = win32::posix::ParentOf(target.native);
    if (int flushError = win32::posix::FlushFolder(folder)) return Fail(ErrorFor(flushError, folder));
  }
  return TRUE;
}

bool win32::FlushFileToDisk(const char* path) {
  auto file = ResolvePath(path);
  if (file.error != ERROR_SUCCESS) return Fail(file.error);
  if (int error = win32::posix::Flush(file.native, 0)) return Fail(ErrorFor(error, file.native));
  return true;
}

BOOL DeleteFileA(LPCSTR lpFileName) {
  auto file = ResolvePath(lpFileName);
  if (file.error != ERROR_SUCCESS) return Fail(file.error);
  struct stat status {};
  if (lstat(file.native.c_str(), &status) != 0) return Fail(ErrorFor(errno, file.native));
  if (S_ISDIR(status.st_mode)) return Fail(ERROR_ACCESS_DENIED);
  if (unlink(file.native.c_str()) != 0) return Fail(ErrorFor(errno, file.native));
  return TRUE;
}

DWORD GetFileAttributesA(LPCSTR lpFileName) {
  auto file = ResolvePath(lpFileName);
  if (file.error != ERROR_SUCCESS) {
    SetLastError(file.error);
    return INVALID_FILE_ATTRIBUTES;
  }
  struct stat status {};
  if (stat(file.native.c_str(), &status) != 0) {
    SetLastError(ErrorFor(errno, file.native));
    return INVALID_FILE_ATTRIBUTES;
  }
  if (S_ISDIR(status.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
  return (status.st_mode & 0222) == 0 ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
}

#include "platform/win32/Files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/win32/WinError.h"
#include "platform/win32/posix/DrivePaths.h"
#include "platform/win32/posix/RegularFile.h"

namespace win32 {

std::string NativePath(const char* path) { return posix::ResolvePath(path).native; }

std::FILE* OpenFileForReading(const char* path, OpenProblem* problem) {
  auto report = [problem](OpenProblem why, int error) -> std::FILE* {
    if (problem != nullptr) *problem = why;
    errno = error;
    return nullptr;
  };
  const auto resolved = posix::ResolvePath(path);
  if (resolved.error == ERROR_NOT_READY) return report(OpenProblem::Unreadable, ENOMEDIUM);
  if (resolved.error != ERROR_SUCCESS) return report(OpenProblem::Missing, ENOENT);
  posix::OpenedFile opened = posix::OpenRegularFile(resolved.native);
  if (!opened.fd) return report(opened.problem, opened.error);
  std::FILE* file = fdopen(opened.fd.get(), "rb");
  if (file == nullptr) return report(OpenProblem::Unreadable, errno);
  opened.fd.release();  // the FILE closes it
  if (problem != nullptr) *problem = OpenProblem::None;
  return file;
}

std::optional<FileAccessRights> AccessRightsOf(std::FILE* file) {
  struct stat status {};
  if (file == nullptr || fstat(fileno(file), &status) != 0) return std::nullopt;
  return FileAccessRights{status.st_uid == geteuid(),
                          static_cast<unsigned>(status.st_mode & 07777)};
}

}  // namespace win32

#include "platform/win32/posix/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace win32::posix {
namespace {

OpenedFile Failed(int error) {
  const bool missing = error == ENOENT || error == ENOTDIR;
  return {UniqueFd(), missing ? OpenProblem::Missing : OpenProblem::Unreadable, error};
}

OpenedFile NotAFile() { return {UniqueFd(), OpenProblem::NotAFile, 0}; }

}  // namespace

OpenedFile OpenRegularFile(const std::string& path) {
  struct stat status {};
  if (path.empty()) return Failed(ENOENT);
  if (stat(path.c_str(), &status) != 0) return Failed(errno);
  if (!S_ISREG(status.st_mode)) return NotAFile();
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) return Failed(errno);
  if (fstat(fd.get(), &status) != 0) return Failed(errno);
  if (!S_ISREG(status.st_mode)) return NotAFile();
  // A regular file ignores O_NONBLOCK; it is dropped so that the descriptor is an ordinary one.
  const int flags = fcntl(fd.get(), F_GETFL);
  if (flags < 0 || fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return Failed(errno);
  return {std::move(fd), OpenProblem::None, 0};
}

}  // namespace win32::posix

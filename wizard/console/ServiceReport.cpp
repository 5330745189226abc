#include "wizard/console/ServiceReport.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <optional>
#include <stdexcept>

namespace {

String Reason() { return std::strerror(errno); }

// The exclusive lock of the file for one line: writers of other kit programs wait for it.
class TFileLock {
 public:
  explicit TFileLock(int fd) : fd_(fd) {
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~TFileLock() { ::flock(fd_, LOCK_UN); }
  TFileLock(const TFileLock&) = delete;
  TFileLock& operator=(const TFileLock&) = delete;

 private:
  int fd_;
};

}  // namespace

TServiceReport::TServiceReport(const String& Path)
    : path_(Path),
      fd_(::open(Path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644)) {
  if (fd_.Get() < 0) throw std::runtime_error("cannot write the report " + Path + ": " + Reason());
  struct stat status {};
  if (::fstat(fd_.Get(), &status) != 0 || !S_ISREG(status.st_mode)) {
    throw std::runtime_error("the report " + Path + " is not a regular file");
  }
}

bool TServiceReport::Append(const String& Line) {
  const String whole = Line + "\n";
  TFileLock lock(fd_.Get());
  struct stat status {};
  if (::fstat(fd_.Get(), &status) != 0) {
    problem_ = Reason();
    return false;
  }
  const std::optional<off_t> before = WholeLinesEnd(status.st_size);
  if (!before) return false;
  const ssize_t written = ::write(fd_.Get(), whole.data(), whole.size());
  if (written != static_cast<ssize_t>(whole.size())) {
    problem_ = written < 0 ? Reason() : String("the line was written only in part");
    // Undone whole: the file keeps the lines it had.
    const String why = problem_;
    if (!CutTo(*before)) problem_ = why + "; " + problem_;
    return false;
  }
  if (::fdatasync(fd_.Get()) != 0) {
    problem_ = "the line did not reach the disk: " + Reason();
    return false;
  }
  problem_.clear();
  return true;
}

bool TServiceReport::CutTo(off_t size) {
  if (::ftruncate(fd_.Get(), size) == 0) return true;
  problem_ = "cannot cut the report back: " + Reason();
  return false;
}

std::optional<off_t> TServiceReport::WholeLinesEnd(off_t size) {
  std::array<char, 4096> block{};
  off_t end = size;
  while (end > 0) {
    const off_t start = std::max<off_t>(end - static_cast<off_t>(block.size()), 0);
    const ssize_t got =
        ::pread(fd_.Get(), block.data(), static_cast<std::size_t>(end - start), start);
    if (got != end - start) {
      problem_ = "cannot read the report back: " + Reason();
      return std::nullopt;
    }
    const auto* last = std::find(std::make_reverse_iterator(block.data() + got),
                                 std::make_reverse_iterator(block.data()), '\n')
                           .base();
    if (last != block.data()) {
      end = start + (last - block.data());
      break;
    }
    end = start;
  }
  if (end == size || CutTo(end)) return end;
  return std::nullopt;
}

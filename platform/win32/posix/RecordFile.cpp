#include "platform/win32/posix/RecordFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/win32/posix/DiskFlush.h"

namespace win32::posix {
namespace {

std::string Reason(int error) { return std::strerror(error); }

// The exclusive lock of the file while one writer looks at its end and adds to it: the writers
// of every process wait for it.
class WholeFileLock {
 public:
  explicit WholeFileLock(int fd) : fd_(fd) {
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~WholeFileLock() { ::flock(fd_, LOCK_UN); }
  WholeFileLock(const WholeFileLock&) = delete;
  WholeFileLock& operator=(const WholeFileLock&) = delete;

 private:
  int fd_;
};

// Refuses what must not be opened as a file of records before it is opened: a symbolic link
// (which could lead anywhere, also to another user's file), and anything but a regular file
// (opening a device can change it). A folder is told as the open would tell it.
void RefuseWhatIsNoFile(const std::string& named, const std::string& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return;
  if (S_ISLNK(status.st_mode)) {
    throw RecordFileError(named + " is a symbolic link: name the file itself");
  }
  if (S_ISDIR(status.st_mode)) {
    throw RecordFileError("cannot write " + named + ": " + Reason(EISDIR));
  }
  if (!S_ISREG(status.st_mode)) throw RecordFileError(named + " is not a regular file");
}

UniqueFd OpenForAppending(const std::string& named, const std::string& path) {
  RefuseWhatIsNoFile(named, path);
  // O_NOFOLLOW and O_NONBLOCK: a link or a FIFO that took the name meanwhile is not followed
  // or waited for.
  UniqueFd fd(::open(path.c_str(),
                     O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                     0644));
  if (!fd && errno == ELOOP) {
    throw RecordFileError(named + " is a symbolic link: name the file itself");
  }
  if (!fd) throw RecordFileError("cannot write " + named + ": " + Reason(errno));
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
    throw RecordFileError(named + " is not a regular file");
  }
  ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace

RecordFile::RecordFile(const std::string& Name, const std::string& Path, std::string RecordStart)
    : name_(Name + " " + Path),
      path_(Path),
      recordStart_(std::move(RecordStart)),
      fd_(OpenForAppending(name_, Path)) {
  WholeFileLock lock(fd_.get());
  struct stat status {};
  if (::fstat(fd_.get(), &status) != 0) {
    throw RecordFileError("cannot read " + name_ + ": " + Reason(errno));
  }
  if (!EndOfRecords(status.st_size)) throw RecordFileError(problem_);
}

std::optional<off_t> RecordFile::EndOfRecords(off_t size) {
  std::array<char, 4096> block{};
  off_t tailStart = size;
  // Back from the end to the last line end, no further than a torn record can reach.
  while (tailStart > 0 && size - tailStart <= static_cast<off_t>(kLongestTornRecord)) {
    const off_t from = std::max<off_t>(tailStart - static_cast<off_t>(block.size()), 0);
    const auto count = static_cast<std::size_t>(tailStart - from);
    if (::pread(fd_.get(), block.data(), count, from) != static_cast<ssize_t>(count)) {
      problem_ = "cannot read " + name_ + " back: " + Reason(errno);
      return std::nullopt;
    }
    const auto unread = static_cast<std::ptrdiff_t>(block.size() - count);
    const auto lineEnd = std::find(block.rbegin() + unread, block.rend(), '\n');
    if (lineEnd != block.rend()) {
      tailStart = from + static_cast<off_t>(block.rend() - lineEnd);
      break;
    }
    tailStart = from;
  }
  if (tailStart == size) return size;
  const auto tailLength = static_cast<std::size_t>(size - tailStart);
  std::string beginning(std::min(tailLength, recordStart_.size()), '\0');
  const bool read = tailLength <= kLongestTornRecord &&
                    ::pread(fd_.get(), beginning.data(), beginning.size(), tailStart) ==
                        static_cast<ssize_t>(beginning.size());
  if (read && recordStart_.starts_with(beginning)) return tailStart;
  problem_ = name_ +
             " does not end with a line end, and its last line is no record of this kind: it is "
             "not a file of records, and nothing is added to it";
  return std::nullopt;
}

bool RecordFile::CutBackTo(off_t size) {
  if (::ftruncate(fd_.get(), size) == 0) return true;
  const int error = errno;
  problem_ += (problem_.empty() ? "" : "; ") + std::string("cannot cut ") + name_ +
              " back: " + Reason(error);
  return false;
}

RecordFile::Appended RecordFile::Append(const std::string& Line) {
  problem_.clear();
  const std::string whole = Line + "\n";
  WholeFileLock lock(fd_.get());
  struct stat status {};
  if (::fstat(fd_.get(), &status) != 0) {
    problem_ = "cannot read " + name_ + ": " + Reason(errno);
    return Appended::NotWritten;
  }
  const std::optional<off_t> end = EndOfRecords(status.st_size);
  if (!end || (*end != status.st_size && !CutBackTo(*end))) return Appended::NotWritten;
  const ssize_t written = ::write(fd_.get(), whole.data(), whole.size());
  if (written != static_cast<ssize_t>(whole.size())) {
    problem_ = written < 0 ? Reason(errno) : std::string("the line was written only in part");
    CutBackTo(*end);
    return Appended::NotWritten;
  }
  if (const int error = FlushToDisk(fd_.get(), FlushDepth::Data)) {
    problem_ = "the line is in " + name_ + ", but the disk did not confirm that it keeps it: " +
               Reason(error);
    return Appended::NotFlushed;
  }
  return Appended::Written;
}

bool RecordFile::Reserve(std::size_t Bytes) {
  problem_.clear();
  if (Bytes == 0) return true;
  WholeFileLock lock(fd_.get());
  struct stat status {};
  if (::fstat(fd_.get(), &status) != 0) {
    problem_ = "cannot read " + name_ + ": " + Reason(errno);
    return false;
  }
  // Blocks beyond the end, the file's size unchanged: the next lines are written into them.
  if (::fallocate(fd_.get(), FALLOC_FL_KEEP_SIZE, status.st_size, static_cast<off_t>(Bytes)) == 0) {
    return true;
  }
  const int error = errno;
  if (error == EOPNOTSUPP || error == ENOSYS) return TrialWrite(status.st_size, Bytes);
  problem_ = "no room for a line in " + name_ + ": " + Reason(error);
  return false;
}

bool RecordFile::TrialWrite(off_t size, std::size_t bytes) {
  const std::string trial = std::string(bytes - 1, ' ') + "\n";
  const ssize_t written = ::write(fd_.get(), trial.data(), trial.size());
  const int error = errno;
  const bool cut = CutBackTo(size);
  if (written == static_cast<ssize_t>(bytes)) return cut;
  problem_ = "no room for a line in " + name_ + ": " +
             (written < 0 ? Reason(error) : std::string("the disk took only part of it")) +
             (problem_.empty() ? "" : "; " + problem_);
  return false;
}

}  // namespace win32::posix

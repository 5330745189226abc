// A file of records, one line each, that is only ever appended to, by any number of processes
// at once: upgrader-cli's service record. What it promises:
//   - A line is in it whole or not at all. It goes out in one write() on an O_APPEND file under
//     an exclusive flock that every writer takes; a write that comes back short (a full disk, a
//     file size limit) is cut back, and the file is as it was before.
//   - Nothing that was in the file is ever cut, but for one thing: the beginning of a record
//     that a writer left when it was killed in the middle of its line (a torn record, known by
//     the beginning that every record has), which is cut off before the next line is added.
//     A file that ends in anything else without a line end is not a file of records, and is
//     refused whole.
//   - A line is flushed to the disk before the lock is given back; a line that is in the file
//     but whose flush failed is said to be so, not taken for a line that is missing.
//   - Only a regular file is written, and never through a symbolic link.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/win32/posix/UniqueFd.h"

namespace win32::posix {

// Why a file cannot be used as a file of records, in one sentence that names it.
class RecordFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class RecordFile {
 public:
  enum class Appended {
    Written,     // whole in the file and on the disk
    NotFlushed,  // whole in the file, but the disk did not confirm that it keeps it
    NotWritten,  // not in the file, which is as it was (a torn record cut off stays cut)
  };

  // The longest line end-less tail that can be a torn record; a longer one is not.
  static constexpr std::size_t kLongestTornRecord = 64 * 1024;

  // Opens `Path` for appending, making it (mode 0644) when it does not exist. Every record
  // begins with `RecordStart`. RecordFileError for a symbolic link, anything but a regular
  // file, a file that cannot be opened for writing, and a file whose last line has no line end
  // and is not a torn record; its message names the file as `Name` followed by the path ("the
  // report /var/log/service.jsonl").
  RecordFile(const std::string& Name, const std::string& Path, std::string RecordStart);

  // Makes sure that `Bytes` more can be added now: reserved on the disk where its file system
  // can, elsewhere tried with a write that is cut back. False, with Problem(), when there is no
  // room (or it cannot be found out); the file's contents stay as they are either way.
  bool Reserve(std::size_t Bytes);

  // Adds Line (without its line end) and its line end.
  Appended Append(const std::string& Line);

  const std::string& Path() const noexcept { return path_; }
  // Why the last Reserve or Append did not do all it should; empty when it did.
  const std::string& Problem() const noexcept { return problem_; }

 private:
  // Where the records end: the file's size, or the start of a torn record that follows the
  // last line end. None when the tail is not a torn record, or cannot be read (Problem).
  std::optional<off_t> EndOfRecords(off_t size);
  // Cuts the file back to `size`; false, with Problem, when it cannot.
  bool CutBackTo(off_t size);
  bool TrialWrite(off_t size, std::size_t bytes);

  std::string name_;  // as messages name the file: its name for the user and its path
  std::string path_;
  std::string recordStart_;
  UniqueFd fd_;
  std::string problem_;
};

}  // namespace win32::posix

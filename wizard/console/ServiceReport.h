// The service record: a file that gets one JSON line per unit and is only ever appended to.
//
// A line is written whole or not at all. The file is opened with O_APPEND, so every write lands
// at its end, and the whole line goes out in one write(). That alone does not promise a whole
// line: a write to a regular file may come back short (a full disk, a file size limit), and a
// process killed in the middle of a write can leave part of it. So, under an exclusive lock
// that every kit program takes for the file:
//   - a short or failed write is undone: the file is cut back to its size before the write;
//   - a tail left by a writer that died before its line end is cut off before the next line,
//     so the file holds whole lines only;
//   - the line is flushed to the disk before the lock is released.
#pragma once

#include <sys/types.h>

#include <optional>

#include "platform/vcl/System.h"
#include "platform/vcl/terminal/UniqueFd.h"

class TServiceReport {
 public:
  // Opens (creating it if need be) the file for appending. std::runtime_error with the reason
  // when it cannot be written or is not a regular file.
  explicit TServiceReport(const String& Path);

  // Appends Line (without its line end) and its line end. False, with the file as it was
  // before, when the line could not be written whole; Problem() then says why.
  bool Append(const String& Line);

  const String& Path() const noexcept { return path_; }
  const String& Problem() const noexcept { return problem_; }

 private:
  // Cuts off what follows the last line end (the part of a line whose writer died) and gives
  // the size that is left; none when the file cannot be read or cut.
  std::optional<off_t> WholeLinesEnd(off_t size);
  bool CutTo(off_t size);

  String path_;
  TUniqueFd fd_;
  String problem_;
};

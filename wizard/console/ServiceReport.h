// The service record that --report names: one line per unit (ToReportLine), added to a file of
// records of the platform (platform/win32/posix/RecordFile.h says what it promises).
#pragma once

#include <cstddef>
#include <optional>

#include "platform/vcl/System.h"
#include "platform/win32/posix/RecordFile.h"
#include "wizard/console/UnitRecord.h"

class TServiceReport {
 public:
  using TAppended = win32::posix::RecordFile::Appended;

  // Room made sure of before the first line: more than any line of the record takes.
  static constexpr std::size_t kLineRoom = 4096;

  // Opens the file, and makes sure that a line fits on its disk before any unit is touched:
  // win32::posix::RecordFileError with the reason when it cannot be written, is no service
  // record (ends in a line that is not one, without a line end), or has no room.
  explicit TServiceReport(const String& Path);

  // Adds a line of ToReportLine.
  TAppended Append(const String& Line);

  const String& Path() const noexcept { return file_.Path(); }
  const String& Problem() const noexcept { return file_.Problem(); }

 private:
  win32::posix::RecordFile file_;
};

// The service record of a run, when --report asked for one: a line for each unit as soon as it
// is done. A line that could not be written, or whose flush the disk did not confirm, is said
// on standard error.
class TServiceRecords {
 public:
  // Opens the file (see TServiceReport); an empty path: no record.
  explicit TServiceRecords(const String& Path);

  void Write(const TUnitRecord& Record);

  // 1 when a line could not be written, or the disk did not confirm one: the run is not surely
  // on record.
  int ExitStatus() const { return unsure_ ? 1 : 0; }

 private:
  std::optional<TServiceReport> report_;
  bool unsure_ = false;
};

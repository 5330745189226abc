#include "wizard/console/ServiceReport.h"

#include <chrono>
#include <cstdio>

TServiceReport::TServiceReport(const String& Path) : file_("the report", Path, kReportLineStart) {
  if (!file_.Reserve(kLineRoom)) throw win32::posix::RecordFileError(file_.Problem());
}

TServiceReport::TAppended TServiceReport::Append(const String& Line) { return file_.Append(Line); }

TServiceRecords::TServiceRecords(const String& Path) {
  if (!Path.empty()) report_.emplace(Path);
}

void TServiceRecords::Write(const TUnitRecord& Record) {
  if (!report_) return;
  const String line = ToReportLine(Record, std::chrono::system_clock::now(), KIT_VERSION);
  switch (report_->Append(line)) {
    case TServiceReport::TAppended::Written:
      return;
    case TServiceReport::TAppended::NotFlushed:
      std::fprintf(stderr, "upgrader-cli: the line of %s was written, not flushed: %s\n",
                   UnitName(Record).c_str(), report_->Problem().c_str());
      break;
    case TServiceReport::TAppended::NotWritten:
      std::fprintf(stderr, "upgrader-cli: the line of %s was not added to %s: %s\n",
                   UnitName(Record).c_str(), report_->Path().c_str(), report_->Problem().c_str());
      break;
  }
  unsure_ = true;
}

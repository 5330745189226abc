#include "wizard/console/ServiceReport.h"

#include "wizard/console/UnitRecord.h"

TServiceReport::TServiceReport(const String& Path) : file_("the report", Path, kReportLineStart) {
  if (!file_.Reserve(kLineRoom)) throw win32::posix::RecordFileError(file_.Problem());
}

TServiceReport::TAppended TServiceReport::Append(const String& Line) { return file_.Append(Line); }

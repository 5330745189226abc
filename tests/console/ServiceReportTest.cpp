// The service record: its lines are records of their file (a torn one is known by the beginning
// every line has), and a file without room for a line is refused before any unit is touched.
#include "wizard/console/ServiceReport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/platform/ScratchDrives.h"
#include "wizard/console/UnitRecord.h"

namespace {

std::string Content(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

String Line(std::uint8_t port) {
  TUnitRecord record;
  record.Port = port;
  record.Outcome = TUnitOutcome::Upgraded;
  return ToReportLine(record, std::chrono::system_clock::time_point{}, "1.1");
}

// What a writer killed in the middle of its line leaves is cut off before the next line.
TEST(ServiceReport, ALineTornByAKilledWriterIsCutOffBeforeTheNextOne) {
  kit_test::ScratchFolder scratch("kit-report");
  const std::string path = scratch / "service.jsonl";
  const String whole = Line(7);
  std::ofstream(path, std::ios::binary) << whole << "\n" << Line(8).substr(0, 40);
  TServiceReport report(path);
  EXPECT_EQ(report.Append(Line(9)), TServiceReport::TAppended::Written) << report.Problem();
  EXPECT_EQ(Content(path), whole + "\n" + Line(9) + "\n");
}

TEST(ServiceReport, AFileWithoutRoomForALineIsRefusedAsItIs) {
  kit_test::ScratchFolder scratch("kit-report");
  const std::string full = scratch / "full";
  kit_test::TmpfsMount mount(full, "size=64k");
  if (!mount.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  std::ofstream(full + "/filler", std::ios::binary) << std::string(64 * 1024, 'f');
  const std::string path = full + "/service.jsonl";
  try {
    TServiceReport report(path);
    FAIL() << "a report without room was opened";
  } catch (const win32::posix::RecordFileError& error) {
    EXPECT_EQ(std::string(error.what()),
              "no room for a line in the report " + path + ": No space left on device");
  }
  EXPECT_EQ(Content(path), "");
}

}  // namespace

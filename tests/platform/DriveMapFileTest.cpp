// The drive map file: its lines and where it lies.
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/win32/Volumes.h"
#include "platform/win32/posix/DriveMapFile.h"
#include "platform/win32/posix/SettingFile.h"
#include "tests/platform/FarEnd.h"
#include "tests/platform/ScratchDrives.h"

namespace {

using win32::posix::DriveMapFilePath;
using win32::posix::ParseDriveMap;

TEST(DriveMapFile, ReadsEntriesQuotesCommentsAndBlankLines) {
  std::istringstream in(
      "# card readers of the bench\n"
      "\n"
      "E: /media/card removable /dev/sdb1\n"
      "  g:\t\"/srv/sd cards/g/\"  removable \"/srv/sd images/g.img\"  # quoted blanks\r\n"
      "F: /media/reader removable\n"
      "D: / fixed\n");
  std::ostringstream diagnostics;
  auto entries = ParseDriveMap(in, "drives", diagnostics);
  EXPECT_EQ(diagnostics.str(), "");
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].letter, 'E');
  EXPECT_EQ(entries[0].type, DRIVE_REMOVABLE);
  EXPECT_EQ(entries[0].folder, "/media/card");
  EXPECT_EQ(entries[0].backing, "/dev/sdb1");
  EXPECT_EQ(entries[1].letter, 'G');
  EXPECT_EQ(entries[1].folder, "/srv/sd cards/g");
  EXPECT_EQ(entries[1].backing, "/srv/sd images/g.img");
  EXPECT_EQ(entries[2].backing, "");
  EXPECT_EQ(entries[3].type, DRIVE_FIXED);
  EXPECT_EQ(entries[3].folder, "/");
}

struct BadLine {
  const char* line;
  const char* message;
};

class MalformedDriveMapLines : public ::testing::TestWithParam<BadLine> {};

TEST_P(MalformedDriveMapLines, AreReportedWithTheirLineAndIgnored) {
  std::istringstream in(std::string("E: /media/e removable\n") + GetParam().line +
                        "\nF: /media/f fixed\n");
  std::ostringstream diagnostics;
  auto entries = ParseDriveMap(in, "/home/u/.config/korvel/drives", diagnostics);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].letter, 'F');
  EXPECT_EQ(diagnostics.str(), std::string("/home/u/.config/korvel/drives:2: ") +
                                   GetParam().message + "; line ignored\n");
}

INSTANTIATE_TEST_SUITE_P(
    Lines, MalformedDriveMapLines,
    ::testing::Values(
        BadLine{"G: /media/g", "expected \"X: /folder removable|fixed [/device-or-image]\""},
        BadLine{"G: /media/g removable /a.img extra",
                "expected \"X: /folder removable|fixed [/device-or-image]\""},
        BadLine{"G /media/g removable", "\"G\" is not a drive letter A: to Z:"},
        BadLine{"1: /media/g removable", "\"1:\" is not a drive letter A: to Z:"},
        BadLine{"GG: /media/g removable", "\"GG:\" is not a drive letter A: to Z:"},
        BadLine{"G: media/g removable", "\"media/g\" is not an absolute folder path"},
        BadLine{"G: /media/g cdrom", "\"cdrom\" is not a drive kind removable or fixed"},
        BadLine{"G: /media/g removable card.img",
                "\"card.img\" is not an absolute device or image path"},
        BadLine{"G: \"/media/g removable", "a double quote is not closed"},
        BadLine{"G: /media/\x1b[2J removable", "\"/media/\\x1B[2J\" is not an absolute folder path"},
        BadLine{"e: /media/other fixed", "E: is already mapped"}),
    [](const auto& info) { return kit_test::CaseName(info.index, info.param.line); });

struct FileLocation {
  const char* kitDriveMap;
  const char* xdgConfigHome;
  const char* home;
  const char* expected;
};

class DriveMapLocation : public ::testing::TestWithParam<FileLocation> {};

TEST_P(DriveMapLocation, FollowsTheVariables) {
  const FileLocation& c = GetParam();
  EXPECT_EQ(DriveMapFilePath(c.kitDriveMap, c.xdgConfigHome, c.home), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Variables, DriveMapLocation,
    ::testing::Values(FileLocation{"/etc/kit/drives", "/x", "/home/u", "/etc/kit/drives"},
                      FileLocation{"", "/x", "/home/u", ""},
                      FileLocation{nullptr, "/x", "/home/u", "/x/korvel/drives"},
                      FileLocation{nullptr, "", "/home/u", "/home/u/.config/korvel/drives"},
                      FileLocation{nullptr, nullptr, nullptr, ""}),
    [](const auto& info) { return kit_test::CaseName(info.index, info.param.expected); });

// Every read of a map file is bounded: a file up to the limit is read whole, one byte more is not
// read at all.
TEST(SettingFileText, IsReadWholeUpToItsLimitAndNotAtAllBeyond) {
  kit_test::ScratchFolder scratch;
  const std::string file = scratch / "drives";
  kit_test::WriteFile(file, std::string(100, 'x'));
  EXPECT_EQ(win32::posix::ReadSettingFile(file, 100).text, std::string(100, 'x'));
  const auto tooLarge = win32::posix::ReadSettingFile(file, 99);
  EXPECT_FALSE(tooLarge.text);
  EXPECT_EQ(tooLarge.problem, file + " is larger than 99 bytes, too large for a map; not read");
  const auto missing = win32::posix::ReadSettingFile(scratch / "missing");
  EXPECT_FALSE(missing.text);
  EXPECT_EQ(missing.problem, "");
}

}  // namespace

// The upgrader's start-up check of its firmware package, as the main window runs it.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/wizard/UpgraderFixture.h"

namespace upgrader_test {
namespace {

class FirmwareCheckTest : public UpgraderTest {};

TEST_F(FirmwareCheckTest, PackageWithItsVersionEnablesStartAndShowsTheVersion) {
  MakeForm();
  EXPECT_TRUE(form->SpeedButtonStart->Enabled());
  EXPECT_EQ(form->ImageSize, 100);
  EXPECT_EQ(form->Process.ImagePath, folder.Path() + "Bin\\IMGQ317.BIN");
  EXPECT_EQ(package::VersionTextString(form->NewVersionText), kPackageVersionText);
  EXPECT_EQ(form->LabelFrmVerNew1->Caption(), kPackageVersionText);
  EXPECT_EQ(form->LabelFrmVerNew3->Caption(), kPackageVersionText);
  EXPECT_EQ(form->lblUpgradeStatus->Caption(), "");
  EXPECT_TRUE(headless->Boxes().empty());
}

// What stands where a package file should be.
enum class StandIn { Missing, Empty, Folder, Fifo, LinkToZeroDevice };

void PutStandIn(const std::filesystem::path& file, StandIn standIn) {
  std::filesystem::remove(file);
  switch (standIn) {
    case StandIn::Missing:
      return;
    case StandIn::Empty:
      std::ofstream(file, std::ios::binary).flush();
      return;
    case StandIn::Folder:
      std::filesystem::create_directory(file);
      return;
    case StandIn::Fifo:
      ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
      return;
    case StandIn::LinkToZeroDevice:
      std::filesystem::create_symlink("/dev/zero", file);
      return;
  }
}

struct StandInCase {
  const char* name;
  StandIn standIn;
};

void PrintTo(const StandInCase& c, std::ostream* out) { *out << c.name; }

class NoUsableFirmware : public FirmwareCheckTest,
                         public ::testing::WithParamInterface<StandInCase> {};

// An empty image would erase and write nothing and still end in "Finish!"; a FIFO would hold
// the window's construction until someone wrote to it; a device never ends.
TEST_P(NoUsableFirmware, SaysSoAndKeepsStartDisabled) {
  PutStandIn(folder.Image(), GetParam().standIn);
  MakeForm();
  ASSERT_EQ(headless->Boxes().size(), 1u);
  const THeadlessBox& box = headless->Boxes().back();
  EXPECT_EQ(box.Text, "No firmware is found or incorrect firmware!");
  EXPECT_EQ(box.Caption, "Error");
  EXPECT_EQ(box.Buttons, MB_OK);
  EXPECT_EQ(box.Icon, MB_ICONERROR);
  EXPECT_FALSE(form->SpeedButtonStart->Enabled());
  EXPECT_EQ(form->ImageSize, 0);
  EXPECT_EQ(package::VersionTextString(form->NewVersionText), "");
  EXPECT_EQ(form->LabelFrmVerNew1->Caption(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Images, NoUsableFirmware,
    ::testing::Values(StandInCase{"Missing", StandIn::Missing},
                      StandInCase{"Empty", StandIn::Empty},
                      StandInCase{"Folder", StandIn::Folder},
                      StandInCase{"Fifo", StandIn::Fifo},
                      StandInCase{"LinkToZeroDevice", StandIn::LinkToZeroDevice}),
    [](const auto& info) { return std::string(info.param.name); });

struct VersionCase {
  const char* name;
  std::string index;  // empty: no index file
  std::string shown;
};

void PrintTo(const VersionCase& c, std::ostream* out) { *out << c.name; }

class UnreadableVersion : public FirmwareCheckTest,
                          public ::testing::WithParamInterface<VersionCase> {};

TEST_P(UnreadableVersion, KeepsStartEnabledAndSaysTheVersionIsNotDetected) {
  if (GetParam().index.empty()) {
    std::filesystem::remove(folder.Index());
  } else {
    folder.WriteIndex(GetParam().index);
  }
  MakeForm();
  EXPECT_TRUE(form->SpeedButtonStart->Enabled());
  EXPECT_EQ(form->lblUpgradeStatus->Caption(), "Firmware version is not detected!");
  EXPECT_EQ(package::VersionTextString(form->NewVersionText), GetParam().shown);
  EXPECT_EQ(form->LabelFrmVerNew1->Caption(), GetParam().shown);
  EXPECT_EQ(form->LabelFrmVerNew3->Caption(), GetParam().shown);
  EXPECT_TRUE(headless->Boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Indexes, UnreadableVersion,
    ::testing::Values(VersionCase{"MissingIndex", "", ""},
                      VersionCase{"NoKeyLine", "Bin\\OTHER.BIN,V1.0\r\nbin\\imgq317.bin,V2\r\n",
                                  "Unknown"},
                      VersionCase{"LongVersion", "Bin\\IMGQ317.BIN,V1.2.3-build.4567890\r\n", ""}),
    [](const auto& info) { return std::string(info.param.name); });

class IndexThatCannotBeRead : public FirmwareCheckTest,
                              public ::testing::WithParamInterface<StandInCase> {};

// Read like a missing index, and at once: neither waits for a writer nor reads without end.
TEST_P(IndexThatCannotBeRead, CountsAsMissing) {
  PutStandIn(folder.Index(), GetParam().standIn);
  MakeForm();
  EXPECT_TRUE(form->SpeedButtonStart->Enabled());
  EXPECT_EQ(form->lblUpgradeStatus->Caption(), "Firmware version is not detected!");
  EXPECT_EQ(form->LabelFrmVerNew1->Caption(), "");
  EXPECT_TRUE(headless->Boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Indexes, IndexThatCannotBeRead,
    ::testing::Values(StandInCase{"Folder", StandIn::Folder}, StandInCase{"Fifo", StandIn::Fifo},
                      StandInCase{"LinkToZeroDevice", StandIn::LinkToZeroDevice}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace upgrader_test

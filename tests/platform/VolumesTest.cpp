// Drives of the drive map and the machine through the Win32 calls, with real file system images.
#include <sys/mount.h>
#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/win32/Win32.h"
#include "platform/win32/posix/VolumeReader.h"
#include "tests/platform/FarEnd.h"
#include "tests/platform/ScratchDrives.h"

namespace {

using kit_test::DriveMap;
using kit_test::FileSystem;
using kit_test::MakeImage;
using kit_test::ScratchFolder;

std::string DriveStrings() {
  char buffer[256];
  DWORD length = GetLogicalDriveStringsA(sizeof buffer, buffer);
  return std::string(buffer, length);
}

struct Volume {
  BOOL ok = FALSE;
  DWORD error = 0;
  std::string label;
  std::string fileSystem;
  DWORD serial = 0;
  DWORD maximumComponentLength = 0;
  DWORD flags = 0;
};

Volume ReadVolume(const char* root) {
  char label[260] = "untouched";
  char fileSystem[260] = "untouched";
  Volume v;
  v.ok = GetVolumeInformationA(root, label, sizeof label, &v.serial, &v.maximumComponentLength,
                               &v.flags, fileSystem, sizeof fileSystem);
  v.error = v.ok ? 0 : GetLastError();
  v.label = label;
  v.fileSystem = fileSystem;
  return v;
}

class Drives : public ::testing::Test {
 protected:
  std::string Folder(const std::string& name) {
    std::string folder = scratch_ / name;
    std::filesystem::create_directories(folder);
    return folder;
  }

  ScratchFolder scratch_;
  DriveMap map_{scratch_};
};

struct ImageCase {
  FileSystem fs;
  const char* label;
  const char* fileSystemName;
  const char* tool;
};

class DriveWithImage : public Drives, public ::testing::WithParamInterface<ImageCase> {};

TEST_P(DriveWithImage, ShowsTheLabelAndFileSystemOfItsImage) {
  if (!kit_test::HaveTool(GetParam().tool)) GTEST_SKIP() << GetParam().tool << " is not installed";
  std::string image = MakeImage(scratch_, "card.img", GetParam().fs, GetParam().label);
  map_.Write("E: " + Folder("e") + " removable " + image + "\n");

  Volume v = ReadVolume("E:\\");
  ASSERT_TRUE(v.ok) << "error " << v.error;
  EXPECT_EQ(v.label, GetParam().label);
  EXPECT_EQ(v.fileSystem, GetParam().fileSystemName);
  EXPECT_NE(v.serial, 0u);
  EXPECT_EQ(v.maximumComponentLength, 255u);
  EXPECT_EQ(GetDriveTypeA("E:\\"), DRIVE_REMOVABLE);
}

INSTANTIATE_TEST_SUITE_P(
    FileSystems, DriveWithImage,
    ::testing::Values(ImageCase{FileSystem::Fat32, "CARD32", "FAT32", "mkfs.vfat"},
                      ImageCase{FileSystem::Fat32, "", "FAT32", "mkfs.vfat"},
                      ImageCase{FileSystem::Fat16, "OLDCARD", "FAT", "mkfs.vfat"},
                      ImageCase{FileSystem::ExFat, "EXCARD", "exFAT", "mkfs.exfat"},
                      ImageCase{FileSystem::Ntfs, "A LONG NTFS VOLUME LABEL", "NTFS", "mkntfs"},
                      ImageCase{FileSystem::Ext4, "KORVEL-SDCARD-16", "EXT4", "mkfs.ext4"}),
    [](const auto& info) {
      return kit_test::CaseName(info.index, std::string(info.param.fileSystemName) + info.param.label);
    });

TEST_F(Drives, MapDrivesComeBeforeTheMachinesWhichStartsAtC) {
  std::string image = MakeImage(scratch_, "g.img", FileSystem::Fat32, "G");
  map_.Write("G: " + Folder("g") + " removable " + image + "\nE: " + Folder("e") +
             " removable\nC: " + Folder("c") + " fixed\n");
  // The root file system takes the first free letter after the map's.
  EXPECT_EQ(DriveStrings().substr(0, 16), std::string("C:\\\0D:\\\0E:\\\0G:\\\0", 16));
  EXPECT_EQ(GetDriveTypeA("C:\\"), DRIVE_FIXED);
  EXPECT_EQ(win32::NativePath("C:\\x"), scratch_ / "c/x");
  EXPECT_EQ(win32::NativePath("D:\\etc"), "/etc");
}

TEST_F(Drives, DriveStringsNeedTheirWholeSizeOrAreLeftAlone) {
  map_.Write("E: " + Folder("e") + " removable\n");
  DWORD needed = GetLogicalDriveStringsA(0, nullptr);
  EXPECT_EQ(needed, DriveStrings().size() + 1);
  std::string small(needed - 1, 'x');
  EXPECT_EQ(GetLogicalDriveStringsA(needed - 1, small.data()), needed);
  EXPECT_EQ(small, std::string(needed - 1, 'x'));
}

TEST_F(Drives, AnEmptySlotIsListedButNotReady) {
  map_.Write("F: " + Folder("f") + " removable\nH: " + Folder("h") + " removable " +
             (scratch_ / "no-card.img") + "\n");
  EXPECT_NE(DriveStrings().find(std::string("F:\\\0", 4)), std::string::npos);
  EXPECT_EQ(GetDriveTypeA("F:\\"), DRIVE_REMOVABLE);
  for (const char* root : {"F:\\", "H:\\"}) {
    Volume v = ReadVolume(root);
    EXPECT_FALSE(v.ok) << root;
    EXPECT_EQ(v.error, ERROR_NOT_READY) << root;
  }
  EXPECT_EQ(GetFileAttributesA("F:\\IMGQ317.bin"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_NOT_READY);
  auto problem = win32::OpenProblem::None;
  EXPECT_EQ(win32::OpenFileForReading("F:\\Firmware.csv", &problem), nullptr);
  EXPECT_EQ(problem, win32::OpenProblem::Unreadable);
  EXPECT_EQ(errno, ENOMEDIUM);
}

TEST_F(Drives, PuttingTheCardInMakesTheSlotReady) {
  std::string image = scratch_ / "later.img";
  map_.Write("F: " + Folder("f") + " removable " + image + "\n");
  EXPECT_EQ(ReadVolume("F:\\").error, ERROR_NOT_READY);
  MakeImage(scratch_, "later.img", FileSystem::Fat32, "LATER");
  Volume v = ReadVolume("F:\\");
  EXPECT_TRUE(v.ok);
  EXPECT_EQ(v.label, "LATER");
}

TEST_F(Drives, ABlankImageHasNoRecognisedFileSystem) {
  std::string image = MakeImage(scratch_, "blank.img", FileSystem::None);
  map_.Write("E: " + Folder("e") + " removable " + image + "\n");
  Volume v = ReadVolume("E:\\");
  EXPECT_FALSE(v.ok);
  EXPECT_EQ(v.error, ERROR_UNRECOGNIZED_VOLUME);
}

struct RootCase {
  const char* root;
  DWORD volumeError;
  UINT driveType;
};

class RootPaths : public Drives, public ::testing::WithParamInterface<RootCase> {};

TEST_P(RootPaths, OnlyRootsOfDrivesAreVolumes) {
  map_.Write("E: " + Folder("e") + " removable " + MakeImage(scratch_, "e.img", FileSystem::Fat32) +
             "\nD: " + Folder("d") + " fixed\n");
  Volume v = ReadVolume(GetParam().root);
  EXPECT_EQ(v.error, GetParam().volumeError);
  EXPECT_EQ(GetDriveTypeA(GetParam().root), GetParam().driveType);
}

INSTANTIATE_TEST_SUITE_P(
    Roots, RootPaths,
    ::testing::Values(RootCase{"E:\\", 0, DRIVE_REMOVABLE}, RootCase{"e:/", 0, DRIVE_REMOVABLE},
                      RootCase{"E:", ERROR_INVALID_NAME, DRIVE_REMOVABLE},
                      RootCase{"E:\\sub\\", ERROR_INVALID_NAME, DRIVE_NO_ROOT_DIR},
                      RootCase{"D:\\", 0, DRIVE_FIXED},
                      RootCase{"Q:\\", ERROR_PATH_NOT_FOUND, DRIVE_NO_ROOT_DIR},
                      RootCase{"\\", ERROR_INVALID_NAME, DRIVE_NO_ROOT_DIR}),
    [](const auto& info) { return kit_test::CaseName(info.index, info.param.root); });

TEST_F(Drives, NamesThatDoNotFitTheirBuffersFail) {
  map_.Write("E: " + Folder("e") + " removable " +
             MakeImage(scratch_, "e.img", FileSystem::Fat32, "CARD32") + "\n");
  char label[6];
  char fileSystem[6];
  EXPECT_FALSE(GetVolumeInformationA("E:\\", label, sizeof label, nullptr, nullptr, nullptr,
                                     nullptr, 0));
  EXPECT_EQ(GetLastError(), ERROR_BAD_LENGTH);
  EXPECT_FALSE(GetVolumeInformationA("E:\\", nullptr, 0, nullptr, nullptr, nullptr, fileSystem,
                                     5));
  EXPECT_EQ(GetLastError(), ERROR_BAD_LENGTH);
  EXPECT_TRUE(GetVolumeInformationA("E:\\", nullptr, 0, nullptr, nullptr, nullptr, fileSystem,
                                    sizeof fileSystem));
  EXPECT_STREQ(fileSystem, "FAT32");
}

TEST_F(Drives, TheCurrentDirectorysDriveStandsForNull) {
  map_.Write("E: " + Folder("e") + " removable " +
             MakeImage(scratch_, "e.img", FileSystem::Fat32, "HERE") + "\n");
  auto before = std::filesystem::current_path();
  std::filesystem::current_path(scratch_ / "e");
  Volume v = ReadVolume(nullptr);
  UINT type = GetDriveTypeA(nullptr);
  std::filesystem::current_path(before);
  EXPECT_TRUE(v.ok);
  EXPECT_EQ(v.label, "HERE");
  EXPECT_EQ(type, DRIVE_REMOVABLE);
}

TEST_F(Drives, MalformedMapLinesAreReportedOncePerContent) {
  map_.Write("E: " + Folder("e") + " removable\nG: relative removable\n");
  ::testing::internal::CaptureStderr();
  std::string first = DriveStrings();
  std::string again = DriveStrings();
  std::string messages = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(first.find(std::string("E:\\\0", 4)), std::string::npos);
  EXPECT_EQ(messages, map_.file() +
                          ":2: \"relative\" is not an absolute folder path; line ignored\n");
}

struct OddMapCase {
  const char* name;
  const char* kind;  // "fifo", "zero" (a link to /dev/zero) or "large"
  const char* message;
};

void PrintTo(const OddMapCase& c, std::ostream* out) { *out << c.name; }

class OddDriveMap : public Drives, public ::testing::WithParamInterface<OddMapCase> {};

// A map that is no regular file, or far larger than a map, is not read at all and says so: a
// FIFO would hold every call that looks at the drives, /dev/zero would fill the memory.
TEST_P(OddDriveMap, IsNotReadAndSaysWhy) {
  const std::string file = scratch_ / "odd-drives";
  const std::string kind = GetParam().kind;
  if (kind == "fifo") {
    ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
  } else if (kind == "zero") {
    std::filesystem::create_symlink("/dev/zero", file);
  } else {
    kit_test::WriteFile(file, "E: " + Folder("e") + " removable\n" + std::string(70000, '#'));
  }
  setenv("KIT_DRIVE_MAP", file.c_str(), 1);
  ::testing::internal::CaptureStderr();
  const std::string drives = DriveStrings();
  const std::string messages = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(drives.find("E:\\"), std::string::npos) << drives;
  EXPECT_EQ(messages, "drive map: " + file + GetParam().message + "; not read\n");
}

INSTANTIATE_TEST_SUITE_P(
    Maps, OddDriveMap,
    ::testing::Values(OddMapCase{"Fifo", "fifo", " is not a regular file"},
                      OddMapCase{"LinkToZeroDevice", "zero", " is not a regular file"},
                      OddMapCase{"FarTooLarge", "large",
                                 " is larger than 65536 bytes, too large for a map"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MachineDrivesHere, TheRootFileSystemIsCAndFixed) {
  setenv("KIT_DRIVE_MAP", "", 1);
  EXPECT_EQ(DriveStrings().substr(0, 4), std::string("C:\\\0", 4));
  EXPECT_EQ(win32::NativePath("C:\\etc\\hostname"), "/etc/hostname");
  Volume v = ReadVolume("C:\\");
  EXPECT_TRUE(v.ok) << "error " << v.error;
  EXPECT_FALSE(v.fileSystem.empty());
}

// Volume information of drives without a readable backing: from udev's records or the mount.
class VolumeFromSystem : public Drives {
 protected:
  win32::posix::SystemPaths System(const std::string& mountInfo) {
    kit_test::WriteFile(scratch_ / "mountinfo", mountInfo);
    return {scratch_ / "mountinfo", scratch_ / "sys", scratch_ / "dev", scratch_ / "udev"};
  }
};

TEST_F(VolumeFromSystem, AVfatMountIsFat32ByItsClusterCount) {
  std::string folder = Folder("card");  // on the root file system: millions of blocks
  auto system = System("28 1 254:0 / / rw - ext4 /dev/vda rw\n"
                       "60 28 8:17 / " + folder + " rw - vfat /dev/sdb1 rw\n");
  std::filesystem::create_directories(scratch_ / "dev/disk/by-label");
  std::filesystem::create_symlink("../../sdb1", scratch_ / "dev/disk/by-label/MY\\x20CARD");
  auto reading = win32::posix::ReadVolume({'E', DRIVE_REMOVABLE, folder, ""}, system);
  ASSERT_EQ(reading.error, 0u);
  EXPECT_EQ(reading.information.fileSystem, "FAT32");
  EXPECT_EQ(reading.information.label, "MY CARD");
}

TEST_F(VolumeFromSystem, ASmallVfatMountIsFat) {
  std::string folder = Folder("small");
  kit_test::TmpfsMount small(folder, "size=1m");
  if (!small.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  auto system = System("28 1 254:0 / / rw - ext4 /dev/vda rw\n"
                       "60 28 8:17 / " + folder + " rw - vfat /dev/sdb1 rw\n");
  auto reading = win32::posix::ReadVolume({'E', DRIVE_REMOVABLE, folder, ""}, system);
  ASSERT_EQ(reading.error, 0u);
  EXPECT_EQ(reading.information.fileSystem, "FAT");
  EXPECT_EQ(reading.information.label, "");
}

TEST_F(VolumeFromSystem, UdevsRecordNamesTheVersionAndLabel) {
  std::string folder = Folder("card");
  auto system = System("28 1 254:0 / / rw - ext4 /dev/vda rw\n"
                       "60 28 8:17 / " + folder + " rw - vfat /dev/sdb1 rw\n");
  std::filesystem::create_directories(scratch_ / "sys/class/block/sdb1");
  kit_test::WriteFile(scratch_ / "sys/class/block/sdb1/dev", "8:17\n");
  std::filesystem::create_directories(scratch_ / "udev");
  kit_test::WriteFile(scratch_ / "udev/b8:17",
                      "S:disk/by-label/SD\\x2fCARD\nE:ID_FS_TYPE=vfat\nE:ID_FS_VERSION=FAT16\n"
                      "E:ID_FS_LABEL=SD_CARD\nE:ID_FS_LABEL_ENC=SD\\x2fCARD\n"
                      "E:ID_FS_UUID=1A2B-3C4D\n");
  auto reading = win32::posix::ReadVolume({'E', DRIVE_REMOVABLE, folder, ""}, system);
  ASSERT_EQ(reading.error, 0u);
  EXPECT_EQ(reading.information.fileSystem, "FAT");
  EXPECT_EQ(reading.information.label, "SD/CARD");
  EXPECT_EQ(reading.information.serialNumber, 0x1A2B3C4Du);
}

TEST_F(VolumeFromSystem, AReadOnlyMountSaysSo) {
  std::string folder = Folder("ro");
  kit_test::TmpfsMount readOnly(folder, "size=1m");
  if (!readOnly.mounted() || !readOnly.ReadOnly()) GTEST_SKIP() << "cannot mount a tmpfs here";
  auto system = System("28 1 254:0 / / rw - ext4 /dev/vda rw\n"
                       "60 28 0:99 / " + folder + " ro - tmpfs tmpfs ro\n");
  auto reading = win32::posix::ReadVolume({'D', DRIVE_FIXED, folder, ""}, system);
  ASSERT_EQ(reading.error, 0u);
  EXPECT_EQ(reading.information.fileSystem, "TMPFS");
  EXPECT_EQ(reading.information.flags & FILE_READ_ONLY_VOLUME, FILE_READ_ONLY_VOLUME);
}

}  // namespace

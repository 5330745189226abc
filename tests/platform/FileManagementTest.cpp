// Copying, moving, deleting and looking at files, by POSIX paths and through drive letters.
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win32/Win32.h"
#include "platform/win32/posix/DiskFlush.h"
#include "tests/platform/ScratchDrives.h"

namespace {

using kit_test::ReadFile;
using kit_test::WriteFile;

class Files : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(scratch_ / "card");
    map_.Write("E: " + (scratch_ / "card") + " removable " + (scratch_ / "card.img") +
               "\nF: " + (scratch_ / "reader") + " removable\n");
    WriteFile(scratch_ / "card.img", "");
  }

  std::string Path(const std::string& name) const { return scratch_ / name; }

  kit_test::ScratchFolder scratch_;
  kit_test::DriveMap map_{scratch_};
};

TEST_F(Files, CopyReplacesUnlessTheDestinationMustNotExist) {
  WriteFile(Path("source"), "new contents");
  WriteFile(Path("card/target"), "old contents that were longer");
  EXPECT_FALSE(CopyFileA(Path("source").c_str(), "E:\\target", TRUE));
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  EXPECT_EQ(ReadFile(Path("card/target")), "old contents that were longer");
  ASSERT_TRUE(CopyFileA(Path("source").c_str(), "E:\\target", FALSE));
  EXPECT_EQ(ReadFile(Path("card/target")), "new contents");
  ASSERT_TRUE(CopyFileA(Path("source").c_str(), "E:\\fresh", TRUE));
  EXPECT_EQ(ReadFile(Path("card/fresh")), "new contents");
}

TEST_F(Files, CopyTakesLargeFilesWhole) {
  std::string contents;
  for (int i = 0; contents.size() < 300 * 1024; ++i) contents += std::to_string(i) + ",";
  WriteFile(Path("big"), contents);
  ASSERT_TRUE(CopyFileA((Path("big")).c_str(), "E:\\big", FALSE));
  EXPECT_EQ(ReadFile(Path("card/big")), contents);
}

struct CopyFailure {
  const char* from;
  const char* to;
  DWORD error;
};

class FailingCopies : public Files, public ::testing::WithParamInterface<CopyFailure> {};

TEST_P(FailingCopies, SetTheWin32Error) {
  WriteFile(Path("card/present"), "x");
  std::filesystem::create_directories(Path("card/folder"));
  auto resolve = [&](const std::string& name) {
    return name.starts_with("@") ? Path(name.substr(1)) : name;
  };
  EXPECT_FALSE(CopyFileA(resolve(GetParam().from).c_str(), resolve(GetParam().to).c_str(), FALSE));
  EXPECT_EQ(GetLastError(), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailingCopies,
    ::testing::Values(CopyFailure{"E:\\missing", "E:\\copy", ERROR_FILE_NOT_FOUND},
                      CopyFailure{"E:\\nofolder\\missing", "E:\\copy", ERROR_PATH_NOT_FOUND},
                      CopyFailure{"E:\\present", "E:\\nofolder\\copy", ERROR_PATH_NOT_FOUND},
                      CopyFailure{"E:\\present", "E:\\present", ERROR_SHARING_VIOLATION},
                      CopyFailure{"E:\\folder", "E:\\copy", ERROR_ACCESS_DENIED},
                      CopyFailure{"E:\\present", "E:\\folder", ERROR_ACCESS_DENIED},
                      CopyFailure{"E:\\present", "F:\\copy", ERROR_NOT_READY},
                      CopyFailure{"E:\\present", "Q:\\copy", ERROR_PATH_NOT_FOUND}),
    [](const auto& info) { return std::to_string(info.index); });

TEST_F(Files, ACopyOntoItselfLeavesTheFileAlone) {
  WriteFile(Path("card/present"), "keep me");
  EXPECT_FALSE(CopyFileA("E:\\present", Path("card/present").c_str(), FALSE));
  EXPECT_EQ(ReadFile(Path("card/present")), "keep me");
}

TEST_F(Files, ACopyThatRunsOutOfSpaceLeavesNothing) {
  kit_test::TmpfsMount full(Path("full"), "size=64k");
  if (!full.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  WriteFile(Path("big"), std::string(256 * 1024, 'x'));
  EXPECT_FALSE(CopyFileA(Path("big").c_str(), (Path("full") + "/big").c_str(), FALSE));
  EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
  EXPECT_FALSE(std::filesystem::exists(Path("full/big")));
}

TEST_F(Files, ACopyOntoAReadOnlyFileSystemIsWriteProtected) {
  kit_test::TmpfsMount locked(Path("locked"), "size=64k");
  if (!locked.mounted() || !locked.ReadOnly()) GTEST_SKIP() << "cannot mount a tmpfs here";
  WriteFile(Path("small"), "x");
  EXPECT_FALSE(CopyFileA(Path("small").c_str(), (Path("locked") + "/small").c_str(), FALSE));
  EXPECT_EQ(GetLastError(), ERROR_WRITE_PROTECT);
}

TEST_F(Files, MoveReplacesOnlyWhenAsked) {
  WriteFile(Path("card/IMGQ317.bin.tmp"), "complete image");
  WriteFile(Path("card/IMGQ317.bin"), "old image");
  EXPECT_FALSE(MoveFileExA("E:\\IMGQ317.bin.tmp", "E:\\IMGQ317.bin", 0));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(ReadFile(Path("card/IMGQ317.bin")), "old image");
  ASSERT_TRUE(MoveFileExA("E:\\IMGQ317.bin.tmp", "E:\\IMGQ317.bin",
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
  EXPECT_EQ(ReadFile(Path("card/IMGQ317.bin")), "complete image");
  EXPECT_FALSE(std::filesystem::exists(Path("card/IMGQ317.bin.tmp")));
  ASSERT_TRUE(MoveFileExA("E:\\IMGQ317.bin", "E:\\renamed", MOVEFILE_WRITE_THROUGH));
  EXPECT_EQ(ReadFile(Path("card/renamed")), "complete image");
}

// Written through, a move flushes the file before its name changes, and after it the moved file
// as well as its folder: on FAT a file's place is its folder entry, which the kernel writes with
// the file itself.
TEST_F(Files, AMoveWrittenThroughFlushesTheMovedFileAndItsFolder) {
  WriteFile(Path("card/IMGQ317.bin.tmp"), "complete image");
  std::vector<std::string> flushed;
  win32::posix::ScopedFlushHook hook([&](int fd, win32::posix::FlushDepth depth) {
    flushed.push_back(std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd)));
    return win32::posix::SystemFlush(fd, depth);
  });
  ASSERT_TRUE(MoveFileExA("E:\\IMGQ317.bin.tmp", "E:\\IMGQ317.bin", 0));
  EXPECT_TRUE(flushed.empty());
  ASSERT_TRUE(MoveFileExA("E:\\IMGQ317.bin", "E:\\moved", MOVEFILE_WRITE_THROUGH));
  const std::string card = std::filesystem::canonical(Path("card"));
  EXPECT_EQ(flushed, (std::vector<std::string>{card + "/IMGQ317.bin", card + "/moved", card}));
}

TEST_F(Files, MoveRefusesWhatItCannotDo) {
  WriteFile(Path("card/a"), "a");
  EXPECT_FALSE(MoveFileExA("E:\\a", "E:\\b", 0x4));  // delay until reboot: not here
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(MoveFileExA("E:\\a", nullptr, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(MoveFileExA("E:\\missing", "E:\\b", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(MoveFileExA("E:\\a", "E:\\nofolder\\b", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(MoveFileExA("E:\\a", "F:\\a", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), ERROR_NOT_READY);

  kit_test::TmpfsMount other(Path("other"), "size=64k");
  if (!other.mounted()) return;
  EXPECT_FALSE(MoveFileExA("E:\\a", (Path("other") + "/a").c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), ERROR_NOT_SAME_DEVICE);
  EXPECT_EQ(ReadFile(Path("card/a")), "a");
}

TEST_F(Files, DeleteRemovesFilesButNotFolders) {
  WriteFile(Path("card/a"), "a");
  std::filesystem::create_directories(Path("card/folder"));
  ASSERT_TRUE(DeleteFileA("E:\\a"));
  EXPECT_FALSE(std::filesystem::exists(Path("card/a")));
  EXPECT_FALSE(DeleteFileA("E:\\a"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(DeleteFileA("E:\\folder"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(std::filesystem::exists(Path("card/folder")));
}

TEST_F(Files, AttributesTellFoldersReadOnlyFilesAndMissingOnes) {
  WriteFile(Path("card/plain"), "a");
  WriteFile(Path("card/locked"), "a");
  std::filesystem::permissions(Path("card/locked"), std::filesystem::perms::owner_read |
                                                        std::filesystem::perms::group_read);
  std::filesystem::create_directories(Path("card/Bin"));
  EXPECT_EQ(GetFileAttributesA("E:\\plain"), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(GetFileAttributesA("E:\\locked"), FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(GetFileAttributesA("E:\\Bin"), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetFileAttributesA((Path("card") + "\\Bin").c_str()), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetFileAttributesA("E:\\missing"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetFileAttributesA("E:\\Bin\\deeper\\missing"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(Files, OpenFileForReadingReachesTheDrivesFolder) {
  WriteFile(Path("card/Firmware.csv"), "Bin\\IMGQ317.BIN,1.2.3\n");
  auto problem = win32::OpenProblem::Missing;
  kit_test::FileCloser file(win32::OpenFileForReading("e:\\Firmware.csv", &problem));
  ASSERT_NE(file.get(), nullptr);
  EXPECT_EQ(problem, win32::OpenProblem::None);
  char line[64] = {};
  ASSERT_NE(std::fgets(line, sizeof line, file.get()), nullptr);
  EXPECT_STREQ(line, "Bin\\IMGQ317.BIN,1.2.3\n");
  EXPECT_EQ(win32::OpenFileForReading("Q:\\Firmware.csv", &problem), nullptr);
  EXPECT_EQ(problem, win32::OpenProblem::Missing);
  EXPECT_EQ(errno, ENOENT);
}

struct OpenCase {
  const char* name;
  const char* file;  // in the card's folder
  win32::OpenProblem problem;
};

void PrintTo(const OpenCase& c, std::ostream* out) { *out << c.name; }

class OpeningForReading : public Files, public ::testing::WithParamInterface<OpenCase> {
 protected:
  void SetUp() override {
    Files::SetUp();
    WriteFile(Path("card/plain"), "a");
    std::filesystem::create_symlink(Path("card/plain"), Path("card/link-to-plain"));
    std::filesystem::create_directories(Path("card/folder"));
    ASSERT_EQ(mkfifo(Path("card/fifo").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", Path("card/zero"));
    std::filesystem::create_symlink("/dev/null", Path("card/null"));
  }
};

// Nothing but a regular file opens, and nothing waits: a FIFO without a writer would hold the
// opening forever, and /dev/zero would be read without end.
TEST_P(OpeningForReading, TakesOnlyRegularFiles) {
  auto problem = win32::OpenProblem::None;
  kit_test::FileCloser file(
      win32::OpenFileForReading((Path("card/") + GetParam().file).c_str(), &problem));
  EXPECT_EQ(problem, GetParam().problem);
  EXPECT_EQ(file.get() != nullptr, GetParam().problem == win32::OpenProblem::None);
}

INSTANTIATE_TEST_SUITE_P(
    Files, OpeningForReading,
    ::testing::Values(OpenCase{"Plain", "plain", win32::OpenProblem::None},
                      OpenCase{"LinkToAFile", "link-to-plain", win32::OpenProblem::None},
                      OpenCase{"Missing", "missing", win32::OpenProblem::Missing},
                      OpenCase{"MissingFolder", "nofolder/missing", win32::OpenProblem::Missing},
                      OpenCase{"Folder", "folder", win32::OpenProblem::NotAFile},
                      OpenCase{"Fifo", "fifo", win32::OpenProblem::NotAFile},
                      OpenCase{"LinkToZeroDevice", "zero", win32::OpenProblem::NotAFile},
                      OpenCase{"LinkToNullDevice", "null", win32::OpenProblem::NotAFile}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Files, CopyTakesNoFifoAndDoesNotWaitForOne) {
  ASSERT_EQ(mkfifo(Path("card/fifo").c_str(), 0600), 0);
  EXPECT_FALSE(CopyFileA("E:\\fifo", "E:\\copy", FALSE));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(std::filesystem::exists(Path("card/copy")));
}

}  // namespace

// Serial ports against other programs on the machine: UUCP lock files, flock and the terminal's
// exclusive mode, with real processes on real pseudo-terminals. The cases that need an
// unprivileged program run it as `nobody` (root passes TIOCEXCL and file modes by).
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/win32/Win32.h"
#include "platform/win32/posix/UucpLock.h"
#include "tests/platform/FarEnd.h"
#include "tests/platform/OtherPrograms.h"

namespace {

namespace fs = std::filesystem;
using kit_test::FarEnd;
using kit_test::HandleCloser;
using kit_test::Hold;
using kit_test::OtherProgramHolding;
using win32::posix::LockFileContent;
using win32::posix::LockFileName;

const int kAccessDenied = static_cast<int>(ERROR_ACCESS_DENIED);

std::optional<std::string> Contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A PID that no process has: a child that has been waited for.
pid_t DeadPid() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

// Each case has a lock folder of its own (KIT_LOCK_DIR), open to every user like /run/lock.
class PortLocks : public ::testing::Test {
 protected:
  PortLocks() {
    std::string pattern = ::testing::TempDir() + "kit-locks-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    folder_ = pattern;
    fs::permissions(folder_, fs::perms::all | fs::perms::sticky_bit);
    setenv("KIT_LOCK_DIR", folder_.c_str(), 1);
  }
  ~PortLocks() override {
    unsetenv("KIT_LOCK_DIR");
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  fs::path LockFile() const { return folder_ / LockFileName(far_.path()); }
  void WriteLock(const std::string& content) const {
    std::ofstream(LockFile(), std::ios::binary) << content;
  }
  bool FolderIsEmpty() const { return fs::is_empty(folder_); }

  FarEnd far_;
  fs::path folder_;
};

TEST_F(PortLocks, TheLockFileNamesThisProcessWhileThePortIsOpen) {
  HandleCloser first(far_.Open());
  ASSERT_NE(first.get(), INVALID_HANDLE_VALUE);
  EXPECT_EQ(Contents(LockFile()), LockFileContent(getpid()));
  // A second opening in this process is refused and leaves the first one's lock alone.
  EXPECT_EQ(far_.Open(), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(Contents(LockFile()), LockFileContent(getpid()));
  ASSERT_TRUE(CloseHandle(first.release()));
  EXPECT_TRUE(FolderIsEmpty());
}

TEST_F(PortLocks, WithoutTheSettingTheLockFileIsInTheSystemsFolder) {
  unsetenv("KIT_LOCK_DIR");
  const std::string folder = win32::posix::LockFolder();
  ASSERT_TRUE(folder == "/run/lock" || folder == "/var/lock") << folder;
  if (!fs::is_directory(folder)) GTEST_SKIP() << "neither /run/lock nor /var/lock exists";
  const fs::path lock = fs::path(folder) / LockFileName(far_.path());
  {
    HandleCloser port(far_.Open());
    ASSERT_NE(port.get(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(Contents(lock), LockFileContent(getpid()));
  }
  EXPECT_FALSE(fs::exists(lock));
}

TEST_F(PortLocks, AProgramWithALockFileKeepsThePortClosed) {
  // A terminal program of the old school: a lock file with its PID and a plain open().
  OtherProgramHolding other(far_.path(), Hold::kNothing);
  WriteLock(LockFileContent(other.pid()));
  EXPECT_EQ(far_.Open(), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(Contents(LockFile()), LockFileContent(other.pid()));
}

TEST_F(PortLocks, AProgramWithAnFlockKeepsThePortClosedAndNoLockFileIsLeft) {
  OtherProgramHolding other(far_.path(), Hold::kFlock);
  EXPECT_EQ(far_.Open(), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(FolderIsEmpty());
}

TEST_F(PortLocks, AStaleLockOfADeadProcessIsTakenOver) {
  WriteLock(LockFileContent(DeadPid()));
  HandleCloser port(far_.Open());
  ASSERT_NE(port.get(), INVALID_HANDLE_VALUE);
  EXPECT_EQ(Contents(LockFile()), LockFileContent(getpid()));
  ASSERT_TRUE(CloseHandle(port.release()));
  EXPECT_TRUE(FolderIsEmpty());
}

TEST_F(PortLocks, ALockFileThatNamesNoProcessCountsAsHeld) {
  WriteLock("in use\n");
  EXPECT_EQ(far_.Open(), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(Contents(LockFile()), "in use\n");
}

TEST_F(PortLocks, AMissingLockFolderOnlyMeansNoLockFile) {
  setenv("KIT_LOCK_DIR", (folder_ / "missing").c_str(), 1);
  HandleCloser port(far_.Open());
  EXPECT_NE(port.get(), INVALID_HANDLE_VALUE);
}

// ---- against programs of another user ----

class OtherUsers : public PortLocks {
 protected:
  void SetUp() override {
    if (auto why = kit_test::NobodyUnavailable()) GTEST_SKIP() << *why;
    // The far end's slave is root's; other users may use it as far as its mode goes.
    ASSERT_EQ(chmod(far_.path().c_str(), 0666), 0);
  }
  kit_test::Finished OpenAsNobody() const {
    return kit_test::RunAsNobody({KIT_OPEN_HELPER, far_.path()});
  }
  // A plain open() of the device in a shell, as a program that knows nothing of locks.
  int PlainOpenAsNobody() const {
    return kit_test::RunAsNobody({"/bin/sh", "-c", "exec 3<>\"$0\"", far_.path()}).status;
  }
};

TEST_F(OtherUsers, AProgramInExclusiveModeKeepsThePortClosed) {
  OtherProgramHolding other(far_.path(), Hold::kExclusiveMode);
  const auto opened = OpenAsNobody();
  EXPECT_EQ(opened.status, kAccessDenied);
  EXPECT_EQ(opened.out, "");  // held, not forbidden
  EXPECT_TRUE(FolderIsEmpty());
}

TEST_F(OtherUsers, AnOpenPortKeepsOutAPlainOpenUntilItCloses) {
  ASSERT_EQ(PlainOpenAsNobody(), 0);
  HandleCloser port(far_.Open());
  ASSERT_NE(port.get(), INVALID_HANDLE_VALUE);
  EXPECT_NE(PlainOpenAsNobody(), 0);
  // The far end still holds the terminal open: its exclusive mode must not outlive the handle.
  ASSERT_TRUE(CloseHandle(port.release()));
  EXPECT_EQ(PlainOpenAsNobody(), 0);
}

TEST_F(OtherUsers, ALockFolderThatCannotBeWrittenIsNoErrorAndItsLocksStillCount) {
  fs::permissions(folder_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
  EXPECT_EQ(OpenAsNobody().status, 0);
  EXPECT_TRUE(FolderIsEmpty());

  OtherProgramHolding other(far_.path(), Hold::kNothing);
  WriteLock(LockFileContent(other.pid()));
  EXPECT_EQ(OpenAsNobody().status, kAccessDenied);
}

}  // namespace

// Serial ports against other programs on the machine: UUCP lock files, flock and the terminal's
// exclusive mode, with real processes on real pseudo-terminals. The cases that need an
// unprivileged program run it as `nobody` (root passes TIOCEXCL and file modes by).
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win32/PortAdvice.h"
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
using win32::posix::UucpLock;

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
  const auto inUse = win32::LastOpenPortInUse();
  ASSERT_TRUE(inUse);
  EXPECT_EQ(inUse->pid, getpid());
  ASSERT_TRUE(CloseHandle(first.release()));
  EXPECT_TRUE(FolderIsEmpty());
  HandleCloser again(far_.Open());
  EXPECT_NE(again.get(), INVALID_HANDLE_VALUE);
  EXPECT_FALSE(win32::LastOpenPortInUse());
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
  const auto inUse = win32::LastOpenPortInUse();
  ASSERT_TRUE(inUse);
  EXPECT_EQ(inUse->device, far_.path());
  EXPECT_EQ(inUse->how, win32::PortInUse::How::kLockFile);
  EXPECT_EQ(inUse->lockFile, LockFile().string());
  EXPECT_EQ(inUse->pid, other.pid());
  EXPECT_EQ(inUse->program, kit_test::CommandName(other.pid()));
  EXPECT_FALSE(inUse->program.empty());
}

TEST_F(PortLocks, AProgramWithAnFlockKeepsThePortClosedAndNoLockFileIsLeft) {
  OtherProgramHolding other(far_.path(), Hold::kFlock);
  EXPECT_EQ(far_.Open(), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(FolderIsEmpty());
  // The kernel's table of locks names the holder.
  const auto inUse = win32::LastOpenPortInUse();
  ASSERT_TRUE(inUse);
  EXPECT_EQ(inUse->how, win32::PortInUse::How::kFlock);
  EXPECT_EQ(inUse->pid, other.pid());
  EXPECT_EQ(inUse->program, kit_test::CommandName(other.pid()));
}

TEST_F(PortLocks, AStaleLockOfADeadProcessIsTakenOver) {
  WriteLock(LockFileContent(DeadPid()));
  HandleCloser port(far_.Open());
  ASSERT_NE(port.get(), INVALID_HANDLE_VALUE);
  EXPECT_EQ(Contents(LockFile()), LockFileContent(getpid()));
  ASSERT_TRUE(CloseHandle(port.release()));
  EXPECT_TRUE(FolderIsEmpty());
}

// Programs of the kit that find one stale lock at the same moment: exactly one of them takes it
// over, and the lock file names that one. Each round's winner then ends, so that the next round
// starts from its stale lock. (The suite's process has no other thread, so the children it forks
// may allocate.)
TEST_F(PortLocks, OfSeveralProgramsReleasedTogetherOnAStaleLockExactlyOneTakesItOver) {
  constexpr int kPrograms = 8;
  constexpr int kRounds = 25;
  const std::string device = "/dev/ttyUSB7";
  const fs::path lock = folder_ / LockFileName(device);
  std::ofstream(lock, std::ios::binary) << LockFileContent(DeadPid());
  for (int round = 0; round < kRounds; ++round) {
    int gate[2], results[2], hold[2];
    ASSERT_EQ(pipe(gate), 0);
    ASSERT_EQ(pipe(results), 0);
    ASSERT_EQ(pipe(hold), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < kPrograms; ++i) {
      const pid_t child = fork();
      if (child == 0) {
        close(gate[1]);
        close(hold[1]);
        char go = 0;
        (void)!read(gate[0], &go, 1);  // returns when the parent closes the gate
        win32::posix::UucpLock taken;
        const struct Result { pid_t pid; UucpLock::Outcome outcome; } result{
            getpid(), taken.Acquire(folder_.string(), device)};
        (void)!write(results[1], &result, sizeof result);
        (void)!read(hold[0], &go, 1);  // the parent looks at the folder meanwhile
        _exit(0);                       // the lock file stays: stale for the next round
      }
      children.push_back(child);
    }
    close(gate[0]);
    close(results[1]);
    close(hold[0]);
    close(gate[1]);
    std::vector<pid_t> winners;
    int answers = 0;
    struct { pid_t pid; UucpLock::Outcome outcome; } result{};
    while (read(results[0], &result, sizeof result) == static_cast<ssize_t>(sizeof result)) {
      ++answers;
      if (result.outcome == UucpLock::Outcome::kLocked) winners.push_back(result.pid);
      EXPECT_NE(result.outcome, UucpLock::Outcome::kNoLockFile);
      if (answers == kPrograms) break;
    }
    EXPECT_EQ(answers, kPrograms);
    ASSERT_EQ(winners.size(), 1u) << "round " << round;
    EXPECT_EQ(Contents(lock), LockFileContent(winners[0])) << "round " << round;
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1)
        << "a temporary file is left";
    close(results[0]);
    close(hold[1]);
    for (pid_t child : children) waitpid(child, nullptr, 0);
  }
}

// Another kit program takes the lock over and gives it up again and again; whenever the file is
// there, it names a process: its content is written before it appears.
TEST_F(PortLocks, ALockFileIsNeverSeenWithoutItsPid) {
  const std::string device = "/dev/ttyUSB8";
  const fs::path lock = folder_ / LockFileName(device);
  const pid_t child = fork();
  if (child == 0) {
    for (int i = 0; i < 3000; ++i) {
      win32::posix::UucpLock taken;
      if (taken.Acquire(folder_.string(), device) != UucpLock::Outcome::kLocked) _exit(1);
    }
    _exit(0);
  }
  int seen = 0;
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (const auto content = Contents(lock)) {
      ++seen;
      ASSERT_TRUE(win32::posix::LockFileOwner(*content)) << "read \"" << *content << "\"";
    }
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_GT(seen, 0);
  EXPECT_TRUE(FolderIsEmpty());
}

struct TakeOverCase {
  const char* what;
  bool inPlace;  // the other program writes into our file instead of putting its own there
};

class TakenOver : public PortLocks, public ::testing::WithParamInterface<TakeOverCase> {};

// A program that pays no heed to live locks takes the file over while the port is open: closing
// the port must not remove the other program's lock.
TEST_P(TakenOver, TheLockOfTheOtherProgramStaysWhenThePortCloses) {
  OtherProgramHolding other(far_.path(), Hold::kNothing);
  HandleCloser port(far_.Open());
  ASSERT_NE(port.get(), INVALID_HANDLE_VALUE);
  const std::string theirs = LockFileContent(other.pid());
  if (GetParam().inPlace) {
    std::ofstream(LockFile(), std::ios::binary | std::ios::trunc) << theirs;
  } else {
    const fs::path written = folder_ / "theirs";
    std::ofstream(written, std::ios::binary) << theirs;
    fs::rename(written, LockFile());
  }
  ASSERT_TRUE(CloseHandle(port.release()));
  EXPECT_EQ(Contents(LockFile()), theirs);
}

INSTANTIATE_TEST_SUITE_P(Ways, TakenOver,
                         ::testing::Values(TakeOverCase{"a file of its own in its place", false},
                                           TakeOverCase{"its PID written into ours", true}),
                         [](const auto& info) {
                           return kit_test::CaseName(info.index, info.param.what);
                         });

TEST_F(PortLocks, ALockFileThatNamesNoProcessCountsAsHeld) {
  WriteLock("in use\n");
  EXPECT_EQ(far_.Open(), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(Contents(LockFile()), "in use\n");
  const auto inUse = win32::LastOpenPortInUse();
  ASSERT_TRUE(inUse);
  EXPECT_EQ(inUse->how, win32::PortInUse::How::kLockFile);
  EXPECT_EQ(inUse->pid, std::nullopt);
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
  // Held, not forbidden; the terminal does not tell by whom.
  EXPECT_EQ(opened.out,
            "in use: " + far_.path() + " by exclusive mode pid unknown program  lock \n");
  EXPECT_TRUE(FolderIsEmpty());
}

// Any local user may write a lock file into the shared folder, naming a process of another
// user's: the port counts as held, and the user hears by whom.
TEST_F(OtherUsers, ALockFileNamingAnotherUsersLiveProcessKeepsThePortClosedAndNamesIt) {
  OtherProgramHolding other(far_.path(), Hold::kNothing);
  WriteLock(LockFileContent(other.pid()));
  const auto opened = OpenAsNobody();
  EXPECT_EQ(opened.status, kAccessDenied);
  EXPECT_EQ(opened.out, "in use: " + far_.path() + " by lock file pid " +
                            std::to_string(other.pid()) + " program " +
                            kit_test::CommandName(other.pid()) + " lock " + LockFile().string() +
                            "\n");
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

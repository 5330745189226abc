// A file of records is only ever appended to, a line gets into it whole or not at all, and
// nothing that is not a torn record of its own is ever cut: also when the disk takes only part
// of a line, when its flush fails, after a writer that died in the middle of one, beside other
// writers, and when the name leads somewhere else.
#include "platform/win32/posix/RecordFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win32/posix/DiskFlush.h"
#include "tests/platform/ScratchDrives.h"

namespace {

namespace fs = std::filesystem;
using win32::posix::FlushDepth;
using win32::posix::RecordFile;
using win32::posix::RecordFileError;
using Appended = RecordFile::Appended;

constexpr const char* kStart = "{\"time\":";

class RecordFileTest : public ::testing::Test {
 protected:
  std::string Path() const { return scratch / "service.jsonl"; }

  std::string Content(const std::string& path = "") const {
    std::ifstream file(path.empty() ? Path() : path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  }

  void Put(const std::string& content) const { std::ofstream(Path(), std::ios::binary) << content; }

  RecordFile Open() const { return RecordFile("the record", Path(), kStart); }

  // The message of the refusal to open `path`; empty when it opened.
  std::string Refusal(const std::string& path) const {
    try {
      RecordFile file("the record", path, kStart);
    } catch (const RecordFileError& error) {
      return error.what();
    }
    return "";
  }

  kit_test::ScratchFolder scratch{"kit-records"};
};

TEST_F(RecordFileTest, AppendsWholeLinesAfterWhatTheFileHeld) {
  Put("{\"time\":1}\n");
  RecordFile file = Open();
  EXPECT_EQ(file.Append("{\"time\":2}"), Appended::Written);
  EXPECT_EQ(file.Append("{\"time\":3}"), Appended::Written);
  EXPECT_EQ(Content(), "{\"time\":1}\n{\"time\":2}\n{\"time\":3}\n");
  EXPECT_EQ(file.Problem(), "");
}

TEST_F(RecordFileTest, IsMadeOnlyWhereItsFolderExists) {
  const std::string missing = scratch / "missing/r.jsonl";
  EXPECT_EQ(Refusal(missing), "cannot write the record " + missing + ": No such file or directory");
  EXPECT_EQ(Refusal(scratch.path().string()),
            "cannot write the record " + scratch.path().string() + ": Is a directory");
  RecordFile file = Open();
  EXPECT_TRUE(fs::exists(Path()));
  EXPECT_EQ(Content(), "");
  EXPECT_EQ(fs::status(Path()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
}

// A link could lead anywhere (as root, to a file of another user's choosing): it is refused,
// and what it leads to stays as it was, also when it leads nowhere yet.
TEST_F(RecordFileTest, ASymbolicLinkIsRefusedAndWhatItLeadsToIsLeftAlone) {
  const std::string target = scratch / "precious.txt";
  std::ofstream(target) << "no final line end";
  const std::string link = scratch / "link.jsonl";
  fs::create_symlink(target, link);
  EXPECT_EQ(Refusal(link), "the record " + link + " is a symbolic link: name the file itself");
  EXPECT_EQ(Content(target), "no final line end");
  const std::string dangling = scratch / "dangling.jsonl";
  fs::create_symlink(scratch / "not-yet", dangling);
  EXPECT_EQ(Refusal(dangling),
            "the record " + dangling + " is a symbolic link: name the file itself");
  EXPECT_FALSE(fs::exists(scratch / "not-yet"));
}

TEST_F(RecordFileTest, OnlyARegularFileIsOpened) {
  const std::string fifo = scratch / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  EXPECT_EQ(Refusal(fifo), "the record " + fifo + " is not a regular file");
  EXPECT_EQ(Refusal("/dev/null"), "the record /dev/null is not a regular file");
}

// The last line has no line end. The beginning of a record is what a writer killed in the
// middle of its line left, and is cut off; anything else is no file of records and stays whole.
struct TailCase {
  const char* name;
  std::string content;
  bool opens;
  std::string after;  // with the line "{"time":9}" added, when it opens
};

void PrintTo(const TailCase& tail, std::ostream* out) { *out << tail.name; }

class Tail : public RecordFileTest, public ::testing::WithParamInterface<TailCase> {};

TEST_P(Tail, IsCutOnlyWhenItIsATornRecord) {
  Put(GetParam().content);
  const std::string refusal = Refusal(Path());
  EXPECT_EQ(refusal.empty(), GetParam().opens) << refusal;
  if (!GetParam().opens) {
    EXPECT_EQ(refusal, "the record " + Path() +
                           " does not end with a line end, and its last line is no record of "
                           "this kind: it is not a file of records, and nothing is added to it");
    EXPECT_EQ(Content(), GetParam().content);
    return;
  }
  RecordFile file = Open();
  EXPECT_EQ(file.Append("{\"time\":9}"), Appended::Written);
  EXPECT_EQ(Content(), GetParam().after);
}

const std::string kImageLike =
    std::string("\x7f" "ELF\x01\x02\x5a\xa6", 8) + std::string(9000, 'x');

INSTANTIATE_TEST_SUITE_P(
    RecordFiles, Tail,
    ::testing::Values(
        TailCase{"Empty", "", true, "{\"time\":9}\n"},
        TailCase{"WholeLines", "{\"time\":1}\n", true, "{\"time\":1}\n{\"time\":9}\n"},
        TailCase{"TornRecord", "{\"time\":1}\n{\"time\":\"2024", true,
                 "{\"time\":1}\n{\"time\":9}\n"},
        TailCase{"TornBeforeItsFirstField", "{\"time\":1}\n{\"ti", true,
                 "{\"time\":1}\n{\"time\":9}\n"},
        TailCase{"NothingButATornRecord", "{\"time\":\"" + std::string(5000, '7'), true,
                 "{\"time\":9}\n"},
        TailCase{"TornAfterALongLine", std::string(9000, 'a') + "\n{\"time\"", true,
                 std::string(9000, 'a') + "\n{\"time\":9}\n"},
        TailCase{"TextWithoutItsLastLineEnd", "notes\nthe last line", false, ""},
        TailCase{"AnotherJsonObject", "{\"timer\":1}", false, ""},
        TailCase{"AFirmwareImage", kImageLike, false, ""},
        TailCase{"ATornRecordTooLongToBeOne",
                 "{\"time\":" + std::string(RecordFile::kLongestTornRecord, 'z'), false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Another program adds a line without its line end after the file was opened: it is not cut,
// and nothing is added behind it.
TEST_F(RecordFileTest, AForeignTailThatCameLaterStopsTheLineWithTheFileAsItWas) {
  RecordFile file = Open();
  std::ofstream(Path(), std::ios::app) << "written by hand";
  EXPECT_EQ(file.Append("{\"time\":1}"), Appended::NotWritten);
  EXPECT_EQ(Content(), "written by hand");
  EXPECT_NE(file.Problem().find("is not a file of records"), std::string::npos) << file.Problem();
}

TEST_F(RecordFileTest, ALineTheDiskTakesOnlyInPartIsUndoneWhole) {
  Put("{\"time\":1}\n");
  // In a child, so that the file size limit binds nothing else: it takes 20 more bytes only.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{11 + 20, 11 + 20};
    setrlimit(RLIMIT_FSIZE, &limit);
    RecordFile file = Open();
    const Appended appended = file.Append("{\"time\":\"" + std::string(100, 'u') + "\"}");
    _exit(appended == Appended::NotWritten && !file.Problem().empty() ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the short write was not reported";
  EXPECT_EQ(Content(), "{\"time\":1}\n");
}

// Each line is flushed to the disk before the lock is given back; a flush that fails leaves the
// line in the file and says so, so that nobody takes the unit for one without a record.
TEST_F(RecordFileTest, EachLineIsFlushedAndAFailedFlushIsSaidAsSuch) {
  Put("{\"time\":1}\n");
  RecordFile file = Open();
  std::vector<std::string> flushed;
  int failing = 0;
  win32::posix::ScopedFlushHook hook([&](int fd, FlushDepth depth) {
    std::ifstream now("/proc/self/fd/" + std::to_string(fd), std::ios::binary);
    std::ostringstream text;
    text << now.rdbuf();
    flushed.push_back(text.str());
    if (failing > 0 && flushed.size() == static_cast<std::size_t>(failing)) return EIO;
    return win32::posix::SystemFlush(fd, depth);
  });
  EXPECT_EQ(file.Append("{\"time\":2}"), Appended::Written);
  ASSERT_EQ(flushed.size(), 1u);
  EXPECT_EQ(flushed[0], "{\"time\":1}\n{\"time\":2}\n");
  failing = 2;
  EXPECT_EQ(file.Append("{\"time\":3}"), Appended::NotFlushed);
  EXPECT_EQ(Content(), "{\"time\":1}\n{\"time\":2}\n{\"time\":3}\n");
  EXPECT_EQ(file.Problem(), "the line is in the record " + Path() +
                                ", but the disk did not confirm that it keeps it: Input/output "
                                "error");
}

TEST_F(RecordFileTest, WritersOfSeveralProcessesNeverMixTheirLines) {
  RecordFile first = Open();
  constexpr int kChildren = 4;
  constexpr int kLines = 50;
  for (int child = 0; child < kChildren; ++child) {
    if (fork() == 0) {
      RecordFile file = Open();
      bool all = true;
      for (int line = 0; line < kLines; ++line) {
        all = file.Append(kStart + std::string(300, static_cast<char>('a' + child))) ==
                  Appended::Written &&
              all;
      }
      _exit(all ? 0 : 1);
    }
  }
  for (int child = 0; child < kChildren; ++child) {
    int status = 0;
    wait(&status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::istringstream lines(Content());
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    ASSERT_EQ(line.size(), 308u);
    EXPECT_EQ(line.find_first_not_of(line.back(), 8), std::string::npos) << "a mixed line";
  }
  EXPECT_EQ(count, kChildren * kLines);
}

// A record torn by a writer that was killed, and several writers that all opened the file
// while it was there: it is cut off once, before the first of their lines, and no whole line
// of theirs or of before is ever cut.
TEST_F(RecordFileTest, ATornRecordIsCutOnceWhileSeveralWritersAppend) {
  Put("{\"time\":0}\n{\"time\":\"torn");
  constexpr int kChildren = 4;
  constexpr int kLines = 30;
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  for (int child = 0; child < kChildren; ++child) {
    if (fork() == 0) {
      close(ready[0]);
      close(go[1]);
      RecordFile file = Open();
      char byte = 'r';
      // Every writer has opened the file with the torn record in it before any of them adds.
      if (write(ready[1], &byte, 1) != 1 || read(go[0], &byte, 1) != 0) _exit(2);
      bool all = true;
      for (int line = 0; line < kLines; ++line) {
        const std::string text = kStart + std::to_string(child) + std::string(200, 'w');
        all = file.Append(text) == Appended::Written && all;
      }
      _exit(all ? 0 : 1);
    }
  }
  close(ready[1]);
  close(go[0]);
  for (int child = 0; child < kChildren; ++child) {
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
  }
  close(go[1]);
  close(ready[0]);
  for (int child = 0; child < kChildren; ++child) {
    int status = 0;
    wait(&status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::istringstream lines(Content());
  std::string line;
  ASSERT_TRUE(std::getline(lines, line));
  EXPECT_EQ(line, "{\"time\":0}");
  int count = 0;
  for (; std::getline(lines, line); ++count) {
    ASSERT_EQ(line.size(), 209u) << line;
    EXPECT_TRUE(line.starts_with(kStart));
  }
  EXPECT_EQ(count, kChildren * kLines);
  EXPECT_EQ(Content().back(), '\n');
}

// Room for a line is made sure of without a mark on the file; a full disk says so.
TEST_F(RecordFileTest, RoomIsMadeSureOfWithoutChangingTheFile) {
  Put("{\"time\":1}\n");
  RecordFile file = Open();
  EXPECT_TRUE(file.Reserve(4096)) << file.Problem();
  EXPECT_EQ(Content(), "{\"time\":1}\n");

  const std::string full = scratch / "full";
  kit_test::TmpfsMount mount(full, "size=64k");
  if (!mount.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  const std::string path = full + "/service.jsonl";
  std::ofstream(path) << "{\"time\":1}\n";
  std::ofstream(full + "/filler", std::ios::binary) << std::string(64 * 1024, 'f');
  RecordFile onFullDisk("the record", path, kStart);
  EXPECT_FALSE(onFullDisk.Reserve(4096));
  EXPECT_EQ(onFullDisk.Problem(),
            "no room for a line in the record " + path + ": No space left on device");
  EXPECT_EQ(Content(path), "{\"time\":1}\n");
}

}  // namespace

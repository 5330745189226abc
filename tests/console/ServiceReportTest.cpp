// The service record is only ever appended to, and a line gets into it whole or not at all:
// also when the disk takes only part of it, and after a writer that died in the middle of one.
#include "wizard/console/ServiceReport.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "tests/e2e/RunPlace.h"

namespace {

class ServiceReportTest : public ::testing::Test {
 protected:
  ServiceReportTest() : folder_(e2e::NewRunFolder("kit-report")) {}
  ~ServiceReportTest() override {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  std::string Path() const { return (folder_ / "service.jsonl").string(); }

  std::string Content() const {
    std::ifstream file(Path(), std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  }

  void Put(const std::string& content) const { std::ofstream(Path(), std::ios::binary) << content; }

  std::filesystem::path folder_;
};

TEST_F(ServiceReportTest, AppendsWholeLinesAfterWhatTheFileHeld) {
  Put("{\"earlier\":1}\n");
  TServiceReport report(Path());
  EXPECT_TRUE(report.Append("{\"unit\":1}"));
  EXPECT_TRUE(report.Append("{\"unit\":2}"));
  EXPECT_EQ(Content(), "{\"earlier\":1}\n{\"unit\":1}\n{\"unit\":2}\n");
}

TEST_F(ServiceReportTest, CreatesTheFileOnlyWhenItsFolderExists) {
  EXPECT_THROW(TServiceReport((folder_ / "missing" / "r.jsonl").string()), std::runtime_error);
  EXPECT_THROW(TServiceReport(folder_.string()), std::runtime_error);
  TServiceReport report(Path());
  EXPECT_TRUE(std::filesystem::exists(Path()));
  EXPECT_EQ(Content(), "");
}

TEST_F(ServiceReportTest, ATailThatADeadWriterLeftIsCutOffBeforeTheNextLine) {
  Put("{\"whole\":1}\n{\"torn\":");
  TServiceReport report(Path());
  EXPECT_TRUE(report.Append("{\"next\":2}"));
  EXPECT_EQ(Content(), "{\"whole\":1}\n{\"next\":2}\n");
}

TEST_F(ServiceReportTest, AFileOfNothingButATornLineIsEmptiedFirst) {
  Put(std::string(5000, 'x'));
  TServiceReport report(Path());
  EXPECT_TRUE(report.Append("{\"next\":2}"));
  EXPECT_EQ(Content(), "{\"next\":2}\n");
}

TEST_F(ServiceReportTest, ALongFileKeepsEveryWholeLine) {
  const std::string earlier = std::string(9000, 'a') + "\n";
  Put(earlier + "{\"torn\"");
  TServiceReport report(Path());
  EXPECT_TRUE(report.Append("{}"));
  EXPECT_EQ(Content(), earlier + "{}\n");
}

TEST_F(ServiceReportTest, ALineTheDiskTakesOnlyInPartIsUndoneWhole) {
  Put("{\"earlier\":1}\n");
  // In a child, so that the file size limit binds nothing else: it takes 20 more bytes only.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{14 + 20, 14 + 20};
    setrlimit(RLIMIT_FSIZE, &limit);
    TServiceReport report(Path());
    const bool written = report.Append("{\"unit\":\"" + std::string(100, 'u') + "\"}");
    _exit(!written && !report.Problem().empty() ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the short write was not reported";
  EXPECT_EQ(Content(), "{\"earlier\":1}\n");
}

TEST_F(ServiceReportTest, WritersOfSeveralProcessesNeverMixTheirLines) {
  TServiceReport first(Path());
  constexpr int kChildren = 4;
  constexpr int kLines = 50;
  for (int child = 0; child < kChildren; ++child) {
    if (fork() == 0) {
      TServiceReport report(Path());
      bool all = true;
      for (int line = 0; line < kLines; ++line) {
        all = report.Append(std::string(300, static_cast<char>('a' + child))) && all;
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
    ASSERT_EQ(line.size(), 300u);
    EXPECT_EQ(line.find_first_not_of(line[0]), std::string::npos) << "a mixed line";
  }
  EXPECT_EQ(count, kChildren * kLines);
}

}  // namespace

// transponder-sim as a program: its first line, its verdict line and its exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <thread>

#include "sim/Nmea.h"
#include "sim/Sha256.h"
#include "sim/SimulatorProcess.h"
#include "sim/Verdict.h"
#include "tests/platform/CpuUse.h"
#include "tests/sim/PtyHost.h"

namespace simtest {
namespace {

using namespace std::chrono_literals;

const std::string kProgram = KIT_TRANSPONDER_SIM;

class TempFile {
 public:
  explicit TempFile(const Bytes& content) {
    char name[] = "/tmp/sim-expect-XXXXXX";
    const int fd = ::mkstemp(name);
    path_ = name;
    EXPECT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    ::close(fd);
  }
  ~TempFile() { ::unlink(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Runs the program to its end without a line to serve; returns its exit status and output.
std::pair<int, std::string> runToEnd(const std::string& arguments) {
  std::FILE* pipe = ::popen((kProgram + " " + arguments + " </dev/null 2>/dev/null").c_str(), "r");
  std::string output;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
    output += buffer;
  }
  const int status = ::pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

TEST(Program, NamesTheLineItServesFirst) {
  sim::SimulatorProcess process(kProgram, {"--start-in-bootloader", "--ais-period-ms=0"});
  EXPECT_EQ(process.path().rfind("/dev/pts/", 0), 0U);
  PtyHost host(process.path());
  host.write(ping());
  EXPECT_EQ(host.packets(1), std::vector<Bytes>{sim::boot::pingResponse()});
  const auto result = process.stop();
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(sim::parseVerdict(result.verdictLine).end, "stopped");
}

struct VerdictCase {
  const char* name;
  bool expectSameImage;
  int exitStatus;
};

class ProgramVerdict : public testing::TestWithParam<VerdictCase> {};

TEST_P(ProgramVerdict, SaysWhetherTheFlashHoldsTheExpectedImage) {
  const Bytes image = makeImage(3000);
  const TempFile expected(GetParam().expectSameImage ? image : makeImage(3000, 99));
  sim::SimulatorProcess process(
      kProgram, {"--start-in-bootloader", "--reboot-ms=10", "--expect=" + expected.path()});
  {
    PtyHost host(process.path());
    host.upgrade(image);
  }
  const auto result = process.stop();
  EXPECT_EQ(result.exitStatus, GetParam().exitStatus);
  const sim::Verdict verdict = sim::parseVerdict(result.verdictLine);
  EXPECT_EQ(verdict.match, GetParam().expectSameImage);
  EXPECT_EQ(verdict.appSha256, sim::sha256Hex(image));
  EXPECT_EQ(verdict.expectedSha256, sim::sha256HexOfFile(expected.path()));
  EXPECT_EQ(verdict.bytesWritten, 3000U);
  EXPECT_EQ(verdict.appStart, 0xA000U);
  EXPECT_EQ(verdict.appEnd, 0xA000U + 3000);
  EXPECT_EQ(verdict.erases, 1U);
  // 94 data packets; the host's turnarounds survive the trip through the verdict line.
  EXPECT_EQ(verdict.hostTimings.turnarounds, 93U);
  ASSERT_TRUE(verdict.hostTimings.turnaroundMedianUs);
  EXPECT_GT(*verdict.hostTimings.turnaroundMedianUs, 0.0);
  EXPECT_LE(*verdict.hostTimings.turnaroundMedianUs, *verdict.hostTimings.turnaroundP99Us);
}

INSTANTIATE_TEST_SUITE_P(Images, ProgramVerdict,
                         testing::Values(VerdictCase{"Match", true, 0},
                                         VerdictCase{"Mismatch", false, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Program, EndsByItselfAfterTheGivenNumberOfUpgrades) {
  const Bytes image = makeImage(700);
  sim::SimulatorProcess process(
      kProgram, {"--start-in-bootloader", "--reboot-ms=10", "--exit-after-upgrades=1"});
  {
    PtyHost host(process.path());
    host.upgrade(image);
  }
  const auto result = process.waitForExit(5s);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->exitStatus, 0);
  const sim::Verdict verdict = sim::parseVerdict(result->verdictLine);
  EXPECT_EQ(verdict.end, "upgrades done");
  EXPECT_EQ(verdict.mode, "application");
  EXPECT_EQ(verdict.version, "1.1.0");
  EXPECT_EQ(verdict.match, std::nullopt);
}

TEST(Program, EndsWhenItsInputEnds) {
  sim::SimulatorProcess process(kProgram, {"--ais-period-ms=0"});
  process.endInput();
  const auto result = process.waitForExit(5s);
  ASSERT_TRUE(result);
  EXPECT_EQ(sim::parseVerdict(result->verdictLine).end, "input closed");
}

TEST(Program, IdleRunSleepsInsteadOfSpinning) {
  sim::SimulatorProcess process(kProgram, {});
  clockid_t clock{};
  ASSERT_EQ(::clock_getcpuclockid(process.pid(), &clock), 0);
  // From its first line on, what its start-up cost is behind it.
  const auto use =
      kit_test::MeasureAgainstSpinning(clock, [] { std::this_thread::sleep_for(1000ms); });
  EXPECT_TRUE(use.WaitedWithoutSpinning()) << use;
  EXPECT_EQ(process.stop().exitStatus, 0);
}

TEST(Program, HelpDocumentsTheOptions) {
  const auto [status, output] = runToEnd("--help");
  EXPECT_EQ(status, 0);
  for (const char* option : {"--device", "--baud", "--nak", "--vanish-after", "--expect",
                             "--exit-after-upgrades", "--key", "--split-output"}) {
    EXPECT_NE(output.find(option), std::string::npos) << option;
  }
}

class ProgramUsage : public testing::TestWithParam<const char*> {};

TEST_P(ProgramUsage, EndsWithStatusTwoAndNoLine) {
  const auto [status, output] = runToEnd(GetParam());
  EXPECT_EQ(status, 2);
  EXPECT_EQ(output, "");
}

INSTANTIATE_TEST_SUITE_P(Errors, ProgramUsage,
                         testing::Values("--no-such-option", "--baud=fast", "--key=12",
                                         "--nak=0x100", "--sector-size=3000", "stray",
                                         "--expect=/nonexistent/image.bin",
                                         "--device=/etc/hostname", "--version=1,2"));

}  // namespace
}  // namespace simtest

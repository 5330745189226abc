// The in-process simulator on a real pseudo-terminal, talked to with plain POSIX calls.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "sim/Nmea.h"
#include "sim/Sha256.h"
#include "sim/Simulator.h"
#include "tests/sim/PtyHost.h"

namespace simtest {
namespace {

using namespace std::chrono_literals;

sim::SimulatorSettings quietSettings() {
  sim::SimulatorSettings settings;
  settings.unit.aisPeriod = 0ms;
  settings.unit.rebootTime = 50ms;
  return settings;
}

std::string versionOf(PtyHost& host) {
  host.write(std::string("!AIAIQ,VER*3C\r\n"));
  const std::string reply = host.line();
  const auto fields = sim::nmea::splitFields(reply);
  return fields.size() > 9 ? std::string(fields[9]) : "";
}

TEST(SimulatorOnPty, AnswersPingInTheBootloader) {
  sim::SimulatorSettings settings = quietSettings();
  settings.unit.startInBootloader = true;
  sim::Simulator simulator(settings);
  PtyHost host(simulator.path());
  host.write(ping());
  EXPECT_EQ(host.packets(1), std::vector<Bytes>{sim::boot::pingResponse()});
}

TEST(SimulatorOnPty, SurvivesTheHostOpeningAndClosingTheLine) {
  sim::Simulator simulator(quietSettings());
  for (int probe = 0; probe < 3; ++probe) {
    PtyHost host(simulator.path());
    host.write(ping());
    EXPECT_EQ(host.readFor(150ms), Bytes{}) << "the application ignores the ping";
    EXPECT_EQ(versionOf(host), "1.0.0");
  }
  {
    PtyHost host(simulator.path());
    host.write(sim::nmea::sentence('$', "PKVL,C,DBG,107,1,,,,,,"));
  }
  std::this_thread::sleep_for(100ms);
  PtyHost host(simulator.path());
  host.write(ping());
  EXPECT_EQ(host.packets(1), std::vector<Bytes>{sim::boot::pingResponse()});
  EXPECT_EQ(simulator.snapshot().mode, "bootloader");
}

TEST(SimulatorOnPty, StaysResponsiveWhenNobodyReadsForAWhile) {
  sim::SimulatorSettings settings;
  settings.unit.aisPeriod = 1ms;  // about 50 kB a second that nobody reads
  sim::Simulator simulator(settings);
  std::this_thread::sleep_for(1500ms);
  PtyHost host(simulator.path());
  host.write(std::string("!AIAIQ,VER*3C\r\n"));
  const Bytes got = host.readUntil(
      [](const Bytes& bytes) {
        return std::string(bytes.begin(), bytes.end()).find("$AIVER,") != std::string::npos;
      },
      10s);  // a deadline, not a figure: a sanitizer build on two busy cores is slow
  EXPECT_NE(std::string(got.begin(), got.end()).find("$AIVER,"), std::string::npos);
}

class TempFile {
 public:
  explicit TempFile(const Bytes& content) {
    char name[] = "/tmp/sim-image-XXXXXX";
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

TEST(SimulatorOnPty, FullUpgradeEndsWithAMatchingVerdict) {
  const Bytes image = makeImage(5000);
  const TempFile expected(image);
  sim::SimulatorSettings settings = quietSettings();
  settings.expectedImagePath = expected.path();
  sim::Simulator simulator(settings);
  {
    PtyHost host(simulator.path());
    host.write(sim::nmea::sentence('$', "PKVL,C,DBG,107,1,,,,,,"));
  }
  std::this_thread::sleep_for(100ms);
  {
    PtyHost host(simulator.path());
    EXPECT_EQ(host.upgrade(image).status, 0U);
  }
  std::this_thread::sleep_for(100ms);
  PtyHost host(simulator.path());
  EXPECT_EQ(versionOf(host), "1.1.0");

  const sim::Verdict verdict = simulator.stop();
  EXPECT_EQ(verdict.end, "stopped");
  EXPECT_EQ(verdict.match, true);
  EXPECT_EQ(verdict.appSha256, sim::sha256Hex(image));
  EXPECT_EQ(verdict.bytesWritten, 5000U);
  EXPECT_EQ(verdict.upgrades, 1U);
  EXPECT_EQ(verdict.mode, "application");
  EXPECT_EQ(verdict.version, "1.1.0");
  EXPECT_EQ(verdict.protocolErrors, 0U);
  // Every data packet but the first answers an Ack; the last Ack came with the final response.
  EXPECT_EQ(verdict.dataPackets, 157U);
  EXPECT_EQ(verdict.hostTimings.turnarounds, 156U);
  EXPECT_TRUE(verdict.hostTimings.turnaroundMedianUs);
  EXPECT_TRUE(verdict.hostTimings.dataPhaseUs);
}

struct TimedLine {
  const char* name;
  sim::WireSettings wire;
  std::chrono::milliseconds atLeast;
};

class TimedLines : public testing::TestWithParam<TimedLine> {};

TEST_P(TimedLines, TakeTheirTimeToAnswerAPing) {
  sim::SimulatorSettings settings = quietSettings();
  settings.unit.startInBootloader = true;
  settings.wire = GetParam().wire;
  sim::Simulator simulator(settings);
  PtyHost host(simulator.path());
  const auto start = std::chrono::steady_clock::now();
  host.write(ping());
  EXPECT_EQ(host.packets(1), std::vector<Bytes>{sim::boot::pingResponse()});
  EXPECT_GE(std::chrono::steady_clock::now() - start, GetParam().atLeast);
}

sim::WireSettings Adapter(std::chrono::milliseconds latency) {
  sim::WireSettings wire{115200, 0us, 0, 0us, 1};
  wire.adapterLatency = latency;
  return wire;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, TimedLines,
    testing::Values(
        // 2 bytes in, 20 ms turnaround, 10 bytes out at 960 bytes a second: at least 32.5 ms.
        TimedLine{"PacedWithTurnaround", {9600, 20ms, 0, 0us, 1}, 32ms},
        // The answer waits in the host's adapter for its latency timer.
        TimedLine{"BehindAnAdapter", Adapter(40ms), 40ms}),
    [](const auto& info) { return std::string(info.param.name); });

// The first read that finds the unit's answer gets all of it: one bulk packet, where a paced
// serial line would give it byte by byte.
TEST(SimulatorOnPty, AsAUsbDeviceItAnswersInBulkPackets) {
  sim::SimulatorSettings settings = quietSettings();
  settings.unit.startInBootloader = true;
  settings.wire.model = sim::LineModel::UsbFullSpeed;
  sim::Simulator simulator(settings);
  PtyHost host(simulator.path());
  for (int ping = 0; ping < 5; ++ping) {
    host.write(simtest::ping());
    pollfd ready{host.fd(), POLLIN, 0};
    ASSERT_EQ(::poll(&ready, 1, 2000), 1);
    std::uint8_t answer[16];
    ASSERT_EQ(::read(host.fd(), answer, sizeof answer), 10) << "ping " << ping;
    EXPECT_EQ(Bytes(answer, answer + 10), sim::boot::pingResponse());
  }
}

TEST(SimulatorOnPty, VanishingClosesTheLine) {
  sim::SimulatorSettings settings = quietSettings();
  settings.unit.startInBootloader = true;
  settings.unit.faults.vanishAfter = 1;
  sim::Simulator simulator(settings);
  const std::string path = simulator.path();
  PtyHost host(path);
  host.command(unlock(kDefaultKey));
  host.command(erase(0xA000, 4096));
  host.command(writeMemory(0xA000, 64));
  host.write(dataPackets(makeImage(64))[0]);
  host.readFor(1000ms);
  EXPECT_TRUE(host.hungUp());
  ASSERT_TRUE(simulator.waitForEnd(2000ms));
  struct stat info {};
  EXPECT_NE(::stat(path.c_str(), &info), 0) << "the slave path is gone";
  const sim::Verdict verdict = simulator.stop();
  EXPECT_EQ(verdict.end, "vanished");
  EXPECT_EQ(verdict.mode, "gone");
  EXPECT_EQ(verdict.bytesWritten, 32U);
}

TEST(SimulatorOnPty, RefusesAPathThatIsNotASerialDevice) {
  sim::SimulatorSettings settings = quietSettings();
  settings.devicePath = "/etc/hostname";
  EXPECT_THROW(sim::Simulator{settings}, std::runtime_error);
  settings.devicePath = "/dev/null";
  EXPECT_THROW(sim::Simulator{settings}, std::runtime_error);
}

TEST(SimulatorOnPty, ServesAGivenTerminalDevice) {
  // A pty's slave stands in for a serial adapter; the test holds the master as the far end.
  sim::FileDescriptor master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  ASSERT_TRUE(master.valid());
  ASSERT_EQ(::grantpt(master.get()), 0);
  ASSERT_EQ(::unlockpt(master.get()), 0);
  sim::SimulatorSettings settings = quietSettings();
  settings.unit.startInBootloader = true;
  settings.devicePath = ::ptsname(master.get());
  sim::Simulator simulator(settings);
  EXPECT_EQ(simulator.path(), *settings.devicePath);
  ASSERT_EQ(::write(master.get(), "\x5A\xA6", 2), 2);
  pollfd ready{master.get(), POLLIN, 0};
  ASSERT_EQ(::poll(&ready, 1, 2000), 1);
  std::uint8_t answer[16];
  EXPECT_EQ(::read(master.get(), answer, sizeof answer), 10);
  EXPECT_EQ(Bytes(answer, answer + 10), sim::boot::pingResponse());
}

}  // namespace
}  // namespace simtest

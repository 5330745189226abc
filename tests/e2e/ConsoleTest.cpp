// upgrader-cli as a user runs it: the simulator program on a pseudo-terminal named in a port map
// file, the front end as a child process with its input and output on pipes.
#include <grp.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/e2e/ConsoleFixture.h"
#include "tests/platform/FakeSysfs.h"
#include "tests/platform/FarEnd.h"
#include "tests/platform/OtherPrograms.h"
#include "tests/platform/ScratchDrives.h"

namespace e2e {
namespace {

TEST_F(Console, UnattendedItUpgradesTheUnitAndShowsEachPage) {
  StartSimulator();
  const Finished cli = Run({"--yes"});
  EXPECT_EQ(cli.status, 0) << cli.output;
  for (const char* text :
       {"Please check below items before starting KORVEL AIS Class B Firmware Upgrade:",
        "  * Please connect AIS Class B device to PC by USB.", "Firmware Version Check",
        "  Original Firmware Version: 1.0.0\n", "  New Firmware Version: 1.1.0\n",
        "Do you want to continue? [Yes/No] Yes\n", "Firmware Upgrade\nUpgrading ...\n",
        "Upgrade in process!\n", "Please wait a moment.\n", "] 100%\n", "Finish!\n",
        "Please reboot your device.\n", "[Finish] Finish\n",
        "The firmware upgrade is finished.\n"}) {
    EXPECT_NE(cli.output.find(text), std::string::npos) << "missing \"" << text << "\" in\n" << cli.output;
  }
  // Without a terminal the bar is written as plain lines, never redrawn.
  EXPECT_EQ(cli.output.find('\r'), std::string::npos);
  EXPECT_EQ(Verdict().match, true);
}

TEST_F(Console, NoAtThePromptLeavesTheUnitAlone) {
  StartSimulator();
  const Finished cli = Run({}, "no\n");
  EXPECT_EQ(cli.status, 1) << cli.output;
  EXPECT_NE(cli.output.find("Do you want to continue? [Yes/No] no\n"), std::string::npos) << cli.output;
  EXPECT_EQ(cli.output.find("Firmware Upgrade\n"), std::string::npos);
  const sim::Verdict verdict = Verdict();
  EXPECT_EQ(verdict.bytesWritten, 0U);
  EXPECT_EQ(verdict.version, "1.0.0");
}

TEST_F(Console, AFailedUpgradeShowsTheFailureBoxWithItsButton) {
  StartSimulator({"--nak=0x02"});
  const Finished cli = Run({"--yes"});
  EXPECT_EQ(cli.status, 1) << cli.output;
  EXPECT_NE(cli.output.find("--- Error ---\nFirmware update failded.\n"
                            "Please reboot your Computer and your Class B Device.\n"
                            "Run the program again.\n[OK] OK\n"),
            std::string::npos)
      << cli.output;
  EXPECT_EQ(cli.output.find("Finish!"), std::string::npos);
  EXPECT_NE(cli.output.find("The firmware upgrade failed.\n"), std::string::npos) << cli.output;
}

TEST_F(Console, NoUnitOnAnyPortEndsWithTheConnectionBox) {
  std::ofstream(PortMap()) << "# nothing mapped\n";
  const Finished cli = Run({}, "\n");
  EXPECT_EQ(cli.status, 1) << cli.output;
  EXPECT_NE(cli.output.find("--- Error ---\nPlease confirm your device connection and power!\n[OK]"),
            std::string::npos)
      << cli.output;
}

TEST_F(Console, WithoutAPackageStartStaysDisabled) {
  std::filesystem::remove(image_);
  std::ofstream(PortMap()) << "# nothing mapped\n";
  const Finished cli = Run({"--yes"});
  EXPECT_EQ(cli.status, 2) << cli.output;
  EXPECT_NE(cli.output.find("Start is disabled"), std::string::npos) << cli.output;
}

// A real adapter of the dialout group, and a user who is not in it: the search skips it, and
// standard error says why and what to do, next to the connection box.
TEST_F(Console, ADeviceTheUserMayNotOpenIsSkippedWithTheFixOnStandardError) {
  if (auto why = kit_test::NobodyUnavailable()) GTEST_SKIP() << *why;
  const group* dialout = getgrnam("dialout");
  if (dialout == nullptr) GTEST_SKIP() << "no group dialout here";
  int master = -1;
  int slave = -1;
  char node[128] = {};
  ASSERT_EQ(openpty(&master, &slave, node, nullptr, nullptr), 0);
  ASSERT_EQ(chown(node, 0, dialout->gr_gid), 0);
  ASSERT_EQ(chmod(node, 0660), 0);
  kit_test::FakeSysfs tree;
  tree.AddUsbSerial({"ttyUSB0", "1-2", "0403", "6001", "A12345", "FT232R USB UART"});
  tree.LinkNode("ttyUSB0", node);
  std::filesystem::permissions(std::filesystem::path(tree.root()).parent_path(),
                               std::filesystem::perms::owner_all |
                                   std::filesystem::perms::group_read |
                                   std::filesystem::perms::group_exec |
                                   std::filesystem::perms::others_read |
                                   std::filesystem::perms::others_exec);

  const auto cli = kit_test::RunAsNobody(
      {KIT_UPGRADER_CLI, "--folder=" + (folder_ / "package").string()},
      {"KIT_SYSFS_ROOT=" + tree.root(), "KIT_PORT_MAP="});
  close(master);
  close(slave);
  EXPECT_EQ(cli.status, 1) << cli.err;
  EXPECT_NE(cli.err.find("device search: COM1 (" + tree.node("ttyUSB0") +
                         ") is skipped: you may not open it. Its group dialout may: join it with "
                         "\"sudo usermod -aG dialout $USER\" and log out and in again, or install "
                         "the kit's udev rule 60-korvel-service-kit.rules with the unit's adapter "
                         "in its list.\n"),
            std::string::npos)
      << cli.err;
  EXPECT_NE(cli.out.find("Please confirm your device connection and power!"), std::string::npos)
      << cli.out;
}

TEST_F(Console, AWrongOptionIsAUsageError) {
  const Finished cli = RunCli({"--colour"}, "", PortMap().string(), 10s);
  EXPECT_EQ(cli.status, 2);
  EXPECT_NE(cli.output.find("Usage: upgrader-cli"), std::string::npos) << cli.output;
}

class HeldPort : public Console, public ::testing::WithParamInterface<bool> {};

// A port that another program holds: standard error names the port, the holder's PID and its
// program, in the search of one unit and in the search of every port (--all).
TEST_P(HeldPort, IsNamedWithThePidAndProgramThatHoldIt) {
  kit_test::FarEnd line;
  std::ofstream(PortMap()) << "COM8 = " << line.path() << "\n";
  kit_test::OtherProgramHolding other(line.path());
  const bool all = GetParam();
  const Finished cli = all ? Run({"--all", "--yes"}) : Run({}, "\n");
  EXPECT_EQ(cli.status, 1) << cli.output;
  const std::string advice = "device search: COM8 (" + line.path() + ") is skipped: process " +
                             std::to_string(other.pid()) + " (" +
                             kit_test::CommandName(other.pid()) +
                             ") holds it with an flock. Close that program and search again.";
  ExpectHas(cli.output, advice + "\n");
  if (!all) ExpectHas(cli.output, "--- Serial ports ---\n" + advice + "\n[OK]");
}

INSTANTIATE_TEST_SUITE_P(E2e, HeldPort, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "All" : "One"; });

// How --port names the second unit: its COM name, its device path, or a link to the device (as
// /dev/serial/by-id holds), which the record then names.
enum class TPortName { ComName, DevicePath, Link };
class NamedPort : public Console, public ::testing::WithParamInterface<TPortName> {};

TEST_P(NamedPort, PicksThatUnitOutOfTwoVerifiesItAndRecordsIt) {
  StartSimulators({{}, {}});
  const std::filesystem::path link = Report().parent_path() / "usb-KORVEL_Q-317_317000010-if00";
  std::filesystem::create_symlink(simulators_[1]->path(), link);
  const std::string port = GetParam() == TPortName::ComName      ? "COM10"
                           : GetParam() == TPortName::DevicePath ? simulators_[1]->path()
                                                                 : link.string();
  const Finished cli =
      Run({"--yes", "--port=" + port, "--verify", "--report=" + Report().string()});
  EXPECT_EQ(cli.status, 0) << cli.output;
  ExpectHas(cli.output, "Verifying ...\n");
  // The bar keeps the share written while the read-back counts its own, and the run ends on
  // its outcome, not on the Start page's empty bar.
  ExpectHas(cli.output, "] 100%  verified\n");
  EXPECT_FALSE(HasLine(cli.output, "[", "]   0%  verifying 0%")) << cli.output;
  ExpectHas(cli.output, "[Finish] Finish\nThe firmware upgrade is finished.\n");
  ExpectHas(cli.output,
            "The firmware upgrade is finished.\nThe flash was read back and holds the image.\n"
            "The unit reports firmware version 1.1.0 now.\n");
  const auto lines = ReportLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].at("port"), "COM10");
  EXPECT_EQ(lines[0].at("device"), GetParam() == TPortName::Link ? link.string() : simulators_[1]->path());
  EXPECT_EQ(lines[0].at("serial_number"), "317000010");
  EXPECT_EQ(lines[0].at("outcome"), "upgraded");
  EXPECT_EQ(lines[0].at("verification"), "passed");
  EXPECT_EQ(lines[0].at("version_after"), "1.1.0");
  EXPECT_EQ(lines[0].at("bytes_written"), 3000);
  EXPECT_EQ(lines[0].at("kit_version"), KIT_VERSION);
  const sim::Verdict untouched = Verdict(0);
  EXPECT_EQ(untouched.bytesWritten, 0u);
  EXPECT_EQ(untouched.mode, "application");
  EXPECT_EQ(Verdict(1).match, true);
}

std::string PortNameCase(const ::testing::TestParamInfo<TPortName>& info) {
  static const std::array<const char*, 3> kNames = {"ByComName", "ByDevicePath", "ByLink"};
  return kNames[static_cast<std::size_t>(info.param)];
}
INSTANTIATE_TEST_SUITE_P(E2e, NamedPort,
                         ::testing::Values(TPortName::ComName, TPortName::DevicePath, TPortName::Link),
                         PortNameCase);

TEST_F(Console, AllUpgradesEveryUnitAtOnceAndSaysHowEachEnded) {
  StartSimulators({{}, {"--corrupt-flash=5"}});
  const Finished cli = Run({"--all", "--yes", "--verify", "--report=" + Report().string()});
  EXPECT_EQ(cli.status, 1) << cli.output;
  ExpectHas(cli.output,
            "COM9 317000009: Q-317, firmware 1.0.0, older than the package's 1.1.0\n"
            "COM10 317000010: Q-317, firmware 1.0.0, older than the package's 1.1.0\n");
  ExpectHas(cli.output,
            "COM9 317000009: upgraded from 1.0.0 to 1.1.0, verified; it reports 1.1.0 now\n");
  ExpectHas(cli.output,
            "COM10 317000010: FAILED: The flash differs from the image at address 0x0000A005 "
            "(image byte 5)");
  ExpectHas(cli.output, "1 of 2 units upgraded; 1 failed, 0 current.\n");
  // The failure box, answered at once, as a line of its own unit.
  ExpectHas(cli.output,
            "COM10 317000010: Error: Firmware update failded. Please reboot your Computer and your "
            "Class B Device. Run the program again.\n");
  // Not a terminal: plain lines, never redrawn.
  EXPECT_EQ(cli.output.find('\033'), std::string::npos);
  // The read-back has its share beside the bar, which keeps the share written.
  EXPECT_TRUE(HasLine(cli.output, "COM10 317000010 ", "[####################] 100%  verifying 0%"))
      << cli.output;
  EXPECT_TRUE(HasLine(cli.output, "COM9 317000009 ", "[####################] 100%  verifying 100%"))
      << cli.output;
  const auto lines = ReportLines();
  ASSERT_EQ(lines.size(), 2u);
  for (const auto& line : lines) {
    const bool first = line.at("port") == "COM9";
    EXPECT_EQ(line.at("outcome"), first ? "upgraded" : "failed") << line.dump();
    EXPECT_EQ(Verdict(first ? 0 : 1).match, first);
  }
}

TEST_F(Console, CtrlCAsksOnceAndStopsEveryUnitInTheMiddleOfItsWrite) {
  UseImageOf(64 * 1024);
  StartSimulators({{"--baud=115200"}, {"--baud=115200"}});
  CliProcess cli(WithFolder({"--all", "--report=" + Report().string()}), PortMap().string());
  ASSERT_TRUE(cli.WaitFor("Upgrade 2 units to firmware 1.1.0? [Yes/No] ", 20s)) << cli.Output();
  cli.Write("yes\n");
  ASSERT_TRUE(cli.WaitFor("%  writing\n", 30s)) << cli.Output();
  cli.Signal(SIGINT);
  ASSERT_TRUE(cli.WaitFor(
      "Stop every upgrade? The units would be left in their bootloader. [Yes/No] ", 10s))
      << cli.Output();
  cli.Write("y\n");
  const Finished finished = cli.Wait(30s);
  EXPECT_EQ(finished.status, 1) << finished.output;
  ExpectHas(finished.output,
            "COM9 317000009: stopped: Stopped on request while writing; the unit was not "
            "upgraded and waits in its bootloader.\n");
  ExpectHas(finished.output, "0 of 2 units upgraded; 0 failed, 0 current, 2 stopped.\n");
  for (std::size_t unit = 0; unit < 2; ++unit) {
    const sim::Verdict verdict = Verdict(unit);
    EXPECT_EQ(verdict.mode, "bootloader");
    EXPECT_EQ(verdict.match, false);
    EXPECT_EQ(verdict.version, "1.0.0");
  }
  const auto lines = ReportLines();
  ASSERT_EQ(lines.size(), 2u);
  for (const auto& line : lines) EXPECT_EQ(line.at("outcome"), "stopped");
}

TEST_F(Console, WithYesCtrlCStopsTheUpgradeWithoutAsking) {
  UseImageOf(64 * 1024);
  StartSimulator({"--baud=115200"});
  CliProcess cli(WithFolder({"--yes"}), PortMap().string());
  // The bar of the transfer: the first step that shows some of the image written.
  ASSERT_TRUE(cli.WaitFor("Upgrading ...\n", 30s)) << cli.Output();
  ASSERT_TRUE(cli.WaitFor("[#", 30s)) << cli.Output();
  cli.Signal(SIGINT);
  const Finished finished = cli.Wait(30s);
  EXPECT_EQ(finished.status, 1) << finished.output;
  ExpectHas(finished.output, "Stopping the upgrade at its next step ...\n");
  ExpectHas(finished.output,
            "The firmware upgrade was stopped; the unit waits in its bootloader.\n"
            "Stopped on request while writing; the unit was not upgraded and waits in "
            "its bootloader.\n");
  EXPECT_EQ(finished.output.find("--- Error ---"), std::string::npos);
  const sim::Verdict verdict = Verdict();
  EXPECT_EQ(verdict.mode, "bootloader");
  EXPECT_GT(verdict.bytesWritten, 0u);
  EXPECT_EQ(verdict.match, false);
}

// A request to end (SIGTERM) and a terminal that goes away (SIGHUP) stop the upgrade at its
// next step without asking, and the unit gets its record, one unit or a batch alike.
struct EndCase {
  const char* name;
  int signal;
  std::vector<std::string> batch;  // the options of a batch; none: one unit
};

void PrintTo(const EndCase& end, std::ostream* out) { *out << end.name; }

class EndRequest : public Console, public ::testing::WithParamInterface<EndCase> {};

TEST_P(EndRequest, StopsTheUpgradeAtItsNextStepWithoutAskingAndRecordsIt) {
  UseImageOf(64 * 1024);
  StartSimulator({"--baud=115200"});
  const bool all = !GetParam().batch.empty();
  std::vector<std::string> arguments{"--report=" + Report().string()};
  arguments.insert(arguments.end(), GetParam().batch.begin(), GetParam().batch.end());
  CliProcess cli(WithFolder(arguments), PortMap().string());
  ASSERT_TRUE(cli.WaitFor(all ? "? [Yes/No] " : "Do you want to continue? [Yes/No] ", 20s))
      << cli.Output();
  cli.Write("yes\n");
  ASSERT_TRUE(cli.WaitFor(all ? "%  writing\n" : "[#", 30s)) << cli.Output();
  cli.Signal(GetParam().signal);
  const Finished finished = cli.Wait(30s);
  EXPECT_EQ(finished.status, 1) << finished.output;
  ExpectHas(finished.output, all ? "Stopping every upgrade at its next step ...\n"
                                 : "Stopping the upgrade at its next step ...\n");
  ExpectHas(finished.output,
            "Stopped on request while writing; the unit was not upgraded and waits in its "
            "bootloader.\n");
  EXPECT_EQ(finished.output.find("Stop every upgrade?"), std::string::npos);
  EXPECT_EQ(finished.output.find("Stop the upgrade?"), std::string::npos);
  if (all) ExpectHas(finished.output, "0 of 1 unit upgraded; 0 failed, 0 current, 1 stopped.\n");
  const auto lines = ReportLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].at("outcome"), "stopped");
  const sim::Verdict verdict = Verdict();
  EXPECT_EQ(verdict.mode, "bootloader");
  EXPECT_EQ(verdict.match, false);
}

INSTANTIATE_TEST_SUITE_P(
    E2e, EndRequest,
    ::testing::Values(EndCase{"TerminateOneUnit", SIGTERM, {}},
                      EndCase{"HangUpOneUnit", SIGHUP, {}},
                      EndCase{"HangUpABatch", SIGHUP, {"--all"}},
                      EndCase{"TerminateAProductionLine", SIGTERM, {"--wait"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The reader of the output quits (a pipe into head or less): only what is shown stops. The
// upgrade goes on to its end, its record is written, and the exit status is the upgrade's.
class ClosedOutput : public Console, public ::testing::WithParamInterface<bool> {};

TEST_P(ClosedOutput, StopsOnlyWhatIsShown) {
  UseImageOf(16 * 1024);
  StartSimulator({"--baud=115200"});
  std::vector<std::string> arguments{"--yes", "--report=" + Report().string()};
  if (GetParam()) arguments.push_back("--all");
  CliProcess cli(WithFolder(arguments), PortMap().string());
  ASSERT_TRUE(cli.WaitFor(GetParam() ? "waiting for the bootloader\n" : "Upgrading ...\n", 20s))
      << cli.Output();
  cli.CloseOutput();
  const Finished finished = cli.Wait(60s);
  EXPECT_EQ(finished.status, 0) << finished.output;
  const auto lines = ReportLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].at("outcome"), "upgraded");
  EXPECT_EQ(Verdict().match, true);
}

INSTANTIATE_TEST_SUITE_P(E2e, ClosedOutput, ::testing::Bool(), [](const auto& info) {
  return info.param ? "ABatch" : "OneUnit";
});

// The unit's line goes away (the adapter unplugged: its node vanishes, reads and writes fail):
// the upgrade ends at its next step, within 3 s, with a line that says so. The window would
// wait for the transfer's watchdog, 62 s.
class LineVanishes : public Console, public ::testing::WithParamInterface<const char*> {
 protected:
  // Waits until the simulator's line is gone, then for upgrader-cli to end, as a failure,
  // within 3 s of it.
  Finished EndAfterTheLineWent(CliProcess& cli) {
    const std::string node = simulators_.at(0)->path();
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::filesystem::exists(node) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(5ms);
    }
    EXPECT_FALSE(std::filesystem::exists(node)) << "the line did not go";
    const auto gone = std::chrono::steady_clock::now();
    const Finished finished = cli.Wait(30s);
    EXPECT_LT(std::chrono::steady_clock::now() - gone, 3s);
    EXPECT_EQ(finished.status, 1) << finished.output;
    return finished;
  }
};

TEST_P(LineVanishes, InTheDataPhaseEndsTheUpgradeWithinThreeSeconds) {
  UseImageOf(64 * 1024);
  StartSimulator(
      {"--baud=115200", "--vanish-after=200", std::string("--vanish-then=") + GetParam()});
  CliProcess cli(WithFolder({"--yes", "--report=" + Report().string()}), PortMap().string());
  ASSERT_TRUE(cli.WaitFor("Upgrading ...\n", 30s)) << cli.Output();
  const Finished finished = EndAfterTheLineWent(cli);
  ExpectHas(finished.output,
            "The firmware upgrade failed.\nThe connection to the unit was lost while writing: its "
            "port's device is gone. The unit was not upgraded and waits in its bootloader.\n");
  const auto lines = ReportLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].at("outcome"), "failed");
  EXPECT_GT(lines[0].at("bytes_written").get<int>(), 0);
}

INSTANTIATE_TEST_SUITE_P(E2e, LineVanishes, ::testing::Values("exit", "stay"),
                         [](const auto& info) {
                           return std::string(info.param) == "exit" ? "UnitGone" : "UnitStaysGone";
                         });

// The unit never enters its bootloader, and its line goes while the ping is sent again and
// again: that ends the upgrade the same way.
TEST_F(LineVanishes, WhileThePingIsRepeatedEndsTheUpgradeWithinThreeSeconds) {
  StartSimulator({"--ignore-entry"});
  CliProcess cli(WithFolder({"--yes"}), PortMap().string());
  ASSERT_TRUE(cli.WaitFor("Upgrade in process!\n", 30s)) << cli.Output();
  std::this_thread::sleep_for(3s);  // a ping or two
  const sim::Verdict verdict = sim::parseVerdict(simulators_.at(0)->stop().verdictLine);
  EXPECT_EQ(verdict.mode, "application");
  const Finished finished = EndAfterTheLineWent(cli);
  ExpectHas(finished.output,
            "The connection to the unit was lost while waiting for the bootloader: its port's "
            "device is gone. Nothing was written; the unit may wait in its bootloader.\n");
}

// A key that is not the unit's: the unlock and the erase are refused for the flash's
// security, and the failure says where the key comes from.
TEST_F(Console, AWrongKeyIsNamedAsTheLikelyCause) {
  StartSimulator({"--key=0011223344556677"});
  const Finished cli = Run({"--yes"});
  EXPECT_EQ(cli.status, 1) << cli.output;
  ExpectHas(cli.output,
            "The unit could not erase the flash (status 10001). The flash security key in "
            "upgrader.ini may not be the unit's.\n");
}

TEST_F(Console, CtrlCOutsideAnUpgradeEndsTheProgramAtOnce) {
  StartSimulator();
  CliProcess cli(WithFolder({}), PortMap().string());
  ASSERT_TRUE(cli.WaitFor("Do you want to continue? [Yes/No] ", 20s)) << cli.Output();
  cli.Signal(SIGINT);
  EXPECT_EQ(cli.Wait(10s).status, 128 + SIGINT);
  EXPECT_EQ(Verdict().bytesWritten, 0u);
}

struct UsageCase {
  const char* name;
  std::vector<std::string> arguments;
  const char* message;
};

void PrintTo(const UsageCase& usage, std::ostream* out) { *out << usage.name; }

class UsageError : public Console, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(UsageError, SaysWhatIsWrongAndTouchesNoUnit) {
  StartSimulator();
  const Finished cli = RunCli(GetParam().arguments, "", PortMap().string(), 20s);
  EXPECT_EQ(cli.status, 2) << cli.output;
  ExpectHas(cli.output, std::string("upgrader-cli: ") + GetParam().message);
  EXPECT_EQ(cli.output.find("Firmware Version Check"), std::string::npos) << cli.output;
  EXPECT_EQ(Verdict().bytesWritten, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    E2e, UsageError,
    ::testing::Values(
        UsageCase{"UnknownOption", {"--colour"}, "unknown option '--colour'"},
        UsageCase{"ValueForAFlag", {"--verify=yes"}, "option '--verify=yes' takes no value"},
        UsageCase{"MissingValue", {"--port"}, "option '--port' needs a value"},
        UsageCase{"EmptyPort", {"--port="}, "--port needs a port"},
        UsageCase{"AllAndPort", {"--all", "--port=COM9"},
                  "--all and --port or --serial exclude each other"},
        UsageCase{"AllAndSerial", {"--all", "--serial=317000009"},
                  "--all and --port or --serial exclude each other"},
        UsageCase{"EmptySerial", {"--serial=317000009,"}, "--serial needs a serial number"},
        UsageCase{"AnEmptyPortInTheList", {"--port=COM9,,COM10"}, "--port needs a port"},
        UsageCase{"AnUnknownPortInTheList",
                  {"--port=COM9,COM42"},
                  "COM42 is not a serial port of this machine (present: COM9)"},
        UsageCase{"WaitForNoUnit", {"--wait=0"}, "--wait=N needs a number of units from 1"},
        UsageCase{"WaitForAWord", {"--wait=some"}, "--wait=N needs a number of units from 1"},
        UsageCase{"ListAndWait", {"--list", "--wait"}, "--list touches no unit"},
        UsageCase{"ListAndForce", {"--list", "--force"}, "--list touches no unit"},
        UsageCase{"UnknownShortOption", {"-x"}, "unknown option '-x'"},
        UsageCase{"LeftOver", {"now"}, "unexpected argument 'now'"},
        UsageCase{"NotAPort", {"--port=serial9"}, "serial9 is not a port"},
        UsageCase{"UnknownComPort",
                  {"--port=COM42"},
                  "COM42 is not a serial port of this machine (present: COM9)"},
        UsageCase{"NotADevice",
                  {"--port=/etc/hostname"},
                  "/etc/hostname is neither a COM port nor a serial device"},
        UsageCase{"NotATerminal",
                  {"--port=/dev/null"},
                  "/dev/null is neither a COM port nor a serial device"},
        UsageCase{"TheUsersOwnTerminal",
                  {"--port=/dev/tty"},
                  "/dev/tty is neither a COM port nor a serial device"},
        UsageCase{"AVirtualConsole",
                  {"--port=/dev/tty0"},
                  "/dev/tty0 is neither a COM port nor a serial device"}),
    [](const auto& info) { return std::string(info.param.name); });

// A --report that cannot hold the record: what it names is left as it was, and the run ends
// with exit status 2 before any unit is touched.
struct ReportCase {
  const char* name;
  // Makes what the option names, below the run's folder; gives its path.
  std::function<std::filesystem::path(const std::filesystem::path& folder)> make;
  std::string reason;  // what follows the path in the message
  std::string before = "the report ";
  bool onAFullDisk = false;  // the run's folder "full" is a full file system of its own
};

void PrintTo(const ReportCase& report, std::ostream* out) { *out << report.name; }

class UnusableReport : public Console, public ::testing::WithParamInterface<ReportCase> {
 protected:
  // A tmpfs of 64 KiB, filled; false when none can be mounted here.
  bool MountAFullDisk() {
    const std::filesystem::path full = folder_ / "full";
    fullDisk_ = std::make_unique<kit_test::TmpfsMount>(full.string(), "size=64k");
    if (!fullDisk_->mounted()) return false;
    std::ofstream(full / "filler", std::ios::binary) << std::string(64 * 1024, 'f');
    return true;
  }

  static std::string Content(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  }

  std::unique_ptr<kit_test::TmpfsMount> fullDisk_;
};

TEST_P(UnusableReport, EndsTheRunBeforeAnyUnitIsTouched) {
  if (GetParam().onAFullDisk && !MountAFullDisk()) GTEST_SKIP() << "cannot mount a tmpfs here";
  StartSimulator();
  const std::filesystem::path report = GetParam().make(folder_);
  const bool existed = std::filesystem::exists(std::filesystem::symlink_status(report));
  const std::string before = existed ? Content(report) : "";
  const Finished cli = Run({"--yes", "--all", "--report=" + report.string()});
  EXPECT_EQ(cli.status, 2) << cli.output;
  ExpectHas(cli.output, "upgrader-cli: " + GetParam().before + report.string() + GetParam().reason);
  EXPECT_EQ(cli.output.find("Searching"), std::string::npos) << cli.output;
  if (existed) {
    EXPECT_EQ(Content(report), before);
  }
  const sim::Verdict verdict = Verdict();
  EXPECT_EQ(verdict.bytesWritten, 0u);
  EXPECT_EQ(verdict.mode, "application");
}

INSTANTIATE_TEST_SUITE_P(
    E2e, UnusableReport,
    ::testing::Values(
        ReportCase{"InAMissingFolder",
                   [](const auto& folder) { return folder / "missing" / "service.jsonl"; },
                   ": No such file or directory", "cannot write the report "},
        ReportCase{"AFolder", [](const auto& folder) { return folder / "package"; },
                   ": Is a directory", "cannot write the report "},
        ReportCase{"ASymbolicLink",
                   [](const auto& folder) {
                     std::ofstream(folder / "notes.txt") << "a text without its last line end";
                     std::filesystem::create_symlink(folder / "notes.txt", folder / "link.jsonl");
                     return folder / "link.jsonl";
                   },
                   " is a symbolic link: name the file itself"},
        ReportCase{"ATextWithoutItsLastLineEnd",
                   [](const auto& folder) {
                     std::ofstream(folder / "notes.txt") << "first line\nlast line";
                     return folder / "notes.txt";
                   },
                   " does not end with a line end, and its last line is no record of this kind: "
                   "it is not a file of records, and nothing is added to it"},
        ReportCase{"TheFirmwareImage",
                   [](const auto& folder) { return folder / "package" / "Bin" / "IMGQ317.BIN"; },
                   " does not end with a line end"},
        ReportCase{"ADeviceNode", [](const auto&) { return std::filesystem::path("/dev/null"); },
                   " is not a regular file"},
        ReportCase{"AFullDisk", [](const auto& folder) { return folder / "full" / "r.jsonl"; },
                   ": No space left on device", "no room for a line in the report ", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Console, HelpListsEveryOptionWithAnExample) {
  for (const char* help : {"--help", "-h"}) {
    const Finished cli = RunCli({help}, "", PortMap().string(), 10s);
    EXPECT_EQ(cli.status, 0);
    for (const char* option :
         {"-y, --yes", "--folder=DIR", "--port=PORT,...", "--serial=N,...", "--all", "--list",
          "--force", "--verify", "--report=FILE", "--json", "--quiet", "--wait[=N]", "--version",
          "-h, --help", "3 nothing to do", "Examples:",
          "upgrader-cli --all --yes --verify --report=", "upgrader-cli --wait --yes"}) {
      ExpectHas(cli.output, option);
    }
  }
}

}  // namespace
}  // namespace e2e

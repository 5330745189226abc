// upgrader-cli as a user runs it: the simulator program on a pseudo-terminal named in a port map
// file, the front end as a child process with its input and output on pipes.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "sim/SimulatorProcess.h"
#include "sim/Verdict.h"
#include "tests/e2e/FirmwarePackage.h"
#include "tests/platform/FakeSysfs.h"
#include "tests/platform/OtherPrograms.h"

extern char** environ;

namespace e2e {
namespace {

using namespace std::chrono_literals;

struct Finished {
  int status = -1;
  std::string output;
};

// Runs upgrader-cli with `arguments`, `input` on its standard input, until it ends.
Finished RunCli(const std::vector<std::string>& arguments, const std::string& input,
                const std::string& portMap, std::chrono::seconds within) {
  int in[2];
  int out[2];
  EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
  EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, out[1], 2);
  std::vector<std::string> words{KIT_UPGRADER_CLI};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<std::string> variables{"KIT_PORT_MAP=" + portMap, "KIT_SYSFS_ROOT="};
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string entry = *variable;
    if (entry.rfind("KIT_PORT_MAP=", 0) != 0 && entry.rfind("KIT_SYSFS_ROOT=", 0) != 0) variables.push_back(entry);
  }
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);
  EXPECT_EQ(write(in[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  close(in[1]);

  Finished finished;
  const auto deadline = std::chrono::steady_clock::now() + within;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd ready{out[0], POLLIN, 0};
    if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
      ADD_FAILURE() << "upgrader-cli did not end in time:\n" << finished.output;
      kill(pid, SIGKILL);
      break;
    }
    char buffer[4096];
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    finished.output.append(buffer, static_cast<std::size_t>(n));
  }
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  finished.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return finished;
}

class Console : public ::testing::Test {
 protected:
  Console() {
    std::random_device random;
    folder_ = std::filesystem::temp_directory_path() /
              ("kit-cli-" + std::to_string(random()) + "-" + std::to_string(random()));
    image_ = WriteFirmwarePackage(folder_ / "package", MakeImage(3000), "1.1.0");
  }
  ~Console() override {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // The simulator runs its application at 1.0.0, mapped as COM9 in the port map file.
  void StartSimulator(std::vector<std::string> options = {}) {
    options.insert(options.end(), {"--version=1.0.0", "--version-after=1.1.0", "--expect=" + image_.string()});
    simulator_ = std::make_unique<sim::SimulatorProcess>(KIT_TRANSPONDER_SIM, options);
    std::ofstream(PortMap()) << "COM9 = " << simulator_->path() << "\n";
  }

  Finished Run(const std::vector<std::string>& arguments, const std::string& input = "") {
    std::vector<std::string> all = arguments;
    all.push_back("--folder=" + (folder_ / "package").string());
    return RunCli(all, input, PortMap().string(), 60s);
  }

  sim::Verdict Verdict() { return sim::parseVerdict(simulator_->stop().verdictLine); }
  std::filesystem::path PortMap() const { return folder_ / "ports"; }

  std::filesystem::path folder_;
  std::filesystem::path image_;
  std::unique_ptr<sim::SimulatorProcess> simulator_;
};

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

}  // namespace
}  // namespace e2e

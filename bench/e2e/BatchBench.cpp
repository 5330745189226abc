// upgrader-cli upgrading several simulated units at once, as figures: the program runs as a
// child process against simulator programs on pseudo-terminals at 115200 baud, first with one
// unit, then with a batch of eight (--all --yes --verify), each on the package's 96 KiB image.
//   wall  the whole run of the program, from its start to its end
//   cpu   the processor time of the program (user and system), per unit
// Goals: the batch's wall time at most 1.1 times one unit's, and its CPU time per unit no more
// than one unit's alone. Only the simulators are probed: no port map file, no serial device of
// the machine.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/SimulatorProcess.h"
#include "sim/Verdict.h"
#include "tests/e2e/FirmwarePackage.h"
#include "tests/e2e/RunPlace.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kImageSize = 96 * 1024;
constexpr int kBatchUnits = 8;

struct Run {
  double wallSeconds = 0;
  double cpuSeconds = 0;
  int units = 0;
  int upgraded = 0;  // units whose flash holds the image and that restarted into it
  int exitStatus = -1;
};

double Seconds(const timeval& time) {
  return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6;
}

// Runs upgrader-cli with its output thrown away; its wall and processor time.
Run RunCli(const std::vector<std::string>& arguments, const std::string& portMap) {
  std::vector<std::string> words{KIT_UPGRADER_CLI};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<std::string> variables = e2e::EnvironmentWithPortMap(portMap);
  const std::vector<char*> argv = e2e::ArgumentVector(words);
  const std::vector<char*> envp = e2e::ArgumentVector(variables);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const auto start = Clock::now();
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
    throw std::runtime_error("cannot start upgrader-cli");
  }
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  Run run;
  run.wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
  run.cpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

Run Upgrade(int units) {
  const auto folder = e2e::NewRunFolder("kit-batch-bench");
  const auto image =
      e2e::WriteFirmwarePackage(folder / "package", e2e::MakeImage(kImageSize, 3), "1.1.0");
  std::vector<std::unique_ptr<sim::SimulatorProcess>> simulators;
  {
    std::ofstream map(folder / "ports");
    for (int unit = 0; unit < units; ++unit) {
      simulators.push_back(std::make_unique<sim::SimulatorProcess>(
          KIT_TRANSPONDER_SIM,
          std::vector<std::string>{"--baud=115200", "--version=1.0.0", "--version-after=1.1.0",
                                   "--expect=" + image.string()}));
      map << "COM" << 20 + unit << " = " << simulators.back()->path() << "\n";
    }
  }
  Run run = RunCli({"--all", "--yes", "--verify", "--folder=" + (folder / "package").string()},
                   (folder / "ports").string());
  run.units = units;
  for (const auto& simulator : simulators) {
    const sim::Verdict verdict = sim::parseVerdict(simulator->stop().verdictLine);
    if (verdict.match == true && verdict.version == "1.1.0") ++run.upgraded;
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return run;
}

void Print(const char* name, const Run& run) {
  std::printf("%s: %d unit(s), %d upgraded and verified, exit status %d; wall %.2f s; "
              "cpu %.3f s, %.3f s a unit\n",
              name, run.units, run.upgraded, run.exitStatus, run.wallSeconds, run.cpuSeconds,
              run.cpuSeconds / run.units);
}

}  // namespace

int main() {
  try {
    const Run one = Upgrade(1);
    Print("one", one);
    const Run batch = Upgrade(kBatchUnits);
    Print("batch", batch);
    const double wallRatio = batch.wallSeconds / one.wallSeconds;
    const double cpuRatio = (batch.cpuSeconds / batch.units) / one.cpuSeconds;
    std::printf("batch of %d: wall %.3f x one unit's (goal at most 1.10); "
                "cpu a unit %.3f x one unit's alone (goal at most 1.00)\n",
                kBatchUnits, wallRatio, cpuRatio);
    const bool allUpgraded = one.upgraded == 1 && batch.upgraded == kBatchUnits;
    if (!allUpgraded) std::printf("not every unit was upgraded\n");
    return allUpgraded ? 0 : 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "e2e_batch_bench: %s\n", error.what());
    return 1;
  }
}

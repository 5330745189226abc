// upgrader-cli upgrading several simulated units, as figures: the program runs as a child process
// against simulator programs on pseudo-terminals at 115200 baud, on the package's 96 KiB image.
//   batch  (the default) one unit, then a batch of eight and one of sixteen (--all --yes
//          --verify):
//            wall  the whole run of the program, from its start to its end
//            cpu   the processor time of the program (user and system), per unit
//          Goals: a batch's wall time at most 1.1 times one unit's, and its CPU time per unit no
//          more than one unit's alone.
//   wait [N]  a production line (--wait --yes --verify, ended by Ctrl-C): N units (5) plugged
//          in one after another, each as soon as the one before is done:
//            a unit  from its mapping in the port map file to its record in the service record
//            rss     the program's resident size after the first unit and after the last
//          Goals: each unit within 1.2 times the first one's time, and no more than 1 MiB of
//          resident size more after the last unit than after the first.
// Only the simulators are probed: no serial device of the machine.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "sim/SimulatorProcess.h"
#include "sim/Verdict.h"
#include "tests/e2e/FirmwarePackage.h"
#include "tests/e2e/RunPlace.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::size_t kImageSize = 96 * 1024;
constexpr int kBatches[] = {8, 16};
constexpr int kWaitUnits = 5;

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

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A package and simulators in a folder of the run's own, each unit mapped in its port map.
class Workshop {
 public:
  Workshop()
      : folder_(e2e::NewRunFolder("kit-batch-bench")),
        image_(e2e::WriteFirmwarePackage(folder_ / "package", e2e::MakeImage(kImageSize, 3),
                                         "1.1.0")) {}
  ~Workshop() {
    simulators_.clear();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  Workshop(const Workshop&) = delete;
  Workshop& operator=(const Workshop&) = delete;

  void Plug() {
    simulators_.push_back(std::make_unique<sim::SimulatorProcess>(
        KIT_TRANSPONDER_SIM,
        std::vector<std::string>{"--baud=115200", "--version=1.0.0", "--version-after=1.1.0",
                                 "--serial-number=3179" + std::to_string(10000 + simulators_.size()),
                                 "--expect=" + image_.string()}));
    const std::filesystem::path next = PortMap().string() + ".next";
    {
      std::ofstream map(next);
      for (std::size_t unit = 0; unit < simulators_.size(); ++unit) {
        map << "COM" << 20 + unit << " = " << simulators_[unit]->path() << "\n";
      }
    }
    std::filesystem::rename(next, PortMap());
  }

  int Upgraded() {
    int upgraded = 0;
    for (const auto& simulator : simulators_) {
      const sim::Verdict verdict = sim::parseVerdict(simulator->stop().verdictLine);
      if (verdict.match == true && verdict.version == "1.1.0") ++upgraded;
    }
    return upgraded;
  }

  std::filesystem::path PortMap() const { return folder_ / "ports"; }
  std::filesystem::path Report() const { return folder_ / "service.jsonl"; }
  std::string Folder() const { return "--folder=" + (folder_ / "package").string(); }

 private:
  std::filesystem::path folder_;
  std::filesystem::path image_;
  std::vector<std::unique_ptr<sim::SimulatorProcess>> simulators_;
};

// Starts upgrader-cli with its output thrown away.
pid_t StartCli(const std::vector<std::string>& arguments, const std::string& portMap) {
  std::vector<std::string> words{KIT_UPGRADER_CLI};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<std::string> variables = e2e::EnvironmentWithPortMap(portMap);
  const std::vector<char*> argv = e2e::ArgumentVector(words);
  const std::vector<char*> envp = e2e::ArgumentVector(variables);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) throw std::runtime_error("cannot start upgrader-cli");
  return pid;
}

Run Finish(pid_t pid, Clock::time_point start) {
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  Run run;
  run.wallSeconds = SecondsSince(start);
  run.cpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

Run Upgrade(int units) {
  Workshop workshop;
  for (int unit = 0; unit < units; ++unit) workshop.Plug();
  const auto start = Clock::now();
  Run run = Finish(StartCli({"--all", "--yes", "--verify", workshop.Folder()},
                            workshop.PortMap().string()),
                   start);
  run.units = units;
  run.upgraded = workshop.Upgraded();
  return run;
}

void Print(const char* name, const Run& run) {
  std::printf("%s: %d unit(s), %d upgraded and verified, exit status %d; wall %.2f s; "
              "cpu %.3f s, %.3f s a unit\n",
              name, run.units, run.upgraded, run.exitStatus, run.wallSeconds, run.cpuSeconds,
              run.cpuSeconds / run.units);
}

int Batches() {
  const Run one = Upgrade(1);
  Print("one", one);
  bool allUpgraded = one.upgraded == 1;
  for (int units : kBatches) {
    const Run batch = Upgrade(units);
    Print(("batch of " + std::to_string(units)).c_str(), batch);
    const double wallRatio = batch.wallSeconds / one.wallSeconds;
    const double cpuRatio = (batch.cpuSeconds / batch.units) / one.cpuSeconds;
    std::printf("batch of %d: wall %.3f x one unit's (goal at most 1.10); "
                "cpu a unit %.3f x one unit's alone (goal at most 1.00)\n",
                units, wallRatio, cpuRatio);
    allUpgraded = allUpgraded && batch.upgraded == units;
  }
  if (!allUpgraded) std::printf("not every unit was upgraded\n");
  return allUpgraded ? 0 : 1;
}

std::size_t LinesOf(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::size_t lines = 0;
  for (std::string line; std::getline(in, line);) ++lines;
  return lines;
}

// The resident size of a process in KiB, from its status in /proc.
long ResidentKib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

int ProductionLine(int units) {
  Workshop workshop;
  const auto start = Clock::now();
  const pid_t cli = StartCli({"--wait", "--yes", "--verify",
                              "--report=" + workshop.Report().string(), workshop.Folder()},
                             workshop.PortMap().string());
  // The program's first search has nothing to find; the units come one after another.
  std::this_thread::sleep_for(1s);
  std::vector<double> times;
  long firstKib = 0;
  long lastKib = 0;
  for (int unit = 0; unit < units; ++unit) {
    const auto plugged = Clock::now();
    workshop.Plug();
    while (LinesOf(workshop.Report()) < static_cast<std::size_t>(unit + 1)) {
      if (SecondsSince(plugged) > 300) throw std::runtime_error("a unit was not done in 300 s");
      std::this_thread::sleep_for(50ms);
    }
    times.push_back(SecondsSince(plugged));
    lastKib = ResidentKib(cli);
    if (unit == 0) firstKib = lastKib;
    std::printf("unit %d: %.2f s from plugged in to its record; resident %ld KiB\n", unit + 1,
                times.back(), lastKib);
  }
  // Ctrl-C while no unit runs ends the line with its count.
  kill(cli, SIGINT);
  Run run = Finish(cli, start);
  run.units = units;
  run.upgraded = workshop.Upgraded();
  Print("production line", run);
  double slowest = 0;
  for (double time : times) slowest = std::max(slowest, time / times.front());
  std::printf("production line of %d: the slowest unit %.3f x the first's (goal at most 1.20); "
              "resident size %+ld KiB after the last unit against the first (goal at most "
              "+1024)\n",
              units, slowest, lastKib - firstKib);
  return run.upgraded == units && run.exitStatus == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[]) {
  try {
    const std::string mode = argc > 1 ? argv[1] : "batch";
    if (mode == "batch" && argc <= 2) return Batches();
    if (mode == "wait" && argc <= 3) {
      const int units = argc > 2 ? std::atoi(argv[2]) : kWaitUnits;
      if (units >= 1) return ProductionLine(units);
    }
    std::fprintf(stderr, "usage: e2e_batch_bench [batch | wait [UNITS]]\n");
    return 2;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "e2e_batch_bench: %s\n", error.what());
    return 1;
  }
}

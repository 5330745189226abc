#include "bench/e2e/FrontEndRun.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "sim/SimulatorProcess.h"
#include "sim/Verdict.h"
#include "tests/e2e/FirmwarePackage.h"

extern char** environ;

namespace bench {
namespace {

using namespace std::chrono_literals;

constexpr auto kRunLimit = 600s;

struct Ended {
  bool exitedWithZero = false;
  double peakMiB = 0;
  double cpuSeconds = 0;
  long contextSwitches = 0;
};

// Runs the program with `arguments` and the environment changed by `variables` (NAME=value),
// its input and output on /dev/null, through child_usage (whose report lands in `report`), and
// waits for it to end.
Ended RunProgram(const std::vector<std::string>& arguments,
                 const std::vector<std::string>& variables, const std::filesystem::path& report) {
  std::vector<std::string> environment = variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const std::string name = text.substr(0, text.find('=') + 1);
    bool replaced = false;
    for (const std::string& variable : variables) {
      replaced = replaced || variable.rfind(name, 0) == 0;
    }
    if (!replaced) environment.push_back(text);
  }
  std::vector<std::string> words{KIT_CHILD_USAGE, report.string()};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start " + arguments[0]);

  const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      // The program goes with its helper.
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(50ms);
  }
  Ended ended;
  int exitStatus = -1;
  long peakKiB = 0;
  long long cpuMicros = 0;
  std::ifstream line(report);
  std::string text;
  if (std::getline(line, text) &&
      std::sscanf(text.c_str(), "exit=%d peak_kib=%ld cpu_us=%lld switches=%ld", &exitStatus,
                  &peakKiB, &cpuMicros, &ended.contextSwitches) == 4) {
    ended.exitedWithZero = exitStatus == 0;
    ended.peakMiB = static_cast<double>(peakKiB) / 1024;
    ended.cpuSeconds = static_cast<double>(cpuMicros) / 1e6;
  }
  return ended;
}

// A folder for one run, with a private folder for a desktop session's runtime files; removed
// with the object.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() /
            ("kit-bench-" + std::to_string(random()) + "-" + std::to_string(random()));
    std::filesystem::create_directories(path_ / "runtime");
    std::filesystem::permissions(path_ / "runtime", std::filesystem::perms::owner_all);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // Qt's platform and runtime folder, and only the simulator as a serial port.
  std::vector<std::string> Environment() const {
    return {"KIT_PORT_MAP=" + (path_ / "ports").string(),
            "KIT_SYSFS_ROOT=", "QT_QPA_PLATFORM=offscreen",
            "XDG_RUNTIME_DIR=" + (path_ / "runtime").string()};
  }

 private:
  std::filesystem::path path_;
};

// A package, and the simulator expecting its image as COM7 of the port map file.
class UpgradeScene {
 public:
  UpgradeScene(std::size_t imageSize, std::vector<std::string> simulatorOptions) {
    const auto image = e2e::WriteFirmwarePackage(Package(), e2e::MakeImage(imageSize), "1.1.0");
    simulatorOptions.insert(simulatorOptions.end(),
                            {"--start-in-bootloader", "--ais-period-ms=0",
                             "--exit-after-upgrades=1", "--expect=" + image.string()});
    simulator_.emplace(KIT_TRANSPONDER_SIM, simulatorOptions);
    std::ofstream(folder_.Path() / "ports") << "COM7 = " << simulator_->path() << "\n";
  }

  std::string Package() const { return (folder_.Path() / "package").string(); }
  std::string Image() const { return Package() + "/Bin/IMGQ317.BIN"; }
  const std::string& Line() const { return simulator_->path(); }

  FrontEndRun Upgrade(const std::vector<std::string>& program) {
    const Ended ended = RunProgram(program, folder_.Environment(), folder_.Path() / "usage");
    FrontEndRun run;
    run.peakMiB = ended.peakMiB;
    run.cpuSeconds = ended.cpuSeconds;
    run.contextSwitches = ended.contextSwitches;
    if (const auto result = simulator_->waitForExit(10s)) {
      run.verdict = sim::parseVerdict(result->verdictLine);
    }
    run.upgraded = ended.exitedWithZero && run.verdict.match.value_or(false);
    return run;
  }

 private:
  ScratchFolder folder_;
  std::optional<sim::SimulatorProcess> simulator_;
};

}  // namespace

const char* NameOf(TFrontEnd frontEnd) {
  switch (frontEnd) {
    case TFrontEnd::Console:
      return "upgrader-cli";
    case TFrontEnd::QtWindow:
      return "Qt window";
    case TFrontEnd::MinimalHost:
      return "minimal host";
  }
  return "";
}

bool Built(TFrontEnd frontEnd) {
#if defined(KIT_QT_UPGRADE_PROBE)
  constexpr bool kWithQt = true;
#else
  constexpr bool kWithQt = false;
#endif
  return frontEnd != TFrontEnd::QtWindow || kWithQt;
}

FrontEndRun UpgradeWith(TFrontEnd frontEnd, std::size_t imageSize,
                        const std::vector<std::string>& simulatorOptions, bool verify) {
  UpgradeScene scene(imageSize, simulatorOptions);
  const std::vector<std::string> verifying =
      verify ? std::vector<std::string>{"--verify"} : std::vector<std::string>{};
  std::vector<std::string> program;
  switch (frontEnd) {
    case TFrontEnd::Console:
      program = {KIT_UPGRADER_CLI, "--yes", "--folder=" + scene.Package()};
      break;
    case TFrontEnd::MinimalHost:
      program = {KIT_MINIMAL_HOST, scene.Line(), scene.Image()};
      break;
    case TFrontEnd::QtWindow:
      if (verify) throw std::logic_error("the upgrader's window does not verify");
#if defined(KIT_QT_UPGRADE_PROBE)
      program = {KIT_QT_UPGRADE_PROBE, scene.Package()};
      break;
#else
      throw std::logic_error("this build has no Qt window");
#endif
  }
  program.insert(program.end(), verifying.begin(), verifying.end());
  return scene.Upgrade(program);
}

std::optional<double> QtFloorMiB() {
#if defined(KIT_QT_FLOOR_PROBE)
  const ScratchFolder folder;
  return RunProgram({KIT_QT_FLOOR_PROBE}, folder.Environment(), folder.Path() / "usage").peakMiB;
#else
  return std::nullopt;
#endif
}

}  // namespace bench

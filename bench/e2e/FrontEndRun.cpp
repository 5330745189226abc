#include "bench/e2e/FrontEndRun.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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
};

// Runs the program with `arguments` and the environment changed by `variables` (NAME=value),
// its input and output on /dev/null, and waits for it to end.
Ended RunProgram(const std::vector<std::string>& arguments, const std::vector<std::string>& variables) {
  std::vector<std::string> environment = variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const std::string name = text.substr(0, text.find('=') + 1);
    bool replaced = false;
    for (const std::string& variable : variables) replaced = replaced || variable.rfind(name, 0) == 0;
    if (!replaced) environment.push_back(text);
  }
  std::vector<char*> argv;
  std::vector<std::string> words = arguments;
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
  rusage usage{};
  while (wait4(pid, &status, WNOHANG, &usage) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      wait4(pid, &status, 0, &usage);
      break;
    }
    std::this_thread::sleep_for(50ms);
  }
  return {WIFEXITED(status) && WEXITSTATUS(status) == 0, static_cast<double>(usage.ru_maxrss) / 1024};
}

// A package, the simulator expecting its image as COM7, and a private folder for a desktop
// session's runtime files; all removed with the object.
class UpgradeScene {
 public:
  explicit UpgradeScene(std::size_t imageSize) {
    std::random_device random;
    folder_ = std::filesystem::temp_directory_path() /
              ("kit-bench-" + std::to_string(random()) + "-" + std::to_string(random()));
    const auto image = e2e::WriteFirmwarePackage(folder_ / "package", e2e::MakeImage(imageSize), "1.1.0");
    std::filesystem::create_directories(Runtime());
    std::filesystem::permissions(Runtime(), std::filesystem::perms::owner_all);
    simulator_.emplace(KIT_TRANSPONDER_SIM,
                       std::vector<std::string>{"--start-in-bootloader", "--ais-period-ms=0",
                                                "--exit-after-upgrades=1", "--expect=" + image.string()});
    std::ofstream(PortMap()) << "COM7 = " << simulator_->path() << "\n";
  }
  ~UpgradeScene() {
    simulator_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  UpgradeScene(const UpgradeScene&) = delete;
  UpgradeScene& operator=(const UpgradeScene&) = delete;

  std::string Package() const { return (folder_ / "package").string(); }
  std::string Runtime() const { return (folder_ / "runtime").string(); }
  std::string PortMap() const { return (folder_ / "ports").string(); }
  std::vector<std::string> Environment() const {
    return {"KIT_PORT_MAP=" + PortMap(), "KIT_SYSFS_ROOT=", "QT_QPA_PLATFORM=offscreen",
            "XDG_RUNTIME_DIR=" + Runtime()};
  }

  FrontEndPeak Upgrade(const std::vector<std::string>& program) {
    const Ended ended = RunProgram(program, Environment());
    const auto result = simulator_->waitForExit(10s);
    const bool matches = result && sim::parseVerdict(result->verdictLine).match.value_or(false);
    return {ended.peakMiB, ended.exitedWithZero && matches};
  }

 private:
  std::filesystem::path folder_;
  std::optional<sim::SimulatorProcess> simulator_;
};

}  // namespace

FrontEndPeak UpgradeWithConsole(std::size_t imageSize) {
  UpgradeScene scene(imageSize);
  return scene.Upgrade({KIT_UPGRADER_CLI, "--yes", "--folder=" + scene.Package()});
}

std::optional<QtPeaks> UpgradeWithQtWindow([[maybe_unused]] std::size_t imageSize) {
#if !defined(KIT_QT_UPGRADE_PROBE)
  return std::nullopt;
#else
  UpgradeScene scene(imageSize);
  QtPeaks peaks;
  peaks.window = scene.Upgrade({KIT_QT_UPGRADE_PROBE, scene.Package()});
  peaks.floorMiB = RunProgram({KIT_QT_FLOOR_PROBE}, scene.Environment()).peakMiB;
  return peaks;
#endif
}

}  // namespace bench

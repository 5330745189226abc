// One end-to-end upgrade: a program folder with a firmware package, the simulator program on a
// pseudo-terminal mapped as a COM port of this process, and the upgrader's main window on the
// headless backend, driven through its real handlers, timers and receive events. For the
// end-to-end suites and the benchmarks.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/vcl/Forms.h"
#include "platform/vcl/headless/HeadlessBackend.h"
#include "sim/SimulatorProcess.h"
#include "sim/Verdict.h"
#include "tests/e2e/FirmwarePackage.h"
#include "tests/e2e/LineTap.h"
#include "wizard/MainForm.h"

namespace e2e {

struct RunSettings {
  std::size_t imageSize = 1024;
  // Options of transponder-sim beyond the expected image (which is always the package's).
  std::vector<std::string> simulatorOptions;
  // The headless timers' clock: 0.05 makes the 2000 ms step last 100 ms.
  double timeScale = 0.05;
  std::string packageVersion = "1.1.0";
  int comNumber = 7;
  // The simulator ends by itself after this many completed upgrades (the unit restarted into
  // its application), so that a verdict after "Finish!" sees the restarted unit.
  // 0: it runs until it is stopped.
  unsigned upgradesToEnd = 1;
  // The line goes through a LineTap that records what the upgrader sends; off for the figures
  // of the benchmarks, which the extra hop would change.
  bool tapLine = true;
};

// Where an upgrade ended.
enum class RunEnd {
  Finished,    // Finish is enabled on the Firmware Upgrade page, and the port is closed
  BackAtStart, // the wizard returned to the Start page (a failure)
  StillRunning,
};

class UpgradeRun {
 public:
  UpgradeRun(const std::string& simulatorProgram, RunSettings settings);
  UpgradeRun(const UpgradeRun&) = delete;
  UpgradeRun& operator=(const UpgradeRun&) = delete;
  // Stops the simulator, then frees the window with the application.
  ~UpgradeRun();

  TFormMain& Form() const { return *form_; }
  THeadlessBackend& Headless() const { return *headless_; }
  const Image& PackageImage() const { return image_; }
  // What the upgrader sent to the unit; null without a tap.
  const LineTap* Tap() const { return tap_.get(); }

  // Clicks Start: its handler runs the search and the probe and shows the page they lead to.
  void PressStart();
  // Clicks Yes: the upgrade starts.
  void PressYes();
  // Clicks Finish.
  void PressFinish();

  // Serves the loop until the upgrade ends or `within` has passed.
  RunEnd RunToEnd(std::chrono::milliseconds within);
  // Serves the loop until `done` holds or `within` has passed.
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds within);

  // Whether the status line has read "Finish!" at any look since the upgrade started.
  bool SawFinish() const { return sawFinish_; }
  // The texts of every box shown so far, in order.
  std::vector<String> BoxTexts() const;

  // Ends the simulator and gives its verdict (once; later calls give the same). After "Finish!"
  // it first waits for the simulator to end by itself with the upgrades it was told to expect
  // (the unit restarts once its answer to Reset is acknowledged).
  const sim::Verdict& StopSimulator();
  int SimulatorExitStatus() const { return exitStatus_; }

 private:
  void Watch();

  std::filesystem::path folder_;
  Image image_;
  std::filesystem::path imagePath_;
  std::unique_ptr<sim::SimulatorProcess> simulator_;
  std::unique_ptr<LineTap> tap_;
  std::string comName_;
  unsigned upgradesToEnd_;
  THeadlessBackend* headless_ = nullptr;
  std::unique_ptr<TApplication> app_;
  TFormMain* form_ = nullptr;
  bool sawFinish_ = false;
  std::optional<sim::Verdict> verdict_;
  int exitStatus_ = -1;
};

}  // namespace e2e

#include "tests/e2e/UpgradeRun.h"

#include <stdexcept>

#include "platform/win32/PortMap.h"
#include "tests/e2e/RunPlace.h"

namespace e2e {
namespace {

// The unit's acknowledgement time-outs (3 × 1 s), should its answer to Reset go
// unacknowledged, its restart (0.3 s) and a margin.
constexpr std::chrono::milliseconds kRestartWithinMs{8000};

}  // namespace

UpgradeRun::UpgradeRun(const std::string& simulatorProgram, RunSettings settings)
    : folder_(NewRunFolder("kit-e2e")),
      image_(MakeImage(settings.imageSize, settings.imageSize + 1)),
      imagePath_(WriteFirmwarePackage(folder_, image_, settings.packageVersion)),
      comName_("COM" + std::to_string(settings.comNumber)),
      upgradesToEnd_(settings.upgradesToEnd) {
  std::vector<std::string> options = settings.simulatorOptions;
  options.push_back("--expect=" + imagePath_.string());
  if (settings.upgradesToEnd > 0) {
    options.push_back("--exit-after-upgrades=" + std::to_string(settings.upgradesToEnd));
  }
  simulator_ = std::make_unique<sim::SimulatorProcess>(simulatorProgram, options);
  if (settings.tapLine) tap_ = std::make_unique<LineTap>(simulator_->path());
  const std::string line = tap_ ? tap_->HostPath() : simulator_->path();
  if (!DefineDosDeviceA(0, comName_.c_str(), line.c_str())) {
    throw std::runtime_error("cannot map " + comName_ + " to " + line);
  }
  auto backend = std::make_unique<THeadlessBackend>();
  headless_ = backend.get();
  headless_->TimeScale = settings.timeScale;
  app_ = std::make_unique<TApplication>(std::move(backend));
  form_ = TObject::Create<TFormMain>(app_.get(), folder_.string() + "/");
}

UpgradeRun::~UpgradeRun() {
  // The window closes its port before the simulator's line goes away.
  app_.reset();
  StopSimulator();
  tap_.reset();
  DefineDosDeviceA(DDD_REMOVE_DEFINITION, comName_.c_str(), nullptr);
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

void UpgradeRun::PressStart() { form_->SpeedButtonStart->Click(); }

void UpgradeRun::PressYes() { form_->SpeedButtonFrmVerWantToContinueYes->Click(); }

void UpgradeRun::PressFinish() { form_->SpeedButtonFrmUpgFinish->Click(); }

RunEnd UpgradeRun::RunToEnd(std::chrono::milliseconds within) {
  // A finish is over once the port, kept open for the unit's answer to Reset, is closed.
  RunUntil(
      [this] {
        return (form_->SpeedButtonFrmUpgFinish->Enabled && form_->UpgradePort == nullptr) ||
               form_->PageIndex == 0;
      },
      within);
  if (form_->SpeedButtonFrmUpgFinish->Enabled) return RunEnd::Finished;
  return form_->PageIndex == 0 ? RunEnd::BackAtStart : RunEnd::StillRunning;
}

bool UpgradeRun::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds within) {
  return headless_->RunUntil(
      [&] {
        Watch();
        return done();
      },
      static_cast<unsigned>(within.count()));
}

std::vector<String> UpgradeRun::BoxTexts() const {
  std::vector<String> texts;
  for (const THeadlessBox& box : headless_->Boxes()) texts.push_back(box.Text);
  return texts;
}

const sim::Verdict& UpgradeRun::StopSimulator() {
  if (verdict_) return *verdict_;
  std::optional<sim::SimulatorProcess::Result> ended;
  if (sawFinish_ && upgradesToEnd_ > 0) ended = simulator_->waitForExit(kRestartWithinMs);
  const sim::SimulatorProcess::Result result = ended ? *ended : simulator_->stop();
  exitStatus_ = result.exitStatus;
  verdict_ = sim::parseVerdict(result.verdictLine);
  return *verdict_;
}

void UpgradeRun::Watch() {
  if (form_->lblUpgradeStatus->Caption == "Finish!") sawFinish_ = true;
}

}  // namespace e2e

// The wizard's pages and buttons on the headless backend, with the simulated transponder on a
// pseudo-terminal mapped as COM5 where a unit is wanted (no other port is seen: the suite runs
// without a port map file or a sysfs tree).
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/wizard/HeadlessWizard.h"

namespace {

using wizard_test::HeadlessWizard;
using wizard_test::HeldPort;
using wizard_test::kPackageVersionShown;
using wizard_test::kUnitVersion;
using wizard_test::SimulatedUnit;

class Wizard : public HeadlessWizard {
 protected:
  // Start with the unit answering: the Firmware Version page.
  void FindTheUnit() {
    Window()->SpeedButtonStart->Click();
    ASSERT_EQ(form->PageIndex, 1) << "the unit was not found";
  }

  const THeadlessBox* LastBox() const {
    return headless->Boxes().empty() ? nullptr : &headless->Boxes().back();
  }
};

// A pseudo-terminal mapped as COM5 on which nothing answers.
class SilentPort {
 public:
  SilentPort() {
    char path[64];
    if (openpty(&master_, &slave_, path, nullptr, nullptr) != 0) throw std::runtime_error("no pty");
    if (!DefineDosDeviceA(0, "COM5", path)) throw std::runtime_error("COM5 could not be mapped");
  }
  ~SilentPort() {
    DefineDosDeviceA(DDD_REMOVE_DEFINITION, "COM5", nullptr);
    close(slave_);
    close(master_);
  }
  SilentPort(const SilentPort&) = delete;
  SilentPort& operator=(const SilentPort&) = delete;

 private:
  int master_ = -1;
  int slave_ = -1;
};

struct NoUnitCase {
  const char* name;
  bool silentPort;
};

void PrintTo(const NoUnitCase& c, std::ostream* out) { *out << c.name; }

class StartWithoutAUnit : public Wizard, public ::testing::WithParamInterface<NoUnitCase> {};

TEST_P(StartWithoutAUnit, SaysSoAndStaysOnStartAtNoughtPercent) {
  std::optional<SilentPort> port;
  if (GetParam().silentPort) port.emplace();
  Window()->SpeedButtonStart->Click();
  const THeadlessBox* box = LastBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->Text, "Please confirm your device connection and power!");
  EXPECT_EQ(box->Caption, "Error");
  EXPECT_EQ(box->Buttons, MB_OK);
  EXPECT_EQ(box->Icon, MB_ICONERROR);
  EXPECT_EQ(headless->Boxes().size(), 1u);  // nothing was skipped: no word about ports
  EXPECT_EQ(form->PageIndex, 0);
  EXPECT_EQ(form->PageControlFirmwareUpgradeStage->ActivePage(), form->TabSheetStart);
  EXPECT_EQ(String(form->LabelProgressPersent->Caption), "0%");
}

INSTANTIATE_TEST_SUITE_P(Ports, StartWithoutAUnit,
                         ::testing::Values(NoUnitCase{"NoPortAtAll", false},
                                           NoUnitCase{"NothingAnswers", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Someone at the window sees neither standard error nor the log pane: after the connection box,
// one more box says why a port was skipped, in the same words, once for each search.
TEST_F(Wizard, AfterTheConnectionBoxASecondBoxSaysWhyAPortWasSkipped) {
  HeldPort held;
  for (std::size_t search = 1; search <= 2; ++search) {
    Window()->SpeedButtonStart->Click();
    ASSERT_EQ(headless->Boxes().size(), 2 * search);
    EXPECT_EQ(headless->Boxes()[2 * search - 2].Text,
              "Please confirm your device connection and power!");
    const THeadlessBox& advice = headless->Boxes().back();
    EXPECT_EQ(advice.Text, held.Advice());
    EXPECT_EQ(advice.Caption, "Serial ports");
    EXPECT_EQ(advice.Buttons, MB_OK);
    EXPECT_EQ(advice.Icon, MB_ICONWARNING);
  }
  EXPECT_EQ(form->PageIndex, 0);
}

TEST_F(Wizard, AUnitFoundOnAnotherPortNeedsNoBox) {
  HeldPort held;
  SimulatedUnit unit(folder.Image().string());
  FindTheUnit();
  EXPECT_TRUE(headless->Boxes().empty());
  EXPECT_EQ(form->SearchAdvice, std::vector<String>{held.Advice()});
}

TEST_F(Wizard, StartWithAUnitShowsItsVersionBesideThePackagesAtNoughtPercent) {
  SimulatedUnit unit(folder.Image().string());
  FindTheUnit();
  EXPECT_EQ(form->PageControlFirmwareUpgradeStage->ActivePage(), form->TabSheetFirmwareVersion);
  EXPECT_EQ(String(form->LabelFrmVerOriginal1->Caption), kUnitVersion);
  EXPECT_EQ(String(form->LabelFrmVerOriginal3->Caption), kUnitVersion);
  EXPECT_EQ(String(form->LabelFrmVerNew1->Caption), kPackageVersionShown);
  EXPECT_EQ(String(form->LabelFrmVerNew3->Caption), kPackageVersionShown);
  EXPECT_EQ(String(form->LabelProgressPersent->Caption), "0%");
  EXPECT_TRUE(headless->Boxes().empty());
}

TEST_F(Wizard, NoReturnsToStartForgettingTheUnitButKeepingThePackageVersion) {
  SimulatedUnit unit(folder.Image().string());
  FindTheUnit();
  form->SpeedButtonFrmVerWantToContinueNo->Click();
  EXPECT_EQ(form->PageIndex, 0);
  EXPECT_EQ(form->PageControlFirmwareUpgradeStage->ActivePage(), form->TabSheetStart);
  EXPECT_FALSE(form->DeviceFound);
  EXPECT_EQ(form->DevicePort, 0);
  EXPECT_EQ(String(form->LabelFrmVerOriginal1->Caption), "");
  EXPECT_EQ(String(form->LabelFrmVerOriginal3->Caption), "");
  EXPECT_EQ(String(form->LabelFrmVerNew1->Caption), kPackageVersionShown);
  EXPECT_EQ(String(form->LabelFrmVerNew3->Caption), kPackageVersionShown);

  // A new Start probes again from the beginning.
  FindTheUnit();
  EXPECT_EQ(String(form->LabelFrmVerOriginal1->Caption), kUnitVersion);
  EXPECT_EQ(form->DevicePort, wizard_test::kUnitPort);
}

TEST_F(Wizard, YesStartsTheUpgradeOnTheUpgradePageWithFinishDisabled) {
  SimulatedUnit unit(folder.Image().string());
  FindTheUnit();
  form->SpeedButtonFrmVerWantToContinueYes->Click();
  EXPECT_EQ(form->PageIndex, 2);
  EXPECT_EQ(form->PageControlFirmwareUpgradeStage->ActivePage(), form->TabSheetFirmwareUpgrade);
  EXPECT_EQ(String(form->lblUpgradeStatus->Caption), "Upgrading ...");
  EXPECT_FALSE(form->SpeedButtonFrmUpgFinish->Enabled);
  EXPECT_TRUE(form->TimerBlinkingText->Enabled);
  EXPECT_TRUE(form->TimerCopyFileProgressCTL->Enabled);
}

TEST_F(Wizard, FinishBecomesUsableOnlyOnceTheFlashHoldsTheImageAndLeadsBackToStart) {
  SimulatedUnit unit(folder.Image().string());
  FindTheUnit();
  form->SpeedButtonFrmVerWantToContinueYes->Click();
  ASSERT_TRUE(UpgradeFinished());
  // Looked at the moment Finish became usable.
  EXPECT_EQ(unit.Snapshot().match, std::optional<bool>(true));
  EXPECT_EQ(String(form->lblUpgradeStatus->Caption), "Finish!");
  EXPECT_EQ(form->PageIndex, 2);

  form->SpeedButtonFrmUpgFinish->Click();
  EXPECT_EQ(form->PageIndex, 0);
  EXPECT_EQ(form->PageControlFirmwareUpgradeStage->ActivePage(), form->TabSheetStart);
  EXPECT_EQ(String(form->lblUpgradeStatus->Caption), "");
  EXPECT_EQ(String(form->StaticTextFrmUpgMessage1->Caption), "");
  EXPECT_EQ(String(form->StaticTextFrmUpgMessage2->Caption), "");
  EXPECT_FALSE(form->SpeedButtonFrmUpgFinish->Enabled);
}

TEST_F(Wizard, StartStaysDisabledForTheWholeRunWithoutAnImage) {
  std::filesystem::remove(folder.Image().string());
  Window();
  ASSERT_EQ(headless->Boxes().size(), 1u);
  EXPECT_EQ(headless->Boxes()[0].Caption, "Error");
  EXPECT_FALSE(form->SpeedButtonStart->Enabled);
  // Every return to Start leaves it disabled.
  form->SpeedButtonFrmVerWantToContinueNo->Click();
  form->SpeedButtonFrmUpgFinishClick(form->SpeedButtonFrmUpgFinish);
  EXPECT_FALSE(form->SpeedButtonStart->Enabled);
}

// ---- The close confirmation ----

struct CloseCase {
  const char* name;
  int answer;
  bool ends;
};

void PrintTo(const CloseCase& c, std::ostream* out) { *out << c.name; }

class CloseConfirmation : public Wizard, public ::testing::WithParamInterface<CloseCase> {
 protected:
  CloseConfirmation() {
    answer = [](const THeadlessBox& box) {
      return box.Caption == "Exit!" ? GetParam().answer : FirstButton(box);
    };
  }

  void ExpectTheQuestion() const {
    const THeadlessBox* box = LastBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->Text, "Are you sure to exit?");
    EXPECT_EQ(box->Caption, "Exit!");
    EXPECT_EQ(box->Buttons, MB_OKCANCEL);
    EXPECT_EQ(box->Icon, MB_ICONWARNING);
  }
};

TEST_P(CloseConfirmation, TheExitButtonAsksFirst) {
  Window()->SpeedButtonExit1->Click();
  ExpectTheQuestion();
  EXPECT_EQ(app->Terminated(), GetParam().ends);
  EXPECT_EQ(form->PageIndex, 0);
  EXPECT_EQ(form->PageControlFirmwareUpgradeStage->ActivePage(), form->TabSheetStart);
}

TEST_P(CloseConfirmation, DuringAnUpgradeCancelLetsItRunOn) {
  SimulatedUnit unit(folder.Image().string());
  FindTheUnit();
  form->SpeedButtonFrmVerWantToContinueYes->Click();
  ASSERT_TRUE(RunUntil([&] { return form->Stage >= StageUnlock; }));
  form->Close();
  ExpectTheQuestion();
  EXPECT_EQ(app->Terminated(), GetParam().ends);
  if (GetParam().ends) return;
  EXPECT_EQ(form->PageIndex, 2);
  EXPECT_TRUE(form->TimerCopyFileProgressCTL->Enabled);
  ASSERT_TRUE(UpgradeFinished());
  EXPECT_EQ(unit.Snapshot().match, std::optional<bool>(true));
}

INSTANTIATE_TEST_SUITE_P(Answers, CloseConfirmation,
                         ::testing::Values(CloseCase{"Ok", IDOK, true},
                                           CloseCase{"Cancel", IDCANCEL, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

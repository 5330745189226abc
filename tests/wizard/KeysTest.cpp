// The wizard without a mouse: Enter and Escape press the page's buttons, on the headless backend,
// with the simulated transponder on a pseudo-terminal mapped as COM5 where a unit is wanted.
#include <gtest/gtest.h>

#include <optional>

#include "platform/win32/WinUser.h"
#include "tests/wizard/HeadlessWizard.h"

namespace {

using wizard_test::HeadlessWizard;
using wizard_test::SimulatedUnit;

class WizardKeys : public HeadlessWizard {
 protected:
  WizardKeys() {
    answer = [this](const THeadlessBox& box) {
      return box.Caption == "Exit!" ? exitAnswer : FirstButton(box);
    };
  }

  // As the keyboard gives it to the window, in which no control takes the focus.
  bool Press(WORD key, TShiftState shift = {}) { return Window()->DoKeyDown(key, shift); }
  int BoxesCaptioned(const char* caption) const {
    int count = 0;
    for (const THeadlessBox& box : headless->Boxes()) count += box.Caption == caption ? 1 : 0;
    return count;
  }
  const TTabSheet* Page() const { return form->PageControlFirmwareUpgradeStage->ActivePage; }

  int exitAnswer = IDCANCEL;
};

TEST_F(WizardKeys, EnterOnStartSearchesAndShowsTheUnitsVersion) {
  SimulatedUnit unit(folder.Image().string());
  EXPECT_TRUE(Press(VK_RETURN));
  EXPECT_EQ(form->PageIndex, 1);
  EXPECT_EQ(Page(), form->TabSheetFirmwareVersion);
  EXPECT_EQ(String(form->LabelFrmVerOriginal1->Caption), wizard_test::kUnitVersion);
}

TEST_F(WizardKeys, EnterOnStartWithoutAUnitSaysSo) {
  Press(VK_RETURN);
  EXPECT_EQ(BoxesCaptioned("Error"), 1);
  EXPECT_EQ(Page(), form->TabSheetStart);
}

TEST_F(WizardKeys, EnterDoesNothingWhileStartIsDisabled) {
  std::filesystem::remove(folder.Image().string());
  Window();
  const std::size_t boxes = headless->Boxes().size();
  EXPECT_TRUE(Press(VK_RETURN));
  EXPECT_EQ(headless->Boxes().size(), boxes) << "no search ran";
  EXPECT_EQ(Page(), form->TabSheetStart);
}

TEST_F(WizardKeys, EscapeOnStartAsksBeforeTheProgramEnds) {
  EXPECT_TRUE(Press(VK_ESCAPE));
  ASSERT_EQ(BoxesCaptioned("Exit!"), 1);
  EXPECT_EQ(headless->Boxes().back().Text, "Are you sure to exit?");
  EXPECT_FALSE(app->Terminated());
  exitAnswer = IDOK;
  Press(VK_ESCAPE);
  EXPECT_TRUE(app->Terminated());
}

TEST_F(WizardKeys, OnTheQuestionPageEscapeIsNo) {
  SimulatedUnit unit(folder.Image().string());
  Press(VK_RETURN);
  ASSERT_EQ(form->PageIndex, 1);
  EXPECT_TRUE(Press(VK_ESCAPE));
  EXPECT_EQ(form->PageIndex, 0);
  EXPECT_EQ(Page(), form->TabSheetStart);
  EXPECT_EQ(String(form->LabelFrmVerOriginal1->Caption), "");
  EXPECT_EQ(BoxesCaptioned("Exit!"), 0);
}

TEST_F(WizardKeys, EnterWalksAWholeUpgradeAndFinishLeadsBackToStart) {
  SimulatedUnit unit(folder.Image().string());
  Press(VK_RETURN);
  ASSERT_EQ(form->PageIndex, 1);
  Press(VK_RETURN);
  EXPECT_EQ(Page(), form->TabSheetFirmwareUpgrade);
  EXPECT_TRUE(form->TimerCopyFileProgressCTL->Enabled);
  // While it runs Finish is disabled, and Enter presses nothing.
  Press(VK_RETURN);
  EXPECT_EQ(Page(), form->TabSheetFirmwareUpgrade);
  ASSERT_TRUE(UpgradeFinished());
  EXPECT_EQ(unit.Snapshot().match, std::optional<bool>(true));
  Press(VK_RETURN);
  EXPECT_EQ(form->PageIndex, 0);
  EXPECT_EQ(Page(), form->TabSheetStart);
}

TEST_F(WizardKeys, EscapeDuringAnUpgradeAsksAndCancelLetsItRunOn) {
  SimulatedUnit unit(folder.Image().string());
  Press(VK_RETURN);
  Press(VK_RETURN);
  ASSERT_EQ(form->PageIndex, 2);
  Press(VK_ESCAPE);
  EXPECT_EQ(BoxesCaptioned("Exit!"), 1);
  EXPECT_FALSE(app->Terminated());
  EXPECT_TRUE(form->TimerCopyFileProgressCTL->Enabled);
  ASSERT_TRUE(UpgradeFinished());
  EXPECT_EQ(unit.Snapshot().match, std::optional<bool>(true));
}

struct OtherKeyCase {
  const char* name;
  WORD key;
  TShiftState shift;
};

void PrintTo(const OtherKeyCase& c, std::ostream* out) { *out << c.name; }

class OtherKeys : public WizardKeys, public ::testing::WithParamInterface<OtherKeyCase> {};

// Alt+F4 among them: the window system closes the window for it, which asks as every close does.
TEST_P(OtherKeys, AreLeftToTheWindowSystem) {
  SimulatedUnit unit(folder.Image().string());
  EXPECT_FALSE(Press(GetParam().key, GetParam().shift));
  EXPECT_EQ(Page(), form->TabSheetStart);
  EXPECT_TRUE(headless->Boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(WizardKeys, OtherKeys,
                         ::testing::Values(OtherKeyCase{"ShiftEnter", VK_RETURN, {ssShift}},
                                           OtherKeyCase{"CtrlEnter", VK_RETURN, {ssCtrl}},
                                           OtherKeyCase{"AltF4", VK_F4, {ssAlt}},
                                           OtherKeyCase{"AltEscape", VK_ESCAPE, {ssAlt}},
                                           OtherKeyCase{"Space", VK_SPACE, {}},
                                           OtherKeyCase{"Tab", VK_TAB, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

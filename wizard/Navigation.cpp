// The wizard's buttons that move between the pages, and the keys that press them.
#include "wizard/MainForm.h"

namespace {

// A key presses a button only where a click could.
void Press(TSpeedButton* button) {
  if (button->Enabled && button->Visible) button->Click();
}

}  // namespace

void TFormMain::SpeedButtonStartClick(TObject*) {
  // Blocks until a candidate port has answered or every one has timed out.
  SearchDevice();
  if (CandidateCount > 0) {
    SetPageIndex(1);
    ShowPage();
    return;
  }
  Application->MessageBox("Please confirm your device connection and power!", "Error",
                          MB_OK | MB_ICONERROR);
  // Someone who started the window from a menu sees neither standard error nor the log pane.
  if (!SearchAdvice.empty()) {
    String advice;
    for (const String& line : SearchAdvice) advice += (advice.empty() ? "" : "\n\n") + line;
    Application->MessageBox(advice, "Serial ports", MB_OK | MB_ICONWARNING);
  }
}

void TFormMain::SpeedButtonExitClick(TObject*) {
  // The close confirmation decides whether the program ends.
  Close();
}

void TFormMain::SpeedButtonFrmVerWantToContinueYesClick(TObject*) { StartUpgrade(); }

void TFormMain::SpeedButtonFrmVerWantToContinueNoClick(TObject*) { SetPageIndex(0); }

void TFormMain::SpeedButtonFrmUpgFinishClick(TObject*) { SetPageIndex(0); }

void TFormMain::FormKeyDown(TObject*, WORD& Key, TShiftState Shift) {
  if (!Shift.Empty() || (Key != VK_RETURN && Key != VK_ESCAPE)) return;
  const bool enter = Key == VK_RETURN;
  Key = 0;
  const TTabSheet* page = PageControlFirmwareUpgradeStage->ActivePage;
  if (page == TabSheetStart) {
    Press(enter ? SpeedButtonStart : SpeedButtonExit1);
  } else if (page == TabSheetFirmwareVersion) {
    Press(enter ? SpeedButtonFrmVerWantToContinueYes : SpeedButtonFrmVerWantToContinueNo);
  } else if (enter) {
    Press(SpeedButtonFrmUpgFinish);
  } else {
    Close();
  }
}

// The wizard's buttons that move between the pages.
#include "wizard/MainForm.h"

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

#include "wizard/console/ConsoleWizard.h"

#include "platform/vcl/terminal/TerminalPeers.h"
#include "platform/vcl/terminal/TerminalScreen.h"
#include "wizard/console/PortChoice.h"

namespace {

constexpr unsigned kPortWatchMs = 20;
constexpr unsigned kReadBackWatchMs = 100;

// A caption as one terminal line: the line end that a package version carries is not shown.
String Shown(const String& caption) {
  const auto end = caption.find_last_not_of("\r\n");
  return end == String::npos ? String() : caption.substr(0, end + 1);
}

}  // namespace

TConsoleWizard::TConsoleWizard(TApplication& Application, TTerminalBackend& Terminal, TFormMain& Form)
    : application_(Application), terminal_(Terminal), form_(Form) {
  terminal_.OnChange = [this](TControl& control, std::string_view property) { Changed(control, property); };
  // The probe that answers tells the record where and what the unit is.
  form_.Upgrade.Probe = [this](int port) {
    auto answer = discovery::ProbeSerialPort(port);
    if (answer) {
      found_ = {};
      found_.Port = static_cast<std::uint8_t>(port);
      found_.DevicePath = NamedDevice.empty() ? DevicePathOf(port) : NamedDevice;
      TakeProbeAnswer(found_, *answer);
    }
    return answer;
  };
}

TConsoleWizard::~TConsoleWizard() { terminal_.OnChange = nullptr; }

String TConsoleWizard::Summary(TOutcome Outcome) {
  switch (Outcome) {
    case TOutcome::Upgraded:
      return "The firmware upgrade is finished.";
    case TOutcome::NotFound:
      return "No transponder was found; nothing was upgraded.";
    case TOutcome::Declined:
      return "The upgrade was not started.";
    case TOutcome::Failed:
      return "The firmware upgrade failed.";
    case TOutcome::Stopped:
      return "The firmware upgrade was stopped; the unit waits in its bootloader.";
    case TOutcome::NoPackage:
      return "No firmware package was found; nothing was upgraded.";
    case TOutcome::Current:
      return "Nothing to do: the unit runs the package's firmware already.";
    case TOutcome::Newer:
      return "Nothing to do: the unit's firmware is newer than the package's; it was not "
             "downgraded.";
  }
  return {};
}

int TConsoleWizard::ExitStatus(TOutcome Outcome) {
  switch (Outcome) {
    case TOutcome::Upgraded:
      return 0;
    case TOutcome::NoPackage:
      return 2;
    case TOutcome::Current:
    case TOutcome::Newer:
      return 3;
    default:
      return 1;
  }
}

TConsoleWizard::TOutcome TConsoleWizard::Run() {
  terminal_.Screen().WriteLine("=== " + Shown(form_.Caption) + " ===");
  form_.Show();
  WriteStartPage();
  WriteNonEmpty(form_.lblUpgradeStatus);
  if (!form_.SpeedButtonStart->Enabled) {
    terminal_.Screen().WriteLine("Start is disabled: the firmware package was not found.");
    return TOutcome::NoPackage;
  }
  application_.Post([this] {
    terminal_.Screen().WriteLine("> " + Shown(form_.SpeedButtonStart->Caption));
    Press(form_.SpeedButtonStart);
    AfterStart();
  });
  application_.Run();
  return outcome_;
}

void TConsoleWizard::Changed(TControl& control, std::string_view property) {
  if (step_ == TStep::Done) return;
  if (&control == form_.PageControlFirmwareUpgradeStage && property == "ActivePage") {
    PageShown(form_.PageControlFirmwareUpgradeStage->ActivePage);
    return;
  }
  if (property == "Enabled" && &control == form_.SpeedButtonFrmUpgFinish &&
      form_.SpeedButtonFrmUpgFinish->Enabled && step_ == TStep::Upgrading) {
    step_ = TStep::Finishing;
    application_.Post([this] { Finished(); });
    return;
  }
  if (property != "Caption") return;
  if (&control == form_.lblUpgradeStatus) {
    // The status of the upgrade page is set before the page shows: written with the page.
    if (step_ != TStep::Asking) WriteNonEmpty(&control);
  } else if (&control == form_.StaticTextFrmUpgMessage1 || &control == form_.StaticTextFrmUpgMessage2) {
    if (IsShowing(control)) WriteNonEmpty(&control);
  } else if (step_ == TStep::Asking && &control == form_.LabelFrmVerOriginal1) {
    WriteVersion(form_.LabelFrmVerOriginal, form_.LabelFrmVerOriginal1);
  } else if (step_ == TStep::Asking && &control == form_.LabelFrmVerNew1) {
    WriteVersion(form_.LabelFrmVerNew, form_.LabelFrmVerNew1);
  }
}

void TConsoleWizard::PageShown(const TTabSheet* page) {
  if (page == form_.TabSheetFirmwareVersion) {
    step_ = TStep::Asking;
    WriteVersionPage();
    application_.Post([this] { AskToContinue(); });
  } else if (page == form_.TabSheetFirmwareUpgrade) {
    step_ = TStep::Upgrading;
    terminal_.Screen().WriteLine(Shown(form_.LabelFrmUpgTitle->Caption));
    WriteNonEmpty(form_.lblUpgradeStatus);
    if (form_.Upgrade.Verify) {
      readBackWatch_ = std::make_unique<TTimer>(nullptr);
      readBackWatch_->Interval = kReadBackWatchMs;
      readBackWatch_->OnTimer = [this](TObject*) { ShowReadBack(); };
    }
  } else if (page == form_.TabSheetStart && step_ == TStep::Upgrading) {
    const bool stopped = form_.Record.Stopped;
    UnitDone(stopped ? TUnitOutcome::Stopped : TUnitOutcome::Failed);
    End(stopped ? TOutcome::Stopped : TOutcome::Failed);
  } else if (page == form_.TabSheetStart && step_ == TStep::Finishing) {
    End(TOutcome::Upgraded);
  } else if (page == form_.TabSheetStart && step_ == TStep::Asking) {
    UnitDone(TUnitOutcome::Declined);
    End(TOutcome::Declined);
  }
}

void TConsoleWizard::WriteStartPage() {
  terminal_.Screen().WriteLine(Shown(form_.StaticTextStartTitle->Caption));
  terminal_.Screen().WriteLine("  * " + Shown(form_.StaticTextStartDescription1->Caption));
  terminal_.Screen().WriteLine("  * " + Shown(form_.StaticTextStartDescription2->Caption));
}

void TConsoleWizard::WriteVersionPage() {
  terminal_.Screen().WriteLine(Shown(form_.LabelFrmVerTitle->Caption));
  WriteVersion(form_.LabelFrmVerOriginal, form_.LabelFrmVerOriginal1);
  WriteVersion(form_.LabelFrmVerNew, form_.LabelFrmVerNew1);
}

void TConsoleWizard::WriteVersion(const TLabel* caption, const TLabel* value) {
  terminal_.Screen().WriteLine("  " + Shown(caption->Caption) + ": " + Shown(value->Caption));
}

void TConsoleWizard::WriteNonEmpty(const TControl* control) {
  const String text = Shown(control->Caption);
  if (!text.empty()) terminal_.Screen().WriteLine(text);
}

void TConsoleWizard::Press(TControl* button) {
  // As a click from the loop: an exception from the handler goes to the standard box.
  application_.Dispatch(button, [button] { button->Click(); });
}

void TConsoleWizard::RequestStop() {
  if (step_ == TStep::Upgrading) form_.Upgrade.StopRequested = true;
}

void TConsoleWizard::AfterStart() {
  // A search that found the unit has shown the Firmware Version page meanwhile.
  if (step_ == TStep::Searching) End(TOutcome::NotFound);
}

bool TConsoleWizard::LeftAsItIs() {
  const String package = PackageVersionOf(form_);
  const TVersionState state = CompareVersions(found_.VersionBefore, package);
  if (state != TVersionState::Current && state != TVersionState::Newer) return false;
  const String version = TTerminalScreen::Printable(*found_.VersionBefore);
  if (Force) {
    if (state == TVersionState::Newer) {
      terminal_.Screen().WriteLine("This is a downgrade: the unit runs " + version +
                                   ", newer than the package's " + package + ".");
    }
    return false;
  }
  terminal_.Screen().WriteLine(
      state == TVersionState::Current
          ? "The unit runs " + version + ", the package's version: it is not flashed again "
                                         "(--force flashes it)."
          : "The unit runs " + version + ", newer than the package's " + package +
                ": it is not downgraded (--force downgrades it).");
  const TUnitOutcome outcome =
      state == TVersionState::Current ? TUnitOutcome::Current : TUnitOutcome::Newer;
  // The window goes back to Start as after No; the outcome is the version's.
  step_ = TStep::Done;
  Press(form_.SpeedButtonFrmVerWantToContinueNo);
  UnitDone(outcome);
  End(state == TVersionState::Current ? TOutcome::Current : TOutcome::Newer);
  return true;
}

void TConsoleWizard::AskToContinue() {
  if (LeftAsItIs()) return;
  const bool down = CompareVersions(found_.VersionBefore, PackageVersionOf(form_)) ==
                    TVersionState::Newer;
  const String question = Shown(form_.LabelFrmVerWantToContinue->Caption);
  const int answer = terminal_.Ask(
      down ? question + " (a downgrade to " + PackageVersionOf(form_) + ")" : question,
      {Shown(form_.SpeedButtonFrmVerWantToContinueYes->Caption),
       Shown(form_.SpeedButtonFrmVerWantToContinueNo->Caption)});
  Press(answer == 0 ? form_.SpeedButtonFrmVerWantToContinueYes : form_.SpeedButtonFrmVerWantToContinueNo);
  // A port that could not be opened leaves the upgrade page without its steps, for ever: the
  // run ends there, as failed.
  if (step_ == TStep::Upgrading && !form_.TimerCopyFileProgressCTL->Enabled) {
    UnitDone(TUnitOutcome::Failed);
    End(TOutcome::Failed);
  }
}

// The unit is written and restarted: its new version is asked for before Finish, once the
// port that the finish keeps open for the unit's answer to Reset is closed.
void TConsoleWizard::Finished() {
  if (form_.UpgradePort != nullptr) {
    if (!portWatch_) {
      portWatch_ = std::make_unique<TTimer>(nullptr);
      portWatch_->Interval = kPortWatchMs;
      portWatch_->OnTimer = [this](TObject*) { Finished(); };
    }
    portWatch_->Enabled = true;
    return;
  }
  if (portWatch_) portWatch_->Enabled = false;
  UnitDone(TUnitOutcome::Upgraded);
  AskToFinish();
}

// Every percent on a terminal, every tenth elsewhere.
void TConsoleWizard::ShowReadBack() {
  if (form_.ReadBack.Result() == engine::ReadBackResult::Passed) {
    terminal_.Screen().SetProgressNote("verified");
    return;
  }
  if (form_.Stage != StageVerify) return;
  int percent = form_.ReadBack.Percent();
  if (!terminal_.Screen().Redraws()) percent -= percent % 10;
  terminal_.Screen().SetProgressNote("verifying " + std::to_string(percent) + "%");
}

void TConsoleWizard::UnitDone(TUnitOutcome outcome) {
  if (done_ || found_.Port == 0) return;
  TUnitRecord record = found_;
  TakeUpgradeResult(record, form_, outcome, lastBox_);
  if (outcome == TUnitOutcome::Upgraded) TakeRestartAnswer(record, AskRestartedUnit(record.Port));
  done_ = record;
  if (OnUnitDone) OnUnitDone(record);
}

void TConsoleWizard::AskToFinish() {
  // Finish is the page's only way on: an input that has ended presses it too.
  terminal_.Ask("", {Shown(form_.SpeedButtonFrmUpgFinish->Caption)});
  // Finish takes the window back to Start, whose bar shows 0%: the run ends on its outcome.
  terminal_.Screen().StopProgress();
  Press(form_.SpeedButtonFrmUpgFinish);
}

void TConsoleWizard::End(TOutcome outcome) {
  outcome_ = outcome;
  step_ = TStep::Done;
  readBackWatch_.reset();
  // The window's return to Start reset the bar; the run's last line is its outcome.
  terminal_.Screen().StopProgress();
  application_.Terminate();
}

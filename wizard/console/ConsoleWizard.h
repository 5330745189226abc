// The upgrader's window on a terminal: writes the texts of each wizard page as they change (its
// heading, the check items, the two firmware versions, the status line and the message lines),
// asks the Firmware Version page's question at the prompt, and presses the window's buttons as
// the user answers. The window itself works exactly as in the windowed program: the same
// TFormMain, its handlers, timers and receive events; only the class library's backend differs,
// and what the front end switches on in the window's Upgrade options (verification, one port).
//
// A run presses Start, and ends when the wizard is back on the Start page: after Finish (the
// upgrade is done), after No, after a search that found nothing, or after a failed or stopped
// upgrade. A unit that runs the package's version already, or a newer one, is left as it is
// (No is pressed for it) unless Force; a downgrade that Force allows is named in the question.
// The unit's record is complete, and handed over, as soon as its outcome is known.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/terminal/TerminalBackend.h"
#include "wizard/MainForm.h"
#include "wizard/console/UnitRecord.h"
#include "wizard/console/VersionOrder.h"

class TConsoleWizard {
 public:
  enum class TOutcome {
    Upgraded,   // the upgrade finished and Finish was pressed
    NotFound,   // no transponder answered the search
    Declined,   // the question was answered No (or the input ended)
    Failed,     // the upgrade failed and the wizard went back to Start
    Stopped,    // the upgrade was stopped on request; the unit waits in its bootloader
    NoPackage,  // Start is disabled: the firmware package is missing
    Current,    // the unit runs the package's version already: not flashed again
    Newer,      // the unit runs a newer version than the package's: not downgraded
  };

  TConsoleWizard(TApplication& Application, TTerminalBackend& Terminal, TFormMain& Form);
  TConsoleWizard(const TConsoleWizard&) = delete;
  TConsoleWizard& operator=(const TConsoleWizard&) = delete;
  ~TConsoleWizard();

  // The device as --port named it, for the record; empty: the device of the port found.
  String NamedDevice;
  // A unit on the package's version, or a newer one, is flashed all the same.
  bool Force = false;

  // Told once, with the unit's record, when the outcome of a found unit is known.
  std::function<void(const TUnitRecord& Record)> OnUnitDone;

  // Shows the window, presses Start and serves the loop until the run ends.
  TOutcome Run();

  // An upgrade runs: a stop would leave the unit in its bootloader.
  bool Upgrading() const noexcept { return step_ == TStep::Upgrading; }
  // The running upgrade stops at its next step.
  void RequestStop();
  // A box the window showed: the last one explains a failure that has no reason of its own.
  void NoteBox(const String& Text) { lastBox_ = Text; }
  // The found unit's record, once its outcome is known.
  const std::optional<TUnitRecord>& Record() const noexcept { return done_; }

  // The exit status a program gives for an outcome: 0 upgraded, 1 not upgraded, 2 no package,
  // 3 nothing to do (current, newer).
  static int ExitStatus(TOutcome Outcome);
  // The outcome in one sentence for the user.
  static String Summary(TOutcome Outcome);

 private:
  enum class TStep { Searching, Asking, Upgrading, Finishing, Done };

  void Changed(TControl& control, std::string_view property);
  void PageShown(const TTabSheet* page);
  void WriteStartPage();
  void WriteVersionPage();
  void WriteVersion(const TLabel* caption, const TLabel* value);
  void WriteNonEmpty(const TControl* control);
  void Press(TControl* button);
  void AfterStart();
  void AskToContinue();
  // Leaves a unit on the package's version, or a newer one, as it is; true when it did.
  bool LeftAsItIs();
  void Finished();
  void ShowReadBack();
  void AskToFinish();
  void UnitDone(TUnitOutcome outcome);
  void End(TOutcome outcome);

  TApplication& application_;
  TTerminalBackend& terminal_;
  TFormMain& form_;
  TStep step_ = TStep::Searching;
  TOutcome outcome_ = TOutcome::Declined;
  TUnitRecord found_;  // filled by the probe that answered
  std::optional<TUnitRecord> done_;
  String lastBox_;
  std::unique_ptr<TTimer> portWatch_;  // looks for the port's close after the finish
  // Shows the read-back's share beside the bar, which keeps the share written.
  std::unique_ptr<TTimer> readBackWatch_;
};

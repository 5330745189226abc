// upgrader-cli: the upgrader's wizard on a terminal, for machines without a display, for
// unattended runs, and for the workshop: one named port, every unit at once, a read-back of the
// flash and a service record. It builds the same main window as the windowed program, one per
// unit, on the class library's terminal backend.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <variant>

#include "package/ImageFile.h"
#include "package/PackageLocation.h"
#include "platform/vcl/terminal/Interrupts.h"
#include "platform/vcl/terminal/TerminalOutput.h"
#include "wizard/MainForm.h"
#include "wizard/PackageFolder.h"
#include "wizard/ProgramFolder.h"
#include "wizard/UpgraderMain.h"
#include "wizard/console/BatchView.h"
#include "wizard/console/CliTerminal.h"
#include "wizard/console/CommandLine.h"
#include "wizard/console/ConsoleWizard.h"
#include "wizard/console/PortChoice.h"
#include "wizard/console/ServiceReport.h"
#include "wizard/console/UnitBatch.h"

namespace {

constexpr int kUsageError = 2;

int UsageError(const String& message) {
  std::fprintf(stderr, "upgrader-cli: %s\n\n%s", message.c_str(), kCliUsage);
  return kUsageError;
}

int Refuse(const String& message) {
  std::fprintf(stderr, "upgrader-cli: %s\n", message.c_str());
  return kUsageError;
}

// The window's folders: --folder's for both, named as the window names them (absolute, with a
// trailing separator); without it the program's own, with the package that PackageFolderFor
// chooses for it.
TKitFolders KitFoldersOf(const String& folder) {
  if (folder.empty()) {
    const String program = ProgramFolderOfThisProgram();
    return {program, PackageFolderFor(program)};
  }
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(folder, error);
  String path = (error ? std::filesystem::path(folder) : absolute).lexically_normal().string();
  if (path.empty() || path.back() != '/') path += '/';
  return {path, path};
}

// The service record, when one was asked for: a line for each unit as soon as it is done.
class TRecords {
 public:
  explicit TRecords(const String& path) {
    if (!path.empty()) report_.emplace(path);
  }

  void Write(const TUnitRecord& record) {
    if (!report_) return;
    const String line = ToReportLine(record, std::chrono::system_clock::now(), KIT_VERSION);
    switch (report_->Append(line)) {
      case TServiceReport::TAppended::Written:
        return;
      case TServiceReport::TAppended::NotFlushed:
        std::fprintf(stderr, "upgrader-cli: the line of %s was written, not flushed: %s\n",
                     UnitName(record).c_str(), report_->Problem().c_str());
        break;
      case TServiceReport::TAppended::NotWritten:
        std::fprintf(stderr, "upgrader-cli: the line of %s was not added to %s: %s\n",
                     UnitName(record).c_str(), report_->Path().c_str(),
                     report_->Problem().c_str());
        break;
    }
    unsure_ = true;
  }

  // 1 when a line could not be written, or the disk did not confirm one: the run is not
  // surely on record.
  int ExitStatus() const { return unsure_ ? 1 : 0; }

 private:
  std::optional<TServiceReport> report_;
  bool unsure_ = false;
};

std::unique_ptr<TCliTerminal> NewTerminal(const TCliOptions& options) {
  return std::make_unique<TCliTerminal>(TTerminalOptions{0, 1, options.AssumeYes, {}});
}

// One unit, the window's pages as text: the search finds the first unit that answers (on the
// named port only, with --port), the question asks whether to upgrade it.
int RunOne(const TCliOptions& options, const TKitFolders& folders,
           const std::optional<TNamedPort>& port, TRecords& records) {
  auto backend = NewTerminal(options);
  TCliTerminal& terminal = *backend;
  TApplication application(std::move(backend));
  application.Title = kUpgraderTitle;
  application.CreateForm(FormMain, folders.Program, folders.Package);
  TFormMain& form = *FormMain;
  form.Upgrade.Verify = options.Verify;
  form.Upgrade.Unattended = true;
  if (port) form.Upgrade.SearchPort = port->Number;
  TConsoleWizard wizard(application, terminal, form);
  if (port) wizard.NamedDevice = port->DevicePath;
  terminal.OnBox = [&wizard](const TMessageBoxRequest& box) -> std::optional<int> {
    wizard.NoteBox(box.Text);
    return std::nullopt;
  };
  wizard.OnUnitDone = [&records](const TUnitRecord& record) { records.Write(record); };

  bool asking = false;
  TInterrupts interrupts([&](TInterrupt interrupt) {
    // Nothing is at stake outside an upgrade: the program ends as it always did.
    if (!wizard.Upgrading()) TInterrupts::Die(interrupt);
    // Only Ctrl-C asks: a request to end, or a terminal that is gone, stops at once.
    if (interrupt == TInterrupt::CtrlC && !options.AssumeYes && !asking) {
      asking = true;
      const int answer = terminal.Ask("Stop the upgrade? The unit would be left in its bootloader.",
                                      {"Yes", "No"});
      asking = false;
      if (answer == 1) return;
    }
    terminal.Screen().WriteLine("Stopping the upgrade at its next step ...");
    wizard.RequestStop();
  });

  const TConsoleWizard::TOutcome outcome = wizard.Run();
  terminal.Screen().WriteLine(TConsoleWizard::Summary(outcome));
  if (const auto& record = wizard.Record()) {
    if (!record->Message.empty()) terminal.Screen().WriteLine(record->Message);
    if (record->Outcome == TUnitOutcome::Upgraded) {
      if (record->Verification == engine::ReadBackResult::Passed) {
        terminal.Screen().WriteLine("The flash was read back and holds the image.");
      }
      terminal.Screen().WriteLine(record->VersionAfter
                                      ? "The unit reports firmware version " +
                                            *record->VersionAfter + " now."
                                      : String("The unit's new version could not be read."));
    }
  }
  return std::max(TConsoleWizard::ExitStatus(outcome), records.ExitStatus());
}

bool IsYes(const String& answer) {
  String word;
  for (char c : answer) {
    if (c == ' ' || c == '\t') continue;
    word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return word == "y" || word == "yes";
}

String Described(const TUnitRecord& record) {
  String text = UnitName(record) + ": ";
  if (record.InBootloader) return text + "in its bootloader";
  text += record.Model.value_or("unit") + ", firmware ";
  return text + record.VersionBefore.value_or("of unknown version");
}

// Every unit at once: the ports are searched once, each unit found gets a window of its own, and
// all of them are upgraded at the same time with one progress line each.
int RunAll(const TCliOptions& options, const TKitFolders& folders, TRecords& records) {
  if (!package::MeasureImageFile(package::UpgraderImagePath(folders.Package))) {
    std::printf("No firmware package was found in %sBin/; nothing was upgraded.\n",
                folders.Package.c_str());
    return kUsageError;
  }
  auto backend = NewTerminal(options);
  TCliTerminal& terminal = *backend;
  TApplication application(std::move(backend));
  application.Title = kUpgraderTitle;

  enum class TPhase { Confirming, Running, AskingToStop } phase = TPhase::Confirming;
  // Questions need an answer that can still come: not with --yes, nor once the input ended.
  bool answerable = !options.AssumeYes;
  std::optional<TBatchView> view;
  TUnitBatch batch(
      application,
      {
          [&](const TUnitBatch::TUnit& unit) { view->Progress(unit); },
          [&] { view->Refresh(); },
          [&](const TUnitBatch::TUnit* unit, const TMessageBoxRequest& box) {
            String text = box.Text;
            std::replace(text.begin(), text.end(), '\n', ' ');
            view->Message((unit != nullptr ? UnitName(unit->Record) + ": " : String()) +
                          box.Caption + ": " + text);
          },
          [&](const TUnitBatch::TUnit& unit) {
            records.Write(unit.Record);
            view->Progress(unit);
            view->Refresh();
            if (batch.Done()) application.Terminate();
          },
      });
  view.emplace(1, batch);
  terminal.OnBox = [&batch](const TMessageBoxRequest& box) -> std::optional<int> {
    return batch.ShowBox(box);
  };

  // Both end an open question; `typed` says that a typed answer did.
  const auto stop = [&](bool typed) {
    phase = TPhase::Running;
    view->Release(typed);
    view->Message("Stopping every upgrade at its next step ...");
    batch.StopAll();
  };
  const auto begin = [&](bool confirmed, bool typed) {
    phase = TPhase::Running;
    view->Release(typed);
    confirmed ? batch.Begin() : batch.Decline();
  };
  TInterrupts interrupts([&](TInterrupt interrupt) {
    // Nothing is at stake before the upgrades begin: the program ends as it always did.
    if (phase == TPhase::Confirming) TInterrupts::Die(interrupt);
    if (interrupt == TInterrupt::CtrlC && answerable && phase == TPhase::Running) {
      phase = TPhase::AskingToStop;
      view->Ask("Stop every upgrade? The units would be left in their bootloader. [Yes/No] ");
      return;
    }
    stop(false);
  });

  view->Message("Searching every serial port ...");
  const std::vector<TFoundUnit> found = SearchEveryPort();
  if (found.empty()) {
    view->Message("No transponder was found on any serial port; nothing was upgraded.");
    return 1;
  }
  batch.Prepare(folders, options.Verify, found);
  for (const auto& unit : batch.Units()) view->Message(Described(unit->Record));

  std::optional<TLineReader> answers;
  const auto ready =
      std::count_if(batch.Units().begin(), batch.Units().end(),
                    [](const auto& unit) { return unit->Step == TUnitBatch::TUnit::TStep::Ready; });
  const String question = "Upgrade " + std::to_string(ready) + (ready == 1 ? " unit" : " units") +
                          " to firmware " + batch.Units().front()->Record.PackageVersion +
                          "? [Yes/No] ";
  if (!batch.Done() && options.AssumeYes) {
    begin(true, true);
  } else if (!batch.Done()) {
    view->Ask(question);
    answers.emplace(
        0,
        [&](const String& line) {
          if (phase == TPhase::Confirming) return begin(IsYes(line), true);
          if (phase != TPhase::AskingToStop) return;
          if (IsYes(line)) return stop(true);
          phase = TPhase::Running;
          view->Release(true);
        },
        [&] {
          // No answer can come any more: the upgrades are not begun, and a question to stop is
          // taken as asked.
          answerable = false;
          if (phase == TPhase::Confirming) return begin(false, false);
          if (phase == TPhase::AskingToStop) stop(false);
        });
  }
  if (!batch.Done()) application.Run();
  answers.reset();
  view->Close();
  TTerminalOutput summary(1);
  summary.Write("\n");
  for (const auto& unit : batch.Units()) {
    summary.Write(TBatchView::SummaryLine(unit->Record) + "\n");
  }
  summary.Write(TBatchView::Total(batch) + "\n");
  const bool allUpgraded =
      std::all_of(batch.Units().begin(), batch.Units().end(),
                  [](const auto& unit) { return unit->Record.Outcome == TUnitOutcome::Upgraded; });
  return std::max(allUpgraded ? 0 : 1, records.ExitStatus());
}

}  // namespace

int main(int argc, char* argv[]) {
  KeepRunningWhenTheOutputCloses();
  const TParsedCommandLine parsed = ParseCommandLine(argc, argv);
  if (parsed.Action == TParsedCommandLine::TAction::Help) {
    std::fputs(kCliUsage, stdout);
    return 0;
  }
  if (parsed.Action == TParsedCommandLine::TAction::Error) return UsageError(parsed.Message);
  const TCliOptions& options = parsed.Options;
  if (!options.Folder.empty() && !std::filesystem::is_directory(options.Folder)) {
    return Refuse(options.Folder + " is not a folder");
  }
  try {
    TRecords records(options.ReportPath);
    std::optional<TNamedPort> port;
    if (!options.Port.empty()) {
      auto chosen = ChoosePort(options.Port);
      if (const String* problem = std::get_if<String>(&chosen)) return Refuse(*problem);
      port = std::get<TNamedPort>(chosen);
    }
    const TKitFolders folders = KitFoldersOf(options.Folder);
    return options.All ? RunAll(options, folders, records)
                       : RunOne(options, folders, port, records);
  } catch (const std::exception& error) {
    return Refuse(error.what());
  }
}

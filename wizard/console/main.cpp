// upgrader-cli: the upgrader's wizard on a terminal, for machines without a display, for
// unattended runs, and for the workshop and the production line: the ports and their units
// listed, units chosen by port or serial number, several upgraded at once, units plugged in one
// after another, a read-back of the flash, a service record and events for scripts. It builds
// the same main window as the windowed program, one per unit, on the class library's terminal
// backend.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "platform/vcl/terminal/Interrupts.h"
#include "wizard/MainForm.h"
#include "wizard/PackageFolder.h"
#include "wizard/ProgramFolder.h"
#include "wizard/UpgraderMain.h"
#include "wizard/console/BatchRun.h"
#include "wizard/console/CliTerminal.h"
#include "wizard/console/CommandLine.h"
#include "wizard/console/ConsoleWizard.h"
#include "wizard/console/PortChoice.h"
#include "wizard/console/ServiceReport.h"

namespace {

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

int ShowVersions(const TKitFolders& folders) {
  std::printf("upgrader-cli (KORVEL service kit) %s\n", KIT_VERSION);
  if (const auto package = PackageVersionIn(folders)) {
    std::printf("firmware package %s in %sBin/\n", package->c_str(), folders.Package.c_str());
  } else {
    std::printf("no firmware package in %sBin/\n", folders.Package.c_str());
  }
  return 0;
}

// One unit, the window's pages as text: the search finds the first unit that answers (on the
// named port only, with --port), the question asks whether to upgrade it.
int RunOne(const TCliOptions& options, const TKitFolders& folders,
           const std::optional<TNamedPort>& port, TServiceRecords& records) {
  auto backend = std::make_unique<TCliTerminal>(TTerminalOptions{0, 1, options.AssumeYes, {}});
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
  wizard.Force = options.Force;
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
  const TKitFolders folders = KitFoldersOf(options.Folder);
  if (parsed.Action == TParsedCommandLine::TAction::Version) return ShowVersions(folders);
  try {
    TServiceRecords records(options.ReportPath);
    auto chosen = ChoosePorts(options.Ports);
    if (const String* problem = std::get_if<String>(&chosen)) return Refuse(*problem);
    const std::vector<TNamedPort>& ports = std::get<std::vector<TNamedPort>>(chosen);
    if (options.List) return RunList(options, folders, ports, records);
    if (options.Batch()) return RunBatch(options, folders, ports, records);
    return RunOne(options, folders,
                  ports.empty() ? std::nullopt : std::optional<TNamedPort>(ports.front()), records);
  } catch (const std::exception& error) {
    return Refuse(error.what());
  }
}

#include "wizard/console/BatchRun.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "package/ImageFile.h"
#include "package/PackageLocation.h"
#include "package/PackageVersion.h"
#include "platform/vcl/terminal/Interrupts.h"
#include "platform/vcl/terminal/TerminalScreen.h"
#include "wizard/UpgraderMain.h"
#include "wizard/console/BatchView.h"
#include "wizard/console/CliTerminal.h"
#include "wizard/console/JsonEvents.h"
#include "wizard/console/PortSurvey.h"
#include "wizard/console/PortWatch.h"
#include "wizard/console/UnitBatch.h"
#include "wizard/console/UnitChoice.h"
#include "wizard/console/UnitLines.h"
#include "wizard/console/VersionOrder.h"

namespace {

using TStep = TUnitBatch::TUnit::TStep;

bool IsYes(const String& answer) {
  String word;
  for (char c : answer) {
    if (c == ' ' || c == '\t') continue;
    word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return word == "y" || word == "yes";
}

String Units(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " unit" : " units");
}

// The ports to look at: those named, or every present one (serial numbers may be anywhere).
std::vector<TPresentPort> PortsToSearch(const TCliOptions& options,
                                        const std::vector<TNamedPort>& named) {
  if (named.empty() || !options.SerialNumbers.empty()) return PresentSerialPorts();
  std::vector<TPresentPort> ports;
  for (const TNamedPort& port : named) ports.push_back({port.Number, port.DevicePath});
  return ports;
}

String Searching(const TCliOptions& options, const std::vector<TNamedPort>& named) {
  if (named.empty() || !options.SerialNumbers.empty()) return "Searching every serial port ...";
  String ports;
  for (const TNamedPort& port : named) {
    ports += (ports.empty() ? "" : ", ") + String("COM") + std::to_string(port.Number);
  }
  return "Searching " + ports + " ...";
}

TChoiceRules RulesOf(const TCliOptions& options, const std::vector<TNamedPort>& named) {
  TChoiceRules rules;
  rules.Every = options.All || options.Wait || options.List;
  for (const TNamedPort& port : named) rules.Ports.push_back(port.Number);
  rules.SerialNumbers = options.SerialNumbers;
  return rules;
}

TUnitRecord RecordOf(const TFoundUnit& unit, const std::optional<String>& package) {
  TUnitRecord record;
  record.Port = unit.Port;
  record.DevicePath = unit.DevicePath;
  record.ByIdPath = unit.ById;
  record.Bootloader = unit.Bootloader;
  TakeProbeAnswer(record, unit.Answer);
  record.PackageVersion = package.value_or("");
  return record;
}

TUnitRecord MissingRecord(const TMissingUnit& missing, const std::optional<String>& package) {
  TUnitRecord record;
  record.Answered = false;
  record.Port = missing.Port.value_or(0);
  record.SerialNumber = missing.SerialNumber;
  record.PackageVersion = package.value_or("");
  record.Outcome = TUnitOutcome::NotFound;
  record.Message = missing.Reason;
  return record;
}

std::size_t Count(const std::vector<TUnitRecord>& records, TUnitOutcome outcome) {
  return static_cast<std::size_t>(std::count_if(
      records.begin(), records.end(),
      [&](const TUnitRecord& record) { return record.Outcome == outcome; }));
}

nlohmann::ordered_json CountsOf(const std::vector<TUnitRecord>& records) {
  nlohmann::ordered_json counts;
  counts["units"] = records.size();
  for (TUnitOutcome outcome : {TUnitOutcome::Upgraded, TUnitOutcome::Failed, TUnitOutcome::Current,
                               TUnitOutcome::Newer, TUnitOutcome::Stopped,
                               TUnitOutcome::Declined, TUnitOutcome::NotFound}) {
    counts[OutcomeName(outcome)] = Count(records, outcome);
  }
  return counts;
}

// 1 when a unit was not upgraded for a reason that needs looking at, 3 when nothing needed to
// be done, 0 when units were upgraded and the others were current.
int ExitStatusOf(const std::vector<TUnitRecord>& records, bool waited) {
  for (TUnitOutcome bad : {TUnitOutcome::Failed, TUnitOutcome::Stopped, TUnitOutcome::Declined,
                           TUnitOutcome::NotFound}) {
    if (Count(records, bad) > 0) return 1;
  }
  if (Count(records, TUnitOutcome::Upgraded) > 0) return 0;
  return records.empty() && !waited ? 1 : kNothingToDo;
}

bool ByPort(const TUnitRecord& a, const TUnitRecord& b) {
  // Units named by a serial number that did not answer have no port: they come last.
  const int x = a.Port == 0 ? 256 : a.Port;
  const int y = b.Port == 0 ? 256 : b.Port;
  return x < y;
}

class TBatchRun {
 public:
  TBatchRun(const TCliOptions& options, const TKitFolders& folders, std::vector<TNamedPort> named,
            TServiceRecords& records, std::unique_ptr<TCliTerminal> backend)
      : options_(options),
        folders_(folders),
        named_(std::move(named)),
        records_(records),
        package_(PackageVersionIn(folders)),
        rules_(RulesOf(options, named_)),
        terminal_(*backend),
        application_(std::move(backend)),
        batch_(application_, BatchEvents()),
        view_(options.Json ? 2 : 1, batch_, {std::nullopt, options.Quiet, options.Wait}),
        answerable_(!options.AssumeYes) {
    application_.Title = kUpgraderTitle;
    batch_.FreeDoneWindows = options.Wait;
    if (options.Json) json_.emplace(1);
    terminal_.OnBox = [this](const TMessageBoxRequest& box) -> std::optional<int> {
      return batch_.ShowBox(box);
    };
  }

  int Run();

 private:
  enum class TPhase { Confirming, Running, AskingToStop };

  TUnitBatch::TEvents BatchEvents();
  void Tell(const TSkippedPort& port);
  void Found(const TUnitRecord& unit, TVersionState state);
  void Take(const TFoundUnit& unit);
  void Ended(const TUnitRecord& record);
  void UnitDone(const TUnitBatch::TUnit& unit);
  void Box(const TUnitBatch::TUnit* unit, const TMessageBoxRequest& box);
  String Question() const;
  void Ask();
  void Begin(bool confirmed, bool typed);
  void Stop(bool typed);
  void Interrupted(TInterrupt interrupt);
  void Typed(const String& line);
  void InputEnded();
  void Arrived(const TFoundUnit& unit);
  // The unit on `port` is left as it is, or its run is over: while it stays, it is not taken
  // again.
  void Remember(std::uint8_t port, const std::optional<String>& serial);
  void WatchForUnits();
  bool Over() const;
  void EndIfOver();
  int Finish();

  const TCliOptions& options_;
  const TKitFolders& folders_;
  std::vector<TNamedPort> named_;
  TServiceRecords& records_;
  std::optional<String> package_;
  TChoiceRules rules_;
  TCliTerminal& terminal_;
  TApplication application_;
  TUnitBatch batch_;
  TBatchView view_;
  std::optional<TJsonEvents> json_;
  std::optional<TPortWatch> watch_;
  std::vector<TPresentPort> searched_;
  std::vector<TUnitRecord> ended_;     // every unit's final record, as they ended
  std::vector<TMissingUnit> missing_;  // named units that did not answer at the first search
  // The units of the first search remembered before the watch begins, by port.
  std::map<std::uint8_t, std::optional<String>> known_;
  TPhase phase_ = TPhase::Confirming;
  // Questions need an answer that can still come: not with --yes, nor once the input ended.
  bool answerable_;
  bool asked_ = false;
  std::size_t taken_ = 0;  // units taken, counted for --wait=N
  std::optional<TLineReader> answers_;
  std::optional<TInterrupts> interrupts_;
};

TUnitBatch::TEvents TBatchRun::BatchEvents() {
  TUnitBatch::TEvents events;
  events.Progress = [this](const TUnitBatch::TUnit& unit) {
    view_.Progress(unit);
    if (json_) json_->Unit(unit);
  };
  events.Looked = [this] { view_.Refresh(); };
  events.Box = [this](const TUnitBatch::TUnit* unit, const TMessageBoxRequest& box) {
    Box(unit, box);
  };
  events.Done = [this](const TUnitBatch::TUnit& unit) { UnitDone(unit); };
  return events;
}

void TBatchRun::Tell(const TSkippedPort& port) {
  view_.Message(port.Message);
  if (json_) json_->Skipped(port);
}

void TBatchRun::Found(const TUnitRecord& unit, TVersionState state) {
  view_.Message(FoundLine(unit, state));
  if (json_) json_->Found(unit, state);
}

void TBatchRun::Ended(const TUnitRecord& record) {
  ended_.push_back(record);
  records_.Write(record);
  if (json_) json_->Summary(record);
  // A production line hears of each unit as it ends; a batch at its end.
  if (options_.Wait) view_.Important(SummaryLine(record));
}

void TBatchRun::UnitDone(const TUnitBatch::TUnit& unit) {
  if (json_) json_->Unit(unit);
  view_.Progress(unit);
  Ended(unit.Record);
  view_.Refresh();
  Remember(unit.Record.Port, unit.Record.SerialNumber);
  EndIfOver();
}

void TBatchRun::Box(const TUnitBatch::TUnit* unit, const TMessageBoxRequest& box) {
  String text = box.Text;
  std::replace(text.begin(), text.end(), '\n', ' ');
  view_.Message((unit != nullptr ? UnitName(unit->Record) + ": " : String()) + box.Caption + ": " +
                text);
  const bool yesNo = (box.Flags & MB_TYPEMASK) == MB_YESNO;
  if (json_) json_->Box(unit != nullptr ? &unit->Record : nullptr, box.Caption, box.Text,
                        yesNo ? "Yes" : "OK");
}

// A unit taken by the run: one on the package's version (or a newer one) is left as it is
// unless --force; the others get a window, whose Yes is pressed at once once the run is past
// its question.
void TBatchRun::Take(const TFoundUnit& found) {
  TUnitRecord record = RecordOf(found, package_);
  if (options_.WaitUnits && taken_ >= static_cast<std::size_t>(*options_.WaitUnits)) {
    TSkippedPort passed;
    passed.Port = found.Port;
    passed.DevicePath = found.DevicePath;
    passed.Reason = TSkippedPort::TReason::NotChosen;
    passed.Message = UnitName(record) + ": skipped: --wait=" +
                     std::to_string(*options_.WaitUnits) + " has its units.";
    Tell(passed);
    Remember(found.Port, record.SerialNumber);
    return;
  }
  ++taken_;
  const TVersionState state = CompareVersions(record.VersionBefore, package_);
  if (!options_.Force && (state == TVersionState::Current || state == TVersionState::Newer)) {
    record.Outcome = state == TVersionState::Current ? TUnitOutcome::Current : TUnitOutcome::Newer;
    Ended(record);
    Remember(found.Port, record.SerialNumber);
  } else {
    TUnitBatch::TUnit& unit = batch_.Add(folders_, options_.Verify, found);
    if (phase_ != TPhase::Confirming) batch_.Begin(unit);
  }
  if (options_.WaitUnits && taken_ >= static_cast<std::size_t>(*options_.WaitUnits) && watch_) {
    watch_->Stop();
  }
}

String TBatchRun::Question() const {
  std::size_t ready = 0;
  String downgrades;
  for (const auto& unit : batch_.Units()) {
    if (unit->Step != TStep::Ready) continue;
    ++ready;
    if (CompareVersions(unit->Record.VersionBefore, package_) != TVersionState::Newer) continue;
    downgrades += (downgrades.empty() ? "" : ", ") + UnitName(unit->Record) + " from " +
                  *unit->Record.VersionBefore;
  }
  const String package = package_.value_or("?");
  if (!downgrades.empty()) downgrades = " (a downgrade for " + downgrades + ")";
  if (!options_.Wait) return "Upgrade " + Units(ready) + " to firmware " + package + downgrades + "?";
  String question = ready == 0 ? String("Upgrade every unit plugged in from now on")
                               : "Upgrade " + Units(ready) +
                                     " found now, and every unit plugged in from now on,";
  question += " to firmware " + package + downgrades;
  if (options_.WaitUnits) question += ", " + Units(*options_.WaitUnits) + " in all";
  if (options_.Force) question += " (units newer than the package are downgraded)";
  return question + "?";
}

void TBatchRun::Ask() {
  asked_ = true;
  view_.Ask(Question() + " [Yes/No] ");
  answers_.emplace(0, [this](const String& line) { Typed(line); }, [this] { InputEnded(); });
}

// Both end the open question; `typed` says that a typed answer did.
void TBatchRun::Begin(bool confirmed, bool typed) {
  phase_ = TPhase::Running;
  view_.Release(typed);
  if (json_ && asked_) {
    json_->Question(Question(), typed ? std::optional<bool>(confirmed) : std::nullopt);
  }
  if (!confirmed) {
    batch_.Decline();
    EndIfOver();
    return;
  }
  batch_.Begin();
  if (options_.Wait) WatchForUnits();
  EndIfOver();
}

void TBatchRun::Stop(bool typed) {
  phase_ = TPhase::Running;
  view_.Release(typed);
  if (watch_) watch_->Stop();
  view_.Message(batch_.Upgrading() ? "Stopping every upgrade at its next step ..."
                                   : "No more units are taken.");
  batch_.StopAll();
  EndIfOver();
}

void TBatchRun::Interrupted(TInterrupt interrupt) {
  // Nothing is at stake before the upgrades begin: the program ends as it always did.
  if (phase_ == TPhase::Confirming) TInterrupts::Die(interrupt);
  if (interrupt == TInterrupt::CtrlC && answerable_ && phase_ == TPhase::Running &&
      batch_.Upgrading()) {
    phase_ = TPhase::AskingToStop;
    view_.Ask("Stop every upgrade? The units would be left in their bootloader. [Yes/No] ");
    return;
  }
  Stop(false);
}

void TBatchRun::Typed(const String& line) {
  if (phase_ == TPhase::Confirming) return Begin(IsYes(line), true);
  if (phase_ != TPhase::AskingToStop) return;
  if (IsYes(line)) return Stop(true);
  phase_ = TPhase::Running;
  view_.Release(true);
}

void TBatchRun::InputEnded() {
  // No answer can come any more: the upgrades are not begun, and a question to stop is taken
  // as asked.
  answerable_ = false;
  if (phase_ == TPhase::Confirming) return Begin(false, false);
  if (phase_ == TPhase::AskingToStop) Stop(false);
}

void TBatchRun::Arrived(const TFoundUnit& found) {
  const TUnitRecord record = RecordOf(found, package_);
  Found(record, CompareVersions(record.VersionBefore, package_));
  if (auto passed = PassOver(found, rules_)) {
    Tell(*passed);
    Remember(found.Port, record.SerialNumber);
    return;
  }
  Take(found);
}

void TBatchRun::Remember(std::uint8_t port, const std::optional<String>& serial) {
  if (watch_) {
    watch_->Done(port, serial);
  } else {
    known_[port] = serial;
  }
}

void TBatchRun::WatchForUnits() {
  std::vector<std::uint8_t> taken;
  for (const auto& unit : batch_.Units()) {
    if (unit->Step != TStep::Done) taken.push_back(unit->Record.Port);
  }
  TPortWatch::TEvents events;
  events.Arrived = [this](const TFoundUnit& unit) { Arrived(unit); };
  events.LeftAlone = [this](const TSkippedPort& port) { Tell(port); };
  // Units named by serial number may come on any port.
  watch_.emplace(application_, events,
                 options_.SerialNumbers.empty() ? named_ : std::vector<TNamedPort>());
  watch_->Start(searched_, taken, known_);
  if (options_.WaitUnits && taken_ >= static_cast<std::size_t>(*options_.WaitUnits)) {
    watch_->Stop();
  } else {
    view_.Message("Waiting for units; Ctrl-C ends.");
  }
}

bool TBatchRun::Over() const {
  if (phase_ == TPhase::Confirming) return false;
  return batch_.Done() && !(watch_ && watch_->Watching());
}

void TBatchRun::EndIfOver() {
  if (Over()) application_.Terminate();
}

int TBatchRun::Run() {
  if (!package::MeasureImageFile(package::UpgraderImagePath(folders_.Package))) {
    view_.Important("No firmware package was found in " + folders_.Package +
                    "Bin/; nothing was upgraded.");
    if (json_) json_->End(CountsOf(ended_), kUsageError);
    return kUsageError;
  }
  interrupts_.emplace([this](TInterrupt interrupt) { Interrupted(interrupt); },
                      [this] { view_.Resized(); });
  view_.Message(Searching(options_, named_));
  searched_ = PortsToSearch(options_, named_);
  const TSurvey survey = SurveyPorts(searched_, false);
  for (const TSkippedPort& skipped : survey.Skipped) Tell(skipped);
  const TChoice choice = ChooseUnits(survey, rules_);
  for (const TFoundUnit& unit : survey.Found) {
    const TUnitRecord record = RecordOf(unit, package_);
    Found(record, CompareVersions(record.VersionBefore, package_));
  }
  for (const TSkippedPort& passed : choice.Passed) Tell(passed);
  for (const TFoundUnit& unit : survey.Found) {
    if (PassOver(unit, rules_)) Remember(unit.Port, SerialNumberOf(unit));
  }
  missing_ = choice.Missing;
  // A production line waits for the units it names.
  if (!options_.Wait) {
    for (const TMissingUnit& missing : missing_) Ended(MissingRecord(missing, package_));
  }
  for (const TFoundUnit& unit : choice.Chosen) Take(unit);
  const bool ready = std::any_of(batch_.Units().begin(), batch_.Units().end(),
                                 [](const auto& unit) { return unit->Step == TStep::Ready; });
  if (ready || options_.Wait) {
    if (options_.AssumeYes) {
      Begin(true, true);
    } else {
      Ask();
    }
  } else {
    phase_ = TPhase::Running;
  }
  if (!Over()) application_.Run();
  return Finish();
}

int TBatchRun::Finish() {
  answers_.reset();
  watch_.reset();
  view_.Close();
  if (options_.Wait) {
    for (const TMissingUnit& missing : missing_) {
      const bool came = std::any_of(ended_.begin(), ended_.end(), [&](const TUnitRecord& record) {
        return (missing.Port && record.Port == *missing.Port) ||
               (missing.SerialNumber && record.SerialNumber == missing.SerialNumber);
      });
      if (!came) Ended(MissingRecord(missing, package_));
    }
  }
  if (ended_.empty() && !options_.Wait) {
    view_.Important("No transponder was found on any serial port; nothing was upgraded.");
  } else {
    if (!options_.Wait) {
      if (!options_.Quiet) view_.Important("");
      std::vector<TUnitRecord> records = ended_;
      std::stable_sort(records.begin(), records.end(), ByPort);
      for (const TUnitRecord& record : records) view_.Important(SummaryLine(record));
    }
    view_.Important(TotalLine(ended_));
  }
  const int status = std::max(ExitStatusOf(ended_, options_.Wait), records_.ExitStatus());
  if (json_) json_->End(CountsOf(ended_), status);
  return status;
}

}  // namespace

std::optional<String> PackageVersionIn(const TKitFolders& Folders) {
  package::VersionText text{};
  if (!package::ReadPackageVersion(package::UpgraderIndexPath(Folders.Package),
                                   package::kPackageKey, text)) {
    return std::nullopt;
  }
  String version = package::VersionTextString(text);
  while (!version.empty() && (version.back() == '\n' || version.back() == '\r')) version.pop_back();
  return version;
}

int RunBatch(const TCliOptions& Options, const TKitFolders& Folders,
             const std::vector<TNamedPort>& Ports, TServiceRecords& Records) {
  auto backend = std::make_unique<TCliTerminal>(
      TTerminalOptions{0, Options.Json ? 2 : 1, Options.AssumeYes, {}});
  TBatchRun run(Options, Folders, Ports, Records, std::move(backend));
  return run.Run();
}

int RunList(const TCliOptions& Options, const TKitFolders& Folders,
            const std::vector<TNamedPort>& Ports, TServiceRecords& Records) {
  const std::optional<String> package = PackageVersionIn(Folders);
  TTerminalScreen people(Options.Json ? 2 : 1, false);
  std::optional<TJsonEvents> json;
  if (Options.Json) json.emplace(1);
  if (!package) {
    people.WriteLine("No firmware package was found in " + Folders.Package +
                     "Bin/: the units' versions are not compared with one.");
  }
  const TSurvey survey = SurveyPorts(PortsToSearch(Options, Ports), true);
  const TChoice choice = ChooseUnits(survey, RulesOf(Options, Ports));
  // One line for each port, in the order of the ports.
  std::vector<std::pair<int, std::function<void()>>> lines;
  for (const TFoundUnit& unit : choice.Chosen) {
    TUnitRecord record = RecordOf(unit, package);
    record.Outcome = TUnitOutcome::Listed;
    lines.emplace_back(unit.Port, [&, record] {
      const TVersionState state = CompareVersions(record.VersionBefore, package);
      people.WriteLine(ListedLine(record, state));
      if (json) json->Found(record, state);
      Records.Write(record);
    });
  }
  std::vector<TSkippedPort> skipped = survey.Skipped;
  skipped.insert(skipped.end(), choice.Passed.begin(), choice.Passed.end());
  for (const TSkippedPort& port : skipped) {
    lines.emplace_back(port.Port, [&, port] {
      people.WriteLine(port.Message);
      if (json) json->Skipped(port);
    });
  }
  std::stable_sort(lines.begin(), lines.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& line : lines) line.second();
  for (const TMissingUnit& missing : choice.Missing) {
    const TUnitRecord record = MissingRecord(missing, package);
    people.WriteLine(SummaryLine(record));
    if (json) json->Summary(record);
    Records.Write(record);
  }
  people.WriteLine(Units(choice.Chosen.size()) + " found; " + std::to_string(skipped.size()) +
                   (skipped.size() == 1 ? " port" : " ports") + " without a unit to take.");
  int status = choice.Chosen.empty() ? kNothingToDo : 0;
  if (!choice.Missing.empty()) status = 1;
  status = std::max(status, Records.ExitStatus());
  if (json) {
    nlohmann::ordered_json counts;
    counts["found"] = choice.Chosen.size();
    counts["skipped"] = skipped.size();
    json->End(counts, status);
  }
  return status;
}

#include "wizard/console/UnitBatch.h"

#include <algorithm>
#include <optional>
#include <tuple>
#include <utility>

#include "comm/Comm.h"

namespace {

constexpr unsigned kLookIntervalMs = 100;

int FirstButton(UINT flags) { return (flags & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK; }

}  // namespace

// While it lives, the code that runs is the unit's: a box shown meanwhile is its box.
class TUnitBatch::TCurrent {
 public:
  TCurrent(TUnitBatch& batch, TUnit& unit)
      : batch_(batch), previous_(std::exchange(batch.current_, &unit)) {}
  ~TCurrent() { batch_.current_ = previous_; }
  TCurrent(const TCurrent&) = delete;
  TCurrent& operator=(const TCurrent&) = delete;

 private:
  TUnitBatch& batch_;
  TUnit* previous_;
};

TUnitBatch::TUnitBatch(TApplication& Application, TEvents Events)
    : application_(Application),
      events_(std::move(Events)),
      looker_(std::make_unique<TTimer>(nullptr)) {
  looker_->Enabled = false;
  looker_->Interval = kLookIntervalMs;
  looker_->OnTimer = [this](TObject*) { Look(); };
}

TUnitBatch::TUnit& TUnitBatch::Add(const TKitFolders& Folders, bool Verify,
                                   const TFoundUnit& Unit) {
  units_.push_back(std::make_unique<TUnit>());
  shown_.emplace_back(-1, -1, String());
  TUnit& unit = *units_.back();
  Build(unit, Unit, Folders, Verify);
  return unit;
}

void TUnitBatch::Prepare(const TKitFolders& Folders, bool Verify,
                         const std::vector<TFoundUnit>& Units) {
  for (const TFoundUnit& found : Units) Add(Folders, Verify, found);
}

void TUnitBatch::Build(TUnit& unit, const TFoundUnit& found, const TKitFolders& folders,
                       bool verify) {
  unit.Record.Port = found.Port;
  unit.Record.DevicePath = found.DevicePath;
  unit.Record.ByIdPath = found.ById;
  unit.Record.VerifyAsked = verify;
  TakeProbeAnswer(unit.Record, found.Answer);
  {
    TCurrent current(*this, unit);
    unit.Form = TObject::Create<TFormMain>(&application_, folders.Program, folders.Package);
  }
  TFormMain& form = *unit.Form;
  unit.Record.PackageVersion = PackageVersionOf(form);
  form.Upgrade.Verify = verify;
  form.Upgrade.SearchPort = found.Port;
  form.Upgrade.PausesOnLoop = true;
  form.Upgrade.Unattended = true;
  form.Upgrade.Probe = [port = found.Port, answer = found.Answer](int asked) {
    return asked == port ? std::optional<discovery::ProbeAnswer>(answer) : std::nullopt;
  };
  // The steps run as the unit's code; an exception from one goes to the standard box, as from
  // any timer, but as the unit's box.
  const TNotifyEvent step = form.TimerCopyFileProgressCTL->OnTimer;
  form.TimerCopyFileProgressCTL->OnTimer = [this, &unit, step,
                                            alive = std::weak_ptr<int>(alive_)](TObject* sender) {
    if (alive.expired()) return step(sender);
    TCurrent current(*this, unit);
    try {
      step(sender);
    } catch (...) {
      application_.HandleException(sender);
    }
  };
  Press(unit, form.SpeedButtonStart);
  if (form.PageIndex == 1) return;
  unit.Record.Message = "The unit no longer answered on COM" + std::to_string(found.Port) + ".";
  Finish(unit, TUnitOutcome::NotFound);
}

void TUnitBatch::Press(TUnit& unit, TControl* button) {
  TCurrent current(*this, unit);
  application_.Dispatch(button, [button] { button->Click(); });
}

// The unit's receive events run as its code too.
void TUnitBatch::WatchPort(TUnit& unit) {
  TComm* port = unit.Form->UpgradePort;
  if (port == nullptr) return;
  const TCommRxCharEvent receive = port->OnRxChar;
  port->OnRxChar = [this, &unit, receive, alive = std::weak_ptr<int>(alive_)](TObject* sender,
                                                                              DWORD count) {
    if (alive.expired()) return receive(sender, count);
    TCurrent current(*this, unit);
    receive(sender, count);
  };
}

void TUnitBatch::Begin() {
  for (const auto& unit : units_) BeginReady(*unit);
  if (Upgrading()) looker_->Enabled = true;
}

void TUnitBatch::Begin(TUnit& Unit) {
  BeginReady(Unit);
  if (Upgrading()) looker_->Enabled = true;
}

void TUnitBatch::BeginReady(TUnit& unit) {
  if (unit.Step != TUnit::TStep::Ready) return;
  Press(unit, unit.Form->SpeedButtonFrmVerWantToContinueYes);
  WatchPort(unit);
  // A port that could not be opened leaves the page without its steps: the unit ends here
  // instead of waiting for ever.
  if (!unit.Form->TimerCopyFileProgressCTL->Enabled) {
    Finish(unit, TUnitOutcome::Failed);
    return;
  }
  unit.Step = TUnit::TStep::Upgrading;
}

void TUnitBatch::Decline() {
  for (const auto& unit : units_) {
    if (unit->Step != TUnit::TStep::Ready) continue;
    Press(*unit, unit->Form->SpeedButtonFrmVerWantToContinueNo);
    Finish(*unit, TUnitOutcome::Declined);
  }
}

void TUnitBatch::StopAll() {
  for (const auto& unit : units_) {
    if (unit->Step == TUnit::TStep::Upgrading) unit->Form->Upgrade.StopRequested = true;
    if (unit->Step != TUnit::TStep::Ready) continue;
    unit->Record.Message = "Stopped on request before its upgrade began; nothing was written.";
    Finish(*unit, TUnitOutcome::Stopped);
  }
}

bool TUnitBatch::Upgrading() const {
  return std::any_of(units_.begin(), units_.end(),
                     [](const auto& unit) { return unit->Step == TUnit::TStep::Upgrading; });
}

bool TUnitBatch::Done() const {
  return std::all_of(units_.begin(), units_.end(),
                     [](const auto& unit) { return unit->Step == TUnit::TStep::Done; });
}

int TUnitBatch::ShowBox(const TMessageBoxRequest& Box) {
  if (current_ != nullptr) current_->LastBox = Box.Text;
  if (events_.Box) events_.Box(current_, Box);
  return FirstButton(Box.Flags);
}

void TUnitBatch::Look() {
  bool changed = false;
  for (std::size_t i = 0; i < units_.size(); ++i) {
    TUnit& unit = *units_[i];
    if (unit.Step != TUnit::TStep::Upgrading) continue;
    TFormMain& form = *unit.Form;
    if (form.SpeedButtonFrmUpgFinish->Enabled) {
      // The port stays open a moment after the finish, for the unit's answer to Reset.
      if (form.UpgradePort != nullptr) continue;
      Press(unit, form.SpeedButtonFrmUpgFinish);
      TakeUpgradeResult(unit.Record, form, TUnitOutcome::Upgraded, unit.LastBox);
      AskVersion(unit);
      changed = true;
      continue;
    }
    if (form.PageIndex == 0) {
      Finish(unit, form.Record.Stopped ? TUnitOutcome::Stopped : TUnitOutcome::Failed);
      changed = true;
      continue;
    }
    std::tuple<std::int32_t, std::int32_t, String> now{PercentOf(unit), ReadBackPercentOf(unit),
                                                       ActivityOf(unit)};
    if (now == shown_[i]) continue;
    shown_[i] = std::move(now);
    changed = true;
    if (events_.Progress) events_.Progress(unit);
  }
  if (changed && events_.Looked) events_.Looked();
}

void TUnitBatch::Finish(TUnit& unit, TUnitOutcome outcome) {
  TakeUpgradeResult(unit.Record, *unit.Form, outcome, unit.LastBox);
  End(unit);
}

void TUnitBatch::AskVersion(TUnit& unit) {
  unit.Step = TUnit::TStep::AskingVersion;
  if (events_.Progress) events_.Progress(unit);
  queries_.Run([this, &unit, port = unit.Record.Port, alive = std::weak_ptr<int>(alive_)] {
    std::optional<String> reply = AskRestartedUnit(port);
    application_.Post([this, &unit, alive, reply = std::move(reply)] {
      if (alive.expired()) return;
      TakeRestartAnswer(unit.Record, reply);
      End(unit);
    });
  });
}

void TUnitBatch::End(TUnit& unit) {
  unit.Step = TUnit::TStep::Done;
  if (events_.Done) events_.Done(unit);
  if (!Upgrading()) looker_->Enabled = false;
  if (FreeDoneWindows && unit.Form != nullptr) {
    unit.Form->Release();
    unit.Form = nullptr;
  }
}

std::int32_t TUnitBatch::PercentOf(const TUnit& unit) {
  switch (unit.Step) {
    case TUnit::TStep::Ready:
      return 0;
    case TUnit::TStep::AskingVersion:
      return 100;
    case TUnit::TStep::Done:
      return unit.Record.Outcome == TUnitOutcome::Upgraded ? 100 : 0;
    case TUnit::TStep::Upgrading:
      break;
  }
  switch (unit.Form->Stage) {
    case StageTransfer:
      return unit.Form->Process.UpgradePercent;
    case StageVerify:
    case StageFinished:
      return 100;
    default:
      return 0;
  }
}

std::int32_t TUnitBatch::ReadBackPercentOf(const TUnit& unit) {
  if (unit.Form == nullptr) return 0;
  if (unit.Form->ReadBack.Result() == engine::ReadBackResult::Passed) return 100;
  return unit.Form->ReadBack.Result() == engine::ReadBackResult::Running
             ? unit.Form->ReadBack.Percent()
             : 0;
}

String TUnitBatch::ActivityOf(const TUnit& unit) {
  switch (unit.Step) {
    case TUnit::TStep::Ready:
      return "found";
    case TUnit::TStep::Upgrading:
      return StageActivity(unit.Form->Stage);
    case TUnit::TStep::AskingVersion:
      return "asking for its new version";
    case TUnit::TStep::Done:
      return OutcomeName(unit.Record.Outcome);
  }
  return {};
}

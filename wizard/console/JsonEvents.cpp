/*
 * Turns the console run's happenings into JSON lines: each event is built as one ordered object
 * and goes out through a single private writer. Fields that describe a unit are taken from its
 * service record's field list, so both outputs name and format them alike. Stage and progress
 * events are worked out by comparison: each look at a unit is held against what was last shown for
 * it, and just the difference is written.
 */
#include "wizard/console/JsonEvents.h"

#include "discovery/BootloaderQuery.h"

namespace {

using Json = nlohmann::ordered_json;

// The name is set first, and ordered_json keeps the order of insertion, so "event" leads the line.
Json Event(const char* name) {
  Json event;
  event["event"] = name;
  return event;
}

// The port and serial number that name the unit in an event.
Json UnitEvent(const char* name, const TUnitRecord* unit) {
  Json event = Event(name);
  // This copy is const, and the library's const operator[] does not add a missing key:
  // RecordFields must supply every name that is looked up here.
  const Json fields = unit != nullptr ? RecordFields(*unit) : Json();
  event["port"] = unit != nullptr ? fields["port"] : Json(nullptr);
  event["serial_number"] = unit != nullptr ? fields["serial_number"] : Json(nullptr);
  return event;
}

// An absent value is written as null, so the key stays in the event.
template <class T>
Json OrNull(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

Json BootloaderOf(const TUnitRecord& unit) {
  if (!unit.Bootloader) return nullptr;
  const discovery::BootloaderProperties& properties = *unit.Bootloader;
  Json bootloader;
  bootloader["version"] = properties.version
                              ? Json(discovery::BootloaderVersionText(*properties.version))
                              : Json(nullptr);
  bootloader["flash_size"] = OrNull(properties.flashSize);
  bootloader["sector_size"] = OrNull(properties.sectorSize);
  bootloader["secured"] = OrNull(properties.secured);
  return bootloader;
}

}  // namespace

String StageName(const TUnitBatch::TUnit& Unit) {
  using TStep = TUnitBatch::TUnit::TStep;
  // The form's stage counts only in the Upgrading step; a stage without a case below ends as the
  // empty name, which Unit passes over.
  if (Unit.Step == TStep::AskingVersion) return "asking_version";
  if (Unit.Step != TStep::Upgrading) return {};
  switch (Unit.Form->Stage) {
    case StagePing:
      return "waiting_for_bootloader";
    case StageGetSectorSize:
      return "reading_sector_size";
    case StageUnlock:
      return "unlocking";
    case StageErase:
      return "erasing";
    case StageWrite:
      return "starting_write";
    case StageTransfer:
      return "writing";
    case StageVerify:
      return "verifying";
    case StageFinished:
      return "restarting";
    case StageFailed:
      return "failing";
  }
  return {};
}

void TJsonEvents::Write(const Json& event) { out_.Write(JsonLine(event) + "\n"); }

void TJsonEvents::Found(const TUnitRecord& Unit, TVersionState State) {
  Json event = Event("found");
  const Json fields = RecordFields(Unit);
  // The fields are copied in two groups because by_id, taken from the record itself, has its place
  // between device and mode.
  for (const char* field : {"port", "device"}) event[field] = fields[field];
  event["by_id"] = OrNull(Unit.ByIdPath);
  for (const char* field : {"mode", "model", "serial_number", "mmsi", "hardware_revision",
                            "version_before", "package_version"}) {
    event[field] = fields[field];
  }
  event["against_package"] = VersionStateName(State);
  event["bootloader"] = BootloaderOf(Unit);
  Write(event);
}

void TJsonEvents::Skipped(const TSkippedPort& Port) {
  Json event = Event("skipped");
  event["port"] = "COM" + std::to_string(Port.Port);
  event["device"] = Port.DevicePath.empty() ? Json(nullptr) : Json(Port.DevicePath);
  event["reason"] = ReasonName(Port.Reason);
  event["pid"] = OrNull(Port.Pid);
  event["program"] = Port.Program.empty() ? Json(nullptr) : Json(Port.Program);
  event["model"] = Port.Model.empty() ? Json(nullptr) : Json(Port.Model);
  event["message"] = Port.Message;
  Write(event);
}

void TJsonEvents::Question(const String& Text, std::optional<bool> Answer) {
  Json event = Event("question");
  event["text"] = Text;
  event["answer"] = Answer ? Json(*Answer ? "yes" : "no") : Json(nullptr);
  Write(event);
}

void TJsonEvents::Percents(const TUnitRecord& record, const char* phase, int& shown, int now) {
  // With shown at 3 and now at 6 this writes 4, 5 and 6. A lower share than before writes nothing
  // and leaves shown as it was, so no percent is repeated; 0 is not written, as shown begins
  // there.
  for (int percent = shown + 1; percent <= now; ++percent) {
    Json event = UnitEvent("progress", &record);
    event["phase"] = phase;
    event["percent"] = percent;
    Write(event);
  }
  if (now > shown) shown = now;
}

void TJsonEvents::Unit(const TUnitBatch::TUnit& Unit) {
  // The first look makes an entry at zero. The key is the unit's address, so a unit must not move
  // in memory while it is being reported.
  TShown& shown = shown_[&Unit];
  const String stage = StageName(Unit);
  // An empty stage is neither written nor remembered: a unit that falls idle and returns to the
  // same stage gives no second event.
  if (!stage.empty() && stage != shown.Stage) {
    shown.Stage = stage;
    Json event = UnitEvent("stage", &Unit.Record);
    event["stage"] = stage;
    Write(event);
  }
  // A unit that ended without an upgrade gets no further percents, while an upgraded one goes on,
  // so that those passed since the last look still come out.
  if (Unit.Step == TUnitBatch::TUnit::TStep::Done &&
      Unit.Record.Outcome != TUnitOutcome::Upgraded) {
    return;
  }
  Percents(Unit.Record, "writing", shown.Written, TUnitBatch::PercentOf(Unit));
  Percents(Unit.Record, "verifying", shown.ReadBack, TUnitBatch::ReadBackPercentOf(Unit));
}

void TJsonEvents::Box(const TUnitRecord* Unit, const String& Caption, const String& Text,
                      const String& Answer) {
  Json event = UnitEvent("box", Unit);
  event["caption"] = Caption;
  event["text"] = Text;
  event["answer"] = Answer;
  Write(event);
}

void TJsonEvents::Summary(const TUnitRecord& Record) {
  Json event = Event("summary");
  event.update(RecordFields(Record));
  Write(event);
}

void TJsonEvents::End(const Json& Counts, int ExitStatus) {
  Json event = Event("end");
  event.update(Counts);
  // Set after the merge, so a count of the same name could not replace the status.
  event["exit_status"] = ExitStatus;
  Write(event);
}

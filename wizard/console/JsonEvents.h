// What --json writes on standard output: one JSON object per line and nothing else, each named
// by its "event", with the service record's names for the unit's fields:
//   found     a unit that answered: port, device, by_id, mode, model, serial_number, mmsi,
//             hardware_revision, version_before, package_version, against_package ("older",
//             "current", "newer", "unknown"), bootloader (its properties, or null)
//   skipped   a port without a unit for the run: port, device, reason, pid, program, model,
//             message
//   question  the question asked before the upgrades begin: text, answer ("yes", "no", null
//             when the input ended)
//   stage     a unit begins something new: port, serial_number, stage
//   progress  every whole percent of a unit's write and read-back: port, serial_number, phase
//             ("writing", "verifying"), percent
//   box       a box that a unit's window showed: port, serial_number, caption, text, answer
//   summary   a unit's run is over: its service record line without time and kit version
//   end       the run is over: the count of each outcome and the exit status
#pragma once

#include <map>
#include <optional>

#include <nlohmann/json.hpp>

#include "platform/vcl/System.h"
#include "platform/vcl/terminal/TerminalOutput.h"
#include "wizard/console/PortSurvey.h"
#include "wizard/console/UnitBatch.h"
#include "wizard/console/UnitRecord.h"
#include "wizard/console/VersionOrder.h"

class TJsonEvents {
 public:
  explicit TJsonEvents(int OutputFd) : out_(OutputFd) {}

  void Found(const TUnitRecord& Unit, TVersionState State);
  void Skipped(const TSkippedPort& Port);
  void Question(const String& Text, std::optional<bool> Answer);
  // The unit's stage and shares, as the batch looks at them: a stage event when it does
  // something new, a progress event for every whole percent passed since the last look.
  void Unit(const TUnitBatch::TUnit& Unit);
  void Box(const TUnitRecord* Unit, const String& Caption, const String& Text,
           const String& Answer);
  void Summary(const TUnitRecord& Record);
  void End(const nlohmann::ordered_json& Counts, int ExitStatus);

 private:
  struct TShown {
    String Stage;
    int Written = 0;
    int ReadBack = 0;
  };

  void Write(const nlohmann::ordered_json& event);
  void Percents(const TUnitRecord& record, const char* phase, int& shown, int now);

  TTerminalOutput out_;
  std::map<const TUnitBatch::TUnit*, TShown> shown_;
};

// The stage of a unit in a stage event: "waiting_for_bootloader", "reading_sector_size",
// "unlocking", "erasing", "starting_write", "writing", "verifying", "restarting", "failing",
// "asking_version"; empty when it does nothing (before Yes, after its end).
String StageName(const TUnitBatch::TUnit& Unit);

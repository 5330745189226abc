#include "wizard/console/UnitRecord.h"

#include <ctime>
#include <thread>
#include <vector>

#include "discovery/ProbeReplies.h"
#include "package/PackageVersion.h"
#include "platform/vcl/terminal/TerminalScreen.h"

namespace {

using namespace std::chrono_literals;

// The fields of "$AIVER,1,1,<seq>,AI,KVL,<mmsi>,<serial>,<model>,<version>,<hw>*hh", counted
// from 0 at "$AIVER".
constexpr std::size_t kMmsiField = 6;
constexpr std::size_t kSerialField = 7;
constexpr std::size_t kModelField = 8;
constexpr std::size_t kHardwareField = 10;
constexpr std::size_t kLongestField = 40;

std::vector<String> VerFields(const String& line) {
  const String sentence = line.substr(0, line.find_first_of("*\r\n"));
  std::vector<String> fields;
  for (std::size_t start = 0;;) {
    const std::size_t comma = sentence.find(',', start);
    fields.push_back(sentence.substr(start, comma == String::npos ? String::npos : comma - start));
    if (comma == String::npos) return fields;
    start = comma + 1;
  }
}

std::optional<String> Field(const std::vector<String>& fields, std::size_t index) {
  if (index >= fields.size() || fields[index].empty()) return std::nullopt;
  return fields[index].substr(0, kLongestField);
}

std::optional<String> VersionOf(const String& verReplyLine) {
  discovery::FieldSplitter splitter;
  return discovery::VersionFromVerReply(verReplyLine, splitter);
}

void TakeIdentity(TUnitRecord& record, const String& verReplyLine, TIdentitySource source) {
  const std::vector<String> fields = VerFields(verReplyLine);
  record.Mmsi = Field(fields, kMmsiField);
  record.SerialNumber = Field(fields, kSerialField);
  record.Model = Field(fields, kModelField);
  record.HardwareRevision = Field(fields, kHardwareField);
  record.IdentityFrom = source;
}

nlohmann::ordered_json OrNull(const std::optional<String>& text) {
  return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

nlohmann::ordered_json OrNull(const String& text) {
  return text.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(text);
}

nlohmann::ordered_json ModeOf(const TUnitRecord& record) {
  if (!record.Answered) return nullptr;
  return record.InBootloader ? "bootloader" : "application";
}

nlohmann::ordered_json IdentitySourceOf(const TUnitRecord& record) {
  switch (record.IdentityFrom) {
    case TIdentitySource::None:
      return nullptr;
    case TIdentitySource::Probe:
      return "probe";
    case TIdentitySource::Restart:
      return "restart";
  }
  return nullptr;
}

String UtcTime(std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

}  // namespace

void TakeProbeAnswer(TUnitRecord& Record, const discovery::ProbeAnswer& Answer) {
  Record.Answered = true;
  Record.InBootloader = Answer.kind == discovery::ProbeAnswer::Kind::PingResponse;
  if (Record.InBootloader) return;
  TakeIdentity(Record, Answer.verReplyLine, TIdentitySource::Probe);
  Record.VersionBefore = VersionOf(Answer.verReplyLine);
}

void TakeRestartAnswer(TUnitRecord& Record, const std::optional<String>& VerReplyLine) {
  if (!VerReplyLine) return;
  // Another unit on the port (this one unplugged, another plugged in) tells nothing of this one.
  const std::optional<String> serial = Field(VerFields(*VerReplyLine), kSerialField);
  if (Record.SerialNumber && serial != Record.SerialNumber) return;
  Record.VersionAfter = VersionOf(*VerReplyLine);
  if (Record.IdentityFrom == TIdentitySource::None) {
    TakeIdentity(Record, *VerReplyLine, TIdentitySource::Restart);
  }
}

String PackageVersionOf(const TFormMain& Form) {
  String version = package::VersionTextString(Form.NewVersionText);
  // The version run ends with the index line's end, which belongs to it.
  while (!version.empty() && (version.back() == '\n' || version.back() == '\r')) version.pop_back();
  return version;
}

void TakeUpgradeResult(TUnitRecord& Record, const TFormMain& Form, TUnitOutcome Outcome,
                       const String& LastBoxText) {
  Record.Outcome = Outcome;
  Record.PackageVersion = PackageVersionOf(Form);
  Record.BytesWritten = Form.Record.BytesWritten;
  if (Form.Record.DataPhaseStart && Form.Record.DataPhaseEnd) {
    Record.DataPhaseSeconds =
        std::chrono::duration<double>(*Form.Record.DataPhaseEnd - *Form.Record.DataPhaseStart)
            .count();
  }
  Record.VerifyAsked = Form.Upgrade.Verify;
  Record.Verification = Form.ReadBack.Result();
  if (Outcome == TUnitOutcome::Upgraded) {
    Record.Message.clear();
  } else if (!Form.Record.FailureReason.empty()) {
    Record.Message = Form.Record.FailureReason;
  } else if (Outcome == TUnitOutcome::Failed) {
    Record.Message = LastBoxText.empty() ? String("The upgrade failed.") : LastBoxText;
  }
}

const char* OutcomeName(TUnitOutcome Outcome) {
  switch (Outcome) {
    case TUnitOutcome::Upgraded:
      return "upgraded";
    case TUnitOutcome::Failed:
      return "failed";
    case TUnitOutcome::Stopped:
      return "stopped";
    case TUnitOutcome::Declined:
      return "declined";
    case TUnitOutcome::NotFound:
      return "not_found";
    case TUnitOutcome::Current:
      return "current";
    case TUnitOutcome::Newer:
      return "newer";
    case TUnitOutcome::Listed:
      return "listed";
  }
  return "";
}

std::optional<const char*> VerificationName(const TUnitRecord& Record) {
  if (!Record.VerifyAsked) return std::nullopt;
  switch (Record.Verification) {
    case engine::ReadBackResult::NotRun:
      return "not_run";
    case engine::ReadBackResult::Running:
      return "incomplete";
    case engine::ReadBackResult::Passed:
      return "passed";
    case engine::ReadBackResult::Failed:
      return "failed";
  }
  return std::nullopt;
}

nlohmann::ordered_json RecordFields(const TUnitRecord& Record) {
  nlohmann::ordered_json fields;
  fields["port"] = Record.Port == 0 ? nlohmann::ordered_json(nullptr)
                                    : nlohmann::ordered_json("COM" + std::to_string(Record.Port));
  fields["device"] = OrNull(Record.DevicePath);
  fields["mode"] = ModeOf(Record);
  fields["model"] = OrNull(Record.Model);
  fields["serial_number"] = OrNull(Record.SerialNumber);
  fields["mmsi"] = OrNull(Record.Mmsi);
  fields["hardware_revision"] = OrNull(Record.HardwareRevision);
  fields["identity_from"] = IdentitySourceOf(Record);
  fields["version_before"] = OrNull(Record.VersionBefore);
  fields["package_version"] = Record.PackageVersion;
  fields["version_after"] = OrNull(Record.VersionAfter);
  fields["bytes_written"] = Record.BytesWritten;
  fields["data_phase_seconds"] = Record.DataPhaseSeconds
                                     ? nlohmann::ordered_json(*Record.DataPhaseSeconds)
                                     : nlohmann::ordered_json(nullptr);
  const auto verification = VerificationName(Record);
  fields["verification"] =
      verification ? nlohmann::ordered_json(*verification) : nlohmann::ordered_json(nullptr);
  fields["outcome"] = OutcomeName(Record.Outcome);
  fields["message"] = OrNull(Record.Message);
  return fields;
}

String JsonLine(const nlohmann::ordered_json& Object) {
  return Object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

String ToReportLine(const TUnitRecord& Record, std::chrono::system_clock::time_point When,
                    const String& KitVersion) {
  nlohmann::ordered_json line;
  line["time"] = UtcTime(When);
  line["kit_version"] = KitVersion;
  line.update(RecordFields(Record));
  return JsonLine(line);
}

String UnitName(const TUnitRecord& Record) {
  const std::optional<String> serial =
      Record.SerialNumber ? std::optional<String>(TTerminalScreen::Printable(*Record.SerialNumber))
                          : std::nullopt;
  if (Record.Port == 0) return serial.value_or("?");
  const String name = "COM" + std::to_string(Record.Port);
  return serial ? name + " " + *serial : name;
}

std::optional<String> AskRestartedUnit(std::uint8_t Port) {
  constexpr int kAttempts = 5;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(1s);
    const auto answer = discovery::ProbeSerialPort(Port);
    if (answer && answer->kind == discovery::ProbeAnswer::Kind::VerReply) {
      return answer->verReplyLine;
    }
  }
  return std::nullopt;
}

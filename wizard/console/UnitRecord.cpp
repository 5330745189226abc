#include "wizard/console/UnitRecord.h"

#include <nlohmann/json.hpp>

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

nlohmann::ordered_json OrNull(const std::optional<String>& text) {
  return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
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
  Record.InBootloader = Answer.kind == discovery::ProbeAnswer::Kind::PingResponse;
  if (Record.InBootloader) return;
  const std::vector<String> fields = VerFields(Answer.verReplyLine);
  Record.Mmsi = Field(fields, kMmsiField);
  Record.SerialNumber = Field(fields, kSerialField);
  Record.Model = Field(fields, kModelField);
  Record.HardwareRevision = Field(fields, kHardwareField);
  discovery::FieldSplitter splitter;
  if (const auto version = discovery::VersionFromVerReply(Answer.verReplyLine, splitter)) {
    Record.VersionBefore = *version;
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

String ToReportLine(const TUnitRecord& Record, std::chrono::system_clock::time_point When,
                    const String& KitVersion) {
  nlohmann::ordered_json line;
  line["time"] = UtcTime(When);
  line["kit_version"] = KitVersion;
  line["port"] = "COM" + std::to_string(Record.Port);
  line["device"] = Record.DevicePath.empty() ? nlohmann::ordered_json(nullptr)
                                             : nlohmann::ordered_json(Record.DevicePath);
  line["mode"] = Record.InBootloader ? "bootloader" : "application";
  line["model"] = OrNull(Record.Model);
  line["serial_number"] = OrNull(Record.SerialNumber);
  line["mmsi"] = OrNull(Record.Mmsi);
  line["hardware_revision"] = OrNull(Record.HardwareRevision);
  line["version_before"] = OrNull(Record.VersionBefore);
  line["package_version"] = Record.PackageVersion;
  line["version_after"] = OrNull(Record.VersionAfter);
  line["bytes_written"] = Record.BytesWritten;
  line["data_phase_seconds"] = Record.DataPhaseSeconds
                                   ? nlohmann::ordered_json(*Record.DataPhaseSeconds)
                                   : nlohmann::ordered_json(nullptr);
  const auto verification = VerificationName(Record);
  line["verification"] =
      verification ? nlohmann::ordered_json(*verification) : nlohmann::ordered_json(nullptr);
  line["outcome"] = OutcomeName(Record.Outcome);
  line["message"] = Record.Message.empty() ? nlohmann::ordered_json(nullptr)
                                           : nlohmann::ordered_json(Record.Message);
  return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

String UnitName(const TUnitRecord& Record) {
  String name = "COM" + std::to_string(Record.Port);
  if (Record.SerialNumber) name += " " + TTerminalScreen::Printable(*Record.SerialNumber);
  return name;
}

std::optional<String> QueryVersionAfter(std::uint8_t Port) {
  constexpr int kAttempts = 5;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(1s);
    const auto answer = discovery::ProbeSerialPort(Port);
    if (!answer || answer->kind != discovery::ProbeAnswer::Kind::VerReply) continue;
    discovery::FieldSplitter splitter;
    return discovery::VersionFromVerReply(answer->verReplyLine, splitter);
  }
  return std::nullopt;
}

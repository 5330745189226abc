#include "sim/Verdict.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "sim/Sha256.h"

namespace sim {
namespace {

nlohmann::ordered_json orNull(const std::optional<double>& value) {
  return value ? nlohmann::ordered_json(*value) : nullptr;
}

std::optional<double> optionalNumber(const nlohmann::json& json) {
  return json.is_null() ? std::nullopt : std::optional<double>(json.get<double>());
}

}  // namespace

Verdict makeVerdict(const TransponderUnit& unit, const std::optional<std::string>& expectedSha256,
                    std::string end) {
  const FlashMemory& flash = unit.flash();
  const UnitCounters& counters = unit.counters();
  Verdict verdict;
  verdict.end = std::move(end);
  verdict.mode = unitModeName(unit.mode());
  verdict.version = unit.version();
  verdict.silent = unit.silent();
  verdict.upgrades = counters.upgrades;
  verdict.bytesWritten = counters.bytesWritten;
  verdict.appStart = flash.layout().appBase;
  verdict.appEnd = flash.programmedEnd();
  verdict.appSha256 = sha256Hex(flash.bytes(verdict.appStart, verdict.appEnd));
  verdict.expectedSha256 = expectedSha256;
  if (expectedSha256) {
    verdict.match = *expectedSha256 == verdict.appSha256;
  }
  verdict.erases = counters.erases;
  verdict.sectorsErased = counters.sectorsErased;
  verdict.resends = counters.hostResends;
  verdict.responsesResent = counters.responsesResent;
  verdict.damagedPackets = counters.damagedPackets;
  verdict.protocolErrors = counters.protocolErrors;
  verdict.badSentences = counters.badSentences;
  verdict.dataPackets = counters.dataPackets;
  return verdict;
}

std::string toJson(const Verdict& verdict) {
  nlohmann::ordered_json json;
  json["end"] = verdict.end;
  json["match"] = verdict.match ? nlohmann::ordered_json(*verdict.match) : nullptr;
  json["mode"] = verdict.mode;
  json["version"] = verdict.version;
  json["upgrades"] = verdict.upgrades;
  json["bytes_written"] = verdict.bytesWritten;
  json["app_start"] = verdict.appStart;
  json["app_end"] = verdict.appEnd;
  json["app_sha256"] = verdict.appSha256;
  json["expected_sha256"] =
      verdict.expectedSha256 ? nlohmann::ordered_json(*verdict.expectedSha256) : nullptr;
  json["erases"] = verdict.erases;
  json["sectors_erased"] = verdict.sectorsErased;
  json["resends"] = verdict.resends;
  json["responses_resent"] = verdict.responsesResent;
  json["damaged_packets"] = verdict.damagedPackets;
  json["protocol_errors"] = verdict.protocolErrors;
  json["bad_sentences"] = verdict.badSentences;
  json["data_packets"] = verdict.dataPackets;
  json["silent"] = verdict.silent;
  const HostTimingFigures& timings = verdict.hostTimings;
  json["host_turnarounds"] = timings.turnarounds;
  json["host_turnaround_median_us"] = orNull(timings.turnaroundMedianUs);
  json["host_turnaround_p99_us"] = orNull(timings.turnaroundP99Us);
  json["data_phase_us"] = orNull(timings.dataPhaseUs);
  return json.dump();
}

Verdict parseVerdict(std::string_view text) {
  try {
    const auto json = nlohmann::json::parse(text);
    Verdict verdict;
    verdict.end = json.at("end").get<std::string>();
    if (!json.at("match").is_null()) {
      verdict.match = json.at("match").get<bool>();
    }
    verdict.mode = json.at("mode").get<std::string>();
    verdict.version = json.at("version").get<std::string>();
    verdict.upgrades = json.at("upgrades").get<std::uint64_t>();
    verdict.bytesWritten = json.at("bytes_written").get<std::uint64_t>();
    verdict.appStart = json.at("app_start").get<std::uint32_t>();
    verdict.appEnd = json.at("app_end").get<std::uint32_t>();
    verdict.appSha256 = json.at("app_sha256").get<std::string>();
    if (!json.at("expected_sha256").is_null()) {
      verdict.expectedSha256 = json.at("expected_sha256").get<std::string>();
    }
    verdict.erases = json.at("erases").get<std::uint64_t>();
    verdict.sectorsErased = json.at("sectors_erased").get<std::uint64_t>();
    verdict.resends = json.at("resends").get<std::uint64_t>();
    verdict.responsesResent = json.at("responses_resent").get<std::uint64_t>();
    verdict.damagedPackets = json.at("damaged_packets").get<std::uint64_t>();
    verdict.protocolErrors = json.at("protocol_errors").get<std::uint64_t>();
    verdict.badSentences = json.at("bad_sentences").get<std::uint64_t>();
    verdict.dataPackets = json.at("data_packets").get<std::uint64_t>();
    verdict.silent = json.at("silent").get<bool>();
    HostTimingFigures& timings = verdict.hostTimings;
    timings.turnarounds = json.at("host_turnarounds").get<std::uint64_t>();
    timings.turnaroundMedianUs = optionalNumber(json.at("host_turnaround_median_us"));
    timings.turnaroundP99Us = optionalNumber(json.at("host_turnaround_p99_us"));
    timings.dataPhaseUs = optionalNumber(json.at("data_phase_us"));
    return verdict;
  } catch (const nlohmann::json::exception& error) {
    throw std::invalid_argument(std::string("not a verdict line: ") + error.what());
  }
}

}  // namespace sim

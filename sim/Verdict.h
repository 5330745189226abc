// What the simulator says about a run when it ends: what reached the flash, whether it is the
// expected image, and what went wrong on the line. Printed as one JSON line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sim/HostTimings.h"
#include "sim/TransponderUnit.h"

namespace sim {

struct Verdict {
  std::string end;      // why the run ended: stopped, input closed, upgrades done, vanished, line lost
  std::string mode;     // application, rebooting, bootloader or gone
  std::string version;  // firmware version installed in the unit
  bool silent = false;  // the stop-answering fault had struck
  std::uint64_t upgrades = 0;
  std::uint64_t bytesWritten = 0;
  // The application image as the flash holds it: from the application base up to one past the
  // highest byte that data packets programmed and no erase has cleared since.
  std::uint32_t appStart = 0;
  std::uint32_t appEnd = 0;
  std::string appSha256;
  std::optional<std::string> expectedSha256;
  std::optional<bool> match;  // absent when no expected image was given
  std::uint64_t erases = 0;
  std::uint64_t sectorsErased = 0;
  std::uint64_t resends = 0;  // packets the host sent again after a Nak or AckAbort
  std::uint64_t responsesResent = 0;
  std::uint64_t damagedPackets = 0;
  std::uint64_t protocolErrors = 0;
  std::uint64_t badSentences = 0;
  std::uint64_t dataPackets = 0;
  // The host's turnarounds and the data phase, on the simulator's clock.
  HostTimingFigures hostTimings;

  // 0 when the flash matches the expected image or none was given, 1 when it does not.
  int exitStatus() const { return match.value_or(true) ? 0 : 1; }
};

Verdict makeVerdict(const TransponderUnit& unit, const std::optional<std::string>& expectedSha256,
                    std::string end);

std::string toJson(const Verdict& verdict);
// Reads a verdict line back; throws std::invalid_argument when it is not one.
Verdict parseVerdict(std::string_view json);

}  // namespace sim

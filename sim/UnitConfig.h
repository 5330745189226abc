// Everything that makes one simulated unit: its flash, key, versions, identity, timing, and the
// fault switches that make it misbehave on purpose.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/AisPositionReport.h"
#include "sim/FlashMemory.h"

namespace sim {

using std::chrono::microseconds;
using std::chrono::milliseconds;

// Which received packets a fault hits: command packets with one tag, or data packets; every one
// of them, or only the n-th (counted from 1 over the whole run).
struct PacketSelector {
  enum class Kind { Command, Data };
  Kind kind = Kind::Command;
  std::uint8_t tag = 0;
  std::optional<std::uint64_t> occurrence;

  bool matches(Kind packetKind, std::uint8_t packetTag, std::uint64_t packetOccurrence) const {
    return kind == packetKind && (kind == Kind::Data || tag == packetTag) &&
           (!occurrence || *occurrence == packetOccurrence);
  }
};

struct FaultSwitches {
  std::vector<PacketSelector> nak;        // answered with Nak instead of Ack and response
  std::vector<PacketSelector> dropAck;    // handled, but the Ack is not sent
  std::optional<std::uint32_t> eraseStatus;   // FlashEraseRegion reports this, erases nothing
  std::optional<std::uint32_t> writeStatus;   // the data phase writes nothing, ends with this
  std::optional<std::uint32_t> writeRefusal;  // WriteMemory is refused with this, no data phase
  std::uint32_t ackAbortEvery = 0;            // AckAbort for every k-th packet of a data phase
  std::optional<std::uint64_t> muteAfter;     // data packets after which the unit falls silent
  std::optional<std::uint64_t> vanishAfter;   // data packets after which the line is closed
  std::size_t noiseBytes = 0;                 // random bytes before each bootloader packet
  // The byte at this offset from the application base is stored with its lowest bit flipped,
  // while the write still reports success.
  std::optional<std::uint32_t> corruptOffset;
  microseconds eraseTimePerSector{0};
  bool ignoreEntry = false;
  bool verWithoutVersion = false;
};

struct UnitConfig {
  FlashLayout flash;
  // The 8 key bytes in the order in which FlashSecurityDisable carries them.
  std::array<std::uint8_t, 8> key{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  std::string version = "1.0.0";
  std::string versionAfter = "1.1.0";
  std::string model = "Q-317";
  std::string serialNumber = "317000001";
  std::string hardwareRevision = "1.0";
  OwnShip ownShip;
  microseconds aisPeriod = milliseconds(1000);  // 0: no own-ship reports
  microseconds rebootTime = milliseconds(300);
  microseconds ackTimeout = milliseconds(1000);
  unsigned ackRetries = 3;
  microseconds packetTimeout = milliseconds(500);
  bool startInBootloader = false;
  std::uint32_t seed = 1;
  FaultSwitches faults;
};

}  // namespace sim

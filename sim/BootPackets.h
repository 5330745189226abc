// Builds the packets the bootloader sends and reads the command packets it receives.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "sim/BootProtocol.h"
#include "sim/SimClock.h"

namespace sim::boot {

Bytes shortPacket(PacketType type);

// 5A A7, protocol version P1.2.0, no options, CRC.
Bytes pingResponse();

// A framed Command packet: tag, flags, reserved 0, parameter count, parameters (little-endian).
Bytes commandPacket(std::uint8_t tag, std::uint8_t flags, std::span<const std::uint32_t> parameters);

// A framed Data packet around `data` (at most kMaxPayload bytes).
Bytes dataPacket(std::span<const std::uint8_t> data);

Bytes genericResponse(std::uint32_t status, std::uint8_t commandTag);

// The answer to ReadMemory: its status and the byte count of the data phase that follows, which
// the flags announce only on success.
Bytes readMemoryResponse(std::uint32_t status, std::uint32_t byteCount);

// With a value on success; a failed query carries the status alone.
Bytes propertyResponse(std::uint32_t status, std::optional<std::uint32_t> value);

struct Command {
  std::uint8_t tag = 0;
  std::uint8_t flags = 0;
  std::vector<std::uint32_t> parameters;
};

// The command in the payload of a framed Command packet, or nothing when the payload is too
// short or its length does not match its parameter count.
std::optional<Command> parseCommand(std::span<const std::uint8_t> payload);

// The region of FlashEraseRegion, WriteMemory and ReadMemory: a start address and a byte count,
// and an optional third parameter, the memory identifier (kInternalMemory when left out).
struct MemoryRegion {
  std::uint32_t start = 0;
  std::uint32_t count = 0;
  std::uint32_t memory = kInternalMemory;
};

// The region the command names, or nothing when it has fewer than two or more than three
// parameters.
std::optional<MemoryRegion> memoryRegionOf(const Command& command);

std::uint32_t readLittleEndian32(std::span<const std::uint8_t> bytes);

}  // namespace sim::boot

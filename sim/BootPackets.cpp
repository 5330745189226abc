/*
 * Serialises outgoing packets into byte vectors and decodes the payload of incoming command
 * packets. The response builders collect their parameters for commandPacket, which lays out the
 * payload and passes it to framedPacket for header and CRC; dataPacket goes to framedPacket
 * directly, while short packets and the ping response have layouts of their own. In the other
 * direction parseCommand checks the shape of a payload and memoryRegionOf interprets its
 * parameters. No state is kept between calls.
 */
#include "sim/BootPackets.h"

#include <stdexcept>

#include "sim/Crc16.h"

namespace sim::boot {
namespace {

void appendLittleEndian32(Bytes& bytes, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) {
    bytes.push_back(static_cast<std::uint8_t>(value >> shift));
  }
}

Bytes framedPacket(PacketType type, std::span<const std::uint8_t> payload) {
  if (payload.size() > kMaxPayload) {
    throw std::length_error("a framed packet carries at most 32 payload bytes");
  }
  Bytes packet{kStartByte, static_cast<std::uint8_t>(type),
               static_cast<std::uint8_t>(payload.size()),
               static_cast<std::uint8_t>(payload.size() >> 8)};
  // The CRC runs over the four header bytes and then the payload, but not over itself, so it has
  // to be computed before its two bytes are appended. A 12-byte Command payload gives 5A A4 0C 00,
  // the CRC low byte first, then the payload: 18 bytes.
  std::uint16_t crc = crc16Xmodem(packet);
  crc = crc16Xmodem(payload, crc);
  packet.push_back(static_cast<std::uint8_t>(crc));
  packet.push_back(static_cast<std::uint8_t>(crc >> 8));
  packet.insert(packet.end(), payload.begin(), payload.end());
  return packet;
}

}  // namespace

Bytes shortPacket(PacketType type) { return {kStartByte, static_cast<std::uint8_t>(type)}; }

Bytes pingResponse() {
  Bytes packet{kStartByte, static_cast<std::uint8_t>(PacketType::PingResponse),
               0x00, 0x02, 0x01, 'P', 0x00, 0x00};
  // There is no length field here: the CRC covers the eight bytes above and follows them, ten
  // bytes in all.
  const std::uint16_t crc = crc16Xmodem(packet);
  packet.push_back(static_cast<std::uint8_t>(crc));
  packet.push_back(static_cast<std::uint8_t>(crc >> 8));
  return packet;
}

Bytes commandPacket(std::uint8_t tag, std::uint8_t flags,
                    std::span<const std::uint32_t> parameters) {
  // Seven parameters fill a frame exactly (4 + 7 * 4 = 32 bytes); an eighth makes framedPacket
  // throw.
  Bytes payload{tag, flags, 0x00, static_cast<std::uint8_t>(parameters.size())};
  for (std::uint32_t parameter : parameters) {
    appendLittleEndian32(payload, parameter);
  }
  return framedPacket(PacketType::Command, payload);
}

Bytes dataPacket(std::span<const std::uint8_t> data) {
  return framedPacket(PacketType::Data, data);
}

Bytes genericResponse(std::uint32_t status, std::uint8_t commandTag) {
  const std::uint32_t parameters[] = {status, commandTag};
  return commandPacket(response::Generic, 0, parameters);
}

Bytes readMemoryResponse(std::uint32_t status, std::uint32_t byteCount) {
  const std::uint32_t parameters[] = {status, byteCount};
  return commandPacket(response::ReadMemory, status == status::Success ? kFlagHasDataPhase : 0,
                       parameters);
}

Bytes propertyResponse(std::uint32_t status, std::optional<std::uint32_t> value) {
  if (!value) {
    const std::uint32_t parameters[] = {status};
    return commandPacket(response::GetProperty, 0, parameters);
  }
  const std::uint32_t parameters[] = {status, *value};
  return commandPacket(response::GetProperty, 0, parameters);
}

// The caller must pass at least four bytes, as the length is not checked. Each byte is widened
// before its shift so that the top one cannot land in the sign bit of an int.
std::uint32_t readLittleEndian32(std::span<const std::uint8_t> bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

std::optional<Command> parseCommand(std::span<const std::uint8_t> payload) {
  if (payload.size() < 4) {
    return std::nullopt;
  }
  const std::size_t count = payload[3];
  // The match is exact, so a count of 2 needs 12 bytes, and the subspans below stay in range.
  if (payload.size() != 4 + 4 * count) {
    return std::nullopt;
  }
  Command command{payload[0], payload[1], {}};
  for (std::size_t i = 0; i < count; ++i) {
    command.parameters.push_back(readLittleEndian32(payload.subspan(4 + 4 * i, 4)));
  }
  return command;
}

std::optional<MemoryRegion> memoryRegionOf(const Command& command) {
  const auto& parameters = command.parameters;
  if (parameters.size() < 2 || parameters.size() > 3) {
    return std::nullopt;
  }
  return MemoryRegion{parameters[0], parameters[1],
                      parameters.size() == 3 ? parameters[2] : kInternalMemory};
}

}  // namespace sim::boot

// Reading the two packets that complete with bytes after the type: the PingResponse (10 bytes)
// and a response of the unit, always taken as its first 18 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace engine {

constexpr std::size_t kPingResponseSize = 10;
constexpr std::size_t kResponseSize = 18;

// The length field that an 18-byte response carries: tag, flags, reserved, count, 2 words.
constexpr std::uint16_t kResponsePayloadLength = 12;

// The CRC of bytes 0 to 7 equals bytes 8 and 9. False for fewer than 10 bytes.
bool PingResponseCrcOk(std::span<const std::uint8_t> packet);

// The CRC over bytes 0 to 3 and the payload equals bytes 4 and 5. Only 18 bytes are collected,
// so a length field other than 12 cannot be verified: such a response counts as damaged.
bool ResponseCrcOk(std::span<const std::uint8_t> packet);

// A Data packet: the CRC over bytes 0 to 3 and the payload that the length field announces
// equals bytes 4 and 5. False when the packet is shorter than it announces.
bool DataPacketCrcOk(std::span<const std::uint8_t> packet);
// The payload of a whole Data packet (empty when it is shorter than it announces).
std::span<const std::uint8_t> DataPayloadOf(std::span<const std::uint8_t> packet);

// Fields of an 18-byte response at their fixed places; 0 for a shorter packet.
std::uint8_t TagOf(std::span<const std::uint8_t> response);
std::uint32_t StatusOf(std::span<const std::uint8_t> response);
// The low byte of parameter 2: the command that a GenericResponse answers.
std::uint8_t AnsweredCommandOf(std::span<const std::uint8_t> response);
// Parameter 2 in full: the property value of a GetPropertyResponse.
std::uint32_t Parameter2Of(std::span<const std::uint8_t> response);

}  // namespace engine

#include "engine/Response.h"

#include "engine/BootPacket.h"
#include "engine/Crc16.h"

namespace engine {
namespace {

constexpr std::size_t kParameter2Offset = kParametersOffset + 4;

bool IsFullResponse(std::span<const std::uint8_t> response) {
  return response.size() >= kResponseSize;
}

}  // namespace

bool PingResponseCrcOk(std::span<const std::uint8_t> packet) {
  if (packet.size() < kPingResponseSize) {
    return false;
  }
  return CalcCrc16(0, packet.data(), 8) == ReadLittleEndian16(&packet[8]);
}

bool ResponseCrcOk(std::span<const std::uint8_t> packet) {
  if (!IsFullResponse(packet) ||
      ReadLittleEndian16(&packet[kLengthOffset]) != kResponsePayloadLength) {
    return false;
  }
  std::uint16_t crc = CalcCrc16(0, packet.data(), kCrcOffset);
  crc = CalcCrc16(crc, &packet[kFramedHeaderSize], kResponsePayloadLength);
  return crc == ReadLittleEndian16(&packet[kCrcOffset]);
}

std::span<const std::uint8_t> DataPayloadOf(std::span<const std::uint8_t> packet) {
  if (packet.size() < kFramedHeaderSize) {
    return {};
  }
  const std::size_t length = ReadLittleEndian16(&packet[kLengthOffset]);
  if (packet.size() != kFramedHeaderSize + length) {
    return {};
  }
  return packet.subspan(kFramedHeaderSize, length);
}

bool DataPacketCrcOk(std::span<const std::uint8_t> packet) {
  if (packet.size() < kFramedHeaderSize ||
      packet.size() != kFramedHeaderSize + ReadLittleEndian16(&packet[kLengthOffset])) {
    return false;
  }
  const auto payload = packet.subspan(kFramedHeaderSize);
  std::uint16_t crc = CalcCrc16(0, packet.data(), kCrcOffset);
  crc = CalcCrc16(crc, payload.data(), static_cast<std::uint32_t>(payload.size()));
  return crc == ReadLittleEndian16(&packet[kCrcOffset]);
}

std::uint8_t TagOf(std::span<const std::uint8_t> response) {
  return IsFullResponse(response) ? response[kTagOffset] : 0;
}

std::uint32_t StatusOf(std::span<const std::uint8_t> response) {
  return IsFullResponse(response) ? ReadLittleEndian32(&response[kParametersOffset]) : 0;
}

std::uint8_t AnsweredCommandOf(std::span<const std::uint8_t> response) {
  return IsFullResponse(response) ? response[kParameter2Offset] : 0;
}

std::uint32_t Parameter2Of(std::span<const std::uint8_t> response) {
  return IsFullResponse(response) ? ReadLittleEndian32(&response[kParameter2Offset]) : 0;
}

}  // namespace engine

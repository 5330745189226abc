// The receiver's parser state, kept between receive events and between upgrades, and the rules
// that say when a packet from the unit is complete.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace engine {

enum class RxState : std::uint8_t {
  WaitStart = 0,  // hunting for the start byte
  WaitType = 1,   // start byte seen; the next byte is the packet type
  Collect = 2,    // collecting the bytes after the type
  Complete = 99,  // a packet is complete and is being handled and logged
};

// Byte 0: the start byte; byte 1: the type; then up to 256 bytes collected after the type.
constexpr std::size_t kRxFrameSize = 258;
constexpr std::int16_t kRxCollectLimit = 256;
using RxFrame = std::array<std::uint8_t, kRxFrameSize>;

struct RxParser {
  RxState state = RxState::WaitStart;
  RxFrame frame{};
  std::int16_t count = 0;  // bytes collected after the type
  // Data packets from the unit (the read-back of its flash) complete once the payload that
  // their length field announces has come; without this they have no completion rule.
  bool completesDataPackets = false;
};

// Frame and count are only ever cleared together.
void ClearRxFrame(RxParser& parser);

// Drops the packet being assembled: frame and count cleared, hunting for a start byte again.
void ResetRxParser(RxParser& parser);

// Ack, Nak and AckAbort: complete with their type byte.
bool IsShortPacketType(std::uint8_t type);

// 0xA4 to 0xA7: bytes follow the type.
bool StartsCollection(std::uint8_t type);

// The number of bytes after the type at which a packet of `type` is complete: 8 for a
// PingResponse, 16 for a response (always read as 18 bytes); 0 when no rule completes it.
std::int16_t CompletionCount(std::uint8_t type);

bool IsCollectionComplete(std::uint8_t type, std::int16_t count);

// The rules above, and for a Data packet under completesDataPackets: complete at 4 bytes (length
// and CRC) plus the announced payload, once the length field has come.
bool IsCollectionComplete(const RxParser& parser);

// A Data packet whose announced payload does not fit the frame: it can never complete.
bool IsDataPacketTooLong(const RxParser& parser);

// A packet without a completion rule (0xA5, 0xA6 from the unit) is given up once the frame
// is full, so collection never runs past it.
bool IsCollectionOverrun(std::int16_t count);

}  // namespace engine

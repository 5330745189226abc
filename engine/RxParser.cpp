#include "engine/RxParser.h"

#include "engine/BootPacket.h"

namespace engine {

void ClearRxFrame(RxParser& parser) {
  parser.frame.fill(0);
  parser.count = 0;
}

void ResetRxParser(RxParser& parser) {
  ClearRxFrame(parser);
  parser.state = RxState::WaitStart;
}

bool IsShortPacketType(std::uint8_t type) {
  return type == Ack || type == Nak || type == AckAbort;
}

bool StartsCollection(std::uint8_t type) { return type >= Command && type <= PingResponse; }

std::int16_t CompletionCount(std::uint8_t type) {
  switch (type) {
    case PingResponse:
      return 8;
    case Command:
      return 16;
    default:
      return 0;
  }
}

bool IsCollectionComplete(std::uint8_t type, std::int16_t count) {
  const std::int16_t target = CompletionCount(type);
  return target > 0 && count == target;
}

namespace {

// The length field and the CRC come before a Data packet's payload.
constexpr std::int16_t kDataHeaderAfterType = 4;

bool IsDataByLength(const RxParser& parser) {
  return parser.completesDataPackets && parser.frame[1] == Data && parser.count >= 2;
}

std::int32_t DataCompletionCount(const RxParser& parser) {
  return kDataHeaderAfterType + ReadLittleEndian16(&parser.frame[kLengthOffset]);
}

}  // namespace

bool IsCollectionComplete(const RxParser& parser) {
  if (IsDataByLength(parser)) return parser.count == DataCompletionCount(parser);
  return IsCollectionComplete(parser.frame[1], parser.count);
}

bool IsDataPacketTooLong(const RxParser& parser) {
  return IsDataByLength(parser) && DataCompletionCount(parser) > kRxCollectLimit;
}

bool IsCollectionOverrun(std::int16_t count) { return count >= kRxCollectLimit; }

}  // namespace engine

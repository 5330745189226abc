#include "engine/FrameAssembler.h"

#include "engine/BootPacket.h"
#include "engine/Response.h"

namespace engine {
namespace {

std::span<const std::uint8_t> CollectedFrame(const RxParser& parser) {
  return std::span<const std::uint8_t>(parser.frame).first(2 + parser.count);
}

RxPacket CompletePacket(RxParser& parser, bool crc_ok) {
  parser.state = RxState::Complete;
  return RxPacket{parser.frame[1], crc_ok, CollectedFrame(parser)};
}

bool CrcOk(std::uint8_t type, std::span<const std::uint8_t> frame) {
  switch (type) {
    case PingResponse:
      return PingResponseCrcOk(frame);
    case Data:
      return DataPacketCrcOk(frame);
    default:
      return ResponseCrcOk(frame);
  }
}

void HuntStart(RxParser& parser, std::uint8_t byte) {
  if (byte != kStartByte) {
    return;
  }
  ClearRxFrame(parser);
  parser.frame[0] = kStartByte;
  parser.state = RxState::WaitType;
}

std::optional<RxPacket> TakeType(RxParser& parser, std::uint8_t type) {
  parser.frame[1] = type;
  if (IsShortPacketType(type)) {
    return CompletePacket(parser, true);
  }
  parser.state = StartsCollection(type) ? RxState::Collect : RxState::WaitStart;
  return std::nullopt;
}

std::optional<RxPacket> Collect(RxParser& parser, std::uint8_t byte) {
  // The state is the caller's plain struct: a count that would write past the frame ends the
  // packet rather than the frame.
  if (parser.count < 0 || IsCollectionOverrun(parser.count)) {
    parser.state = RxState::WaitStart;
    return std::nullopt;
  }
  parser.frame[2 + parser.count] = byte;
  ++parser.count;
  if (IsCollectionComplete(parser)) {
    return CompletePacket(parser, CrcOk(parser.frame[1], CollectedFrame(parser)));
  }
  if (IsCollectionOverrun(parser.count) || IsDataPacketTooLong(parser)) {
    parser.state = RxState::WaitStart;
  }
  return std::nullopt;
}

std::optional<RxPacket> Step(RxParser& parser, std::uint8_t byte) {
  switch (parser.state) {
    case RxState::WaitType:
      return TakeType(parser, byte);
    case RxState::Collect:
      return Collect(parser, byte);
    default:
      HuntStart(parser, byte);
      return std::nullopt;
  }
}

}  // namespace

std::optional<RxPacket> NextRxPacket(ByteRing& ring, RxParser& parser) {
  if (parser.state == RxState::Complete) {
    parser.state = RxState::WaitStart;
  }
  while (!RingEmpty(ring)) {
    if (auto packet = Step(parser, RingGet(ring))) {
      return packet;
    }
  }
  return std::nullopt;
}

}  // namespace engine

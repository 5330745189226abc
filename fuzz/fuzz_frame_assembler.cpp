// The frame assembler over arbitrary bytes in arbitrary pieces, on a ring where earlier events
// left it: the packets reported must match a plain reading of the receiver's rules over the
// whole stream, however the bytes were split into receive events.
//
// The first byte chooses the pieces: up to one read portion of the window each when its top
// bit is set, else 1 to 40 bytes, their sizes drawn from the byte. The second byte places the
// empty ring's indices up to 510 cells before its end, so that short streams wrap around it.
// The rest is the stream.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/BootPacket.h"
#include "engine/FrameAssembler.h"
#include "engine/ReceiverState.h"
#include "engine/Response.h"
#include "fuzz/FuzzCheck.h"

namespace {

// A reported frame is at most a response: start byte, type and 16 bytes.
constexpr std::size_t kLongestReport = engine::kResponseSize;
constexpr std::size_t kShortPieces = 40;

struct Reported {
  std::uint8_t type = 0;
  bool crc_ok = false;
  std::uint8_t length = 0;
  std::array<std::uint8_t, kLongestReport> bytes{};
  bool operator==(const Reported&) const = default;
};

Reported Report(std::uint8_t type, bool crc_ok, std::span<const std::uint8_t> bytes) {
  FUZZ_CHECK(bytes.size() >= 2 && bytes.size() <= kLongestReport);
  Reported report{type, crc_ok, static_cast<std::uint8_t>(bytes.size()), {}};
  std::copy(bytes.begin(), bytes.end(), report.bytes.begin());
  return report;
}

// The window's receiver state, its ring emptied at `start`.
class Receiver {
 public:
  explicit Receiver(std::uint16_t start) {
    engine::RingInit(state_.RxRing, engine::kRxRingCapacity, state_.RxRingStorage.data());
    state_.RxRing.read = state_.RxRing.write = start;
  }

  // One receive event, as the window handles it.
  void Receive(const std::uint8_t* bytes, std::size_t count, std::vector<Reported>& out) {
    auto& ring = state_.RxRing;
    auto& parser = state_.Rx;
    for (std::size_t i = 0; i < count; ++i) engine::RingPut(ring, bytes[i]);
    while (auto packet = engine::NextRxPacket(ring, parser)) {
      FUZZ_CHECK(parser.state == engine::RxState::Complete);
      out.push_back(Report(packet->type, packet->crc_ok, packet->bytes));
    }
    FUZZ_CHECK(engine::RingEmpty(ring));
    FUZZ_CHECK(parser.state != engine::RxState::Complete);
    FUZZ_CHECK(parser.count >= 0 && parser.count <= engine::kRxCollectLimit);
  }

 private:
  engine::ReceiverState state_;
};

// The receiver's rules read straight off the whole stream, without ring or parser state.
void Reference(const std::uint8_t* data, std::size_t size, std::vector<Reported>& out) {
  std::size_t i = 0;
  while (i < size) {
    if (data[i++] != engine::kStartByte || i >= size) continue;
    const std::uint8_t type = data[i++];
    if (type >= engine::Ack && type <= engine::AckAbort) {
      const std::uint8_t frame[] = {engine::kStartByte, type};
      out.push_back(Report(type, true, frame));
      continue;
    }
    if (type < engine::Command || type > engine::PingResponse) continue;
    const std::size_t wanted =
        type == engine::PingResponse ? 8 : type == engine::Command ? 16 : 256;
    if (size - i < wanted) break;
    const std::span<const std::uint8_t> frame(data + i - 2, 2 + wanted);
    i += wanted;
    if (wanted == 256) continue;
    const bool crc_ok = type == engine::PingResponse ? engine::PingResponseCrcOk(frame)
                                                     : engine::ResponseCrcOk(frame);
    out.push_back(Report(type, crc_ok, frame));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t longest_piece = (data[0] & 0x80) != 0 ? engine::kRxReadPortion : kShortPieces;
  std::uint32_t seed = data[0] | 1u;
  const auto start = static_cast<std::uint16_t>(engine::kRxRingCapacity - 1 - 2 * data[1]);
  const std::uint8_t* stream = data + 2;
  const std::size_t length = size - 2;
  // Kept from input to input, so that they do not allocate for every one.
  static std::vector<Reported> received, expected;
  received.clear();
  expected.clear();

  Receiver receiver(start);
  for (std::size_t at = 0; at < length;) {
    seed = seed * 1103515245u + 12345u;
    const std::size_t count = std::min(1 + (seed >> 16) % longest_piece, length - at);
    receiver.Receive(stream + at, count, received);
    at += count;
  }

  Reference(stream, length, expected);
  FUZZ_CHECK(received == expected);
  return 0;
}

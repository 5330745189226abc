// Wire pacing, turnaround latency, output pieces, the host's USB serial adapter and the unit as a
// USB device of its own, on a made-up clock.
#include <gtest/gtest.h>

#include "sim/LineEmulation.h"
#include "tests/sim/HostPackets.h"

namespace simtest {
namespace {

using namespace std::chrono_literals;
using sim::LineEmulation;
using sim::SimTime;

// Writes everything as it becomes writable; returns the times of the writes and their sizes.
std::vector<std::pair<std::chrono::nanoseconds, std::size_t>> drain(LineEmulation& line,
                                                                    SimTime start) {
  std::vector<std::pair<std::chrono::nanoseconds, std::size_t>> writes;
  // written() is what moves the line on: without it the same bytes would stay due and the loop
  // would not end.
  while (auto due = line.nextWritable()) {
    const auto bytes = line.writable(*due);
    EXPECT_FALSE(bytes.empty());
    writes.emplace_back(*due - start, bytes.size());
    line.written(bytes.size());
  }
  return writes;
}

TEST(LineEmulation, WithoutPacingOutputIsWritableAtOnce) {
  LineEmulation line(sim::WireSettings{});
  const SimTime start{1h};
  line.send(makeImage(100), start);
  EXPECT_EQ(line.writable(start).size(), 100U);
  line.written(100);
  EXPECT_TRUE(line.outputEmpty());
  EXPECT_FALSE(line.nextWritable());
}

TEST(LineEmulation, PacesOutputAtTenBitsPerByte) {
  // The settings are given by position: baud, latency, largest output piece, longest pause between
  // pieces, seed. A zero baud, as in the latency and split tests, turns pacing off.
  LineEmulation line(sim::WireSettings{115200, 0us, 0, 0us, 1});
  const SimTime start{1h};
  line.send(makeImage(1152), start);
  // Even the first byte needs its ten bits of wire time, about 87 us, before it may be written.
  EXPECT_TRUE(line.writable(start).empty());
  // 1152 bytes at 11520 bytes per second take 100 ms.
  EXPECT_EQ(line.writable(start + 50ms).size(), 576U);
  line.written(576);
  // What was written is gone, and no further byte is due at the same moment. The byte clock runs
  // on from the send, so the other 576 bytes are due at 100 ms.
  EXPECT_EQ(line.writable(start + 50ms).size(), 0U);
  EXPECT_EQ(line.writable(start + 100ms).size(), 576U);
}

TEST(LineEmulation, LatencyDelaysTheAnswerAndKeepsTheOrder) {
  LineEmulation line(sim::WireSettings{0, 2000us, 0, 0us, 1});
  const SimTime start{1h};
  line.send(Bytes{1, 2}, start);
  line.send(Bytes{3}, start + 1ms);
  EXPECT_TRUE(line.writable(start + 1999us).empty());
  // Each send carries its own 2 ms delay: bytes 1 and 2 are due at 2 ms, byte 3, sent 1 ms later,
  // at 3 ms. The third must not be handed out early with the first two.
  EXPECT_EQ(line.writable(start + 2ms).size(), 2U);
  line.written(2);
  EXPECT_EQ(line.nextWritable(), start + 3ms);
}

TEST(LineEmulation, SplitsOutputIntoSmallPiecesWithPauses) {
  LineEmulation line(sim::WireSettings{0, 0us, 3, 500us, 42});
  const SimTime start{1h};
  const Bytes sent = makeImage(40);
  line.send(sent, start);
  Bytes received;
  SimTime last = start;
  std::size_t writes = 0;
  while (auto due = line.nextWritable()) {
    EXPECT_GE(*due, last);
    // The pauses are drawn at random up to the limit, so the test checks bounds, not exact times.
    // The first piece is measured against the send itself.
    EXPECT_LE(*due - last, 500us);
    const auto piece = line.writable(*due);
    EXPECT_GE(piece.size(), 1U);
    EXPECT_LE(piece.size(), 3U);
    received.insert(received.end(), piece.begin(), piece.end());
    line.written(piece.size());
    last = *due;
    ++writes;
  }
  EXPECT_EQ(received, sent);
  // 40 bytes in pieces of at most 3 need at least 14 writes, since 13 would carry only 39.
  EXPECT_GE(writes, 14U);
}

TEST(LineEmulation, InputArrivesAfterItsWireTime) {
  LineEmulation line(sim::WireSettings{115200, 0us, 0, 0us, 1});
  const SimTime start{1h};
  line.received(makeImage(38), start);
  // Both pieces are handed over at the same instant, but the second has to wait on the wire behind
  // the first: 38 bytes end at about 3299 us, all 40 at about 3472 us.
  line.received(makeImage(2), start);
  ASSERT_TRUE(line.nextArrival());
  const double micros =
      std::chrono::duration<double, std::micro>(*line.nextArrival() - start).count();
  EXPECT_NEAR(micros, 38 * 86.8, 1.0);
  EXPECT_TRUE(line.arrived(start + 3ms).empty());
  // The size here counts pieces as they were received, not bytes: at 3300 us the 38-byte piece is
  // complete and the 2-byte one is not.
  EXPECT_EQ(line.arrived(start + 3300us).size(), 1U);
  EXPECT_EQ(line.arrived(start + 4ms).size(), 1U);
  EXPECT_FALSE(line.nextArrival());
}

TEST(LineEmulation, PacedWritesFollowTheByteClock) {
  LineEmulation line(sim::WireSettings{9600, 0us, 0, 0us, 1});
  const SimTime start{1h};
  line.send(makeImage(3), start);
  const auto writes = drain(line, start);
  ASSERT_EQ(writes.size(), 3U);
  // Ten bits at 9600 baud last 1041666.67 ns, cut to whole nanoseconds per byte. The third byte is
  // therefore due at three times the cut value, 3124998 ns, and not at 3125000 ns.
  EXPECT_EQ(writes[0].first, std::chrono::nanoseconds(1041666));
  EXPECT_EQ(writes[2].first, std::chrono::nanoseconds(3 * 1041666));
}

// ---- the host's USB serial adapter ----

sim::WireSettings Adapter(std::chrono::milliseconds latency, std::uint32_t baud = 115200) {
  sim::WireSettings settings{baud, 0us, 0, 0us, 1};
  // The adapter's latency is set by name after the positional fields, which leave it at its
  // default.
  settings.adapterLatency = latency;
  return settings;
}

// The exact value is 86805.56 ns; it is cut just as the line cuts it, so that the exact
// comparisons below hold.
constexpr std::chrono::nanoseconds kByte115200(86805);  // 10 bits at 115200 baud

TEST(AdapterModel, HoldsAShortReplyForItsLatencyTimer) {
  LineEmulation line(Adapter(16ms));
  const SimTime start{1h};
  line.send(Bytes{0x5A, 0xA1}, start);
  // Both bytes are off the wire after 174 us; the adapter keeps them until 16 ms after the first.
  EXPECT_TRUE(line.writable(start + kByte115200 + 15ms).empty());
  const auto writes = drain(line, start);
  ASSERT_EQ(writes.size(), 1U);
  // The timer starts when the first byte is off the wire, not at the send, and the second byte
  // does not restart it. Both leave together at about 16.087 ms.
  EXPECT_EQ(writes[0].first, kByte115200 + 16ms);
  EXPECT_EQ(writes[0].second, 2U);
}

TEST(AdapterModel, SendsAFullUsbPacketAtOnceAndHoldsTheRest) {
  LineEmulation line(Adapter(16ms));
  const SimTime start{1h};
  const Bytes sent = makeImage(200);
  line.send(sent, start);
  Bytes received;
  std::vector<std::pair<std::chrono::nanoseconds, std::size_t>> writes;
  // The same loop as drain(), written out because the bytes themselves are compared here as well
  // as their times.
  while (auto due = line.nextWritable()) {
    const auto bytes = line.writable(*due);
    received.insert(received.end(), bytes.begin(), bytes.end());
    writes.emplace_back(*due - start, bytes.size());
    line.written(bytes.size());
  }
  EXPECT_EQ(received, sent);
  // 62 data bytes fill a packet: it leaves as its last byte comes off the wire. The 14 bytes
  // left over wait for the timer, which starts with the first of them.
  const std::vector<std::pair<std::chrono::nanoseconds, std::size_t>> expected = {
      {62 * kByte115200, 62}, {124 * kByte115200, 62}, {186 * kByte115200, 62},
      {187 * kByte115200 + 16ms, 14}};
  EXPECT_EQ(writes, expected);
}

TEST(AdapterModel, BytesThatArriveWhileTheTimerRunsJoinTheHeldOnes) {
  // Without pacing a byte reaches the adapter the moment it is sent, which keeps the times round.
  // Byte 1 starts the timer, and byte 2 at 999 us still joins it, so both leave at 1 ms. Byte 3
  // comes exactly at the deadline, starts a new timer and leaves at 2 ms.
  LineEmulation line(Adapter(1ms, 0));
  const SimTime start{1h};
  line.send(Bytes{1}, start);
  line.send(Bytes{2}, start + 999us);
  line.send(Bytes{3}, start + 1ms);  // the timer has run out: the next packet
  const auto writes = drain(line, start);
  const std::vector<std::pair<std::chrono::nanoseconds, std::size_t>> expected = {{1ms, 2},
                                                                                   {2ms, 1}};
  EXPECT_EQ(writes, expected);
}

// ---- the unit as a USB full-speed device ----

sim::WireSettings UsbFullSpeed(std::chrono::microseconds latency = 0us) {
  sim::WireSettings settings{0, latency, 0, 0us, 1};
  settings.model = sim::LineModel::UsbFullSpeed;
  return settings;
}

// On a millisecond of the clock, so that frames end at start + 1 ms, + 2 ms, ...
const SimTime kFrameStart{1h};

TEST(UsbFullSpeedModel, AReplyArrivesWholeAtTheEndOfItsFrame) {
  LineEmulation line(UsbFullSpeed());
  line.send(Bytes{0x5A, 0xA1}, kFrameStart + 300us);
  EXPECT_TRUE(line.writable(kFrameStart + 999us).empty());
  const auto writes = drain(line, kFrameStart);
  const std::vector<std::pair<std::chrono::nanoseconds, std::size_t>> expected = {{1ms, 2}};
  EXPECT_EQ(writes, expected);
}

TEST(UsbFullSpeedModel, AFrameCarriesBulkPacketsOfAtMost64Bytes) {
  LineEmulation line(UsbFullSpeed());
  const Bytes sent = makeImage(200);
  line.send(Bytes(sent.begin(), sent.begin() + 100), kFrameStart);
  line.send(Bytes(sent.begin() + 100, sent.end()), kFrameStart + 999us);
  Bytes received;
  std::vector<std::pair<std::chrono::nanoseconds, std::size_t>> writes;
  while (auto due = line.nextWritable()) {
    const auto bytes = line.writable(*due);
    received.insert(received.end(), bytes.begin(), bytes.end());
    writes.emplace_back(*due - kFrameStart, bytes.size());
    line.written(bytes.size());
  }
  EXPECT_EQ(received, sent);
  const std::vector<std::pair<std::chrono::nanoseconds, std::size_t>> expected = {
      {1ms, 64}, {1ms, 64}, {1ms, 64}, {1ms, 8}};
  EXPECT_EQ(writes, expected);
}

TEST(UsbFullSpeedModel, OutputOfTheNextFrameWaitsForItsEnd) {
  LineEmulation line(UsbFullSpeed(1500us));
  line.send(Bytes{1, 2}, kFrameStart + 100us);  // produced at 1.6 ms: the second frame
  line.send(Bytes{3}, kFrameStart + 600us);     // produced at 2.1 ms: the third
  const auto writes = drain(line, kFrameStart);
  const std::vector<std::pair<std::chrono::nanoseconds, std::size_t>> expected = {{2ms, 2},
                                                                                   {3ms, 1}};
  EXPECT_EQ(writes, expected);
}

TEST(UsbFullSpeedModel, TheHostsBytesReachTheUnitAtOnce) {
  LineEmulation line(UsbFullSpeed());
  line.received(makeImage(38), kFrameStart);
  EXPECT_EQ(line.arrived(kFrameStart).size(), 1U);
}

}  // namespace
}  // namespace simtest

#include "engine/FrameAssembler.h"

#include <gtest/gtest.h>

#include <ostream>

#include <array>
#include <cstdint>
#include <vector>

#include "engine/BootPacket.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

const Bytes kPingResponse{0x5A, 0xA7, 0x00, 0x02, 0x01, 0x50, 0x00, 0x00, 0xAA, 0xEA};
const Bytes kEraseOk{0x5A, 0xA4, 0x0C, 0x00, 0xBA, 0x55, 0xA0, 0x00, 0x00,
                     0x02, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00};
const Bytes kAck{0x5A, 0xA1};

struct Reported {
  std::uint8_t type;
  bool crc_ok;
  Bytes bytes;
};

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// One receive event as the window runs it: put the bytes, then take every packet.
class FrameAssemblerTest : public ::testing::Test {
 protected:
  void SetUp() override { engine::RingInit(ring, kCapacity, storage.data()); }

  std::vector<Reported> Feed(const Bytes& chunk) {
    for (std::uint8_t b : chunk) engine::RingPut(ring, b);
    std::vector<Reported> reported;
    while (auto packet = engine::NextRxPacket(ring, parser)) {
      reported.push_back({packet->type, packet->crc_ok, Bytes(packet->bytes.begin(),
                                                              packet->bytes.end())});
    }
    EXPECT_TRUE(engine::RingEmpty(ring));
    EXPECT_NE(parser.state, engine::RxState::Complete);
    return reported;
  }

  static constexpr std::uint16_t kCapacity = 2048;
  std::array<std::uint8_t, kCapacity> storage{};
  engine::ByteRing ring;
  engine::RxParser parser;
};

struct SplitCase {
  Bytes packet;
  std::size_t split;
};

void PrintTo(const SplitCase& c, std::ostream* out) {
  *out << c.packet.size() << "-byte packet split after " << c.split;
}

class SplitPacket : public FrameAssemblerTest, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(SplitPacket, CountsAsOnePacketWhereverItIsSplit) {
  const auto& [packet, split] = GetParam();
  const auto first = Feed(Bytes(packet.begin(), packet.begin() + split));
  const auto second = Feed(Bytes(packet.begin() + split, packet.end()));
  EXPECT_TRUE(first.empty());
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].type, packet[1]);
  EXPECT_TRUE(second[0].crc_ok);
  EXPECT_EQ(second[0].bytes, packet);
}

std::vector<SplitCase> EverySplit(const Bytes& packet) {
  std::vector<SplitCase> cases;
  for (std::size_t split = 0; split < packet.size(); ++split) cases.push_back({packet, split});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(PingResponse, SplitPacket,
                         ::testing::ValuesIn(EverySplit(kPingResponse)));
INSTANTIATE_TEST_SUITE_P(Response, SplitPacket, ::testing::ValuesIn(EverySplit(kEraseOk)));

TEST_F(FrameAssemblerTest, ResponseInEighteenSingleBytesIsOnePacket) {
  std::vector<Reported> reported;
  for (std::uint8_t b : kEraseOk) {
    for (auto& r : Feed({b})) reported.push_back(r);
  }
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0].bytes, kEraseOk);
}

TEST_F(FrameAssemblerTest, TwoPacketsInOneReadAreReportedInOrderOneAtATime) {
  for (std::uint8_t b : Join({kEraseOk, kAck})) engine::RingPut(ring, b);

  auto first = engine::NextRxPacket(ring, parser);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->type, engine::Command);
  EXPECT_EQ(Bytes(first->bytes.begin(), first->bytes.end()), kEraseOk);
  // The reaction to the first packet runs before a byte of the second is taken.
  EXPECT_EQ(parser.state, engine::RxState::Complete);
  EXPECT_FALSE(engine::RingEmpty(ring));

  auto second = engine::NextRxPacket(ring, parser);
  ASSERT_TRUE(second);
  EXPECT_EQ(Bytes(second->bytes.begin(), second->bytes.end()), kAck);
  EXPECT_FALSE(engine::NextRxPacket(ring, parser));
  EXPECT_EQ(parser.state, engine::RxState::WaitStart);
}

class ShortPacketType : public FrameAssemblerTest,
                        public ::testing::WithParamInterface<std::uint8_t> {};

TEST_P(ShortPacketType, IsCompleteWithItsTypeByte) {
  const auto reported = Feed({0x5A, GetParam()});
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0].type, GetParam());
  EXPECT_TRUE(reported[0].crc_ok);
  EXPECT_EQ(reported[0].bytes, (Bytes{0x5A, GetParam()}));
}

INSTANTIATE_TEST_SUITE_P(AckNakAckAbort, ShortPacketType,
                         ::testing::Values(engine::Ack, engine::Nak, engine::AckAbort));

TEST_F(FrameAssemblerTest, SecondStartByteIsABadTypeAndTheAckBehindItIsDropped) {
  EXPECT_TRUE(Feed({0x5A, 0x5A, 0xA1}).empty());
  EXPECT_EQ(Feed(kAck).size(), 1u);
}

class UnknownType : public FrameAssemblerTest,
                    public ::testing::WithParamInterface<std::uint8_t> {};

TEST_P(UnknownType, IsDroppedAndTheParserHuntsAgain) {
  const auto reported = Feed(Join({{0x5A, GetParam(), 0x01, 0x02}, kAck}));
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0].bytes, kAck);
}

INSTANTIATE_TEST_SUITE_P(OutsideA1ToA7, UnknownType,
                         ::testing::Values(0x00, 0x5B, 0xA0, 0xA8, 0xFF));

TEST_F(FrameAssemblerTest, BytesOutsideAPacketAreDropped) {
  const auto reported = Feed(Join({{0x00, 0xFF, 0xA1, 0xA7, 0x13}, kAck, {0x42}}));
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0].bytes, kAck);
}

class RunawayPacket : public FrameAssemblerTest,
                      public ::testing::WithParamInterface<std::uint8_t> {};

TEST_P(RunawayPacket, IsGivenUpAfterAFullFrameAndNeverReported) {
  // Start bytes inside the collection are data: the Acks among the first 256 bytes vanish.
  Bytes body;
  while (body.size() < 256) body.insert(body.end(), kAck.begin(), kAck.end());
  EXPECT_TRUE(Feed(Join({{0x5A, GetParam()}, body})).empty());
  EXPECT_EQ(parser.state, engine::RxState::WaitStart);
  EXPECT_EQ(parser.count, engine::kRxCollectLimit);

  const auto reported = Feed(kAck);
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0].bytes, kAck);
}

INSTANTIATE_TEST_SUITE_P(DataAndPingFromTheUnit, RunawayPacket,
                         ::testing::Values(engine::Data, engine::Ping));

TEST_F(FrameAssemblerTest, OverrunCountInTheStateNeverWritesPastTheFrame) {
  parser.state = engine::RxState::Collect;
  parser.frame[1] = engine::Data;
  parser.count = engine::kRxCollectLimit;
  EXPECT_EQ(Feed(Join({{0x77}, kAck})).size(), 1u);
}

TEST_F(FrameAssemblerTest, DamagedResponseIsReportedAsSuch) {
  Bytes damaged = kEraseOk;
  damaged[10] = 0x01;  // a failed erase that the line turned into success, or the reverse
  const auto reported = Feed(damaged);
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_FALSE(reported[0].crc_ok);
  EXPECT_EQ(reported[0].bytes, damaged);
}

TEST_F(FrameAssemblerTest, PingResponseWithWrongCrcIsReportedAsSuch) {
  Bytes damaged = kPingResponse;
  damaged[8] = 0x00;
  const auto reported = Feed(damaged);
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_FALSE(reported[0].crc_ok);
}

TEST_F(FrameAssemblerTest, ResetDropsThePacketBeingAssembled) {
  EXPECT_TRUE(Feed(Bytes(kEraseOk.begin(), kEraseOk.begin() + 4)).empty());
  EXPECT_EQ(parser.state, engine::RxState::Collect);
  engine::ResetRxParser(parser);
  EXPECT_EQ(parser.count, 0);
  EXPECT_EQ(parser.frame, engine::RxFrame{});
  EXPECT_TRUE(Feed(Bytes(kEraseOk.begin() + 4, kEraseOk.end())).empty());
  EXPECT_EQ(Feed(kPingResponse).size(), 1u);
}

TEST_F(FrameAssemblerTest, NewStartByteClearsWhatTheLastPacketLeftInTheFrame) {
  Feed(kEraseOk);
  const auto reported = Feed(kAck);
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(parser.count, 0);
  for (std::size_t i = 2; i < parser.frame.size(); ++i) ASSERT_EQ(parser.frame[i], 0) << i;
}

}  // namespace

namespace read_back {

// A Data packet as the unit sends its flash back.
Bytes DataFromUnit(const Bytes& payload) {
  engine::BootPacket area;
  const auto size =
      engine::BuildDataPacket(area, payload.data(), static_cast<std::int32_t>(payload.size()));
  return Bytes(area.begin(), area.begin() + size);
}

TEST_F(FrameAssemblerTest, DataPacketsHaveNoCompletionRuleOutsideAReadBack) {
  const auto reported = Feed(Join({DataFromUnit(Bytes(32, 0x11)), kAck}));
  // The data packet swallows the Ack behind it and is never reported.
  EXPECT_TRUE(reported.empty());
}

TEST_F(FrameAssemblerTest, InAReadBackADataPacketCompletesByItsLength) {
  parser.completesDataPackets = true;
  const Bytes full = DataFromUnit(Bytes(32, 0x11));
  const Bytes last = DataFromUnit(Bytes{1, 2, 3});
  const auto reported = Feed(Join({full, last, kAck}));
  ASSERT_EQ(reported.size(), 3u);
  EXPECT_EQ(reported[0].type, engine::Data);
  EXPECT_TRUE(reported[0].crc_ok);
  EXPECT_EQ(reported[0].bytes, full);
  EXPECT_EQ(reported[1].bytes, last);
  EXPECT_EQ(reported[2].type, engine::Ack);
}

TEST_F(FrameAssemblerTest, InAReadBackADamagedDataPacketIsReportedWithItsCrcWrong) {
  parser.completesDataPackets = true;
  Bytes damaged = DataFromUnit(Bytes(8, 0x22));
  damaged.back() ^= 0x40;
  const auto reported = Feed(damaged);
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_FALSE(reported[0].crc_ok);
}

TEST_F(FrameAssemblerTest, InAReadBackADataPacketLongerThanTheFrameIsDropped) {
  parser.completesDataPackets = true;
  // A length of 253 cannot fit the 256 bytes collected after the type.
  const Bytes tooLong{0x5A, 0xA5, 0xFD, 0x00, 0x00, 0x00, 0x01, 0x02};
  const auto reported = Feed(Join({tooLong, kAck}));
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0].type, engine::Ack);
}

}  // namespace read_back

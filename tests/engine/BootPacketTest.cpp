#include "engine/BootPacket.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cstdint>
#include <numeric>
#include <span>
#include <vector>

#include "engine/Crc16.h"
#include "engine/PacketLog.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Built(const engine::BootPacket& area, std::int32_t size) {
  return Bytes(area.begin(), area.begin() + size);
}

Bytes Command(std::uint8_t tag, std::uint8_t flags, std::span<const std::uint8_t> parameters) {
  engine::BootPacket area = engine::NewCommandArea();
  const std::int32_t size = engine::BuildCommandPacket(
      area, tag, flags, parameters.data(), static_cast<std::int32_t>(parameters.size()));
  return Built(area, size);
}

// CRC over bytes 0 to 3 and the payload, computed apart from the builder.
std::uint16_t FramedCrc(const Bytes& packet) {
  Bytes covered(packet.begin(), packet.begin() + 4);
  covered.insert(covered.end(), packet.begin() + 6, packet.end());
  return engine::CalcCrc16(0, covered.data(), static_cast<std::uint32_t>(covered.size()));
}

TEST(CommandPacket, GetPropertyOfSectorSizeComesOutByteForByte) {
  const Bytes packet = Command(engine::GetProperty, 0,
                               engine::ParameterBytes(engine::kPropertyFlashSectorSize));
  EXPECT_EQ(packet, (Bytes{0x5A, 0xA4, 0x08, 0x00, 0x82, 0x1E, 0x07, 0x00, 0x00, 0x01, 0x05,
                           0x00, 0x00, 0x00}));
  EXPECT_EQ(engine::FormatCommandTxLine(packet),
            "Tx=,5A,A4,08,00,82,1E,07,00,00,01,05,00,00,00");
}

TEST(CommandPacket, ResetWithoutParametersComesOutByteForByte) {
  const Bytes packet = Command(engine::Reset, 0, {});
  EXPECT_EQ(packet, (Bytes{0x5A, 0xA4, 0x04, 0x00, 0x6F, 0x46, 0x0B, 0x00, 0x00, 0x00}));
}

TEST(CommandPacket, FlashEraseRegionComesOutByteForByte) {
  const Bytes packet =
      Command(engine::FlashEraseRegion, 0, engine::ParameterBytes(engine::kImageFlashAddress, 4096));
  EXPECT_EQ(packet, (Bytes{0x5A, 0xA4, 0x0C, 0x00, 0x55, 0xFC, 0x02, 0x00, 0x00, 0x02, 0x00,
                           0xA0, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00}));
}

TEST(CommandPacket, WriteMemoryAnnouncesItsDataPhase) {
  const Bytes packet = Command(engine::WriteMemory, engine::kFlagDataPhase,
                               engine::ParameterBytes(engine::kImageFlashAddress, 10000));
  ASSERT_EQ(packet.size(), 18u);
  EXPECT_EQ(packet[7], 0x01);
  EXPECT_EQ(engine::ReadLittleEndian32(&packet[14]), 10000u);
  EXPECT_EQ(engine::ReadLittleEndian16(&packet[4]), FramedCrc(packet));
}

class FlashSecurityDisablePacket : public ::testing::Test {
 protected:
  const engine::FlashSecurityKey key{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
  const Bytes packet = Command(engine::FlashSecurityDisable, 0, key);
};

TEST_F(FlashSecurityDisablePacket, CarriesTheKeyAsTwoWords) {
  ASSERT_EQ(packet.size(), 18u);
  EXPECT_EQ(engine::ReadLittleEndian16(&packet[2]), 12);
  EXPECT_EQ(packet[6], 0x06);
  EXPECT_EQ(packet[7], 0x00);
  EXPECT_EQ(packet[8], 0x00);
  EXPECT_EQ(packet[9], 2);
  EXPECT_EQ(engine::ReadLittleEndian32(&packet[10]), 0x44332211u);
  EXPECT_EQ(engine::ReadLittleEndian32(&packet[14]), 0x88776655u);
  EXPECT_EQ(engine::ReadLittleEndian16(&packet[4]), FramedCrc(packet));
}

// The CRC is computed over the key, so it would let a guessed key be checked offline: it is
// masked too, and nothing else is.
TEST_F(FlashSecurityDisablePacket, LogLineMasksTheKeyAndItsCrcAndNothingElse) {
  EXPECT_EQ(engine::FormatCommandTxLine(packet),
            "Tx=,5A,A4,0C,00,**,**,06,00,00,02,**,**,**,**,**,**,**,**");
}

class RefusedParameterCount : public ::testing::TestWithParam<std::int32_t> {};

TEST_P(RefusedParameterCount, ReturnsZeroAndLeavesTheAreaUnchanged) {
  engine::BootPacket area = engine::NewCommandArea();
  const engine::BootPacket before = area;
  const std::vector<std::uint8_t> parameters(16, 0xEE);
  EXPECT_EQ(engine::BuildCommandPacket(area, engine::GetProperty, 0, parameters.data(), GetParam()),
            0);
  EXPECT_EQ(area, before);
  EXPECT_EQ(engine::FormatCommandTxLine(Built(area, 0)), "Tx=");
}

INSTANTIATE_TEST_SUITE_P(NotZeroFourOrEight, RefusedParameterCount,
                         ::testing::Values(12, 6, 2, 1, -4, 16));

struct DataCase {
  std::int32_t count;
  std::size_t packet_size;
  std::uint8_t length_low;
};

void PrintTo(const DataCase& c, std::ostream* out) { *out << c.count << " bytes"; }

class DataPacket : public ::testing::TestWithParam<DataCase> {};

TEST_P(DataPacket, FramesThePayloadWithLengthAndCrc) {
  const DataCase& c = GetParam();
  Bytes payload(static_cast<std::size_t>(c.count));
  std::iota(payload.begin(), payload.end(), std::uint8_t{0x40});
  engine::BootPacket area;
  area.fill(0xCC);
  const std::int32_t size = engine::BuildDataPacket(area, payload.data(), c.count);
  ASSERT_EQ(static_cast<std::size_t>(size), c.packet_size);
  const Bytes packet = Built(area, size);
  EXPECT_EQ(packet[0], 0x5A);
  EXPECT_EQ(packet[1], 0xA5);
  EXPECT_EQ(packet[2], c.length_low);
  EXPECT_EQ(packet[3], 0x00);
  EXPECT_EQ(Bytes(packet.begin() + 6, packet.end()), payload);
  EXPECT_EQ(engine::ReadLittleEndian16(&packet[4]), FramedCrc(packet));
  for (std::size_t i = packet.size(); i < area.size(); ++i) {
    ASSERT_EQ(area[i], 0) << "byte " << i << " behind the packet";
  }
}

INSTANTIATE_TEST_SUITE_P(Lengths, DataPacket,
                         ::testing::Values(DataCase{32, 38, 0x20}, DataCase{5, 11, 0x05},
                                           DataCase{1, 7, 0x01}));

TEST(DataPacket, RefusesCountsOutsideOneToThirtyTwo) {
  const Bytes payload(64, 0x77);
  for (std::int32_t count : {0, -1, 33, 254}) {
    engine::BootPacket area;
    area.fill(0xCC);
    EXPECT_EQ(engine::BuildDataPacket(area, payload.data(), count), 0) << count;
    EXPECT_EQ(area, engine::BootPacket{}) << count;
  }
}

TEST(ShortPacket, IsStartByteAndType) {
  EXPECT_EQ(engine::ShortPacket(engine::Ping), (std::array<std::uint8_t, 2>{0x5A, 0xA6}));
  EXPECT_EQ(engine::ShortPacket(engine::Ack), (std::array<std::uint8_t, 2>{0x5A, 0xA1}));
}

}  // namespace

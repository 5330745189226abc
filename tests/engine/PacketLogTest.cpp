#include "engine/PacketLog.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cstdint>
#include <string>
#include <vector>

namespace {

struct RxLineCase {
  std::vector<std::uint8_t> frame;
  std::string expected;
};

void PrintTo(const RxLineCase& c, std::ostream* out) { *out << '"' << c.expected << '"'; }

class RxLine : public ::testing::TestWithParam<RxLineCase> {};

TEST_P(RxLine, ShowsTypeAndCollectedBytes) {
  EXPECT_EQ(engine::FormatRxLine(GetParam().frame), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Examples, RxLine,
    ::testing::Values(
        RxLineCase{{0x5A, 0xA1}, "5A, A1 ="},
        RxLineCase{{0x5A, 0xA7, 0x00, 0x02, 0x01, 0x50, 0x00, 0x00, 0xAA, 0xEA},
                   "5A, A7 =00,02,01,50,00,00,AA,EA,"},
        RxLineCase{{0x5A, 0xA4, 0x0C, 0x00, 0xBA, 0x55, 0xA0, 0x00, 0x00, 0x02, 0x00, 0x00,
                    0x00, 0x00, 0x02, 0x00, 0x00, 0x00},
                   "5A, A4 =0C,00,BA,55,A0,00,00,02,00,00,00,00,02,00,00,00,"},
        // "%X" has no leading zero: a frame cleared to zero shows single digits.
        RxLineCase{{0x00, 0x0A}, "0, A ="}));

TEST(TxLine, MasksExactlyTheGivenPositions) {
  const std::vector<std::uint8_t> packet{0x01, 0x02, 0x03, 0x04, 0x05};
  using Ranges = std::vector<engine::MaskedBytes>;
  EXPECT_EQ(engine::FormatTxLineMasked(packet, Ranges{{1, 2}}), "Tx=,01,**,**,04,05");
  EXPECT_EQ(engine::FormatTxLineMasked(packet, Ranges{{4, 10}}), "Tx=,01,02,03,04,**");
  EXPECT_EQ(engine::FormatTxLineMasked(packet, Ranges{{0, 0}}), "Tx=,01,02,03,04,05");
  EXPECT_EQ(engine::FormatTxLineMasked(packet, Ranges{{0, 1}, {3, 1}}), "Tx=,**,02,03,**,05");
  EXPECT_EQ(engine::FormatTxLine(packet), "Tx=,01,02,03,04,05");
}

TEST(TxLine, ShortPacketThatLooksLikeTheKeyCommandIsShownInFull) {
  // Too short to hold a tag: nothing to mask.
  const std::vector<std::uint8_t> packet{0x5A, 0xA4, 0x0C, 0x00, 0x00, 0x00};
  EXPECT_EQ(engine::FormatCommandTxLine(packet), "Tx=,5A,A4,0C,00,00,00");
}

}  // namespace

// The comparison of a read-back with the image that was written: what passes, and the sentence
// that says where and why it did not.
#include "engine/ReadBack.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

const Bytes kImage = [] {
  Bytes image(100);
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 3 + 1);
  return image;
}();

class ReadBackTest : public ::testing::Test {
 protected:
  ReadBackTest() {
    auto copy = std::make_unique<std::uint8_t[]>(kImage.size());
    std::memcpy(copy.get(), kImage.data(), kImage.size());
    check.Keep(std::move(copy), static_cast<std::int32_t>(kImage.size()), 0xA000);
    check.Begin();
  }

  // The unit's answer, then its flash in packets of 32 bytes.
  void ReadBack(const Bytes& flash) {
    ASSERT_TRUE(check.Answer(0, static_cast<std::uint32_t>(flash.size())));
    for (std::size_t at = 0; at < flash.size(); at += 32) {
      const std::size_t length = std::min<std::size_t>(32, flash.size() - at);
      check.Take(std::span<const std::uint8_t>(flash).subspan(at, length));
    }
  }

  engine::ReadBackCheck check;
};

TEST_F(ReadBackTest, TheSameBytesPass) {
  EXPECT_EQ(check.Result(), engine::ReadBackResult::Running);
  ReadBack(kImage);
  EXPECT_EQ(check.Percent(), 100);
  EXPECT_EQ(check.Finish(0), engine::ReadBackEnd::Passed);
  EXPECT_EQ(check.Result(), engine::ReadBackResult::Passed);
  EXPECT_EQ(check.Problem(), "");
}

TEST_F(ReadBackTest, TheFirstDifferenceIsNamedByAddressAndImageByte) {
  Bytes flash = kImage;
  flash[70] ^= 0x01;
  flash[90] ^= 0xFF;
  ReadBack(flash);
  EXPECT_EQ(check.Finish(0), engine::ReadBackEnd::Failed);
  EXPECT_EQ(check.Result(), engine::ReadBackResult::Failed);
  EXPECT_EQ(check.Problem(),
            "The flash differs from the image at address 0x0000A046 (image byte 70): it holds 0xD2 "
            "where the image has 0xD3.");
}

// Every byte of a packet counts: its first and last, the first of the next packet, and the
// image's last byte, which the last (short) packet carries.
class OneByteDiffers : public ReadBackTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(OneByteDiffers, FailsTheReadBackAtThatByte) {
  const std::size_t offset = GetParam();
  Bytes flash = kImage;
  flash[offset] ^= 0x80;
  ReadBack(flash);
  EXPECT_EQ(check.Finish(0), engine::ReadBackEnd::Failed);
  EXPECT_NE(check.Problem().find("(image byte " + std::to_string(offset) + ")"),
            std::string::npos)
      << check.Problem();
}

INSTANTIATE_TEST_SUITE_P(Engine, OneByteDiffers, ::testing::Values(0, 31, 32, 63, 99));

struct EndCase {
  const char* name;
  std::uint32_t answerStatus;
  std::uint32_t answerCount;
  std::size_t bytesSent;
  std::uint32_t finalStatus;
  const char* problem;
};

void PrintTo(const EndCase& end, std::ostream* out) { *out << end.name; }

class ReadBackEnd : public ReadBackTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(ReadBackEnd, FailsWithItsReason) {
  const EndCase& end = GetParam();
  const bool answered = check.Answer(end.answerStatus, end.answerCount);
  EXPECT_EQ(answered, end.answerStatus == 0 && end.answerCount == kImage.size());
  check.Take(std::span<const std::uint8_t>(kImage).first(end.bytesSent));
  EXPECT_EQ(check.Finish(end.finalStatus), engine::ReadBackEnd::Failed);
  EXPECT_EQ(check.Result(), engine::ReadBackResult::Failed);
  EXPECT_EQ(check.Problem(), end.problem);
}

INSTANTIATE_TEST_SUITE_P(
    Engine, ReadBackEnd,
    ::testing::Values(EndCase{"SecuredFlash", 10001, 0, 0, 0,
                              "The unit refused to read its flash back (status 10001)."},
                      EndCase{"RangeInvalid", 10200, 0, 0, 0,
                              "The unit refused to read its flash back (status 10200)."},
                      EndCase{"OtherByteCount", 0, 64, 0, 0,
                              "The unit offered 64 bytes for a read-back of 100."},
                      EndCase{"FailedAtTheEnd", 0, 100, 100, 10201,
                              "The unit ended the read-back of its flash with status 10201."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReadBackTest, APacketThatCameTwiceHasItReadAgainRatherThanFailed) {
  // The unit sent a packet again for want of the host's Ack: the bytes behind it are shifted.
  ASSERT_TRUE(check.Answer(0, 100));
  const std::span<const std::uint8_t> image(kImage);
  for (const auto piece : {image.subspan(0, 32), image.subspan(0, 32), image.subspan(32, 32),
                           image.subspan(64, 32), image.subspan(96)}) {
    check.Take(piece);
  }
  EXPECT_EQ(check.Finish(0), engine::ReadBackEnd::Again);
  EXPECT_EQ(check.Result(), engine::ReadBackResult::Running);
  EXPECT_FALSE(check.Answered()) << "waits for the answer to a new ReadMemory";
  ReadBack(kImage);
  EXPECT_EQ(check.Finish(0), engine::ReadBackEnd::Passed);
}

TEST_F(ReadBackTest, AByteCountThatStaysOffFailsAfterTheLastAttempt) {
  for (int attempt = 1; attempt < engine::kReadBackAttempts; ++attempt) {
    ASSERT_TRUE(check.Answer(0, 100));
    check.Take(std::span<const std::uint8_t>(kImage).first(64));
    ASSERT_EQ(check.Finish(0), engine::ReadBackEnd::Again) << "attempt " << attempt;
  }
  ASSERT_TRUE(check.Answer(0, 100));
  check.Take(std::span<const std::uint8_t>(kImage).first(64));
  EXPECT_EQ(check.Finish(0), engine::ReadBackEnd::Failed);
  EXPECT_EQ(check.Problem(), "The unit read back 64 of the image's 100 bytes.");
}

TEST_F(ReadBackTest, ASecondAnswerStartsTheComparisonAgain) {
  Bytes wrong = kImage;
  wrong[3] ^= 0x10;
  ASSERT_TRUE(check.Answer(0, 100));
  check.Take(std::span<const std::uint8_t>(wrong).first(40));
  ReadBack(kImage);
  EXPECT_EQ(check.Finish(0), engine::ReadBackEnd::Passed);
}

TEST_F(ReadBackTest, AFailureFromElsewhereEndsItOnce) {
  check.Fail("The unit refused a packet (Nak) while verifying.");
  check.Fail("Another reason.");
  EXPECT_EQ(check.Result(), engine::ReadBackResult::Failed);
  EXPECT_EQ(check.Problem(), "The unit refused a packet (Nak) while verifying.");
  EXPECT_EQ(check.Finish(0), engine::ReadBackEnd::Failed);
}

TEST(ReadBack, WithoutAKeptImageItFailsAtOnce) {
  engine::ReadBackCheck check;
  EXPECT_EQ(check.Result(), engine::ReadBackResult::NotRun);
  check.Begin();
  EXPECT_EQ(check.Result(), engine::ReadBackResult::Failed);
  check.Clear();
  EXPECT_EQ(check.Result(), engine::ReadBackResult::NotRun);
}

}  // namespace

// The image transfer: the pieces that go out at each step, the percentages, resends, and the
// image that is gone or shorter when the transfer starts.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <utility>

#include "tests/wizard/UpgraderFixture.h"

namespace upgrader_test {
namespace {

class StreamingTest : public UpgraderTest {
 protected:
  TFormMain* MakeFormWithImage(std::size_t size) {
    image = ImageBytes(size);
    folder.WriteImage(image);
    return MakeFormOnPort(StageTransfer);
  }

  Bytes Piece(std::size_t from, std::size_t to) const {
    return Bytes(image.begin() + static_cast<std::ptrdiff_t>(from),
                 image.begin() + static_cast<std::ptrdiff_t>(to));
  }

  // The data packet that the step sent, or nothing.
  Bytes Sent() const { return port.ReceiveFor(60ms); }

  Bytes image;
};

TEST_F(StreamingTest, HundredBytesGoOutAs32_32_32_4WithTheirPercentages) {
  MakeFormWithImage(100);
  const std::uint8_t modes[] = {engine::StreamStart, engine::StreamNext, engine::StreamNext,
                                engine::StreamNext};
  const std::size_t starts[] = {0, 32, 64, 96};
  const std::size_t ends[] = {32, 64, 96, 100};
  const std::int32_t percents[] = {0, 32, 64, 96};
  for (int step = 0; step < 4; ++step) {
    form->StreamImage(modes[step]);
    EXPECT_EQ(Sent(), DataPacket(Piece(starts[step], ends[step]))) << "step " << step;
    EXPECT_EQ(form->Process.UpgradePercent, percents[step]);
    EXPECT_NE(form->Transfer.ImageBuffer, nullptr);
  }
  form->StreamImage(engine::StreamNext);
  EXPECT_EQ(Sent(), Bytes{});
  EXPECT_EQ(form->Transfer.ImageBuffer, nullptr);
  EXPECT_EQ(form->Process.UpgradePercent, 96);
}

// The unit's answer to WriteMemory loads the image; its first piece reaches the line only after
// the half-second pause that follows, measured from the answer's arrival to the moment the far
// end of the line had the data packet's first byte.
TEST_F(StreamingTest, TheFirstPieceGoesOutHalfASecondAfterTheImageIsLoaded) {
  MakeFormWithImage(100);
  form->Stage = StageWrite;
  const Bytes ack{0x5A, engine::Ack};
  auto arrival = std::async(std::launch::async, [&] {
    Bytes head = port.Receive(ack.size() + 1, 3s);
    const auto at = std::chrono::steady_clock::now();
    const Bytes rest = port.Receive(DataPacket(Piece(0, 32)).size() - 1, 1s);
    head.insert(head.end(), rest.begin(), rest.end());
    return std::pair{at, head};
  });
  const auto answered = std::chrono::steady_clock::now();
  Receive(GenericResponse(engine::WriteMemory));
  const auto [firstPieceAt, sent] = arrival.get();
  EXPECT_EQ(sent, Join({ack, DataPacket(Piece(0, 32))}));
  EXPECT_GE(firstPieceAt - answered, 500ms);
}

TEST_F(StreamingTest, SixtyFourBytesGoOutInTwoPacketsAndTheThirdStepReleases) {
  MakeFormWithImage(64);
  form->StreamImage(engine::StreamStart);
  EXPECT_EQ(Sent(), DataPacket(Piece(0, 32)));
  form->StreamImage(engine::StreamNext);
  EXPECT_EQ(Sent(), DataPacket(Piece(32, 64)));
  form->StreamImage(engine::StreamNext);
  EXPECT_EQ(Sent(), Bytes{});
  EXPECT_EQ(form->Transfer.ImageBuffer, nullptr);
}

TEST_F(StreamingTest, ResendAfterTheSecondPacketSendsItAgain) {
  MakeFormWithImage(100);
  form->StreamImage(engine::StreamStart);
  form->StreamImage(engine::StreamNext);
  port.Receive(76, 300ms);
  form->StreamImage(engine::StreamResend);
  EXPECT_EQ(Sent(), DataPacket(Piece(32, 64)));
  EXPECT_EQ(form->Transfer.ImagePosition, 64);
  EXPECT_EQ(form->Process.UpgradePercent, 64);
  form->StreamImage(engine::StreamNext);
  EXPECT_EQ(Sent(), DataPacket(Piece(64, 96)));
}

TEST_F(StreamingTest, ResendAfterTheLastPacketCompletesTheTransfer) {
  MakeFormWithImage(40);
  form->StreamImage(engine::StreamStart);
  form->StreamImage(engine::StreamNext);
  port.Receive(38 + 14, 300ms);
  form->StreamImage(engine::StreamResend);
  EXPECT_EQ(Sent(), Bytes{});
  EXPECT_EQ(form->Transfer.ImageBuffer, nullptr);
}

TEST_F(StreamingTest, EmptyImageSendsNothingAndKeepsThePercentage) {
  MakeFormWithImage(0);
  form->Process.UpgradePercent = 17;
  form->StreamImage(engine::StreamStart);
  EXPECT_EQ(Sent(), Bytes{});
  EXPECT_EQ(form->Process.UpgradePercent, 17);
  EXPECT_EQ(form->Transfer.ImageBuffer, nullptr);
  EXPECT_EQ(form->Stage, StageTransfer);
}

TEST_F(StreamingTest, SecondTransferInTheSameRunStartsAfresh) {
  MakeFormWithImage(100);
  form->StreamImage(engine::StreamStart);
  form->StreamImage(engine::StreamNext);
  port.Receive(76, 300ms);
  // The first upgrade ended early: its block is still held until the next start releases it.
  ASSERT_NE(form->Transfer.ImageBuffer, nullptr);
  form->StreamImage(engine::StreamStart);
  EXPECT_EQ(Sent(), DataPacket(Piece(0, 32)));
  EXPECT_EQ(form->Transfer.ImagePosition, 32);
  EXPECT_EQ(form->Process.UpgradePercent, 0);
}

TEST_F(StreamingTest, ImageGoneAtTheStartSendsNothingAndFailsAtTheNextStep) {
  MakeFormWithImage(100);
  std::filesystem::remove(folder.Image());
  form->StreamImage(engine::StreamStart);
  EXPECT_EQ(Sent(), Bytes{});
  EXPECT_EQ(form->Stage, StageFailed);
  EXPECT_EQ(form->Transfer.ImageBuffer, nullptr);
  form->TimerCopyFileProgressCTLTimer(form->TimerCopyFileProgressCTL);
  ASSERT_EQ(headless->Boxes().size(), 1u);
  EXPECT_EQ(headless->Boxes().back().Caption, "Error");
  EXPECT_EQ(form->PageIndex, 0);
}

TEST_F(StreamingTest, ImageShorterThanMeasuredSendsNothingAndFails) {
  MakeFormWithImage(100);
  folder.WriteImage(ImageBytes(60));
  form->StreamImage(engine::StreamStart);
  EXPECT_EQ(Sent(), Bytes{});
  EXPECT_EQ(form->Stage, StageFailed);
  form->StreamImage(engine::StreamNext);
  EXPECT_EQ(Sent(), Bytes{});
}

TEST_F(StreamingTest, ImageGrownSinceStartUpSendsTheMeasuredBytesOnly) {
  MakeFormWithImage(40);
  folder.WriteImage(ImageBytes(100));
  form->StreamImage(engine::StreamStart);
  form->StreamImage(engine::StreamNext);
  EXPECT_EQ(port.ReceiveFor(100ms), Join({DataPacket(Piece(0, 32)), DataPacket(Piece(32, 40))}));
  form->StreamImage(engine::StreamNext);
  EXPECT_EQ(Sent(), Bytes{});
}

}  // namespace
}  // namespace upgrader_test

// What a front end switches on for the window: the read-back of the flash before Reset, the
// pauses that wait on the loop, and the stop at the next step. Each is off in the upgrader.
#include <gtest/gtest.h>

#include <string>

#include "tests/wizard/UpgraderFixture.h"

namespace upgrader_test {
namespace {

const Bytes kAck{0x5A, engine::Ack};
const Bytes kNak{0x5A, engine::Nak};

Bytes Command(std::uint8_t tag, std::initializer_list<std::uint32_t> parameters) {
  engine::BootPacket area = engine::NewCommandArea();
  Bytes bytes;
  for (std::uint32_t parameter : parameters) {
    for (int shift = 0; shift < 32; shift += 8) {
      bytes.push_back(static_cast<std::uint8_t>(parameter >> shift));
    }
  }
  const auto size = engine::BuildCommandPacket(area, tag, 0, bytes.data(),
                                               static_cast<std::int32_t>(bytes.size()));
  return Bytes(area.begin(), area.begin() + size);
}

class WindowOptionsTest : public UpgraderTest {
 protected:
  void Step() { form->TimerCopyFileProgressCTLTimer(form->TimerCopyFileProgressCTL); }

  // A window whose unit has taken the whole image: the final WriteMemory answer comes next.
  void MakeFormAfterTheDataPhase(bool verify, bool pausesOnLoop = false) {
    image = ImageBytes(100);
    folder.WriteImage(image);
    MakeFormOnPort(StageWrite);
    form->Upgrade.Verify = verify;
    form->Upgrade.PausesOnLoop = pausesOnLoop;
    form->Receiver.Rx.completesDataPackets = verify;
    Receive(GenericResponse(engine::WriteMemory));
    if (pausesOnLoop) RunUntil([this] { return form->Transfer.ImagePosition > 0; });
    for (int packet = 0; packet < 4; ++packet) Receive(kAck);
    ASSERT_EQ(form->Transfer.ImagePosition, 100);
    port.ReceiveFor(50ms);
  }

  // The unit's read-back of `flash`: its answer and one data packet per 32 bytes.
  void ReadBack(const Bytes& flash) {
    Receive(Response(engine::ReadMemoryResponse, 0, static_cast<std::uint32_t>(flash.size())));
    for (std::size_t at = 0; at < flash.size(); at += 32) {
      Receive(DataPacket(
          Bytes(flash.begin() + static_cast<std::ptrdiff_t>(at),
                flash.begin() + static_cast<std::ptrdiff_t>(std::min(at + 32, flash.size())))));
    }
  }

  Bytes image;
};

TEST_F(WindowOptionsTest, WithVerifyTheLastWriteAnswerLeadsToTheReadBackNotToReset) {
  MakeFormAfterTheDataPhase(true);
  Receive(GenericResponse(engine::WriteMemory));
  EXPECT_EQ(form->Stage, StageVerify);
  EXPECT_EQ(form->lblUpgradeStatus->Caption(), "Verifying ...");
  EXPECT_EQ(port.ReceiveFor(200ms), kAck);
  Step();
  EXPECT_EQ(port.ReceiveFor(100ms), Command(engine::ReadMemory, {0xA000, 100}));
  Step();
  EXPECT_EQ(port.ReceiveFor(100ms), Command(engine::ReadMemory, {0xA000, 100}))
      << "until the unit answers, every step asks again";
}

TEST_F(WindowOptionsTest, AMatchingReadBackAcknowledgesEachPacketAndThenSendsReset) {
  MakeFormAfterTheDataPhase(true);
  Receive(GenericResponse(engine::WriteMemory));
  port.ReceiveFor(50ms);
  ReadBack(image);
  EXPECT_EQ(port.Receive(10, 300ms), Join({kAck, kAck, kAck, kAck, kAck}));
  EXPECT_EQ(form->ReadBack.Percent(), 100);
  Step();
  EXPECT_EQ(port.ReceiveFor(50ms), Bytes{}) << "no ReadMemory again once it is answered";
  Receive(GenericResponse(engine::ReadMemory));
  EXPECT_EQ(form->Stage, StageFinished);
  EXPECT_EQ(form->ReadBack.Result(), engine::ReadBackResult::Passed);
  EXPECT_EQ(port.ReceiveFor(200ms), Join({kAck, Command(engine::Reset, {})}));
}

TEST_F(WindowOptionsTest, AByteThatDiffersFailsTheUpgradeAndNamesItsAddress) {
  MakeFormAfterTheDataPhase(true);
  Receive(GenericResponse(engine::WriteMemory));
  Bytes flash = image;
  flash[37] ^= 0x01;
  ReadBack(flash);
  Receive(GenericResponse(engine::ReadMemory));
  EXPECT_EQ(form->Stage, StageFailed);
  EXPECT_EQ(form->ReadBack.Result(), engine::ReadBackResult::Failed);
  EXPECT_NE(form->Record.FailureReason.find("at address 0x0000A025 (image byte 37)"),
            std::string::npos)
      << form->Record.FailureReason;
  port.ReceiveFor(200ms);
  Step();
  EXPECT_EQ(form->PageIndex, 0);
  EXPECT_EQ(port.ReceiveFor(100ms), Bytes{}) << "no Reset after a failed read-back";
  ASSERT_EQ(headless->Boxes().size(), 1u);
}

TEST_F(WindowOptionsTest, ARefusedReadBackFailsTheUpgrade) {
  MakeFormAfterTheDataPhase(true);
  Receive(GenericResponse(engine::WriteMemory));
  Receive(Response(engine::ReadMemoryResponse, 10001, 0));
  EXPECT_EQ(form->Stage, StageFailed);
  EXPECT_EQ(form->Record.FailureReason, "The unit refused to read its flash back (status 10001).");
}

TEST_F(WindowOptionsTest, AFinalReadBackStatusOtherThanZeroFailsTheUpgrade) {
  MakeFormAfterTheDataPhase(true);
  Receive(GenericResponse(engine::WriteMemory));
  ReadBack(image);
  Receive(GenericResponse(engine::ReadMemory, 10201));
  EXPECT_EQ(form->Stage, StageFailed);
  EXPECT_EQ(form->ReadBack.Result(), engine::ReadBackResult::Failed);
  EXPECT_EQ(form->Record.FailureReason,
            "The unit ended the read-back of its flash with status 10201.");
  port.ReceiveFor(200ms);
  Step();
  EXPECT_EQ(port.ReceiveFor(100ms), Bytes{}) << "no Reset after a failed read-back";
}

TEST_F(WindowOptionsTest, ADamagedReadBackPacketIsRefusedAndItsResendTaken) {
  MakeFormAfterTheDataPhase(true);
  Receive(GenericResponse(engine::WriteMemory));
  Receive(Response(engine::ReadMemoryResponse, 0, 100));
  port.ReceiveFor(50ms);
  Bytes damaged = DataPacket(Bytes(image.begin(), image.begin() + 32));
  damaged[10] ^= 0x80;
  Receive(damaged);
  EXPECT_EQ(port.Receive(2, 200ms), kNak);
  ReadBack(image);
  Receive(GenericResponse(engine::ReadMemory));
  EXPECT_EQ(form->ReadBack.Result(), engine::ReadBackResult::Passed);
}

TEST_F(WindowOptionsTest, APacketThatCameTwiceHasTheFlashReadBackAgain) {
  MakeFormAfterTheDataPhase(true);
  Receive(GenericResponse(engine::WriteMemory));
  // The first packet comes twice, the unit having missed the Ack of the first copy.
  Receive(Response(engine::ReadMemoryResponse, 0, 100));
  for (std::size_t at : {0, 0, 32, 64, 96}) {
    Receive(DataPacket(
        Bytes(image.begin() + static_cast<std::ptrdiff_t>(at),
              image.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(at + 32, 100)))));
  }
  Receive(GenericResponse(engine::ReadMemory));
  EXPECT_EQ(form->Stage, StageVerify);
  port.ReceiveFor(100ms);
  Step();
  EXPECT_EQ(port.ReceiveFor(100ms), Command(engine::ReadMemory, {0xA000, 100}));
  ReadBack(image);
  Receive(GenericResponse(engine::ReadMemory));
  EXPECT_EQ(form->Stage, StageFinished);
}

TEST_F(WindowOptionsTest, WithoutVerifyDataPacketsFromTheUnitAreNotAnswered) {
  MakeFormAfterTheDataPhase(false);
  Receive(DataPacket(Bytes(image.begin(), image.begin() + 32)));
  EXPECT_EQ(port.ReceiveFor(100ms), Bytes{});
  EXPECT_EQ(form->Stage, StageTransfer);
  EXPECT_EQ(form->Receiver.Rx.state, engine::RxState::Collect) << "it has no completion rule";
}

TEST_F(WindowOptionsTest, PausesOnTheLoopSendResetOnlyOnceTheLoopHasRun) {
  MakeFormAfterTheDataPhase(false, true);
  Receive(GenericResponse(engine::WriteMemory));
  EXPECT_EQ(form->Stage, StageTransfer) << "the stage moves on with the Reset";
  EXPECT_EQ(port.ReceiveFor(30ms), kAck);
  ASSERT_TRUE(RunUntil([this] { return form->Stage == StageFinished; }));
  EXPECT_EQ(port.ReceiveFor(100ms), Command(engine::Reset, {}));
}

TEST_F(WindowOptionsTest, AStopBeforeTheDelayedResetCancelsIt) {
  MakeFormAfterTheDataPhase(false, true);
  Receive(GenericResponse(engine::WriteMemory));
  form->Upgrade.StopRequested = true;
  Step();
  RunUntil([] { return false; }, 200ms);
  EXPECT_EQ(form->PageIndex, 0);
  EXPECT_NE(form->Stage, StageFinished);
}

struct StopCase {
  const char* name;
  UpgradeStage stage;
  bool stops;
  const char* reason;
};

void PrintTo(const StopCase& stop, std::ostream* out) { *out << stop.name; }

class StopAtTheNextStep : public WindowOptionsTest,
                          public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopAtTheNextStep, EndsARunningUpgradeWithoutABox) {
  MakeFormOnPort(GetParam().stage);
  form->TimerCopyFileProgressCTL->Enabled = true;
  form->Upgrade.StopRequested = true;
  Step();
  EXPECT_TRUE(headless->Boxes().empty());
  if (!GetParam().stops) {
    EXPECT_EQ(form->Record.FailureReason, "");
    return;
  }
  EXPECT_EQ(form->PageIndex, 0);
  EXPECT_EQ(form->UpgradePort, nullptr);
  EXPECT_FALSE(form->TimerCopyFileProgressCTL->Enabled());
  EXPECT_EQ(form->Record.FailureReason, GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(
    Engine, StopAtTheNextStep,
    ::testing::Values(
        StopCase{"WaitingForTheBootloader", StagePing, true,
                 "Stopped on request while waiting for the bootloader; nothing was written."},
        StopCase{"Erasing", StageErase, true,
                 "Stopped on request while erasing; the unit was not upgraded and waits in its "
                 "bootloader."},
        StopCase{"Writing", StageTransfer, true,
                 "Stopped on request while writing; the unit was not upgraded and waits in its "
                 "bootloader."},
        StopCase{"Verifying", StageVerify, true,
                 "Stopped on request while verifying; the unit was not upgraded and waits in its "
                 "bootloader."},
        StopCase{"AlreadyFinished", StageFinished, false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The bar shows the share written, which is all of it once the read-back begins: it does not
// fall back to 0%. The read-back's own share is its own.
TEST_F(WindowOptionsTest, TheReadBackLeavesTheBarFullAndCountsItsOwnShare) {
  MakeFormAfterTheDataPhase(true);
  Receive(GenericResponse(engine::WriteMemory));
  EXPECT_EQ(form->ProgressBar2->Position(), 100) << "the whole image is written";
  Receive(Response(engine::ReadMemoryResponse, 0, static_cast<std::uint32_t>(image.size())));
  Receive(DataPacket(Bytes(image.begin(), image.begin() + 32)));
  Step();
  EXPECT_EQ(form->ReadBack.Percent(), 32);
  EXPECT_EQ(form->ProgressBar2->Position(), 100);
  EXPECT_EQ(form->LabelProgressPersent->Caption(), "100%");
}

// A stop in the middle of the write keeps the length of the data phase up to the stop.
TEST_F(WindowOptionsTest, AStopInTheDataPhaseKeepsItsLength) {
  image = ImageBytes(100);
  folder.WriteImage(image);
  MakeFormOnPort(StageWrite);
  form->TimerCopyFileProgressCTL->Enabled = true;
  Receive(GenericResponse(engine::WriteMemory));
  Receive(kAck);
  ASSERT_TRUE(form->Record.DataPhaseStart);
  EXPECT_FALSE(form->Record.DataPhaseEnd);
  form->Upgrade.StopRequested = true;
  Step();
  ASSERT_TRUE(form->Record.Stopped);
  ASSERT_TRUE(form->Record.DataPhaseEnd);
  EXPECT_GE(*form->Record.DataPhaseEnd, *form->Record.DataPhaseStart);
}

}  // namespace
}  // namespace upgrader_test

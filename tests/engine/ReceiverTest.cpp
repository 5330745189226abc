// The packet receiver on the window: assembly across reads, the reaction to every packet by
// stage, the answers on the port and the log lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "tests/wizard/UpgraderFixture.h"

namespace upgrader_test {
namespace {

const Bytes kAck{0x5A, engine::Ack};
const Bytes kNak{0x5A, engine::Nak};
const Bytes kAckAbort{0x5A, engine::AckAbort};
const char* const kPingLine = "5A, A7 =00,02,01,50,00,00,AA,EA,";

class ReceiverTest : public UpgraderTest {
 protected:
  // The log lines added since the window was built (its design line "Memo1" left out).
  std::vector<String> Lines() const {
    auto lines = Log();
    lines.erase(lines.begin());
    return lines;
  }
};

TEST_F(ReceiverTest, PingResponseMovesToTheSectorSizeQueryAndIsLogged) {
  MakeFormOnPort();
  Receive(PingResponse());
  EXPECT_EQ(form->Stage, StageGetSectorSize);
  EXPECT_EQ(Lines(), std::vector<String>{kPingLine});
}

class PingSplit : public ReceiverTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(PingSplit, InTwoPiecesCountsAsOnePacket) {
  MakeFormOnPort();
  const Bytes ping = PingResponse();
  Receive(Bytes(ping.begin(), ping.begin() + GetParam()));
  EXPECT_EQ(form->Stage, StagePing);
  Receive(Bytes(ping.begin() + GetParam(), ping.end()));
  EXPECT_EQ(form->Stage, StageGetSectorSize);
  EXPECT_EQ(Lines(), std::vector<String>{kPingLine});
}

std::string SplitName(const ::testing::TestParamInfo<std::size_t>& info) {
  return "After" + std::to_string(info.param) + "Bytes";
}

INSTANTIATE_TEST_SUITE_P(Anywhere, PingSplit, ::testing::Range<std::size_t>(1, 10), SplitName);

class ResponseSplit : public ReceiverTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(ResponseSplit, InTwoPiecesIsAnsweredOnceWhenComplete) {
  MakeFormOnPort(StageErase);
  const Bytes response = GenericResponse(engine::FlashEraseRegion);
  Receive(Bytes(response.begin(), response.begin() + GetParam()));
  EXPECT_EQ(port.ReceiveFor(30ms), Bytes{});
  Receive(Bytes(response.begin() + GetParam(), response.end()));
  EXPECT_EQ(form->Stage, StageWrite);
  EXPECT_EQ(port.Receive(3, 300ms), kAck);
}

INSTANTIATE_TEST_SUITE_P(Anywhere, ResponseSplit, ::testing::Range<std::size_t>(1, 18), SplitName);

TEST_F(ReceiverTest, ResponseInSingleBytesCountsAsOnePacket) {
  MakeFormOnPort(StageErase);
  for (std::uint8_t byte : GenericResponse(engine::FlashEraseRegion)) Receive({byte});
  EXPECT_EQ(form->Stage, StageWrite);
  EXPECT_EQ(Lines(), std::vector<String>{
                         "5A, A4 =0C,00,BA,55,A0,00,00,02,00,00,00,00,02,00,00,00,"});
}

TEST_F(ReceiverTest, TwoPacketsInOneReadAreHandledAndLoggedInOrder) {
  MakeFormOnPort();
  Receive(Join({PingResponse(), SectorSizeResponse(4096)}));
  EXPECT_EQ(form->Stage, StageUnlock);
  EXPECT_EQ(form->SectorSize, 4096);
  ASSERT_EQ(Lines().size(), 2u);
  EXPECT_EQ(Lines()[0], kPingLine);
  EXPECT_EQ(Lines()[1].substr(0, 8), "5A, A4 =");
}

TEST_F(ReceiverTest, StartByteTwiceThenAckIsDroppedWithoutATrace) {
  MakeFormOnPort(StageTransfer);
  form->StreamImage(engine::StreamStart);
  port.Receive(38, 300ms);
  const auto position = form->Transfer.ImagePosition;
  Receive({0x5A, 0x5A, 0xA1});
  EXPECT_EQ(form->Transfer.ImagePosition, position);
  EXPECT_EQ(port.ReceiveFor(50ms), Bytes{});
  EXPECT_TRUE(Lines().empty());
}

struct ShortCase {
  const char* name;
  Bytes packet;
  UpgradeStage before;
  UpgradeStage after;
  const char* line;
};

void PrintTo(const ShortCase& c, std::ostream* out) { *out << c.name; }

class ShortPacketByStage : public ReceiverTest, public ::testing::WithParamInterface<ShortCase> {};

TEST_P(ShortPacketByStage, MovesTheStageOnlyWhereItShouldAndIsLogged) {
  MakeFormOnPort(GetParam().before);
  Receive(GetParam().packet);
  EXPECT_EQ(form->Stage, GetParam().after);
  EXPECT_EQ(Lines(), std::vector<String>{GetParam().line});
  EXPECT_EQ(port.ReceiveFor(30ms), Bytes{});
}

INSTANTIATE_TEST_SUITE_P(
    Stages, ShortPacketByStage,
    ::testing::Values(ShortCase{"NakInPing", kNak, StagePing, StagePing, "5A, A2 ="},
                      ShortCase{"NakInGetSectorSize", kNak, StageGetSectorSize, StageFailed,
                                "5A, A2 ="},
                      ShortCase{"NakInUnlock", kNak, StageUnlock, StageFailed, "5A, A2 ="},
                      ShortCase{"NakInErase", kNak, StageErase, StageFailed, "5A, A2 ="},
                      ShortCase{"NakInWrite", kNak, StageWrite, StageFailed, "5A, A2 ="},
                      ShortCase{"NakInFinished", kNak, StageFinished, StageFinished, "5A, A2 ="},
                      ShortCase{"NakInFailed", kNak, StageFailed, StageFailed, "5A, A2 ="},
                      ShortCase{"AckInWrite", kAck, StageWrite, StageWrite, "5A, A1 ="},
                      ShortCase{"AckInPing", kAck, StagePing, StagePing, "5A, A1 ="},
                      ShortCase{"AckAbortInErase", kAckAbort, StageErase, StageErase, "5A, A3 ="}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReceiverTest, NakInTheTransferFailsTheUpgrade) {
  MakeFormOnPort(StageTransfer);
  Receive(kNak);
  EXPECT_EQ(form->Stage, StageFailed);
}

TEST_F(ReceiverTest, AckInTheTransferSendsTheNextDataPacketBeforeItsLine) {
  MakeFormOnPort(StageTransfer);
  form->StreamImage(engine::StreamStart);
  port.Receive(38, 300ms);
  Receive(kAck);
  const Bytes image = ImageBytes(100);
  EXPECT_EQ(port.Receive(39, 300ms), DataPacket(Bytes(image.begin() + 32, image.begin() + 64)));
  EXPECT_EQ(Lines(), std::vector<String>{"5A, A1 ="});
}

TEST_F(ReceiverTest, ValidPingResponseInTheEraseStageGoesBackToTheSectorSizeQuery) {
  MakeFormOnPort(StageErase);
  Receive(PingResponse());
  EXPECT_EQ(form->Stage, StageGetSectorSize);
}

TEST_F(ReceiverTest, PingResponseWithAWrongCrcIsLoggedAndChangesNothing) {
  MakeFormOnPort();
  Bytes damaged = PingResponse();
  damaged[9] ^= 0x01;
  Receive(damaged);
  EXPECT_EQ(form->Stage, StagePing);
  EXPECT_EQ(Lines(), std::vector<String>{"5A, A7 =00,02,01,50,00,00,AA,EB,"});
}

class EraseFromAnyStage : public ReceiverTest,
                          public ::testing::WithParamInterface<UpgradeStage> {};

TEST_P(EraseFromAnyStage, SucceededEraseMovesToTheWrite) {
  MakeFormOnPort(GetParam());
  Receive(GenericResponse(engine::FlashEraseRegion, 0));
  EXPECT_EQ(form->Stage, StageWrite);
  EXPECT_TRUE(headless->Boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Stages, EraseFromAnyStage,
                         ::testing::Values(StagePing, StageErase, StageTransfer, StageFailed),
                         [](const auto& info) { return "Stage" + std::to_string(info.param); });

TEST_F(ReceiverTest, FailedEraseShowsFlashRangeInvalidAndFails) {
  MakeFormOnPort(StageErase);
  Receive(GenericResponse(engine::FlashEraseRegion, 10200));
  EXPECT_EQ(form->Stage, StageFailed);
  ASSERT_EQ(headless->Boxes().size(), 1u);
  const THeadlessBox& box = headless->Boxes().back();
  EXPECT_EQ(box.Text, "Flash Range Invalid");
  EXPECT_EQ(box.Caption, "Exit!");
  EXPECT_EQ(box.Buttons, MB_OK);
  EXPECT_EQ(box.Icon, 0u);
  EXPECT_EQ(port.Receive(3, 300ms), kAck);
}

// A key the unit does not take shows as the security status 10001 at the unlock and at the
// erase: the log pane, and the failure's reason, point at the key in the settings file. Other
// statuses get no such hint.
struct SecurityCase {
  const char* name;
  UpgradeStage stage;
  std::uint8_t command;
  std::uint32_t status;
  UpgradeStage after;
  const char* logLine;  // the hint's line in the log pane, or null
  const char* reason;   // the failure's reason, or null
};

void PrintTo(const SecurityCase& c, std::ostream* out) { *out << c.name; }

class SecurityStatus : public ReceiverTest, public ::testing::WithParamInterface<SecurityCase> {};

TEST_P(SecurityStatus, PointsAtTheKeyOnlyForASecurityRefusal) {
  const SecurityCase& c = GetParam();
  MakeFormOnPort(c.stage);
  Receive(GenericResponse(c.command, c.status));
  EXPECT_EQ(form->Stage, c.after);
  const auto log = Log();
  const auto hint = std::find_if(log.begin(), log.end(), [](const String& line) {
    return line.find("upgrader.ini") != String::npos;
  });
  if (c.logLine == nullptr) {
    EXPECT_EQ(hint, log.end()) << *hint;
  } else {
    ASSERT_NE(hint, log.end());
    EXPECT_EQ(*hint, c.logLine);
  }
  EXPECT_EQ(form->Record.FailureReason, c.reason == nullptr ? "" : c.reason);
}

INSTANTIATE_TEST_SUITE_P(
    Engine, SecurityStatus,
    ::testing::Values(
        SecurityCase{"RefusedKey", StageUnlock, engine::FlashSecurityDisable, 10001, StageErase,
                     "The unit refused the flash security key (status 10001): the flash security "
                     "key in upgrader.ini may not be the unit's.",
                     nullptr},
        SecurityCase{"EraseOfASecuredFlash", StageErase, engine::FlashEraseRegion, 10001,
                     StageFailed,
                     "The unit refused the erase of its secured flash (status 10001): the flash "
                     "security key in upgrader.ini may not be the unit's.",
                     "The unit could not erase the flash (status 10001). The flash security key "
                     "in upgrader.ini may not be the unit's."},
        SecurityCase{"AnotherEraseFailure", StageErase, engine::FlashEraseRegion, 10200,
                     StageFailed, nullptr, "The unit could not erase the flash (status 10200)."},
        SecurityCase{"AnotherKeyStatus", StageUnlock, engine::FlashSecurityDisable, 1, StageErase,
                     nullptr, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReceiverTest, SectorSizeResponseWithAFailedStatusStillSetsTheSize) {
  MakeFormOnPort(StageGetSectorSize);
  Receive(SectorSizeResponse(1024, 1));
  EXPECT_EQ(form->SectorSize, 1024);
  EXPECT_EQ(form->Stage, StageUnlock);
}

TEST_F(ReceiverTest, SectorSizeAboveTheSignedRangeIsStoredAsItsBits) {
  MakeFormOnPort(StageGetSectorSize);
  Receive(SectorSizeResponse(0x80000000u));
  EXPECT_EQ(form->SectorSize, std::numeric_limits<std::int32_t>::min());
}

TEST_F(ReceiverTest, UnlockResponseMovesToTheEraseWhateverItsStatus) {
  MakeFormOnPort(StageUnlock);
  Receive(GenericResponse(engine::FlashSecurityDisable, 10002));
  EXPECT_EQ(form->Stage, StageErase);
}

// The answers to the unlock and to Reset move the stage whatever it was before.
struct AnyStageCase {
  std::uint8_t command;
  UpgradeStage before;
  UpgradeStage after;
};

void PrintTo(const AnyStageCase& c, std::ostream* out) { *out << "stage " << int{c.before}; }

std::vector<AnyStageCase> FromEveryStage(std::uint8_t command, UpgradeStage after) {
  std::vector<AnyStageCase> cases;
  for (UpgradeStage before : {StagePing, StageGetSectorSize, StageUnlock, StageErase, StageWrite,
                              StageTransfer, StageFinished, StageFailed}) {
    cases.push_back({command, before, after});
  }
  return cases;
}

class AnsweredInAnyStage : public ReceiverTest,
                           public ::testing::WithParamInterface<AnyStageCase> {};

TEST_P(AnsweredInAnyStage, MovesTheStage) {
  MakeFormOnPort(GetParam().before);
  Receive(GenericResponse(GetParam().command));
  EXPECT_EQ(form->Stage, GetParam().after);
  EXPECT_EQ(port.Receive(3, 300ms), kAck);
}

std::string FromStageName(const ::testing::TestParamInfo<AnyStageCase>& info) {
  return "FromStage" + std::to_string(info.param.before);
}

INSTANTIATE_TEST_SUITE_P(Unlock, AnsweredInAnyStage,
                         ::testing::ValuesIn(FromEveryStage(engine::FlashSecurityDisable,
                                                            StageErase)),
                         FromStageName);
INSTANTIATE_TEST_SUITE_P(Reset, AnsweredInAnyStage,
                         ::testing::ValuesIn(FromEveryStage(engine::Reset, StageFinished)),
                         FromStageName);

struct AckFirstCase {
  const char* name;
  Bytes response;
  UpgradeStage stage;
};

void PrintTo(const AckFirstCase& c, std::ostream* out) { *out << c.name; }

class ExactlyOneAckFirst : public ReceiverTest,
                           public ::testing::WithParamInterface<AckFirstCase> {};

TEST_P(ExactlyOneAckFirst, AnswersEveryCompleteResponseBeforeAnythingElse) {
  MakeFormOnPort(GetParam().stage);
  Receive(GetParam().response);
  EXPECT_EQ(port.ReceiveFor(150ms), kAck);
  EXPECT_EQ(Lines().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Responses, ExactlyOneAckFirst,
    ::testing::Values(
        AckFirstCase{"UnknownTag", Response(0x55, 0, 0), StagePing},
        AckFirstCase{"GenericForUnknownCommand", GenericResponse(0x09), StageErase},
        AckFirstCase{"WriteMemoryOutsideTheWrite", GenericResponse(engine::WriteMemory), StagePing},
        AckFirstCase{"SectorSize", SectorSizeResponse(4096), StageGetSectorSize},
        AckFirstCase{"Unlock", GenericResponse(engine::FlashSecurityDisable), StageUnlock}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReceiverTest, LastWriteResponseSendsResetAboutATenthOfASecondAfterItsAck) {
  MakeFormOnPort(StageTransfer);
  form->Transfer.ImagePosition = form->ImageSize;  // every data packet has gone out
  const auto start = std::chrono::steady_clock::now();
  Receive(GenericResponse(engine::WriteMemory));
  const auto returned = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(form->Stage, StageFinished);
  EXPECT_EQ(port.Receive(13, 300ms),
            Join({kAck, {0x5A, 0xA4, 0x04, 0x00, 0x6F, 0x46, 0x0B, 0x00, 0x00, 0x00}}));
  EXPECT_GE(returned, 100ms);
  ASSERT_EQ(Lines().size(), 2u);
  EXPECT_EQ(Lines()[0], "Tx=,5A,A4,04,00,6F,46,0B,00,00,00");
  EXPECT_EQ(Lines()[1].substr(0, 8), "5A, A4 =");
}

TEST_F(ReceiverTest, FirstWriteResponseStartsTheTransfer) {
  MakeFormOnPort(StageWrite);
  Receive(GenericResponse(engine::WriteMemory));
  EXPECT_EQ(form->Stage, StageTransfer);
  const Bytes image = ImageBytes(100);
  EXPECT_EQ(port.Receive(2 + 38 + 1, 1500ms),
            Join({kAck, DataPacket(Bytes(image.begin(), image.begin() + 32))}));
}

TEST_F(ReceiverTest, WriteResponseBeforeTheLastDataPacketIsTheAnswerToARepeatedCommand) {
  MakeFormOnPort(StageWrite);
  // The first answer starts the transfer; the second answers the same command sent again.
  Receive(Join({GenericResponse(engine::WriteMemory), GenericResponse(engine::WriteMemory)}));
  EXPECT_EQ(form->Stage, StageTransfer);
  const Bytes image = ImageBytes(100);
  EXPECT_EQ(port.ReceiveFor(700ms),
            Join({kAck, DataPacket(Bytes(image.begin(), image.begin() + 32)), kAck}));
  EXPECT_EQ(form->Transfer.ImagePosition, 32);
}

struct WriteFailureCase {
  const char* name;
  UpgradeStage before;
  std::uint32_t status;
  UpgradeStage after;
};

void PrintTo(const WriteFailureCase& c, std::ostream* out) { *out << c.name; }

class WriteMemoryFailure : public ReceiverTest,
                           public ::testing::WithParamInterface<WriteFailureCase> {};

TEST_P(WriteMemoryFailure, FailsInsteadOfTransferringOrFinishing) {
  MakeFormOnPort(GetParam().before);
  Receive(GenericResponse(engine::WriteMemory, GetParam().status));
  EXPECT_EQ(form->Stage, GetParam().after);
  // The Ack, and neither a data packet nor Reset.
  EXPECT_EQ(port.ReceiveFor(700ms), kAck);
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, WriteMemoryFailure,
    ::testing::Values(WriteFailureCase{"AnnouncementRefused", StageWrite, 10000, StageFailed},
                      WriteFailureCase{"AnnouncementOutOfRange", StageWrite, 10200, StageFailed},
                      WriteFailureCase{"TransferFailed", StageTransfer, 1, StageFailed},
                      WriteFailureCase{"TransferVerifyFailed", StageTransfer, 10005, StageFailed},
                      WriteFailureCase{"OutsideTheWriteIgnored", StageUnlock, 1, StageUnlock}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReceiverTest, DamagedResponseIsRefusedWithNakAndChangesNothing) {
  MakeFormOnPort(StageErase);
  Bytes damaged = GenericResponse(engine::FlashEraseRegion);
  damaged[5] ^= 0x40;
  Receive(damaged);
  EXPECT_EQ(form->Stage, StageErase);
  EXPECT_EQ(port.ReceiveFor(150ms), kNak);
  EXPECT_EQ(Lines().size(), 1u);
  // The unit sends it again, intact this time.
  Receive(GenericResponse(engine::FlashEraseRegion));
  EXPECT_EQ(form->Stage, StageWrite);
  EXPECT_EQ(port.Receive(3, 300ms), kAck);
}

TEST_F(ReceiverTest, ResetRequestDropsAPartlyAssembledPacket) {
  MakeFormOnPort();
  const Bytes ping = PingResponse();
  Receive(Bytes(ping.begin(), ping.begin() + 4));
  form->Memo1DblClick(form->Memo1);
  EXPECT_TRUE(form->RxResetRequest);
  // Without the reset these six bytes would complete the first packet.
  Receive(Join({Bytes(ping.begin() + 4, ping.end()), ping}));
  EXPECT_FALSE(form->RxResetRequest);
  EXPECT_EQ(form->Stage, StageGetSectorSize);
  EXPECT_EQ(Log(), std::vector<String>{kPingLine});
}

TEST_F(ReceiverTest, PacketsWithoutACompletionRuleAreGivenUpAfter256Bytes) {
  MakeFormOnPort();
  Receive(Join({{0x5A, engine::Data}, Bytes(256, 0x11), PingResponse()}));
  EXPECT_EQ(form->Stage, StageGetSectorSize);
  EXPECT_EQ(Lines(), std::vector<String>{kPingLine});
}

TEST_F(ReceiverTest, MoreBytesThanTheRingHoldsInOneCallLoseNothing) {
  MakeFormOnPort();
  Receive(Join({Bytes(5000, 0x00), PingResponse()}));
  EXPECT_EQ(form->Stage, StageGetSectorSize);
  EXPECT_TRUE(engine::RingEmpty(form->Receiver.RxRing));
}

TEST_F(ReceiverTest, ReceiveEventsReadThePortInPortions) {
  MakeFormOnPort();
  // More than the ring holds at once, arriving through the port's receive events.
  port.Send(Join({Bytes(3000, 0x00), PingResponse()}));
  EXPECT_TRUE(RunUntil([&] { return form->Stage == StageGetSectorSize; }));
  EXPECT_EQ(Lines(), std::vector<String>{kPingLine});
}

TEST_F(ReceiverTest, ReceiveEventAfterThePortIsGoneDoesNothing) {
  MakeForm();
  form->UpgradePortRxChar(nullptr, 10);
  EXPECT_EQ(form->Stage, StagePing);
  EXPECT_EQ(Log().size(), 1u);
}

}  // namespace
}  // namespace upgrader_test

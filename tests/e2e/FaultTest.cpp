// Each fault switch of the simulator, and the end the upgrader comes to: its boxes, its page,
// and what the simulator says of its flash.
#include <chrono>

#include "tests/e2e/E2eFixture.h"

namespace e2e {
namespace {

enum class Flash { Matches, DoesNotMatch };

struct FaultCase {
  const char* name;
  std::vector<std::string> options;
  RunEnd end;
  std::vector<String> boxes;  // the texts of the boxes, in order
  Flash flash;
  std::size_t imageSize = 2048;
  std::uint64_t resends = 0;  // data packets that the upgrader had to send again, at least
};

void PrintTo(const FaultCase& fault, std::ostream* out) { *out << fault.name; }

class Faults : public EndToEnd, public ::testing::WithParamInterface<FaultCase> {};

TEST_F(EndToEnd, ASlowEraseIsAskedForAgainWhileItRunsAndTheUpgradeStillSucceeds) {
  // 4 sectors of 60 ms: longer than two steps of 100 ms on the scaled clock.
  Start(Settings(16 * 1024, {"--erase-ms-per-sector=60"}));
  FindAndConfirm();
  ASSERT_EQ(run->RunToEnd(30s), RunEnd::Finished) << ::testing::PrintToString(run->BoxTexts());
  EXPECT_GE(CountCommands(run->Tap()->FromHost(), 0x02), 2U);
  const sim::Verdict& verdict = run->StopSimulator();
  EXPECT_EQ(verdict.match, true);
  EXPECT_GE(verdict.erases, 2U);
}

TEST_P(Faults, EndTheUpgradeAsTheyShould) {
  const FaultCase& fault = GetParam();
  Start(Settings(fault.imageSize, fault.options));
  FindAndConfirm();
  ASSERT_EQ(run->RunToEnd(30s), fault.end) << ::testing::PrintToString(run->BoxTexts());
  EXPECT_EQ(run->BoxTexts(), fault.boxes);
  if (fault.end == RunEnd::BackAtStart) {
    EXPECT_EQ(run->Form().PageIndex, 0);
    EXPECT_FALSE(run->Form().TimerCopyFileProgressCTL->Enabled);
    EXPECT_FALSE(run->Form().TimerBlinkingText->Enabled);
    EXPECT_EQ(run->Form().UpgradePort, nullptr);
    EXPECT_FALSE(run->SawFinish());
    EXPECT_FALSE(run->Form().SpeedButtonFrmUpgFinish->Enabled);
  }
  const sim::Verdict& verdict = run->StopSimulator();
  EXPECT_EQ(verdict.match, fault.flash == Flash::Matches);
  EXPECT_GE(verdict.resends, fault.resends);
}

const std::vector<String> kFailed = {kFailureText};
const std::vector<String> kNone = {};

INSTANTIATE_TEST_SUITE_P(
    E2e, Faults,
    ::testing::Values(
        FaultCase{"NakOfGetProperty", {"--nak=0x07"}, RunEnd::BackAtStart, kFailed, Flash::DoesNotMatch},
        FaultCase{"NakOfTheKey", {"--nak=0x06"}, RunEnd::BackAtStart, kFailed, Flash::DoesNotMatch},
        FaultCase{"NakOfTheErase", {"--nak=0x02"}, RunEnd::BackAtStart, kFailed, Flash::DoesNotMatch},
        FaultCase{"NakOfWriteMemory", {"--nak=0x04"}, RunEnd::BackAtStart, kFailed, Flash::DoesNotMatch},
        FaultCase{"NakOfTheThirdDataPacket", {"--nak=data@3"}, RunEnd::BackAtStart, kFailed,
                  Flash::DoesNotMatch},
        FaultCase{"EraseFails", {"--erase-status=10200"}, RunEnd::BackAtStart,
                  {kFlashRangeInvalid, kFailureText}, Flash::DoesNotMatch},
        FaultCase{"WriteFails", {"--write-status=10203"}, RunEnd::BackAtStart, kFailed,
                  Flash::DoesNotMatch},
        FaultCase{"WriteRefused", {"--refuse-write=10203"}, RunEnd::BackAtStart, kFailed,
                  Flash::DoesNotMatch},
        FaultCase{"WrongKey", {"--key=0011223344556677"}, RunEnd::BackAtStart,
                  {kFlashRangeInvalid, kFailureText}, Flash::DoesNotMatch},
        FaultCase{"AckAbortEveryFifthPacket", {"--ack-abort-every=5"}, RunEnd::Finished, kNone,
                  Flash::Matches, 2048, 2048 / 32 / 5},
        FaultCase{"NoiseBetweenPackets", {"--noise=16"}, RunEnd::Finished, kNone, Flash::Matches},
        FaultCase{"OutputInSmallPieces", {"--split-output=3", "--split-pause-us=800"},
                  RunEnd::Finished, kNone, Flash::Matches},
        FaultCase{"DroppedAckOfGetProperty", {"--drop-ack=0x07@1"}, RunEnd::Finished, kNone,
                  Flash::Matches},
        FaultCase{"DroppedAckOfTheErase", {"--drop-ack=0x02@1"}, RunEnd::Finished, kNone,
                  Flash::Matches},
        FaultCase{"DroppedAckOfWriteMemory", {"--drop-ack=0x04@1"}, RunEnd::Finished, kNone,
                  Flash::Matches}),
    [](const auto& info) { return std::string(info.param.name); });

// The unit falls silent or goes away during the data phase: only the watchdog ends the
// upgrade, after 31 steps in a row without progress.
struct StallCase {
  const char* name;
  std::vector<std::string> options;
};

void PrintTo(const StallCase& stall, std::ostream* out) { *out << stall.name; }

class Stalls : public EndToEnd, public ::testing::WithParamInterface<StallCase> {};

TEST_P(Stalls, EndInTheWatchdogsFailureAfterThirtyOneStalledSteps) {
  std::vector<std::string> options = GetParam().options;
  options.push_back(kNoPositionReports);
  Start(Settings(4096, options));
  FindAndConfirm();
  ASSERT_TRUE(run->RunUntil([&] { return run->Form().Stage == StageTransfer; }, 10s));
  const auto stalled = std::chrono::steady_clock::now();
  ASSERT_EQ(run->RunToEnd(30s), RunEnd::BackAtStart);
  // 31 steps of 100 ms on the scaled clock; the transfer moved for a step or two before.
  EXPECT_GE(std::chrono::steady_clock::now() - stalled, 2900ms);
  EXPECT_EQ(run->BoxTexts(), std::vector<String>{kFailureText});
  EXPECT_FALSE(run->SawFinish());
  EXPECT_EQ(run->StopSimulator().match, false);
}

INSTANTIATE_TEST_SUITE_P(
    E2e, Stalls,
    ::testing::Values(StallCase{"MuteAfterTenPackets", {"--mute-after=10"}},
                      StallCase{"DroppedAckOfADataPacket", {"--drop-ack=data@7"}},
                      StallCase{"VanishAfterTwentyPackets", {"--vanish-after=20"}},
                      StallCase{"VanishAndStayGone", {"--vanish-after=20", "--vanish-then=stay"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EndToEnd, AUnitThatIgnoresTheEntrySentenceIsPingedForAsLongAsTheProgramRuns) {
  Start(Settings(1024, {"--ignore-entry"}));
  FindAndConfirm();
  // 40 steps on the scaled clock: far beyond any stage's answer. One ping went out with the
  // probe; the upgrade sends one at every step.
  run->RunUntil([] { return false; }, 2s);
  const std::size_t early = run->Tap()->CountFromHost(kPing);
  run->RunUntil([] { return false; }, 2s);
  const std::size_t late = run->Tap()->CountFromHost(kPing);
  EXPECT_GE(early, 10U);
  EXPECT_GE(late, early + 10);
  EXPECT_EQ(CountText(*run->Tap(), kEntrySentenceStart), 1U);
  EXPECT_EQ(run->Form().PageIndex, 2);
  EXPECT_EQ(run->Form().Stage, StagePing);
  EXPECT_TRUE(run->Form().TimerCopyFileProgressCTL->Enabled);
  EXPECT_TRUE(run->Form().TimerBlinkingText->Enabled);
  EXPECT_EQ(String(run->Form().StaticTextFrmUpgMessage1->Caption), "Upgrade in process!");
  EXPECT_TRUE(run->BoxTexts().empty());
  const sim::Verdict& verdict = run->StopSimulator();
  EXPECT_EQ(verdict.mode, "application");
  EXPECT_EQ(verdict.bytesWritten, 0U);
}

// Unattended (as upgrader-cli runs it), the same unit ends the upgrade after 31 unanswered
// pings, with the failure box and a reason that names the ping.
TEST_F(EndToEnd, UnattendedAUnitThatNeverEntersItsBootloaderEndsAfterThirtyOnePings) {
  Start(Settings(1024, {"--ignore-entry"}));
  run->PressStart();
  ASSERT_EQ(run->Form().PageIndex, 1);
  run->Form().Upgrade.Unattended = true;
  run->PressYes();
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(run->RunToEnd(30s), RunEnd::BackAtStart);
  // 32 steps of 100 ms on the scaled clock.
  EXPECT_GE(std::chrono::steady_clock::now() - started, 3000ms);
  EXPECT_EQ(run->BoxTexts(), std::vector<String>{kFailureText});
  EXPECT_EQ(run->Tap()->CountFromHost(kPing), 1U + 31U);
  EXPECT_EQ(run->Form().Record.FailureReason,
            "No answer came while waiting for the bootloader: Ping went out 31 times in a row "
            "(about 62 s) and the unit never answered it. Nothing was written; the unit may wait "
            "in its bootloader.");
  EXPECT_EQ(run->StopSimulator().mode, "application");
}

TEST_F(EndToEnd, AnotherModelIsNotTakenForTheTransponder) {
  Start(Settings(1024, {"--model=Q-999"}));
  run->PressStart();
  EXPECT_EQ(run->Form().PageIndex, 0);
  EXPECT_EQ(run->BoxTexts(), std::vector<String>{kNotFoundText});
  EXPECT_FALSE(run->Form().DeviceFound);
  EXPECT_EQ(run->Form().ProgressBar2->Position, 0);
}

TEST_F(EndToEnd, AVersionReplyWithoutItsVersionFieldStillFindsTheUnit) {
  Start(Settings(1024, {"--ver-without-version", kNoPositionReports}));
  run->PressStart();
  ASSERT_EQ(run->Form().PageIndex, 1);
  EXPECT_TRUE(run->Form().DeviceFound);
  EXPECT_EQ(String(run->Form().LabelFrmVerOriginal1->Caption), "");
  EXPECT_EQ(String(run->Form().LabelFrmVerOriginal3->Caption), "");
  EXPECT_TRUE(run->BoxTexts().empty());
}

}  // namespace
}  // namespace e2e

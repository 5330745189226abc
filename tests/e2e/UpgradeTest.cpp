// Whole upgrades of the simulator through the window's handlers, timers and receive events.
#include <chrono>

#include "tests/e2e/E2eFixture.h"

namespace e2e {
namespace {

struct ImageCase {
  const char* name;
  std::size_t size;
};

void PrintTo(const ImageCase& image, std::ostream* out) { *out << image.name; }

class ImageSizes : public EndToEnd, public ::testing::WithParamInterface<ImageCase> {};

// These runs expect a clean exchange: no packet sent again, none out of turn. That holds only
// while neither side pauses for longer than the other waits for it: a step before the upgrader
// asks again, its wait for the answer to Reset before it closes the port, the unit's wait for
// an acknowledgement. On the fastest clock (100 ms steps, a 50 ms wait for that answer) and with
// the unit's 200 ms, one scheduling pause of a busy machine breaks it, so these runs have 1 s
// steps and the unit its own 1 s. (A finish step that comes before the answer to Reset is set
// up exactly by the engine's tests of the finish.)
constexpr double kCleanExchangeTimeScale = 0.5;
constexpr std::chrono::milliseconds kCleanExchangeAckTimeout{1000};

TEST_P(ImageSizes, AnUpgradeFromTheApplicationLeavesTheImageInTheFlash) {
  const std::size_t size = GetParam().size;
  Start(Settings(size, {}, kCleanExchangeTimeScale), kCleanExchangeAckTimeout);
  run->PressStart();
  ASSERT_EQ(run->Form().PageIndex, 1);
  EXPECT_EQ(String(run->Form().LabelFrmVerOriginal1->Caption), kOldVersion);
  EXPECT_EQ(String(run->Form().LabelFrmVerOriginal3->Caption), kOldVersion);
  EXPECT_EQ(String(run->Form().LabelFrmVerNew1->Caption).rfind(kNewVersion, 0), 0U);
  run->PressYes();

  ASSERT_EQ(run->RunToEnd(60s), RunEnd::Finished) << ::testing::PrintToString(run->BoxTexts());
  EXPECT_EQ(String(run->Form().lblUpgradeStatus->Caption), "Finish!");
  EXPECT_EQ(String(run->Form().StaticTextFrmUpgMessage2->Caption), "Please reboot your device.");
  EXPECT_EQ(run->Form().ProgressBar2->Position, 100);
  EXPECT_TRUE(run->BoxTexts().empty());
  EXPECT_EQ(run->Form().UpgradePort, nullptr);

  // The entry sentence went out once, before the first ping of the upgrade.
  EXPECT_EQ(CountText(*run->Tap(), kEntrySentenceStart), 1U);

  run->PressFinish();
  EXPECT_EQ(run->Form().PageIndex, 0);
  const sim::Verdict& verdict = run->StopSimulator();
  EXPECT_EQ(verdict.match, true);
  EXPECT_EQ(verdict.upgrades, 1U);
  EXPECT_EQ(verdict.version, kNewVersion);
  EXPECT_EQ(verdict.bytesWritten, size);
  EXPECT_EQ(verdict.dataPackets, (size + 31) / 32);
  EXPECT_EQ(verdict.resends, 0U);
  // Every answer was acknowledged, the one to Reset too: none had to be sent again.
  EXPECT_EQ(verdict.responsesResent, 0U);
  EXPECT_EQ(verdict.protocolErrors, 0U);
  EXPECT_EQ(run->SimulatorExitStatus(), 0);
}

INSTANTIATE_TEST_SUITE_P(E2e, ImageSizes,
                         ::testing::Values(ImageCase{"OneByte", 1},
                                           ImageCase{"OneShortOfAPacket", 31},
                                           ImageCase{"OnePacket", 32},
                                           ImageCase{"OneByteOverAPacket", 33},
                                           ImageCase{"HundredKiB", 100 * 1024}),
                         [](const auto& info) { return std::string(info.param.name); });

// An empty image would erase and write nothing and still end in "Finish!": it is no usable
// firmware, so Start stays disabled and the unit is never touched.
TEST_F(EndToEnd, AnEmptyImageIsNoFirmwareAndTheUnitIsLeftAlone) {
  RunSettings settings = Settings(0);
  settings.upgradesToEnd = 0;
  Start(settings);
  EXPECT_EQ(run->BoxTexts(), std::vector<String>{"No firmware is found or incorrect firmware!"});
  EXPECT_FALSE(run->Form().SpeedButtonStart->Enabled());
  const sim::Verdict& verdict = run->StopSimulator();
  EXPECT_EQ(verdict.erases, 0U);
  EXPECT_EQ(verdict.bytesWritten, 0U);
  EXPECT_EQ(verdict.version, kOldVersion);
}

TEST_F(EndToEnd, AUnitInItsBootloaderIsUpgradedWithoutTheEntrySentence) {
  Start(Settings(3000, {"--start-in-bootloader"}));
  run->PressStart();
  ASSERT_EQ(run->Form().PageIndex, 1);
  EXPECT_EQ(String(run->Form().LabelFrmVerOriginal1->Caption), "Bootloader");
  EXPECT_EQ(String(run->Form().LabelFrmVerOriginal3->Caption), "Bootloader");
  run->PressYes();
  ASSERT_EQ(run->RunToEnd(30s), RunEnd::Finished) << ::testing::PrintToString(run->BoxTexts());
  EXPECT_EQ(CountText(*run->Tap(), "$PKVL"), 0U);
  const sim::Verdict& verdict = run->StopSimulator();
  EXPECT_EQ(verdict.match, true);
  EXPECT_EQ(verdict.upgrades, 1U);
}

TEST_F(EndToEnd, AWholeUpgradeInRealTimeWithTwoSecondSteps) {
  Start(Settings(4096, {}, 1.0));
  const auto started = std::chrono::steady_clock::now();
  FindAndConfirm();
  ASSERT_EQ(run->RunToEnd(90s), RunEnd::Finished) << ::testing::PrintToString(run->BoxTexts());
  // Five commands and the finish, each at a step of its own.
  EXPECT_GE(std::chrono::steady_clock::now() - started, 10s);
  EXPECT_EQ(run->StopSimulator().match, true);
}

TEST_F(EndToEnd, ASecondUpgradeInTheSameRunAfterFinish) {
  RunSettings settings = Settings(500);
  settings.upgradesToEnd = 2;
  Start(settings);
  FindAndConfirm();
  ASSERT_EQ(run->RunToEnd(30s), RunEnd::Finished);
  run->PressFinish();
  // The unit restarts into its application meanwhile and then reports the new version.
  run->RunUntil([] { return false; }, 1500ms);
  run->PressStart();
  ASSERT_EQ(run->Form().PageIndex, 1);
  EXPECT_EQ(String(run->Form().LabelFrmVerOriginal1->Caption), kNewVersion);
  run->PressYes();
  ASSERT_EQ(run->RunToEnd(30s), RunEnd::Finished) << ::testing::PrintToString(run->BoxTexts());
  const sim::Verdict& verdict = run->StopSimulator();
  EXPECT_EQ(verdict.upgrades, 2U);
  EXPECT_EQ(verdict.match, true);
}

}  // namespace
}  // namespace e2e

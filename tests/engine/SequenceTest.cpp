// The upgrade sequence: its start, the packet of every stage at a step, the transfer's
// watchdog, and what the finish and the failure leave behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "discovery/NmeaSentence.h"
#include "tests/wizard/UpgraderFixture.h"

namespace upgrader_test {
namespace {

const char* const kFailureText =
    "Firmware update failded.\nPlease reboot your Computer and your Class B Device.\n"
    "Run the program again.";

class SequenceTest : public UpgraderTest {
 protected:
  void Step() { form->TimerCopyFileProgressCTLTimer(form->TimerCopyFileProgressCTL); }

  // The upgrade as Yes starts it, for a unit found in its bootloader on COM7.
  void StartFoundUpgrade(DeviceMode mode = DeviceMode::Bootloader) {
    MakeForm();
    form->DeviceFound = true;
    form->DevicePort = kComNumber;
    form->Process.DeviceMode = mode;
    form->StartUpgrade();
  }

  static std::uint32_t Parameter(const Bytes& packet, std::size_t offset) {
    return static_cast<std::uint32_t>(packet[offset] | (packet[offset + 1] << 8) |
                                      (packet[offset + 2] << 16) | (packet[offset + 3] << 24));
  }

  void ExpectFailureLeftBehind() {
    EXPECT_EQ(form->Stage, StagePing);
    EXPECT_EQ(form->Watchdog.StallTicks, 0u);
    EXPECT_FALSE(form->TimerCopyFileProgressCTL->Enabled());
    EXPECT_FALSE(form->TimerBlinkingText->Enabled());
    EXPECT_EQ(form->Process.UpgradePercent, 0);
    EXPECT_EQ(form->PageIndex, 0);
    EXPECT_EQ(form->PageControlFirmwareUpgradeStage->ActivePage(), form->TabSheetStart);
    EXPECT_EQ(form->UpgradePort, nullptr);
    EXPECT_FALSE(form->DeviceFound);
    EXPECT_EQ(form->DevicePort, 0);
    EXPECT_EQ(form->SectorSize, 0);
    EXPECT_FALSE(form->SpeedButtonFrmUpgFinish->Enabled());
    EXPECT_EQ(form->LabelProgressPersent->Caption(), "0%");
    EXPECT_EQ(form->lblUpgradeStatus->Caption(), "");
    ASSERT_FALSE(headless->Boxes().empty());
    const THeadlessBox& box = headless->Boxes().back();
    EXPECT_EQ(box.Text, kFailureText);
    EXPECT_EQ(box.Caption, "Error");
    EXPECT_EQ(box.Buttons, MB_OK);
    EXPECT_EQ(box.Icon, MB_ICONERROR);
  }
};

TEST_F(SequenceTest, StartShowsTheUpgradePageOpensThePortAndStartsBothTimers) {
  StartFoundUpgrade();
  EXPECT_EQ(form->PageIndex, 2);
  EXPECT_EQ(form->PageControlFirmwareUpgradeStage->ActivePage(), form->TabSheetFirmwareUpgrade);
  EXPECT_EQ(form->lblUpgradeStatus->Caption(), "Upgrading ...");
  EXPECT_EQ(form->LabelProgressPersent->Caption(), "0%");
  ASSERT_NE(form->UpgradePort, nullptr);
  EXPECT_TRUE(form->UpgradePort->Connected());
  EXPECT_EQ(form->UpgradePort->DeviceName(), "\\\\.\\COM7");
  EXPECT_EQ(form->UpgradePort->BaudRate(), br115200);
  EXPECT_EQ(form->UpgradePort->Parity(), paNone);
  EXPECT_EQ(form->UpgradePort->DataBits(), da8);
  EXPECT_EQ(form->UpgradePort->StopBits(), sb10);
  EXPECT_EQ(form->UpgradePort->Owner(), app.get());
  EXPECT_TRUE(form->TimerBlinkingText->Enabled());
  EXPECT_TRUE(form->TimerCopyFileProgressCTL->Enabled());
  EXPECT_FALSE(form->SpeedButtonFrmUpgFinish->Enabled());
}

TEST_F(SequenceTest, UnitInItsBootloaderGetsNothingBeforeTheFirstStep) {
  StartFoundUpgrade(DeviceMode::Bootloader);
  EXPECT_EQ(port.ReceiveFor(100ms), Bytes{});
  Step();
  EXPECT_EQ(port.Receive(3, 300ms), (Bytes{0x5A, 0xA6}));
}

TEST_F(SequenceTest, UnitInItsApplicationIsSentIntoItsBootloaderOnce) {
  StartFoundUpgrade(DeviceMode::Application);
  const std::string sentence = discovery::BootloaderEntrySentence();
  ASSERT_EQ(sentence.size(), 28u);
  EXPECT_EQ(port.Receive(29, 500ms), ToBytes(sentence));
  EXPECT_EQ(form->Process.DeviceMode, DeviceMode::Bootloader);
}

TEST_F(SequenceTest, StartWithoutAFoundUnitReturnsToTheStartPage) {
  MakeForm();
  form->SetPageIndex(1);
  form->StartUpgrade();
  EXPECT_EQ(form->PageIndex, 0);
  EXPECT_EQ(form->UpgradePort, nullptr);
  EXPECT_FALSE(form->TimerCopyFileProgressCTL->Enabled());
}

TEST_F(SequenceTest, PortThatCannotBeOpenedEndsTheStartBeforeTheTimers) {
  MakeForm();
  form->DeviceFound = true;
  form->DevicePort = 9;  // mapped to nothing
  form->Process.DeviceMode = DeviceMode::Bootloader;
  try {
    form->StartUpgrade();
    FAIL() << "StartUpgrade returned";
  } catch (const Exception& error) {
    EXPECT_EQ(error.Message, "Port not open (Error: -1)");
  }
  EXPECT_EQ(form->lblUpgradeStatus->Caption(), "Upgrading ...");
  EXPECT_FALSE(form->TimerBlinkingText->Enabled());
  EXPECT_FALSE(form->TimerCopyFileProgressCTL->Enabled());
}

struct StepCase {
  const char* name;
  UpgradeStage stage;
  std::int32_t imageSize;
  std::int32_t sectorSize;
  Bytes packet;  // bytes 0, 1, 6 to the end; the length and the CRC are checked apart
};

void PrintTo(const StepCase& c, std::ostream* out) { *out << c.name; }

class PacketOfTheStage : public SequenceTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(PacketOfTheStage, GoesOutAtTheStep) {
  MakeFormOnPort(GetParam().stage);
  form->ImageSize = GetParam().imageSize;
  form->SectorSize = GetParam().sectorSize;
  Step();
  const Bytes& want = GetParam().packet;
  const Bytes sent = port.Receive(want.size() + 4 + 1, 300ms);
  ASSERT_EQ(sent.size(), want.size() + 4);
  Bytes fields{sent[0], sent[1]};
  fields.insert(fields.end(), sent.begin() + 6, sent.end());
  EXPECT_EQ(fields, want);
  EXPECT_EQ(sent[2] | (sent[3] << 8), static_cast<int>(sent.size() - 6));
  const std::uint16_t crc =
      engine::CalcCrc16(engine::CalcCrc16(0, sent.data(), 4), sent.data() + 6, sent.size() - 6);
  EXPECT_EQ(sent[4] | (sent[5] << 8), crc);
  EXPECT_EQ(form->Stage, GetParam().stage);
}

INSTANTIATE_TEST_SUITE_P(
    Stages, PacketOfTheStage,
    ::testing::Values(
        StepCase{"GetSectorSize", StageGetSectorSize, 100, 0,
                 {0x5A, 0xA4, 0x07, 0x00, 0x00, 0x01, 0x05, 0x00, 0x00, 0x00}},
        StepCase{"UnlockWithTheUnprogrammedKey", StageUnlock, 100, 0,
                 {0x5A, 0xA4, 0x06, 0x00, 0x00, 0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                  0xFF}},
        StepCase{"EraseRoundedUp", StageErase, 10000, 4096,
                 {0x5A, 0xA4, 0x02, 0x00, 0x00, 0x02, 0x00, 0xA0, 0x00, 0x00, 0x00, 0x30, 0x00,
                  0x00}},
        StepCase{"EraseWholeSectors", StageErase, 8192, 4096,
                 {0x5A, 0xA4, 0x02, 0x00, 0x00, 0x02, 0x00, 0xA0, 0x00, 0x00, 0x00, 0x20, 0x00,
                  0x00}},
        StepCase{"EraseOneByte", StageErase, 1, 1024,
                 {0x5A, 0xA4, 0x02, 0x00, 0x00, 0x02, 0x00, 0xA0, 0x00, 0x00, 0x00, 0x04, 0x00,
                  0x00}},
        StepCase{"WriteCarriesTheUnroundedSize", StageWrite, 10000, 4096,
                 {0x5A, 0xA4, 0x04, 0x01, 0x00, 0x02, 0x00, 0xA0, 0x00, 0x00, 0x10, 0x27, 0x00,
                  0x00}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SequenceTest, PingStepSendsThePingWithoutALogLine) {
  MakeFormOnPort(StagePing);
  const auto lines = Log().size();
  Step();
  EXPECT_EQ(port.Receive(3, 300ms), (Bytes{0x5A, 0xA6}));
  EXPECT_EQ(Log().size(), lines);
}

TEST_F(SequenceTest, SecondSectorSizeResponseInTheEraseStageSendsTheKeyAgain) {
  MakeFormOnPort(StageErase);
  Receive(SectorSizeResponse(4096));
  EXPECT_EQ(form->Stage, StageUnlock);
  port.Receive(2, 300ms);
  Step();
  const Bytes sent = port.Receive(19, 300ms);
  ASSERT_EQ(sent.size(), 18u);
  EXPECT_EQ(sent[6], engine::FlashSecurityDisable);
}

TEST_F(SequenceTest, MalformedKeyIsNotSentAndTheUpgradeFailsWithAClearMessage) {
  folder.WriteSettings("flash_security_key = 0123456789ABCDE\n");
  MakeFormOnPort(StageUnlock);
  form->TimerCopyFileProgressCTL->Enabled = true;
  Step();
  EXPECT_EQ(port.ReceiveFor(100ms), Bytes{});
  EXPECT_EQ(form->Stage, StageFailed);
  ASSERT_EQ(headless->Boxes().size(), 1u);
  const String& text = headless->Boxes().back().Text;
  EXPECT_NE(text.find("flash security key"), String::npos) << text;
  EXPECT_NE(text.find("16 hexadecimal digits"), String::npos) << text;
  EXPECT_EQ(text.find("0123456789ABCDE"), String::npos) << text;
  EXPECT_EQ(headless->Boxes().back().Caption, "Error");
  EXPECT_EQ(Log().size(), 1u) << "no command line was logged";
  Step();
  ExpectFailureLeftBehind();
}

TEST_F(SequenceTest, SectorSizeZeroEndsTheUpgradeAtTheEraseStep) {
  MakeFormOnPort(StageErase);
  form->TimerCopyFileProgressCTL->Enabled = true;
  form->SectorSize = 0;
  Step();
  EXPECT_EQ(port.ReceiveFor(100ms), Bytes{});
  ExpectFailureLeftBehind();
}

TEST_F(SequenceTest, FailureStepReturnsToStartWithTheFailureText) {
  StartFoundUpgrade();
  TComm* port_component = form->UpgradePort;
  form->Stage = StageFailed;
  form->SectorSize = 4096;
  Step();
  ExpectFailureLeftBehind();
  EXPECT_FALSE(port_component->Connected());
  EXPECT_EQ(port_component->Owner(), app.get());
}

TEST_F(SequenceTest, FinishStepLeavesTheUpgradePageWithFinishEnabled) {
  StartFoundUpgrade();
  TComm* port_component = form->UpgradePort;
  form->SectorSize = 4096;
  form->Stage = StageFinished;
  form->Blink.BlinkColour = 0x00123456;
  form->BlinkStatusText();
  Step();
  EXPECT_FALSE(form->TimerBlinkingText->Enabled());
  EXPECT_FALSE(form->TimerCopyFileProgressCTL->Enabled());
  EXPECT_EQ(form->StaticTextFrmUpgMessage1->Caption(), "");
  EXPECT_EQ(form->StaticTextFrmUpgMessage2->Caption(), "Please reboot your device.");
  EXPECT_EQ(form->StaticTextFrmUpgMessage2->Font->Color(), clWindowText);
  EXPECT_EQ(form->StaticTextFrmUpgMessage1->Font->Color(), 0x00123456);
  EXPECT_EQ(form->lblUpgradeStatus->Caption(), "Finish!");
  EXPECT_TRUE(form->SpeedButtonFrmUpgFinish->Enabled());
  EXPECT_EQ(form->Process.UpgradePercent, 100);
  EXPECT_EQ(form->ProgressBar2->Position(), 100);
  EXPECT_EQ(form->LabelProgressPersent->Caption(), "100%");
  EXPECT_EQ(form->Stage, StagePing);
  EXPECT_EQ(form->UpgradePort, nullptr);
  EXPECT_FALSE(port_component->Connected());
  EXPECT_EQ(form->PageIndex, 2);
  EXPECT_EQ(form->PageControlFirmwareUpgradeStage->ActivePage(), form->TabSheetFirmwareUpgrade);
  EXPECT_TRUE(form->DeviceFound);
  EXPECT_EQ(form->DevicePort, kComNumber);
  EXPECT_EQ(form->SectorSize, 4096);
  EXPECT_TRUE(headless->Boxes().empty());
}

TEST_F(SequenceTest, FinishIsEnabledOnlyAfterASuccess) {
  StartFoundUpgrade();
  EXPECT_FALSE(form->SpeedButtonFrmUpgFinish->Enabled());
  form->Stage = StageFailed;
  Step();
  EXPECT_FALSE(form->SpeedButtonFrmUpgFinish->Enabled());
  form->DeviceFound = true;
  form->DevicePort = kComNumber;
  form->StartUpgrade();
  EXPECT_FALSE(form->SpeedButtonFrmUpgFinish->Enabled());
  form->Stage = StageFinished;
  Step();
  EXPECT_TRUE(form->SpeedButtonFrmUpgFinish->Enabled());
  form->SpeedButtonFrmUpgFinish->Click();
  EXPECT_FALSE(form->SpeedButtonFrmUpgFinish->Enabled());
  EXPECT_EQ(form->PageIndex, 0);
}

TEST_F(SequenceTest, SecondUpgradeCreatesASecondPortWhileTheFirstStaysWithItsOwner) {
  StartFoundUpgrade();
  TComm* first = form->UpgradePort;
  form->Stage = StageFinished;
  Step();
  form->DeviceFound = true;
  form->DevicePort = kComNumber;
  form->StartUpgrade();
  TComm* second = form->UpgradePort;
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_TRUE(second->Connected());
  EXPECT_FALSE(first->Connected());
  int ports = 0;
  for (int i = 0; i < app->ComponentCount; ++i) {
    if (dynamic_cast<TComm*>(app->Components(i)) != nullptr) ++ports;
  }
  EXPECT_EQ(ports, 2);
}

TEST_F(SequenceTest, FailureReportRunsBeneathTheOpenFlashRangeInvalidBox) {
  headless->TimeScale = 0.005;
  StartFoundUpgrade();
  TComm* port_component = form->UpgradePort;
  form->Stage = StageErase;
  form->SectorSize = 4096;
  headless->Responder = [&](const THeadlessBox& box) {
    // The user reads the first box while the steps go on beneath it.
    if (box.Text == "Flash Range Invalid") {
      headless->RunUntil([&] { return headless->Boxes().size() >= 2; }, 3000);
    }
    return IDOK;
  };
  port.Send(GenericResponse(engine::FlashEraseRegion, 10200));
  ASSERT_TRUE(RunUntil([&] {
    return headless->Boxes().size() >= 2 && !headless->Boxes().front().Open;
  }));
  EXPECT_EQ(headless->Boxes().front().Text, "Flash Range Invalid");
  EXPECT_EQ(headless->Boxes()[1].Text, kFailureText);
  EXPECT_EQ(headless->Boxes().size(), 2u);
  EXPECT_EQ(form->PageIndex, 0);
  EXPECT_EQ(form->UpgradePort, nullptr);
  EXPECT_FALSE(port_component->Connected());
  EXPECT_FALSE(form->TimerCopyFileProgressCTL->Enabled());
}

// The receiver's parser keeps its state over the return to Start and the next start: a packet
// that the unit began in one upgrade is completed by the bytes that come in the next.
struct UpgradeEnd {
  const char* name;
  UpgradeStage stage;  // reported at the step that ends the first upgrade
};

void PrintTo(const UpgradeEnd& end, std::ostream* out) { *out << end.name; }

class ReceiverAcrossUpgrades : public SequenceTest,
                               public ::testing::WithParamInterface<UpgradeEnd> {};

TEST_P(ReceiverAcrossUpgrades, CompletesAPacketBegunInTheLastOne) {
  StartFoundUpgrade();
  const Bytes ping = PingResponse();
  Receive(Bytes(ping.begin(), ping.begin() + 4));
  form->Stage = GetParam().stage;
  Step();
  // After a success the user returns to Start with Finish; a failure has returned already.
  if (form->SpeedButtonFrmUpgFinish->Enabled()) form->SpeedButtonFrmUpgFinish->Click();
  ASSERT_EQ(form->PageIndex, 0);
  form->DeviceFound = true;
  form->DevicePort = kComNumber;
  form->StartUpgrade();
  Receive(Bytes(ping.begin() + 4, ping.end()));
  EXPECT_EQ(form->Stage, StageGetSectorSize);
  EXPECT_EQ(Log().back(), "5A, A7 =00,02,01,50,00,00,AA,EA,");
}

INSTANTIATE_TEST_SUITE_P(Ends, ReceiverAcrossUpgrades,
                         ::testing::Values(UpgradeEnd{"AfterASuccess", StageFinished},
                                           UpgradeEnd{"AfterAFailure", StageFailed}),
                         [](const auto& info) { return std::string(info.param.name); });

// A later upgrade in the same run counts stalled steps on from where the last one stopped.
TEST_F(SequenceTest, TheNextUpgradeStartsFromTheStallCountTheLastOneLeft) {
  StartFoundUpgrade();
  form->Stage = StageTransfer;
  form->Process.UpgradePercent = 40;
  for (int i = 0; i < 21; ++i) Step();  // 40 is new at the first; 20 stalled steps follow
  form->Stage = StageFinished;
  Step();
  form->SpeedButtonFrmUpgFinish->Click();
  form->DeviceFound = true;
  form->DevicePort = kComNumber;
  form->StartUpgrade();
  form->Stage = StageTransfer;
  form->Process.UpgradePercent = 40;  // the new transfer stands where the last one stood
  for (int i = 0; i < 10; ++i) Step();
  EXPECT_TRUE(headless->Boxes().empty());
  EXPECT_EQ(form->Stage, StageTransfer);
  Step();  // the 31st stalled step in a row
  ExpectFailureLeftBehind();
}

// The unit's last answer, the Reset 100 ms later, and a step that comes before the unit's
// answer to Reset.
class ResetAnswerTest : public SequenceTest {
 protected:
  void FinishBeforeTheAnswerToReset() {
    StartFoundUpgrade();
    form->Stage = StageTransfer;
    form->Transfer.ImagePosition = form->ImageSize;
    Receive(GenericResponse(engine::WriteMemory));
    ASSERT_EQ(form->Stage, StageFinished);
    port.ReceiveFor(100ms);  // its Ack and the Reset
    Step();
    EXPECT_EQ(form->lblUpgradeStatus->Caption(), "Finish!");
    EXPECT_TRUE(form->SpeedButtonFrmUpgFinish->Enabled());
    component = form->UpgradePort;
  }

  TComm* component = nullptr;
};

// The finish shows at once, and the port stays open until the answer has been acknowledged:
// the unit is not left waiting for an acknowledgement when the next program opens the port.
TEST_F(ResetAnswerTest, KeepsThePortOpenUntilTheAnswerIsAcknowledged) {
  FinishBeforeTheAnswerToReset();
  ASSERT_NE(component, nullptr);
  EXPECT_TRUE(component->Connected());
  port.Send(GenericResponse(engine::Reset));
  ASSERT_TRUE(RunUntil([&] { return form->UpgradePort == nullptr; }, 3s));
  EXPECT_EQ(port.Receive(3, 500ms), (Bytes{0x5A, engine::Ack}));
  EXPECT_FALSE(component->Connected());
  EXPECT_EQ(form->Stage, StagePing);
  EXPECT_EQ(form->PageIndex, 2);
}

TEST_F(ResetAnswerTest, ClosesThePortAfterAShortWaitWhenNoAnswerComes) {
  FinishBeforeTheAnswerToReset();
  ASSERT_NE(component, nullptr);
  const auto finished = std::chrono::steady_clock::now();
  ASSERT_TRUE(RunUntil([&] { return form->UpgradePort == nullptr; }, 3s));
  EXPECT_GE(std::chrono::steady_clock::now() - finished, 900ms);
  EXPECT_FALSE(component->Connected());
}

// What an unattended front end switches on: a stage whose packet goes unanswered, or a line
// that is gone, ends the upgrade; the window keeps waiting.
class UnattendedTest : public SequenceTest {
 protected:
  void StartIn(UpgradeStage stage, bool unattended = true) {
    MakeForm();
    form->Upgrade.Unattended = unattended;
    form->DeviceFound = true;
    form->DevicePort = kComNumber;
    form->Process.DeviceMode = DeviceMode::Bootloader;
    form->StartUpgrade();
    form->Stage = stage;
    form->SectorSize = 4096;
    if (stage == StageVerify) form->ReadBack.Begin();
  }

  void ExpectStillWaitingIn(UpgradeStage stage) {
    EXPECT_EQ(form->Stage, stage);
    EXPECT_TRUE(form->TimerCopyFileProgressCTL->Enabled());
    EXPECT_EQ(form->PageIndex, 2);
    EXPECT_TRUE(headless->Boxes().empty());
  }
};

struct UnansweredCase {
  const char* name;
  UpgradeStage stage;
  Bytes header;  // how each of its packets begins
  const char* reason;
};

void PrintTo(const UnansweredCase& c, std::ostream* out) { *out << c.name; }

class UnansweredStage : public UnattendedTest,
                        public ::testing::WithParamInterface<UnansweredCase> {};

// The packet goes out at 31 steps in a row; the next step ends the upgrade with the failure
// box and a reason that names the packet that got no answer.
TEST_P(UnansweredStage, EndsTheUnattendedUpgradeAfterThirtyOneSteps) {
  StartIn(GetParam().stage);
  for (int i = 0; i < 31; ++i) Step();
  ExpectStillWaitingIn(GetParam().stage);
  const Bytes sent = port.ReceiveFor(300ms);
  const Bytes& header = GetParam().header;
  std::size_t packets = 0;
  for (auto at = sent.begin();
       (at = std::search(at, sent.end(), header.begin(), header.end())) != sent.end(); ++at) {
    ++packets;
  }
  EXPECT_EQ(packets, 31u);
  Step();
  ExpectFailureLeftBehind();
  EXPECT_EQ(form->Record.FailureReason, GetParam().reason);
}

TEST_P(UnansweredStage, GoesOnForAsLongAsTheProgramRunsInTheWindow) {
  StartIn(GetParam().stage, false);
  for (int i = 0; i < 40; ++i) Step();
  ExpectStillWaitingIn(GetParam().stage);
}

const Bytes kCommandHeader{0x5A, 0xA4};

INSTANTIATE_TEST_SUITE_P(
    Stages, UnansweredStage,
    ::testing::Values(
        UnansweredCase{"Ping", StagePing, {0x5A, 0xA6},
                       "No answer came while waiting for the bootloader: Ping went out 31 times "
                       "in a row (about 62 s) and the unit never answered it. Nothing was "
                       "written; the unit may wait in its bootloader."},
        UnansweredCase{"GetProperty", StageGetSectorSize, kCommandHeader,
                       "No answer came while reading the sector size: GetProperty went out 31 "
                       "times in a row (about 62 s) and the unit never answered it. The unit was "
                       "not upgraded and waits in its bootloader."},
        UnansweredCase{"FlashSecurityDisable", StageUnlock, kCommandHeader,
                       "No answer came while unlocking the flash: FlashSecurityDisable went out "
                       "31 times in a row (about 62 s) and the unit never answered it. The unit "
                       "was not upgraded and waits in its bootloader."},
        UnansweredCase{"FlashEraseRegion", StageErase, kCommandHeader,
                       "No answer came while erasing: FlashEraseRegion went out 31 times in a "
                       "row (about 62 s) and the unit never answered it. The unit was not "
                       "upgraded and waits in its bootloader."},
        UnansweredCase{"WriteMemory", StageWrite, kCommandHeader,
                       "No answer came while starting the write: WriteMemory went out 31 times "
                       "in a row (about 62 s) and the unit never answered it. The unit was not "
                       "upgraded and waits in its bootloader."},
        UnansweredCase{"ReadMemory", StageVerify, kCommandHeader,
                       "No answer came while verifying: ReadMemory went out 31 times in a row "
                       "(about 62 s) and the unit never answered it. The image was written but "
                       "not read back; the unit waits in its bootloader."}),
    [](const auto& info) { return std::string(info.param.name); });

// An answer moves the stage on: the next stage gets its 31 steps anew.
TEST_F(UnattendedTest, EachStageGetsItsStepsAnew) {
  StartIn(StageGetSectorSize);
  for (int i = 0; i < 30; ++i) Step();
  form->Stage = StageUnlock;
  for (int i = 0; i < 31; ++i) Step();
  ExpectStillWaitingIn(StageUnlock);
  Step();
  ExpectFailureLeftBehind();
}

struct LostLineCase {
  const char* name;
  UpgradeStage stage;
  const char* reason;
};

void PrintTo(const LostLineCase& c, std::ostream* out) { *out << c.name; }

class LostLine : public UnattendedTest, public ::testing::WithParamInterface<LostLineCase> {
 protected:
  void LoseTheLine() {
    port.CloseFarEnd();
    // The port's own wait sees its device go.
    std::this_thread::sleep_for(200ms);
  }
};

TEST_P(LostLine, EndsTheUnattendedUpgradeAtTheNextStep) {
  StartIn(GetParam().stage);
  Step();
  ExpectStillWaitingIn(GetParam().stage);
  LoseTheLine();
  Step();
  ExpectFailureLeftBehind();
  EXPECT_EQ(form->Record.FailureReason, GetParam().reason);
}

// The window waits as it always did: the ping for as long as the program runs, the transfer
// for its watchdog.
TEST_P(LostLine, LeavesTheWindowWaiting) {
  StartIn(GetParam().stage, false);
  LoseTheLine();
  for (int i = 0; i < 5; ++i) Step();
  ExpectStillWaitingIn(GetParam().stage);
}

INSTANTIATE_TEST_SUITE_P(
    Stages, LostLine,
    ::testing::Values(
        LostLineCase{"WhileWaitingForTheBootloader", StagePing,
                     "The connection to the unit was lost while waiting for the bootloader: its "
                     "port's device is gone. Nothing was written; the unit may wait in its "
                     "bootloader."},
        LostLineCase{"WhileErasing", StageErase,
                     "The connection to the unit was lost while erasing: its port's device is "
                     "gone. The unit was not upgraded and waits in its bootloader."},
        LostLineCase{"WhileWriting", StageTransfer,
                     "The connection to the unit was lost while writing: its port's device is "
                     "gone. The unit was not upgraded and waits in its bootloader."}),
    [](const auto& info) { return std::string(info.param.name); });

class WatchdogTest : public SequenceTest {
 protected:
  void SetUp() override {
    MakeFormOnPort(StageTransfer);
    form->TimerCopyFileProgressCTL->Enabled = true;
    form->Process.UpgradePercent = 40;
    form->Watchdog.LastTickPercent = 40;
  }
};

TEST_F(WatchdogTest, ThirtyStalledStepsAreTolerated) {
  for (int i = 0; i < 30; ++i) Step();
  EXPECT_EQ(form->Watchdog.StallTicks, 30u);
  EXPECT_EQ(form->Stage, StageTransfer);
  EXPECT_TRUE(headless->Boxes().empty());
  EXPECT_EQ(form->LabelProgressPersent->Caption(), "40%");
}

TEST_F(WatchdogTest, TheThirtyFirstStalledStepEndsTheUpgrade) {
  for (int i = 0; i < 31; ++i) Step();
  ExpectFailureLeftBehind();
  EXPECT_EQ(headless->Boxes().size(), 1u);
}

TEST_F(WatchdogTest, AChangeAtTheThirtiethStepStartsTheCountAgain) {
  for (int i = 0; i < 29; ++i) Step();
  form->Process.UpgradePercent = 41;
  Step();
  EXPECT_EQ(form->Watchdog.StallTicks, 0u);
  for (int i = 0; i < 30; ++i) Step();
  EXPECT_EQ(form->Stage, StageTransfer);
  EXPECT_TRUE(headless->Boxes().empty());
  Step();
  ExpectFailureLeftBehind();
}

TEST_F(WatchdogTest, CountsCarryOverToTheNextUpgrade) {
  for (int i = 0; i < 5; ++i) Step();
  form->Stage = StageFinished;
  Step();
  EXPECT_EQ(form->Watchdog.StallTicks, 5u);
  EXPECT_EQ(form->Watchdog.LastTickPercent, 40);
}

}  // namespace
}  // namespace upgrader_test

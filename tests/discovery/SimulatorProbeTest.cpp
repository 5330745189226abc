// The probe against the transponder simulator on a pseudo-terminal: the unit is found in either
// mode, its version is read, and the entry sentence sends a running unit into its bootloader.
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "discovery/BootloaderQuery.h"
#include "discovery/FieldSplitter.h"
#include "discovery/NmeaSentence.h"
#include "discovery/PortProbe.h"
#include "discovery/ProbeReplies.h"
#include "platform/win32/Win32.h"
#include "sim/Simulator.h"

namespace {

using discovery::ProbeAnswer;

constexpr int kPort = 4;

class SimulatedUnit : public ::testing::Test {
 protected:
  void Start(const sim::UnitConfig& unit) {
    sim::SimulatorSettings settings;
    settings.unit = unit;
    simulator_.emplace(settings);
    ASSERT_TRUE(DefineDosDeviceA(0, "COM4", simulator_->path().c_str()));
  }
  void TearDown() override {
    if (simulator_) DefineDosDeviceA(DDD_REMOVE_DEFINITION, "COM4", nullptr);
  }

  std::optional<sim::Simulator> simulator_;
};

TEST_F(SimulatedUnit, RunningItsApplicationItReportsItsVersion) {
  sim::UnitConfig unit;
  unit.version = "3.2.1";
  Start(unit);
  auto answer = discovery::ProbeSerialPort(kPort);
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->kind, ProbeAnswer::Kind::VerReply);
  discovery::FieldSplitter splitter;
  EXPECT_EQ(discovery::VersionFromVerReply(answer->verReplyLine, splitter), "3.2.1");
}

TEST_F(SimulatedUnit, InItsBootloaderItAnswersThePing) {
  sim::UnitConfig unit;
  unit.startInBootloader = true;
  Start(unit);
  auto answer = discovery::ProbeSerialPort(kPort);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->kind, ProbeAnswer::Kind::PingResponse);
}

TEST_F(SimulatedUnit, AnotherModelIsNotFoundButItsReplyIsKept) {
  sim::UnitConfig unit;
  unit.model = "Q-316";
  Start(unit);
  EXPECT_FALSE(discovery::ProbeSerialPort(kPort));
  const discovery::ProbeFindings findings = discovery::ExamineSerialPort(kPort);
  EXPECT_TRUE(findings.opened);
  EXPECT_FALSE(findings.answer);
  ASSERT_TRUE(findings.otherReply);
  EXPECT_NE(findings.otherReply->find(",Q-316,"), std::string::npos) << *findings.otherReply;
}

TEST_F(SimulatedUnit, APortThatDoesNotOpenIsSaidToBeSo) {
  Start(sim::UnitConfig{});
  const HANDLE held = CreateFileA("\\\\.\\COM4", GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const discovery::ProbeFindings findings = discovery::ExamineSerialPort(kPort);
  EXPECT_FALSE(findings.opened);
  EXPECT_EQ(findings.openError, static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(findings.answer);
  CloseHandle(held);
}

// The bootloader says its version and the flash it guards; asking changes nothing, so an upgrade
// may follow at once.
TEST_F(SimulatedUnit, InItsBootloaderItTellsItsProperties) {
  sim::UnitConfig unit;
  unit.startInBootloader = true;
  unit.flash.size = 256 * 1024;
  unit.flash.sectorSize = 2048;
  unit.ackTimeout = std::chrono::milliseconds(200);
  Start(unit);
  const auto properties = discovery::ReadBootloaderProperties(kPort);
  // Every answer was acknowledged: none is sent again.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const sim::Verdict verdict = simulator_->snapshot();
  EXPECT_EQ(verdict.responsesResent, 0u);
  EXPECT_EQ(verdict.protocolErrors, 0u);
  ASSERT_TRUE(properties);
  ASSERT_TRUE(properties->version);
  EXPECT_EQ(discovery::BootloaderVersionText(*properties->version), "K1.2.0");
  EXPECT_EQ(properties->flashSize, 256u * 1024);
  EXPECT_EQ(properties->sectorSize, 2048u);
  EXPECT_EQ(properties->secured, true);
  const auto answer = discovery::ProbeSerialPort(kPort);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->kind, ProbeAnswer::Kind::PingResponse);
}

TEST(BootloaderVersion, IsItsLetterAndThreeNumbers) {
  EXPECT_EQ(discovery::BootloaderVersionText(0x4B010200), "K1.2.0");
  EXPECT_EQ(discovery::BootloaderVersionText(0x000A0B0C), "10.11.12");
}

bool Send(const std::string& bytes) {
  return discovery::SendBytesToPort(
      kPort, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

// The unit checks the sentence's checksum: with a wrong one it stays in its application.
TEST_F(SimulatedUnit, TheEntrySentenceRestartsItIntoItsBootloader) {
  Start(sim::UnitConfig{});
  std::string wrong = discovery::BootloaderEntrySentence();
  wrong[wrong.size() - 3] = wrong[wrong.size() - 3] == '0' ? '1' : '0';
  ASSERT_TRUE(Send(wrong));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // a restart would take 300 ms
  auto answer = discovery::ProbeSerialPort(kPort);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->kind, ProbeAnswer::Kind::VerReply);

  ASSERT_TRUE(Send(discovery::BootloaderEntrySentence()));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  answer = discovery::ProbeSerialPort(kPort);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->kind, ProbeAnswer::Kind::PingResponse);
}

}  // namespace

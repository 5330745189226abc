// The unit running its bootloader, driven in-process: the upgrade as the kit runs it, and every
// refusal on the way.
#include <gtest/gtest.h>

#include "sim/Nmea.h"
#include "sim/Sha256.h"
#include "sim/Verdict.h"
#include "tests/sim/UnitHarness.h"

namespace simtest {
namespace {

namespace status = sim::boot::status;
using sim::UnitMode;

class Bootloader : public testing::Test {
 protected:
  explicit Bootloader(sim::UnitConfig config = UnitHarness::bootloaderConfig())
      : harness(std::move(config)) {}

  Response unlocked(const Bytes& packet) {
    harness.command(unlock(kDefaultKey));
    return harness.command(packet);
  }

  UnitHarness harness;
};

TEST_F(Bootloader, AnswersPingWithThePingResponse) {
  const auto answer = harness.exchange(ping());
  ASSERT_EQ(answer.size(), 1U);
  EXPECT_EQ(hex(answer[0]), "5A A7 00 02 01 50 00 00 AA EA ");
}

TEST_F(Bootloader, RunsTheWholeUpgradeAndRebootsIntoTheNewVersion) {
  const Bytes image = makeImage(10000);
  const Response property = harness.command(getProperty(5));
  EXPECT_EQ(property.tag, 0xA7);
  EXPECT_EQ(property.status, status::Success);
  EXPECT_EQ(property.second, 4096U);

  const Response unlockAnswer = harness.command(unlock(kDefaultKey));
  EXPECT_EQ(unlockAnswer.tag, 0xA0);
  EXPECT_EQ(unlockAnswer.status, status::Success);
  EXPECT_EQ(unlockAnswer.second, 0x06U);

  const Response erased = harness.command(erase(0xA000, 12288));
  EXPECT_EQ(erased.status, status::Success);
  EXPECT_EQ(erased.second, 0x02U);

  const Response announced = harness.command(writeMemory(0xA000, 10000));
  EXPECT_EQ(announced.status, status::Success);
  EXPECT_EQ(announced.second, 0x04U);

  const Response written = harness.streamData(image);
  EXPECT_EQ(written.status, status::Success);
  EXPECT_EQ(written.second, 0x04U);

  const Response reset = harness.command(simtest::reset());
  EXPECT_EQ(reset.status, status::Success);
  EXPECT_EQ(reset.second, 0x0BU);
  EXPECT_EQ(harness.unit().mode(), UnitMode::Rebooting);
  harness.wait(300ms);
  ASSERT_EQ(harness.unit().mode(), UnitMode::Application);
  EXPECT_EQ(harness.unit().version(), "1.1.0");
  harness.send(std::string("!AIAIQ,VER*3C\r\n"));
  EXPECT_EQ(sim::nmea::splitFields(harness.text())[9], "1.1.0");

  const auto& counters = harness.unit().counters();
  EXPECT_EQ(counters.bytesWritten, 10000U);
  EXPECT_EQ(counters.erases, 1U);
  EXPECT_EQ(counters.sectorsErased, 3U);
  EXPECT_EQ(counters.dataPackets, 313U);
  EXPECT_EQ(counters.upgrades, 1U);
  EXPECT_EQ(counters.protocolErrors, 0U);

  const sim::Verdict verdict = sim::makeVerdict(harness.unit(), sim::sha256Hex(image), "stopped");
  EXPECT_EQ(verdict.appEnd - verdict.appStart, 10000U);
  EXPECT_EQ(verdict.match, true);
  EXPECT_EQ(verdict.exitStatus(), 0);
}

TEST_F(Bootloader, ResetWithoutACompleteImageKeepsTheOldVersion) {
  harness.command(unlock(kDefaultKey));
  harness.command(erase(0xA000, 4096));
  harness.command(writeMemory(0xA000, 100));
  harness.exchange(dataPackets(makeImage(100))[0]);
  harness.command(reset());
  harness.wait(300ms);
  EXPECT_EQ(harness.unit().mode(), UnitMode::Application);
  EXPECT_EQ(harness.unit().version(), "1.0.0");
  EXPECT_EQ(harness.unit().counters().upgrades, 0U);
}

TEST_F(Bootloader, WrongKeyKeepsTheFlashSecured) {
  const Response refused =
      harness.command(unlock({0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}));
  EXPECT_EQ(refused.status, status::FlashAccessError);
  EXPECT_EQ(harness.command(erase(0xA000, 4096)).status, status::SecurityViolation);
  EXPECT_EQ(harness.command(writeMemory(0xA000, 32)).status, status::SecurityViolation);
  EXPECT_EQ(harness.command(getProperty(0x11)).second, 1U);
  EXPECT_EQ(harness.unit().counters().erases, 0U);
}

TEST(BootloaderKey, AConfiguredKeyIsCheckedByteForByte) {
  sim::UnitConfig config = UnitHarness::bootloaderConfig();
  config.key = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};
  UnitHarness harness(config);
  EXPECT_EQ(harness.command(unlock(kDefaultKey)).status, status::FlashAccessError);
  EXPECT_EQ(harness.command(unlock(config.key)).status, status::Success);
  EXPECT_EQ(harness.command(erase(0xA000, 4096)).status, status::Success);
}

struct RegionCase {
  const char* name;
  bool isErase;
  std::uint32_t start;
  std::uint32_t count;
  std::uint32_t status;
};

class RegionCheck : public Bootloader, public testing::WithParamInterface<RegionCase> {};

TEST_P(RegionCheck, RefusesWithTheStatusOfThePublishedProtocol) {
  const RegionCase& region = GetParam();
  const Bytes packet = region.isErase ? erase(region.start, region.count)
                                      : writeMemory(region.start, region.count);
  const Response answer = unlocked(packet);
  EXPECT_EQ(answer.status, region.status);
  EXPECT_EQ(harness.unit().counters().erases, 0U);
  EXPECT_EQ(harness.exchange(dataPackets(makeImage(32))[0]), std::vector<Bytes>{kAck})
      << "no data phase follows a refused write";
  EXPECT_EQ(harness.unit().counters().protocolErrors, 1U);
}

INSTANTIATE_TEST_SUITE_P(
    Regions, RegionCheck,
    testing::Values(
        RegionCase{"EraseMisalignedStart", true, 0xA100, 4096, status::FlashAlignmentError},
        RegionCase{"EraseMisalignedCount", true, 0xA000, 100, status::FlashAlignmentError},
        RegionCase{"ErasePastTheEnd", true, 0x7F000, 8192, status::MemoryRangeInvalid},
        RegionCase{"EraseWrapsAround", true, 0xA000, 0xFFFFF000, status::MemoryRangeInvalid},
        RegionCase{"EraseBootloaderArea", true, 0x9000, 4096, status::FlashProtectionViolation},
        RegionCase{"EraseFromZero", true, 0, 0xA000, status::FlashProtectionViolation},
        RegionCase{"WritePastTheEnd", false, 0x7FFFF, 2, status::MemoryRangeInvalid},
        RegionCase{"WriteBootloaderArea", false, 0x9FF0, 32, status::FlashProtectionViolation}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Bootloader, WriteOverBytesThatAreNotErasedFails) {
  harness.command(unlock(kDefaultKey));
  harness.command(writeMemory(0xA000, 64));
  const Bytes before(harness.unit().flash().bytes(0xA000, 0xA040).begin(),
                     harness.unit().flash().bytes(0xA000, 0xA040).end());
  const Response final = harness.streamData(makeImage(64));
  EXPECT_EQ(final.status, status::MemoryCumulativeWrite);
  EXPECT_EQ(harness.unit().counters().bytesWritten, 0U);
  const auto after = harness.unit().flash().bytes(0xA000, 0xA040);
  EXPECT_TRUE(std::equal(after.begin(), after.end(), before.begin()));
  EXPECT_FALSE(harness.unit().bootloader()->imageWritten());
}

TEST_F(Bootloader, EmptyWriteEndsItsDataPhaseAtOnce) {
  harness.command(unlock(kDefaultKey));
  const auto answer = harness.exchange(writeMemory(0xA000, 0));
  ASSERT_EQ(answer.size(), 2U);
  EXPECT_EQ(readResponse(answer[1])->status, status::Success);
  const auto final = harness.exchange(ack());
  ASSERT_EQ(final.size(), 1U);
  EXPECT_EQ(readResponse(final[0])->status, status::Success);
  EXPECT_EQ(readResponse(final[0])->second, 0x04U);
}

TEST_F(Bootloader, AnswersUnknownCommandsAndProperties) {
  EXPECT_EQ(harness.command(command(0x08, {0, 4})).status, status::UnknownCommand);
  const Response unknown = harness.command(getProperty(0x42));
  EXPECT_EQ(unknown.tag, 0xA7);
  EXPECT_EQ(unknown.status, status::UnknownProperty);
  EXPECT_FALSE(unknown.second);
  EXPECT_EQ(harness.command(getProperty(0x04)).second, 512U * 1024);
  EXPECT_EQ(harness.command(getProperty(0x0B)).second, 32U);
  EXPECT_EQ(harness.command(command(0x0B, {1})).status, status::InvalidArgument);
  // The unknown command and the Reset with a parameter were refused; an unknown property is
  // an answer like any other.
  EXPECT_EQ(harness.unit().counters().protocolErrors, 2U);
}

TEST_F(Bootloader, DamagedPacketGetsNakAndItsResendIsTaken) {
  Bytes damaged = getProperty(5);
  damaged[10] ^= 0x01;
  EXPECT_EQ(harness.exchange(damaged), std::vector<Bytes>{kNak});
  const Response property = harness.command(getProperty(5));
  EXPECT_EQ(property.second, 4096U);
  EXPECT_EQ(harness.unit().counters().damagedPackets, 1U);
  EXPECT_EQ(harness.unit().counters().hostResends, 1U);
}

TEST_F(Bootloader, PacketCutOffGetsNakAfterThePacketTimeout) {
  const Bytes whole = getProperty(5);
  harness.send(Bytes(whole.begin(), whole.begin() + 9));
  harness.wait(499ms);
  EXPECT_EQ(harness.packets(), std::vector<Bytes>{});
  harness.wait(1ms);
  EXPECT_EQ(harness.packets(), std::vector<Bytes>{kNak});
}

TEST_F(Bootloader, NakOfTheResponseGetsItResent) {
  const auto answer = harness.exchange(getProperty(5));
  ASSERT_EQ(answer.size(), 2U);
  EXPECT_EQ(harness.exchange(nak()), std::vector<Bytes>{answer[1]});
  harness.send(ack());
  harness.wait(5s);
  EXPECT_EQ(harness.packets(), std::vector<Bytes>{});
  EXPECT_EQ(harness.unit().counters().responsesResent, 1U);
  EXPECT_EQ(harness.unit().counters().protocolErrors, 0U);
}

TEST_F(Bootloader, UnacknowledgedResponseIsResentABoundedNumberOfTimes) {
  const auto answer = harness.exchange(getProperty(5));
  ASSERT_EQ(answer.size(), 2U);
  harness.wait(999ms);
  EXPECT_EQ(harness.packets(), std::vector<Bytes>{});
  harness.wait(10s);
  EXPECT_EQ(harness.packets(), (std::vector<Bytes>{answer[1], answer[1], answer[1]}));
  EXPECT_EQ(harness.unit().counters().responsesResent, 3U);
  EXPECT_EQ(harness.unit().counters().protocolErrors, 1U);
  EXPECT_EQ(harness.command(getProperty(5)).second, 4096U) << "the unit listens on";
}

TEST_F(Bootloader, NextCommandInsteadOfAnAckEndsTheWait) {
  harness.exchange(getProperty(5));
  EXPECT_EQ(harness.command(getProperty(5)).second, 4096U);
  harness.wait(5s);
  EXPECT_EQ(harness.packets(), std::vector<Bytes>{});
  EXPECT_EQ(harness.unit().counters().protocolErrors, 1U);
}

TEST_F(Bootloader, CommandInTheMiddleOfADataPhaseAbandonsIt) {
  harness.command(unlock(kDefaultKey));
  harness.command(erase(0xA000, 4096));
  harness.command(writeMemory(0xA000, 64));
  harness.exchange(dataPackets(makeImage(64))[0]);
  EXPECT_EQ(harness.command(getProperty(5)).second, 4096U);
  EXPECT_EQ(harness.exchange(dataPackets(makeImage(64))[1]), std::vector<Bytes>{kAck});
  EXPECT_EQ(harness.unit().counters().protocolErrors, 2U);
  EXPECT_EQ(harness.unit().counters().bytesWritten, 32U);
}

}  // namespace
}  // namespace simtest

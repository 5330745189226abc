// ReadMemory, the read-back of the flash: its data phase from the unit to the host, its
// refusals, and the fault that stores a byte wrong without telling.
#include <gtest/gtest.h>

#include "sim/BootPackets.h"
#include "sim/Sha256.h"
#include "tests/sim/UnitHarness.h"

namespace simtest {
namespace {

namespace status = sim::boot::status;

sim::UnitConfig corrupting(std::uint32_t offset) {
  sim::UnitConfig config = UnitHarness::bootloaderConfig();
  config.faults.corruptOffset = offset;
  return config;
}

class ReadMemory : public testing::Test {
 protected:
  explicit ReadMemory(sim::UnitConfig config = UnitHarness::bootloaderConfig())
      : harness(std::move(config)) {}

  UnitHarness harness;
  const Bytes image = makeImage(100);
};

TEST_F(ReadMemory, GivesBackWhatWasWrittenOnePacketPerAck) {
  ASSERT_EQ(harness.upgrade(image).status, status::Success);
  const auto read = harness.readBack(readMemory(0xA000, 100));
  EXPECT_EQ(read.answer.tag, 0xA3);
  EXPECT_EQ(read.answer.status, status::Success);
  EXPECT_EQ(read.answer.second, 100U);
  EXPECT_EQ(read.data, image);
  EXPECT_EQ(read.packets, 4U);  // 32, 32, 32 and 4 bytes
  ASSERT_TRUE(read.final);
  EXPECT_EQ(read.final->tag, 0xA0);
  EXPECT_EQ(read.final->status, status::Success);
  EXPECT_EQ(read.final->second, 0x03U);
  EXPECT_EQ(harness.unit().counters().protocolErrors, 0U);
}

TEST_F(ReadMemory, AnnouncesItsDataPhaseOnlyOnSuccess) {
  harness.command(unlock(kDefaultKey));
  harness.send(readMemory(0xA000, 8));
  const auto answered = harness.packets();
  ASSERT_EQ(answered.size(), 2U);
  EXPECT_EQ(answered[1][7], sim::boot::kFlagHasDataPhase);

  harness.send(ack());
  harness.packets();
  harness.send(ack());
  harness.packets();
  harness.send(ack());
  harness.send(readMemory(0x80000, 8));
  const auto refused = harness.packets();
  ASSERT_EQ(refused.size(), 2U);
  EXPECT_EQ(refused[1][7], 0);
}

struct RefusalCase {
  const char* name;
  bool unlock;
  Bytes request;
  std::uint32_t status;
};

void PrintTo(const RefusalCase& refusal, std::ostream* out) { *out << refusal.name; }

class Refusal : public ReadMemory, public testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusal, AnswersWithTheStatusAndNoDataPhase) {
  if (GetParam().unlock) harness.command(unlock(kDefaultKey));
  const auto read = harness.readBack(GetParam().request);
  EXPECT_EQ(read.answer.tag, 0xA3);
  EXPECT_EQ(read.answer.status, GetParam().status);
  EXPECT_EQ(read.answer.second, 0U);
  EXPECT_TRUE(read.data.empty());
  EXPECT_FALSE(read.final);
}

INSTANTIATE_TEST_SUITE_P(
    Sim, Refusal,
    testing::Values(
        RefusalCase{"SecuredFlash", false, readMemory(0xA000, 32), status::SecurityViolation},
        RefusalCase{"PastTheEnd", true, readMemory(0x7FFF0, 32), status::MemoryRangeInvalid},
        RefusalCase{"WrappingRange", true, readMemory(0xFFFFFFF0, 32), status::MemoryRangeInvalid},
        RefusalCase{"OtherMemory", true, command(cmd::ReadMemory, {0xA000, 32, 1}),
                    status::MemoryRangeInvalid},
        RefusalCase{"NoByteCount", true, command(cmd::ReadMemory, {0xA000}),
                    status::InvalidArgument}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReadMemory, TakesTheInternalFlashAsItsMemoryIdentifier) {
  harness.command(unlock(kDefaultKey));
  const auto read = harness.readBack(command(cmd::ReadMemory, {0, 16, sim::boot::kInternalMemory}));
  EXPECT_EQ(read.answer.status, status::Success);
  EXPECT_EQ(read.data.size(), 16U);
}

TEST_F(ReadMemory, SendsADataPacketAgainOnNak) {
  harness.command(unlock(kDefaultKey));
  harness.command(readMemory(0, 40));
  const auto first = harness.packets();
  harness.send(nak());
  EXPECT_EQ(harness.packets(), first);
  harness.send(ack());
  const auto second = harness.packets();
  ASSERT_EQ(second.size(), 1U);
  EXPECT_EQ(second[0].size(), 6U + 8U);
}

TEST_F(ReadMemory, AckAbortEndsTheReadBackWithItsStatus) {
  harness.command(unlock(kDefaultKey));
  harness.command(readMemory(0, 100));
  harness.packets();
  harness.send(kAckAbort);
  const auto answer = harness.packets();
  ASSERT_EQ(answer.size(), 1U);
  const auto final = readResponse(answer[0]);
  ASSERT_TRUE(final);
  EXPECT_EQ(final->status, status::AbortDataPhase);
  EXPECT_EQ(final->second, 0x03U);
}

TEST_F(ReadMemory, ANewCommandAbandonsTheReadBack) {
  harness.command(unlock(kDefaultKey));
  harness.command(readMemory(0, 100));
  harness.packets();
  EXPECT_EQ(harness.command(getProperty(5)).second, 4096U);
  harness.wait(5s);
  EXPECT_TRUE(harness.packets().empty());
}

class CorruptFlash : public ReadMemory {
 protected:
  CorruptFlash() : ReadMemory(corrupting(37)) {}
};

TEST_F(CorruptFlash, StoresOneByteWrongAndStillReportsSuccess) {
  EXPECT_EQ(harness.upgrade(image).status, status::Success);
  EXPECT_EQ(harness.unit().counters().bytesWritten, 100U);
  const auto read = harness.readBack(readMemory(0xA000, 100));
  ASSERT_EQ(read.data.size(), image.size());
  for (std::size_t i = 0; i < image.size(); ++i) {
    EXPECT_EQ(read.data[i], i == 37 ? image[i] ^ 0x01 : image[i]) << "at " << i;
  }
  EXPECT_NE(sim::sha256Hex(harness.unit().flash().bytes(0xA000, 0xA000 + 100)),
            sim::sha256Hex(image));
}

}  // namespace
}  // namespace simtest

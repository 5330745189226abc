// Hosts that name the memory: FlashEraseRegion and WriteMemory with the optional third
// parameter, the memory identifier, as the published protocol allows. The packets are written
// here from the protocol, not with the simulator's own builder.
#include <gtest/gtest.h>

#include "sim/Sha256.h"
#include "sim/Verdict.h"
#include "tests/sim/UnitHarness.h"

namespace simtest {
namespace {

namespace status = sim::boot::status;

// CRC-16/XMODEM: polynomial 0x1021, most significant bit first, start 0.
std::uint16_t xmodem(const Bytes& bytes) {
  std::uint16_t crc = 0;
  for (const std::uint8_t byte : bytes) {
    crc ^= static_cast<std::uint16_t>(byte << 8);
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 0x8000) != 0 ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021)
                                : static_cast<std::uint16_t>(crc << 1);
    }
  }
  return crc;
}

// A framed packet: start byte, type, 16-bit length, CRC over the first four bytes and the
// payload, payload; every field little-endian.
Bytes framed(std::uint8_t type, const Bytes& payload) {
  const auto length = static_cast<std::uint16_t>(payload.size());
  Bytes covered{0x5A, type, static_cast<std::uint8_t>(length),
                static_cast<std::uint8_t>(length >> 8)};
  covered.insert(covered.end(), payload.begin(), payload.end());
  const std::uint16_t crc = xmodem(covered);
  Bytes packet{covered.begin(), covered.begin() + 4};
  packet.push_back(static_cast<std::uint8_t>(crc));
  packet.push_back(static_cast<std::uint8_t>(crc >> 8));
  packet.insert(packet.end(), payload.begin(), payload.end());
  return packet;
}

// A command packet: tag, flags, a reserved 0, the parameter count and the 32-bit parameters.
Bytes hostCommand(std::uint8_t tag, std::uint8_t flags,
                  const std::vector<std::uint32_t>& parameters) {
  Bytes payload{tag, flags, 0x00, static_cast<std::uint8_t>(parameters.size())};
  for (const std::uint32_t parameter : parameters) {
    for (int shift = 0; shift < 32; shift += 8) {
      payload.push_back(static_cast<std::uint8_t>(parameter >> shift));
    }
  }
  return framed(0xA4, payload);
}

Bytes hostErase(const std::vector<std::uint32_t>& parameters) {
  return hostCommand(0x02, 0x00, parameters);
}

Bytes hostWrite(const std::vector<std::uint32_t>& parameters) {
  return hostCommand(0x04, 0x01, parameters);
}

// The packets of the protocol's own worked examples come out of the builder byte for byte.
TEST(HostPackets, MatchThePublishedExamples) {
  EXPECT_EQ(hex(hostErase({0x00000000, 0x400})),
            "5A A4 0C 00 F9 A6 02 00 00 02 00 00 00 00 00 04 00 00 ");
  EXPECT_EQ(hex(hostWrite({0x20000400, 0x40})),
            "5A A4 0C 00 A0 0E 04 01 00 02 00 04 00 20 40 00 00 00 ");
}

class MemoryIdentifier : public testing::Test {
 protected:
  MemoryIdentifier() : harness(UnitHarness::bootloaderConfig()) {
    harness.command(unlock(kDefaultKey));
  }

  // The image in data packets of 32 bytes, the last one shorter, acknowledged one by one.
  Response sendImage(const Bytes& image) {
    std::optional<Response> final;
    for (std::size_t offset = 0; offset < image.size(); offset += 32) {
      const auto end = image.begin() + static_cast<long>(std::min(offset + 32, image.size()));
      const auto answer =
          harness.exchange(framed(0xA5, Bytes(image.begin() + static_cast<long>(offset), end)));
      EXPECT_FALSE(answer.empty());
      if (answer.size() == 2) final = readResponse(answer[1]);
    }
    harness.send(ack());
    return final.value_or(Response{});
  }

  UnitHarness harness;
};

struct UpgradeCase {
  const char* name;
  std::vector<std::uint32_t> memory;  // empty: two parameters; else the third
};

void PrintTo(const UpgradeCase& c, std::ostream* out) { *out << c.name; }

class UpgradeNamingTheMemory : public MemoryIdentifier,
                               public testing::WithParamInterface<UpgradeCase> {};

TEST_P(UpgradeNamingTheMemory, WritesTheImage) {
  const Bytes image = makeImage(10000);
  auto parameters = [&](std::uint32_t start, std::uint32_t count) {
    std::vector<std::uint32_t> all{start, count};
    all.insert(all.end(), GetParam().memory.begin(), GetParam().memory.end());
    return all;
  };
  EXPECT_EQ(harness.command(hostErase(parameters(0xA000, 12288))).status, status::Success);
  EXPECT_EQ(harness.command(hostWrite(parameters(0xA000, 10000))).status, status::Success);
  const Response written = sendImage(image);
  EXPECT_EQ(written.status, status::Success);
  EXPECT_EQ(written.second, 0x04U);
  const sim::Verdict verdict = sim::makeVerdict(harness.unit(), sim::sha256Hex(image), "stopped");
  EXPECT_EQ(verdict.match, true);
  EXPECT_EQ(verdict.bytesWritten, 10000U);
  EXPECT_EQ(verdict.protocolErrors, 0U);
}

INSTANTIATE_TEST_SUITE_P(Hosts, UpgradeNamingTheMemory,
                         testing::Values(UpgradeCase{"TwoParameters", {}},
                                         UpgradeCase{"InternalMemoryNamed", {0}}),
                         [](const auto& info) { return std::string(info.param.name); });

struct RefusalCase {
  const char* name;
  bool isErase;
  std::vector<std::uint32_t> parameters;
  std::uint32_t status;
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class RefusedRegion : public MemoryIdentifier, public testing::WithParamInterface<RefusalCase> {};

// A memory the unit does not have gets the status of a range that is not there; a parameter
// count the command cannot have gets invalid argument. Nothing is erased or written, no data
// phase follows, and the verdict counts the refusal.
TEST_P(RefusedRegion, IsAnsweredAndCountedAndChangesNothing) {
  const RefusalCase& refusal = GetParam();
  const Bytes packet =
      refusal.isErase ? hostErase(refusal.parameters) : hostWrite(refusal.parameters);
  const Response answer = harness.command(packet);
  EXPECT_EQ(answer.status, refusal.status);
  EXPECT_EQ(answer.second, refusal.isErase ? 0x02U : 0x04U);
  EXPECT_EQ(harness.unit().counters().erases, 0U);
  EXPECT_EQ(harness.unit().counters().protocolErrors, 1U);
  EXPECT_EQ(harness.exchange(framed(0xA5, makeImage(32))), std::vector<Bytes>{kAck})
      << "no data phase follows a refused write";
}

INSTANTIATE_TEST_SUITE_P(
    Commands, RefusedRegion,
    testing::Values(
        RefusalCase{"EraseOfQuadSpi", true, {0xA000, 4096, 1}, status::MemoryRangeInvalid},
        RefusalCase{
            "EraseOfAnExternalMemory", true, {0xA000, 4096, 0x120}, status::MemoryRangeInvalid},
        RefusalCase{"WriteOfQuadSpi", false, {0xA000, 32, 1}, status::MemoryRangeInvalid},
        RefusalCase{
            "WriteOfAnyOtherMemory", false, {0xA000, 32, 0xFFFFFFFF}, status::MemoryRangeInvalid},
        RefusalCase{"EraseWithOneParameter", true, {0xA000}, status::InvalidArgument},
        RefusalCase{"EraseWithFourParameters", true, {0xA000, 4096, 0, 0}, status::InvalidArgument},
        RefusalCase{"WriteWithFourParameters", false, {0xA000, 32, 0, 0}, status::InvalidArgument}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace simtest

// The window's packet senders: the bytes on the upgrade port and the log lines.
#include <gtest/gtest.h>

#include <string>

#include "tests/wizard/UpgraderFixture.h"

namespace upgrader_test {
namespace {

class SenderTest : public UpgraderTest {};

struct CommandCase {
  const char* name;
  std::uint8_t tag;
  std::uint8_t flags;
  Bytes parameters;
  Bytes packet;
  const char* line;
};

void PrintTo(const CommandCase& c, std::ostream* out) { *out << c.name; }

class WorkedPackets : public SenderTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(WorkedPackets, GoOutByteForByteAfterTheirLogLine) {
  MakeFormOnPort();
  const CommandCase& c = GetParam();
  form->SendCommand(c.tag, c.flags, static_cast<std::int16_t>(c.parameters.size()),
                    c.parameters.data());
  EXPECT_EQ(port.Receive(c.packet.size() + 1, 300ms), c.packet);
  EXPECT_EQ(Log().back(), c.line);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, WorkedPackets,
    ::testing::Values(
        CommandCase{"GetProperty",
                    engine::GetProperty,
                    0,
                    {0x05, 0x00, 0x00, 0x00},
                    {0x5A, 0xA4, 0x08, 0x00, 0x82, 0x1E, 0x07, 0x00, 0x00, 0x01, 0x05, 0x00, 0x00,
                     0x00},
                    "Tx=,5A,A4,08,00,82,1E,07,00,00,01,05,00,00,00"},
        CommandCase{"Reset",
                    engine::Reset,
                    0,
                    {},
                    {0x5A, 0xA4, 0x04, 0x00, 0x6F, 0x46, 0x0B, 0x00, 0x00, 0x00},
                    "Tx=,5A,A4,04,00,6F,46,0B,00,00,00"},
        CommandCase{"FlashEraseRegion",
                    engine::FlashEraseRegion,
                    0,
                    {0x00, 0xA0, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00},
                    {0x5A, 0xA4, 0x0C, 0x00, 0x55, 0xFC, 0x02, 0x00, 0x00, 0x02, 0x00, 0xA0, 0x00,
                     0x00, 0x00, 0x10, 0x00, 0x00},
                    "Tx=,5A,A4,0C,00,55,FC,02,00,00,02,00,A0,00,00,00,10,00,00"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SenderTest, FlashSecurityDisableSendsTheKeyButLogsItMasked) {
  folder.WriteSettings("flash_security_key = 0123456789ABCDEF\n");
  MakeFormOnPort(StageUnlock);
  form->TimerCopyFileProgressCTLTimer(form->TimerCopyFileProgressCTL);
  const Bytes packet = port.Receive(19, 300ms);
  ASSERT_EQ(packet.size(), 18u);
  EXPECT_EQ(Bytes(packet.begin(), packet.begin() + 10),
            (Bytes{0x5A, 0xA4, 0x0C, 0x00, packet[4], packet[5], 0x06, 0x00, 0x00, 0x02}));
  EXPECT_EQ(Bytes(packet.begin() + 10, packet.end()),
            (Bytes{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}));
  // The CRC is computed over the key: it stays out of the log as well.
  EXPECT_EQ(Log().back(), "Tx=,5A,A4,0C,00,**,**,06,00,00,02,**,**,**,**,**,**,**,**");
}

TEST_F(SenderTest, WithoutAnyPortNothingIsSentButTheLineIsLogged) {
  MakeForm();
  ASSERT_EQ(form->UpgradePort, nullptr);
  const auto parameters = engine::ParameterBytes(5);
  form->SendCommand(engine::GetProperty, 0, 4, parameters.data());
  EXPECT_EQ(Log().back(), "Tx=,5A,A4,08,00,82,1E,07,00,00,01,05,00,00,00");
}

TEST_F(SenderTest, OnAClosedPortNothingIsWrittenWhileTheLineIsLogged) {
  MakeFormOnPort();
  form->UpgradePort->Close();
  const auto parameters = engine::ParameterBytes(5);
  form->SendCommand(engine::GetProperty, 0, 4, parameters.data());
  form->SendShortPacket(engine::Ping);
  const Bytes payload = ImageBytes(32);
  form->SendDataPacket(payload.data(), 32);
  EXPECT_EQ(Log().back(), "Tx=,5A,A4,08,00,82,1E,07,00,00,01,05,00,00,00");
  EXPECT_EQ(port.ReceiveFor(200ms), Bytes{});
}

TEST_F(SenderTest, RefusedParameterCountLogsTxAloneAndSendsNothing) {
  MakeFormOnPort();
  const Bytes twelve(12, 0x11);
  form->SendCommand(engine::GetProperty, 0, 12, twelve.data());
  EXPECT_EQ(Log().back(), "Tx=");
  EXPECT_EQ(port.ReceiveFor(200ms), Bytes{});
}

TEST_F(SenderTest, ShortPacketsAreTwoBytesAndNotLogged) {
  MakeFormOnPort();
  const std::size_t lines = Log().size();
  form->SendShortPacket(engine::Ping);
  form->SendShortPacket(engine::Ack);
  EXPECT_EQ(port.Receive(5, 300ms), (Bytes{0x5A, 0xA6, 0x5A, 0xA1}));
  EXPECT_EQ(Log().size(), lines);
}

TEST_F(SenderTest, DataPacketsCarryTheirLengthAndCrcAndAreNotLogged) {
  MakeFormOnPort();
  const std::size_t lines = Log().size();
  const Bytes full = ImageBytes(32);
  const Bytes tail = ImageBytes(5);
  form->SendDataPacket(full.data(), 32);
  form->SendDataPacket(tail.data(), 5);
  const Bytes sent = port.Receive(38 + 11 + 1, 300ms);
  ASSERT_EQ(sent.size(), 49u);
  EXPECT_EQ(Bytes(sent.begin(), sent.begin() + 38), DataPacket(full));
  EXPECT_EQ(Bytes(sent.begin() + 2, sent.begin() + 4), (Bytes{0x20, 0x00}));
  EXPECT_EQ(Bytes(sent.begin() + 38, sent.end()), DataPacket(tail));
  EXPECT_EQ(Bytes(sent.begin() + 40, sent.begin() + 42), (Bytes{0x05, 0x00}));
  const std::uint16_t crc = engine::CalcCrc16(
      engine::CalcCrc16(0, sent.data(), 4), sent.data() + 6, 32);
  EXPECT_EQ(sent[4] | (sent[5] << 8), crc);
  EXPECT_EQ(Log().size(), lines);
}

}  // namespace
}  // namespace upgrader_test

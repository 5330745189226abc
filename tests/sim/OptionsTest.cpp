// The command line: what each option sets, and what it refuses.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "sim/Options.h"

namespace simtest {
namespace {

using namespace std::chrono_literals;

sim::ParsedOptions parse(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "transponder-sim");
  std::vector<char*> argv;
  for (auto& argument : arguments) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  return sim::parseOptions(static_cast<int>(arguments.size()), argv.data());
}

TEST(Options, DefaultsDescribeAStockUnitOnAPty) {
  const auto parsed = parse({});
  ASSERT_EQ(parsed.action, sim::ParsedOptions::Action::Run);
  const auto& unit = parsed.settings.unit;
  EXPECT_FALSE(parsed.settings.devicePath);
  EXPECT_EQ(unit.flash.size, 512U * 1024);
  EXPECT_EQ(unit.flash.sectorSize, 4096U);
  EXPECT_EQ(unit.flash.appBase, 0xA000U);
  EXPECT_EQ(unit.model, "Q-317");
  EXPECT_EQ(unit.aisPeriod, 1000ms);
  EXPECT_EQ(unit.rebootTime, 300ms);
  EXPECT_EQ(unit.key, (std::array<std::uint8_t, 8>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                   0xFF}));
  EXPECT_EQ(parsed.settings.wire.baud, 0U);
  EXPECT_EQ(parsed.settings.wire.adapterLatency, 0ms);
  EXPECT_EQ(parsed.settings.wire.model, sim::LineModel::Uart);
}

struct OptionCase {
  const char* name;
  std::vector<std::string> arguments;
  std::function<bool(const sim::SimulatorSettings&)> holds;
};

class OptionSetting : public testing::TestWithParam<OptionCase> {};

TEST_P(OptionSetting, LandsInTheSettings) {
  const auto parsed = parse(GetParam().arguments);
  ASSERT_EQ(parsed.action, sim::ParsedOptions::Action::Run) << parsed.message;
  EXPECT_TRUE(GetParam().holds(parsed.settings));
}

using S = const sim::SimulatorSettings&;
using Kind = sim::PacketSelector::Kind;

INSTANTIATE_TEST_SUITE_P(
    Each, OptionSetting,
    testing::Values(
        OptionCase{"Device",
                   {"--device=/dev/ttyUSB0"},
                   [](S s) { return s.devicePath == "/dev/ttyUSB0"; }},
        OptionCase{"Wire",
                   {"--baud=115200", "--latency-us=1500"},
                   [](S s) { return s.wire.baud == 115200 && s.wire.latency == 1500us; }},
        OptionCase{"Split",
                   {"--split-output=4", "--split-pause-us=300"},
                   [](S s) { return s.wire.splitMaxPiece == 4 && s.wire.splitMaxPause == 300us; }},
        OptionCase{"Adapter",
                   {"--adapter-latency-ms=16"},
                   [](S s) { return s.wire.adapterLatency == 16ms; }},
        OptionCase{"UsbLine",
                   {"--line=usb-fs", "--latency-us=200"},
                   [](S s) {
                     return s.wire.model == sim::LineModel::UsbFullSpeed &&
                            s.wire.latency == 200us;
                   }},
        OptionCase{"UartLine",
                   {"--line=uart", "--baud=115200"},
                   [](S s) { return s.wire.model == sim::LineModel::Uart; }},
        OptionCase{"Versions",
                   {"--version=3.1", "--version-after=3.2"},
                   [](S s) { return s.unit.version == "3.1" && s.unit.versionAfter == "3.2"; }},
        OptionCase{
            "HexNumbers",
            {"--app-base=0x10000", "--flash-size=0x100000"},
            [](S s) { return s.unit.flash.appBase == 0x10000 && s.unit.flash.size == 0x100000; }},
        OptionCase{"Key",
                   {"--key=0123456789abcdef"},
                   [](S s) {
                     return s.unit.key == std::array<std::uint8_t, 8>{0x01, 0x23, 0x45, 0x67,
                                                                      0x89, 0xAB, 0xCD, 0xEF};
                   }},
        OptionCase{"NakEvery",
                   {"--nak=0x07"},
                   [](S s) {
                     const auto& nak = s.unit.faults.nak;
                     return nak.size() == 1 && nak[0].kind == Kind::Command && nak[0].tag == 7 &&
                            !nak[0].occurrence;
                   }},
        OptionCase{"DropAckNthData",
                   {"--drop-ack=data@3", "--drop-ack=2"},
                   [](S s) {
                     const auto& drop = s.unit.faults.dropAck;
                     return drop.size() == 2 && drop[0].kind == Kind::Data &&
                            drop[0].occurrence == 3U && drop[1].tag == 2;
                   }},
        OptionCase{"Statuses",
                   {"--erase-status=105", "--write-status=10202", "--refuse-write=4"},
                   [](S s) {
                     return s.unit.faults.eraseStatus == 105U &&
                            s.unit.faults.writeStatus == 10202U &&
                            s.unit.faults.writeRefusal == 4U;
                   }},
        OptionCase{"DataFaults",
                   {"--ack-abort-every=5", "--mute-after=9", "--vanish-after=12",
                    "--vanish-then=stay", "--corrupt-flash=0x20"},
                   [](S s) {
                     return s.unit.faults.ackAbortEvery == 5 && s.unit.faults.muteAfter == 9U &&
                            s.unit.faults.vanishAfter == 12U && s.stayGoneAfterVanish &&
                            s.unit.faults.corruptOffset == 0x20U;
                   }},
        OptionCase{"Switches",
                   {"--ignore-entry", "--ver-without-version", "--start-in-bootloader",
                    "--model=Q-400"},
                   [](S s) {
                     return s.unit.faults.ignoreEntry && s.unit.faults.verWithoutVersion &&
                            s.unit.startInBootloader && s.unit.model == "Q-400";
                   }},
        OptionCase{"Timing",
                   {"--ais-period-ms=0", "--reboot-ms=50", "--erase-ms-per-sector=20",
                    "--ack-timeout-ms=250", "--ack-retries=1"},
                   [](S s) {
                     return s.unit.aisPeriod == 0ms && s.unit.rebootTime == 50ms &&
                            s.unit.faults.eraseTimePerSector == 20ms &&
                            s.unit.ackTimeout == 250ms && s.unit.ackRetries == 1;
                   }},
        OptionCase{"OwnShip",
                   {"--mmsi=211000001", "--position=-33.5,151.25"},
                   [](S s) {
                     return s.unit.ownShip.mmsi == 211000001 &&
                            s.unit.ownShip.latitude == -33.5 && s.unit.ownShip.longitude == 151.25;
                   }},
        OptionCase{"Run",
                   {"--expect=img.bin", "--exit-on-eof", "--exit-after-upgrades=2", "--trace",
                    "--noise=3", "--seed=9"},
                   [](S s) {
                     return s.expectedImagePath == "img.bin" && s.exitOnEndOfInput &&
                            s.exitAfterUpgrades == 2U && s.trace && s.unit.faults.noiseBytes == 3 &&
                            s.unit.seed == 9 && s.wire.seed == 9;
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

class OptionRefusal : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(OptionRefusal, IsAUsageErrorWithAMessage) {
  const auto parsed = parse(GetParam());
  EXPECT_EQ(parsed.action, sim::ParsedOptions::Action::Error);
  EXPECT_FALSE(parsed.message.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Bad, OptionRefusal,
    testing::Values(std::vector<std::string>{"--bogus"}, std::vector<std::string>{"--baud"},
                    std::vector<std::string>{"--adapter-latency-ms=256"},
                    std::vector<std::string>{"--line=usb"},
                    std::vector<std::string>{"--line=usb-fs", "--baud=115200"},
                    std::vector<std::string>{"--line=usb-fs", "--adapter-latency-ms=1"},
                    std::vector<std::string>{"--baud=-1"}, std::vector<std::string>{"--mmsi=1e9"},
                    std::vector<std::string>{"--key=0123456789abcdeg"},
                    std::vector<std::string>{"--key=0x23456789abcdef"},
                    std::vector<std::string>{"--nak=data@0"}, std::vector<std::string>{"--nak=x"},
                    std::vector<std::string>{"--version=a*b"},
                    std::vector<std::string>{"--model=" + std::string(61, 'Q')},
                    std::vector<std::string>{"--position=91,0"},
                    std::vector<std::string>{"--position=10"},
                    std::vector<std::string>{"--vanish-then=later"},
                    std::vector<std::string>{"--corrupt-flash=-1"},
                    std::vector<std::string>{"--app-base=0x9001"},
                    std::vector<std::string>{"--flash-size=4096", "--app-base=4096"},
                    std::vector<std::string>{"leftover"}));

TEST(Options, HelpIsAskedFor) {
  EXPECT_EQ(parse({"--help"}).action, sim::ParsedOptions::Action::Help);
  EXPECT_EQ(parse({"-h"}).action, sim::ParsedOptions::Action::Help);
}

}  // namespace
}  // namespace simtest

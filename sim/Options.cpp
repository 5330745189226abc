#include "sim/Options.h"

#include <getopt.h>

#include <charconv>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string_view>

#include "sim/BootProtocol.h"
#include "sim/Nmea.h"

namespace sim {
namespace {

enum Option : int {
  kDevice = 256,
  kBaud,
  kLatency,
  kVersion,
  kVersionAfter,
  kModel,
  kSerial,
  kHardware,
  kMmsi,
  kPosition,
  kAisPeriod,
  kReboot,
  kStartInBootloader,
  kFlashSize,
  kSectorSize,
  kAppBase,
  kKey,
  kAckTimeout,
  kAckRetries,
  kNak,
  kDropAck,
  kEraseStatus,
  kWriteStatus,
  kRefuseWrite,
  kAckAbortEvery,
  kMuteAfter,
  kVanishAfter,
  kVanishThen,
  kNoise,
  kCorruptFlash,
  kSplit,
  kSplitPause,
  kAdapterLatency,
  kLine,
  kEraseTime,
  kIgnoreEntry,
  kVerWithoutVersion,
  kSeed,
  kExpect,
  kExitOnEof,
  kExitAfterUpgrades,
  kTrace,
};

const option kOptions[] = {
    {"device", required_argument, nullptr, kDevice},
    {"baud", required_argument, nullptr, kBaud},
    {"latency-us", required_argument, nullptr, kLatency},
    {"version", required_argument, nullptr, kVersion},
    {"version-after", required_argument, nullptr, kVersionAfter},
    {"model", required_argument, nullptr, kModel},
    {"serial-number", required_argument, nullptr, kSerial},
    {"hardware-revision", required_argument, nullptr, kHardware},
    {"mmsi", required_argument, nullptr, kMmsi},
    {"position", required_argument, nullptr, kPosition},
    {"ais-period-ms", required_argument, nullptr, kAisPeriod},
    {"reboot-ms", required_argument, nullptr, kReboot},
    {"start-in-bootloader", no_argument, nullptr, kStartInBootloader},
    {"flash-size", required_argument, nullptr, kFlashSize},
    {"sector-size", required_argument, nullptr, kSectorSize},
    {"app-base", required_argument, nullptr, kAppBase},
    {"key", required_argument, nullptr, kKey},
    {"ack-timeout-ms", required_argument, nullptr, kAckTimeout},
    {"ack-retries", required_argument, nullptr, kAckRetries},
    {"nak", required_argument, nullptr, kNak},
    {"drop-ack", required_argument, nullptr, kDropAck},
    {"erase-status", required_argument, nullptr, kEraseStatus},
    {"write-status", required_argument, nullptr, kWriteStatus},
    {"refuse-write", required_argument, nullptr, kRefuseWrite},
    {"ack-abort-every", required_argument, nullptr, kAckAbortEvery},
    {"mute-after", required_argument, nullptr, kMuteAfter},
    {"vanish-after", required_argument, nullptr, kVanishAfter},
    {"vanish-then", required_argument, nullptr, kVanishThen},
    {"noise", required_argument, nullptr, kNoise},
    {"corrupt-flash", required_argument, nullptr, kCorruptFlash},
    {"split-output", required_argument, nullptr, kSplit},
    {"split-pause-us", required_argument, nullptr, kSplitPause},
    {"adapter-latency-ms", required_argument, nullptr, kAdapterLatency},
    {"line", required_argument, nullptr, kLine},
    {"erase-ms-per-sector", required_argument, nullptr, kEraseTime},
    {"ignore-entry", no_argument, nullptr, kIgnoreEntry},
    {"ver-without-version", no_argument, nullptr, kVerWithoutVersion},
    {"seed", required_argument, nullptr, kSeed},
    {"expect", required_argument, nullptr, kExpect},
    {"exit-on-eof", no_argument, nullptr, kExitOnEof},
    {"exit-after-upgrades", required_argument, nullptr, kExitAfterUpgrades},
    {"trace", no_argument, nullptr, kTrace},
    {"help", no_argument, nullptr, 'h'},
    {nullptr, 0, nullptr, 0},
};

// Decimal, or hexadecimal after 0x.
std::optional<std::uint64_t> parseNumber(std::string_view text, std::uint64_t max) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > max) {
    return std::nullopt;
  }
  return value;
}

std::optional<PacketSelector> parseSelector(std::string_view text) {
  PacketSelector selector;
  if (const auto at = text.find('@'); at != std::string_view::npos) {
    const auto occurrence = parseNumber(text.substr(at + 1), std::numeric_limits<std::uint64_t>::max());
    if (!occurrence || *occurrence == 0) {
      return std::nullopt;
    }
    selector.occurrence = occurrence;
    text = text.substr(0, at);
  }
  if (text == "data") {
    selector.kind = PacketSelector::Kind::Data;
    return selector;
  }
  const auto tag = parseNumber(text, 0xFF);
  if (!tag) {
    return std::nullopt;
  }
  selector.tag = static_cast<std::uint8_t>(*tag);
  return selector;
}

std::optional<std::array<std::uint8_t, 8>> parseKey(std::string_view text) {
  if (text.size() != 16) {
    return std::nullopt;
  }
  std::array<std::uint8_t, 8> key{};
  for (std::size_t i = 0; i < key.size(); ++i) {
    const std::string_view pair = text.substr(2 * i, 2);
    const auto [end, error] = std::from_chars(pair.data(), pair.data() + 2, key[i], 16);
    if (error != std::errc() || end != pair.data() + 2) {
      return std::nullopt;
    }
  }
  return key;
}

std::optional<double> parseAngle(std::string_view text, double limit) {
  const std::string copy(text);
  char* end = nullptr;
  const double value = std::strtod(copy.c_str(), &end);
  if (copy.empty() || end != copy.c_str() + copy.size() || !(value >= -limit && value <= limit)) {
    return std::nullopt;
  }
  return value;
}

class Parser {
 public:
  explicit Parser(SimulatorSettings& settings) : settings_(settings) {}

  // An error message, or nothing when the option was taken.
  std::optional<std::string> apply(int code, std::string_view value);
  std::optional<std::string> checkConsistency() const;

 private:
  std::optional<std::string> number(std::string_view value, std::uint64_t max,
                                    std::uint64_t& target, const char* what);
  template <typename T>
  std::optional<std::string> number(std::string_view value, std::uint64_t max, T& target,
                                    const char* what) {
    std::uint64_t parsed = 0;
    if (auto error = number(value, max, parsed, what)) {
      return error;
    }
    target = static_cast<T>(parsed);
    return std::nullopt;
  }
  std::optional<std::string> text(std::string_view value, std::string& target, const char* what);
  std::optional<std::string> selector(std::string_view value, std::vector<PacketSelector>& target,
                                      const char* what);

  SimulatorSettings& settings_;
};

std::optional<std::string> Parser::number(std::string_view value, std::uint64_t max,
                                          std::uint64_t& target, const char* what) {
  const auto parsed = parseNumber(value, max);
  if (!parsed) {
    return std::string(what) + ": not a number from 0 to " + std::to_string(max) + ": '" +
           std::string(value) + "'";
  }
  target = *parsed;
  return std::nullopt;
}

std::optional<std::string> Parser::text(std::string_view value, std::string& target,
                                        const char* what) {
  if (value.size() > 60 || !nmea::isFieldText(value)) {
    return std::string(what) +
           ": at most 60 printable characters, none of , * $ ! \\ ^ ~: '" + std::string(value) +
           "'";
  }
  target = value;
  return std::nullopt;
}

std::optional<std::string> Parser::selector(std::string_view value,
                                            std::vector<PacketSelector>& target,
                                            const char* what) {
  const auto parsed = parseSelector(value);
  if (!parsed) {
    return std::string(what) + ": expected a command tag or 'data', optionally followed by @N: '" +
           std::string(value) + "'";
  }
  target.push_back(*parsed);
  return std::nullopt;
}

std::optional<std::string> Parser::apply(int code, std::string_view value) {
  UnitConfig& unit = settings_.unit;
  FaultSwitches& faults = unit.faults;
  constexpr std::uint64_t k32 = std::numeric_limits<std::uint32_t>::max();
  constexpr std::uint64_t kAny = std::numeric_limits<std::uint64_t>::max();
  constexpr std::uint64_t kMillis = 3'600'000;  // an hour is plenty for any delay
  std::uint64_t millis = 0;
  switch (code) {
    case kDevice:
      settings_.devicePath = std::string(value);
      return std::nullopt;
    case kBaud:
      return number(value, 10'000'000, settings_.wire.baud, "--baud");
    case kLatency: {
      std::uint64_t micros = 0;
      auto error = number(value, kMillis * 1000, micros, "--latency-us");
      settings_.wire.latency = std::chrono::microseconds(micros);
      return error;
    }
    case kVersion:
      return text(value, unit.version, "--version");
    case kVersionAfter:
      return text(value, unit.versionAfter, "--version-after");
    case kModel:
      return text(value, unit.model, "--model");
    case kSerial:
      return text(value, unit.serialNumber, "--serial-number");
    case kHardware:
      return text(value, unit.hardwareRevision, "--hardware-revision");
    case kMmsi:
      return number(value, 999'999'999, unit.ownShip.mmsi, "--mmsi");
    case kPosition: {
      const auto comma = value.find(',');
      const auto latitude = parseAngle(value.substr(0, comma), 90.0);
      const auto longitude =
          comma == std::string_view::npos ? std::nullopt : parseAngle(value.substr(comma + 1), 180.0);
      if (!latitude || !longitude) {
        return "--position: expected LAT,LON in degrees: '" + std::string(value) + "'";
      }
      unit.ownShip.latitude = *latitude;
      unit.ownShip.longitude = *longitude;
      return std::nullopt;
    }
    case kAisPeriod: {
      auto error = number(value, kMillis, millis, "--ais-period-ms");
      unit.aisPeriod = std::chrono::milliseconds(millis);
      return error;
    }
    case kReboot: {
      auto error = number(value, kMillis, millis, "--reboot-ms");
      unit.rebootTime = std::chrono::milliseconds(millis);
      return error;
    }
    case kStartInBootloader:
      unit.startInBootloader = true;
      return std::nullopt;
    case kFlashSize:
      return number(value, 64ULL * 1024 * 1024, unit.flash.size, "--flash-size");
    case kSectorSize:
      return number(value, k32, unit.flash.sectorSize, "--sector-size");
    case kAppBase:
      return number(value, k32, unit.flash.appBase, "--app-base");
    case kKey: {
      const auto key = parseKey(value);
      if (!key) {
        return std::string("--key: expected 16 hexadecimal digits");
      }
      unit.key = *key;
      return std::nullopt;
    }
    case kAckTimeout: {
      auto error = number(value, kMillis, millis, "--ack-timeout-ms");
      unit.ackTimeout = std::chrono::milliseconds(millis);
      return error;
    }
    case kAckRetries:
      return number(value, 1000, unit.ackRetries, "--ack-retries");
    case kNak:
      return selector(value, faults.nak, "--nak");
    case kDropAck:
      return selector(value, faults.dropAck, "--drop-ack");
    case kEraseStatus:
      faults.eraseStatus.emplace();
      return number(value, k32, *faults.eraseStatus, "--erase-status");
    case kWriteStatus:
      faults.writeStatus.emplace();
      return number(value, k32, *faults.writeStatus, "--write-status");
    case kRefuseWrite:
      faults.writeRefusal.emplace();
      return number(value, k32, *faults.writeRefusal, "--refuse-write");
    case kAckAbortEvery:
      return number(value, k32, faults.ackAbortEvery, "--ack-abort-every");
    case kMuteAfter:
      faults.muteAfter.emplace();
      return number(value, kAny, *faults.muteAfter, "--mute-after");
    case kVanishAfter:
      faults.vanishAfter.emplace();
      return number(value, kAny, *faults.vanishAfter, "--vanish-after");
    case kVanishThen:
      if (value != "exit" && value != "stay") {
        return "--vanish-then: expected exit or stay: '" + std::string(value) + "'";
      }
      settings_.stayGoneAfterVanish = value == "stay";
      return std::nullopt;
    case kNoise:
      return number(value, 1024, faults.noiseBytes, "--noise");
    case kCorruptFlash:
      faults.corruptOffset.emplace();
      return number(value, k32, *faults.corruptOffset, "--corrupt-flash");
    case kSplit:
      return number(value, 4096, settings_.wire.splitMaxPiece, "--split-output");
    case kSplitPause: {
      std::uint64_t micros = 0;
      auto error = number(value, kMillis * 1000, micros, "--split-pause-us");
      settings_.wire.splitMaxPause = std::chrono::microseconds(micros);
      return error;
    }
    case kAdapterLatency: {
      // The FTDI family's timer takes 1 to 255 ms.
      auto error = number(value, 255, millis, "--adapter-latency-ms");
      settings_.wire.adapterLatency = std::chrono::milliseconds(millis);
      return error;
    }
    case kLine:
      if (value != "uart" && value != "usb-fs") {
        return "--line: expected uart or usb-fs: '" + std::string(value) + "'";
      }
      settings_.wire.model = value == "uart" ? LineModel::Uart : LineModel::UsbFullSpeed;
      return std::nullopt;
    case kEraseTime: {
      auto error = number(value, kMillis, millis, "--erase-ms-per-sector");
      faults.eraseTimePerSector = std::chrono::milliseconds(millis);
      return error;
    }
    case kIgnoreEntry:
      faults.ignoreEntry = true;
      return std::nullopt;
    case kVerWithoutVersion:
      faults.verWithoutVersion = true;
      return std::nullopt;
    case kSeed: {
      auto error = number(value, k32, unit.seed, "--seed");
      settings_.wire.seed = unit.seed;
      return error;
    }
    case kExpect:
      settings_.expectedImagePath = std::string(value);
      return std::nullopt;
    case kExitOnEof:
      settings_.exitOnEndOfInput = true;
      return std::nullopt;
    case kExitAfterUpgrades:
      settings_.exitAfterUpgrades.emplace();
      return number(value, kAny, *settings_.exitAfterUpgrades, "--exit-after-upgrades");
    case kTrace:
      settings_.trace = true;
      return std::nullopt;
    default:
      return std::string("unhandled option");
  }
}

std::optional<std::string> Parser::checkConsistency() const {
  const WireSettings& wire = settings_.wire;
  if (wire.model == LineModel::UsbFullSpeed &&
      (wire.baud != 0 || wire.adapterLatency.count() != 0 || wire.splitMaxPiece != 0)) {
    return std::string(
        "--line=usb-fs is a USB device of its own: --baud, --adapter-latency-ms and "
        "--split-output model a serial line");
  }
  const FlashLayout& flash = settings_.unit.flash;
  if (flash.sectorSize == 0 || flash.size % flash.sectorSize != 0) {
    return std::string("--flash-size must be a whole number of sectors (--sector-size)");
  }
  if (flash.appBase % flash.sectorSize != 0 || flash.appBase >= flash.size) {
    return std::string("--app-base must be sector-aligned and inside the flash");
  }
  return std::nullopt;
}

}  // namespace

ParsedOptions parseOptions(int argc, char* argv[]) {
  ParsedOptions parsed;
  Parser parser(parsed.settings);
  optind = 0;  // start afresh, also when called more than once in a process
  opterr = 0;
  for (;;) {
    const int code = ::getopt_long(argc, argv, ":h", kOptions, nullptr);
    if (code == -1) {
      break;
    }
    if (code == 'h') {
      parsed.action = ParsedOptions::Action::Help;
      return parsed;
    }
    if (code == '?' || code == ':') {
      parsed.action = ParsedOptions::Action::Error;
      const std::string given = optind > 0 && optind <= argc ? argv[optind - 1] : "";
      parsed.message = code == '?' ? "unknown option '" + given + "'"
                                   : "option '" + given + "' needs a value";
      return parsed;
    }
    if (auto error = parser.apply(code, optarg ? optarg : "")) {
      parsed.action = ParsedOptions::Action::Error;
      parsed.message = *error;
      return parsed;
    }
  }
  if (optind < argc) {
    parsed.action = ParsedOptions::Action::Error;
    parsed.message = std::string("unexpected argument '") + argv[optind] + "'";
    return parsed;
  }
  if (auto error = parser.checkConsistency()) {
    parsed.action = ParsedOptions::Action::Error;
    parsed.message = *error;
  }
  return parsed;
}

std::string usageText(const std::string& program) {
  return "Usage: " + program + R"( [OPTION]...
Simulates a KORVEL Q-317 AIS Class B transponder on a serial line: its application firmware
(IEC 61162-1 sentences) and its serial bootloader (Kinetis bootloader packets) over a flash
model. Prints the path it serves as its first line; when it ends, one JSON verdict line.
Exit status: 0 the flash holds the expected image (or none was given), 1 it does not,
2 usage error or the line or expected image can't be opened.
Numbers are decimal or hexadecimal with 0x.

Line:
  --device=PATH            serve this serial device (115200 8N1 raw) instead of a new
                           pseudo-terminal
  --baud=N                 pace the line at N baud, 10 bits per byte (default 0: no pacing)
  --latency-us=N           turnaround latency before each answer (default 0)
  --split-output=N         write the unit's output in random pieces of 1 to N bytes
  --split-pause-us=N       pause up to N microseconds between pieces (default 2000)
  --adapter-latency-ms=N   model the host's USB serial adapter (FTDI family): hold the unit's
                           output until N ms after the first byte held, or until 62 bytes fill
                           the adapter's USB packet (default 0: no adapter)
  --line=uart|usb-fs       uart (default): a serial line, as the options above shape it;
                           usb-fs: the unit is a USB device on a full-speed bus, and what it
                           produces within one 1 ms frame reaches the host at the frame's end,
                           in bulk packets of at most 64 bytes; the host's bytes reach it at once

Unit:
  --version=TEXT           firmware version it reports (default 1.0.0)
  --version-after=TEXT     version it reports after a complete upgrade (default 1.1.0)
  --model=TEXT             model code in its VER reply (default Q-317)
  --serial-number=TEXT     manufacturer serial number in its VER reply (default 317000001)
  --hardware-revision=TEXT hardware revision in its VER reply (default 1.0)
  --mmsi=N                 own-ship MMSI (default 244000317)
  --position=LAT,LON       own-ship position in degrees (default 53.5436,9.9664)
  --ais-period-ms=N        own-ship position report period; 0 = none (default 1000)
  --reboot-ms=N            how long a reboot keeps it quiet (default 300)
  --start-in-bootloader    power on into the bootloader instead of the application
  --flash-size=N           flash size in bytes (default 524288)
  --sector-size=N          flash sector size in bytes (default 4096)
  --app-base=N             start of the application area (default 0xA000); below it the
                           flash is protected
  --key=HEX16              flash security key: its 8 bytes in the order FlashSecurityDisable
                           carries them (default FFFFFFFFFFFFFFFF)
  --ack-timeout-ms=N       resend a response the host has not acknowledged after N ms
                           (default 1000)
  --ack-retries=N          resend a response at most N times (default 3)

Faults:
  --nak=WHAT[@K]           answer Nak to command packets with tag WHAT (e.g. 0x07), or to
                           data packets (WHAT = data); with @K only to the K-th of them;
                           may be given more than once
  --drop-ack=WHAT[@K]      leave out the Ack of such packets (same form as --nak)
  --erase-status=N         FlashEraseRegion erases nothing and reports status N
  --write-status=N         the data phase writes nothing and ends with status N
  --refuse-write=N         WriteMemory is refused with status N; no data phase
  --ack-abort-every=K      answer AckAbort instead of Ack to every K-th packet of a data
                           phase, once each, and take the packet when it comes again
  --mute-after=N           stop answering altogether after N data packets
  --vanish-after=N         close the line after N data packets
  --vanish-then=exit|stay  after vanishing, end the run (default) or stay gone until stopped
  --noise=N                send N random bytes (never 0x5A) before each bootloader packet
  --corrupt-flash=OFFSET   store the byte at OFFSET from the application base with its
                           lowest bit flipped, while the write still reports success
  --erase-ms-per-sector=N  erasing takes N ms per sector; input waits meanwhile
  --ignore-entry           ignore the bootloader entry sentence
  --ver-without-version    VER reply that ends after the model code (fewer than 10 commas)
  --seed=N                 seed of the noise and the output pieces (default 1)

Run:
  --expect=FILE            the image the application area should hold; the verdict compares
  --exit-on-eof            end when standard input ends
  --exit-after-upgrades=N  end after N completed upgrades (reboots into a new image)
  --trace                  one line per event on standard error (the key is never shown)
  -h, --help               show this help
The run also ends on SIGINT or SIGTERM.
)";
}

}  // namespace sim

#include "wizard/console/CommandLine.h"

#include <getopt.h>

#include <charconv>

namespace {

enum Option : int {
  kYes = 256,
  kFolder,
  kPort,
  kSerial,
  kAll,
  kList,
  kForce,
  kVerify,
  kReport,
  kJson,
  kQuiet,
  kWait,
  kVersion,
  kHelp,
};

// The most units one --wait=N may count.
constexpr int kMostUnits = 1'000'000;

const option kOptions[] = {
    {"yes", no_argument, nullptr, kYes},          {"folder", required_argument, nullptr, kFolder},
    {"port", required_argument, nullptr, kPort},  {"serial", required_argument, nullptr, kSerial},
    {"all", no_argument, nullptr, kAll},          {"list", no_argument, nullptr, kList},
    {"force", no_argument, nullptr, kForce},      {"verify", no_argument, nullptr, kVerify},
    {"report", required_argument, nullptr, kReport}, {"json", no_argument, nullptr, kJson},
    {"quiet", no_argument, nullptr, kQuiet},      {"wait", optional_argument, nullptr, kWait},
    {"version", no_argument, nullptr, kVersion},  {"help", no_argument, nullptr, kHelp},
    {nullptr, 0, nullptr, 0},
};

TParsedCommandLine Refused(String message) {
  TParsedCommandLine parsed;
  parsed.Action = TParsedCommandLine::TAction::Error;
  parsed.Message = std::move(message);
  return parsed;
}

// The option as the user wrote it, for a message about it.
String Given(int argc, char* argv[]) {
  return optind > 0 && optind <= argc ? argv[optind - 1] : "";
}

// The items of a comma-separated list; none when an item is empty.
std::optional<std::vector<String>> Items(const String& list) {
  std::vector<String> items;
  for (std::size_t start = 0;;) {
    const std::size_t comma = list.find(',', start);
    items.push_back(list.substr(start, comma == String::npos ? String::npos : comma - start));
    if (items.back().empty()) return std::nullopt;
    if (comma == String::npos) return items;
    start = comma + 1;
  }
}

std::optional<int> UnitCount(const char* text) {
  const String given = text;
  int count = 0;
  const auto [end, error] = std::from_chars(given.data(), given.data() + given.size(), count);
  if (error != std::errc() || end != given.data() + given.size() || count < 1 ||
      count > kMostUnits) {
    return std::nullopt;
  }
  return count;
}

// Options that cannot go together, or a run that they leave without sense.
std::optional<String> Conflict(const TCliOptions& options) {
  const bool names = !options.Ports.empty() || !options.SerialNumbers.empty();
  if (options.All && names) {
    return String("--all and --port or --serial exclude each other: --all takes every unit found, "
                  "--port and --serial only the units they name");
  }
  if (options.List && (options.Wait || options.Force || options.Verify)) {
    return String("--list touches no unit: --wait, --force and --verify have nothing to do with it");
  }
  return std::nullopt;
}

}  // namespace

const char* const kCliUsage =
    R"(Usage: upgrader-cli [-y|--yes] [--folder=DIR] [--port=PORT[,PORT...]] [--serial=N[,N...]]
                    [--all] [--force] [--verify] [--report=FILE] [--json] [--quiet]
                    [--wait[=N]]
       upgrader-cli --list [--port=PORT[,PORT...]] [--serial=N[,N...]] [--json] [--report=FILE]
       upgrader-cli --version | -h|--help
Finds KORVEL AIS Class B transponders on the serial ports, shows the firmware version each one
reports beside the firmware package's and, when you answer Yes, upgrades them.

  -y, --yes        answer Yes and OK to every question, for unattended use
  --folder=DIR     the folder that holds the firmware package Bin/ and upgrader.ini
                   (default: the folder of this program)
  --port=PORT,...  search and probe only these ports: COMn, or serial device paths such as
                   /dev/ttyUSB0; more than one are upgraded at the same time
  --serial=N,...   take the units whose VER answer gives these serial numbers (a unit in its
                   bootloader gives none: name its port)
  --all            search every port once, then upgrade every unit found, all at the same time,
                   with one progress line per unit
  --list           list every port searched: the unit on it (mode, model, serial number, MMSI,
                   hardware revision, firmware, and whether it is older, current or newer than
                   the package) or why none is taken; touches no unit
  --force          flash a unit that runs the package's version already, or a newer one (a
                   downgrade); without it such units are left as they are
  --verify         after the image is written, read the unit's flash back and compare it with
                   the image before the unit restarts; a difference fails the upgrade
  --report=FILE    append one JSON line per unit to FILE, the service record: time, kit
                   version, port, unit, versions, bytes written, verification and outcome
  --json           write one JSON event per line on standard output (found, skipped, question,
                   stage, progress, box, summary, end); the lines for people go to standard error
  --quiet          only the summary lines and errors for people (with --json, on standard
                   error)
  --wait[=N]       after the first search keep watching: upgrade every unit plugged in as soon
                   as it answers, until Ctrl-C or SIGTERM, or until N units are done
  --version        show the kit's version and the firmware package's
  -h, --help       show this help

Ctrl-C during an upgrade asks whether to stop; SIGTERM and SIGHUP stop without asking;
stopped units are left in their bootloader.
Exit status: 0 every unit taken was upgraded (and verified, with --verify), or is current, and
one at least was upgraded; --list found a unit; 1 not every unit was upgraded (none found,
declined, failed or stopped, a unit named by --port or --serial not found, or a report line
not written or not flushed); 2 no firmware package, an unknown port, a report file that
cannot be used or has no room, or a usage error; 3 nothing to do: every unit runs the
package's version (or a newer one), or --list found no unit.

Examples:
  upgrader-cli --port=COM7 --verify
  upgrader-cli --list
  upgrader-cli --serial=317000011,317000012 --yes --verify
  upgrader-cli --all --yes --verify --report=/var/log/korvel/service.jsonl
  upgrader-cli --wait --yes --verify --json --report=service.jsonl > events.jsonl
)";

TParsedCommandLine ParseCommandLine(int argc, char* argv[]) {
  TParsedCommandLine parsed;
  TCliOptions& options = parsed.Options;
  optind = 0;  // start afresh, also when called more than once in a process
  opterr = 0;
  for (int code; (code = getopt_long(argc, argv, ":hy", kOptions, nullptr)) != -1;) {
    switch (code) {
      case 'y':
      case kYes:
        options.AssumeYes = true;
        break;
      case kFolder:
        options.Folder = optarg;
        if (options.Folder.empty()) return Refused("--folder needs a folder");
        break;
      case kPort: {
        const auto ports = Items(optarg);
        if (!ports) return Refused("--port needs a port, such as COM7 or /dev/ttyUSB0");
        options.Ports.insert(options.Ports.end(), ports->begin(), ports->end());
        break;
      }
      case kSerial: {
        const auto serials = Items(optarg);
        if (!serials) return Refused("--serial needs a serial number, such as 317000011");
        options.SerialNumbers.insert(options.SerialNumbers.end(), serials->begin(),
                                     serials->end());
        break;
      }
      case kAll:
        options.All = true;
        break;
      case kList:
        options.List = true;
        break;
      case kForce:
        options.Force = true;
        break;
      case kVerify:
        options.Verify = true;
        break;
      case kReport:
        options.ReportPath = optarg;
        if (options.ReportPath.empty()) return Refused("--report needs a file name");
        break;
      case kJson:
        options.Json = true;
        break;
      case kQuiet:
        options.Quiet = true;
        break;
      case kWait:
        options.Wait = true;
        if (optarg == nullptr) break;
        options.WaitUnits = UnitCount(optarg);
        if (!options.WaitUnits) {
          return Refused("--wait=N needs a number of units from 1 to " +
                         std::to_string(kMostUnits) + ", not '" + optarg + "'");
        }
        break;
      case kVersion:
        parsed.Action = TParsedCommandLine::TAction::Version;
        break;
      case 'h':
      case kHelp:
        parsed.Action = TParsedCommandLine::TAction::Help;
        return parsed;
      case ':':
        return Refused("option '" + Given(argc, argv) + "' needs a value");
      default:
        // getopt names a known option that was given a value it does not take in optopt.
        if (optopt >= kYes) return Refused("option '" + Given(argc, argv) + "' takes no value");
        return Refused("unknown option '" + Given(argc, argv) + "'");
    }
  }
  if (optind < argc) return Refused(String("unexpected argument '") + argv[optind] + "'");
  if (auto conflict = Conflict(options)) return Refused(*conflict);
  return parsed;
}

#include "wizard/console/CommandLine.h"

#include <getopt.h>

namespace {

enum Option : int { kYes = 256, kFolder, kPort, kAll, kVerify, kReport, kHelp };

const option kOptions[] = {
    {"yes", no_argument, nullptr, kYes},         {"folder", required_argument, nullptr, kFolder},
    {"port", required_argument, nullptr, kPort}, {"all", no_argument, nullptr, kAll},
    {"verify", no_argument, nullptr, kVerify},   {"report", required_argument, nullptr, kReport},
    {"help", no_argument, nullptr, kHelp},       {nullptr, 0, nullptr, 0},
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

}  // namespace

const char* const kCliUsage =
    R"(Usage: upgrader-cli [--yes] [--folder=DIR] [--port=PORT | --all] [--verify] [--report=FILE]
Finds KORVEL AIS Class B transponders on the serial ports, shows the firmware version each one
reports beside the firmware package's and, when you answer Yes, upgrades them.

  --yes          answer Yes and OK to every question, for unattended use
  --folder=DIR   the folder that holds the firmware package Bin/ and upgrader.ini
                 (default: the folder of this program)
  --port=PORT    search and probe only this port: COMn, or a serial device path such as
                 /dev/ttyUSB0
  --all          search every port once, then upgrade every unit found, all at the same time,
                 with one progress line per unit
  --verify       after the image is written, read the unit's flash back and compare it with
                 the image before the unit restarts; a difference fails the upgrade
  --report=FILE  append one JSON line per unit to FILE, the service record: time, kit
                 version, port, unit, versions, bytes written, verification and outcome
  --help         show this help

Ctrl-C during an upgrade asks whether to stop; SIGTERM and SIGHUP stop without asking;
stopped units are left in their bootloader.
Exit status: 0 every unit found was upgraded (and verified, with --verify); 1 not every unit
was upgraded (none found, declined, failed or stopped, or a report line not written or not
flushed); 2 no firmware package, an unknown port, a report file that cannot be used or has
no room, or a usage error.

Examples:
  upgrader-cli --port=COM7 --verify
  upgrader-cli --all --yes --verify --report=/var/log/korvel/service.jsonl
)";

TParsedCommandLine ParseCommandLine(int argc, char* argv[]) {
  TParsedCommandLine parsed;
  TCliOptions& options = parsed.Options;
  optind = 0;  // start afresh, also when called more than once in a process
  opterr = 0;
  for (int code; (code = getopt_long(argc, argv, ":", kOptions, nullptr)) != -1;) {
    switch (code) {
      case kYes:
        options.AssumeYes = true;
        break;
      case kFolder:
        options.Folder = optarg;
        if (options.Folder.empty()) return Refused("--folder needs a folder");
        break;
      case kPort:
        options.Port = optarg;
        if (options.Port.empty()) {
          return Refused("--port needs a port, such as COM7 or /dev/ttyUSB0");
        }
        break;
      case kAll:
        options.All = true;
        break;
      case kVerify:
        options.Verify = true;
        break;
      case kReport:
        options.ReportPath = optarg;
        if (options.ReportPath.empty()) return Refused("--report needs a file name");
        break;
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
  if (options.All && !options.Port.empty()) {
    return Refused(
        "--all and --port exclude each other: --all upgrades every unit found, --port "
        "only the one on that port");
  }
  return parsed;
}

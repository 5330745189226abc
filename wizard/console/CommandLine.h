// The command line of upgrader-cli: its options, their checks and the help text.
#pragma once

#include <optional>
#include <vector>

#include "platform/vcl/System.h"

struct TCliOptions {
  bool AssumeYes = false;
  // The folder that holds Bin/ and upgrader.ini; empty: the program's own folder.
  String Folder;
  // The ports to search, as given: "COM7", "\\.\COM7" or a device path; empty: every port.
  std::vector<String> Ports;
  // The units to take by the serial number of their VER answer.
  std::vector<String> SerialNumbers;
  // Every unit found, each on its own window, all at once.
  bool All = false;
  // List the ports and the units on them; touch none.
  bool List = false;
  // Flash a unit that runs the package's version already, or a newer one (a downgrade).
  bool Force = false;
  // Read the flash back after the data phase and compare it with the image.
  bool Verify = false;
  // The service record that gets one JSON line per unit; empty: none.
  String ReportPath;
  // Standard output carries JSON events, one per line; the lines for people go to standard
  // error.
  bool Json = false;
  // Only the summary lines and errors for people.
  bool Quiet = false;
  // Keep watching for units after the first search; with a count, end after that many.
  bool Wait = false;
  std::optional<int> WaitUnits;

  // The run takes several units, or watches for them, or writes events: the batch of windows,
  // not the one window's pages.
  bool Batch() const {
    return All || Wait || Json || Quiet || !SerialNumbers.empty() || Ports.size() > 1;
  }
};

struct TParsedCommandLine {
  enum class TAction { Run, Help, Version, Error };
  TAction Action = TAction::Run;
  TCliOptions Options;
  String Message;  // what is wrong, for Error
};

// Not reentrant: it uses getopt_long, whose state is global.
TParsedCommandLine ParseCommandLine(int argc, char* argv[]);

// The --help text: every option, the exit statuses and examples.
extern const char* const kCliUsage;

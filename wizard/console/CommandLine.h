// The command line of upgrader-cli: its options, their checks and the help text.
#pragma once

#include "platform/vcl/System.h"

struct TCliOptions {
  bool AssumeYes = false;
  // The folder that holds Bin/ and upgrader.ini; empty: the program's own folder.
  String Folder;
  // The one port to search, as given: "COM7", "\\.\COM7" or a device path; empty: every port.
  String Port;
  // Every unit found, each on its own window, all at once.
  bool All = false;
  // Read the flash back after the data phase and compare it with the image.
  bool Verify = false;
  // The service record that gets one JSON line per unit; empty: none.
  String ReportPath;
};

struct TParsedCommandLine {
  enum class TAction { Run, Help, Error };
  TAction Action = TAction::Run;
  TCliOptions Options;
  String Message;  // what is wrong, for Error
};

// Not reentrant: it uses getopt_long, whose state is global.
TParsedCommandLine ParseCommandLine(int argc, char* argv[]);

// The --help text: every option, the exit statuses and examples.
extern const char* const kCliUsage;

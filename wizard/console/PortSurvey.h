// A look at the serial ports for units that touches none of them: each port is opened and
// probed (all at the same time, each on a thread of its own), and says what it holds: a unit,
// or why the kit finds none there.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "discovery/BootloaderQuery.h"
#include "discovery/PortProbe.h"
#include "platform/vcl/System.h"
#include "wizard/console/PortChoice.h"

struct TFoundUnit {
  std::uint8_t Port = 0;
  String DevicePath;
  std::optional<String> ById;  // the device's link in /dev/serial/by-id
  discovery::ProbeAnswer Answer;
  // A unit in its bootloader, asked for its properties.
  std::optional<discovery::BootloaderProperties> Bootloader;
};

struct TSkippedPort {
  enum class TReason {
    NoPermission,    // the user may not open the device
    Busy,            // another program holds it
    NotOpened,       // it did not open for another reason
    OtherModel,      // a VER reply named another model
    NoAnswer,        // nothing answered the ping or the version query
    NotChosen,       // a unit, but not one that --port or --serial named
    NoSerialNumber,  // a unit in its bootloader, which --serial cannot name
  };
  std::uint8_t Port = 0;
  String DevicePath;
  TReason Reason = TReason::NoAnswer;
  std::optional<int> Pid;  // Busy: the holder, where Linux tells
  String Program;          // Busy: the holder's command name, where it is readable
  String Model;            // OtherModel: the model it named
  String Message;          // the line for people
};

using TPortLook = std::variant<TFoundUnit, TSkippedPort>;

// One port, opened and probed; a unit in its bootloader is asked for its properties when
// `AskBootloader` is set. Blocks for up to about 2.4 s (a silent port).
TPortLook LookAtPort(const TPresentPort& Port, bool AskBootloader);

struct TSurvey {
  std::vector<TFoundUnit> Found;
  std::vector<TSkippedPort> Skipped;
};

// LookAtPort for every port at once; both lists in the order of `Ports`.
TSurvey SurveyPorts(const std::vector<TPresentPort>& Ports, bool AskBootloader);

// "no_permission", "busy", "not_opened", "other_model", "no_answer", "not_chosen",
// "no_serial_number".
const char* ReasonName(TSkippedPort::TReason Reason);

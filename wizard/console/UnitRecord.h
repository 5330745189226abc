// What the terminal front end knows of one unit and writes into the service record: where it
// was found and what it reported, the firmware before and after, and how its upgrade ended.
#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <optional>

#include "discovery/BootloaderQuery.h"
#include "discovery/PortProbe.h"
#include "platform/vcl/System.h"
#include "wizard/MainForm.h"

enum class TUnitOutcome {
  Upgraded,  // written, (verified,) restarted
  Failed,    // the upgrade failed
  Stopped,   // stopped on request; left in its bootloader
  Declined,  // found, but the upgrade was not started
  NotFound,  // the unit no longer answered when its window searched for it, or a unit named
             // by its port or serial number did not answer at all
  Current,   // it runs the package's version already: not flashed again
  Newer,     // it runs a version newer than the package's: not downgraded
  Listed,    // found by --list, which touches no unit
};

// Which answer the unit's model, serial number, MMSI and hardware revision came from.
enum class TIdentitySource {
  None,     // none: a unit found in its bootloader that did not answer after its restart
  Probe,    // the VER answer to the search's probe
  Restart,  // the VER answer of the unit restarted after its upgrade
};

struct TUnitRecord {
  // The port, 0 for a unit named by its serial number that was not found.
  std::uint8_t Port = 0;
  String DevicePath;
  // The device's link in /dev/serial/by-id, where it has one.
  std::optional<String> ByIdPath;
  // A probe found it; not for a unit named by its port or serial number that did not answer.
  bool Answered = true;
  // How the unit answered the probe.
  bool InBootloader = false;
  // What the bootloader of a unit found in it told of itself (only --list asks).
  std::optional<discovery::BootloaderProperties> Bootloader;
  // From a VER reply: the probe's, or the restarted unit's for a unit found in its bootloader.
  std::optional<String> Model;
  std::optional<String> SerialNumber;
  std::optional<String> Mmsi;
  std::optional<String> HardwareRevision;
  TIdentitySource IdentityFrom = TIdentitySource::None;
  std::optional<String> VersionBefore;
  String PackageVersion;
  std::optional<String> VersionAfter;
  std::int64_t BytesWritten = 0;
  std::optional<double> DataPhaseSeconds;
  bool VerifyAsked = false;
  engine::ReadBackResult Verification = engine::ReadBackResult::NotRun;
  TUnitOutcome Outcome = TUnitOutcome::Declined;
  String Message;  // why it was not upgraded; empty when it was
};

// The facts of the probe's answer: mode, identity and version.
void TakeProbeAnswer(TUnitRecord& Record, const discovery::ProbeAnswer& Answer);

// The restarted unit's VER reply (none when it did not answer from its application): the
// version after, and the identity of a unit that the probe found without one. A reply with
// another serial number than the unit's comes from another unit and is left out.
void TakeRestartAnswer(TUnitRecord& Record, const std::optional<String>& VerReplyLine);

// The package's version as the window read it, without the line end that its index gives it.
String PackageVersionOf(const TFormMain& Form);

// What the window's upgrade left: the package version, bytes, data-phase time, the read-back,
// and the message: the upgrade's failure reason; without one a failure takes the text of the
// unit's last box, and the other outcomes keep the message they have.
void TakeUpgradeResult(TUnitRecord& Record, const TFormMain& Form, TUnitOutcome Outcome,
                       const String& LastBoxText);

// The fields of the unit as a JSON object, in the service record's order and names, from
// "port" to "message" (UTF-8: bytes that are not become U+FFFD when it is written out).
nlohmann::ordered_json RecordFields(const TUnitRecord& Record);

// The service record's line: one JSON object, UTF-8 (bytes that are not become U+FFFD), that
// begins with kReportLineStart.
inline constexpr const char* kReportLineStart = "{\"time\":";
String ToReportLine(const TUnitRecord& Record, std::chrono::system_clock::time_point When,
                    const String& KitVersion);
// One JSON object as one line, with bytes that are no UTF-8 replaced.
String JsonLine(const nlohmann::ordered_json& Object);

// "upgraded", "failed", "stopped", "declined", "not_found", "current", "newer", "listed".
const char* OutcomeName(TUnitOutcome Outcome);
// null (no read-back asked for), "passed", "failed", "not_run", "incomplete".
std::optional<const char*> VerificationName(const TUnitRecord& Record);

// "COM7 317000001" (the serial number when the unit gave one), for the lines on the terminal;
// "317000001" for a unit named by its serial number that was not found.
String UnitName(const TUnitRecord& Record);

// Asks the restarted unit for its VER reply: the probe on its port, a few times while the unit
// reboots. None when it does not answer from its application. Blocks for up to a few seconds.
std::optional<String> AskRestartedUnit(std::uint8_t Port);

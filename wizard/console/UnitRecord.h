// What the terminal front end knows of one unit and writes into the service record: where it
// was found and what it reported, the firmware before and after, and how its upgrade ended.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "discovery/PortProbe.h"
#include "platform/vcl/System.h"
#include "wizard/MainForm.h"

enum class TUnitOutcome {
  Upgraded,  // written, (verified,) restarted
  Failed,    // the upgrade failed
  Stopped,   // stopped on request; left in its bootloader
  Declined,  // found, but the upgrade was not started
  NotFound,  // the unit no longer answered when its window searched for it
};

struct TUnitRecord {
  std::uint8_t Port = 0;
  String DevicePath;
  // How the unit answered the probe.
  bool InBootloader = false;
  // From the VER reply of a unit found in its application.
  std::optional<String> Model;
  std::optional<String> SerialNumber;
  std::optional<String> Mmsi;
  std::optional<String> HardwareRevision;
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

// The package's version as the window read it, without the line end that its index gives it.
String PackageVersionOf(const TFormMain& Form);

// What the window's upgrade left: the package version, bytes, data-phase time, the read-back,
// and the message: the upgrade's failure reason; without one a failure takes the text of the
// unit's last box, and the other outcomes keep the message they have.
void TakeUpgradeResult(TUnitRecord& Record, const TFormMain& Form, TUnitOutcome Outcome,
                       const String& LastBoxText);

// The service record's line: one JSON object, UTF-8 (bytes that are not become U+FFFD), that
// begins with kReportLineStart.
inline constexpr const char* kReportLineStart = "{\"time\":";
String ToReportLine(const TUnitRecord& Record, std::chrono::system_clock::time_point When,
                    const String& KitVersion);

// "upgraded", "failed", "stopped", "declined", "not_found".
const char* OutcomeName(TUnitOutcome Outcome);
// null (no read-back asked for), "passed", "failed", "not_run", "incomplete".
std::optional<const char*> VerificationName(const TUnitRecord& Record);

// "COM7 317000001" (the serial number when the unit gave one), for the lines on the terminal.
String UnitName(const TUnitRecord& Record);

// Asks the restarted unit for its version: the probe on its port, a few times while the unit
// reboots. None when it does not answer from its application. Blocks for up to a few seconds.
std::optional<String> QueryVersionAfter(std::uint8_t Port);

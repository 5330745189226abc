/*
 * Builds the one-line texts that people read about units, from filled TUnitRecords and, for the
 * found and listed lines, a version state that the caller worked out. The public functions choose
 * the wording by mode or outcome and join it from the small helpers; SummaryLine leaves an
 * upgraded unit to Upgraded, which compares the versions itself. Strings held in the record pass
 * through Shown or UnitName, which both apply TTerminalScreen::Printable. Nothing here prints or
 * changes a record.
 */
#include "wizard/console/UnitLines.h"

#include <algorithm>

#include "platform/vcl/terminal/TerminalScreen.h"

namespace {

String Shown(const String& text) { return TTerminalScreen::Printable(text); }

// The wording for a missing value replaces an absent text only; a text that is present but empty
// stays empty.
String Shown(const std::optional<String>& text, const char* missing) {
  return text ? Shown(*text) : String(missing);
}

String AgainstPackage(const TUnitRecord& unit, TVersionState state) {
  const String package = Shown(unit.PackageVersion);
  switch (state) {
    case TVersionState::Older:
      return "older than the package's " + package;
    case TVersionState::Current:
      return "the package's version";
    case TVersionState::Newer:
      return "newer than the package's " + package;
    case TVersionState::Unknown:
      break;
  }
  return "the package has " + package;
}

// KiB only for whole multiples of 1024, so nothing is rounded: 262144 gives "256 KiB", 1000 gives
// "1000 bytes".
String KiB(std::uint32_t bytes) {
  return bytes % 1024 == 0 ? std::to_string(bytes / 1024) + " KiB" : std::to_string(bytes) + " bytes";
}

String BootloaderText(const TUnitRecord& unit) {
  String text = "bootloader";
  if (!unit.Bootloader) return text;
  const discovery::BootloaderProperties& properties = *unit.Bootloader;
  if (properties.version) text += " " + discovery::BootloaderVersionText(*properties.version);
  // Holds just the properties that the bootloader gave, so brackets and commas fit any number of
  // them: without a version, flash of 262144 and sectors of 4096 bytes give "bootloader (flash 256
  // KiB, sectors of 4 KiB)".
  std::vector<String> flash;
  if (properties.flashSize) flash.push_back("flash " + KiB(*properties.flashSize));
  if (properties.sectorSize) flash.push_back("sectors of " + KiB(*properties.sectorSize));
  // The first test is whether the bootloader told it, the second what it told: an unknown state
  // must not read as "not secured".
  if (properties.secured) flash.push_back(*properties.secured ? "secured" : "not secured");
  for (std::size_t i = 0; i < flash.size(); ++i) text += (i == 0 ? " (" : ", ") + flash[i];
  return flash.empty() ? text : text + ")";
}

String Where(const TUnitRecord& unit) {
  String where = "COM" + std::to_string(unit.Port) + " (" + Shown(unit.DevicePath);
  if (unit.ByIdPath) where += ", " + Shown(*unit.ByIdPath);
  return where + ")";
}

String Upgraded(const TUnitRecord& record) {
  // Only a version known to be newer than the package's makes this a downgrade. A missing version
  // before, or the same version flashed again, reads as "upgraded".
  const bool down =
      CompareVersions(record.VersionBefore, record.PackageVersion) == TVersionState::Newer;
  String line = String(down ? "downgraded" : "upgraded") +
                (record.VersionBefore ? " from " + Shown(*record.VersionBefore) : String()) +
                " to " + Shown(record.PackageVersion);
  if (record.Verification == engine::ReadBackResult::Passed) line += ", verified";
  return line + (record.VersionAfter ? "; it reports " + Shown(*record.VersionAfter) + " now"
                                     : String("; its new version could not be read"));
}

}  // namespace

String FoundLine(const TUnitRecord& Unit, TVersionState State) {
  const String name = UnitName(Unit) + ": ";
  // Comes first because a unit in its bootloader gave the probe no VER answer, so it has no model
  // or version to show yet.
  if (Unit.InBootloader) return name + "in its bootloader";
  return name + Shown(Unit.Model, "unit") + ", firmware " +
         Shown(Unit.VersionBefore, "of unknown version") + ", " + AgainstPackage(Unit, State);
}

String ListedLine(const TUnitRecord& Unit, TVersionState State) {
  const String where = Where(Unit) + ": ";
  const String package = "package " + Shown(Unit.PackageVersion);
  if (Unit.InBootloader) {
    return where + BootloaderText(Unit) +
           "; model, serial number and firmware show once it runs its application; " + package;
  }
  return where + "application, model " + Shown(Unit.Model, "unknown") + ", serial number " +
         Shown(Unit.SerialNumber, "unknown") + ", MMSI " + Shown(Unit.Mmsi, "unknown") +
         ", hardware revision " + Shown(Unit.HardwareRevision, "unknown") + ", firmware " +
         Shown(Unit.VersionBefore, "unknown") + ", " + package + ": " + VersionStateName(State);
}

String SummaryLine(const TUnitRecord& Record) {
  String line = UnitName(Record) + ": ";
  const String before = Shown(Record.VersionBefore, "?");
  const String package = Shown(Record.PackageVersion);
  switch (Record.Outcome) {
    case TUnitOutcome::Upgraded:
      return line + Upgraded(Record);
    case TUnitOutcome::Failed:
      return line + "FAILED: " + Shown(Record.Message);
    case TUnitOutcome::Stopped:
      return line + "stopped: " + Shown(Record.Message);
    case TUnitOutcome::Declined:
      return line + "not upgraded (not confirmed)";
    case TUnitOutcome::NotFound:
      return line + "not found: " + Shown(Record.Message);
    case TUnitOutcome::Current:
      return line + "current: it runs " + before +
             ", the package's version; not flashed again (--force flashes it)";
    case TUnitOutcome::Newer:
      return line + "not downgraded: it runs " + before + ", newer than the package's " +
             package + " (--force downgrades it)";
    case TUnitOutcome::Listed:
      return line + "listed";
  }
  return line;
}

// Upgraded, failed and current are counted even at zero, the four others only when they occurred:
// three upgraded, one failed and one not found give "3 of 5 units upgraded; 1 failed, 0 current, 1
// not found." Listed records count in the total but get no figure of their own.
String TotalLine(const std::vector<TUnitRecord>& Records) {
  const auto count = [&](TUnitOutcome outcome) {
    return std::count_if(Records.begin(), Records.end(),
                         [&](const TUnitRecord& record) { return record.Outcome == outcome; });
  };
  String line = std::to_string(count(TUnitOutcome::Upgraded)) + " of " +
                std::to_string(Records.size()) + (Records.size() == 1 ? " unit" : " units") +
                " upgraded; " + std::to_string(count(TUnitOutcome::Failed)) + " failed, " +
                std::to_string(count(TUnitOutcome::Current)) + " current";
  const std::pair<TUnitOutcome, const char*> others[] = {
      {TUnitOutcome::Newer, "not downgraded"},
      {TUnitOutcome::Stopped, "stopped"},
      {TUnitOutcome::Declined, "not confirmed"},
      {TUnitOutcome::NotFound, "not found"}};
  for (const auto& [outcome, name] : others) {
    if (const auto n = count(outcome)) line += ", " + std::to_string(n) + " " + name;
  }
  return line + ".";
}

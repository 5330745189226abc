// The lines for people about units: as found, as listed by --list, how each run ended, and the
// count of a whole run.
#pragma once

#include <vector>

#include "platform/vcl/System.h"
#include "wizard/console/UnitRecord.h"
#include "wizard/console/VersionOrder.h"

// "COM7 317000011: Q-317, firmware 1.0.0, older than the package's 1.1.0".
String FoundLine(const TUnitRecord& Unit, TVersionState State);

// Everything --list tells of a unit: "COM7 (/dev/ttyUSB0, /dev/serial/by-id/...): application,
// model Q-317, serial number 317000011, MMSI 244000317, hardware revision 1.0, firmware 1.0.0,
// package 1.1.0: older".
String ListedLine(const TUnitRecord& Unit, TVersionState State);

// How the unit's run ended, in one line.
String SummaryLine(const TUnitRecord& Record);

// The count of a run: "3 of 5 units upgraded; 1 failed, 1 current." (and the other outcomes that
// occurred).
String TotalLine(const std::vector<TUnitRecord>& Records);

// How the firmware a unit reports stands to the package's: older (an upgrade), the same (nothing
// to do), newer (a downgrade), or unknown (a unit in its bootloader, or a version missing).
#pragma once

#include <optional>

#include "platform/vcl/System.h"

enum class TVersionState { Unknown, Older, Current, Newer };

// Versions are compared part by part: a run of digits as a number, any other run as text
// (letters in any case), a leading "V" left out, blanks around the version ignored. A version
// that is a prefix of the other is older ("1.0" before "1.0.1"). Empty: unknown.
TVersionState CompareVersions(const std::optional<String>& Unit,
                              const std::optional<String>& Package);

// "unknown", "older", "current", "newer".
const char* VersionStateName(TVersionState State);

// The values of the upgrader that exist once per run of the program and that several
// subsystems share.
#pragma once

#include <cstdint>

#include "platform/vcl/System.h"
#include "wizard/DeviceMode.h"

struct ProcessValues {
  // Folder of the program file, with its trailing separator; set once while the window is built.
  String ProgramFolder;
  // Folder whose Bin holds the firmware package, with its trailing separator: ProgramFolder,
  // unless an installed kit takes a package that replaces its own (wizard/PackageFolder.h).
  String PackageFolder;
  // Full path of the image file, set by the package check.
  String ImagePath;
  // Percent of the image sent.
  std::int32_t UpgradePercent = 0;
  ::DeviceMode DeviceMode = ::DeviceMode::Application;
  // The last value given to ShowProgress; -1 so that the first one always shows.
  std::int32_t LastProgressValue = -1;
};

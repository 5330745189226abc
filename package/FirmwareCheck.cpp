// The upgrader's start-up check of its firmware package: beside the program, unless an
// installed kit takes one that replaces it (Process.PackageFolder).
#include "package/ImageFile.h"
#include "package/PackageLocation.h"
#include "package/PackageVersion.h"
#include "wizard/MainForm.h"

bool TFormMain::CheckFirmwarePackage() {
  Process.ImagePath = package::UpgraderImagePath(Process.PackageFolder);
  const auto size = package::MeasureImageFile(Process.ImagePath);
  if (!size) {
    Application->MessageBox("No firmware is found or incorrect firmware!", "Error",
                            MB_OK | MB_ICONERROR);
    return false;
  }
  ImageSize = *size;
  NewVersionText.fill('\0');
  if (!ReadPackageVersion(package::kPackageKey, NewVersionText)) {
    lblUpgradeStatus->Caption = "Firmware version is not detected!";
  }
  // A missing version does not stop the upgrade.
  return true;
}

bool TFormMain::ReadPackageVersion(const char* Key, package::VersionText& Text) {
  return package::ReadPackageVersion(package::UpgraderIndexPath(Process.PackageFolder), Key, Text);
}

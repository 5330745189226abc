#include "sdprep/Unit1.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

#include "package/FileHandle.h"
#include "package/FirstLineVersion.h"
#include "package/PackageLocation.h"
#include "platform/vcl/Dialogs.h"
#include "platform/win32/Files.h"
#include "platform/win32/Win32.h"
#include "sdprep/CardCopy.h"

namespace {

constexpr const char* kFilesMissing =
    "Firmware files cannot be found. Please ensure all files are correctly extracted.";
constexpr const char* kWrongFileSystem =
    "The disk does not have the correct file system. Please format your disk to FAT32 file "
    "system.";
constexpr const char* kNoDiskChosen = "Please select the disk of your SD card.";
constexpr const char* kCopied = "\tSuccess!\nThe firmware files are copied.";
constexpr const char* kCopyFailed =
    "Copying the firmware files failed. Please check your SD card and try again.";
// What the version label shows for an index whose first line has no version after a comma.
constexpr const char* kUnknownVersion = "Unknown";

constexpr DWORD kDriveStringsSize = 256;
constexpr DWORD kVolumeNameSize = 260;

// Nothing when the current directory cannot be had (it was removed, say): the package is then
// not looked for anywhere else.
std::optional<String> CurrentDirectory() {
  DWORD needed = GetCurrentDirectoryA(0, nullptr);
  if (needed == 0) return std::nullopt;
  String folder(needed, '\0');
  DWORD length = GetCurrentDirectoryA(needed, folder.data());
  if (length == 0 || length >= needed) return std::nullopt;
  folder.resize(length);
  return folder;
}

// Only a regular file counts: a FIFO or a device in the package's place is no package file.
bool IsPackageFile(const String& path) {
  return package::FileHandle(win32::OpenFileForReading(path.c_str())) != nullptr;
}

// " ( :)" with the drive letter in place of its blank.
String DriveSuffix(char letter) {
  String suffix = " ( :)";
  suffix[2] = letter;
  return suffix;
}

}  // namespace

TForm1::TForm1(TComponent* AOwner) : TForm(AOwner) {
  LoadFormResource();
  ComboBoxSearchSD->Clear();
  ReadFirmwareVersion();
}

void TForm1::ReadFirmwareVersion() {
  const auto folder = CurrentDirectory();
  const auto found = folder ? package::ReadFirstLineVersion(package::SdprepIndexPath(*folder))
                            : package::FirstLineVersion{};
  switch (found.status) {
    case package::FirstLineStatus::Version:
      lab_FWversion->Caption = found.version;
      return;
    case package::FirstLineStatus::NoVersion:
      lab_FWversion->Caption = kUnknownVersion;
      return;
    case package::FirstLineStatus::CannotOpen:
    case package::FirstLineStatus::NoFirstLine:
      ShowMessage(kFilesMissing);
      return;
  }
}

void TForm1::ComboBoxSearchSDDropDown(TObject*) { FillDriveList(); }

void TForm1::FillDriveList() {
  ComboBoxSearchSD->Clear();
  driveCount_ = 0;
  char roots[kDriveStringsSize] = {};
  DWORD length = GetLogicalDriveStringsA(kDriveStringsSize, roots);
  if (length == 0 || length >= kDriveStringsSize) return;
  for (const char* root = roots; *root != '\0' && driveCount_ < static_cast<int>(DriveRoots.size());
       root += std::strlen(root) + 1) {
    if (GetDriveTypeA(root) != DRIVE_REMOVABLE) continue;
    TDriveRoot& entry = DriveRoots[static_cast<std::size_t>(driveCount_++)];
    const std::string_view rootPath(root);
    entry.fill('\0');
    std::copy_n(rootPath.begin(), std::min(rootPath.size(), entry.size() - 1), entry.begin());
    String label;
    String fileSystem;
    ReadVolumeNames(root, label, fileSystem);  // an empty slot is listed with an empty label
    ComboBoxSearchSD->Items->Add(label + DriveSuffix(root[0]));
  }
}

bool TForm1::ReadVolumeNames(const String& Root, String& VolumeLabel, String& FileSystemName) {
  char label[kVolumeNameSize] = {};
  char fileSystem[kVolumeNameSize] = {};
  DWORD serialNumber = 0;
  DWORD maximumComponentLength = 0;
  DWORD flags = 0;
  VolumeLabel.clear();
  FileSystemName.clear();
  if (!GetVolumeInformationA(Root.c_str(), label, kVolumeNameSize, &serialNumber,
                             &maximumComponentLength, &flags, fileSystem, kVolumeNameSize)) {
    return false;
  }
  VolumeLabel = label;
  FileSystemName = fileSystem;
  return true;
}

bool TForm1::CheckFat32(const String& Root) {
  String label;
  String fileSystem;
  if (ReadVolumeNames(Root, label, fileSystem) && fileSystem == "FAT32") return true;
  ShowMessage(kWrongFileSystem);
  return false;
}

void TForm1::ButtonGenerateSDClick(TObject*) {
  const int chosen = ComboBoxSearchSD->ItemIndex;
  // A text typed into the edit field selects no drive of the last drop-down.
  if (chosen < 0 || chosen >= driveCount_) {
    ShowMessage(kNoDiskChosen);
    return;
  }
  const String root = DriveRoots[static_cast<std::size_t>(chosen)].data();
  if (!CheckFat32(root)) return;

  const auto folder = CurrentDirectory();
  const String image = folder ? package::SdprepImagePath(*folder) : "";
  const String index = folder ? package::SdprepIndexPath(*folder) : "";
  if (!folder || !IsPackageFile(image) || !IsPackageFile(index)) {
    ShowMessage(kFilesMissing);
    return;
  }
  // Both files or neither: a card whose index names a version its image is not would be worse
  // than a card left as it was.
  CardPairCopy copy({image, root + "IMGQ317.bin"}, {index, root + "Firmware.csv"});
  ShowMessage(copy.Run() ? kCopied : kCopyFailed);
}

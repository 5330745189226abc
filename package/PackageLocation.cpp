#include "package/PackageLocation.h"

#include <string_view>

#include "platform/win32/FileManagement.h"

namespace package {

namespace {

constexpr std::string_view kKitDataFolder = "korvel/service-kit/";
constexpr std::string_view kDefaultDataDirs = "/usr/local/share:/usr/share";

bool IsSet(const char* value) { return value != nullptr && *value != '\0'; }

// `folder`/korvel/service-kit/, or nothing for a folder that is not absolute.
void AddKitFolder(std::string_view folder, std::vector<std::string>& folders) {
  if (folder.empty() || folder.front() != '/') return;
  std::string path(folder);
  if (path.back() != '/') path += '/';
  folders.push_back(path + std::string(kKitDataFolder));
}

bool HoldsImageFile(const std::string& folder) {
  const DWORD attributes = GetFileAttributesA(UpgraderImagePath(folder).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

std::string UpgraderImagePath(const std::string& program_folder) {
  return program_folder + "Bin\\IMGQ317.BIN";
}

std::string UpgraderIndexPath(const std::string& program_folder) {
  return program_folder + "Bin\\Firmware.csv";
}

std::string SdprepImagePath(const std::string& current_directory) {
  return current_directory + "\\Bin\\IMGQ317.BIN";
}

std::string SdprepIndexPath(const std::string& current_directory) {
  return current_directory + "\\Bin\\Firmware.csv";
}

std::string UpgraderPackageFolder(const std::string& program_folder,
                                  const std::vector<std::string>& replacements) {
  for (const std::string& folder : replacements) {
    if (HoldsImageFile(folder)) return folder;
  }
  return program_folder;
}

std::vector<std::string> XdgPackageFolders(const char* xdg_data_home, const char* home,
                                           const char* xdg_data_dirs) {
  std::vector<std::string> folders;
  if (IsSet(xdg_data_home)) {
    AddKitFolder(xdg_data_home, folders);
  } else if (IsSet(home)) {
    AddKitFolder(std::string(home) + "/.local/share", folders);
  }
  std::string_view dirs = IsSet(xdg_data_dirs) ? std::string_view(xdg_data_dirs) : kDefaultDataDirs;
  for (;;) {
    const auto colon = dirs.find(':');
    AddKitFolder(dirs.substr(0, colon), folders);
    if (colon == std::string_view::npos) break;
    dirs.remove_prefix(colon + 1);
  }
  return folders;
}

}  // namespace package

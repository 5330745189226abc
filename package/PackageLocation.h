// Where each program finds the firmware package: the folder Bin with the image and its index.
#pragma once

#include <string>
#include <vector>

namespace package {

// The index line of the image starts with this key, compared with exact case.
inline constexpr const char* kPackageKey = "Bin\\IMGQ317.BIN";

// upgrader: beside the program; `program_folder` ends with a backslash.
std::string UpgraderImagePath(const std::string& program_folder);
std::string UpgraderIndexPath(const std::string& program_folder);

// sdprep: below the current directory, which has no trailing backslash (except at a drive
// root, where the doubled backslash is accepted by the file system).
std::string SdprepImagePath(const std::string& current_directory);
std::string SdprepIndexPath(const std::string& current_directory);

// The folder whose Bin the upgrader takes its package from: the first of `replacements` (each
// with its trailing separator) whose Bin holds an image file, else `program_folder`. A
// replacement's image counts whatever it holds, so that a broken package there is reported
// instead of passed over for an older one; image and index always come from the same folder.
std::string UpgraderPackageFolder(const std::string& program_folder,
                                  const std::vector<std::string>& replacements);

// The folders in which a user or the machine's administrator may put a package that replaces
// the one beside an installed kit, most important first: korvel/service-kit/ below
// $XDG_DATA_HOME (else ~/.local/share), then below each folder of $XDG_DATA_DIRS (else
// /usr/local/share and /usr/share). Each argument is a variable's value, null when unset; as
// the XDG base directory rules say, an empty value counts as unset and relative folders are
// left out. Every folder ends with a slash.
std::vector<std::string> XdgPackageFolders(const char* xdg_data_home, const char* home,
                                           const char* xdg_data_dirs);

}  // namespace package

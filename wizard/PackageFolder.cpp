#include "wizard/PackageFolder.h"

#if defined(KIT_XDG_FOLDERS)
#include <cstdlib>

#include "package/PackageLocation.h"
#include "wizard/Settings.h"

String PackageFolderFor(const String& ProgramFolder) {
  return package::UpgraderPackageFolder(
      ProgramFolder, package::XdgPackageFolders(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"),
                                                std::getenv("XDG_DATA_DIRS")));
}

String UserSettingsFileOfThisKit() {
  return UserSettingsFile(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
}
#else
String PackageFolderFor(const String& ProgramFolder) { return ProgramFolder; }

String UserSettingsFileOfThisKit() { return {}; }
#endif

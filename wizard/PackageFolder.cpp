#include "wizard/PackageFolder.h"

#if defined(KIT_XDG_PACKAGE_FOLDERS)
#include <cstdlib>

#include "package/PackageLocation.h"

String PackageFolderFor(const String& ProgramFolder) {
  return package::UpgraderPackageFolder(
      ProgramFolder, package::XdgPackageFolders(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"),
                                                std::getenv("XDG_DATA_DIRS")));
}
#else
String PackageFolderFor(const String& ProgramFolder) { return ProgramFolder; }
#endif

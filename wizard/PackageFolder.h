// Where the upgrader takes its firmware package from.
#pragma once

#include "platform/vcl/System.h"

// The folder whose Bin holds the package for the program in `ProgramFolder` (which ends with
// its separator). That is `ProgramFolder` itself, except in a kit installed as a Debian package
// (built with KIT_XDG_PACKAGE_FOLDERS), whose own Bin belongs to the package system: there a
// package in korvel/service-kit/Bin of the user's or the machine's XDG data folders replaces
// it (package::XdgPackageFolders), so that a newer firmware needs no change to the kit's files.
String PackageFolderFor(const String& ProgramFolder);

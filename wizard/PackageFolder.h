// Where the upgrader takes its firmware package and its settings from.
#pragma once

#include "platform/vcl/System.h"

// The folder whose Bin holds the package for the program in `ProgramFolder` (which ends with
// its separator). That is `ProgramFolder` itself, except in a kit installed as a Debian package
// (built with KIT_XDG_FOLDERS), whose own Bin belongs to the package system: there a package in
// korvel/service-kit/Bin of the user's or the machine's XDG data folders replaces it
// (package::XdgPackageFolders), so that a newer firmware needs no change to the kit's files.
String PackageFolderFor(const String& ProgramFolder);

// The user's own settings file, read instead of the one beside the program when it exists
// (ReadUpgraderSettings): in a kit installed as a Debian package, whose settings file lies in
// /etc for every user to read, the one that UserSettingsFile names for this user; elsewhere
// none (empty), as the settings file beside the program is the user's own.
String UserSettingsFileOfThisKit();

// The two folders of a window of the upgrader, each with its trailing separator: the program's,
// which holds the settings file, and the one whose Bin holds the package.
struct TKitFolders {
  String Program;
  String Package;
};

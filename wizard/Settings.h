// The upgrader's two settings: the maker's web page address and the flash security key of the
// unit's bootloader. They live in the read-only file upgrader.ini beside the program; the
// program never writes it.
//
// The file holds "name = value" lines; blank lines and lines that begin with "#" or ";" are
// left alone, and blanks around names and values do not count:
//
//   web_page = https://www.korvel.com/
//   flash_security_key = 0123456789ABCDEF
//
// web_page must pass the one rule of platform/vcl/WebAddress.h: an http:// or https:// address
// with a host name, written only in the characters that a URL carries unencoded.
// flash_security_key is exactly 16 hexadecimal digits, the key's 8 bytes first byte first, in
// the order in which they go to the unit. Without the file, or without the key line, the key
// is FFFFFFFFFFFFFFFF, the value of an unprogrammed key, and the web page is the maker's.
//
// Any other line, a setting given twice, a file that cannot be read or is larger than a
// settings file can be, and a malformed key make the key unusable: the upgrade then stops at
// the unlock stage with a message instead of sending it. A malformed web page address opens
// nothing and says why. Neither problem text shows the key.
//
// A leading UTF-8 byte-order mark (which Windows Notepad writes) is skipped; a file saved as
// UTF-16 is refused with a message that says how to save it.
//
// A kit installed for every user of a machine keeps its settings file where every user may
// read it. A technician's key then lives in a file of their own (UserSettingsFile), which is
// read instead of the kit's when it exists and must be theirs alone: another user's file, or
// one whose mode grants its group or others any access, refuses the key with a message that
// says how to mend it.
#pragma once

#include "engine/BootPacket.h"
#include "platform/vcl/System.h"

inline constexpr const char* kSettingsFileName = "upgrader.ini";
inline constexpr const char* kDefaultWebPage = "https://www.korvel.com/";

struct UpgraderSettings {
  // The address that the logo and "CONTACT US" open; empty when the file's one is malformed.
  String WebPage = kDefaultWebPage;
  // Why WebPage is empty.
  String WebPageProblem;

  // Sent only when KeyProblem is empty.
  engine::FlashSecurityKey FlashSecurityKey = UnprogrammedKey();
  // Why the key must not be sent; empty when it may.
  String KeyProblem;

  bool KeyUsable() const { return KeyProblem.empty(); }
  bool WebPageUsable() const { return WebPageProblem.empty(); }

  static engine::FlashSecurityKey UnprogrammedKey() {
    engine::FlashSecurityKey key;
    key.fill(0xFF);
    return key;
  }
};

// Reads the settings file at `path` (a path as the programs write them, see
// platform/win32/Files.h). A file that does not exist gives the defaults.
UpgraderSettings ReadUpgraderSettings(const String& path);

// Reads the user's own settings file `userPath` when it exists (in whatever form: a folder in
// its place refuses the key as for any settings file), else the kit's `kitPath`. An empty
// `userPath` names no file.
UpgraderSettings ReadUpgraderSettings(const String& kitPath, const String& userPath);

// The user's own settings file: korvel/service-kit/upgrader.ini below $XDG_CONFIG_HOME, else
// below ~/.config. Each argument is a variable's value, null when unset; as the XDG base
// directory rules say, an empty or relative value counts as unset. Empty when neither names a
// folder.
String UserSettingsFile(const char* xdgConfigHome, const char* home);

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

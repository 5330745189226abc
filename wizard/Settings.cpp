#include "wizard/Settings.h"

#include <cstdio>
#include <optional>
#include <string_view>

#include "package/FileHandle.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/WebAddress.h"
#include "platform/win32/Files.h"

namespace {

// A settings file is a few short lines; anything larger is not one.
constexpr std::size_t kMaxSettingsFileSize = 16 * 1024;
constexpr std::size_t kKeyDigits = 2 * engine::kFlashSecurityKeySize;

constexpr std::string_view kBlanks = " \t\r";
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LittleEndianMark = "\xFF\xFE";
constexpr std::string_view kUtf16BigEndianMark = "\xFE\xFF";
constexpr const char* kUserSettingsFolder = "/korvel/service-kit/";

std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<engine::FlashSecurityKey> ParseKey(std::string_view digits) {
  if (digits.size() != kKeyDigits) return std::nullopt;
  engine::FlashSecurityKey key{};
  for (std::size_t i = 0; i < key.size(); ++i) {
    const int high = HexDigitValue(digits[2 * i]);
    const int low = HexDigitValue(digits[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    key[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return key;
}

std::optional<String> ReadWholeFile(std::FILE* file) {
  String text;
  char chunk[1024];
  for (;;) {
    const std::size_t got = std::fread(chunk, 1, sizeof chunk, file);
    text.append(chunk, got);
    if (text.size() > kMaxSettingsFileSize) return std::nullopt;
    if (got < sizeof chunk) break;
  }
  if (std::ferror(file)) return std::nullopt;
  return text;
}

bool IsAbsoluteFolder(const char* value) { return value != nullptr && value[0] == '/'; }

// Whose the settings file is: the kit's may be read by everyone; the user's may hold their key
// and must be theirs alone.
enum class Owner { Kit, User };

class SettingsReader {
 public:
  explicit SettingsReader(const String& path) : path_(path) {}

  // Reads the file, or gives nothing when it does not exist.
  std::optional<UpgraderSettings> Read(Owner owner) {
    auto problem = win32::OpenProblem::None;
    const package::FileHandle file(win32::OpenFileForReading(path_.c_str(), &problem));
    if (!file) {
      if (problem == win32::OpenProblem::Missing) return std::nullopt;
      if (problem == win32::OpenProblem::NotAFile) {
        RefuseKey(path_ + " cannot be read: it is not a regular file.");
      } else {
        RefuseKey(path_ + " cannot be read.");
      }
      return settings_;
    }
    if (owner == Owner::User) CheckOnlyTheUserMayReadIt(file.get());
    const auto text = ReadWholeFile(file.get());
    if (!text) {
      RefuseKey(path_ + " cannot be read as a settings file.");
      return settings_;
    }
    ReadText(*text);
    return settings_;
  }

 private:
  void CheckOnlyTheUserMayReadIt([[maybe_unused]] std::FILE* file) {
#if !defined(_WIN32)
    const auto rights = win32::AccessRightsOf(file);
    if (!rights) {
      RefuseKey(path_ + " cannot be read.");
    } else if (!rights->OwnedByThisUser) {
      RefuseKey(path_ + " belongs to another user: the key must be in a file of your own " +
                "that only you may read.");
    } else if ((rights->Permissions & 077) != 0) {
      RefuseKey(Format("%s may be read by other users (its mode is %04o): make it yours alone "
                       "with \"chmod 600 %s\".",
                       path_, rights->Permissions, path_));
    }
#endif
  }

  void ReadText(std::string_view text) {
    if (text.starts_with(kUtf16LittleEndianMark) || text.starts_with(kUtf16BigEndianMark)) {
      RefuseKey(path_ + " is saved as UTF-16 (\"Unicode\"): save it as UTF-8 or ANSI.");
      return;
    }
    if (text.starts_with(kUtf8ByteOrderMark)) text.remove_prefix(kUtf8ByteOrderMark.size());
    ReadLines(text);
  }

  void ReadLines(std::string_view text) {
    int number = 0;
    while (!text.empty()) {
      ++number;
      const auto end = text.find('\n');
      ReadLine(Trim(text.substr(0, end)), number);
      text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    }
  }

  void ReadLine(std::string_view line, int number) {
    if (line.empty() || line.front() == '#' || line.front() == ';') return;
    const auto equals = line.find('=');
    const auto name = Trim(line.substr(0, equals));
    if (equals == std::string_view::npos || (name != "web_page" && name != "flash_security_key")) {
      RefuseKey(Format("Line %d of %s is not a setting.", number, path_));
      return;
    }
    const auto value = Trim(line.substr(equals + 1));
    if (name == "web_page") {
      ReadWebPage(value);
    } else {
      ReadKey(value);
    }
  }

  void ReadWebPage(std::string_view value) {
    if (seenWebPage_) {
      RefuseKey("web_page is set twice in " + path_ + ".");
      return;
    }
    seenWebPage_ = true;
    if (IsWebPageAddress(value)) {
      settings_.WebPage = String(value);
      return;
    }
    settings_.WebPage.clear();
    settings_.WebPageProblem = "The web page address in " + path_ + " is not opened: " +
                               kWebPageAddressRule;
  }

  void ReadKey(std::string_view value) {
    if (seenKey_) {
      RefuseKey("flash_security_key is set twice in " + path_ + ".");
      return;
    }
    seenKey_ = true;
    const auto key = ParseKey(value);
    if (!key) {
      RefuseKey("The flash security key in " + path_ + " must be 16 hexadecimal digits.");
      return;
    }
    settings_.FlashSecurityKey = *key;
  }

  // The first problem found is the one reported.
  void RefuseKey(const String& problem) {
    if (settings_.KeyProblem.empty()) settings_.KeyProblem = problem;
  }

  const String path_;
  UpgraderSettings settings_;
  bool seenWebPage_ = false;
  bool seenKey_ = false;
};

}  // namespace

UpgraderSettings ReadUpgraderSettings(const String& path) {
  return SettingsReader(path).Read(Owner::Kit).value_or(UpgraderSettings{});
}

UpgraderSettings ReadUpgraderSettings(const String& kitPath, const String& userPath) {
  if (!userPath.empty()) {
    if (auto settings = SettingsReader(userPath).Read(Owner::User)) return *settings;
  }
  return ReadUpgraderSettings(kitPath);
}

String UserSettingsFile(const char* xdgConfigHome, const char* home) {
  if (IsAbsoluteFolder(xdgConfigHome)) {
    return String(xdgConfigHome) + kUserSettingsFolder + kSettingsFileName;
  }
  if (IsAbsoluteFolder(home)) {
    return String(home) + "/.config" + kUserSettingsFolder + kSettingsFileName;
  }
  return {};
}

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

class SettingsReader {
 public:
  explicit SettingsReader(const String& path) : path_(path) {}

  UpgraderSettings Read() {
    auto problem = win32::OpenProblem::None;
    const package::FileHandle file(win32::OpenFileForReading(path_.c_str(), &problem));
    if (!file) {
      if (problem == win32::OpenProblem::NotAFile) {
        RefuseKey(path_ + " cannot be read: it is not a regular file.");
      } else if (problem != win32::OpenProblem::Missing) {
        RefuseKey(path_ + " cannot be read.");
      }
      return settings_;
    }
    const auto text = ReadWholeFile(file.get());
    if (!text) {
      RefuseKey(path_ + " cannot be read as a settings file.");
      return settings_;
    }
    ReadLines(*text);
    return settings_;
  }

 private:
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

UpgraderSettings ReadUpgraderSettings(const String& path) { return SettingsReader(path).Read(); }

// The upgrader's settings file over arbitrary contents: a web page address that opens is one
// the rule allows and the file holds, a usable key is the unprogrammed one or the file's own
// digits, and no problem text shows the key (no run of six or more hexadecimal digits that the
// file's path does not bring).
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

#include "fuzz/FuzzCheck.h"
#include "fuzz/ScratchFolder.h"
#include "wizard/Settings.h"

namespace {

constexpr std::size_t kShownHexRun = 6;

const std::string& SettingsPath() {
  static const ScratchFolder folder("kit-fuzz-settings");
  static const std::string path = (folder.path() / kSettingsFileName).string();
  return path;
}

bool HasLongHexRun(std::string_view text) {
  std::size_t run = 0;
  for (const char c : text) {
    run = std::isxdigit(static_cast<unsigned char>(c)) ? run + 1 : 0;
    if (run >= kShownHexRun) return true;
  }
  return false;
}

std::string Without(std::string text, const std::string& part) {
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at)) {
    text.erase(at, part.size());
  }
  return text;
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

std::string HexOf(const engine::FlashSecurityKey& key) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const std::uint8_t byte : key) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0x0F];
  }
  return hex;
}

void CheckProblemText(const String& problem) {
  FUZZ_CHECK(!HasLongHexRun(Without(problem, SettingsPath())));
}

void CheckWebPage(const UpgraderSettings& settings, const std::string& content) {
  CheckProblemText(settings.WebPageProblem);
  if (!settings.WebPageUsable()) {
    FUZZ_CHECK(settings.WebPage.empty());
    return;
  }
  const std::string page = Lower(settings.WebPage);
  FUZZ_CHECK(page.starts_with("http://") || page.starts_with("https://"));
  FUZZ_CHECK(page.size() > page.find("//") + 2);
  for (const char c : settings.WebPage) {
    const auto byte = static_cast<unsigned char>(c);
    FUZZ_CHECK(byte > ' ' && byte != 0x7F);
  }
  FUZZ_CHECK(settings.WebPage == kDefaultWebPage ||
             content.find(settings.WebPage) != std::string::npos);
}

void CheckKey(const UpgraderSettings& settings, const std::string& content) {
  CheckProblemText(settings.KeyProblem);
  if (!settings.KeyUsable()) return;
  if (settings.FlashSecurityKey == UpgraderSettings::UnprogrammedKey()) return;
  FUZZ_CHECK(Lower(content).find(HexOf(settings.FlashSecurityKey)) != std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string content(reinterpret_cast<const char*>(data), size);
  const std::string& path = SettingsPath();
  {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(content.data(), static_cast<std::streamsize>(content.size()));
    FUZZ_CHECK(file.good());
  }
  const UpgraderSettings settings = ReadUpgraderSettings(path);
  CheckWebPage(settings, content);
  CheckKey(settings, content);
  return 0;
}

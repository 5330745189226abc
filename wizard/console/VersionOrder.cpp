/*
 * Orders two version texts by taking matching parts off the front of both until one pair differs
 * or a text runs out. Normal strips what does not count, NextPart cuts the parts, and ComparePart
 * chooses between comparing numbers and text. The views point into the caller's strings, so
 * nothing is copied.
 */
#include "wizard/console/VersionOrder.h"

#include <cctype>
#include <string_view>

namespace {

// The cast matters: isdigit is undefined for negative char values, such as bytes above 127 where
// char is signed.
bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

std::string_view Normal(std::string_view version) {
  while (!version.empty() && std::isspace(static_cast<unsigned char>(version.front()))) {
    version.remove_prefix(1);
  }
  while (!version.empty() && std::isspace(static_cast<unsigned char>(version.back()))) {
    version.remove_suffix(1);
  }
  // Drops the letter only before a digit: "V1.2" becomes "1.2", but "Vx" stays whole. The blanks
  // must be gone by now, or they would hide it.
  if (version.size() > 1 && (version[0] == 'V' || version[0] == 'v') && IsDigit(version[1])) {
    version.remove_prefix(1);
  }
  return version;
}

// The next run of digits, or of anything else, taken off the front of `text`.
std::string_view NextPart(std::string_view& text) {
  // The text must not be empty. At least one character is taken, so the caller's loop ends: "1.10"
  // gives "1", "." and "10".
  const bool digits = IsDigit(text.front());
  std::size_t length = 1;
  while (length < text.size() && IsDigit(text[length]) == digits) ++length;
  const std::string_view part = text.substr(0, length);
  text.remove_prefix(length);
  return part;
}

// Compares digits without converting them, so no length can overflow. Once leading zeros are gone
// the longer number is larger: "010" beats "9".
int CompareNumbers(std::string_view a, std::string_view b) {
  while (a.size() > 1 && a.front() == '0') a.remove_prefix(1);
  while (b.size() > 1 && b.front() == '0') b.remove_prefix(1);
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

int CompareTexts(std::string_view a, std::string_view b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const int x = std::tolower(static_cast<unsigned char>(a[i]));
    const int y = std::tolower(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

int ComparePart(std::string_view a, std::string_view b) {
  // A number against text is compared as text, character by character.
  const bool numbers = IsDigit(a.front()) && IsDigit(b.front());
  return numbers ? CompareNumbers(a, b) : CompareTexts(a, b);
}

}  // namespace

TVersionState CompareVersions(const std::optional<String>& Unit,
                              const std::optional<String>& Package) {
  if (!Unit || !Package) return TVersionState::Unknown;
  std::string_view unit = Normal(*Unit);
  std::string_view package = Normal(*Package);
  if (unit.empty() || package.empty()) return TVersionState::Unknown;
  // For "1.9" and "1.10" the parts "1" and "." match, then 9 is less than 10: older.
  while (!unit.empty() && !package.empty()) {
    const int order = ComparePart(NextPart(unit), NextPart(package));
    if (order != 0) return order < 0 ? TVersionState::Older : TVersionState::Newer;
  }
  if (unit.empty() && package.empty()) return TVersionState::Current;
  return unit.empty() ? TVersionState::Older : TVersionState::Newer;
}

const char* VersionStateName(TVersionState State) {
  switch (State) {
    case TVersionState::Unknown:
      return "unknown";
    case TVersionState::Older:
      return "older";
    case TVersionState::Current:
      return "current";
    case TVersionState::Newer:
      return "newer";
  }
  return "unknown";
}

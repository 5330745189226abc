#include "platform/vcl/WebAddress.h"

namespace {

constexpr std::size_t kMaxHostLength = 253;
constexpr std::size_t kMaxLabelLength = 63;
constexpr std::size_t kMaxPortDigits = 5;

bool IsLetterOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsHexDigit(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool StartsWithNoCase(std::string_view text, std::string_view lowerPrefix) {
  if (text.size() < lowerPrefix.size()) return false;
  for (std::size_t i = 0; i < lowerPrefix.size(); ++i) {
    const char c = text[i];
    const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower != lowerPrefix[i]) return false;
  }
  return true;
}

bool IsLabel(std::string_view label) {
  if (label.empty() || label.size() > kMaxLabelLength) return false;
  if (!IsLetterOrDigit(label.front()) || !IsLetterOrDigit(label.back())) return false;
  for (const char c : label) {
    if (!IsLetterOrDigit(c) && c != '-') return false;
  }
  return true;
}

bool IsHost(std::string_view host) {
  if (host.empty() || host.size() > kMaxHostLength) return false;
  for (;;) {
    const auto dot = host.find('.');
    if (!IsLabel(host.substr(0, dot))) return false;
    if (dot == std::string_view::npos) return true;
    host.remove_prefix(dot + 1);
  }
}

bool IsPort(std::string_view digits) {
  if (digits.empty() || digits.size() > kMaxPortDigits) return false;
  for (const char c : digits) {
    if (!IsDigit(c)) return false;
  }
  return true;
}

// The characters of a path, query or fragment that need no encoding (RFC 3986 pchar, "/", "?").
bool IsPlainUrlCharacter(char c) {
  if (IsLetterOrDigit(c)) return true;
  for (const char allowed : std::string_view("-._~!$&'()*+,;=:@/?")) {
    if (c == allowed) return true;
  }
  return false;
}

bool IsPathQueryAndFragment(std::string_view rest) {
  bool inFragment = false;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    const char c = rest[i];
    if (c == '#') {
      if (inFragment) return false;
      inFragment = true;
    } else if (c == '%') {
      if (i + 2 >= rest.size() || !IsHexDigit(rest[i + 1]) || !IsHexDigit(rest[i + 2])) {
        return false;
      }
      i += 2;
    } else if (!IsPlainUrlCharacter(c)) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool IsWebPageAddress(std::string_view address) {
  if (address.size() > kMaxWebPageAddressLength) return false;
  const std::size_t scheme = StartsWithNoCase(address, "https://") ? 8
                             : StartsWithNoCase(address, "http://") ? 7
                                                                     : 0;
  if (scheme == 0) return false;
  address.remove_prefix(scheme);
  const auto restStart = address.find_first_of("/?#");
  const std::string_view authority = address.substr(0, restStart);
  const std::string_view rest =
      restStart == std::string_view::npos ? std::string_view{} : address.substr(restStart);
  const auto colon = authority.find(':');
  if (!IsHost(authority.substr(0, colon))) return false;
  if (colon != std::string_view::npos && !IsPort(authority.substr(colon + 1))) return false;
  return IsPathQueryAndFragment(rest);
}

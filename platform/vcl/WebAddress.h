// The one rule for the web page address that a program asks the desktop to open. The settings
// reader applies it, and both openers (xdg-open through the Qt backend, ShellExecute through the
// Win32 backend) refuse what fails it and take what passes it as it stands, so that an address
// that is accepted always opens.
#pragma once

#include <cstddef>
#include <string_view>

inline constexpr std::size_t kMaxWebPageAddressLength = 2048;

// An absolute http or https web address written entirely in the characters that a URL carries
// without encoding, at most kMaxWebPageAddressLength characters:
// - "http://" or "https://" (in any case);
// - a host name or IPv4 address: labels of letters, digits and inner hyphens (1 to 63 each,
//   253 in all) joined by dots; no user name or password, no IPv6 literal;
// - optionally ":" and a port of 1 to 5 digits;
// - optionally a path, query and fragment, beginning with "/", "?" or "#", of letters, digits,
//   "-._~!$&'()*+,;=:@/?" and "%" followed by two hexadecimal digits, with at most one "#".
// So nothing in it is a blank, a control character, a quote, "<>\^`{|}[]" or beyond ASCII.
bool IsWebPageAddress(std::string_view address);

// The rule in the words of the message that refuses an address.
inline constexpr const char* kWebPageAddressRule =
    "it must be an http:// or https:// address with a host name, written only in the characters "
    "of a web address (no blanks, quotes, braces or control characters).";

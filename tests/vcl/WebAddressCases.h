// Web page addresses and whether the one rule (platform/vcl/WebAddress.h) lets them open; the
// rule itself, the settings reader and the Qt opener are each tried against this one table.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace kit_test {

struct WebAddressCase {
  const char* name;
  std::string address;
  bool opens;
};

inline void PrintTo(const WebAddressCase& c, std::ostream* out) { *out << c.name; }

inline std::vector<WebAddressCase> WebAddressCases() {
  return {
      {"MakersPage", "https://www.korvel.com/", true},
      {"PlainHttp", "http://korvel.example", true},
      {"UpperCase", "HTTP://KORVEL.EXAMPLE/", true},
      {"Query", "http://korvel.example/?lang=en&page=2", true},
      {"Fragment", "https://korvel.example/contact#form", true},
      {"AddressAndPort", "https://192.168.1.10:8080/service", true},
      {"EncodedBlank", "https://korvel.example/a%20b", true},
      {"SubDelimiters", "https://korvel.example/p;v=1/(a)*+,!$'~_.-:@", true},
      {"QueryOnly", "https://korvel.example?x=1", true},
      {"HyphenatedHost", "https://service-eu.korvel.example/", true},
      {"Braces", "https://x/{a}", false},
      {"Blank", "https://korvel.example/a b", false},
      {"Quote", "https://korvel.example/\"x\"", false},
      {"Pipe", "https://korvel.example/a|b", false},
      {"Backslash", "https://korvel.example/a\\b", false},
      {"Caret", "https://korvel.example/a^b", false},
      {"Backquote", "https://korvel.example/a`b", false},
      {"AngleBrackets", "https://korvel.example/<b>", false},
      {"ControlCharacter", "https://korvel.example/\x01", false},
      {"BeyondAscii", "https://korvel.example/gr\xC3\xBC\xC3\x9F", false},
      {"BadEncoding", "https://korvel.example/%zz", false},
      {"CutEncoding", "https://korvel.example/%4", false},
      {"TwoFragments", "https://korvel.example/#a#b", false},
      {"UserAndPassword", "https://user:secret@korvel.example/", false},
      {"Ipv6Literal", "https://[::1]/", false},
      {"HostStartsWithHyphen", "https://-korvel.example/", false},
      {"EmptyLabel", "https://korvel..example/", false},
      {"TrailingDot", "https://korvel.example./", false},
      {"EmptyPort", "https://korvel.example:/", false},
      {"LongPort", "https://korvel.example:123456/", false},
      {"LetterPort", "https://korvel.example:80a/", false},
      {"LongLabel", "https://" + std::string(64, 'a') + ".example/", false},
      {"TooLong", "https://korvel.example/" + std::string(2048, 'a'), false},
      {"NoHost", "https://", false},
      {"PathWithoutHost", "https:///etc/passwd", false},
      {"NoScheme", "www.korvel.example", false},
      {"LocalFile", "file:///etc/passwd", false},
      {"Script", "javascript:alert(1)", false},
      {"Mail", "mailto:service@korvel.example", false},
      {"Program", "/usr/bin/xterm", false},
      {"Option", "--help", false},
      {"Empty", "", false},
  };
}

}  // namespace kit_test

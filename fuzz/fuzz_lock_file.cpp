// The content of a UUCP lock file, which any local user can write: a PID is read only from
// decimal digits with blanks around them, is above 0 and fits a pid_t, and reads back the same
// from the content this layer writes for it.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "fuzz/FuzzCheck.h"
#include "platform/win32/posix/UucpLock.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The PID that the digits name, when they are digits only and name one; worked out digit by
// digit, apart from the parser under test.
bool NamesAPid(std::string_view digits) {
  if (digits.empty()) return false;
  unsigned long long value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > static_cast<unsigned long long>(std::numeric_limits<pid_t>::max())) return false;
  }
  return value > 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view content(reinterpret_cast<const char*>(data), size);
  const auto pid = win32::posix::LockFileOwner(content);
  FUZZ_CHECK(pid.has_value() == NamesAPid(Trimmed(content)));
  if (!pid) return 0;
  FUZZ_CHECK(*pid > 0);
  const std::string written = win32::posix::LockFileContent(*pid);
  FUZZ_CHECK(written.size() == 11 && written.back() == '\n');
  FUZZ_CHECK(win32::posix::LockFileOwner(written) == pid);
  return 0;
}

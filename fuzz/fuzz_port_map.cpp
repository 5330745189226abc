// The port map file over arbitrary contents: every entry maps a COM number of 1 to 255, once,
// to an absolute printable path, and every line left out is reported once, in printable text
// that names the file and the line.
#include <cstddef>
#include <cstdint>
#include <set>
#include <sstream>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "platform/win32/posix/PortMapFile.h"
#include "platform/win32/posix/PortNames.h"

namespace {

constexpr const char* kSource = "ports";

std::size_t LineCount(const std::string& text) {
  std::size_t lines = 0;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) ++lines;
  return lines;
}

// "ports:<n>: <reason>; line ignored", n rising from report to report.
std::size_t CheckReports(const std::string& reports, std::size_t lines) {
  std::istringstream in(reports);
  std::size_t count = 0;
  unsigned long previous = 0;
  for (std::string report; std::getline(in, report); ++count) {
    for (const unsigned char c : report) FUZZ_CHECK(c >= 0x20 && c < 0x7F);
    const std::string prefix = std::string(kSource) + ":";
    FUZZ_CHECK(report.starts_with(prefix));
    std::size_t digits = 0;
    const unsigned long line = std::stoul(report.substr(prefix.size()), &digits);
    FUZZ_CHECK(digits > 0 && line > previous && line <= lines);
    FUZZ_CHECK(report.compare(prefix.size() + digits, 2, ": ") == 0);
    FUZZ_CHECK(report.ends_with("; line ignored"));
    previous = line;
  }
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::istringstream in(text);
  std::ostringstream reports;
  const auto entries = win32::posix::ParsePortMap(in, kSource, reports);

  std::set<DWORD> numbers;
  for (const auto& entry : entries) {
    FUZZ_CHECK(entry.number >= 1 && entry.number <= win32::posix::kHighestComNumber);
    FUZZ_CHECK(numbers.insert(entry.number).second);
    FUZZ_CHECK(win32::posix::IsAcceptableTarget(entry.path));
    FUZZ_CHECK(text.find(entry.path) != std::string::npos);
  }
  const std::size_t lines = LineCount(text);
  FUZZ_CHECK(entries.size() + CheckReports(reports.str(), lines) <= lines);
  return 0;
}

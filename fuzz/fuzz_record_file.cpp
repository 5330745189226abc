// The file of records over arbitrary contents: it is refused, untouched, exactly when its last
// line has no line end and is no torn record; otherwise a line added to it follows every line
// it had, and only a torn record's beginning is cut off before it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "fuzz/ScratchFolder.h"
#include "platform/win32/posix/RecordFile.h"

namespace {

constexpr const char* kStart = "{\"time\":";
constexpr const char* kLine = "{\"time\":\"2024-06-01T09:12:44Z\",\"outcome\":\"upgraded\"}";

std::string Content(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// What follows the last line end: the part of the file that is not a whole line.
std::string TailOf(const std::string& text) {
  const std::size_t lineEnd = text.rfind('\n');
  return lineEnd == std::string::npos ? text : text.substr(lineEnd + 1);
}

bool IsTornRecord(const std::string& tail) {
  const std::string start = kStart;
  return !tail.empty() && tail.size() <= win32::posix::RecordFile::kLongestTornRecord &&
         start.starts_with(tail.substr(0, std::min(tail.size(), start.size())));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static ScratchFolder folder("kit-fuzz-records");
  const std::string path = (folder.path() / "records").string();
  const std::string content(reinterpret_cast<const char*>(data), size);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
  const std::string tail = TailOf(content);
  const bool usable = tail.empty() || IsTornRecord(tail);
  try {
    win32::posix::RecordFile file("the records", path, kStart);
    FUZZ_CHECK(usable);
    FUZZ_CHECK(file.Reserve(4096));
    FUZZ_CHECK(Content(path) == content);
    FUZZ_CHECK(file.Append(kLine) == win32::posix::RecordFile::Appended::Written);
    FUZZ_CHECK(Content(path) == content.substr(0, content.size() - tail.size()) + kLine + "\n");
  } catch (const win32::posix::RecordFileError&) {
    FUZZ_CHECK(!usable);
    FUZZ_CHECK(Content(path) == content);
  }
  return 0;
}

#include "package/PackageVersion.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "package/FileHandle.h"
#include "package/IndexLineReader.h"
#include "platform/win32/Files.h"

namespace package {
namespace {

constexpr std::size_t kLineBufferSize = 100;

// The first run of non-commas after the first comma; none when there is nothing but commas
// (and perhaps the line end) behind it.
std::optional<std::string_view> VersionRun(std::string_view line) {
  const auto comma = line.find(',');
  if (comma == std::string_view::npos) {
    return std::nullopt;
  }
  const auto start = line.find_first_not_of(',', comma + 1);
  if (start == std::string_view::npos) {
    return std::nullopt;
  }
  const auto end = std::min(line.find(',', start), line.size());
  const std::string_view run = line.substr(start, end - start);
  if (run == "\n") {
    return std::nullopt;
  }
  return run;
}

void Store(VersionText& text, std::string_view value) {
  text.fill('\0');
  std::copy(value.begin(), value.end(), text.begin());
}

}  // namespace

std::string VersionTextString(const VersionText& text) {
  const auto end = std::find(text.begin(), text.end(), '\0');
  return std::string(text.begin(), end);
}

bool ReadPackageVersion(const std::string& index_path, const std::string& key,
                        VersionText& text) {
  text.fill('\0');
  const FileHandle file(win32::OpenFileForReading(index_path.c_str()));
  if (!file) {
    return false;
  }
  for (;;) {
    const IndexLine line = ReadIndexLine(file.get(), kLineBufferSize);
    if (line.status == LineStatus::ReadError) {
      return false;
    }
    if (line.status == LineStatus::EndOfFile) {
      Store(text, "Unknown");
      return false;
    }
    if (line.text.find(key) == std::string::npos) {
      continue;
    }
    const auto version = VersionRun(line.text);
    if (!version || version->size() > kMaxPackageVersionLength) {
      return false;
    }
    Store(text, *version);
    return true;
  }
}

}  // namespace package

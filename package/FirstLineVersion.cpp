#include "package/FirstLineVersion.h"

#include "package/FileHandle.h"
#include "package/IndexLineReader.h"
#include "platform/win32/Files.h"

namespace package {
namespace {

constexpr std::size_t kFirstLineBufferSize = 64;

}  // namespace

FirstLineVersion ReadFirstLineVersion(const std::string& index_path) {
  const FileHandle file(win32::OpenFileForReading(index_path.c_str()));
  if (!file) {
    return {FirstLineStatus::CannotOpen, {}};
  }
  const IndexLine line = ReadIndexLine(file.get(), kFirstLineBufferSize);
  switch (line.status) {
    case LineStatus::ReadError:
      return {FirstLineStatus::CannotOpen, {}};
    case LineStatus::EndOfFile:
      return {FirstLineStatus::NoFirstLine, {}};
    case LineStatus::Line:
      break;
  }
  const auto comma = line.text.find(',');
  if (comma == std::string::npos) {
    return {FirstLineStatus::NoVersion, {}};
  }
  std::string version = line.text.substr(comma + 1);
  if (version.empty() || version == "\n") {
    return {FirstLineStatus::NoVersion, {}};
  }
  return {FirstLineStatus::Version, std::move(version)};
}

}  // namespace package

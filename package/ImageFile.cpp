#include "package/ImageFile.h"

#include <limits>

#include "package/FileHandle.h"
#include "platform/win32/Files.h"

namespace package {

std::optional<std::int32_t> MeasureImageFile(const std::string& image_path) {
  const FileHandle file(win32::OpenFileForReading(image_path.c_str()));
  if (!file) {
    return std::nullopt;
  }
  if (std::fgetc(file.get()) == EOF || std::fseek(file.get(), 0, SEEK_END) != 0) {
    return std::nullopt;
  }
  const long size = std::ftell(file.get());
  if (size <= 0 || size > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(size);
}

}  // namespace package

// The firmware image is raw bytes; only its size on disk is looked at.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace package {

// The size of the image at `image_path`, or none when it is no usable firmware: it cannot be
// opened and read (only a regular file can, see win32::OpenFileForReading), it gives no byte (an
// image of 0 bytes would erase and write nothing and yet end in success), or it is larger than
// the 32-bit signed size of an image.
std::optional<std::int32_t> MeasureImageFile(const std::string& image_path);

}  // namespace package

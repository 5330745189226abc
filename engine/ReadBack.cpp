#include "engine/ReadBack.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace engine {
namespace {

template <class... Args>
std::string Sentence(const char* format, Args... args) {
  char text[200];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

}  // namespace

void ReadBackCheck::Keep(std::unique_ptr<std::uint8_t[]> image, std::int32_t size,
                         std::uint32_t address) {
  image_ = std::move(image);
  size_ = std::max(size, 0);
  address_ = address;
}

void ReadBackCheck::Begin() {
  result_ = ReadBackResult::Running;
  answered_ = false;
  attempts_ = 1;
  received_ = 0;
  difference_.reset();
  problem_.clear();
  Watchdog = {};
  if (!image_) Failed("The image that was written is not at hand to compare with.");
}

void ReadBackCheck::Clear() { *this = ReadBackCheck(); }

bool ReadBackCheck::Answer(std::uint32_t status, std::uint32_t count) {
  if (result_ != ReadBackResult::Running) return false;
  if (status != 0) {
    Failed(Sentence("The unit refused to read its flash back (status %u).", status));
    return false;
  }
  if (count != static_cast<std::uint32_t>(size_)) {
    Failed(Sentence("The unit offered %u bytes for a read-back of %d.", count, size_));
    return false;
  }
  answered_ = true;
  received_ = 0;
  difference_.reset();
  return true;
}

void ReadBackCheck::Take(std::span<const std::uint8_t> data) {
  if (result_ != ReadBackResult::Running || !answered_) return;
  Compare(data);
  received_ += static_cast<std::int64_t>(data.size());
}

void ReadBackCheck::Compare(std::span<const std::uint8_t> data) {
  if (difference_ || received_ >= size_) return;
  const auto start = static_cast<std::int32_t>(received_);
  const auto count =
      static_cast<std::int32_t>(std::min<std::int64_t>(data.size(), size_ - received_));
  for (std::int32_t i = 0; i < count; ++i) {
    const std::uint8_t expected = image_[static_cast<std::size_t>(start + i)];
    if (data[static_cast<std::size_t>(i)] != expected) {
      difference_ = Difference{start + i, data[static_cast<std::size_t>(i)], expected};
      return;
    }
  }
}

ReadBackEnd ReadBackCheck::Finish(std::uint32_t status) {
  if (result_ != ReadBackResult::Running) return ReadBackEnd::Failed;
  if (status != 0) {
    Failed(Sentence("The unit ended the read-back of its flash with status %u.", status));
  } else if (!answered_ || received_ != size_) {
    // A byte count that is off says nothing of the flash: the bytes compared may be shifted.
    if (answered_ && attempts_ < kReadBackAttempts) {
      ++attempts_;
      answered_ = false;
      Watchdog = {};
      return ReadBackEnd::Again;
    }
    Failed(Sentence("The unit read back %lld of the image's %d bytes.",
                    static_cast<long long>(received_), size_));
  } else if (difference_) {
    Failed(
        Sentence("The flash differs from the image at address 0x%08X (image byte %d): it "
                 "holds 0x%02X where the image has 0x%02X.",
                 address_ + static_cast<std::uint32_t>(difference_->offset), difference_->offset,
                 difference_->flash, difference_->image));
  } else {
    result_ = ReadBackResult::Passed;
  }
  return result_ == ReadBackResult::Passed ? ReadBackEnd::Passed : ReadBackEnd::Failed;
}

void ReadBackCheck::Fail(std::string problem) {
  if (result_ == ReadBackResult::Running) Failed(std::move(problem));
}

void ReadBackCheck::Failed(std::string problem) {
  result_ = ReadBackResult::Failed;
  problem_ = std::move(problem);
}

std::int32_t ReadBackCheck::Percent() const {
  if (size_ == 0) return answered_ ? 100 : 0;
  return static_cast<std::int32_t>(std::min<std::int64_t>(received_, size_) * 100 / size_);
}

}  // namespace engine

#include "sim/FlashMemory.h"

#include <algorithm>
#include <stdexcept>

#include "sim/BootProtocol.h"

namespace sim {

namespace status = boot::status;

namespace {

constexpr std::uint8_t kErased = 0xFF;

// A recognisable, never-erased pattern standing for the code that was already in the flash.
std::uint8_t factoryByte(std::uint32_t address) {
  return static_cast<std::uint8_t>((address * 7U + 0x31U) & 0x7FU);
}

}  // namespace

FlashMemory::FlashMemory(FlashLayout layout)
    : layout_(layout), content_(layout.size), programmed_(layout.size, false) {
  if (layout.sectorSize == 0 || layout.size % layout.sectorSize != 0 ||
      layout.appBase % layout.sectorSize != 0 || layout.appBase >= layout.size) {
    throw std::invalid_argument(
        "flash layout: the flash size and the application base must be whole sectors, and the "
        "application base must lie inside the flash");
  }
  for (std::uint32_t address = 0; address < layout.size; ++address) {
    content_[address] = factoryByte(address);
  }
}

std::uint32_t FlashMemory::checkRange(std::uint32_t start, std::uint32_t count) const {
  if (static_cast<std::uint64_t>(start) + count > layout_.size) {
    return status::MemoryRangeInvalid;
  }
  return status::Success;
}

std::uint32_t FlashMemory::checkErase(std::uint32_t start, std::uint32_t count) const {
  if (const auto range = checkRange(start, count); range != status::Success) {
    return range;
  }
  if (start % layout_.sectorSize != 0 || count % layout_.sectorSize != 0) {
    return status::FlashAlignmentError;
  }
  if (count != 0 && start < layout_.appBase) {
    return status::FlashProtectionViolation;
  }
  return status::Success;
}

std::uint32_t FlashMemory::checkWrite(std::uint32_t start, std::uint32_t count) const {
  if (const auto range = checkRange(start, count); range != status::Success) {
    return range;
  }
  if (count != 0 && start < layout_.appBase) {
    return status::FlashProtectionViolation;
  }
  return status::Success;
}

std::uint32_t FlashMemory::checkRead(std::uint32_t start, std::uint32_t count) const {
  return checkRange(start, count);
}

void FlashMemory::erase(std::uint32_t start, std::uint32_t count) {
  std::fill_n(content_.begin() + start, count, kErased);
  std::fill_n(programmed_.begin() + start, count, false);
}

FlashMemory::ProgramResult FlashMemory::program(std::uint32_t address,
                                                std::span<const std::uint8_t> bytes) {
  ProgramResult result;
  for (std::uint8_t byte : bytes) {
    if (content_[address] != kErased) {
      result.status = status::MemoryCumulativeWrite;
      return result;
    }
    content_[address] = byte;
    programmed_[address] = true;
    ++address;
    ++result.written;
  }
  return result;
}

std::uint32_t FlashMemory::programmedEnd() const {
  for (std::uint32_t end = layout_.size; end > layout_.appBase; --end) {
    if (programmed_[end - 1]) {
      return end;
    }
  }
  return layout_.appBase;
}

std::span<const std::uint8_t> FlashMemory::bytes(std::uint32_t start, std::uint32_t end) const {
  return std::span<const std::uint8_t>(content_).subspan(start, end - start);
}

}  // namespace sim

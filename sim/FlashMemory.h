// The unit's flash: a bootloader area that is never erased or written, and the application area
// from `appBase` to the end. Erasing sets bytes to 0xFF; programming needs erased bytes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "sim/SimClock.h"

namespace sim {

struct FlashLayout {
  std::uint32_t size = 512 * 1024;
  std::uint32_t sectorSize = 4096;
  std::uint32_t appBase = 0xA000;
};

class FlashMemory {
 public:
  // The bootloader area and the application area start programmed (with the bootloader and the
  // firmware the unit left the factory with), so a write without an erase fails as on the unit.
  explicit FlashMemory(FlashLayout layout);

  const FlashLayout& layout() const { return layout_; }

  // Status codes of the bootloader protocol (0 = success).
  std::uint32_t checkErase(std::uint32_t start, std::uint32_t count) const;
  std::uint32_t checkWrite(std::uint32_t start, std::uint32_t count) const;
  // Any byte of the flash may be read, the bootloader's own included.
  std::uint32_t checkRead(std::uint32_t start, std::uint32_t count) const;
  // Erases a region that checkErase accepted.
  void erase(std::uint32_t start, std::uint32_t count);

  struct ProgramResult {
    std::uint32_t status = 0;
    std::size_t written = 0;
  };
  // Programs bytes from `address` on, in a region that checkWrite accepted, stopping at the first
  // byte that is not erased.
  ProgramResult program(std::uint32_t address, std::span<const std::uint8_t> bytes);

  // End of the application image: one past the highest byte that was programmed and has not been
  // erased since; appBase when there is none.
  std::uint32_t programmedEnd() const;
  std::span<const std::uint8_t> bytes(std::uint32_t start, std::uint32_t end) const;

 private:
  std::uint32_t checkRange(std::uint32_t start, std::uint32_t count) const;

  FlashLayout layout_;
  Bytes content_;
  std::vector<bool> programmed_;
};

}  // namespace sim

// The lines that the diagnostic log pane shows for each sent command and each received packet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace engine {

// Byte positions of a packet that a log line shows as "**" instead of their value.
struct MaskedBytes {
  std::size_t offset = 0;
  std::size_t count = 0;
};

// "Tx=" followed by ",%02X" for each of the packet's bytes; a refused packet (size 0) is "Tx=".
std::string FormatTxLine(std::span<const std::uint8_t> packet);

// The same line with the bytes inside any of the `masked` ranges written as ",**".
std::string FormatTxLineMasked(std::span<const std::uint8_t> packet,
                               std::span<const MaskedBytes> masked);

// The line of a sent command as the log pane shows it: a FlashSecurityDisable packet keeps its
// eight key bytes and its CRC out of the log (the CRC is computed over the key, so it would let
// a guessed key be checked), every other packet is shown in full.
std::string FormatCommandTxLine(std::span<const std::uint8_t> packet);

// "%X, %X =" with the start and type bytes, then "%02X," for each byte collected after the
// type. `packet` is the frame from its start byte to its last collected byte.
std::string FormatRxLine(std::span<const std::uint8_t> packet);

}  // namespace engine

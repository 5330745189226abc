#include "engine/PacketLog.h"

#include "engine/BootPacket.h"

namespace engine {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

void AppendHex2(std::string& line, std::uint8_t value) {
  line.push_back(kHexDigits[value >> 4]);
  line.push_back(kHexDigits[value & 0x0F]);
}

// "%X": no leading zero.
void AppendHex(std::string& line, std::uint8_t value) {
  if (value >= 0x10) {
    line.push_back(kHexDigits[value >> 4]);
  }
  line.push_back(kHexDigits[value & 0x0F]);
}

bool IsMasked(std::size_t position, std::span<const MaskedBytes> masked) {
  for (const MaskedBytes& range : masked) {
    if (position >= range.offset && position - range.offset < range.count) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::string FormatTxLine(std::span<const std::uint8_t> packet) {
  return FormatTxLineMasked(packet, {});
}

std::string FormatTxLineMasked(std::span<const std::uint8_t> packet,
                               std::span<const MaskedBytes> masked) {
  std::string line = "Tx=";
  line.reserve(3 + 3 * packet.size());
  for (std::size_t i = 0; i < packet.size(); ++i) {
    line.push_back(',');
    if (IsMasked(i, masked)) {
      line += "**";
    } else {
      AppendHex2(line, packet[i]);
    }
  }
  return line;
}

std::string FormatCommandTxLine(std::span<const std::uint8_t> packet) {
  const bool carries_key = packet.size() > kTagOffset && packet[1] == Command &&
                           packet[kTagOffset] == FlashSecurityDisable;
  if (!carries_key) {
    return FormatTxLine(packet);
  }
  constexpr MaskedBytes kKeyAndCrc[] = {{kCrcOffset, 2},
                                         {kParametersOffset, kFlashSecurityKeySize}};
  return FormatTxLineMasked(packet, kKeyAndCrc);
}

std::string FormatRxLine(std::span<const std::uint8_t> packet) {
  std::string line;
  if (packet.size() < 2) {
    return line;
  }
  line.reserve(7 + 3 * packet.size());
  AppendHex(line, packet[0]);
  line += ", ";
  AppendHex(line, packet[1]);
  line += " =";
  for (std::size_t i = 2; i < packet.size(); ++i) {
    AppendHex2(line, packet[i]);
    line.push_back(',');
  }
  return line;
}

}  // namespace engine

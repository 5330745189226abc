// The host's side of the bootloader protocol, for tests: the packets a host sends and a reader
// that cuts what the unit sends into packets.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/BootPackets.h"
#include "sim/BootProtocol.h"
#include "sim/SimClock.h"

namespace simtest {

using sim::Bytes;
namespace cmd = sim::boot::command;

// Builds the packets a host sends to the unit and takes apart what the unit sends back. The
// command builders all go through command(), which leaves the framing to sim::boot::commandPacket,
// while the short handshake packets are written out byte by byte. In the other direction
// splitPackets cuts a raw stream into packets, and readResponse then decodes one of them at fixed
// offsets. The reading side goes by start byte, type and length alone and does not look at the CRC
// bytes.
inline Bytes ack() { return {0x5A, 0xA1}; }
inline Bytes nak() { return {0x5A, 0xA2}; }
inline Bytes ping() { return {0x5A, 0xA6}; }
inline const Bytes kAck = ack();
inline const Bytes kNak = nak();
inline const Bytes kAckAbort = {0x5A, 0xA3};

inline Bytes command(std::uint8_t tag, std::vector<std::uint32_t> parameters,
                     std::uint8_t flags = 0) {
  return sim::boot::commandPacket(tag, flags, parameters);
}
inline Bytes getProperty(std::uint32_t property) { return command(cmd::GetProperty, {property}); }
inline Bytes unlock(const std::array<std::uint8_t, 8>& key) {
  std::uint32_t words[2] = {};
  for (std::size_t i = 0; i < key.size(); ++i) {
    // Packs the key with its first byte lowest, so 01 23 45 67 becomes 0x67452301 and
    // little-endian parameters carry the key in its own order. The cast comes before the shift
    // because a promoted int shifted by 24 could reach the sign bit.
    words[i / 4] |= static_cast<std::uint32_t>(key[i]) << (8 * (i % 4));
  }
  return command(cmd::FlashSecurityDisable, {words[0], words[1]});
}
inline Bytes erase(std::uint32_t start, std::uint32_t count) {
  return command(cmd::FlashEraseRegion, {start, count});
}
inline Bytes writeMemory(std::uint32_t start, std::uint32_t count) {
  return command(cmd::WriteMemory, {start, count}, sim::boot::kFlagHasDataPhase);
}
inline Bytes reset() { return command(cmd::Reset, {}); }
inline Bytes readMemory(std::uint32_t start, std::uint32_t count) {
  return command(cmd::ReadMemory, {start, count});
}

inline constexpr std::array<std::uint8_t, 8> kDefaultKey{0xFF, 0xFF, 0xFF, 0xFF,
                                                         0xFF, 0xFF, 0xFF, 0xFF};

// The image in data packets of 32 bytes, the last one shorter.
inline std::vector<Bytes> dataPackets(const Bytes& image) {
  std::vector<Bytes> packets;
  // An image of 10000 bytes gives 312 full packets and one of 16; an empty image gives none.
  for (std::size_t offset = 0; offset < image.size(); offset += 32) {
    const std::size_t length = std::min<std::size_t>(32, image.size() - offset);
    packets.push_back(sim::boot::dataPacket(
        std::span<const std::uint8_t>(image).subspan(offset, length)));
  }
  return packets;
}

inline Bytes makeImage(std::size_t size, std::uint32_t seed = 7) {
  Bytes image(size);
  std::uint32_t state = seed;
  for (auto& byte : image) {
    // Unsigned arithmetic wraps, so a seed gives the same bytes on every run, and a short image is
    // the beginning of a longer one. The byte is taken from bit 16 up because the lowest bits of
    // such a generator repeat after a few steps.
    state = state * 1103515245U + 12345U;
    byte = static_cast<std::uint8_t>(state >> 16);
  }
  return image;
}

// Cuts a stream from the unit into packets by their types and length fields, skipping bytes
// that belong to none (noise).
inline std::vector<Bytes> splitPackets(const Bytes& stream) {
  std::vector<Bytes> packets;
  std::size_t i = 0;
  while (i + 1 < stream.size()) {
    if (stream[i] != 0x5A) {
      ++i;
      continue;
    }
    const std::uint8_t type = stream[i + 1];
    std::size_t size = 0;
    if (type >= 0xA1 && type <= 0xA3) {
      size = 2;
    } else if (type == 0xA7) {
      size = 10;
    } else if ((type == 0xA4 || type == 0xA5) && i + 3 < stream.size()) {
      // Six bytes of frame (start, type, length, CRC) come before the payload, so a length field
      // of 0C 00 gives 18 bytes.
      size = 6 + (stream[i + 2] | stream[i + 3] << 8);
    } else {
      ++i;
      continue;
    }
    // A packet cut off by the end of the stream is left out; those before it are still returned.
    if (i + size > stream.size()) {
      break;
    }
    packets.emplace_back(stream.begin() + static_cast<long>(i),
                         stream.begin() + static_cast<long>(i + size));
    i += size;
  }
  return packets;
}

struct Response {
  std::uint8_t tag = 0;
  std::uint32_t status = 0;
  std::optional<std::uint32_t> second;  // answered tag or property value
};

// The caller makes sure that four bytes exist from the offset on.
inline std::uint32_t le32(const Bytes& bytes, std::size_t offset) {
  return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
         static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

// Reads a response packet of the unit; nothing when the bytes are not one.
inline std::optional<Response> readResponse(const Bytes& packet) {
  // 14 bytes are the 6 of the frame, the 4 of tag, flags, reserved byte and parameter count, and
  // the 4 of the status.
  if (packet.size() < 14 || packet[0] != 0x5A || packet[1] != 0xA4) {
    return std::nullopt;
  }
  Response response{packet[6], le32(packet, 10), std::nullopt};
  if (packet[9] >= 2 && packet.size() >= 18) {
    response.second = le32(packet, 14);
  }
  return response;
}

inline std::string hex(const Bytes& bytes) {
  std::string text;
  // Exactly two digits, a space and the terminating null. The space also follows the last byte, so
  // expected texts must end with one.
  char pair[4];
  for (std::uint8_t byte : bytes) {
    std::snprintf(pair, sizeof pair, "%02X ", byte);
    text += pair;
  }
  return text;
}

}  // namespace simtest

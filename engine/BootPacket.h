// The packets of the unit's serial bootloader: packet types, command and response tags, and the
// builders of every packet the upgrader sends. All multi-byte fields are little-endian.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace engine {

// The bytes of one packet in line order; each sender builds its packet in an area of its own.
constexpr std::size_t kBootPacketSize = 260;
using BootPacket = std::array<std::uint8_t, kBootPacketSize>;

constexpr std::uint8_t kStartByte = 0x5A;

// Byte 1 of every packet.
enum PacketType : std::uint8_t {
  Ack = 0xA1,
  Nak = 0xA2,
  AckAbort = 0xA3,
  Command = 0xA4,
  Data = 0xA5,
  Ping = 0xA6,
  PingResponse = 0xA7,
};

// Byte 6 of a Command packet sent to the unit.
enum CommandTag : std::uint8_t {
  FlashEraseRegion = 0x02,
  ReadMemory = 0x03,  // the read-back of the flash, sent only when verification is on
  WriteMemory = 0x04,
  FlashSecurityDisable = 0x06,
  GetProperty = 0x07,
  Reset = 0x0B,
};

// Byte 6 of a Command packet that the unit sends back.
enum ResponseTag : std::uint8_t {
  GenericResponse = 0xA0,
  ReadMemoryResponse = 0xA3,
  GetPropertyResponse = 0xA7,
};

// Byte 7 of a Command packet: a data phase follows (WriteMemory only).
constexpr std::uint8_t kFlagDataPhase = 0x01;

// Offsets inside a framed packet.
constexpr std::size_t kLengthOffset = 2;
constexpr std::size_t kCrcOffset = 4;
constexpr std::size_t kFramedHeaderSize = 6;
constexpr std::size_t kTagOffset = 6;
constexpr std::size_t kFlagsOffset = 7;
constexpr std::size_t kReservedOffset = 8;
constexpr std::size_t kParameterCountOffset = 9;
constexpr std::size_t kParametersOffset = 10;

// GetProperty's property number of the flash sector size.
constexpr std::uint32_t kPropertyFlashSectorSize = 5;

// Where the image is erased and written.
constexpr std::uint32_t kImageFlashAddress = 0xA000;

// The largest payload of a Data packet.
constexpr std::int32_t kMaxDataPayload = 32;

// The flash security key: 8 bytes, carried as the two parameters of FlashSecurityDisable.
constexpr std::size_t kFlashSecurityKeySize = 8;
using FlashSecurityKey = std::array<std::uint8_t, kFlashSecurityKeySize>;

// A two-byte packet: Ping or Ack as the upgrader sends them.
std::array<std::uint8_t, 2> ShortPacket(std::uint8_t type);

// Parameter bytes of a command, each word little-endian, first word first.
std::array<std::uint8_t, 4> ParameterBytes(std::uint32_t first);
std::array<std::uint8_t, 8> ParameterBytes(std::uint32_t first, std::uint32_t second);

// A fresh area for a command: bytes 0 and 1 set to the start byte and Command, the rest zero.
BootPacket NewCommandArea();

// Completes the command in `area`, whose bytes 0 and 1 the caller has set: length, tag, flags,
// parameter count, parameters and CRC. Returns the packet's size, or 0 without touching the area
// unless `parameter_bytes` is 0, 4 or 8.
std::int32_t BuildCommandPacket(BootPacket& area, std::uint8_t tag, std::uint8_t flags,
                                const std::uint8_t* parameters, std::int32_t parameter_bytes);

// Builds a Data packet of `count` image bytes in `area`, zero-filled first. Returns the
// packet's size, or 0 with the area zero-filled when `count` is not 1 to kMaxDataPayload.
std::int32_t BuildDataPacket(BootPacket& area, const std::uint8_t* bytes, std::int32_t count);

std::uint16_t ReadLittleEndian16(const std::uint8_t* bytes);
std::uint32_t ReadLittleEndian32(const std::uint8_t* bytes);

}  // namespace engine

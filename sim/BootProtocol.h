// Numbers of the Kinetis bootloader packet protocol that the unit's bootloader speaks: packet
// types, command and response tags, property tags and status codes, as published for that
// protocol.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sim::boot {

inline constexpr std::uint8_t kStartByte = 0x5A;

enum class PacketType : std::uint8_t {
  Ack = 0xA1,
  Nak = 0xA2,
  AckAbort = 0xA3,
  Command = 0xA4,
  Data = 0xA5,
  Ping = 0xA6,
  PingResponse = 0xA7,
};

// Framed packets carry a 16-bit length and CRC after the type byte.
inline constexpr std::size_t kFrameHeaderSize = 6;
// Largest payload a framed packet may carry (the MaxPacketSize property).
inline constexpr std::size_t kMaxPayload = 32;

namespace command {
inline constexpr std::uint8_t FlashEraseRegion = 0x02;
inline constexpr std::uint8_t ReadMemory = 0x03;
inline constexpr std::uint8_t WriteMemory = 0x04;
inline constexpr std::uint8_t FlashSecurityDisable = 0x06;
inline constexpr std::uint8_t GetProperty = 0x07;
inline constexpr std::uint8_t Reset = 0x0B;
}  // namespace command

namespace response {
inline constexpr std::uint8_t Generic = 0xA0;
inline constexpr std::uint8_t ReadMemory = 0xA3;
inline constexpr std::uint8_t GetProperty = 0xA7;
}  // namespace response

inline constexpr std::uint8_t kFlagHasDataPhase = 0x01;

// The memory identifier that FlashEraseRegion, WriteMemory and ReadMemory may carry as their
// last parameter; without it a command means the internal flash.
inline constexpr std::uint32_t kInternalMemory = 0;

namespace property {
inline constexpr std::uint32_t CurrentVersion = 0x01;
inline constexpr std::uint32_t FlashStartAddress = 0x03;
inline constexpr std::uint32_t FlashSizeInBytes = 0x04;
inline constexpr std::uint32_t FlashSectorSize = 0x05;
inline constexpr std::uint32_t FlashBlockCount = 0x06;
inline constexpr std::uint32_t MaxPacketSize = 0x0B;
inline constexpr std::uint32_t FlashSecurityState = 0x11;
}  // namespace property

namespace status {
inline constexpr std::uint32_t Success = 0;
inline constexpr std::uint32_t InvalidArgument = 4;
inline constexpr std::uint32_t FlashAlignmentError = 101;
inline constexpr std::uint32_t FlashAccessError = 103;
inline constexpr std::uint32_t FlashProtectionViolation = 104;
inline constexpr std::uint32_t UnknownCommand = 10000;
inline constexpr std::uint32_t SecurityViolation = 10001;
inline constexpr std::uint32_t AbortDataPhase = 10002;
inline constexpr std::uint32_t MemoryRangeInvalid = 10200;
inline constexpr std::uint32_t MemoryCumulativeWrite = 10203;
inline constexpr std::uint32_t UnknownProperty = 10300;
}  // namespace status

// Bootloader version "K1.2.0" in the layout of the CurrentVersion property.
inline constexpr std::uint32_t kBootloaderVersion = 0x4B010200;

}  // namespace sim::boot

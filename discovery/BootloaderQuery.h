// What a unit in its bootloader tells about itself when asked (GetProperty): the bootloader's
// version and the flash it guards. Asked only to show it; nothing on the unit changes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace discovery {

// GetProperty's numbers of the properties asked for.
inline constexpr std::uint32_t kPropertyCurrentVersion = 0x01;
inline constexpr std::uint32_t kPropertyFlashSize = 0x04;
inline constexpr std::uint32_t kPropertySectorSize = 0x05;
inline constexpr std::uint32_t kPropertyFlashSecurityState = 0x11;

// Each is empty when the unit did not give it (no answer, a refusal, a damaged response).
struct BootloaderProperties {
  std::optional<std::uint32_t> version;  // CurrentVersion: a letter and three numbers
  std::optional<std::uint32_t> flashSize;
  std::optional<std::uint32_t> sectorSize;
  std::optional<bool> secured;
};

// The CurrentVersion property as the bootloader's name for it: "K1.2.0" for 0x4B010200 (the
// letter is left out when it is none).
std::string BootloaderVersionText(std::uint32_t version);

// Asks the unit in its bootloader on COMn for each property in turn and acknowledges each
// answer, as the packet protocol wants. None when the port can't be opened. Takes at most about
// a second for each property that gets no answer.
std::optional<BootloaderProperties> ReadBootloaderProperties(int port);

}  // namespace discovery

// A device's whole terminal settings as the kernel keeps them, speeds included: what tcgetattr
// shows loses a speed that no Bnnn constant names (the layer sets every speed as a number).
#pragma once

#include <array>
#include <cstddef>
#include <optional>

namespace win32::posix {

class TerminalSettings {
 public:
  // None when the descriptor is no terminal.
  static std::optional<TerminalSettings> Read(int fd);

  // Puts them back once the device has sent what it holds; false when the device refuses.
  bool Restore(int fd) const;

 private:
  TerminalSettings() = default;

  // A struct termios2, whose header clashes with <termios.h>.
  alignas(4) std::array<std::byte, 64> kernel_{};
};

}  // namespace win32::posix

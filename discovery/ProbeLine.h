// A serial port opened the way the probe and SendToDevice open theirs: exclusively, for blocking
// reads and writes, at 115200 baud 8N1 with DTR and RTS raised, and given time-outs.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "platform/win32/LeaveAsFound.h"
#include "platform/win32/Win32.h"

namespace discovery {

constexpr char kLineSettings[] = "baud=115200 parity=n data=8 stop=1";

// The probe's reads end 100 ms after the last byte, or at 3 ms per byte asked for plus 2 ms.
constexpr COMMTIMEOUTS kProbeTimeouts{100, 3, 2, 30, 50};
constexpr COMMTIMEOUTS kSendTimeouts{50, 50, 50, 30, 30};

// One read of the probe takes at most this many bytes.
constexpr DWORD kProbeReadSize = 300;

// "\\.\COMn": the name the Windows serial functions give port n.
std::string PortDevicePath(int port);

class ProbeLine {
 public:
  // None when the port can't be opened. The line settings are applied as well as the port
  // takes them: a port that refuses them simply won't bring an acceptable answer.
  static std::optional<ProbeLine> Open(int port, const COMMTIMEOUTS& timeouts);

  ProbeLine(ProbeLine&& other) noexcept
      : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
  ProbeLine& operator=(ProbeLine&&) = delete;
  ProbeLine(const ProbeLine&) = delete;
  ProbeLine& operator=(const ProbeLine&) = delete;
  ~ProbeLine();

  // Closing gives the device back with the terminal settings that the opening found: for a line
  // that only looks at the device, not one of an upgrade.
  void LeaveAsFound() { win32::LeaveAsFound(handle_); }

  // One WriteFile of all the bytes; false when it failed or wrote fewer.
  bool Write(std::span<const std::uint8_t> bytes);

  // One ReadFile of up to kProbeReadSize bytes into `buffer`; the bytes it returned (none on a
  // failed read).
  std::span<const std::uint8_t> Read(std::span<std::uint8_t, kProbeReadSize> buffer);

 private:
  explicit ProbeLine(HANDLE handle) : handle_(handle) {}

  HANDLE handle_;
};

// SendToDevice's write: opens COMn with kSendTimeouts, writes the bytes in one WriteFile and
// closes the port. False when the port can't be opened or the write failed; nothing is read.
bool SendBytesToPort(int port, std::span<const std::uint8_t> bytes);

}  // namespace discovery

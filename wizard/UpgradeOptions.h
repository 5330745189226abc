// What a front end may switch on for one window before it presses Start or Yes. Everything is
// off by default, and then the window does exactly what the upgrader's window does; upgrader
// itself never sets any of it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "discovery/PortProbe.h"

struct UpgradeOptions {
  // After the data phase and before Reset, read the application area back (ReadMemory) and
  // compare it with the image; a difference or a refusal fails the upgrade.
  bool Verify = false;
  // Search and probe only this COM number; 0 searches every port.
  std::uint8_t SearchPort = 0;
  // The probe's conversation with one port; empty: discovery::ProbeSerialPort. A front end
  // that has already probed the ports gives their answers here.
  std::function<std::optional<discovery::ProbeAnswer>(int Port)> Probe;
  // The engine's pauses (after loading the image, before Reset) wait on the loop's timer instead
  // of blocking the loop, for windows that share one loop.
  bool PausesOnLoop = false;
  // The running upgrade stops at its next step, the unit left in its bootloader.
  bool StopRequested = false;
};

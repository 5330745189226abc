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
  // For a front end that runs without anyone watching: no wait lasts for ever. A step that
  // finds the unit's line gone (its device vanished) ends the upgrade as a failure, and so does
  // a stage that sends its packet again and again (the ping, the commands before the data
  // phase, the read-back's request) after as many unanswered steps as the transfer's watchdog
  // allows. Off, those stages wait for as long as the program runs, and only the watchdog ends
  // a transfer whose unit went away.
  bool Unattended = false;
};

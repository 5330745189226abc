// A tap on the serial line between the upgrader and the simulator: the upgrader opens a
// pseudo-terminal of the tap's, and the tap passes every byte on, both ways, keeping what the
// upgrader sent so that a test can see which packets and sentences went to the unit. When the
// simulator's line goes away, the tap's goes too, so the upgrader sees the device vanish.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/posix/UniqueFd.h"

namespace e2e {

class LineTap {
 public:
  // Opens `unitPath` (the simulator's line) and a new pseudo-terminal for the upgrader.
  explicit LineTap(const std::string& unitPath);
  LineTap(const LineTap&) = delete;
  LineTap& operator=(const LineTap&) = delete;
  ~LineTap();

  // The device the upgrader opens.
  const std::string& HostPath() const { return hostPath_; }
  // Everything the upgrader has sent so far.
  std::vector<std::uint8_t> FromHost() const;
  // How often `pattern` occurs in what the upgrader has sent.
  std::size_t CountFromHost(const std::vector<std::uint8_t>& pattern) const;

 private:
  void Relay();
  void Hang();

  win32::posix::UniqueFd unit_;
  win32::posix::UniqueFd hostMaster_;
  // Held so that the line keeps its raw settings between openings.
  win32::posix::UniqueFd hostSlave_;
  win32::posix::UniqueFd stop_;
  std::string hostPath_;
  mutable std::mutex mutex_;
  std::vector<std::uint8_t> fromHost_;
  std::thread thread_;
};

}  // namespace e2e

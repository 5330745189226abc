// What an upgrade leaves behind for a front end that reports on it: why it failed, how much of
// the image the unit took, and when its data phase ran. It is written along the way and
// changes nothing of the upgrade itself.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace engine {

struct UpgradeRecord {
  using Clock = std::chrono::steady_clock;

  // Why the upgrade failed, in one sentence: the first reason since it began.
  std::string FailureReason;
  // It ended because a front end asked it to stop.
  bool Stopped = false;
  // Image bytes that the unit acknowledged.
  std::int32_t BytesWritten = 0;
  // From the unit's acceptance of WriteMemory to its final answer after the last data packet.
  std::optional<Clock::time_point> DataPhaseStart;
  std::optional<Clock::time_point> DataPhaseEnd;

  void Fail(std::string reason) {
    if (FailureReason.empty()) FailureReason = std::move(reason);
  }
};

}  // namespace engine

// The transfer's watchdog: how many 2000 ms steps in a row saw the same whole percentage.
// Kept for the whole run; a later upgrade starts from the values the last one left.
#pragma once

#include <cstdint>

namespace engine {

// More stalled steps than this in a row end the upgrade (about 62 s).
constexpr std::uint32_t kStallStepLimit = 30;

struct StallWatchdog {
  std::uint32_t StallTicks = 0;
  std::int32_t LastTickPercent = 0;
};

// Counts one step that saw `percent`: a step with the same whole percentage as the step before
// adds one, any change starts the count again. True once more than kStallStepLimit steps in a
// row saw no change.
inline bool CountStalledStep(StallWatchdog& watchdog, std::int32_t percent) {
  watchdog.StallTicks = percent == watchdog.LastTickPercent ? watchdog.StallTicks + 1 : 0;
  watchdog.LastTickPercent = percent;
  return watchdog.StallTicks > kStallStepLimit;
}

}  // namespace engine

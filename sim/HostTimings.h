// How fast the host answers during the data phase, on the simulator's own clock. The host's
// turnaround is the time from the write of the last byte of the unit's Ack of a data packet to
// the read of the first bytes of the host's next data packet; the data phase runs from the read
// of the first data packet to the write of the last data packet's Ack. The wire time of the line
// and the unit's own turnaround are not in these figures.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "sim/SimClock.h"

namespace sim {

struct HostTimingFigures {
  std::uint64_t turnarounds = 0;
  // Median and 99th percentile of the turnarounds in microseconds; none without a turnaround.
  std::optional<double> turnaroundMedianUs;
  std::optional<double> turnaroundP99Us;
  // None until a data packet has been acknowledged.
  std::optional<double> dataPhaseUs;
};

class HostTimings {
 public:
  // The unit took a data packet whose bytes were read at `readAt`. Its answer (an Ack, or an
  // AckAbort) leads the output that the unit queues next.
  void dataPacketTaken(SimTime readAt);
  // The unit queued `count` bytes for the line.
  void outputQueued(std::size_t count) { queued_ += count; }
  // `count` queued bytes were written to the line at `at`.
  void outputWritten(std::size_t count, SimTime at);
  // Bytes of the host were read from the line at `at`.
  void inputRead(SimTime at);

  HostTimingFigures figures() const;

 private:
  std::vector<SimClock::duration> turnarounds_;
  std::uint64_t queued_ = 0;
  std::uint64_t written_ = 0;
  std::optional<std::uint64_t> answerEnd_;  // the written count at which the answer is out
  std::optional<SimTime> answerWritten_;    // the answer alone is out, nothing since
  std::optional<SimTime> hostRead_;         // the host's first bytes after it
  std::optional<SimTime> firstDataRead_;
  std::optional<SimTime> lastAnswerWritten_;
};

}  // namespace sim

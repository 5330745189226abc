#include "sim/HostTimings.h"

#include <algorithm>
#include <cmath>

namespace sim {
namespace {

// The unit answers a data packet with a short packet: Ack, or AckAbort for a resend.
constexpr std::uint64_t kAnswerBytes = 2;

double micros(SimClock::duration duration) {
  return std::chrono::duration<double, std::micro>(duration).count();
}

// The nearest-rank percentile of sorted values.
SimClock::duration percentile(const std::vector<SimClock::duration>& sorted, double share) {
  const auto rank = static_cast<std::size_t>(std::ceil(share * static_cast<double>(sorted.size())));
  return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

}  // namespace

void HostTimings::dataPacketTaken(SimTime readAt) {
  if (answerWritten_ && hostRead_) {
    turnarounds_.push_back(*hostRead_ - *answerWritten_);
  }
  if (!firstDataRead_) {
    firstDataRead_ = readAt;
  }
  answerEnd_ = queued_ + kAnswerBytes;
  answerWritten_.reset();
  hostRead_.reset();
}

void HostTimings::outputWritten(std::size_t count, SimTime at) {
  written_ += count;
  hostRead_.reset();
  answerWritten_.reset();
  if (!answerEnd_ || written_ < *answerEnd_) {
    // Not the answer to a data packet, or not all of it yet.
    return;
  }
  lastAnswerWritten_ = at;
  // Other output in the same write is no pure answer either.
  if (written_ == *answerEnd_) {
    answerWritten_ = at;
  }
  answerEnd_.reset();
}

void HostTimings::inputRead(SimTime at) {
  if (answerWritten_ && !hostRead_) {
    hostRead_ = at;
  }
}

HostTimingFigures HostTimings::figures() const {
  HostTimingFigures figures;
  figures.turnarounds = turnarounds_.size();
  if (!turnarounds_.empty()) {
    std::vector<SimClock::duration> sorted = turnarounds_;
    std::sort(sorted.begin(), sorted.end());
    figures.turnaroundMedianUs = micros(percentile(sorted, 0.5));
    figures.turnaroundP99Us = micros(percentile(sorted, 0.99));
  }
  if (firstDataRead_ && lastAnswerWritten_) {
    figures.dataPhaseUs = micros(*lastAnswerWritten_ - *firstDataRead_);
  }
  return figures;
}

}  // namespace sim

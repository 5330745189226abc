#include "sim/LineEmulation.h"

#include <algorithm>

namespace sim {

LineEmulation::LineEmulation(WireSettings settings)
    : settings_(settings), random_(settings.seed) {
  if (settings_.baud != 0) {
    byteTime_ = std::chrono::nanoseconds(10'000'000'000LL / settings_.baud);
  }
}

std::chrono::nanoseconds LineEmulation::wireTime(std::size_t bytes) const {
  return byteTime_ * static_cast<long long>(bytes);
}

void LineEmulation::send(std::span<const std::uint8_t> bytes, SimTime producedAt) {
  SimTime start = std::max(producedAt + settings_.latency, transmitFree_);
  std::size_t offset = 0;
  while (offset < bytes.size()) {
    std::size_t length = bytes.size() - offset;
    if (settings_.splitMaxPiece != 0) {
      length = std::min(length, std::uniform_int_distribution<std::size_t>(
                                    1, settings_.splitMaxPiece)(random_));
      if (offset != 0) {
        start += std::chrono::microseconds(std::uniform_int_distribution<long long>(
            0, settings_.splitMaxPause.count())(random_));
      }
    }
    const auto piece = bytes.subspan(offset, length);
    pieces_.push_back(Piece{Bytes(piece.begin(), piece.end()), 0,
                            std::chrono::time_point_cast<SimClock::duration>(start + byteTime_)});
    start += wireTime(length);
    offset += length;
  }
  transmitFree_ = std::max(transmitFree_, start);
}

std::size_t LineEmulation::dueCount(const Piece& piece, SimTime now) const {
  const std::size_t left = piece.bytes.size() - piece.sent;
  const SimTime nextDue = piece.firstDue + wireTime(piece.sent);
  if (now < nextDue) {
    return 0;
  }
  if (byteTime_.count() == 0) {
    return left;
  }
  const auto extra = static_cast<std::size_t>((now - nextDue) / byteTime_);
  return std::min(left, extra + 1);
}

std::span<const std::uint8_t> LineEmulation::writable(SimTime now) const {
  if (pieces_.empty()) {
    return {};
  }
  const Piece& piece = pieces_.front();
  return std::span<const std::uint8_t>(piece.bytes).subspan(piece.sent, dueCount(piece, now));
}

void LineEmulation::written(std::size_t count) {
  Piece& piece = pieces_.front();
  piece.sent += count;
  if (piece.sent == piece.bytes.size()) {
    pieces_.pop_front();
  }
}

std::optional<SimTime> LineEmulation::nextWritable() const {
  if (pieces_.empty()) {
    return std::nullopt;
  }
  const Piece& piece = pieces_.front();
  return std::chrono::time_point_cast<SimClock::duration>(piece.firstDue +
                                                          wireTime(piece.sent));
}

void LineEmulation::received(std::span<const std::uint8_t> bytes, SimTime now) {
  if (bytes.empty()) {
    return;
  }
  receiveFree_ = std::chrono::time_point_cast<SimClock::duration>(
      std::max(now, receiveFree_) + wireTime(bytes.size()));
  arrivals_.push_back(Arrival{receiveFree_, Bytes(bytes.begin(), bytes.end()), now});
}

std::deque<LineEmulation::Arrival> LineEmulation::arrived(SimTime now) {
  std::deque<Arrival> ready;
  while (!arrivals_.empty() && arrivals_.front().at <= now) {
    ready.push_back(std::move(arrivals_.front()));
    arrivals_.pop_front();
  }
  return ready;
}

std::optional<SimTime> LineEmulation::nextArrival() const {
  if (arrivals_.empty()) {
    return std::nullopt;
  }
  return arrivals_.front().at;
}

}  // namespace sim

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
  if (settings_.model == LineModel::UsbFullSpeed) {
    sendInFrame(bytes, producedAt + settings_.latency);
    return;
  }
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
    const auto firstDue = std::chrono::time_point_cast<SimClock::duration>(start + byteTime_);
    if (settings_.adapterLatency.count() == 0) {
      pieces_.push_back(Piece{Bytes(piece.begin(), piece.end()), 0, firstDue, byteTime_});
    } else {
      for (std::size_t i = 0; i < piece.size(); ++i) {
        holdInAdapter(piece[i], firstDue + wireTime(i));
      }
    }
    start += wireTime(length);
    offset += length;
  }
  transmitFree_ = std::max(transmitFree_, start);
}

void LineEmulation::holdInAdapter(std::uint8_t byte, SimTime arrival) {
  // The packet being filled takes the byte while its timer runs and it has room; a full packet
  // goes to the host at once.
  const bool joins = !pieces_.empty() && arrival < pieces_.back().firstDue &&
                     pieces_.back().bytes.size() < kAdapterPacketData;
  if (!joins) {
    pieces_.push_back(Piece{{}, 0,
                            std::chrono::time_point_cast<SimClock::duration>(
                                arrival + settings_.adapterLatency),
                            std::chrono::nanoseconds(0)});
  }
  Piece& packet = pieces_.back();
  packet.bytes.push_back(byte);
  if (packet.bytes.size() == kAdapterPacketData) packet.firstDue = arrival;
}

void LineEmulation::sendInFrame(std::span<const std::uint8_t> bytes, SimTime producedAt) {
  // Frames run on the clock's own millisecond grid.
  const SimTime frameEnd = std::chrono::floor<std::chrono::milliseconds>(producedAt) + kUsbFrame;
  for (const std::uint8_t byte : bytes) {
    const bool joins = !pieces_.empty() && pieces_.back().firstDue == frameEnd &&
                       pieces_.back().bytes.size() < kUsbBulkPacket;
    if (!joins) pieces_.push_back(Piece{{}, 0, frameEnd, std::chrono::nanoseconds(0)});
    pieces_.back().bytes.push_back(byte);
  }
}

std::size_t LineEmulation::dueCount(const Piece& piece, SimTime now) const {
  const std::size_t left = piece.bytes.size() - piece.sent;
  const SimTime nextDue = piece.firstDue + piece.spacing * static_cast<long long>(piece.sent);
  if (now < nextDue) {
    return 0;
  }
  if (piece.spacing.count() == 0) {
    return left;
  }
  const auto extra = static_cast<std::size_t>((now - nextDue) / piece.spacing);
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
  return std::chrono::time_point_cast<SimClock::duration>(
      piece.firstDue + piece.spacing * static_cast<long long>(piece.sent));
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

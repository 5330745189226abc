// Timing of the line between the unit and the host: pacing at a baud rate (10 bits per byte, as
// 8N1 puts them on the wire), a turnaround latency before the unit's answers, the unit's output
// cut into small pieces with pauses between them, and the host's USB serial adapter, which holds
// what comes off the wire back for its latency timer. Or, instead of a serial line, the unit as
// a USB device of its own on a full-speed bus, whose output reaches the host in 1 ms frames.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <random>
#include <span>

#include "sim/SimClock.h"

namespace sim {

enum class LineModel {
  Uart,          // a serial line: paced at `baud`, perhaps behind the host's adapter
  UsbFullSpeed,  // the unit is a USB device: what it produces within one 1 ms frame arrives
                 // together at the frame's end, in bulk packets of at most 64 bytes
};

struct WireSettings {
  std::uint32_t baud = 0;  // 0: no pacing; bytes move as fast as the line takes them
  std::chrono::microseconds latency{0};
  std::size_t splitMaxPiece = 0;  // 0: output is not split
  std::chrono::microseconds splitMaxPause{2000};
  std::uint32_t seed = 1;
  // 0: no adapter. Else the latency timer of an adapter of the FTDI family: a byte off the wire
  // waits in its buffer until this long after the first byte held, or until the buffer fills.
  std::chrono::milliseconds adapterLatency{0};
  LineModel model = LineModel::Uart;
};

// An FTDI full-speed adapter sends what it has received in USB packets of 64 bytes, of which the
// first 2 are its modem status: 62 data bytes fill its buffer.
inline constexpr std::size_t kAdapterPacketData = 62;

// A full-speed bus moves data in frames of 1 ms; a bulk packet carries at most 64 bytes.
inline constexpr std::chrono::milliseconds kUsbFrame{1};
inline constexpr std::size_t kUsbBulkPacket = 64;

class LineEmulation {
 public:
  explicit LineEmulation(WireSettings settings);

  // Output of the unit, produced at `producedAt`.
  void send(std::span<const std::uint8_t> bytes, SimTime producedAt);
  // The bytes of the current piece that are on the wire by `now` (one write's worth).
  std::span<const std::uint8_t> writable(SimTime now) const;
  void written(std::size_t count);
  // When the next byte becomes writable; nothing when no output waits.
  std::optional<SimTime> nextWritable() const;
  bool outputEmpty() const { return pieces_.empty(); }

  // Input that reached the line at `now`; it reaches the unit after its wire time.
  void received(std::span<const std::uint8_t> bytes, SimTime now);
  struct Arrival {
    SimTime at;
    Bytes bytes;
    SimTime readAt;  // when they reached the line
  };
  // Input that has fully arrived by `now`, in order.
  std::deque<Arrival> arrived(SimTime now);
  std::optional<SimTime> nextArrival() const;

 private:
  struct Piece {
    Bytes bytes;
    std::size_t sent = 0;
    SimTime firstDue;  // when its first byte reaches the host
    std::chrono::nanoseconds spacing;  // between its bytes: a byte's wire time, or 0 for a packet
  };

  std::size_t dueCount(const Piece& piece, SimTime now) const;
  std::chrono::nanoseconds wireTime(std::size_t bytes) const;
  // Passes a byte that comes off the wire at `arrival` through the adapter.
  void holdInAdapter(std::uint8_t byte, SimTime arrival);
  // Puts bytes the unit produced at `producedAt` into the bulk packets of their frame.
  void sendInFrame(std::span<const std::uint8_t> bytes, SimTime producedAt);

  WireSettings settings_;
  std::chrono::nanoseconds byteTime_{0};
  std::mt19937 random_;
  std::deque<Piece> pieces_;
  SimTime transmitFree_{};
  std::deque<Arrival> arrivals_;
  SimTime receiveFree_{};
};

}  // namespace sim

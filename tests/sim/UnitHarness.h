// Drives a TransponderUnit in-process on a made-up clock, the way a host on the line would.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "sim/TransponderUnit.h"
#include "tests/sim/HostPackets.h"

namespace simtest {

using namespace std::chrono_literals;

class UnitHarness {
 public:
  explicit UnitHarness(sim::UnitConfig config)
      : unit_(std::make_unique<sim::TransponderUnit>(std::move(config), now_)) {}

  static sim::UnitConfig bootloaderConfig() {
    sim::UnitConfig config;
    config.startInBootloader = true;
    config.aisPeriod = 0ms;
    return config;
  }

  sim::TransponderUnit& unit() { return *unit_; }
  sim::SimTime now() const { return now_; }

  void send(const Bytes& bytes) { unit_->receive(bytes, now_); }
  void send(const std::string& text) { send(Bytes(text.begin(), text.end())); }

  // Lets time pass, stopping at every deadline of the unit on the way.
  void wait(std::chrono::microseconds duration) {
    const sim::SimTime until = now_ + duration;
    for (auto due = unit_->nextDeadline(); due && *due <= until; due = unit_->nextDeadline()) {
      now_ = std::max(now_, *due);
      unit_->advance(now_);
      if (unit_->nextDeadline() == due) {
        break;
      }
    }
    now_ = until;
    unit_->advance(now_);
  }

  Bytes output() { return unit_->takeOutput(); }
  std::string text() {
    const Bytes bytes = output();
    return std::string(bytes.begin(), bytes.end());
  }
  std::vector<Bytes> packets() { return splitPackets(output()); }

  // Sends a packet and returns the packets the unit answers with at once.
  std::vector<Bytes> exchange(const Bytes& packet) {
    send(packet);
    return packets();
  }

  // Sends a command, expects Ack and a response, acknowledges it and returns it.
  Response command(const Bytes& packet) {
    const auto answer = exchange(packet);
    if (answer.size() != 2 || answer[0] != kAck) {
      throw std::runtime_error("expected Ack and a response, got " + describe(answer));
    }
    const auto response = readResponse(answer[1]);
    if (!response) {
      throw std::runtime_error("not a response: " + hex(answer[1]));
    }
    send(ack());
    return *response;
  }

  // GetProperty, unlock, erase and write of `image` from the application base, with its data
  // phase; returns the final response of the data phase.
  Response upgrade(const Bytes& image, const std::array<std::uint8_t, 8>& key = kDefaultKey) {
    const std::uint32_t base = unit_->config().flash.appBase;
    const std::uint32_t sector = command(getProperty(5)).second.value();
    command(unlock(key));
    const auto sectors = static_cast<std::uint32_t>((image.size() + sector - 1) / sector);
    command(erase(base, sectors * sector));
    command(writeMemory(base, static_cast<std::uint32_t>(image.size())));
    return streamData(image);
  }

  Response streamData(const Bytes& image) {
    const auto packets = dataPackets(image);
    for (std::size_t i = 0; i + 1 < packets.size(); ++i) {
      const auto answer = exchange(packets[i]);
      if (answer != std::vector<Bytes>{kAck}) {
        throw std::runtime_error("data packet " + std::to_string(i) + ": " + describe(answer));
      }
    }
    const auto last = exchange(packets.back());
    if (last.size() != 2 || last[0] != kAck || !readResponse(last[1])) {
      throw std::runtime_error("last data packet: " + describe(last));
    }
    send(ack());
    return *readResponse(last[1]);
  }

  // What a ReadMemory brings: the unit's answer, the bytes of its data phase (each packet
  // acknowledged as it comes) and its final response, when there is one.
  struct ReadBack {
    Response answer;
    Bytes data;
    std::size_t packets = 0;
    std::optional<Response> final;
  };

  ReadBack readBack(const Bytes& request) {
    ReadBack read{command(request), {}, 0, std::nullopt};
    for (auto next = packets(); !next.empty(); next = packets()) {
      if (next.size() != 1) {
        throw std::runtime_error("more than one packet before the host's Ack: " + describe(next));
      }
      const Bytes& packet = next[0];
      send(ack());
      if (packet[1] == 0xA4) {
        read.final = readResponse(packet);
        break;
      }
      if (packet[1] != 0xA5 || packet.size() > 6 + 32) {
        throw std::runtime_error("not a data packet: " + hex(packet));
      }
      read.data.insert(read.data.end(), packet.begin() + 6, packet.end());
      ++read.packets;
    }
    return read;
  }

  static std::string describe(const std::vector<Bytes>& packets) {
    std::string text = "[";
    for (const auto& packet : packets) {
      text += " {" + hex(packet) + "}";
    }
    return text + " ]";
  }

 private:
  sim::SimTime now_{std::chrono::hours(1)};
  std::unique_ptr<sim::TransponderUnit> unit_;
};

}  // namespace simtest

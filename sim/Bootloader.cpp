/*
 * Plays the unit's side of the bootloader conversation as a state machine driven by bytes
 * (receive) and by time (advance), with deadline telling when advance is next due. Bytes pass
 * through framer_ to onInput, which sorts them into short packets, commands and data. Answers that
 * need an acknowledgement leave through respond, which remembers a single one in awaited_ together
 * with a follow-up step; settle runs that step. An open write lives in phase_, a read-back in
 * readPhase_, and a slow erase in busyUntil_, which holds back further input. The caller has to
 * act on the returned Event, since Reset and Vanish are only reported here.
 */
#include "sim/Bootloader.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "sim/BootProtocol.h"

namespace sim {

namespace command = boot::command;
namespace status = boot::status;
using boot::PacketType;

namespace {

// The arguments reach snprintf as unsigned long long, so a format may only use ll conversions such
// as %llu or %02llX, and at most three of them. Text beyond 159 characters is cut off.
std::string describe(const char* format, unsigned long long a = 0, unsigned long long b = 0,
                     unsigned long long c = 0) {
  char line[160];
  std::snprintf(line, sizeof line, format, a, b, c);
  return line;
}

}  // namespace

// The context is kept by reference and must outlive the bootloader.
Bootloader::Bootloader(const UnitContext& context)
    : context_(context), framer_(context.config.packetTimeout) {}

// A silent unit discards input, while a busy one keeps it in arrival order until advance replays
// it after the erase.
Bootloader::Event Bootloader::receive(std::span<const std::uint8_t> bytes, SimTime now) {
  if (silent_) {
    return Event::None;
  }
  if (busyUntil_) {
    queuedInput_.insert(queuedInput_.end(), bytes.begin(), bytes.end());
    return Event::None;
  }
  return process(bytes, now);
}

Bootloader::Event Bootloader::process(std::span<const std::uint8_t> bytes, SimTime now) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (const auto input = framer_.push(bytes[i], now)) {
      // Bytes behind a reset or a vanish are lost with the unit that reboots or goes away.
      if (const Event event = onInput(*input, now); event != Event::None) {
        return event;
      }
      if (silent_) {
        return Event::None;
      }
      if (busyUntil_) {
        // An erase that began with this packet stops the parsing at once; the bytes after index i
        // wait in the queue and are not fed to the framer yet. If packet one of two ends at index
        // 17, the queue starts with byte 18.
        queuedInput_.insert(queuedInput_.end(), bytes.begin() + static_cast<long>(i) + 1,
                            bytes.end());
        return Event::None;
      }
    }
  }
  return Event::None;
}

// Works through the timers in a fixed order: the end of a slow erase, the acknowledgement of the
// last response, then a packet left incomplete in the framer. A call before any of them is due
// changes nothing.
Bootloader::Event Bootloader::advance(SimTime now) {
  if (silent_) {
    return Event::None;
  }
  if (busyUntil_ && now >= *busyUntil_) {
    // The deferred response and the replay are timed from the moment the erase ended, not from
    // this call, so a late call does not stretch the acknowledgement timeout.
    const SimTime done = *busyUntil_;
    busyUntil_.reset();
    respond(std::move(deferredResponse_), AfterAck::Nothing, done);
    // The queue is emptied before the replay because process may meet another slow erase and put
    // the remaining bytes back into it.
    const Bytes queued = std::exchange(queuedInput_, {});
    if (const Event event = process(queued, done); event != Event::None) {
      return event;
    }
  }
  // True when the replay began another erase; its response is left to a later call.
  if (busyUntil_) {
    return Event::None;
  }
  if (awaited_ && now >= awaited_->deadline) {
    // With ackRetries at 3 the response goes out four times, and the fourth expiry gives up.
    // Giving up ends a read-back, but for other responses it counts as an acknowledgement, so a
    // Reset still reboots and an empty write still finishes.
    if (awaited_->resends < context_.config.ackRetries) {
      context_.trace("boot: no Ack for the response, sending it again");
      resendAwaited(now);
    } else if (awaited_->then == AfterAck::SendReadData) {
      context_.protocolError("read-back packet never acknowledged; the read-back is abandoned");
      dropReadPhase();
    } else {
      context_.protocolError("response never acknowledged");
      if (const Event event = settle(now); event != Event::None) {
        return event;
      }
    }
  }
  if (const auto damaged = framer_.expire(now)) {
    return onInput(*damaged, now);
  }
  return Event::None;
}

std::optional<SimTime> Bootloader::deadline() const {
  if (silent_) {
    return std::nullopt;
  }
  // During an erase the other timers are not consulted, which matches advance, where a busy unit
  // returns before looking at them.
  if (busyUntil_) {
    return busyUntil_;
  }
  std::optional<SimTime> earliest = framer_.deadline();
  if (awaited_ && (!earliest || awaited_->deadline < *earliest)) {
    earliest = awaited_->deadline;
  }
  return earliest;
}

Bootloader::Event Bootloader::onInput(const FramedInput& input, SimTime now) {
  switch (input.kind) {
    case FramedInput::Kind::Short:
      return onShortPacket(input.type, now);
    case FramedInput::Kind::Damaged:
      ++context_.counters.damagedPackets;
      context_.trace("boot: damaged packet, Nak");
      send(boot::shortPacket(PacketType::Nak));
      // The contents of a damaged packet cannot be compared later, so the payload stays empty and
      // the next frame of the same type counts as its resend.
      refused_ = Refused{input.type, std::nullopt};
      return Event::None;
    case FramedInput::Kind::Frame:
      return onFrame(input, now);
  }
  return Event::None;
}

Bootloader::Event Bootloader::onShortPacket(PacketType type, SimTime now) {
  switch (type) {
    case PacketType::Ack:
      if (!awaited_) {
        context_.protocolError("Ack with no response waiting for it");
        return Event::None;
      }
      return settle(now);
    case PacketType::Nak:
      if (!awaited_) {
        context_.protocolError("Nak with no response waiting for it");
        return Event::None;
      }
      // Naks and expired deadlines share one resend counter, so a mixture of both uses up the same
      // allowance.
      if (awaited_->resends >= context_.config.ackRetries) {
        context_.protocolError("response refused too often");
        return settle(now);
      }
      context_.trace("boot: host refused the response, sending it again");
      resendAwaited(now);
      return Event::None;
    case PacketType::Ping:
      // The outstanding response is closed first. If that was the answer to Reset, the unit
      // reboots and the ping gets no reply.
      if (const Event event = abandonAwaited(now); event != Event::None) {
        return event;
      }
      context_.trace("boot: ping");
      send(boot::pingResponse());
      return Event::None;
    default:
      // The receiver of a data phase may end it: here the host ends the read-back.
      if (awaited_ && awaited_->then == AfterAck::SendReadData) {
        context_.trace("boot: the host aborted the read-back");
        // This has to come before respond: dropReadPhase clears awaited_ and would otherwise wipe
        // the record of the new response.
        dropReadPhase();
        respond(boot::genericResponse(status::AbortDataPhase, command::ReadMemory),
                AfterAck::Nothing, now);
        return Event::None;
      }
      context_.protocolError("AckAbort from the host");
      return abandonAwaited(now);
  }
}

// A new packet from the host stands in for the missing Ack: the follow-up step runs as if the
// response had been acknowledged, except that a read-back is dropped. A Reset result makes the
// callers return without handling the new packet.
Bootloader::Event Bootloader::abandonAwaited(SimTime now) {
  if (!awaited_) {
    return Event::None;
  }
  context_.protocolError("response not acknowledged before the next packet");
  if (awaited_->then == AfterAck::SendReadData) {
    dropReadPhase();
    return Event::None;
  }
  return settle(now);
}

Bootloader::Event Bootloader::onFrame(const FramedInput& input, SimTime now) {
  // Must precede the handling of the frame, since the answer to it overwrites awaited_ and the
  // pending follow-up step would be lost.
  if (const Event event = abandonAwaited(now); event != Event::None) {
    return event;
  }
  // Without a stored payload the type alone decides; with one, the bytes must be equal too. The
  // record is cleared either way, so only the first frame after a refusal can count as a resend.
  if (refused_ && refused_->type == input.type &&
      (!refused_->payload || *refused_->payload == input.payload)) {
    ++context_.counters.hostResends;
  }
  refused_.reset();
  if (input.type == PacketType::Command) {
    return onCommand(input.payload, now);
  }
  return onData(input.payload, now);
}

bool Bootloader::faultHits(const std::vector<PacketSelector>& selectors,
                           PacketSelector::Kind kind, std::uint8_t tag,
                           std::uint64_t occurrence) const {
  return std::any_of(selectors.begin(), selectors.end(), [&](const PacketSelector& selector) {
    return selector.matches(kind, tag, occurrence);
  });
}

Bootloader::Event Bootloader::onCommand(std::span<const std::uint8_t> payload, SimTime now) {
  // An empty payload is booked under tag 0 and then fails in parseCommand.
  const std::uint8_t tag = payload.empty() ? 0 : payload[0];
  // Occurrences start at 1 and include refused commands, so a selector for occurrence 1 refuses
  // the first try and lets the resend, occurrence 2, through.
  const std::uint64_t occurrence = ++context_.tally.commands[tag];
  const FaultSwitches& faults = context_.config.faults;
  if (faultHits(faults.nak, PacketSelector::Kind::Command, tag, occurrence)) {
    context_.trace(describe("boot: command 0x%02llX refused with Nak (fault switch)", tag));
    send(boot::shortPacket(PacketType::Nak));
    refused_ = Refused{PacketType::Command, Bytes(payload.begin(), payload.end())};
    return Event::None;
  }
  // Only the Ack is left out; the command is still carried out and its response still sent.
  if (faultHits(faults.dropAck, PacketSelector::Kind::Command, tag, occurrence)) {
    context_.trace(describe("boot: Ack of command 0x%02llX dropped (fault switch)", tag));
  } else {
    send(boot::shortPacket(PacketType::Ack));
  }
  if (phase_) {
    context_.protocolError("command in the middle of a data phase; the data phase is abandoned");
    // Bytes already programmed stay in the flash. imageWritten_ was cleared when the phase opened
    // and so remains false.
    phase_.reset();
  }
  const auto parsed = boot::parseCommand(payload);
  if (!parsed) {
    context_.protocolError("command packet with a wrong parameter count");
    respond(boot::genericResponse(status::InvalidArgument, tag), AfterAck::Nothing, now);
    return Event::None;
  }
  execute(*parsed, now);
  return Event::None;
}

void Bootloader::execute(const boot::Command& command, SimTime now) {
  switch (command.tag) {
    case command::GetProperty:
      return getProperty(command, now);
    case command::FlashSecurityDisable:
      return securityDisable(command, now);
    case command::FlashEraseRegion:
      return eraseRegion(command, now);
    case command::WriteMemory:
      return writeMemory(command, now);
    case command::ReadMemory:
      return readMemory(command, now);
    case command::Reset:
      if (!command.parameters.empty()) {
        refuse(command, status::InvalidArgument, "Reset with parameters", now);
        return;
      }
      context_.trace("boot: Reset");
      // The reboot waits for settle, which gives the host the chance to receive the response
      // before the unit goes down.
      respond(boot::genericResponse(status::Success, command.tag), AfterAck::Reboot, now);
      return;
    default:
      refuse(command, status::UnknownCommand, describe("unknown command 0x%02llX", command.tag),
             now);
      return;
  }
}

void Bootloader::getProperty(const boot::Command& command, SimTime now) {
  // A second parameter is accepted but not used. Errors are answered with propertyResponse here,
  // not through refuse, which would send a generic response.
  if (command.parameters.empty() || command.parameters.size() > 2) {
    context_.protocolError("GetProperty with a wrong parameter count");
    respond(boot::propertyResponse(status::InvalidArgument, std::nullopt), AfterAck::Nothing, now);
    return;
  }
  const FlashLayout& layout = context_.flash.layout();
  std::optional<std::uint32_t> value;
  switch (command.parameters[0]) {
    case boot::property::CurrentVersion:
      value = boot::kBootloaderVersion;
      break;
    case boot::property::FlashStartAddress:
      value = 0;
      break;
    case boot::property::FlashSizeInBytes:
      value = layout.size;
      break;
    case boot::property::FlashSectorSize:
      value = layout.sectorSize;
      break;
    case boot::property::FlashBlockCount:
      value = 1;
      break;
    case boot::property::MaxPacketSize:
      value = static_cast<std::uint32_t>(boot::kMaxPayload);
      break;
    case boot::property::FlashSecurityState:
      value = secured_ ? 1 : 0;
      break;
    default:
      break;
  }
  context_.trace(describe("boot: GetProperty %llu -> ", command.parameters[0]) +
                 (value ? std::to_string(*value) : std::string("unknown property")));
  respond(boot::propertyResponse(value ? status::Success : status::UnknownProperty, value),
          AfterAck::Nothing, now);
}

void Bootloader::securityDisable(const boot::Command& command, SimTime now) {
  if (command.parameters.size() != 2) {
    refuse(command, status::InvalidArgument, "FlashSecurityDisable with a wrong parameter count",
           now);
    return;
  }
  std::array<std::uint8_t, 8> key{};
  for (std::size_t i = 0; i < key.size(); ++i) {
    // The key arrives as two little-endian words. Byte 5, for instance, is parameters[5 / 4 = 1]
    // shifted right by 8 * (5 % 4) = 8 bits.
    key[i] = static_cast<std::uint8_t>(command.parameters[i / 4] >> (8 * (i % 4)));
  }
  const bool matches = key == context_.config.key;
  // A wrong key leaves secured_ as it was, so it does not lock a unit that was unlocked earlier.
  if (matches) {
    secured_ = false;
  }
  // The key itself never goes into the trace.
  context_.trace(matches ? "boot: FlashSecurityDisable, key accepted"
                         : "boot: FlashSecurityDisable, wrong key; flash stays secured");
  respond(boot::genericResponse(matches ? status::Success : status::FlashAccessError,
                                command.tag),
          AfterAck::Nothing, now);
}

void Bootloader::refuse(const boot::Command& command, std::uint32_t status, const std::string& why,
                        SimTime now) {
  context_.protocolError(why);
  // ReadMemory has a response of its own, which then announces no data phase.
  respond(command.tag == command::ReadMemory ? boot::readMemoryResponse(status, 0)
                                             : boot::genericResponse(status, command.tag),
          AfterAck::Nothing, now);
}

// An empty result means the refusal has already been sent, so the caller must return without
// responding again.
std::optional<boot::MemoryRegion> Bootloader::internalFlashRegion(const boot::Command& command,
                                                                  SimTime now) {
  const auto region = boot::memoryRegionOf(command);
  if (!region) {
    refuse(command, status::InvalidArgument,
           describe("command 0x%02llX with a wrong parameter count", command.tag), now);
    return std::nullopt;
  }
  // The unit has no memory but its internal flash; the published bootloader answers a memory
  // it does not have as a range that is not there.
  if (region->memory != boot::kInternalMemory) {
    refuse(command, status::MemoryRangeInvalid,
           describe("command 0x%02llX for memory 0x%llX, which the unit does not have",
                    command.tag, region->memory),
           now);
    return std::nullopt;
  }
  return region;
}

void Bootloader::eraseRegion(const boot::Command& command, SimTime now) {
  const auto region = internalFlashRegion(command, now);
  if (!region) {
    return;
  }
  const std::uint32_t start = region->start;
  const std::uint32_t count = region->count;
  // Security is checked before the range, so a secured unit reveals nothing about the address. The
  // fault status further down replaces only a success and never hides a real error.
  std::uint32_t result = secured_ ? status::SecurityViolation
                                  : context_.flash.checkErase(start, count);
  if (result == status::Success && context_.config.faults.eraseStatus) {
    result = *context_.config.faults.eraseStatus;
  }
  context_.trace(describe("boot: FlashEraseRegion 0x%llX +%llu -> status %llu", start, count,
                          result));
  const Bytes response = boot::genericResponse(result, command.tag);
  // An erase of zero bytes succeeds without touching the flash, the counters or imageWritten_.
  if (result != status::Success || count == 0) {
    respond(response, AfterAck::Nothing, now);
    return;
  }
  // The flash changes immediately; only the response is delayed. With 2048-byte sectors and 50 ms
  // per sector, erasing 4096 bytes keeps the unit busy for 100 ms.
  context_.flash.erase(start, count);
  const std::uint32_t sectors = count / context_.flash.layout().sectorSize;
  ++context_.counters.erases;
  context_.counters.sectorsErased += sectors;
  // Any erase that is carried out clears this, whichever sectors it covers.
  imageWritten_ = false;
  const auto busy = context_.config.faults.eraseTimePerSector * sectors;
  if (busy.count() == 0) {
    respond(response, AfterAck::Nothing, now);
    return;
  }
  // From here on receive and process queue input instead of parsing it, and advance sends the
  // stored response once this time is reached.
  busyUntil_ = now + busy;
  deferredResponse_ = response;
}

void Bootloader::writeMemory(const boot::Command& command, SimTime now) {
  const auto region = internalFlashRegion(command, now);
  if (!region) {
    return;
  }
  const std::uint32_t start = region->start;
  const std::uint32_t count = region->count;
  std::uint32_t result = secured_ ? status::SecurityViolation
                                  : context_.flash.checkWrite(start, count);
  if (result == status::Success && context_.config.faults.writeRefusal) {
    result = *context_.config.faults.writeRefusal;
  }
  context_.trace(describe("boot: WriteMemory 0x%llX +%llu -> status %llu", start, count, result));
  if (result != status::Success) {
    respond(boot::genericResponse(result, command.tag), AfterAck::Nothing, now);
    return;
  }
  // The phase opens before the response goes out, with next at the start address and the full
  // count remaining.
  phase_ = DataPhase{start, start, count, status::Success, 0, false};
  imageWritten_ = false;
  // No data packet will arrive for a count of 0, so the acknowledgement of this response has to
  // trigger finishDataPhase. The host then gets a second, final response, as after any other
  // write.
  respond(boot::genericResponse(status::Success, command.tag),
          count == 0 ? AfterAck::FinishEmptyWrite : AfterAck::Nothing, now);
}

void Bootloader::readMemory(const boot::Command& command, SimTime now) {
  const auto region = internalFlashRegion(command, now);
  if (!region) {
    return;
  }
  const std::uint32_t start = region->start;
  const std::uint32_t count = region->count;
  const std::uint32_t result =
      secured_ ? status::SecurityViolation : context_.flash.checkRead(start, count);
  context_.trace(describe("boot: ReadMemory 0x%llX +%llu -> status %llu", start, count, result));
  if (result != status::Success) {
    respond(boot::readMemoryResponse(result, 0), AfterAck::Nothing, now);
    return;
  }
  readPhase_ = ReadPhase{start, count};
  // The first data packet is sent only after this response is settled. With a count of 0,
  // sendReadData goes straight to the final response.
  respond(boot::readMemoryResponse(status::Success, count), AfterAck::SendReadData, now);
}

// Sends one packet per call, and settle calls it again after each acknowledgement. A read of 70
// bytes goes out as 32, 32 and 6 bytes, and the fourth call sends the final response. readPhase_
// must be set.
void Bootloader::sendReadData(SimTime now) {
  ReadPhase& phase = *readPhase_;
  if (phase.remaining == 0) {
    readPhase_.reset();
    context_.trace("boot: read-back done");
    respond(boot::genericResponse(status::Success, command::ReadMemory), AfterAck::Nothing, now);
    return;
  }
  const std::uint32_t length =
      std::min(phase.remaining, static_cast<std::uint32_t>(boot::kMaxPayload));
  const auto bytes = context_.flash.bytes(phase.next, phase.next + length);
  // The position moves on before the packet is acknowledged. That is sound because a resend uses
  // the copy held in awaited_ and does not read the flash again.
  phase.next += length;
  phase.remaining -= length;
  respond(boot::dataPacket(bytes), AfterAck::SendReadData, now);
}

void Bootloader::dropReadPhase() {
  awaited_.reset();
  readPhase_.reset();
}

Bootloader::Event Bootloader::onData(std::span<const std::uint8_t> payload, SimTime now) {
  // Refused packets and packets outside a data phase are counted as well, and the vanish and mute
  // thresholds compare against this count.
  ++context_.counters.dataPackets;
  const std::uint64_t occurrence = ++context_.tally.data;
  const FaultSwitches& faults = context_.config.faults;
  if (faultHits(faults.nak, PacketSelector::Kind::Data, 0, occurrence)) {
    context_.trace("boot: data packet refused with Nak (fault switch)");
    send(boot::shortPacket(PacketType::Nak));
    refused_ = Refused{PacketType::Data, Bytes(payload.begin(), payload.end())};
    return afterDataPacket();
  }
  // With ackAbortEvery at 4, the packet that arrives when three are accepted is refused, as (3 +
  // 1) % 4 is 0. A refusal leaves accepted unchanged, so without abortedCurrent every resend of
  // that packet would be refused again; storeData clears the flag once it gets through.
  const bool abortThis = phase_ && faults.ackAbortEvery != 0 && !phase_->abortedCurrent &&
                         (phase_->accepted + 1) % faults.ackAbortEvery == 0;
  if (abortThis) {
    context_.trace("boot: data packet answered with AckAbort (fault switch)");
    send(boot::shortPacket(PacketType::AckAbort));
    phase_->abortedCurrent = true;
    refused_ = Refused{PacketType::Data, Bytes(payload.begin(), payload.end())};
    return afterDataPacket();
  }
  if (faultHits(faults.dropAck, PacketSelector::Kind::Data, 0, occurrence)) {
    context_.trace("boot: Ack of a data packet dropped (fault switch)");
  } else {
    send(boot::shortPacket(PacketType::Ack));
  }
  if (!phase_) {
    context_.protocolError("data packet outside a data phase");
    return afterDataPacket();
  }
  storeData(payload);
  // The final response directly follows the Ack of the last data packet, without waiting for
  // anything from the host.
  if (phase_->remaining == 0) {
    finishDataPhase(now);
  }
  return afterDataPacket();
}

void Bootloader::storeData(std::span<const std::uint8_t> payload) {
  DataPhase& phase = *phase_;
  phase.abortedCurrent = false;
  ++phase.accepted;
  if (payload.size() > phase.remaining) {
    context_.protocolError("data packet beyond the announced byte count");
    // With 10 bytes remaining, a 32-byte packet contributes its first 10; trimming also keeps the
    // subtraction from remaining below from wrapping.
    payload = payload.first(phase.remaining);
  }
  // The status keeps the first failure. Once it is set, later packets are acknowledged and counted
  // but no longer programmed.
  if (phase.status == status::Success && context_.config.faults.writeStatus) {
    phase.status = *context_.config.faults.writeStatus;
  }
  if (phase.status == status::Success) {
    const auto result = context_.flash.program(phase.next, asStored(phase.next, payload));
    context_.counters.bytesWritten += result.written;
    phase.status = result.status;
    if (result.status != status::Success) {
      context_.trace(describe("boot: write at 0x%llX over bytes that are not erased",
                              phase.next + result.written));
    }
  }
  // Position and remainder advance even after a failure, as the phase could not reach its end
  // otherwise.
  phase.next += static_cast<std::uint32_t>(payload.size());
  phase.remaining -= static_cast<std::uint32_t>(payload.size());
}

// What the flash takes from a data packet: the packet itself, but for the byte that the
// corruption fault hits, which silently gets its lowest bit flipped.
Bytes Bootloader::asStored(std::uint32_t address, std::span<const std::uint8_t> payload) const {
  Bytes stored(payload.begin(), payload.end());
  const auto& offset = context_.config.faults.corruptOffset;
  if (!offset) {
    return stored;
  }
  // The sum is formed in 64 bits so that a large offset cannot wrap round to a low address. For a
  // packet stored at 0x8000 and a target of 0x8005, the byte at index 5 is changed.
  const std::uint64_t target = std::uint64_t{context_.flash.layout().appBase} + *offset;
  if (target >= address && target < address + std::uint64_t{stored.size()}) {
    stored[static_cast<std::size_t>(target - address)] ^= 0x01;
    context_.trace(describe("boot: flash byte at 0x%llX stored wrong (fault switch)", target));
  }
  return stored;
}

// The data phase always runs to its announced byte count; the final response carries the first
// failure, so the host learns of it in the one place the protocol reports it.
void Bootloader::finishDataPhase(SimTime now) {
  // Works on a copy because the phase is closed before the result is evaluated and sent.
  const DataPhase phase = *phase_;
  phase_.reset();
  // Set only by an error-free, non-empty write that starts at the application base. Since
  // writeMemory clears the flag, a later accepted write to another address leaves it false even
  // without an erase.
  imageWritten_ = phase.status == status::Success && phase.start == context_.flash.layout().appBase &&
                  phase.next > phase.start;
  context_.trace(describe("boot: data phase of %llu bytes done, status %llu",
                          phase.next - phase.start, phase.status));
  respond(boot::genericResponse(phase.status, command::WriteMemory), AfterAck::Nothing, now);
}

Bootloader::Event Bootloader::afterDataPacket() {
  const FaultSwitches& faults = context_.config.faults;
  const std::uint64_t received = context_.counters.dataPackets;
  // The packet that reaches a threshold has already been answered: with muteAfter at 5, the fifth
  // still gets its reply and silence begins afterwards. Vanish is tested first and wins if both
  // are due.
  if (faults.vanishAfter && received >= *faults.vanishAfter) {
    context_.trace("boot: the unit vanishes from the line (fault switch)");
    return Event::Vanish;
  }
  if (faults.muteAfter && received >= *faults.muteAfter) {
    context_.trace("boot: the unit stops answering (fault switch)");
    silent_ = true;
  }
  return Event::None;
}

// Every outgoing packet passes through here, resends included, so each one gets its own fresh
// noise in front.
void Bootloader::send(std::span<const std::uint8_t> packet) {
  for (std::size_t i = 0; i < context_.config.faults.noiseBytes; ++i) {
    // Noise never holds the start byte, so it cannot pass for a packet.
    std::uint8_t noise = 0;
    do {
      noise = static_cast<std::uint8_t>(context_.random() & 0xFFU);
    } while (noise == boot::kStartByte);
    context_.output.push_back(noise);
  }
  context_.emit(packet);
}

// Only one response can be outstanding, as a new one replaces the record of the old. The packet is
// sent before it is moved into that record, which keeps it for resends.
void Bootloader::respond(Bytes packet, AfterAck then, SimTime now) {
  send(packet);
  awaited_ = AwaitedAck{std::move(packet), now + context_.config.ackTimeout, 0, then};
}

// Needs a pending response. The bytes and the follow-up step stay the same, while the timeout
// starts afresh.
void Bootloader::resendAwaited(SimTime now) {
  ++context_.counters.responsesResent;
  ++awaited_->resends;
  awaited_->deadline = now + context_.config.ackTimeout;
  send(awaited_->packet);
}

Bootloader::Event Bootloader::settle(SimTime now) {
  const AfterAck then = awaited_->then;
  // Cleared before the follow-up step because finishDataPhase and sendReadData call respond, which
  // fills awaited_ again; clearing it afterwards would lose the new response.
  awaited_.reset();
  switch (then) {
    case AfterAck::Nothing:
      return Event::None;
    case AfterAck::FinishEmptyWrite:
      finishDataPhase(now);
      return Event::None;
    case AfterAck::Reboot:
      return Event::Reset;
    case AfterAck::SendReadData:
      sendReadData(now);
      return Event::None;
  }
  return Event::None;
}

}  // namespace sim

// The unit's serial bootloader: the packet protocol of the Kinetis bootloader over the flash
// model, with the host's acknowledgements, resends and the fault switches.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "sim/BootPackets.h"
#include "sim/PacketFramer.h"
#include "sim/SimClock.h"
#include "sim/UnitContext.h"

namespace sim {

class Bootloader {
 public:
  explicit Bootloader(const UnitContext& context);

  enum class Event {
    None,
    Reset,   // the Reset command is answered: reboot into the application
    Vanish,  // the vanish fault struck: the line is to be closed
  };

  Event receive(std::span<const std::uint8_t> bytes, SimTime now);
  Event advance(SimTime now);
  std::optional<SimTime> deadline() const;

  // A WriteMemory to the application base has completed without error since the last erase of
  // the application area.
  bool imageWritten() const { return imageWritten_; }
  bool silent() const { return silent_; }

 private:
  // What happens once the host has acknowledged a response (or failed to).
  enum class AfterAck {
    Nothing,
    FinishEmptyWrite,
    Reboot,
    SendReadData,  // the next packet of a read-back, or its final response
  };

  struct AwaitedAck {
    Bytes packet;
    SimTime deadline;
    unsigned resends = 0;
    AfterAck then = AfterAck::Nothing;
  };

  struct DataPhase {
    std::uint32_t start = 0;
    std::uint32_t next = 0;
    std::uint32_t remaining = 0;
    std::uint32_t status = 0;
    std::uint64_t accepted = 0;
    bool abortedCurrent = false;  // the AckAbort fault already refused the packet now due
  };

  // ReadMemory's data phase, from the unit to the host: one packet at a time, each sent once the
  // host has acknowledged the one before.
  struct ReadPhase {
    std::uint32_t next = 0;
    std::uint32_t remaining = 0;
  };

  // A packet the unit refused on purpose or found damaged; the next one like it is a resend.
  struct Refused {
    boot::PacketType type = boot::PacketType::Command;
    std::optional<Bytes> payload;
  };

  Event process(std::span<const std::uint8_t> bytes, SimTime now);
  Event onInput(const FramedInput& input, SimTime now);
  Event onShortPacket(boot::PacketType type, SimTime now);
  Event onFrame(const FramedInput& input, SimTime now);
  Event onCommand(std::span<const std::uint8_t> payload, SimTime now);
  Event onData(std::span<const std::uint8_t> payload, SimTime now);
  void execute(const boot::Command& command, SimTime now);
  void getProperty(const boot::Command& command, SimTime now);
  void securityDisable(const boot::Command& command, SimTime now);
  void eraseRegion(const boot::Command& command, SimTime now);
  void writeMemory(const boot::Command& command, SimTime now);
  void readMemory(const boot::Command& command, SimTime now);
  void sendReadData(SimTime now);
  void dropReadPhase();
  // Answers a command that this unit cannot carry out as sent (wrong parameters, unknown memory
  // or command) with `status`, and counts it among the protocol errors.
  void refuse(const boot::Command& command, std::uint32_t status, const std::string& why,
              SimTime now);
  // The region of a command that names one in the internal flash (two parameters, or three with
  // the memory identifier 0); any other command is refused and gives nothing.
  std::optional<boot::MemoryRegion> internalFlashRegion(const boot::Command& command,
                                                        SimTime now);
  void storeData(std::span<const std::uint8_t> payload);
  Bytes asStored(std::uint32_t address, std::span<const std::uint8_t> payload) const;
  void finishDataPhase(SimTime now);
  Event afterDataPacket();

  void send(std::span<const std::uint8_t> packet);
  void respond(Bytes packet, AfterAck then, SimTime now);
  void resendAwaited(SimTime now);
  Event settle(SimTime now);
  Event abandonAwaited(SimTime now);
  bool faultHits(const std::vector<PacketSelector>& selectors, PacketSelector::Kind kind,
                 std::uint8_t tag, std::uint64_t occurrence) const;

  const UnitContext& context_;
  PacketFramer framer_;
  bool secured_ = true;
  bool imageWritten_ = false;
  bool silent_ = false;
  std::optional<Refused> refused_;
  std::optional<AwaitedAck> awaited_;
  std::optional<DataPhase> phase_;
  std::optional<ReadPhase> readPhase_;
  // A slow erase: the response waits until `busyUntil_`, and bytes that come meanwhile queue up.
  std::optional<SimTime> busyUntil_;
  Bytes deferredResponse_;
  Bytes queuedInput_;
};

}  // namespace sim

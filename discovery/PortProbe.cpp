#include "discovery/PortProbe.h"

#include <array>

#include "discovery/AdviceLines.h"
#include "discovery/NmeaSentence.h"
#include "discovery/ProbeReplies.h"
#include "engine/BootPacket.h"
#include "platform/win32/PortAdvice.h"

namespace discovery {

std::optional<ProbeAnswer> ProbeSerialPort(int port) {
  auto line = ProbeLine::Open(port, kProbeTimeouts);
  if (!line) return std::nullopt;
  // Whatever the probe sets, a device that is no unit goes back as it was.
  line->LeaveAsFound();
  std::array<std::uint8_t, kProbeReadSize> buffer{};
  // A failed write leaves nothing to answer; the read then simply finds nothing.
  line->Write(engine::ShortPacket(engine::Ping));
  if (HasPingResponse(line->Read(buffer))) return ProbeAnswer{ProbeAnswer::Kind::PingResponse, {}};

  const auto* query = reinterpret_cast<const std::uint8_t*>(kVersionQuery.data());
  line->Write({query, kVersionQuery.size()});
  const auto reply = line->Read(buffer);
  if (reply.empty()) return std::nullopt;
  auto verReply = FindVerReply(reply);
  if (!verReply) return std::nullopt;
  return ProbeAnswer{ProbeAnswer::Kind::VerReply, std::move(*verReply)};
}

std::optional<std::string> ProbeFailureAdvice(int port) {
  auto device = win32::ModemManagerProbedDevice(PortDevicePath(port).c_str());
  if (!device) return std::nullopt;
  return ModemManagerAdviceLine(port, *device);
}

std::optional<std::string> UpgradeFailureAdvice(int port) {
  auto device = win32::ModemManagerProbedDevice(PortDevicePath(port).c_str());
  if (!device) return std::nullopt;
  return ModemManagerUpgradeAdviceLine(port, *device);
}

}  // namespace discovery

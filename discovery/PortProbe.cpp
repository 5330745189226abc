#include "discovery/PortProbe.h"

#include <array>

#include "discovery/AdviceLines.h"
#include "discovery/NmeaSentence.h"
#include "discovery/ProbeReplies.h"
#include "engine/BootPacket.h"
#include "platform/win32/PortAdvice.h"

namespace discovery {

ProbeFindings ExamineSerialPort(int port) {
  ProbeFindings findings;
  auto line = ProbeLine::Open(port, kProbeTimeouts);
  if (!line) {
    findings.openError = GetLastError();
    return findings;
  }
  findings.opened = true;
  // Whatever the probe sets, a device that is no unit goes back as it was.
  line->LeaveAsFound();
  std::array<std::uint8_t, kProbeReadSize> buffer{};
  // A failed write leaves nothing to answer; the read then simply finds nothing.
  line->Write(engine::ShortPacket(engine::Ping));
  if (HasPingResponse(line->Read(buffer))) {
    findings.answer = ProbeAnswer{ProbeAnswer::Kind::PingResponse, {}};
    return findings;
  }

  const auto* query = reinterpret_cast<const std::uint8_t*>(kVersionQuery.data());
  line->Write({query, kVersionQuery.size()});
  const auto reply = line->Read(buffer);
  if (auto verReply = FindVerReply(reply)) {
    findings.answer = ProbeAnswer{ProbeAnswer::Kind::VerReply, std::move(*verReply)};
  } else {
    findings.otherReply = FindAnyVerReply(reply);
  }
  return findings;
}

std::optional<ProbeAnswer> ProbeSerialPort(int port) { return ExamineSerialPort(port).answer; }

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

#include "discovery/BootloaderQuery.h"

#include <array>
#include <cctype>
#include <vector>

#include "discovery/ProbeLine.h"
#include "engine/BootPacket.h"
#include "engine/Response.h"

namespace discovery {
namespace {

// A read ends 20 ms after the last byte: the unit's answer is acknowledged at once, well within
// the time the unit waits for it before it sends the answer again.
constexpr COMMTIMEOUTS kPropertyTimeouts{20, 3, 2, 30, 50};

// Reads that bring nothing (each up to about 900 ms) before an answer is given up.
constexpr int kQuietReads = 1;

// The first GetPropertyResponse among the bytes, whole and with its CRC; empty without one.
std::span<const std::uint8_t> FindPropertyResponse(const std::vector<std::uint8_t>& bytes) {
  for (std::size_t i = 0; i + engine::kResponseSize <= bytes.size(); ++i) {
    if (bytes[i] != engine::kStartByte || bytes[i + 1] != engine::Command) continue;
    const std::span<const std::uint8_t> response(&bytes[i], engine::kResponseSize);
    if (engine::ResponseCrcOk(response) && engine::TagOf(response) == engine::GetPropertyResponse) {
      return response;
    }
  }
  return {};
}

std::optional<std::uint32_t> AskProperty(ProbeLine& line, std::uint32_t property) {
  engine::BootPacket area = engine::NewCommandArea();
  const auto parameters = engine::ParameterBytes(property);
  const std::int32_t size = engine::BuildCommandPacket(area, engine::GetProperty, 0,
                                                       parameters.data(), parameters.size());
  if (!line.Write({area.data(), static_cast<std::size_t>(size)})) return std::nullopt;
  std::vector<std::uint8_t> received;
  std::array<std::uint8_t, kProbeReadSize> buffer{};
  for (int quiet = 0; quiet < kQuietReads;) {
    const auto bytes = line.Read(buffer);
    if (bytes.empty()) {
      ++quiet;
      continue;
    }
    received.insert(received.end(), bytes.begin(), bytes.end());
    const auto response = FindPropertyResponse(received);
    if (response.empty()) continue;
    // The unit waits for this before it takes the next command.
    line.Write(engine::ShortPacket(engine::Ack));
    if (engine::StatusOf(response) != 0) return std::nullopt;
    return engine::Parameter2Of(response);
  }
  return std::nullopt;
}

}  // namespace

std::string BootloaderVersionText(std::uint32_t version) {
  const auto name = static_cast<unsigned char>(version >> 24);
  std::string text = std::isalpha(name) ? std::string(1, static_cast<char>(name)) : std::string();
  return text + std::to_string((version >> 16) & 0xFF) + "." + std::to_string((version >> 8) & 0xFF) +
         "." + std::to_string(version & 0xFF);
}

std::optional<BootloaderProperties> ReadBootloaderProperties(int port) {
  auto line = ProbeLine::Open(port, kPropertyTimeouts);
  if (!line) return std::nullopt;
  line->LeaveAsFound();
  BootloaderProperties properties;
  properties.version = AskProperty(*line, kPropertyCurrentVersion);
  properties.flashSize = AskProperty(*line, kPropertyFlashSize);
  properties.sectorSize = AskProperty(*line, kPropertySectorSize);
  if (const auto state = AskProperty(*line, kPropertyFlashSecurityState)) {
    properties.secured = *state != 0;
  }
  return properties;
}

}  // namespace discovery

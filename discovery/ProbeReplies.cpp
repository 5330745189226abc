#include "discovery/ProbeReplies.h"

#include "discovery/FieldSplitter.h"

namespace discovery {

bool HasPingResponse(std::span<const std::uint8_t> received) {
  for (std::size_t i = 0; i + 1 < received.size(); ++i) {
    if (received[i] == 0x5A && received[i + 1] == 0xA7) {
      return true;
    }
  }
  return false;
}

std::string CutVerReplyLine(std::string_view from_reply_start) {
  std::string_view line = from_reply_start.substr(0, kMaxVerReplyLine);
  if (const auto lf = line.find('\n'); lf != std::string_view::npos) {
    line = line.substr(0, lf + 1);
  }
  return std::string(line);
}

namespace {

// The received bytes as text, which ends at a zero byte, from "$AIVER," on; empty without it.
std::string_view FromVerReplyStart(std::span<const std::uint8_t> received) {
  std::string_view text(reinterpret_cast<const char*>(received.data()), received.size());
  text = text.substr(0, text.find('\0'));
  const auto start = text.find(kVerReplyStart);
  return start == std::string_view::npos ? std::string_view() : text.substr(start);
}

}  // namespace

std::optional<std::string> FindVerReply(std::span<const std::uint8_t> received) {
  const std::string_view text = FromVerReplyStart(received);
  if (text.empty() || text.find(kModel) == std::string_view::npos) return std::nullopt;
  return CutVerReplyLine(text);
}

std::optional<std::string> FindAnyVerReply(std::span<const std::uint8_t> received) {
  const std::string_view text = FromVerReplyStart(received);
  if (text.empty()) return std::nullopt;
  return CutVerReplyLine(text);
}

std::optional<std::string> VersionFromVerReply(const std::string& line, FieldSplitter& splitter) {
  // The line is read as text: a zero byte ends it for the count and the split alike.
  const char* text = line.c_str();
  if (!HasCommas(text, kVersionField)) {
    return std::nullopt;
  }
  std::optional<std::string_view> field = splitter.NextField(text, ",");
  for (int i = 1; i < kVersionField && field; ++i) {
    field = splitter.NextField(nullptr, ",");
  }
  // The fields refer into the caller's line, which may go away after this.
  splitter.Forget();
  if (!field) {
    return std::nullopt;
  }
  return std::string(field->substr(0, kMaxVersionLength));
}

}  // namespace discovery

// What the probe looks for in the bytes that one read returned: the bootloader's ping response,
// and the VER reply of a Q-317 running its application, with the version it reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "discovery/FieldSplitter.h"

namespace discovery {

constexpr std::string_view kVerReplyStart = "$AIVER,";
constexpr std::string_view kModel = "Q-317";
constexpr std::size_t kMaxVerReplyLine = 100;
constexpr int kVersionField = 10;
constexpr std::size_t kMaxVersionLength = 19;

// A byte 0x5A directly followed by 0xA7, both among the received bytes.
bool HasPingResponse(std::span<const std::uint8_t> received);

// The reply line: from the start of `from_reply_start` up to and including its first LF, at
// most 100 characters.
std::string CutVerReplyLine(std::string_view from_reply_start);

// The received bytes are read as text, which ends at a zero byte. When "$AIVER," occurs and
// "Q-317" stands somewhere behind it, the reply line that begins at "$AIVER,"; otherwise none.
std::optional<std::string> FindVerReply(std::span<const std::uint8_t> received);

// The reply line that begins at "$AIVER,", whatever model it names; none without one.
std::optional<std::string> FindAnyVerReply(std::span<const std::uint8_t> received);

// Field 10 of the reply line (between its ninth and tenth comma), with leading blanks dropped
// unless it is blank throughout, cut to 19 characters; none when the line has fewer than
// 10 commas. The fields are split with `splitter`, whose continuation is left cleared.
std::optional<std::string> VersionFromVerReply(const std::string& line, FieldSplitter& splitter);

}  // namespace discovery

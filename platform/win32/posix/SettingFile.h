// The layer's own setting files (the port map, the drive map): where they lie, and the reading
// of their lines with a report of every line that is left out.
#pragma once

#include <algorithm>
#include <cstddef>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace win32::posix {

// The file named by the layer's variable when it is set (set but empty: no file), else
// $XDG_CONFIG_HOME/korvel/<name>, else ~/.config/korvel/<name>; empty when there is none. Each
// argument is a variable's value, null when unset; an empty XDG_CONFIG_HOME counts as unset, as
// the XDG rules say.
std::string SettingFilePath(const char* variable, const char* xdgConfigHome, const char* home,
                            std::string_view name);

// A map file is a few dozen short lines; more than this is no map (/dev/zero named as one would
// otherwise be read until memory runs out).
inline constexpr std::size_t kMaxSettingFileSize = 64 * 1024;

// The whole text of a setting file, or why it was not read: not at all when it is missing (the
// usual case, with no problem to report), not a regular file (a FIFO, a device) or larger than
// `limit` bytes. The problem names the file in printable form.
struct SettingFileText {
  std::optional<std::string> text;
  std::string problem;
};
SettingFileText ReadSettingFile(const std::string& file, std::size_t limit = kMaxSettingFileSize);

// One line of a setting file: an entry, nothing (blank or comment), or why it is refused.
template <class Entry>
struct SettingLine {
  std::optional<Entry> entry;
  std::string problem;
};

// Reads every line with `parse` (std::string_view → SettingLine<Entry>). A refused line, and an
// entry whose key (`keyOf`) an earlier entry already holds, is reported on diagnostics as
// "<source>:<line>: <reason>; line ignored" and left out; `describe` names a key in that report.
template <class Entry, class Parse, class KeyOf, class Describe>
std::vector<Entry> ReadSettingLines(std::istream& in, const std::string& source,
                                    std::ostream& diagnostics, Parse parse, KeyOf keyOf,
                                    Describe describe) {
  std::vector<Entry> entries;
  std::string line;
  for (int lineNumber = 1; std::getline(in, line); ++lineNumber) {
    SettingLine<Entry> result = parse(std::string_view(line));
    const std::string where = source + ":" + std::to_string(lineNumber) + ": ";
    if (!result.problem.empty()) {
      diagnostics << where << result.problem << "; line ignored\n";
      continue;
    }
    if (!result.entry) continue;
    const auto key = keyOf(*result.entry);
    auto sameKey = [&](const Entry& e) { return keyOf(e) == key; };
    if (std::any_of(entries.begin(), entries.end(), sameKey)) {
      diagnostics << where << describe(*result.entry) << " is already mapped; line ignored\n";
      continue;
    }
    entries.push_back(std::move(*result.entry));
  }
  return entries;
}

}  // namespace win32::posix

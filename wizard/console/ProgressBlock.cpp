#include "wizard/console/ProgressBlock.h"

#include <algorithm>
#include <optional>

namespace {

constexpr int kPlainNameWidth = 22;
constexpr int kPlainBarCells = 20;
constexpr int kLongestBar = 30;
constexpr int kShortestBar = 6;
constexpr int kLongestName = 24;
// Room kept for what a unit does: "waiting for the bootloader", "asking for its new version".
constexpr int kActivityRoom = 26;
constexpr int kNarrowest = 10;

String Padded(String text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

String Bar(int percent, int cells) {
  const int filled = std::clamp(percent, 0, 100) * cells / 100;
  return "[" + String(static_cast<std::size_t>(filled), '#') +
         String(static_cast<std::size_t>(cells - filled), '.') + "]";
}

String Percent(int percent) {
  const String number = std::to_string(std::clamp(percent, 0, 100)) + "%";
  return String(4 - number.size(), ' ') + number;
}

String UnitLine(const TBlockUnit& unit, std::size_t nameWidth, int barCells) {
  String line = Padded(unit.Name, nameWidth);
  if (barCells > 0) line += " " + Bar(unit.Percent, barCells);
  line += " " + Percent(unit.Percent) + "  " + unit.Activity;
  return unit.ReadBack ? line + " " + std::to_string(*unit.ReadBack) + "%" : line;
}

String CountLine(std::size_t more, std::size_t running) {
  return "... and " + std::to_string(more) + " more: " + std::to_string(running) + " running, " +
         std::to_string(more - running) + " done";
}

}  // namespace

String PlainUnitLine(const TBlockUnit& Unit) {
  return UnitLine(Unit, kPlainNameWidth, kPlainBarCells);
}

std::vector<String> LayOutBlock(const std::vector<TBlockUnit>& Units, TTerminalSize Size) {
  const auto columns = static_cast<std::size_t>(std::max(Size.Columns - 1, kNarrowest));
  const auto rows = static_cast<std::size_t>(std::max(Size.Rows - 1, 1));
  std::vector<const TBlockUnit*> shown;
  for (const TBlockUnit& unit : Units) shown.push_back(&unit);
  std::optional<String> count;
  if (shown.size() > rows) {
    shown.clear();
    for (const TBlockUnit& unit : Units) {
      if (unit.Running && shown.size() + 1 < rows) shown.push_back(&unit);
    }
    const auto running = static_cast<std::size_t>(
        std::count_if(Units.begin(), Units.end(), [](const TBlockUnit& unit) { return unit.Running; }));
    count = CountLine(Units.size() - shown.size(), running - shown.size());
  }
  std::size_t nameWidth = 0;
  for (const TBlockUnit* unit : shown) nameWidth = std::max(nameWidth, unit->Name.size());
  nameWidth = std::min<std::size_t>(nameWidth, kLongestName);
  const int room = static_cast<int>(columns) - static_cast<int>(nameWidth) - 10 - kActivityRoom;
  const int barCells = room < kShortestBar ? 0 : std::min(room, kLongestBar);
  std::vector<String> lines;
  for (const TBlockUnit* unit : shown) lines.push_back(UnitLine(*unit, nameWidth, barCells));
  if (count) lines.push_back(*count);
  for (String& line : lines) line = line.substr(0, columns);
  return lines;
}

int RowsTaken(const std::vector<String>& Lines, int Columns) {
  const auto width = static_cast<std::size_t>(std::max(Columns, 1));
  int rows = 0;
  for (const String& line : Lines) {
    rows += line.empty() ? 1 : static_cast<int>((line.size() + width - 1) / width);
  }
  return rows;
}

// The progress lines laid out for a terminal: none reaches the last column, the block leaves a
// row below it, and a block that does not fit shows the units still running and a count.
#include "wizard/console/ProgressBlock.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TBlockUnit Unit(int com, int percent, const char* activity, bool running = true) {
  return {"COM" + std::to_string(com) + " 3170000" + std::to_string(com), percent, activity,
          std::nullopt, running};
}

std::vector<TBlockUnit> Units(int count, int done = 0) {
  std::vector<TBlockUnit> units;
  for (int i = 0; i < count; ++i) {
    const bool running = i >= done;
    units.push_back(Unit(10 + i, running ? 45 : 100, running ? "writing" : "upgraded", running));
  }
  return units;
}

TEST(ProgressBlock, OnAWideTerminalEachUnitHasALineWithItsBar) {
  const auto lines = LayOutBlock(Units(3), {120, 40});
  ASSERT_EQ(lines.size(), 3u);
  for (const String& line : lines) {
    EXPECT_LT(line.size(), 120u) << line;
    EXPECT_NE(line.find("[#############....."), String::npos) << line;
    EXPECT_TRUE(line.ends_with("  45%  writing")) << line;
  }
  EXPECT_TRUE(lines[0].starts_with("COM10 317000010 ["));
}

TEST(ProgressBlock, TheReadBackHasItsShareBesideTheBar) {
  TBlockUnit unit = Unit(7, 100, "verifying");
  unit.ReadBack = 35;
  const auto lines = LayOutBlock({unit}, {120, 40});
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].ends_with("] 100%  verifying 35%")) << lines[0];
}

TEST(ProgressBlock, OnANarrowTerminalTheBarGivesWayAndNoLineWraps) {
  TBlockUnit waiting = Unit(10, 0, "waiting for the bootloader");
  const auto lines = LayOutBlock({waiting}, {40, 10});
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], String("COM10 317000010   0%  waiting for the b"));
  EXPECT_EQ(lines[0].size(), 39u);
}

TEST(ProgressBlock, ABlockThatDoesNotFitShowsTheRunningUnitsAndCountsTheRest) {
  // 12 units, 4 of them done, on 10 rows: 8 running lines and one count, one row left free.
  const auto lines = LayOutBlock(Units(12, 4), {40, 10});
  ASSERT_EQ(lines.size(), 9u);
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_TRUE(lines[i].starts_with("COM" + std::to_string(14 + i) + " ")) << lines[i];
    EXPECT_NE(lines[i].find("writing"), String::npos) << lines[i];
  }
  EXPECT_EQ(lines[8], String("... and 4 more: 0 running, 4 done"));
  // More running units than rows: the rest of them are counted as running.
  const auto crowded = LayOutBlock(Units(12), {40, 5});
  ASSERT_EQ(crowded.size(), 4u);
  EXPECT_EQ(crowded[3], String("... and 9 more: 9 running, 0 done"));
}

TEST(ProgressBlock, ABlockThatFitsShowsTheUnitsThatAreDoneToo) {
  const auto lines = LayOutBlock(Units(4, 2), {80, 24});
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_NE(lines[0].find("100%  upgraded"), String::npos) << lines[0];
}

TEST(ProgressBlock, PlainLinesKeepTheirWidthWhateverTheTerminal) {
  EXPECT_EQ(PlainUnitLine(Unit(9, 50, "writing")),
            String("COM9 31700009          [##########..........]  50%  writing"));
}

TEST(ProgressBlock, RowsTakenCountsTheRowsOfLinesWrappedAnew) {
  const std::vector<String> lines{String(100, 'x'), "", String(40, 'y')};
  EXPECT_EQ(RowsTaken(lines, 120), 3);
  EXPECT_EQ(RowsTaken(lines, 40), 3 + 1 + 1);
  EXPECT_EQ(RowsTaken(lines, 39), 3 + 1 + 2);
}

}  // namespace

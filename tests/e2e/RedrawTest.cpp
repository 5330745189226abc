// The batch's progress lines on a terminal (a pseudo-terminal of a given size), as a terminal
// that wraps lines anew when it is resized shows them: no line reaches the last column, the
// block of lines never takes more rows than the screen has (less the cursor's), a block that does
// not fit counts the units it does not show, a new size is drawn for at once, and when the run
// is over no copy of the block is left anywhere, in the scrollback neither.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/ConsoleFixture.h"
#include "tests/e2e/ScreenModel.h"

namespace e2e {
namespace {

struct RedrawCase {
  const char* name;
  TerminalSize size;
  int units;
  std::optional<TerminalSize> resized;  // the size it gets once the units write
};

void PrintTo(const RedrawCase& redraw, std::ostream* out) { *out << redraw.name; }

bool IsProgressLine(const std::string& line) {
  return line.find("%  ") != std::string::npos || line.starts_with("... and ");
}

// The lines the program wrote between line ends, without the sequences that move the cursor.
std::vector<std::string> WrittenLines(const std::string& output) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < output.size(); ++i) {
    const char c = output[i];
    if (c == '\033') {
      while (i < output.size() && !std::isalpha(static_cast<unsigned char>(output[i]))) ++i;
      continue;
    }
    if (c == '\r') continue;
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
      continue;
    }
    line.push_back(c);
  }
  return lines;
}

class Redraw : public Console, public ::testing::WithParamInterface<RedrawCase> {};

TEST_P(Redraw, FitsTheTerminalAndLeavesNoCopyBehind) {
  const RedrawCase& redraw = GetParam();
  // The units wait 4 s for their bootloader (the first ping finds them still restarting): the
  // lines do not change meanwhile, so only the new size can draw them again.
  std::vector<std::vector<std::string>> units(static_cast<std::size_t>(redraw.units),
                                              {"--baud=115200", "--reboot-ms=3000"});
  StartSimulators(units);
  CliSetup setup;
  setup.terminal = redraw.size;
  CliProcess cli(WithFolder({"--all", "-y", "--verify"}), PortMap().string(), setup);
  ScreenModel screen(redraw.size.columns, redraw.size.rows);
  TerminalSize size = redraw.size;
  std::size_t fed = 0;
  std::size_t mostRows = 0;
  const auto feed = [&] {
    screen.Feed(std::string_view(cli.Output()).substr(fed));
    fed = cli.Output().size();
    std::size_t rows = 0;
    for (const std::string& row : screen.Screen()) rows += IsProgressLine(row) ? 1 : 0;
    mostRows = std::max(mostRows, rows);
  };
  ASSERT_TRUE(cli.WaitFor("waiting for the", 30s)) << cli.Output();
  feed();
  std::size_t resizedAt = 0;
  if (redraw.resized) {
    size = *redraw.resized;
    screen.Resize(size.columns, size.rows);
    resizedAt = cli.Output().size();
    cli.Resize(size);
    const auto drawnAnew = [&] {
      for (const std::string& line : WrittenLines(cli.Output().substr(resizedAt))) {
        if (IsProgressLine(line) && line.size() < size.columns) return true;
      }
      return false;
    };
    const auto deadline = std::chrono::steady_clock::now() + 1500ms;
    while (!drawnAnew() && std::chrono::steady_clock::now() < deadline) cli.WaitFor("\n", 100ms);
    EXPECT_TRUE(drawnAnew()) << "the lines were not drawn again for the new size";
  }
  while (cli.WaitFor("\n", 60s)) feed();
  const Finished finished = cli.Wait(60s);
  feed();
  EXPECT_EQ(finished.status, 0) << finished.output;
  EXPECT_LT(mostRows, static_cast<std::size_t>(std::min(redraw.size.rows, size.rows)))
      << "the block took every row of the screen";

  // Every progress line fits its terminal; after the new size, the new one.
  bool counted = false;
  const std::vector<std::string> before = WrittenLines(finished.output.substr(0, resizedAt));
  const std::vector<std::string> after = WrittenLines(finished.output.substr(resizedAt));
  for (const std::string& line : before) {
    if (IsProgressLine(line)) {
      EXPECT_LT(line.size(), redraw.size.columns) << line;
    }
  }
  bool redrawnForTheNewSize = false;
  for (const std::string& line : after) {
    if (!IsProgressLine(line)) continue;
    counted = counted || line.starts_with("... and ");
    // The lines drawn before the program heard of the new size may still be as wide as before.
    if (line.size() < size.columns) redrawnForTheNewSize = true;
    if (redrawnForTheNewSize) {
      EXPECT_LT(line.size(), size.columns) << line;
    }
  }
  EXPECT_TRUE(redrawnForTheNewSize);
  for (const std::string& line : before) counted = counted || line.starts_with("... and ");
  EXPECT_EQ(counted, static_cast<std::size_t>(redraw.units) >= redraw.size.rows)
      << "a block that does not fit counts the units it leaves out";

  // What the terminal holds at the end: each unit found once, its summary once, and no line of
  // the block, in the scrollback neither.
  std::string text;
  for (const std::string& line : screen.Lines()) {
    EXPECT_FALSE(IsProgressLine(line)) << "a copy of the block was left: " << line;
    text += line + "\n";
  }
  for (int unit = 0; unit < redraw.units; ++unit) {
    const int com = kFirstCom + unit;
    const std::string name = "COM" + std::to_string(com) + " " + SerialNumber(com);
    EXPECT_EQ(Occurrences(text, name + ": Q-317, firmware 1.0.0"), 1u) << text;
    EXPECT_EQ(Occurrences(text, name + ": upgraded from 1.0.0 to 1.1.0, verified"), 1u) << text;
  }
  for (std::size_t unit = 0; unit < simulators_.size(); ++unit) EXPECT_EQ(Verdict(unit).match, true);
}

INSTANTIATE_TEST_SUITE_P(
    E2e, Redraw,
    ::testing::Values(RedrawCase{"Wide", {120, 40}, 3, TerminalSize{40, 10}},
                      RedrawCase{"NarrowWithMoreUnitsThanRows", {40, 10}, 12, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e

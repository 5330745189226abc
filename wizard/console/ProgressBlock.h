// The progress lines of a batch, one per unit (its name, a bar, the percentage, what it does),
// laid out for the terminal they are drawn on: no line reaches the last column, so none wraps,
// and the block leaves a row free below it, so that it can always be redrawn in place. A block
// that does not fit shows the units still running and one line that counts the rest.
#pragma once

#include <optional>
#include <vector>

#include "platform/vcl/System.h"
#include "platform/vcl/terminal/TerminalOutput.h"

struct TBlockUnit {
  String Name;      // "COM7 317000001"
  int Percent = 0;  // the share of the image written
  String Activity;  // what it does now: "writing", "verifying", "upgraded"
  std::optional<int> ReadBack;  // while it verifies: the share read back, shown after it
  bool Running = true;
};

// A line as plain output writes it, with no terminal to fit.
String PlainUnitLine(const TBlockUnit& Unit);

// The block's lines for a terminal of `Size`.
std::vector<String> LayOutBlock(const std::vector<TBlockUnit>& Units, TTerminalSize Size);

// The rows that `Lines`, each written on a row of its own, take on a terminal `Columns` wide
// that wraps them anew (as tmux and most terminals do when they are made narrower).
int RowsTaken(const std::vector<String>& Lines, int Columns);

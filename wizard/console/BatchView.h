// What a batch shows on the terminal: one progress line per unit (port, serial number, bar,
// percent, what it does), redrawn in place with cursor movements when the output is a terminal;
// elsewhere a plain line whenever a unit starts something new or passes another tenth of it.
// Messages go above the progress lines; a question takes the screen while it waits.
#pragma once

#include <optional>
#include <vector>

#include "platform/vcl/System.h"
#include "platform/vcl/terminal/TerminalOutput.h"
#include "wizard/console/UnitBatch.h"

class TBatchView {
 public:
  // Writes to the file descriptor `OutputFd`. `Redraw` chooses the lines redrawn in place;
  // without it, when the output is a terminal.
  TBatchView(int OutputFd, const TUnitBatch& Batch, std::optional<bool> Redraw = std::nullopt);

  // A message, above the progress lines (unit names and texts from outside are made printable).
  void Message(const String& Text);
  // A unit's progress changed: a plain line, or (redrawn) the lines at the next Refresh.
  void Progress(const TUnitBatch::TUnit& Unit);
  // Draws the lines again if a unit changed since they were drawn.
  void Refresh();
  // A question waits for its answer at the end of the screen. Release ends it and draws the
  // lines again; `LineEnded` says that the typed answer's line end (the terminal's echo) has
  // ended the question's line already.
  void Ask(const String& Question);
  void Release(bool LineEnded);
  // The lines are over: they leave the screen (redrawn) for the summary.
  void Close();

  // The line of the summary for one unit, and the last line of all.
  static String SummaryLine(const TUnitRecord& Record);
  static String Total(const TUnitBatch& Batch);

 private:
  String LineOf(const TUnitBatch::TUnit& Unit) const;
  void Put(const String& bytes);
  void Clear();
  void Draw();

  TTerminalOutput out_;
  const TUnitBatch& batch_;
  bool redraw_;
  int drawn_ = 0;                   // progress lines on the screen now
  std::optional<String> question_;  // the question that waits for its answer
  bool closed_ = false;
  bool stale_ = false;  // a unit changed since the lines were drawn
  // What the plain lines last said of each unit: its activity and tenth.
  std::vector<std::pair<String, int>> said_;
};

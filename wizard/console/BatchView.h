// What a batch shows people: one progress line per unit, redrawn in place when the output is a
// terminal (laid out for its size, and again whenever it changes); elsewhere a plain line
// whenever a unit starts something new or passes another tenth of it. Messages go above the
// progress lines; a question takes the screen while it waits. Quiet, only the lines that matter
// afterwards are written: the summaries and the errors.
#pragma once

#include <optional>
#include <tuple>
#include <vector>

#include "platform/vcl/System.h"
#include "platform/vcl/terminal/TerminalOutput.h"
#include "wizard/console/ProgressBlock.h"
#include "wizard/console/UnitBatch.h"

class TBatchView {
 public:
  struct TOptions {
    // The lines redrawn in place; without it, when the output is a terminal.
    std::optional<bool> Redraw;
    bool Quiet = false;
    // A unit's line leaves the block when it is done (its summary says how it ended).
    bool DoneUnitsLeave = false;
  };

  TBatchView(int OutputFd, const TUnitBatch& Batch, TOptions Options);

  // A message, above the progress lines (unit names and texts from outside are made printable);
  // none when quiet.
  void Message(const String& Text);
  // A summary or an error: written also when quiet.
  void Important(const String& Text);
  // A unit's progress changed: a plain line, or (redrawn) the lines at the next Refresh.
  void Progress(const TUnitBatch::TUnit& Unit);
  // Draws the lines again if a unit changed since they were drawn.
  void Refresh();
  // The terminal has a new size: the lines are drawn again for it.
  void Resized();
  // A question waits for its answer at the end of the screen. Release ends it and draws the
  // lines again; `LineEnded` says that the typed answer's line end (the terminal's echo) has
  // ended the question's line already.
  void Ask(const String& Question);
  void Release(bool LineEnded);
  // The lines are over: they leave the screen (redrawn) for the summary.
  void Close();

 private:
  std::vector<TBlockUnit> BlockUnits() const;
  TTerminalSize Size() const;
  void Put(const String& bytes);
  void Write(const String& text);
  void Clear();
  void Draw();

  TTerminalOutput out_;
  const TUnitBatch& batch_;
  TOptions options_;
  bool redraw_;
  std::vector<String> drawn_;  // the progress lines on the screen now
  int drawnColumns_ = 0;       // the terminal's width when they were drawn
  std::optional<String> question_;  // the question that waits for its answer
  bool closed_ = false;
  bool stale_ = false;  // a unit changed since the lines were drawn
  // What the plain lines last said of each unit: its activity, and the tenths written and read
  // back.
  std::vector<std::tuple<String, int, int>> said_;
};

// One unit's block line: its name, the share written, what it does.
TBlockUnit BlockUnitOf(const TUnitBatch::TUnit& Unit);

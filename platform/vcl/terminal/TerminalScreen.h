// What the terminal backend writes: lines of text, one progress bar and prompts, on one output
// (a terminal or a pipe). On a terminal the bar is a single line redrawn in place with \r and
// kept below the text, as wide as the terminal lets it be without wrapping; elsewhere every new
// percentage (or note) is a plain line of its own. A question
// that waits for its answer stays the last line: text that comes meanwhile is written above it.
//
// Texts can come from outside (a unit's version reply): control characters are shown as '?', so
// nothing that a device sends can move the cursor or change the terminal. An output that
// fails (TTerminalOutput) takes nothing more.
#pragma once

#include <optional>

#include "platform/vcl/System.h"
#include "platform/vcl/terminal/TerminalOutput.h"

class TTerminalScreen {
 public:
  // `Redraw` chooses the in-place bar; without it, when `OutputFd` is a terminal.
  explicit TTerminalScreen(int OutputFd, std::optional<bool> Redraw = std::nullopt);

  bool Redraws() const noexcept { return redraw_; }

  // One line per line of Text (split at line breaks).
  void WriteLine(const String& Text);
  // Shows Percent (clamped to 0..100) on the bar, unless it shows it already.
  void DrawProgress(int Percent);
  // A few words after the bar's percentage ("verifying 35%"); empty: none.
  void SetProgressNote(const String& Note);
  // The bar is over: a redrawn one leaves the screen, and later percentages draw nothing.
  void StopProgress();
  // A question that waits for an answer at the end of its line; replaces an open one.
  void WritePrompt(const String& Text);
  // The question is answered. `Echo` ends its line (the answer, where the terminal did not show
  // what was typed); empty when the terminal's echo of the typed line already ended it.
  void AnswerPrompt(const String& Echo);

  // Characters that may reach the terminal: control characters become '?'.
  static String Printable(const String& Text);

 private:
  void Put(const String& bytes);
  void ClearBar();
  void RestoreBar();
  String Bar() const;

  TTerminalOutput output_;
  bool redraw_;
  std::optional<int> percent_;  // the bar's value, once drawn
  String note_;
  bool barOnScreen_ = false;    // the redrawn bar is the cursor's line
  bool barStopped_ = false;
  std::optional<String> prompt_;  // the open question, the cursor at its end
};

#include "platform/vcl/terminal/TerminalScreen.h"

#include <algorithm>

namespace {

constexpr int kBarCells = 40;
constexpr int kFewestBarCells = 5;
constexpr const char* kClearLine = "\r\033[K";

// The lines of a text, split at CR LF, LF or CR, each ended by LF.
String Lines(const String& text) {
  String lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find_first_of("\r\n", start);
    const std::size_t length = end == String::npos ? String::npos : end - start;
    lines += TTerminalScreen::Printable(text.substr(start, length)) + "\n";
    if (end == String::npos) return lines;
    start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
}

}  // namespace

TTerminalScreen::TTerminalScreen(int OutputFd, std::optional<bool> Redraw)
    : output_(OutputFd), redraw_(Redraw.value_or(output_.IsTerminal())) {}

String TTerminalScreen::Printable(const String& Text) {
  String shown = Text;
  for (char& c : shown) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  return shown;
}

void TTerminalScreen::WriteLine(const String& Text) {
  ClearBar();
  if (prompt_) Put("\n");
  Put(Lines(Text));
  if (prompt_) {
    Put(Printable(*prompt_));
    return;
  }
  RestoreBar();
}

void TTerminalScreen::DrawProgress(int Percent) {
  const int value = std::clamp(Percent, 0, 100);
  if (barStopped_ || percent_ == value) return;
  percent_ = value;
  if (!redraw_) {
    WriteLine(Bar());
    return;
  }
  if (prompt_) return;  // drawn again once the question is answered
  Put(String(kClearLine) + Bar());
  barOnScreen_ = true;
}

void TTerminalScreen::SetProgressNote(const String& Note) {
  const String note = Printable(Note);
  if (barStopped_ || note == note_) return;
  note_ = note;
  if (!percent_) return;
  if (!redraw_) {
    WriteLine(Bar());
    return;
  }
  if (prompt_) return;
  Put(String(kClearLine) + Bar());
  barOnScreen_ = true;
}

void TTerminalScreen::StopProgress() {
  ClearBar();
  barStopped_ = true;
}

void TTerminalScreen::WritePrompt(const String& Text) {
  ClearBar();
  if (prompt_) Put("\n");
  prompt_ = Text;
  Put(Printable(Text));
}

void TTerminalScreen::AnswerPrompt(const String& Echo) {
  if (!prompt_) return;
  prompt_.reset();
  if (!Echo.empty()) Put(Printable(Echo) + "\n");
  RestoreBar();
}

void TTerminalScreen::Put(const String& bytes) { output_.Write(bytes); }

void TTerminalScreen::ClearBar() {
  if (!barOnScreen_) return;
  Put(kClearLine);
  barOnScreen_ = false;
}

void TTerminalScreen::RestoreBar() {
  if (!redraw_ || !percent_ || prompt_ || barStopped_) return;
  Put(Bar());
  barOnScreen_ = true;
}

// On a terminal the line stays short of its last column, so that it never wraps and \r always
// returns to its start.
String TTerminalScreen::Bar() const {
  const int value = percent_.value_or(0);
  const String number = std::to_string(value) + "%";
  const String text = String(4 - number.size(), ' ') + number + (note_.empty() ? "" : "  " + note_);
  int cells = kBarCells;
  std::optional<int> columns;
  if (redraw_) {
    if (const auto size = output_.Size()) columns = size->Columns;
  }
  if (columns) cells = std::min(kBarCells, *columns - 1 - 3 - static_cast<int>(text.size()));
  String line = text;
  if (cells >= kFewestBarCells) {
    const int filled = value * cells / 100;
    line = "[" + String(static_cast<std::size_t>(filled), '#') +
           String(static_cast<std::size_t>(cells - filled), '.') + "] " + text;
  }
  if (columns) line = line.substr(0, static_cast<std::size_t>(std::max(*columns - 1, 1)));
  return line;
}

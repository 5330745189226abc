#include "platform/vcl/terminal/TerminalScreen.h"

#include <algorithm>

namespace {

constexpr int kBarCells = 40;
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

String TTerminalScreen::Bar() const {
  const int value = percent_.value_or(0);
  const int filled = value * kBarCells / 100;
  const String number = std::to_string(value) + "%";
  return "[" + String(static_cast<std::size_t>(filled), '#') +
         String(static_cast<std::size_t>(kBarCells - filled), '.') + "] " +
         String(4 - number.size(), ' ') + number;
}

#include "wizard/console/BatchView.h"

#include <algorithm>

#include "platform/vcl/terminal/TerminalScreen.h"

namespace {

constexpr int kBarCells = 20;
constexpr std::size_t kNameWidth = 22;

String Padded(String text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

String Bar(int percent) {
  const int filled = std::clamp(percent, 0, 100) * kBarCells / 100;
  return "[" + String(static_cast<std::size_t>(filled), '#') +
         String(static_cast<std::size_t>(kBarCells - filled), '.') + "]";
}

String Percent(int percent) {
  const String number = std::to_string(std::clamp(percent, 0, 100)) + "%";
  return String(4 - number.size(), ' ') + number;
}

}  // namespace

TBatchView::TBatchView(int OutputFd, const TUnitBatch& Batch, std::optional<bool> Redraw)
    : out_(OutputFd), batch_(Batch), redraw_(Redraw.value_or(out_.IsTerminal())) {}

// At once: the terminal backend writes to the same output unbuffered.
void TBatchView::Put(const String& bytes) { out_.Write(bytes); }

String TBatchView::LineOf(const TUnitBatch::TUnit& Unit) const {
  const int percent = TUnitBatch::PercentOf(Unit);
  return Padded(UnitName(Unit.Record), kNameWidth) + " " + Bar(percent) + " " + Percent(percent) +
         "  " + TUnitBatch::ActivityOf(Unit);
}

void TBatchView::Clear() {
  if (drawn_ == 0) return;
  Put("\r\033[" + std::to_string(drawn_) + "A\033[J");
  drawn_ = 0;
}

void TBatchView::Draw() {
  if (!redraw_ || question_ || closed_) return;
  String lines;
  for (const auto& unit : batch_.Units()) lines += LineOf(*unit) + "\n";
  Put(lines);
  drawn_ = static_cast<int>(batch_.Units().size());
  stale_ = false;
}

void TBatchView::Message(const String& Text) {
  const String line = TTerminalScreen::Printable(Text);
  // On a terminal an open question stays the last line: the message goes above it.
  if (question_ && redraw_) {
    Put("\n" + line + "\n" + *question_);
    return;
  }
  Clear();
  Put(line + "\n");
  Draw();
}

void TBatchView::Progress(const TUnitBatch::TUnit& Unit) {
  if (redraw_) {
    stale_ = true;
    return;
  }
  const auto& units = batch_.Units();
  const auto index =
      static_cast<std::size_t>(std::find_if(units.begin(), units.end(),
                                            [&](const auto& unit) { return unit.get() == &Unit; }) -
                               units.begin());
  if (said_.size() < units.size()) said_.resize(units.size(), {String(), -1});
  const std::pair<String, int> now{TUnitBatch::ActivityOf(Unit), TUnitBatch::PercentOf(Unit) / 10};
  if (index >= said_.size() || said_[index] == now) return;
  said_[index] = now;
  Put(TTerminalScreen::Printable(LineOf(Unit)) + "\n");
}

void TBatchView::Refresh() {
  if (!stale_ || question_) return;
  Clear();
  Draw();
}

void TBatchView::Ask(const String& Question) {
  Clear();
  question_ = Question;
  // Elsewhere the plain lines go on below the question.
  Put(redraw_ ? Question : Question + "\n");
}

void TBatchView::Release(bool LineEnded) {
  if (question_ && redraw_ && !LineEnded) Put("\n");
  question_.reset();
  Draw();
}

void TBatchView::Close() {
  Clear();
  closed_ = true;
}

String TBatchView::SummaryLine(const TUnitRecord& Record) {
  String line = UnitName(Record) + ": ";
  switch (Record.Outcome) {
    case TUnitOutcome::Upgraded:
      line += "upgraded" + (Record.VersionBefore ? " from " + *Record.VersionBefore : String()) +
              " to " + Record.PackageVersion;
      if (Record.Verification == engine::ReadBackResult::Passed) line += ", verified";
      line += Record.VersionAfter ? "; it reports " + *Record.VersionAfter + " now"
                                  : String("; its new version could not be read");
      break;
    case TUnitOutcome::Failed:
      line += "FAILED: " + Record.Message;
      break;
    case TUnitOutcome::Stopped:
      line += "stopped: " + Record.Message;
      break;
    case TUnitOutcome::Declined:
      line += "not upgraded (not confirmed)";
      break;
    case TUnitOutcome::NotFound:
      line += "not found: " + Record.Message;
      break;
  }
  return TTerminalScreen::Printable(line);
}

String TBatchView::Total(const TUnitBatch& Batch) {
  const auto& units = Batch.Units();
  const auto upgraded = std::count_if(units.begin(), units.end(), [](const auto& unit) {
    return unit->Record.Outcome == TUnitOutcome::Upgraded;
  });
  return std::to_string(upgraded) + " of " + std::to_string(units.size()) +
         (units.size() == 1 ? " unit" : " units") + " upgraded.";
}

#include "wizard/console/BatchView.h"

#include <algorithm>

#include "platform/vcl/terminal/TerminalScreen.h"

namespace {

// A terminal that does not tell its size is taken for the classic one.
constexpr TTerminalSize kUsualSize{80, 24};

}  // namespace

TBlockUnit BlockUnitOf(const TUnitBatch::TUnit& Unit) {
  const bool verifying =
      Unit.Step == TUnitBatch::TUnit::TStep::Upgrading && Unit.Form->Stage == StageVerify;
  return {UnitName(Unit.Record), TUnitBatch::PercentOf(Unit), TUnitBatch::ActivityOf(Unit),
          verifying ? std::optional<int>(TUnitBatch::ReadBackPercentOf(Unit)) : std::nullopt,
          Unit.Step != TUnitBatch::TUnit::TStep::Done};
}

TBatchView::TBatchView(int OutputFd, const TUnitBatch& Batch, TOptions Options)
    : out_(OutputFd),
      batch_(Batch),
      options_(Options),
      redraw_(Options.Redraw.value_or(out_.IsTerminal())) {}

// At once: the terminal backend writes to the same output unbuffered.
void TBatchView::Put(const String& bytes) { out_.Write(bytes); }

TTerminalSize TBatchView::Size() const { return out_.Size().value_or(kUsualSize); }

std::vector<TBlockUnit> TBatchView::BlockUnits() const {
  std::vector<TBlockUnit> units;
  for (const auto& unit : batch_.Units()) {
    TBlockUnit line = BlockUnitOf(*unit);
    if (options_.DoneUnitsLeave && !line.Running) continue;
    line.Name = TTerminalScreen::Printable(line.Name);
    units.push_back(std::move(line));
  }
  return units;
}

// Back to the first row of the lines, which then go: lines made narrower by the terminal may
// have been wrapped onto more rows.
void TBatchView::Clear() {
  if (drawn_.empty()) return;
  const int columns = Size().Columns;
  const int rows = columns < drawnColumns_ ? RowsTaken(drawn_, columns)
                                           : static_cast<int>(drawn_.size());
  Put("\r\033[" + std::to_string(rows) + "A\033[J");
  drawn_.clear();
}

void TBatchView::Draw() {
  Clear();
  stale_ = false;
  if (!redraw_ || question_ || closed_) return;
  const TTerminalSize size = Size();
  drawn_ = LayOutBlock(BlockUnits(), size);
  drawnColumns_ = size.Columns;
  String lines;
  for (const String& line : drawn_) lines += line + "\n";
  Put(lines);
}

void TBatchView::Write(const String& text) {
  String lines;
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    lines += TTerminalScreen::Printable(text.substr(start, end - start)) + "\n";
    start = end + 1;
  }
  // On a terminal an open question stays the last line: the text goes above it.
  if (question_ && redraw_) {
    Put("\n" + lines + *question_);
    return;
  }
  Clear();
  Put(lines);
  Draw();
}

void TBatchView::Message(const String& Text) {
  if (!options_.Quiet) Write(Text);
}

void TBatchView::Important(const String& Text) { Write(Text); }

void TBatchView::Progress(const TUnitBatch::TUnit& Unit) {
  if (options_.Quiet) return;
  if (redraw_) {
    stale_ = true;
    return;
  }
  const auto& units = batch_.Units();
  const auto index = static_cast<std::size_t>(
      std::find_if(units.begin(), units.end(),
                   [&](const auto& unit) { return unit.get() == &Unit; }) -
      units.begin());
  if (said_.size() < units.size()) said_.resize(units.size(), {String(), -1, -1});
  const std::tuple<String, int, int> now{TUnitBatch::ActivityOf(Unit),
                                         TUnitBatch::PercentOf(Unit) / 10,
                                         TUnitBatch::ReadBackPercentOf(Unit) / 10};
  if (index >= said_.size() || said_[index] == now) return;
  said_[index] = now;
  Put(TTerminalScreen::Printable(PlainUnitLine(BlockUnitOf(Unit))) + "\n");
}

void TBatchView::Refresh() {
  if (stale_ && !question_) Draw();
}

void TBatchView::Resized() {
  if (!question_) Draw();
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

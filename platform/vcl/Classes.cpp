#include "platform/vcl/Classes.h"

#include <algorithm>

void TPersistent::Assign(TPersistent* Source) {
  if (Source != nullptr) {
    Source->AssignTo(this);
    return;
  }
  throw EConvertError("Cannot assign a nil to a " + ClassName());
}

void TPersistent::AssignTo(TPersistent* Dest) {
  throw EConvertError("Cannot assign a " + ClassName() + " to a " + Dest->ClassName());
}

TComponent::TComponent(TComponent* AOwner) {
  if (AOwner != nullptr) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
  DestroyComponents();
  if (owner_ != nullptr) owner_->RemoveComponent(this);
}

TComponent* TComponent::Components(int Index) const {
  if (Index < 0 || Index >= static_cast<int>(components_.size())) {
    throw EListError(Format("List index out of bounds (%d)", Index));
  }
  return components_[static_cast<std::size_t>(Index)];
}

void TComponent::InsertComponent(TComponent* AComponent) {
  if (AComponent->owner_ == this) return;
  if (AComponent->owner_ != nullptr) AComponent->owner_->RemoveComponent(AComponent);
  components_.push_back(AComponent);
  AComponent->owner_ = this;
}

void TComponent::RemoveComponent(TComponent* AComponent) {
  const auto found = std::find(components_.begin(), components_.end(), AComponent);
  if (found == components_.end()) return;
  components_.erase(found);
  AComponent->owner_ = nullptr;
}

void TComponent::DestroyComponents() {
  while (!components_.empty()) {
    TComponent* last = components_.back();
    RemoveComponent(last);
    delete last;
  }
}

void TStrings::Put(int Index, const String& S) {
  PutString(Index, S);
  Modified();
}

int TStrings::Add(const String& S) {
  const int index = GetCount();
  Insert(index, S);
  return index;
}

void TStrings::AddStrings(TStrings* Strings) {
  BeginUpdate();
  for (int i = 0; i < Strings->GetCount(); ++i) Add(Strings->Get(i));
  EndUpdate();
}

void TStrings::Insert(int Index, const String& S) {
  InsertString(Index, S);
  Modified();
}

void TStrings::Delete(int Index) {
  DeleteString(Index);
  Modified();
}

void TStrings::Clear() {
  if (GetCount() == 0) return;
  ClearStrings();
  Modified();
}

void TStrings::Assign(TPersistent* Source) {
  auto* source = dynamic_cast<TStrings*>(Source);
  if (source == nullptr) {
    TPersistent::Assign(Source);
    return;
  }
  if (source == this) return;
  BeginUpdate();
  Clear();
  AddStrings(source);
  EndUpdate();
}

void TStrings::BeginUpdate() { ++updateCount_; }

void TStrings::EndUpdate() {
  if (updateCount_ == 0) return;
  if (--updateCount_ > 0 || !modifiedInUpdate_) return;
  modifiedInUpdate_ = false;
  Changed();
}

void TStrings::Modified() {
  if (updateCount_ > 0) {
    modifiedInUpdate_ = true;
    return;
  }
  Changed();
}

void TStrings::RaiseIndexError(int Index) {
  throw EListError(Format("List index out of bounds (%d)", Index));
}

String TStrings::GetText() const {
  String text;
  for (int i = 0; i < GetCount(); ++i) text += Get(i) + "\r\n";
  return text;
}

void TStrings::SetText(const String& text) {
  BeginUpdate();
  Clear();
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find_first_of("\r\n", start);
    if (end == String::npos) {
      Add(text.substr(start));
      break;
    }
    Add(text.substr(start, end - start));
    const bool crlf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
    start = end + (crlf ? 2 : 1);
  }
  EndUpdate();
}

String TStringList::Get(int Index) const {
  CheckIndex(Index, static_cast<std::size_t>(GetCount()));
  return String(TextOf(RunOf(static_cast<std::size_t>(Index))));
}

void TStringList::PutString(int Index, const String& S) {
  CheckIndex(Index, static_cast<std::size_t>(GetCount()));
  if (TextOf(RunOf(static_cast<std::size_t>(Index))) == S) return;
  DeleteString(Index);
  InsertString(Index, S);
}

void TStringList::InsertString(int Index, const String& S) {
  CheckIndex(Index, static_cast<std::size_t>(GetCount()) + 1);
  const auto line = static_cast<std::size_t>(Index);
  const std::size_t count = static_cast<std::size_t>(GetCount());
  // Joins the run it lands in, or the one it follows, when it holds the same text.
  if (line < count && TextOf(RunOf(line)) == S) {
    Shift(RunOf(line), 0, 1);
    return;
  }
  if (line > 0 && TextOf(RunOf(line - 1)) == S) {
    Shift(RunOf(line - 1), 0, 1);
    return;
  }
  CheckRoom(S.size());
  if (line == count) {
    InsertRun(runs_.size(), S);
    return;
  }
  SplitAt(line);
  InsertRun(RunOf(line), S);
}

void TStringList::DeleteString(int Index) {
  CheckIndex(Index, static_cast<std::size_t>(GetCount()));
  const std::size_t run = RunOf(static_cast<std::size_t>(Index));
  if (runs_[run].LinesEnd - LinesStart(run) > 1) {
    Shift(run, 0, -1);
    return;
  }
  const std::size_t start = TextStart(run);
  const std::size_t length = runs_[run].TextEnd - start;
  text_.erase(start, length);
  runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(run));
  Shift(run, -static_cast<std::ptrdiff_t>(length), -1);
}

void TStringList::ClearStrings() {
  // The memory goes with the lines.
  text_ = String();
  runs_ = {};
}

std::size_t TStringList::RunOf(std::size_t line) const {
  const auto found =
      std::upper_bound(runs_.begin(), runs_.end(), line,
                       [](std::size_t value, const TRun& run) { return value < run.LinesEnd; });
  return static_cast<std::size_t>(found - runs_.begin());
}

std::string_view TStringList::TextOf(std::size_t run) const {
  return std::string_view(text_).substr(TextStart(run), runs_[run].TextEnd - TextStart(run));
}

void TStringList::InsertRun(std::size_t run, const String& S) {
  const std::size_t start = TextStart(run);
  text_.insert(start, S);
  const TRun added{static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(LinesStart(run))};
  runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(run), added);
  Shift(run, static_cast<std::ptrdiff_t>(S.size()), 1);
}

void TStringList::SplitAt(std::size_t line) {
  const std::size_t run = RunOf(line);
  if (LinesStart(run) == line) return;
  // Both parts keep a copy of the text.
  const String text(TextOf(run));
  CheckRoom(text.size());
  const std::size_t start = TextStart(run);
  text_.insert(start, text);
  const TRun front{static_cast<std::uint32_t>(start + text.size()),
                   static_cast<std::uint32_t>(line)};
  runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(run), front);
  Shift(run + 1, static_cast<std::ptrdiff_t>(text.size()), 0);
}

void TStringList::Shift(std::size_t first, std::ptrdiff_t text, std::ptrdiff_t lines) {
  for (std::size_t run = first; run < runs_.size(); ++run) {
    runs_[run].TextEnd =
        static_cast<std::uint32_t>(static_cast<std::ptrdiff_t>(runs_[run].TextEnd) + text);
    runs_[run].LinesEnd =
        static_cast<std::uint32_t>(static_cast<std::ptrdiff_t>(runs_[run].LinesEnd) + lines);
  }
}

void TStringList::CheckRoom(std::size_t text) const {
  if (text > UINT32_MAX - text_.size() || runs_.size() >= UINT32_MAX / 2) {
    throw EOutOfResources("The list cannot hold more text");
  }
}

void TStringList::Changed() {
  if (OnChange) OnChange(this);
}

void TStringList::CheckIndex(int Index, std::size_t limit) const {
  if (Index < 0 || static_cast<std::size_t>(Index) >= limit) RaiseIndexError(Index);
}

#include "platform/vcl/Controls.h"

#include <algorithm>

#include "platform/vcl/Forms.h"

namespace {

// Restores a flag when the scope ends, also by an exception.
class TFlagScope {
 public:
  explicit TFlagScope(bool& flag) : flag_(flag) { flag_ = true; }
  ~TFlagScope() { flag_ = false; }
  TFlagScope(const TFlagScope&) = delete;
  TFlagScope& operator=(const TFlagScope&) = delete;

 private:
  bool& flag_;
};

}  // namespace

TControl::TControl(TComponent* AOwner) : TComponent(AOwner) {
  Font->OnChange = [this](TObject*) { FontChanged(); };
  Constraints->OnChange = [this](TObject*) {
    Width = Width();
    Changed("Constraints");
  };
}

int TControl::ConstrainedWidth(int Width) const {
  const int widest = Constraints->MaxWidth;
  return widest > 0 ? std::min(Width, widest) : Width;
}

TControl::~TControl() {
  if (parent_ != nullptr) parent_->RemoveControl(this);
  parent_ = nullptr;
  peer_.reset();
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  Left = ALeft;
  Top = ATop;
  Width = AWidth;
  Height = AHeight;
}

void TControl::Click() {
  if (OnClick) OnClick(this);
}

void TControl::DblClick() {
  if (OnDblClick) OnDblClick(this);
}

void TControl::Repaint() {
  if (peer_) peer_->Repaint();
}

void TControl::SetText(const String& value) {
  if (value == text_) return;
  text_ = value;
  Changed("Caption");
}

void TControl::Changed(std::string_view property) {
  if (peer_) peer_->PropertyChanged(property);
}

void TControl::VisibleChanged() {
  Changed("Visible");
  if (Align != alNone) RealignParent();
}

void TControl::CreatePeers() {
  if (!peer_ && Application != nullptr) peer_ = Application->Backend().CreatePeer(*this);
}

void TControl::DestroyPeers() { peer_.reset(); }

TProperty<int>::Reaction TControl::BoundsReaction(const char* property) {
  return [this, property] {
    Changed(property);
    if (Align != alNone) RealignParent();
  };
}

TProperty<int>::Reaction TControl::SizeReaction(const char* property) {
  return [this, property] {
    Changed(property);
    Resized();
    if (Align != alNone) RealignParent();
  };
}

void TControl::AlignChanged() {
  Changed("Align");
  RealignParent();
}

void TControl::ColorChanged() {
  if (!adopting_) ParentColor = false;
  Changed("Color");
  if (auto* container = dynamic_cast<TWinControl*>(this)) container->PropagateColor();
}

void TControl::FontChanged() {
  if (!adopting_) ParentFont = false;
  Changed("Font");
  if (auto* container = dynamic_cast<TWinControl*>(this)) container->PropagateFont();
}

void TControl::AdoptParentFont() {
  if (!ParentFont || parent_ == nullptr) return;
  TFlagScope adopting(adopting_);
  Font->Assign(parent_->Font);
}

void TControl::AdoptParentColor() {
  if (!ParentColor || parent_ == nullptr) return;
  TFlagScope adopting(adopting_);
  Color = parent_->Color;
}

void TControl::SetParent(TWinControl* parent) {
  if (parent == parent_) return;
  for (TControl* above = parent; above != nullptr; above = above->parent_) {
    if (above == this) throw EInvalidOperation("A control cannot be placed inside itself");
  }
  DestroyPeers();
  if (parent_ != nullptr) parent_->RemoveControl(this);
  parent_ = parent;
  if (parent_ == nullptr) return;
  parent_->InsertControl(this);
  AdoptParentFont();
  AdoptParentColor();
  if (parent_->Peer() != nullptr) CreatePeers();
}

void TControl::RealignParent() {
  if (parent_ != nullptr) parent_->Realign();
}

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

TWinControl::~TWinControl() {
  destroying_ = true;
  while (!controls_.empty()) delete controls_.back();
}

TControl* TWinControl::Controls(int Index) const {
  if (Index < 0 || Index >= static_cast<int>(controls_.size())) {
    throw EListError(Format("List index out of bounds (%d)", Index));
  }
  return controls_[static_cast<std::size_t>(Index)];
}

bool TWinControl::DoKeyDown(WORD Key, TShiftState Shift) {
  TWinControl* form = this;
  while (form != nullptr && dynamic_cast<TForm*>(form) == nullptr) form = form->parent_;
  if (form != nullptr && form != this && static_cast<TForm*>(form)->KeyPreview) {
    form->KeyDown(Key, Shift);
    if (Key == 0) return true;
  }
  KeyDown(Key, Shift);
  return Key == 0;
}

void TWinControl::KeyDown(WORD& Key, TShiftState Shift) {
  if (OnKeyDown) OnKeyDown(this, Key, Shift);
}

void TWinControl::Realign() {
  if (aligning_ || destroying_) return;
  TFlagScope aligning(aligning_);
  TRect area = ClientRect();
  auto aligned = [this](TAlign align, auto order) {
    std::vector<TControl*> found;
    for (TControl* control : controls_) {
      if (control->Visible && control->Align == align) found.push_back(control);
    }
    std::stable_sort(found.begin(), found.end(), order);
    return found;
  };
  const auto byTop = [](TControl* a, TControl* b) { return a->Top < b->Top; };
  const auto byBottom = [](TControl* a, TControl* b) { return a->Top + a->Height > b->Top + b->Height; };
  const auto byLeft = [](TControl* a, TControl* b) { return a->Left < b->Left; };
  const auto byRight = [](TControl* a, TControl* b) { return a->Left + a->Width > b->Left + b->Width; };
  for (TControl* c : aligned(alTop, byTop)) {
    c->SetBounds(area.Left, area.Top, std::max(area.Width(), 0), c->Height);
    area.Top += c->Height;
  }
  for (TControl* c : aligned(alBottom, byBottom)) {
    c->SetBounds(area.Left, area.Bottom - c->Height, std::max(area.Width(), 0), c->Height);
    area.Bottom -= c->Height;
  }
  for (TControl* c : aligned(alLeft, byLeft)) {
    c->SetBounds(area.Left, area.Top, c->Width, std::max(area.Height(), 0));
    area.Left += c->Width;
  }
  for (TControl* c : aligned(alRight, byRight)) {
    c->SetBounds(area.Right - c->Width, area.Top, c->Width, std::max(area.Height(), 0));
    area.Right -= c->Width;
  }
  for (TControl* c : aligned(alClient, byTop)) {
    c->SetBounds(area.Left, area.Top, std::max(area.Width(), 0), std::max(area.Height(), 0));
  }
}

void TWinControl::InsertControl(TControl* control) {
  controls_.push_back(control);
  if (auto* windowed = dynamic_cast<TWinControl*>(control)) tabList_.push_back(windowed);
  if (control->Align != alNone) Realign();
}

void TWinControl::RemoveControl(TControl* control) {
  std::erase(controls_, control);
  std::erase_if(tabList_, [control](TWinControl* windowed) { return windowed == control; });
  if (control->Align != alNone) Realign();
}

void TWinControl::CreatePeers() {
  TControl::CreatePeers();
  for (TControl* control : controls_) control->CreatePeers();
}

void TWinControl::DestroyPeers() {
  for (auto child = controls_.rbegin(); child != controls_.rend(); ++child) (*child)->DestroyPeers();
  TControl::DestroyPeers();
}

int TWinControl::GetTabOrder() const {
  if (parent_ == nullptr) return -1;
  const auto& list = parent_->tabList_;
  const auto found = std::find(list.begin(), list.end(), this);
  return found == list.end() ? -1 : static_cast<int>(found - list.begin());
}

void TWinControl::SetTabOrder(int order) {
  if (parent_ == nullptr) return;
  auto& list = parent_->tabList_;
  std::erase(list, this);
  const auto place = order < 0 || order > static_cast<int>(list.size()) ? list.size()
                                                                         : static_cast<std::size_t>(order);
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(place), this);
  Changed("TabOrder");
}

void TWinControl::PropagateFont() {
  for (TControl* control : controls_) control->AdoptParentFont();
}

void TWinControl::PropagateColor() {
  for (TControl* control : controls_) control->AdoptParentColor();
}

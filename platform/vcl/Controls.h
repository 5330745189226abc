// Controls: the visual components, their places, looks and events, and the containers that
// hold and align them. Controls are models; a backend may attach a drawing peer.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "platform/vcl/Backend.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Property.h"
#include "platform/win32/WinTypes.h"

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

// A mouse cursor; negative values are the standard ones.
using TCursor = int;
constexpr TCursor crDefault = 0;
constexpr TCursor crNone = -1;
constexpr TCursor crArrow = -2;
constexpr TCursor crCross = -3;
constexpr TCursor crIBeam = -4;
constexpr TCursor crHourGlass = -11;
constexpr TCursor crHandPoint = -21;

struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool operator==(const TRect&) const = default;
};

class TWinControl;

// The limits of a control's size.
class TSizeConstraints : public TPersistent {
 public:
  // The widest the control may be, whatever sets its width (its own AutoSize too); 0 is no limit.
  TProperty<int> MaxWidth{0, [this] {
                            if (OnChange) OnChange(this);
                          }};
  TNotifyEvent OnChange;
};

// A key went down: Key is its virtual-key code (VK_RETURN, 'A', ...); a handler that sets it to 0
// takes the key, and nothing else reacts to it.
using TKeyEvent = std::function<void(TObject* Sender, WORD& Key, TShiftState Shift)>;

// Every change of a property reaches the control's peer as a notice with the property's name.
// Caption and Text are one value (the control's text); its notice is "Caption".
class TControl : public TComponent {
 public:
  explicit TControl(TComponent* AOwner);
  ~TControl() override;

  TProperty<int> Left{0, BoundsReaction("Left")};
  TProperty<int> Top{0, BoundsReaction("Top")};
  TProperty<int> Width{0, [this](const int& width) { return ConstrainedWidth(width); }, SizeReaction("Width")};
  TProperty<int> Height{0, SizeReaction("Height")};
  TProperty<TAlign> Align{alNone, [this] { AlignChanged(); }};
  TComputedProperty<String> Caption{[this] { return GetText(); }, [this](const String& t) { SetText(t); }};
  TComputedProperty<String> Text{[this] { return GetText(); }, [this](const String& t) { SetText(t); }};
  // Changing the font or the colour clears ParentFont or ParentColor; while those are set the
  // control takes its parent's font or colour.
  TOwnedObject<TFont> Font;
  // Setting a limit that the width exceeds narrows the control at once.
  TOwnedObject<TSizeConstraints> Constraints;
  TProperty<TColor> Color{clBtnFace, [this] { ColorChanged(); }};
  TProperty<bool> ParentColor{true, [this] { AdoptParentColor(); }};
  TProperty<bool> ParentFont{true, [this] { AdoptParentFont(); }};
  TProperty<bool> Transparent{false, Notice("Transparent")};
  TProperty<bool> Visible{true, [this] { VisibleChanged(); }};
  TProperty<bool> Enabled{true, Notice("Enabled")};
  TProperty<String> Hint{"", Notice("Hint")};
  TProperty<bool> ShowHint{false, Notice("ShowHint")};
  TProperty<TCursor> Cursor{crDefault, Notice("Cursor")};
  // Placing a control on a parent; EInvalidOperation when that would put it inside itself.
  TComputedProperty<TWinControl*> Parent{[this] { return parent_; },
                                         [this](TWinControl* const& p) { SetParent(p); }};
  TComputedProperty<int> ClientWidth{[this] { return ClientRect().Width(); },
                                     [this](const int& w) { Width = w + Width - ClientRect().Width(); }};
  TComputedProperty<int> ClientHeight{
      [this] { return ClientRect().Height(); },
      [this](const int& h) { Height = h + Height - ClientRect().Height(); }};

  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;

  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
  TRect BoundsRect() const { return {Left, Top, Left + Width, Top + Height}; }
  // Width within Constraints.
  int ConstrainedWidth(int Width) const;
  // The area inside the control, in its own coordinates.
  virtual TRect ClientRect() const { return {0, 0, Width, Height}; }

  // Deliver a click or double click, as the user's would be; also for tests and peers.
  virtual void Click();
  virtual void DblClick();
  // Draws the control now, without waiting for the loop (nothing without a peer).
  void Repaint();
  void Show() { Visible = true; }
  void Hide() { Visible = false; }

  TControlPeer* Peer() const noexcept { return peer_.get(); }

 protected:
  virtual String GetText() const { return text_; }
  virtual void SetText(const String& value);
  // Tells the peer that a property changed.
  void Changed(std::string_view property);
  TProperty<int>::Reaction Notice(const char* property) {
    return [this, property] { Changed(property); };
  }
  // Runs after Width or Height changed.
  virtual void Resized() {}
  virtual void VisibleChanged();
  // Gives this control (and a container its children) a peer, or takes them away.
  virtual void CreatePeers();
  virtual void DestroyPeers();

 private:
  friend class TWinControl;

  TProperty<int>::Reaction BoundsReaction(const char* property);
  TProperty<int>::Reaction SizeReaction(const char* property);
  void AlignChanged();
  void ColorChanged();
  void FontChanged();
  void AdoptParentFont();
  void AdoptParentColor();
  void SetParent(TWinControl* parent);
  void RealignParent();

  String text_;
  TWinControl* parent_ = nullptr;
  bool adopting_ = false;  // taking the parent's font or colour, not the user's choice
  std::unique_ptr<TControlPeer> peer_;
};

// A control that holds other controls, in order, and aligns them.
class TWinControl : public TControl {
 public:
  explicit TWinControl(TComponent* AOwner);
  // Frees the child controls, whoever owns them.
  ~TWinControl() override;

  TReadOnlyProperty<int> ControlCount{[this] { return static_cast<int>(controls_.size()); }};
  // The place among the parent's windowed controls in the tab order; written out of range it
  // moves to the end. -1 without a parent.
  TComputedProperty<int> TabOrder{[this] { return GetTabOrder(); },
                                  [this](const int& order) { SetTabOrder(order); }};

  // A key went down while this control had the keyboard focus (a form: while none of its
  // controls had it).
  TKeyEvent OnKeyDown;

  // The child at Index, in the order they were placed; EListError when outside.
  TControl* Controls(int Index) const;

  // How a key from the keyboard reaches the model (peers call it, tests too): first the form
  // the control lies on, when its KeyPreview is set, then the control itself (KeyDown); either
  // may take the key. True when it was taken: the window system must not react to it as well.
  bool DoKeyDown(WORD Key, TShiftState Shift);

  // Places the aligned children: alTop ones from the top down, alBottom from the bottom up,
  // then alLeft, alRight, and alClient in what is left.
  void Realign();

 protected:
  virtual void InsertControl(TControl* control);
  virtual void RemoveControl(TControl* control);
  // Runs OnKeyDown; a control with keys of its own takes them here after that.
  virtual void KeyDown(WORD& Key, TShiftState Shift);
  void Resized() override { Realign(); }
  void CreatePeers() override;
  void DestroyPeers() override;

 private:
  friend class TControl;

  int GetTabOrder() const;
  void SetTabOrder(int order);
  void PropagateFont();
  void PropagateColor();

  std::vector<TControl*> controls_;
  std::vector<TWinControl*> tabList_;
  bool aligning_ = false;
  bool destroying_ = false;
};

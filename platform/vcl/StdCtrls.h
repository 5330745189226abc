// Labels, static texts, buttons, combo boxes and memos.
#pragma once

#include "platform/vcl/Classes.h"
#include "platform/vcl/Controls.h"

// Where a label's text that is wider than the label is cut.
enum TEllipsisPosition {
  epNone,         // at the label's edges, wherever the alignment puts the text
  epEndEllipsis,  // at its end, which an ellipsis ("...") takes the place of
};

// Text drawn on its parent. With AutoSize the drawing peer fits the size to the text, within
// the Constraints. A label whose text is cut with an ellipsis shows the whole text as its hint,
// with ShowHint and while it has no Hint of its own.
class TLabel : public TControl {
 public:
  explicit TLabel(TComponent* AOwner);

  TProperty<TAlignment> Alignment{taLeftJustify, Notice("Alignment")};
  TProperty<bool> AutoSize{true, Notice("AutoSize")};
  TProperty<TEllipsisPosition> EllipsisPosition{epNone, Notice("EllipsisPosition")};
};

enum TStaticBorderStyle { sbsNone, sbsSingle, sbsSunken };

// Text in a window of its own.
class TStaticText : public TWinControl {
 public:
  explicit TStaticText(TComponent* AOwner);

  TProperty<TAlignment> Alignment{taLeftJustify, Notice("Alignment")};
  TProperty<bool> AutoSize{true, Notice("AutoSize")};
  TProperty<TStaticBorderStyle> BorderStyle{sbsNone, Notice("BorderStyle")};
};

// Enter presses a focused button, as Space does.
class TButton : public TWinControl {
 public:
  explicit TButton(TComponent* AOwner);

 protected:
  void KeyDown(WORD& Key, TShiftState Shift) override;
};

enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };

// An edit field with a drop-down list. ItemIndex is the selected item (-1 for none); choosing
// an item puts its text into Text. Emptying the list clears the selection and the text.
class TComboBox : public TWinControl {
 public:
  explicit TComboBox(TComponent* AOwner);

  TProperty<TComboBoxStyle> Style{csDropDown, Notice("Style")};
  TOwnedObject<TStringList> Items;
  // Written outside the list it selects nothing (-1).
  TComputedProperty<int> ItemIndex{[this] { return itemIndex_; },
                                   [this](const int& index) { SetItemIndex(index); }};
  TProperty<int> ItemHeight{13, Notice("ItemHeight")};
  // Writing true opens the list as the user would: OnDropDown runs first.
  TComputedProperty<bool> DroppedDown{[this] { return droppedDown_; },
                                      [this](const bool& open) { SetDroppedDown(open); }};
  TNotifyEvent OnDropDown;

  // Empties the list and the text.
  void Clear();
  // The list is about to open: runs OnDropDown. Peers call it before they show the list.
  virtual void DropDown();

 private:
  void SetItemIndex(int index);
  void SetDroppedDown(bool open);
  void ItemsChanged();

  int itemIndex_ = -1;
  bool droppedDown_ = false;
};

enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

// Lines of text. Text is the lines joined by CR LF.
class TMemo : public TWinControl {
 public:
  explicit TMemo(TComponent* AOwner);

  TOwnedObject<TStringList> Lines;
  TProperty<TScrollStyle> ScrollBars{ssNone, Notice("ScrollBars")};
  TProperty<bool> ReadOnly{false, Notice("ReadOnly")};
  TProperty<bool> WordWrap{true, Notice("WordWrap")};

 protected:
  String GetText() const override { return Lines->Text; }
  void SetText(const String& value) override { Lines->Text = value; }
};

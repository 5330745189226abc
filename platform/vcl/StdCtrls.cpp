#include "platform/vcl/StdCtrls.h"

#include "platform/win32/WinUser.h"

TLabel::TLabel(TComponent* AOwner) : TControl(AOwner) { SetBounds(0, 0, 65, 17); }

TStaticText::TStaticText(TComponent* AOwner) : TWinControl(AOwner) { SetBounds(0, 0, 65, 17); }

TButton::TButton(TComponent* AOwner) : TWinControl(AOwner) { SetBounds(0, 0, 75, 25); }

void TButton::KeyDown(WORD& Key, TShiftState Shift) {
  TWinControl::KeyDown(Key, Shift);
  if (Key != VK_RETURN || !Shift.Empty() || !Enabled) return;
  Key = 0;
  Click();
}

TComboBox::TComboBox(TComponent* AOwner) : TWinControl(AOwner) {
  SetBounds(0, 0, 145, 21);
  Color = clWindow;
  Items->OnChange = [this](TObject*) { ItemsChanged(); };
}

void TComboBox::Clear() {
  Items->Clear();
  Text = "";
  SetItemIndex(-1);
}

void TComboBox::DropDown() {
  if (OnDropDown) OnDropDown(this);
}

void TComboBox::SetItemIndex(int index) {
  const int selected = index >= 0 && index < Items->Count ? index : -1;
  if (selected == itemIndex_) return;
  itemIndex_ = selected;
  if (selected >= 0) Text = (*Items)[selected];
  Changed("ItemIndex");
}

void TComboBox::SetDroppedDown(bool open) {
  if (open == droppedDown_) return;
  if (open) DropDown();
  droppedDown_ = open;
  Changed("DroppedDown");
}

void TComboBox::ItemsChanged() {
  if (Items->Count == 0) Text = "";
  if (itemIndex_ >= Items->Count) SetItemIndex(-1);
  Changed("Items");
}

TMemo::TMemo(TComponent* AOwner) : TWinControl(AOwner) {
  SetBounds(0, 0, 185, 89);
  Color = clWindow;
  Lines->OnChange = [this](TObject*) { Changed("Lines"); };
}

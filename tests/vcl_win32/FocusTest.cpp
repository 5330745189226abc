// Keyboard focus along the class library's tab order.
#include "tests/vcl_win32/Win32App.h"

#include "platform/vcl/StdCtrls.h"

namespace {

class Focus : public Win32AppTest {
 protected:
  void SetUp() override {
    Win32AppTest::SetUp();
    if (IsSkipped()) return;
    Application->CreateForm(form);
    form->ClientWidth = 518;
    form->ClientHeight = 231;
    // Made in this order, but the button comes first in the tab order, as in sdprep.
    drives = new TComboBox(form);
    drives->Parent = form;
    drives->SetBounds(216, 88, 185, 21);
    copy = new TButton(form);
    copy->Parent = form;
    copy->SetBounds(158, 131, 187, 46);
    copy->TabOrder = 0;
    hidden = new TMemo(form);
    hidden->Parent = form;
    hidden->Visible = false;
    form->Show();
  }

  // The control whose window (or a part of it) has the focus.
  HWND Focused() const {
    for (HWND window = GetFocus(); window != nullptr; window = GetParent(window)) {
      if (window == WindowOf(copy) || window == WindowOf(drives) || window == WindowOf(hidden))
        return window;
    }
    return nullptr;
  }

  void PressTab(bool shift) {
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_SHIFT] = shift ? 0x80 : 0;
    SetKeyboardState(keys);
    PostMessageA(GetFocus(), WM_KEYDOWN, VK_TAB, 0);
    Application->ProcessMessages();
    keys[VK_SHIFT] = 0;
    SetKeyboardState(keys);
  }

  // A key pressed and let go, as the keyboard sends it to the window with the focus; Alt held
  // down makes it a system key.
  static void Type(HWND window, WORD key, bool alt = false) {
    const auto scan = static_cast<LPARAM>(MapVirtualKeyA(key, MAPVK_VK_TO_VSC)) << 16;
    const LPARAM altDown = alt ? LPARAM{1} << 29 : 0;
    PostMessageA(window, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, key, 1 | scan | altDown);
    PostMessageA(window, alt ? WM_SYSKEYUP : WM_KEYUP, key,
                 1 | scan | altDown | (LPARAM{1} << 30) | (LPARAM{1} << 31));
    Application->ProcessMessages();
  }
  void FocusOn(const TControl* control) {
    SetFocus(WindowOf(control));
    ASSERT_TRUE(RunUntil([this, control] { return Focused() == WindowOf(control); }));
  }

  TForm* form = nullptr;
  TComboBox* drives = nullptr;
  TButton* copy = nullptr;
  TMemo* hidden = nullptr;
};

TEST_F(Focus, TheFirstControlInTheTabOrderHasItWhenTheFormIsShown) {
  ASSERT_TRUE(RunUntil([this] { return Focused() != nullptr; }));
  EXPECT_EQ(Focused(), WindowOf(copy));
}

TEST_F(Focus, TabMovesAlongTheTabOrderAndRoundAgainPassingHiddenControls) {
  ASSERT_TRUE(RunUntil([this] { return Focused() == WindowOf(copy); }));
  PressTab(false);
  EXPECT_EQ(Focused(), WindowOf(drives));
  PressTab(false);
  EXPECT_EQ(Focused(), WindowOf(copy));
}

TEST_F(Focus, ShiftTabMovesBack) {
  ASSERT_TRUE(RunUntil([this] { return Focused() == WindowOf(copy); }));
  PressTab(true);
  EXPECT_EQ(Focused(), WindowOf(drives));
  PressTab(true);
  EXPECT_EQ(Focused(), WindowOf(copy));
}

TEST_F(Focus, EnterAndSpacePressTheFocusedButton) {
  int clicks = 0;
  copy->OnClick = [&](TObject*) { ++clicks; };
  FocusOn(copy);
  Type(GetFocus(), VK_RETURN);
  EXPECT_EQ(clicks, 1);
  Type(GetFocus(), VK_SPACE);
  EXPECT_TRUE(RunUntil([&] { return clicks == 2; }));
}

TEST_F(Focus, TheFormsPreviewSeesTheKeysFirstAndMayTakeThem) {
  int clicks = 0;
  copy->OnClick = [&](TObject*) { ++clicks; };
  std::vector<WORD> previewed;
  form->KeyPreview = true;
  form->OnKeyDown = [&](TObject* sender, WORD& key, TShiftState) {
    EXPECT_EQ(sender, form);
    previewed.push_back(key);
    key = 0;
  };
  FocusOn(copy);
  Type(GetFocus(), VK_RETURN);
  EXPECT_EQ(previewed, std::vector<WORD>{VK_RETURN});
  EXPECT_EQ(clicks, 0);
}

TEST_F(Focus, AFormWithNothingFocusedGetsTheKeysItself) {
  TForm* plain = nullptr;
  Application->CreateForm(plain);
  plain->ClientWidth = 200;
  plain->ClientHeight = 100;
  std::vector<WORD> keys;
  plain->OnKeyDown = [&](TObject*, WORD& key, TShiftState) { keys.push_back(key); };
  plain->Show();
  SetFocus(WindowOf(plain));
  ASSERT_TRUE(RunUntil([&] { return GetFocus() == WindowOf(plain); }));
  Type(GetFocus(), VK_ESCAPE);
  EXPECT_EQ(keys, std::vector<WORD>{VK_ESCAPE});
}

TEST_F(Focus, AltF4ClosesTheFormAsTheSystemDoes) {
  int asked = 0;
  form->OnClose = [&](TObject*, TCloseAction& action) {
    ++asked;
    action = caNone;
  };
  FocusOn(drives);
  Type(GetFocus(), VK_F4, true);
  EXPECT_TRUE(RunUntil([&] { return asked == 1; }));
  EXPECT_TRUE(IsWindowVisible(WindowOf(form)));
}

TEST_F(Focus, AMessageBoxGivesTheFocusBackToTheControlThatHadIt) {
  FocusOn(drives);
  TBoxAnswerer answerer("Error", IDOK);
  Application->MessageBox("Please select the disk of your SD card.", "Error", MB_OK);
  ASSERT_EQ(answerer.Seen().size(), 1u);
  EXPECT_TRUE(RunUntil([this] { return Focused() == WindowOf(drives); }));
  PressTab(false);
  EXPECT_EQ(Focused(), WindowOf(copy));
}

}  // namespace

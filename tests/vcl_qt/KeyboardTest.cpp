// Keys typed into a shown form reach the model first, through Qt's own way to the focused widget.
#include <QKeyEvent>
#include <ios>
#include <ostream>
#include <QLineEdit>
#include <QTest>

#include "platform/vcl/qt/QtKeyboard.h"
#include "platform/win32/WinUser.h"
#include "tests/vcl_qt/TestForm.h"

namespace {

struct TSeenKey {
  TObject* Sender;
  WORD Key;
  TShiftState Shift;
  bool operator==(const TSeenKey&) const = default;
};

void PrintTo(const TSeenKey& key, std::ostream* out) {
  *out << "key " << key.Key << " with shift state " << key.Shift.ToBits();
}

bool IsModifier(WORD key) { return key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU; }

class Keyboard : public TestFormTest {
 protected:
  Keyboard() {
    form->KeyPreview = true;
    form->OnKeyDown = [this](TObject* sender, WORD& key, TShiftState shift) {
      seen.push_back({sender, key, shift});
      if (key == take) key = 0;
    };
    copy->OnClick = [this](TObject*) { ++clicks; };
    EXPECT_TRUE(QTest::qWaitForWindowActive(WidgetOf(form)));
  }

  // As the keyboard types it: into the window, which hands it to its focused widget.
  void Type(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const {
    QTest::keyClick(WidgetOf(form)->windowHandle(), key, modifiers);
  }
  void Focus(const TControl* control) const {
    WidgetOf(control)->setFocus();
    EXPECT_TRUE(RunUntil([control] { return WidgetOf(control)->hasFocus(); }));
  }

  std::vector<TSeenKey> seen;
  WORD take = 0;  // the key the form's handler takes
  int clicks = 0;
};

TEST_F(Keyboard, EnterOnAFocusedButtonPressesIt) {
  Focus(copy);
  Type(Qt::Key_Return);
  EXPECT_EQ(clicks, 1);
  Type(Qt::Key_Enter);  // the one of the number pad
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(seen, (std::vector<TSeenKey>{{form, VK_RETURN, {}}, {form, VK_RETURN, {}}}));
}

TEST_F(Keyboard, SpaceStillPressesAFocusedButton) {
  Focus(copy);
  Type(Qt::Key_Space);
  EXPECT_EQ(clicks, 1);
}

TEST_F(Keyboard, AKeyTheFormTakesGoesNoFurther) {
  Focus(copy);
  take = VK_RETURN;
  Type(Qt::Key_Return);
  EXPECT_EQ(clicks, 0);
  Focus(drives);
  take = 'A';
  Type(Qt::Key_A);
  Type(Qt::Key_B);
  EXPECT_EQ(drives->Text(), "b");
}

TEST_F(Keyboard, TheFormSeesTheModifiersHeldDown) {
  Focus(drives);
  Type(Qt::Key_F4, Qt::AltModifier);
  Type(Qt::Key_Tab, Qt::ShiftModifier);
  std::erase_if(seen, [](const TSeenKey& key) { return IsModifier(key.Key); });
  EXPECT_EQ(seen, (std::vector<TSeenKey>{{form, VK_F4, {ssAlt}}, {form, VK_TAB, {ssShift}}}));
}

TEST_F(Keyboard, AnOpenBoxKeepsTheKeysToItself) {
  TBoxAnswerer answerer(QMessageBox::Ok, [this] {
    Type(Qt::Key_Return);
    return true;
  });
  app->MessageBox("Are you sure to exit?", "Exit!", MB_OKCANCEL);
  EXPECT_TRUE(seen.empty());
}

class UnfocusedWindow : public QtAppTest {};

TEST_F(UnfocusedWindow, GivesItsFormTheKeys) {
  TForm* form = nullptr;
  app->CreateForm(form);
  // A window of no size is never active.
  form->ClientWidth = 200;
  form->ClientHeight = 100;
  auto* panel = new TPanel(form);
  panel->Parent = form;
  std::vector<TObject*> senders;
  form->OnKeyDown = [&](TObject* sender, WORD& key, TShiftState) {
    if (key == VK_ESCAPE) senders.push_back(sender);
  };
  form->Show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(WidgetOf(form)));
  QTest::keyClick(WidgetOf(form)->windowHandle(), Qt::Key_Escape);
  EXPECT_EQ(senders, std::vector<TObject*>{form});
}

struct KeyCase {
  Qt::Key Key;
  WORD VirtualKey;
};

void PrintTo(const KeyCase& key, std::ostream* out) {
  *out << "Qt key 0x" << std::hex << key.Key << ", virtual key 0x" << key.VirtualKey;
}

// Key events are made where an application is: Qt's keyboard device lives with it.
class VirtualKeys : public QtAppTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(VirtualKeys, AreTheWindowsCodes) {
  const QKeyEvent key(QEvent::KeyPress, GetParam().Key, Qt::NoModifier);
  EXPECT_EQ(VirtualKeyOf(key), GetParam().VirtualKey);
}

INSTANTIATE_TEST_SUITE_P(Qt, VirtualKeys,
                         ::testing::Values(KeyCase{Qt::Key_Return, VK_RETURN}, KeyCase{Qt::Key_Enter, VK_RETURN},
                                           KeyCase{Qt::Key_Escape, VK_ESCAPE}, KeyCase{Qt::Key_Backtab, VK_TAB},
                                           KeyCase{Qt::Key_PageDown, VK_NEXT}, KeyCase{Qt::Key_F1, VK_F1},
                                           KeyCase{Qt::Key_F4, VK_F4}, KeyCase{Qt::Key_Q, 'Q'},
                                           KeyCase{Qt::Key_7, '7'}, KeyCase{Qt::Key_Alt, VK_MENU},
                                           // Keys the library has no name for reach no model.
                                           KeyCase{Qt::Key_F13, 0}, KeyCase{Qt::Key_VolumeUp, 0}));

}  // namespace

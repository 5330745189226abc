// Keys that go down on a control: the form's preview, the control's own handler, a button's
// Enter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/win32/WinUser.h"
#include "tests/vcl/HeadlessApp.h"

namespace {

class Keys : public HeadlessAppTest {
 protected:
  Keys() {
    app->CreateForm(form);
    panel = new TPanel(form);
    panel->Parent = form;
    button = new TButton(form);
    button->Parent = panel;
    button->OnClick = [this](TObject*) { seen.push_back("click"); };
  }

  // Records each key it sees, and takes the one it is told to.
  TKeyEvent Watcher(const std::string& who, WORD take = 0) {
    return [this, who, take](TObject*, WORD& key, TShiftState) {
      seen.push_back(who + " " + std::to_string(key));
      if (key == take) key = 0;
    };
  }

  TForm* form = nullptr;
  TPanel* panel = nullptr;
  TButton* button = nullptr;
  std::vector<std::string> seen;
};

TEST_F(Keys, GoToTheFocusedControlAloneWithoutPreview) {
  form->OnKeyDown = Watcher("form");
  panel->OnKeyDown = Watcher("panel");
  button->OnKeyDown = Watcher("button");
  EXPECT_FALSE(button->DoKeyDown('A', {}));
  EXPECT_EQ(seen, std::vector<std::string>{"button 65"});
}

TEST_F(Keys, TheFormPreviewsThemAndMayTakeThem) {
  form->KeyPreview = true;
  form->OnKeyDown = Watcher("form", VK_ESCAPE);
  button->OnKeyDown = Watcher("button");
  EXPECT_FALSE(button->DoKeyDown('A', {}));
  EXPECT_TRUE(button->DoKeyDown(VK_ESCAPE, {}));
  EXPECT_EQ(seen, (std::vector<std::string>{"form 65", "button 65", "form 27"}));
}

TEST_F(Keys, AFormWithoutAFocusedControlSeesThemOnce) {
  form->KeyPreview = true;
  form->OnKeyDown = Watcher("form", 'A');
  EXPECT_TRUE(form->DoKeyDown('A', {}));
  EXPECT_EQ(seen, std::vector<std::string>{"form 65"});
}

struct ButtonKeyCase {
  const char* Name;
  WORD Key;
  TShiftState Shift;
  bool Enabled;
  bool Pressed;
};

void PrintTo(const ButtonKeyCase& key, std::ostream* out) { *out << key.Name; }

class ButtonKeys : public Keys, public ::testing::WithParamInterface<ButtonKeyCase> {};

TEST_P(ButtonKeys, EnterAloneClicksAnEnabledButton) {
  const ButtonKeyCase& key = GetParam();
  button->Enabled = key.Enabled;
  EXPECT_EQ(button->DoKeyDown(key.Key, key.Shift), key.Pressed);
  EXPECT_EQ(seen, key.Pressed ? std::vector<std::string>{"click"} : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ButtonKeys,
    ::testing::Values(ButtonKeyCase{"Enter", VK_RETURN, {}, true, true},
                      ButtonKeyCase{"EnterOnADisabledButton", VK_RETURN, {}, false, false},
                      ButtonKeyCase{"ShiftEnter", VK_RETURN, {ssShift}, true, false},
                      ButtonKeyCase{"AltEnter", VK_RETURN, {ssAlt}, true, false},
                      // Space is the window system's own: it presses the button when it comes up.
                      ButtonKeyCase{"Space", VK_SPACE, {}, true, false},
                      ButtonKeyCase{"Escape", VK_ESCAPE, {}, true, false}),
    [](const ::testing::TestParamInfo<ButtonKeyCase>& info) { return std::string(info.param.Name); });

TEST_F(Keys, AnEnterTheButtonsOwnHandlerTakesPressesNothing) {
  button->OnKeyDown = Watcher("button", VK_RETURN);
  EXPECT_TRUE(button->DoKeyDown(VK_RETURN, {}));
  EXPECT_EQ(seen, std::vector<std::string>{"button 13"});
}

TEST_F(Keys, AnEnterThePreviewTakesPressesNothing) {
  form->KeyPreview = true;
  form->OnKeyDown = Watcher("form", VK_RETURN);
  EXPECT_TRUE(button->DoKeyDown(VK_RETURN, {}));
  EXPECT_EQ(seen, std::vector<std::string>{"form 13"});
}

}  // namespace

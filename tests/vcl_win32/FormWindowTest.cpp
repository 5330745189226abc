// Forms as top-level windows: caption, border, icons, client size, placement, closing.
#include "tests/vcl_win32/Win32App.h"

namespace {

class FormWindow : public Win32AppTest {
 protected:
  void SetUp() override {
    Win32AppTest::SetUp();
    if (IsSkipped()) return;
    Application->CreateForm(form);
    form->Caption = "KORVEL AIS Class B Firmware Upgrade";
    form->BorderStyle = bsSingle;
    form->BorderIcons = TBorderIcons{biSystemMenu, biMinimize};
    form->Position = poScreenCenter;
    form->ClientWidth = 554;
    form->ClientHeight = 425;
    form->Color = clSkyBlue;
  }

  HWND Window() const { return WindowOf(form); }
  LONG Style() const { return GetWindowLongA(Window(), GWL_STYLE); }

  TForm* form = nullptr;
};

TEST_F(FormWindow, IsATopLevelWindowWithTheCaptionOwnedByTheApplicationWindow) {
  form->Show();
  ASSERT_NE(Window(), nullptr);
  char caption[128] = {};
  GetWindowTextA(Window(), caption, sizeof caption);
  EXPECT_STREQ(caption, "KORVEL AIS Class B Firmware Upgrade");
  EXPECT_TRUE(IsWindowVisible(Window()));
  EXPECT_EQ(GetWindow(Window(), GW_OWNER), Backend().ApplicationWindow());
  EXPECT_EQ(Style() & WS_CHILD, 0);
}

// The suite's program file carries the kit's icon, as the programs do (CMakeLists.txt).
TEST_F(FormWindow, TheFormAndTheTaskBarButtonShowTheProgramFilesOwnIcon) {
  form->Show();
  const HMODULE program = GetModuleHandleA(nullptr);
  // Loaded shared, each size of the program's icon is one handle for the whole program.
  const auto large = static_cast<HICON>(LoadImageA(program, MAKEINTRESOURCEA(1), IMAGE_ICON,
                                                   GetSystemMetrics(SM_CXICON),
                                                   GetSystemMetrics(SM_CYICON), LR_SHARED));
  const auto small = static_cast<HICON>(LoadImageA(program, MAKEINTRESOURCEA(1), IMAGE_ICON,
                                                   GetSystemMetrics(SM_CXSMICON),
                                                   GetSystemMetrics(SM_CYSMICON), LR_SHARED));
  ASSERT_NE(large, nullptr);
  ASSERT_NE(small, nullptr);
  EXPECT_NE(large, LoadIcon(nullptr, IDI_APPLICATION));
  for (const HWND window : {Window(), Backend().ApplicationWindow()}) {
    EXPECT_EQ(reinterpret_cast<HICON>(GetClassLongPtrA(window, GCLP_HICON)), large);
    EXPECT_EQ(reinterpret_cast<HICON>(GetClassLongPtrA(window, GCLP_HICONSM)), small);
    // What the task bar and the task switcher ask the window for.
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessageA(window, WM_GETICON, ICON_BIG, 0)), large);
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessageA(window, WM_GETICON, ICON_SMALL, 0)), small);
  }
}

TEST_F(FormWindow, TheClientAreaHasTheDesignedSize) {
  form->Show();
  RECT client{};
  GetClientRect(Window(), &client);
  EXPECT_EQ(client.right, 554);
  EXPECT_EQ(client.bottom, 425);
  RECT outer{};
  GetWindowRect(Window(), &outer);
  EXPECT_EQ(outer.right - outer.left, form->Width);
  EXPECT_EQ(outer.bottom - outer.top, form->Height);
}

TEST_F(FormWindow, ShrinkingTheClientHeightShrinksTheWindow) {
  form->ClientHeight = 588;
  form->Show();
  form->ClientHeight = form->ClientHeight - 163;
  RECT client{};
  GetClientRect(Window(), &client);
  EXPECT_EQ(client.bottom, 425);
}

TEST_F(FormWindow, IsCentredOnTheScreenWhenFirstShown) {
  form->Show();
  RECT outer{};
  GetWindowRect(Window(), &outer);
  EXPECT_EQ(outer.left, (GetSystemMetrics(SM_CXSCREEN) - form->Width) / 2);
  EXPECT_EQ(outer.top, (GetSystemMetrics(SM_CYSCREEN) - form->Height) / 2);
  EXPECT_EQ(form->Left, outer.left);
  EXPECT_EQ(form->Top, outer.top);
}

TEST_F(FormWindow, ADesignedPlaceIsKept) {
  form->Position = poDesigned;
  form->SetBounds(660, 158, 526, 258);
  form->Show();
  RECT outer{};
  GetWindowRect(Window(), &outer);
  EXPECT_EQ(outer.left, 660);
  EXPECT_EQ(outer.top, 158);
  EXPECT_EQ(outer.right - outer.left, 526);
  EXPECT_EQ(outer.bottom - outer.top, 258);
}

TEST_F(FormWindow, MovingTheWindowMovesTheForm) {
  form->Show();
  SetWindowPos(Window(), nullptr, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_EQ(form->Left, 40);
  EXPECT_EQ(form->Top, 30);
}

TEST_F(FormWindow, ClosingAsksTheFormWhichMayRefuse) {
  int asked = 0;
  form->OnClose = [&](TObject*, TCloseAction& action) {
    ++asked;
    action = caNone;
  };
  form->Show();
  SendMessageA(Window(), WM_CLOSE, 0, 0);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(IsWindowVisible(Window()));
  EXPECT_FALSE(Application->Terminated);
}

TEST_F(FormWindow, ClosingTheMainFormEndsTheProgram) {
  form->OnClose = [](TObject*, TCloseAction& action) { action = caFree; };
  form->Show();
  PostMessageA(Window(), WM_CLOSE, 0, 0);
  ASSERT_TRUE(RunUntil([] { return static_cast<bool>(Application->Terminated); }));
}

TEST_F(FormWindow, TheTaskBarButtonsCloseAsksTheMainForm) {
  int asked = 0;
  form->OnClose = [&](TObject*, TCloseAction& action) {
    ++asked;
    action = caNone;
  };
  form->Show();
  SendMessageA(Backend().ApplicationWindow(), WM_CLOSE, 0, 0);
  EXPECT_EQ(asked, 1);
}

TEST_F(FormWindow, MinimisingTheMainFormMinimisesTheApplicationWindow) {
  form->Show();
  SendMessageA(Window(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_TRUE(IsIconic(Backend().ApplicationWindow()));
  EXPECT_FALSE(IsWindowVisible(Window()));
}

TEST_F(FormWindow, HidingTheFormHidesItsWindow) {
  form->Show();
  form->Hide();
  EXPECT_FALSE(IsWindowVisible(Window()));
}

struct TBorderCase {
  const char* Name;
  TFormBorderStyle Border;
  TBorderIcons Icons;
  LONG Present;
  LONG Absent;
};

class FormBorder : public FormWindow, public ::testing::WithParamInterface<TBorderCase> {};

TEST_P(FormBorder, GivesTheWindowStyleOfItsBorderAndIcons) {
  form->BorderStyle = GetParam().Border;
  form->BorderIcons = GetParam().Icons;
  form->Show();
  EXPECT_EQ(Style() & GetParam().Present, GetParam().Present);
  EXPECT_EQ(Style() & GetParam().Absent, 0);
  RECT client{};
  GetClientRect(Window(), &client);
  EXPECT_EQ(client.right, 554) << "the client area keeps its size";
  EXPECT_EQ(client.bottom, 425);
}

INSTANTIATE_TEST_SUITE_P(
    Styles, FormBorder,
    ::testing::Values(
        TBorderCase{"FixedWithSystemMenuAndMinimiseBox", bsSingle,
                    TBorderIcons{biSystemMenu, biMinimize},
                    WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, WS_THICKFRAME | WS_MAXIMIZEBOX},
        TBorderCase{"FixedFramesOfferNoMaximiseBox", bsSingle,
                    TBorderIcons{biSystemMenu, biMinimize, biMaximize},
                    WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, WS_THICKFRAME | WS_MAXIMIZEBOX},
        TBorderCase{"Sizeable", bsSizeable, TBorderIcons{biSystemMenu, biMinimize, biMaximize},
                    WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, 0},
        TBorderCase{"WithoutSystemMenuNoBoxes", bsSingle, TBorderIcons{biMinimize}, WS_CAPTION,
                    WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX},
        TBorderCase{"Dialog", bsDialog, TBorderIcons{biSystemMenu, biMinimize},
                    WS_CAPTION | WS_SYSMENU, WS_MINIMIZEBOX | WS_THICKFRAME}),
    [](const ::testing::TestParamInfo<TBorderCase>& info) { return std::string(info.param.Name); });

}  // namespace

// The graphic controls, drawn by their parent's window: labels, images, shapes, bevels and the
// flat speed buttons, with their pictures, clicks and cursor.
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/vcl/Buttons.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/win32/Win32GraphicPeers.h"
#include "tests/vcl_win32/Win32App.h"

#include <commctrl.h>

namespace {

constexpr TColor kPanelCream = 0x00E3F5FD;
constexpr COLORREF kCream = RGB(0xFD, 0xF5, 0xE3);
constexpr COLORREF kRed = RGB(0xFF, 0, 0);
constexpr COLORREF kNavy = RGB(0, 0, 0x80);

// An uncompressed 24-bit BMP of Width x Height in Fill whose bottom-left pixel is Corner.
std::vector<std::uint8_t> MakeBmp(int width, int height, COLORREF fill, COLORREF corner) {
  const int stride = (width * 3 + 3) / 4 * 4;
  const int pixels = stride * height;
  std::vector<std::uint8_t> file(54 + static_cast<std::size_t>(pixels), 0);
  const auto put32 = [&file](std::size_t at, std::uint32_t value) {
    std::memcpy(&file[at], &value, 4);
  };
  const auto put16 = [&file](std::size_t at, std::uint16_t value) {
    std::memcpy(&file[at], &value, 2);
  };
  file[0] = 'B';
  file[1] = 'M';
  put32(2, static_cast<std::uint32_t>(file.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<std::uint32_t>(width));
  put32(22, static_cast<std::uint32_t>(height));  // bottom row first
  put16(26, 1);
  put16(28, 24);
  put32(34, static_cast<std::uint32_t>(pixels));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const COLORREF colour = (x == 0 && y == 0) ? corner : fill;
      std::uint8_t* pixel = &file[54 + static_cast<std::size_t>(y * stride + x * 3)];
      pixel[0] = GetBValue(colour);
      pixel[1] = GetGValue(colour);
      pixel[2] = GetRValue(colour);
    }
  }
  return file;
}

void Press(HWND window, int x, int y) {
  SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
}
void Release(HWND window, int x, int y) { SendMessageA(window, WM_LBUTTONUP, 0, MAKELPARAM(x, y)); }

RECT Inside(const TControl* control) {
  return {control->Left, control->Top, control->Left + control->Width,
          control->Top + control->Height};
}

class PaintedControls : public Win32AppTest {
 protected:
  void SetUp() override {
    Win32AppTest::SetUp();
    if (IsSkipped()) return;
    Application->CreateForm(form);
    form->ClientWidth = 554;
    form->ClientHeight = 425;
    panel = new TPanel(form);
    panel->Parent = form;
    panel->BevelOuter = bvNone;
    panel->SetBounds(0, 0, 554, 400);
    panel->Color = kPanelCream;
    label = new TLabel(form);
    label->Parent = panel;
    label->SetBounds(40, 220, 10, 10);
    label->Caption = "Do you want to continue?";
    label->Font->Name = "Arial";
    label->Font->Height = -21;
    label->Font->Style = TFontStyles{fsBold};
    label->Font->Color = clMaroon;
    shape = new TShape(form);
    shape->Parent = panel;
    shape->SetBounds(5, 11, 200, 100);
    shape->Shape = stRoundRect;
    shape->Brush->Color = clNavy;
    shape->Pen->Style = psClear;
    bevel = new TBevel(form);
    bevel->Parent = panel;
    bevel->SetBounds(24, 291, 503, 6);
    bevel->Shape = bsBottomLine;
    image = new TImage(form);
    image->Parent = panel;
    image->SetBounds(300, 20, 8, 8);
    image->Picture->Bitmap->LoadFromRaster(MakeBmp(8, 8, kRed, RGB(0xFF, 0xFF, 0xFF)), 8, 8);
    image->Transparent = true;
    start = new TSpeedButton(form);
    start->Parent = panel;
    start->SetBounds(159, 189, 145, 66);
    start->Flat = true;
    start->Caption = "Start";
    start->Cursor = crHandPoint;
    start->Glyph->LoadFromRaster(MakeBmp(16, 16, kRed, RGB(0xFF, 0xFF, 0xFF)), 16, 16);
    start->OnClick = [this](TObject*) { ++clicks; };
    form->Show();
  }

  HWND Panel() const { return WindowOf(panel); }
  TWin32SpeedButtonPeer* StartPeer() const {
    return dynamic_cast<TWin32SpeedButtonPeer*>(start->Peer());
  }

  TForm* form = nullptr;
  TPanel* panel = nullptr;
  TLabel* label = nullptr;
  TShape* shape = nullptr;
  TBevel* bevel = nullptr;
  TImage* image = nullptr;
  TSpeedButton* start = nullptr;
  int clicks = 0;
};

TEST_F(PaintedControls, GraphicControlsHaveNoWindowOfTheirOwn) {
  for (const TControl* control : std::vector<const TControl*>{label, shape, bevel, image, start}) {
    SCOPED_TRACE(control->ClassName());
    EXPECT_NE(control->Peer(), nullptr);
    EXPECT_EQ(WindowOf(control), nullptr);
  }
  EXPECT_EQ(GetWindow(Panel(), GW_CHILD), nullptr);
}

TEST_F(PaintedControls, TheParentPaintsItsColourAndARoundedShapeWithoutPen) {
  const TClientPicture picture(panel);
  EXPECT_EQ(picture.At(500, 380), kCream);
  EXPECT_EQ(picture.At(105, 61), kNavy) << "the shape's middle";
  EXPECT_EQ(picture.At(5, 11), kCream) << "a rounded corner";
  EXPECT_EQ(picture.At(105, 11), kNavy) << "the top edge, with no outline";
}

TEST_F(PaintedControls, ALabelFillsItsColourUnlessTransparent) {
  label->Color = clYellow;
  const RECT area = Inside(label);
  EXPECT_EQ(TClientPicture(panel).At(area.right - 1, area.bottom - 1), RGB(0xFF, 0xFF, 0));
  label->Transparent = true;
  EXPECT_EQ(TClientPicture(panel).At(area.right - 1, area.bottom - 1), kCream);
}

TEST_F(PaintedControls, AnAutoSizedLabelTakesItsTextsSize) {
  const HFONT font =
      CreateFontA(-21, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                  CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "Arial");
  const HDC dc = CreateCompatibleDC(nullptr);
  const HGDIOBJ previous = SelectObject(dc, font);
  SIZE size{};
  GetTextExtentPoint32A(dc, "Do you want to continue?", 24, &size);
  SelectObject(dc, previous);
  DeleteDC(dc);
  DeleteObject(font);
  EXPECT_EQ(label->Width, size.cx);
  EXPECT_EQ(label->Height, size.cy);
  EXPECT_EQ(label->Left, 40);
}

TEST_F(PaintedControls, ALabelsTextIsDrawn) {
  const TClientPicture picture(panel);
  bool drawn = false;
  const RECT area = Inside(label);
  for (int y = area.top; y < area.bottom && !drawn; ++y) {
    for (int x = area.left; x < area.right && !drawn; ++x) drawn = picture.At(x, y) != kCream;
  }
  EXPECT_TRUE(drawn);
}

TEST_F(PaintedControls, ATransparentPictureShowsItsParentWhereItsKeyColourIs) {
  const TClientPicture picture(panel);
  EXPECT_EQ(picture.At(304, 22), kRed);
  EXPECT_EQ(picture.At(300, 27), kCream) << "the bottom-left pixel is the transparent colour";
}

TEST_F(PaintedControls, AStretchedPictureFillsItsControl) {
  image->SetBounds(300, 20, 32, 32);
  image->Stretch = true;
  EXPECT_EQ(TClientPicture(panel).At(328, 24), kRed);
}

TEST_F(PaintedControls, AnSvgPictureIsDrawnFromTheRenderingTheBuildMadeOfIt) {
  std::ifstream file(KIT_TEST_SVG, std::ios::binary);
  const std::string svg{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  ASSERT_FALSE(svg.empty());
  image->Transparent = false;
  image->SetBounds(300, 20, 80, 40);
  image->Stretch = true;
  image->Picture->Bitmap->LoadFromSvg(svg, 40, 20);
  const TClientPicture picture(panel);
  EXPECT_EQ(picture.At(340, 40), kRed) << "the disc's middle";
  EXPECT_EQ(picture.At(302, 22), RGB(0xFF, 0xFF, 0xFF));
}

TEST_F(PaintedControls, AnSvgPictureTheBuildDidNotRenderDrawsNothing) {
  image->Picture->Bitmap->LoadFromSvg(
      "<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'/>", 8, 8);
  EXPECT_FALSE(TClientPicture(panel).Holds(Inside(image), kRed));
  EXPECT_EQ(TClientPicture(panel).At(304, 24), kCream);
}

TEST_F(PaintedControls, ABottomLineBevelIsAShadowAboveAHighlight) {
  const TClientPicture picture(panel);
  EXPECT_EQ(picture.At(100, 291 + 4), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(picture.At(100, 291 + 5), GetSysColor(COLOR_BTNHIGHLIGHT));
  EXPECT_EQ(picture.At(100, 291 + 3), kCream);
}

TEST_F(PaintedControls, TheSpeedButtonsGlyphIsDrawnAndGreyedWhenDisabled) {
  EXPECT_TRUE(TClientPicture(panel).Holds(Inside(start), kRed));
  start->Enabled = false;
  EXPECT_FALSE(TClientPicture(panel).Holds(Inside(start), kRed));
}

TEST_F(PaintedControls, APressAndReleaseOnTheSpeedButtonClicksIt) {
  Press(Panel(), 200, 220);
  EXPECT_TRUE(StartPeer()->Pressed());
  EXPECT_EQ(clicks, 0);
  Release(Panel(), 200, 220);
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(StartPeer()->Pressed());
}

TEST_F(PaintedControls, ReleasingOutsideTheSpeedButtonIsNoClick) {
  Press(Panel(), 200, 220);
  SendMessageA(Panel(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(20, 380));
  EXPECT_FALSE(StartPeer()->Pressed());
  Release(Panel(), 20, 380);
  EXPECT_EQ(clicks, 0);
}

TEST_F(PaintedControls, ADisabledSpeedButtonTakesNoClick) {
  start->Enabled = false;
  Press(Panel(), 200, 220);
  Release(Panel(), 200, 220);
  EXPECT_EQ(clicks, 0);
}

TEST_F(PaintedControls, TheMouseOverAFlatSpeedButtonRaisesIt) {
  EXPECT_FALSE(StartPeer()->Hovered());
  SendMessageA(Panel(), WM_MOUSEMOVE, 0, MAKELPARAM(200, 220));
  EXPECT_TRUE(StartPeer()->Hovered());
  SendMessageA(Panel(), WM_MOUSEMOVE, 0, MAKELPARAM(20, 380));
  EXPECT_FALSE(StartPeer()->Hovered());
}

TEST_F(PaintedControls, TheCursorOverTheSpeedButtonIsTheHand) {
  POINT at{200, 220};
  ClientToScreen(Panel(), &at);
  if (!SetCursorPos(at.x, at.y)) GTEST_SKIP() << "The mouse cannot be moved here";
  SetCursor(LoadCursor(nullptr, IDC_ARROW));
  SendMessageA(Panel(), WM_SETCURSOR, reinterpret_cast<WPARAM>(Panel()),
               MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_HAND));
}

// The texts of the tooltips' tools on the container's area (a tooltip is owned by the window at
// the top of its parent's line).
std::vector<std::string> HintsOn(HWND container) {
  std::vector<std::string> hints;
  for (HWND tip = FindWindowExA(nullptr, nullptr, TOOLTIPS_CLASSA, nullptr); tip != nullptr;
       tip = FindWindowExA(nullptr, tip, TOOLTIPS_CLASSA, nullptr)) {
    if (GetWindow(tip, GW_OWNER) != GetAncestor(container, GA_ROOT)) continue;
    const auto count = static_cast<UINT>(SendMessageA(tip, TTM_GETTOOLCOUNT, 0, 0));
    for (UINT i = 0; i < count; ++i) {
      char text[256] = {};
      TTTOOLINFOA tool{};
      tool.cbSize = TTTOOLINFOA_V1_SIZE;
      tool.lpszText = text;
      SendMessageA(tip, TTM_ENUMTOOLSA, i, reinterpret_cast<LPARAM>(&tool));
      if (tool.hwnd == container) hints.emplace_back(text);
    }
  }
  return hints;
}

TEST_F(PaintedControls, AShownHintIsTheSpeedButtonsTooltip) {
  start->Hint = "Start the Firmware Upgrade";
  EXPECT_TRUE(HintsOn(Panel()).empty()) << "a hint is shown only with ShowHint";
  start->ShowHint = true;
  EXPECT_EQ(HintsOn(Panel()), std::vector<std::string>{"Start the Firmware Upgrade"});
  start->ShowHint = false;
  EXPECT_TRUE(HintsOn(Panel()).empty());
}

TEST_F(PaintedControls, AClickOnAnImageReachesItsOnClick) {
  int imageClicks = 0;
  image->OnClick = [&](TObject*) { ++imageClicks; };
  Press(Panel(), 302, 22);
  Release(Panel(), 302, 22);
  EXPECT_EQ(imageClicks, 1);
}

TEST_F(PaintedControls, ADoubleClickIsOneClickAndOneDoubleClick) {
  int doubleClicks = 0;
  start->OnDblClick = [&](TObject*) { ++doubleClicks; };
  Press(Panel(), 200, 220);
  Release(Panel(), 200, 220);
  SendMessageA(Panel(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(200, 220));
  Release(Panel(), 200, 220);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(doubleClicks, 1);
}

// A version label as the upgrader has them: centred in 160 px, its text cut at the end.
class LongVersions : public PaintedControls {
 protected:
  void SetUp() override {
    PaintedControls::SetUp();
    if (IsSkipped()) return;
    version = new TLabel(form);
    version->Parent = panel;
    version->AutoSize = false;
    version->SetBounds(81, 122, 160, 16);
    version->Alignment = taCenter;
    version->Font->Name = "Arial";
    version->Font->Height = -13;
    version->EllipsisPosition = epEndEllipsis;
    version->ShowHint = true;
  }
  String Shown() const { return dynamic_cast<const TWin32LabelPeer*>(version->Peer())->ShownText(); }
  // The leftmost column of the label's area where its text put a pixel, or -1.
  int FirstInkColumn() const {
    const TClientPicture picture(panel);
    for (int x = 0; x < version->Width; ++x) {
      const RECT column{version->Left + x, version->Top, version->Left + x + 1,
                        version->Top + version->Height};
      if (picture.Holds(column, RGB(0, 0, 0))) return x;
    }
    return -1;
  }

  TLabel* version = nullptr;
};

constexpr const char* kLongVersion = "WWWWWWWWWWWWWWWWWWW";

TEST_F(LongVersions, EndInAnEllipsisAndKeepTheirBeginning) {
  version->Caption = kLongVersion;
  const String shown = Shown();
  ASSERT_GT(shown.size(), 3u);
  EXPECT_EQ(shown.substr(shown.size() - 3), "...");
  EXPECT_EQ(std::string(kLongVersion).rfind(shown.substr(0, shown.size() - 3), 0), 0u);
  // Its first letter is whole: the text no longer starts before the label's left edge.
  EXPECT_GT(FirstInkColumn(), 0);
}

TEST_F(LongVersions, ShowTheWholeVersionAsTheirHintOnlyWhenCut) {
  version->Caption = kLongVersion;
  EXPECT_EQ(HintsOn(Panel()), std::vector<std::string>{kLongVersion});
  version->Caption = "V2.0.7";
  EXPECT_EQ(Shown(), "V2.0.7");
  EXPECT_TRUE(HintsOn(Panel()).empty());
}

TEST_F(LongVersions, ALineEndAfterTheTextCutsNothing) {
  version->Caption = "V2.0.7\n";
  EXPECT_EQ(Shown(), "V2.0.7\n");
  EXPECT_TRUE(HintsOn(Panel()).empty());
}

TEST_F(LongVersions, GrowUpToTheirLimitWhenTheyFitTheirText) {
  version->AutoSize = true;
  version->Alignment = taLeftJustify;
  version->Font->Height = -16;
  version->Left = 252;
  version->Constraints->MaxWidth = 489 - 252;
  version->Caption = kLongVersion;
  EXPECT_EQ(version->Width, 489 - 252);
  EXPECT_EQ(Shown().substr(Shown().size() - 3), "...");
}

TEST_F(LongVersions, ARightAlignedOneAtItsLimitKeepsItsRightEdge) {
  version->AutoSize = true;
  version->Alignment = taRightJustify;
  version->SetBounds(100, 200, 69, 14);
  version->Constraints->MaxWidth = 100;
  version->Caption = kLongVersion;
  EXPECT_EQ(version->Width, 100);
  EXPECT_EQ(version->Left + version->Width, 100 + 69);
}

}  // namespace

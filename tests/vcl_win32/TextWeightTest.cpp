// Bold text is drawn heavier than regular text of the same face and size, by every kind of
// control that draws a caption: a bold face that the desktop smooths in grey where its regular
// face is hinted in black and white looks no heavier than the regular text beside it.
#include <ostream>
#include <string>
#include <vector>

#include "platform/vcl/Buttons.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/vcl_win32/Win32App.h"

namespace {

constexpr const char* kSample = "Exit Yes No Finish CONTACT US 0%";
constexpr int kWidth = 280;
constexpr int kHeight = 40;

enum class TKind { Label, SpeedButton, StaticText };

struct TCase {
  TKind Kind;
  int Pixels;
  TFontStyles Style;
  double LeastRatio;  // bold stroke width over regular stroke width
};

// The mean width in pixels of the horizontal runs of ink (pixels at least half as dark as
// black) in the picture's area: the weight of the strokes, whatever the text's length.
double StrokeWidth(const TClientPicture& picture, const RECT& area) {
  int ink = 0;
  int runs = 0;
  for (int y = area.top; y < area.bottom; ++y) {
    bool inRun = false;
    for (int x = area.left; x < area.right; ++x) {
      const COLORREF colour = picture.At(x, y);
      const bool dark = GetRValue(colour) + GetGValue(colour) + GetBValue(colour) < 3 * 128;
      if (dark) ++ink;
      if (dark && !inRun) ++runs;
      inRun = dark;
    }
  }
  return runs == 0 ? 0.0 : static_cast<double>(ink) / runs;
}

class TextWeight : public Win32AppTest, public ::testing::WithParamInterface<TCase> {
 protected:
  void SetUp() override {
    Win32AppTest::SetUp();
    if (IsSkipped()) return;
    Application->CreateForm(form);
    form->ClientWidth = kWidth + 20;
    form->ClientHeight = 2 * kHeight + 30;
    form->Color = clWhite;
  }

  // The control of this case's kind at Top, with the sample caption in Arial of Style.
  TControl* Place(int top, TFontStyles style) const {
    TControl* control = nullptr;
    switch (GetParam().Kind) {
      case TKind::Label:
        control = new TLabel(form);
        break;
      case TKind::SpeedButton: {
        auto* button = new TSpeedButton(form);
        button->Flat = true;
        control = button;
        break;
      }
      case TKind::StaticText:
        control = new TStaticText(form);
        break;
    }
    control->Parent = form;
    control->SetBounds(10, top, kWidth, kHeight);
    control->Caption = kSample;
    control->Font->Name = "Arial";
    control->Font->Height = -GetParam().Pixels;
    control->Font->Style = style;
    return control;
  }

  // The stroke width of the control's caption as it is drawn.
  double StrokeWidthOf(const TControl* control) const {
    if (GetParam().Kind == TKind::StaticText)
      return StrokeWidth(TClientPicture(control), RECT{0, 0, kWidth, kHeight});
    return StrokeWidth(TClientPicture(form), RECT{control->Left, control->Top,
                                                  control->Left + kWidth, control->Top + kHeight});
  }

  TForm* form = nullptr;
};

TEST_P(TextWeight, BoldStrokesAreWiderThanRegularOnes) {
  const TControl* regular = Place(10, {});
  const TControl* bold = Place(20 + kHeight, GetParam().Style);
  form->Show();
  const double regularWidth = StrokeWidthOf(regular);
  const double boldWidth = StrokeWidthOf(bold);
  ASSERT_GT(regularWidth, 0.0) << "no text was drawn";
  EXPECT_GE(boldWidth / regularWidth, GetParam().LeastRatio)
      << "regular strokes " << regularWidth << " px, bold ones " << boldWidth << " px";
}

const TFontStyles kBold{fsBold};
const TFontStyles kBoldItalic{fsBold, fsItalic};

// The sizes of the window's bold texts. At 11 px the bold face's hinted lower-case stems are
// one pixel wide, as the regular face's are: only its capitals are heavier.
std::vector<TCase> Cases() {
  std::vector<TCase> cases;
  for (const TKind kind : {TKind::Label, TKind::SpeedButton, TKind::StaticText}) {
    cases.push_back({kind, 11, kBold, 1.15});
    cases.push_back({kind, 13, kBold, 1.35});
    cases.push_back({kind, 16, kBold, 1.35});
    cases.push_back({kind, 16, kBoldItalic, 1.35});
  }
  return cases;
}

std::string NameOf(const TCase& c) {
  const char* kind = c.Kind == TKind::Label         ? "Label"
                     : c.Kind == TKind::SpeedButton ? "SpeedButton"
                                                    : "StaticText";
  return std::string(kind) + std::to_string(c.Pixels) + "px" +
         (c.Style.Contains(fsItalic) ? "BoldItalic" : "Bold");
}

void PrintTo(const TCase& c, std::ostream* out) { *out << NameOf(c); }

std::string CaseName(const ::testing::TestParamInfo<TCase>& info) { return NameOf(info.param); }

INSTANTIATE_TEST_SUITE_P(Captions, TextWeight, ::testing::ValuesIn(Cases()), CaseName);

}  // namespace

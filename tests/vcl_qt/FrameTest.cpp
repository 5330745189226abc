// The 3D frames of bevels, panels and buttons, pixel by pixel: each edge lies on the control's
// own outermost pixels, as Windows draws them; also where the screen scales by one and a half
// (QT_SCALE_FACTOR=1.5), so that a logical pixel covers one or two pixels of the picture.
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <cmath>

#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/qt/QtLook.h"
#include "tests/vcl_qt/QtApp.h"

namespace {

enum class TFramed { RaisedBevel, RaisedPanel, Button };

struct TFrameCase {
  const char* Name;
  TFramed Kind;
  int Width;
  int Height;
  TColor Light;   // the top and left edges
  TColor Shadow;  // the bottom and right edges
};

void PrintTo(const TFrameCase& frame, std::ostream* out) { *out << frame.Name; }

// Where one colour begins and ends along a row or a column of the picture, in its pixels.
struct TRun {
  int First = -1;
  int Last = -1;
  int Length() const { return First < 0 ? 0 : Last - First + 1; }
};

// Qt reads the scale factor when its application starts: each case starts one of its own.
class TScaleFactor {
 public:
  explicit TScaleFactor(double factor) { qputenv("QT_SCALE_FACTOR", QByteArray::number(factor)); }
  ~TScaleFactor() { qunsetenv("QT_SCALE_FACTOR"); }
  TScaleFactor(const TScaleFactor&) = delete;
  TScaleFactor& operator=(const TScaleFactor&) = delete;
};

class Frames : public ::testing::TestWithParam<std::tuple<TFrameCase, double>> {
 protected:
  static constexpr int kLeft = 20;
  static constexpr int kTop = 30;

  Frames() : factor_(std::get<1>(GetParam())), app_(std::make_unique<TQtBackend>()) {
    app_.CreateForm(form);
    form->BorderStyle = bsSingle;
    form->ClientWidth = 300;
    form->ClientHeight = 200;
    form->Color = clSkyBlue;
    Place(Frame());
    form->Show();
    picture = WidgetOf(form)->grab().toImage();
    scale = picture.devicePixelRatio();
  }

  static const TFrameCase& Frame() { return std::get<0>(GetParam()); }

  void Place(const TFrameCase& frame) {
    TControl* control = nullptr;
    switch (frame.Kind) {
      case TFramed::RaisedBevel: {
        auto* bevel = new TBevel(form);
        bevel->Shape = bsBox;
        bevel->Style = bsRaised;
        control = bevel;
        break;
      }
      case TFramed::RaisedPanel: {
        auto* panel = new TPanel(form);
        panel->BevelOuter = bvRaised;
        panel->Color = clSkyBlue;
        control = panel;
        break;
      }
      case TFramed::Button: {
        auto* button = new TSpeedButton(form);
        button->Flat = false;
        control = button;
        break;
      }
    }
    control->Parent = form;
    control->SetBounds(kLeft, kTop, frame.Width, frame.Height);
  }

  // The picture's pixel that covers the middle of the logical pixel (x, y).
  QColor At(double x, double y) const {
    return picture.pixelColor(static_cast<int>(std::floor((x + 0.5) * scale)),
                              static_cast<int>(std::floor((y + 0.5) * scale)));
  }
  TRun RunInRow(double y, const QColor& colour) const {
    TRun run;
    const int row = static_cast<int>(std::floor((y + 0.5) * scale));
    for (int x = 0; x < picture.width(); ++x) {
      if (picture.pixelColor(x, row) != colour) continue;
      if (run.First < 0) run.First = x;
      run.Last = x;
    }
    return run;
  }
  TRun RunInColumn(double x, const QColor& colour) const {
    TRun run;
    const int column = static_cast<int>(std::floor((x + 0.5) * scale));
    for (int y = 0; y < picture.height(); ++y) {
      if (picture.pixelColor(column, y) != colour) continue;
      if (run.First < 0) run.First = y;
      run.Last = y;
    }
    return run;
  }
  // A length of Logical pixels in the picture's pixels: within a pixel of it when scaled.
  void ExpectLength(int measured, int logical, const char* what) const {
    EXPECT_NEAR(measured, logical * scale, scale == 1.0 ? 0.0 : 1.0) << what;
  }

  TForm* form = nullptr;
  QImage picture;
  double scale = 1.0;

 private:
  TScaleFactor factor_;
  TApplication app_;
};

TEST_P(Frames, AreDrawnAtTheScreensScale) { EXPECT_DOUBLE_EQ(scale, std::get<1>(GetParam())); }

TEST_P(Frames, LieOnTheControlsOuterPixels) {
  const TFrameCase& frame = Frame();
  const QColor light = ToQColor(frame.Light);
  const QColor shadow = ToQColor(frame.Shadow);
  const int right = kLeft + frame.Width - 1;
  const int bottom = kTop + frame.Height - 1;
  const double middleX = kLeft + 4;
  const double middleY = kTop + 4;

  EXPECT_EQ(At(middleX, kTop), light) << "top edge";
  EXPECT_EQ(At(kLeft, middleY), light) << "left edge";
  EXPECT_EQ(At(middleX, bottom), shadow) << "bottom edge";
  EXPECT_EQ(At(right, middleY), shadow) << "right edge";
  const QColor outside = ToQColor(clSkyBlue);
  EXPECT_EQ(At(middleX, kTop - 1), outside);
  EXPECT_EQ(At(kLeft - 1, middleY), outside);
  EXPECT_EQ(At(middleX, bottom + 1), outside);
  EXPECT_EQ(At(right + 1, middleY), outside);

  // From the first light pixel to the last shadow pixel the frame is as wide and high as the
  // control.
  const TRun top = RunInRow(kTop, light);
  const TRun rightEdge = RunInRow(middleY, shadow);
  const TRun leftEdge = RunInColumn(kLeft, light);
  const TRun bottomEdge = RunInColumn(middleX, shadow);
  ASSERT_GT(top.Length(), 0);
  ASSERT_GT(leftEdge.Length(), 0);
  ExpectLength(rightEdge.Last - top.First + 1, frame.Width, "width");
  ExpectLength(bottomEdge.Last - leftEdge.First + 1, frame.Height, "height");
  // Each edge is one logical pixel thick.
  ExpectLength(RunInColumn(middleX, light).Length(), 1, "top edge's thickness");
  ExpectLength(RunInRow(middleY, light).Length(), 1, "left edge's thickness");
}

INSTANTIATE_TEST_SUITE_P(
    KindsAndScales, Frames,
    ::testing::Combine(
        ::testing::Values(TFrameCase{"StartBevel", TFramed::RaisedBevel, 145, 66, clBtnHighlight, clBtnShadow},
                          TFrameCase{"ExitBevel", TFramed::RaisedBevel, 79, 26, clBtnHighlight, clBtnShadow},
                          TFrameCase{"FinishBevel", TFramed::RaisedBevel, 100, 39, clBtnHighlight, clBtnShadow},
                          TFrameCase{"RaisedPanel", TFramed::RaisedPanel, 120, 40, clBtnHighlight, clBtnShadow},
                          TFrameCase{"SpeedButton", TFramed::Button, 49, 30, clBtnHighlight, cl3DDkShadow}),
        ::testing::Values(1.0, 1.5)),
    [](const ::testing::TestParamInfo<std::tuple<TFrameCase, double>>& info) {
      return std::string(std::get<0>(info.param).Name) + (std::get<1>(info.param) == 1.0 ? "" : "Scaled");
    });

}  // namespace

// Labels whose text is wider than they are: cut at the end with an ellipsis and shown whole as
// the hint, as the upgrader's version labels are.
#include <QFontMetrics>
#include <QImage>

#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/qt/QtTextPeers.h"
#include "tests/vcl_qt/QtApp.h"

namespace {

// As wide as a version of 19 characters comes.
constexpr const char* kLongVersion = "WWWWWWWWWWWWWWWWWWW";
constexpr const char* kShortVersion = "V2.0.7";
const QString kEllipsis(QChar(0x2026));

class Ellipsis : public QtAppTest {
 protected:
  Ellipsis() {
    app->CreateForm(form);
    form->ClientWidth = 489;
    form->ClientHeight = 268;
    form->Color = clWhite;
    centred = new TLabel(form);
    centred->Parent = form;
    centred->AutoSize = false;
    centred->SetBounds(81, 122, 160, 16);
    centred->Alignment = taCenter;
    fitted = new TLabel(form);
    fitted->Parent = form;
    fitted->Left = 252;
    fitted->Top = 40;
    fitted->Constraints->MaxWidth = 489 - 252;
    for (TLabel* label : {centred, fitted}) {
      label->Font->Name = "Arial";
      label->Font->Height = -16;
      label->Font->Color = clBlue;
      label->EllipsisPosition = epEndEllipsis;
      label->ShowHint = true;
    }
    form->Show();
  }

  static const TTextWidget* Shown(const TLabel* label) {
    return dynamic_cast<const TTextWidget*>(WidgetOf(label));
  }
  // The leftmost and rightmost columns of the label where its text put any pixel.
  std::pair<int, int> InkColumns(const TLabel* label) const {
    const QImage picture = WidgetOf(label)->grab().toImage();
    int first = -1;
    int last = -1;
    for (int x = 0; x < picture.width(); ++x) {
      for (int y = 0; y < picture.height(); ++y) {
        if (picture.pixelColor(x, y) == QColor(Qt::white)) continue;
        if (first < 0) first = x;
        last = x;
        break;
      }
    }
    return {first, last};
  }

  TForm* form = nullptr;
  TLabel* centred = nullptr;
  TLabel* fitted = nullptr;
};

TEST_F(Ellipsis, ALongTextEndsInAnEllipsisAndFitsTheLabel) {
  centred->Caption = kLongVersion;
  const QString shown = Shown(centred)->ShownText();
  EXPECT_TRUE(shown.endsWith(kEllipsis)) << shown.toStdString();
  EXPECT_TRUE(QString(kLongVersion).startsWith(shown.chopped(1))) << shown.toStdString();
  const int advance = QFontMetrics(WidgetOf(centred)->font()).horizontalAdvance(shown);
  EXPECT_LE(advance, 160);
  // Centred, whole from its first letter to the ellipsis: nothing is cut at either edge.
  const auto [first, last] = InkColumns(centred);
  EXPECT_NEAR(first, (160 - advance) / 2, 2);
  EXPECT_GT(first, 0);
  EXPECT_LT(last, 160 - 1);
}

TEST_F(Ellipsis, TheWholeTextIsTheHintOfACutLabel) {
  centred->Caption = kLongVersion;
  EXPECT_EQ(WidgetOf(centred)->toolTip(), kLongVersion);
  centred->Caption = kShortVersion;
  EXPECT_EQ(Shown(centred)->ShownText(), kShortVersion);
  EXPECT_EQ(WidgetOf(centred)->toolTip(), "") << "a label that shows its whole text has no hint";
}

TEST_F(Ellipsis, AHintOfItsOwnOrNoShowHintLeavesTheHintAlone) {
  centred->Caption = kLongVersion;
  centred->Hint = "the unit's version";
  EXPECT_EQ(WidgetOf(centred)->toolTip(), "the unit's version");
  centred->Hint = "";
  centred->ShowHint = false;
  EXPECT_EQ(WidgetOf(centred)->toolTip(), "");
}

TEST_F(Ellipsis, AnAutoSizedLabelGrowsUpToItsLimitAndIsCutThere) {
  fitted->Caption = kShortVersion;
  EXPECT_EQ(fitted->Width, Shown(fitted)->TextExtent().width());
  EXPECT_EQ(Shown(fitted)->ShownText(), kShortVersion);
  fitted->Caption = kLongVersion;
  EXPECT_EQ(fitted->Width, 489 - 252);
  EXPECT_EQ(WidgetOf(fitted)->geometry().right(), 489 - 1);
  EXPECT_TRUE(Shown(fitted)->ShownText().endsWith(kEllipsis));
  EXPECT_EQ(WidgetOf(fitted)->toolTip(), kLongVersion);
  fitted->Caption = kShortVersion;
  EXPECT_EQ(WidgetOf(fitted)->toolTip(), "");
}

TEST_F(Ellipsis, ARightAlignedLabelAtItsLimitKeepsItsRightEdge) {
  auto* label = new TLabel(form);
  label->Parent = form;
  label->Alignment = taRightJustify;
  label->SetBounds(100, 200, 69, 14);
  label->Constraints->MaxWidth = 100;
  label->Caption = kLongVersion;
  EXPECT_EQ(label->Width, 100);
  EXPECT_EQ(label->Left + label->Width, 100 + 69);
}

TEST_F(Ellipsis, ALineEndAfterTheTextCutsNothing) {
  centred->Caption = "V2.0.7\n";
  EXPECT_FALSE(Shown(centred)->Cut());
  EXPECT_EQ(WidgetOf(centred)->toolTip(), "");
}

TEST_F(Ellipsis, WithoutItALongTextIsCutWhereTheLabelEnds) {
  centred->EllipsisPosition = epNone;
  centred->Caption = kLongVersion;
  EXPECT_EQ(Shown(centred)->ShownText(), kLongVersion);
  EXPECT_EQ(WidgetOf(centred)->toolTip(), "");
}

}  // namespace

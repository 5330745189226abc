#include <QComboBox>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>

#include "platform/vcl/qt/QtExtPeers.h"
#include "platform/vcl/qt/QtPagePeers.h"
#include "platform/vcl/qt/QtProgressBarPeer.h"
#include "platform/vcl/qt/QtSpeedButtonPeer.h"
#include "platform/vcl/qt/QtTextPeers.h"
#include "tests/vcl_qt/TestForm.h"

namespace {

using PeerLooks = TestFormTest;

template <class W>
W* As(const TControl* control) {
  auto* widget = dynamic_cast<W*>(WidgetOf(control));
  EXPECT_NE(widget, nullptr);
  return widget;
}

TEST_F(PeerLooks, EveryControlHasAWidgetAtItsPlaceOnItsParentsWidget) {
  const std::vector<const TControl*> controls{title, version, web,  welcome, pages, sheets[0], start,
                                              logo,  dot,     line, copy,    drives, progress, log};
  for (const TControl* control : controls) {
    SCOPED_TRACE(control->ClassName());
    const QWidget* widget = WidgetOf(control);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->geometry(), QRect(control->Left, control->Top, control->Width, control->Height));
    EXPECT_EQ(widget->isVisible(), control != sheets[1]);
  }
  EXPECT_EQ(WidgetOf(version)->parentWidget(), WidgetOf(title));
  EXPECT_EQ(WidgetOf(start)->parentWidget(), WidgetOf(sheets[0]));
}

TEST_F(PeerLooks, AControlsWidgetCarriesItsName) {
  auto* named = new TLabel(form);
  named->Name = "LabelNamed";
  named->Parent = form;
  EXPECT_EQ(WidgetOf(named)->objectName(), "LabelNamed");
}

TEST_F(PeerLooks, ALabelShowsItsCaptionInItsFontAndColour) {
  const auto* widget = As<TTextWidget>(version);
  EXPECT_EQ(widget->Text, "Ver 1.1 Build:2018.Aug.17");
  EXPECT_EQ(widget->font().pixelSize(), 11);
  EXPECT_FALSE(widget->font().bold());
  EXPECT_EQ(QFontInfo(widget->font()).family(), "Liberation Sans");
  EXPECT_EQ(widget->palette().color(QPalette::WindowText), QColor(0, 0, 0x80));
  EXPECT_EQ(widget->Alignment, Qt::AlignLeft);
  EXPECT_FALSE(widget->WordWrap);
  EXPECT_TRUE(widget->FillBackground);
  EXPECT_EQ(widget->palette().color(QPalette::Window), QColor(0x7D, 0x7D, 0xFF));
}

TEST_F(PeerLooks, AnAutoSizedLabelTakesItsTextsSize) {
  const QFontMetrics metrics(WidgetOf(version)->font());
  EXPECT_EQ(version->Width, metrics.horizontalAdvance("Ver 1.1 Build:2018.Aug.17"));
  EXPECT_EQ(version->Height, metrics.height());
  EXPECT_EQ(version->Left, 426);
}

TEST_F(PeerLooks, ARightAlignedAutoSizedLabelKeepsItsRightEdge) {
  EXPECT_EQ(web->Left + web->Width, 480 + 69);
  const auto* widget = As<TTextWidget>(web);
  EXPECT_EQ(widget->Alignment, Qt::AlignRight);
  EXPECT_TRUE(widget->font().bold());
  EXPECT_FALSE(widget->FillBackground);
}

TEST_F(PeerLooks, AStaticTextWrapsItsCaptionCentredOnItsColour) {
  const auto* widget = As<TTextWidget>(welcome);
  EXPECT_EQ(widget->Text, "Welcome to KORVEL AIS Class B Firmware Upgrade");
  EXPECT_EQ(widget->Alignment, Qt::AlignHCenter);
  EXPECT_TRUE(widget->WordWrap);
  EXPECT_EQ(widget->font().pixelSize(), 19);
  EXPECT_TRUE(widget->font().bold());
  EXPECT_TRUE(widget->font().italic());
  EXPECT_EQ(widget->palette().color(QPalette::WindowText), QColor(0xE3, 0xE3, 0xE3));
  EXPECT_EQ(PixelOf(welcome, 1, 47), QColor(0x7D, 0x7D, 0xFF));
  // Too long for one line of 288 px: the second line holds light text too.
  const QImage picture = Picture();
  const QPoint origin = WidgetOf(welcome)->mapTo(WidgetOf(form), QPoint(0, 0));
  bool lightOnSecondLine = false;
  for (int x = 0; x < welcome->Width && !lightOnSecondLine; ++x) {
    for (int y = 25; y < 45 && !lightOnSecondLine; ++y) {
      lightOnSecondLine = picture.pixelColor(origin + QPoint(x, y)).red() > 0xC0;
    }
  }
  EXPECT_TRUE(lightOnSecondLine);
}

TEST_F(PeerLooks, PanelsShapesAndBevelsAreDrawnInTheirColours) {
  EXPECT_EQ(PixelOf(title, 2, 2), QColor(0x7D, 0x7D, 0xFF));
  EXPECT_EQ(PixelOf(dot, 50, 20), QColor(0xFD, 0xF5, 0xE3));
  // The rounded corner and the missing pen leave the form's colour there.
  EXPECT_EQ(PixelOf(dot, 0, 0), QColor(0xA6, 0xCA, 0xF0));
  EXPECT_EQ(PixelOf(line, 50, 4), QColor(0xA0, 0xA0, 0xA0));
  EXPECT_EQ(PixelOf(line, 50, 5), QColor(0xFF, 0xFF, 0xFF));
  EXPECT_EQ(PixelOf(line, 50, 1), QColor(0xA6, 0xCA, 0xF0));
}

TEST_F(PeerLooks, AStretchedTransparentPictureLetsWhatLiesBelowShowThrough) {
  const auto* widget = As<TPictureWidget>(logo);
  EXPECT_EQ(widget->PictureRect(), widget->rect());
  EXPECT_EQ(PixelOf(logo, 40, 20), QColor(0xFF, 0, 0));
  EXPECT_EQ(PixelOf(logo, 2, 2), QColor(0xA6, 0xCA, 0xF0));
}

TEST_F(PeerLooks, ACentredPictureKeepsItsSize) {
  logo->Stretch = false;
  logo->Center = true;
  const auto* widget = As<TPictureWidget>(logo);
  EXPECT_EQ(widget->PictureRect(), QRect(20, 10, 40, 20));
  EXPECT_EQ(PixelOf(logo, 40, 20), QColor(0xFF, 0, 0));
}

TEST_F(PeerLooks, ASpeedButtonShowsGlyphCaptionHandAndHint) {
  const auto* widget = As<TSpeedButtonWidget>(start);
  EXPECT_EQ(widget->Caption, "Start");
  EXPECT_TRUE(widget->Flat);
  EXPECT_EQ(widget->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_EQ(widget->toolTip(), "Start the Firmware Upgrade");
  EXPECT_EQ(widget->Glyph.size(), QSize(16, 16));
  // The glyph's bottom-left colour is its transparent colour.
  EXPECT_EQ(widget->Glyph.pixelColor(0, 15).alpha(), 0);
  EXPECT_EQ(widget->font().pixelSize(), 27);
}

TEST_F(PeerLooks, ADisabledSpeedButtonDrawsItsGlyphGrey) {
  const QFontMetrics metrics(WidgetOf(start)->font());
  const int glyphLeft = (start->Width - (16 + 4 + metrics.horizontalAdvance("Start"))) / 2;
  const QColor enabled = PixelOf(start, glyphLeft + 8, start->Height / 2);
  start->Enabled = false;
  const QColor disabled = PixelOf(start, glyphLeft + 8, start->Height / 2);
  EXPECT_EQ(enabled, QColor(0, 0, 255));
  EXPECT_FALSE(WidgetOf(start)->isEnabled());
  EXPECT_EQ(disabled.red(), disabled.blue());
  EXPECT_EQ(disabled.green(), disabled.blue());
}

TEST_F(PeerLooks, APageControlWithHiddenTabsShowsTheActiveSheetAlone) {
  const auto* widget = As<TPageWidget>(pages);
  EXPECT_FALSE(widget->Tabs()->isVisible());
  EXPECT_TRUE(WidgetOf(sheets[0])->isVisible());
  EXPECT_FALSE(WidgetOf(sheets[1])->isVisible());
  pages->ActivePageIndex = 1;
  EXPECT_FALSE(WidgetOf(sheets[0])->isVisible());
  EXPECT_TRUE(WidgetOf(sheets[1])->isVisible());
}

TEST_F(PeerLooks, VisibleTabsAppearWithTheirCaptions) {
  sheets[1]->TabVisible = true;
  const auto* widget = As<TPageWidget>(pages);
  ASSERT_TRUE(widget->Tabs()->isVisible());
  ASSERT_EQ(widget->Tabs()->count(), 1);
  EXPECT_EQ(widget->Tabs()->tabText(0), "Version");
  pages->ActivePageIndex = 1;
  EXPECT_EQ(widget->Tabs()->currentIndex(), 0);
}

TEST_F(PeerLooks, ButtonStyleTabsAreDrawnAsButtonsAndPlainTabsAsTheStyleDrawsThem) {
  sheets[1]->TabVisible = true;
  const QTabBar* tabs = As<TPageWidget>(pages)->Tabs();
  EXPECT_TRUE(tabs->styleSheet().contains("outset"));
  pages->Style = tsFlatButtons;
  EXPECT_FALSE(tabs->styleSheet().contains("outset"));
  EXPECT_TRUE(tabs->styleSheet().contains("inset"));
  pages->Style = tsTabs;
  EXPECT_TRUE(tabs->styleSheet().isEmpty());
}

TEST_F(PeerLooks, AProgressBarFillsItsPartOfTheTroughInGreen) {
  const auto* widget = As<TProgressWidget>(progress);
  const QRect bar = widget->BarRect();
  // 399 px less the 2 px border and the 1 px frame on each side: 393 px of trough.
  EXPECT_EQ(bar.width(), 393 * 40 / 100);
  EXPECT_EQ(PixelOf(progress, bar.left() + 10, 12), QColor(0x06, 0xB0, 0x25));
  EXPECT_EQ(PixelOf(progress, bar.right() + 10, 12), QColor(0xE6, 0xE6, 0xE6));
  progress->Position = 100;
  EXPECT_EQ(widget->BarRect().width(), 393);
}

TEST_F(PeerLooks, AButtonAComboAndAMemoShowWhatTheirModelsHold) {
  EXPECT_EQ(As<QPushButton>(copy)->text(), "Copy firmware files to SD card");
  const auto* memo = As<QPlainTextEdit>(log);
  EXPECT_EQ(memo->toPlainText(), "Memo1");
  EXPECT_EQ(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::NoWrap);
  const auto* combo = As<QComboBox>(drives);
  EXPECT_TRUE(combo->isEditable());
  EXPECT_EQ(combo->count(), 0);
}

// Three push buttons on a form of their own: Tab takes the focus round them in their tab order.
class TabOrder : public QtAppTest {
 protected:
  TabOrder() {
    app->CreateForm(form);
    for (TButton*& button : buttons) {
      button = new TButton(form);
      button->Parent = form;
    }
  }

  // The buttons in the order Tab visits them, from the first of them.
  std::vector<int> TabRound() const {
    std::vector<int> round;
    QWidget* widget = WidgetOf(buttons[0]);
    do {
      for (int i = 0; i < 3; ++i) {
        if (WidgetOf(buttons[i]) == widget) round.push_back(i);
      }
      widget = widget->nextInFocusChain();
    } while (widget != WidgetOf(buttons[0]) && round.size() <= 3);
    return round;
  }

  TForm* form = nullptr;
  TButton* buttons[3] = {};
};

TEST_F(TabOrder, AChangeOnAShownFormReordersQtsFocusChain) {
  form->Show();
  EXPECT_EQ(TabRound(), (std::vector<int>{0, 1, 2}));
  buttons[2]->TabOrder = 1;
  EXPECT_EQ(TabRound(), (std::vector<int>{0, 2, 1}));
}

TEST_F(TabOrder, AnOrderSetBeforeTheFormIsShownHolds) {
  buttons[0]->TabOrder = 1;
  form->Show();
  EXPECT_EQ(TabRound(), (std::vector<int>{0, 2, 1}));
}

TEST_F(PeerLooks, GraphicControlsLieBelowTheirWindowedSiblings) {
  // The image came after the page control, yet Windows paints it on the form, below.
  QWidget* widget = WidgetOf(form);
  const QObjectList order = widget->children();
  EXPECT_LT(order.indexOf(WidgetOf(logo)), order.indexOf(WidgetOf(pages)));
  EXPECT_LT(order.indexOf(WidgetOf(line)), order.indexOf(WidgetOf(copy)));
}

struct ChangeCase {
  const char* Name;
  std::function<void(TestFormTest&)> Change;
  std::function<void(TestFormTest&)> Check;
};

void PrintTo(const ChangeCase& c, std::ostream* out) { *out << c.Name; }

class PropertyChanges : public TestFormTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(PropertyChanges, ShowAtOnce) {
  GetParam().Change(*this);
  GetParam().Check(*this);
}

INSTANTIATE_TEST_SUITE_P(
    QtPeers, PropertyChanges,
    ::testing::Values(
        ChangeCase{"Caption", [](TestFormTest& t) { t.version->Caption = "Ver 1.2"; },
                   [](TestFormTest& t) {
                     EXPECT_EQ(As<TTextWidget>(t.version)->Text, "Ver 1.2");
                     EXPECT_EQ(t.version->Width, QFontMetrics(WidgetOf(t.version)->font()).horizontalAdvance("Ver 1.2"));
                   }},
        ChangeCase{"Place", [](TestFormTest& t) { t.copy->SetBounds(158, 131, 187, 46); },
                   [](TestFormTest& t) { EXPECT_EQ(WidgetOf(t.copy)->geometry(), QRect(158, 131, 187, 46)); }},
        ChangeCase{"Font",
                   [](TestFormTest& t) {
                     t.copy->Font->Height = -16;
                     t.copy->Font->Style = TFontStyles{fsItalic};
                   },
                   [](TestFormTest& t) {
                     EXPECT_EQ(WidgetOf(t.copy)->font().pixelSize(), 16);
                     EXPECT_TRUE(WidgetOf(t.copy)->font().italic());
                   }},
        ChangeCase{"FontColour", [](TestFormTest& t) { t.welcome->Font->Color = clRed; },
                   [](TestFormTest& t) {
                     EXPECT_EQ(WidgetOf(t.welcome)->palette().color(QPalette::WindowText), QColor(0xFF, 0, 0));
                   }},
        ChangeCase{"Colour", [](TestFormTest& t) { t.title->Color = clWhite; },
                   [](TestFormTest& t) { EXPECT_EQ(t.PixelOf(t.title, 2, 2), QColor(Qt::white)); }},
        ChangeCase{"Hidden", [](TestFormTest& t) { t.copy->Visible = false; },
                   [](TestFormTest& t) { EXPECT_FALSE(WidgetOf(t.copy)->isVisible()); }},
        ChangeCase{"Disabled", [](TestFormTest& t) { t.drives->Enabled = false; },
                   [](TestFormTest& t) { EXPECT_FALSE(WidgetOf(t.drives)->isEnabled()); }},
        ChangeCase{"Alignment",
                   [](TestFormTest& t) {
                     t.welcome->Alignment = taRightJustify;
                   },
                   [](TestFormTest& t) { EXPECT_EQ(As<TTextWidget>(t.welcome)->Alignment, Qt::AlignRight); }},
        ChangeCase{"ParentFont", [](TestFormTest& t) { t.form->Font->Height = -15; },
                   [](TestFormTest& t) { EXPECT_EQ(WidgetOf(t.drives)->font().pixelSize(), 15); }},
        ChangeCase{"Position", [](TestFormTest& t) { t.progress->Position = 75; },
                   [](TestFormTest& t) { EXPECT_EQ(As<TProgressWidget>(t.progress)->Value, 75); }},
        ChangeCase{"Lines",
                   [](TestFormTest& t) {
                     t.log->Lines->Add("Tx=,5A,A6");
                     t.log->Lines->Add("5A, A1 =");
                   },
                   [](TestFormTest& t) {
                     EXPECT_EQ(As<QPlainTextEdit>(t.log)->toPlainText(), "Memo1\nTx=,5A,A6\n5A, A1 =");
                   }},
        ChangeCase{"LinesRewritten",
                   [](TestFormTest& t) {
                     t.log->Lines->Add("second");
                     t.log->Lines->Put(0, "first");
                   },
                   [](TestFormTest& t) { EXPECT_EQ(As<QPlainTextEdit>(t.log)->toPlainText(), "first\nsecond"); }},
        ChangeCase{"LinesCleared", [](TestFormTest& t) { t.log->Lines->Clear(); },
                   [](TestFormTest& t) { EXPECT_EQ(As<QPlainTextEdit>(t.log)->toPlainText(), ""); }}),
    [](const ::testing::TestParamInfo<ChangeCase>& info) { return info.param.Name; });

TEST_F(PeerLooks, AHiddenMemoCatchesUpWhenShown) {
  log->Visible = false;
  for (int i = 0; i < 3; ++i) log->Lines->Add(Format("Tx=,%02X", i));
  log->Visible = true;
  EXPECT_EQ(As<QPlainTextEdit>(log)->toPlainText(), "Memo1\nTx=,00\nTx=,01\nTx=,02");
}

TEST_F(PeerLooks, AControlPlacedOnAShownFormGetsItsPeerAtOnce) {
  auto* late = Place<TLabel>(title, 5, 5, 10, 10);
  late->Caption = "late";
  ASSERT_NE(WidgetOf(late), nullptr);
  EXPECT_TRUE(WidgetOf(late)->isVisible());
  EXPECT_EQ(As<TTextWidget>(late)->Text, "late");
}

// Counts the paint events a widget gets.
class TPaintCounter : public QObject {
 public:
  int Paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++Paints;
    return false;
  }
};

TEST_F(PeerLooks, RepaintDrawsBeforeTheLoopRunsAgain) {
  RunUntil([] { return false; }, 50);
  TPaintCounter counter;
  WidgetOf(version)->installEventFilter(&counter);
  version->Caption = "Searching COM3";
  EXPECT_EQ(counter.Paints, 0);
  version->Repaint();
  EXPECT_GE(counter.Paints, 1);
}

}  // namespace

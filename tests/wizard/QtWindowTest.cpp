// The upgrader's window drawn by Qt: each widget shows what its control holds, clicks through
// Qt reach the handlers, and a whole upgrade of the simulated transponder driven by clicks on
// the window's own buttons, and one driven by the keyboard.
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <ostream>

#include "platform/vcl/qt/QtLook.h"
#include "platform/vcl/qt/QtSpeedButtonPeer.h"
#include "platform/vcl/qt/QtTextPeers.h"
#include "tests/vcl_qt/QtApp.h"
#include "tests/wizard/QtWizard.h"

namespace {

using wizard_test::QtWizardWindow;
using wizard_test::ServeQtUntil;
using wizard_test::SimulatedUnit;

// A whole upgrade with real 2 s steps takes about 15 s.
constexpr int kUpgradePatienceMs = 60000;

class QtWizard : public ::testing::Test, public QtWizardWindow {};

// The text a control's widget draws, whatever kind it is.
QString ShownText(const QWidget* widget) {
  if (const auto* text = dynamic_cast<const TTextWidget*>(widget)) return text->Text;
  if (const auto* button = dynamic_cast<const TSpeedButtonWidget*>(widget)) return button->Caption;
  return {};
}

struct ControlCase {
  const char* name;
  std::function<TControl*(TFormMain&)> control;
};

void PrintTo(const ControlCase& c, std::ostream* out) { *out << c.name; }

class ControlWidget : public QtWizard, public ::testing::WithParamInterface<ControlCase> {};

TEST_P(ControlWidget, ShowsWhatItsControlHolds) {
  const TControl* control = GetParam().control(*form);
  const QWidget* widget = WidgetOf(control);
  ASSERT_NE(widget, nullptr);
  EXPECT_EQ(widget->geometry(), QRect(control->Left, control->Top, control->Width, control->Height));
  EXPECT_EQ(widget->font().pixelSize(), -control->Font->Height);
  EXPECT_EQ(widget->font().bold(), control->Font->Style().Contains(fsBold));
  EXPECT_EQ(widget->font().italic(), control->Font->Style().Contains(fsItalic));
  EXPECT_EQ(widget->palette().color(QPalette::WindowText), ToQColor(control->Font->Color));
  EXPECT_EQ(widget->isEnabled(), control->Enabled());
  EXPECT_EQ(widget->isVisibleTo(widget->parentWidget()), control->Visible());
  if (!ShownText(widget).isNull()) {
    EXPECT_EQ(ShownText(widget).toStdString(), String(control->Caption));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Window, ControlWidget,
    ::testing::Values(
        ControlCase{"StaticTextTitle", [](TFormMain& f) -> TControl* { return f.StaticTextTitle; }},
        ControlCase{"LabelVersion", [](TFormMain& f) -> TControl* { return f.LabelVersion; }},
        ControlCase{"LabelKORVELWeb", [](TFormMain& f) -> TControl* { return f.LabelKORVELWeb; }},
        ControlCase{"lblUpgradeStatus", [](TFormMain& f) -> TControl* { return f.lblUpgradeStatus; }},
        ControlCase{"LabelProgressPersent",
                    [](TFormMain& f) -> TControl* { return f.LabelProgressPersent; }},
        ControlCase{"ProgressBar2", [](TFormMain& f) -> TControl* { return f.ProgressBar2; }},
        ControlCase{"StaticTextStartTitle",
                    [](TFormMain& f) -> TControl* { return f.StaticTextStartTitle; }},
        ControlCase{"StaticTextStartDescription1",
                    [](TFormMain& f) -> TControl* { return f.StaticTextStartDescription1; }},
        ControlCase{"SpeedButtonStart", [](TFormMain& f) -> TControl* { return f.SpeedButtonStart; }},
        ControlCase{"SpeedButtonExit1", [](TFormMain& f) -> TControl* { return f.SpeedButtonExit1; }},
        ControlCase{"LabelFrmVerNew1", [](TFormMain& f) -> TControl* { return f.LabelFrmVerNew1; }},
        ControlCase{"LabelFrmVerWantToContinue",
                    [](TFormMain& f) -> TControl* { return f.LabelFrmVerWantToContinue; }},
        ControlCase{"StaticTextFrmUpgMessage1",
                    [](TFormMain& f) -> TControl* { return f.StaticTextFrmUpgMessage1; }},
        ControlCase{"SpeedButtonFrmUpgFinish",
                    [](TFormMain& f) -> TControl* { return f.SpeedButtonFrmUpgFinish; }},
        ControlCase{"TabSheetFirmwareVersion",
                    [](TFormMain& f) -> TControl* { return f.TabSheetFirmwareVersion; }},
        ControlCase{"Memo1", [](TFormMain& f) -> TControl* { return f.Memo1; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(QtWizard, TheWindowHasItsDesignedLook) {
  const QWidget* window = WidgetOf(form);
  EXPECT_EQ(window->windowTitle(), "KORVEL AIS Class B Firmware Upgrade");
  EXPECT_EQ(window->size(), QSize(554, 425));
  EXPECT_FALSE(WidgetOf(form->Memo1)->isVisible());
  // The title bar and the main panel in their colours, 0x00BBGGRR as RGB.
  EXPECT_EQ(WidgetOf(form->PanelTitle)->palette().color(QPalette::Window), QColor(0x7D, 0x7D, 0xFF));
  EXPECT_EQ(WidgetOf(form->Panel1)->palette().color(QPalette::Window), QColor(0xFD, 0xF5, 0xE3));
  EXPECT_EQ(WidgetOf(form->StaticTextTitle)->palette().color(QPalette::WindowText),
            QColor(0xE3, 0xE3, 0xE3));
  EXPECT_EQ(WidgetOf(form->SpeedButtonStart)->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_EQ(WidgetOf(form->SpeedButtonStart)->toolTip(), "Start the Firmware Upgrade");
  EXPECT_TRUE(WidgetOf(form->TabSheetStart)->isVisible());
  EXPECT_FALSE(WidgetOf(form->TabSheetFirmwareUpgrade)->isVisible());
}

TEST_F(QtWizard, ContactUsShowsItsWholeTextAndKeepsItsRightEdge) {
  const QWidget* label = WidgetOf(form->LabelKORVELWeb);
  EXPECT_GE(label->width(), QFontMetrics(label->font()).horizontalAdvance("CONTACT US"));
  EXPECT_EQ(label->geometry().right() + 1, 480 + 69);
  EXPECT_EQ(label->y(), 30);
}

// Pixels that differ from the top left one: what a picture put on its background.
int DrawnPixels(const QImage& image) {
  int drawn = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) drawn += image.pixel(x, y) != image.pixel(0, 0) ? 1 : 0;
  }
  return drawn;
}

TEST_F(QtWizard, EveryPictureIsDrawn) {
  for (const TImage* picture :
       {form->ImageLogo, form->Image2, form->ImageStartTitle, form->ImageFrmVer, form->ImageFrmUpg,
        form->ImageFrmVerOriginal, form->ImageFrmVerTo, form->ImageFrmVerNew}) {
    const QImage drawn = WidgetOf(picture)->grab().toImage();
    EXPECT_GT(DrawnPixels(drawn), drawn.width() * drawn.height() / 10) << String(picture->Name);
  }
  for (const TSpeedButton* button :
       {form->SpeedButtonStart, form->SpeedButtonExit1, form->SpeedButtonFrmUpgFinish}) {
    const auto* widget = dynamic_cast<const TSpeedButtonWidget*>(WidgetOf(button));
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->Glyph.width(), button->Glyph->Width()) << String(button->Name);
    EXPECT_FALSE(widget->Glyph.isNull()) << String(button->Name);
  }
}

TEST_F(QtWizard, AClickOnExitReachesTheCloseConfirmationAndCancelKeepsTheWindow) {
  TBoxAnswerer answerer(QMessageBox::Cancel);
  QTest::mouseClick(WidgetOf(form->SpeedButtonExit1), Qt::LeftButton);
  ASSERT_EQ(answerer.Seen().size(), 1u);
  EXPECT_EQ(answerer.Seen()[0].Text, "Are you sure to exit?");
  EXPECT_EQ(answerer.Seen()[0].Title, "Exit!");
  EXPECT_EQ(answerer.Seen()[0].Icon, QMessageBox::Warning);
  EXPECT_FALSE(app->Terminated());
  EXPECT_TRUE(WidgetOf(form)->isVisible());
}

TEST_F(QtWizard, AfterTheConnectionBoxASecondBoxSaysWhyAPortWasSkipped) {
  wizard_test::HeldPort held;
  TBoxAnswerer answerer(QMessageBox::Ok);
  QTest::mouseClick(WidgetOf(form->SpeedButtonStart), Qt::LeftButton);
  ASSERT_EQ(answerer.Seen().size(), 2u);
  EXPECT_EQ(answerer.Seen()[0].Text, "Please confirm your device connection and power!");
  EXPECT_EQ(answerer.Seen()[0].Title, "Error");
  EXPECT_EQ(answerer.Seen()[1].Text.toStdString(), held.Advice());
  EXPECT_EQ(answerer.Seen()[1].Title, "Serial ports");
  EXPECT_EQ(answerer.Seen()[1].Icon, QMessageBox::Warning);
  EXPECT_EQ(answerer.Seen()[1].Buttons, QList<QMessageBox::StandardButton>{QMessageBox::Ok});
}

// PATH leads to a stand-in xdg-open that writes its arguments, one a line, to a file.
class ContactLink : public QtWizard {
 protected:
  ContactLink() : savedPath_(qgetenv("PATH")) {
    QFile script(handlerFolder_.filePath("xdg-open"));
    EXPECT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args.tmp\"\nmv \"$0.args.tmp\" \"$0.args\"\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("PATH", (handlerFolder_.path() + ":").toLocal8Bit() + savedPath_);
  }
  ~ContactLink() override { qputenv("PATH", savedPath_); }

  QString Recorded() const {
    QFile file(handlerFolder_.filePath("xdg-open.args"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }

 private:
  QTemporaryDir handlerFolder_;
  QByteArray savedPath_;
};

TEST_F(ContactLink, AClickOnContactUsHandsTheMakersPageToTheUrlHandler) {
  QTest::mouseClick(WidgetOf(form->LabelKORVELWeb), Qt::LeftButton);
  ASSERT_TRUE(ServeQtUntil([&] { return !Recorded().isEmpty(); }, 5000));
  EXPECT_EQ(Recorded(), "https://www.korvel.com/\n");
}

TEST_F(QtWizard, ClicksOnStartYesAndFinishUpgradeTheUnit) {
  SimulatedUnit unit(folder.Image().string());
  QTest::mouseClick(WidgetOf(form->SpeedButtonStart), Qt::LeftButton);
  ASSERT_EQ(form->PageIndex, 1);
  EXPECT_TRUE(WidgetOf(form->TabSheetFirmwareVersion)->isVisible());
  EXPECT_EQ(ShownText(WidgetOf(form->LabelFrmVerOriginal1)), wizard_test::kUnitVersion);
  EXPECT_EQ(ShownText(WidgetOf(form->LabelFrmVerNew3)), wizard_test::kPackageVersionShown);

  QTest::mouseClick(WidgetOf(form->SpeedButtonFrmVerWantToContinueYes), Qt::LeftButton);
  EXPECT_TRUE(WidgetOf(form->TabSheetFirmwareUpgrade)->isVisible());
  QWidget* finish = WidgetOf(form->SpeedButtonFrmUpgFinish);
  ASSERT_TRUE(ServeQtUntil([&] { return finish->isEnabled(); }, kUpgradePatienceMs));
  EXPECT_EQ(unit.Snapshot().match, std::optional<bool>(true));
  EXPECT_EQ(ShownText(WidgetOf(form->lblUpgradeStatus)), "Finish!");

  QTest::mouseClick(finish, Qt::LeftButton);
  EXPECT_EQ(form->PageIndex, 0);
  EXPECT_TRUE(WidgetOf(form->TabSheetStart)->isVisible());
  EXPECT_EQ(ShownText(WidgetOf(form->lblUpgradeStatus)), "");
}

// A package whose version is as long and wide as the index allows.
class LongVersionWindow : public ::testing::Test, public QtWizardWindow {
 protected:
  static constexpr const char* kLongVersion = "WWWWWWWWWWWWWWWWWWW";
  LongVersionWindow() : QtWizardWindow(wizard_test::kQtImageSize, kLongVersion) {}

  static const TTextWidget* Shown(const TControl* label) {
    return dynamic_cast<const TTextWidget*>(WidgetOf(label));
  }
};

TEST_F(LongVersionWindow, LongVersionsEndInAnEllipsisInsideThePageAndShowWholeAsTheHint) {
  SimulatedUnit unit(folder.Image().string());
  QTest::mouseClick(WidgetOf(form->SpeedButtonStart), Qt::LeftButton);
  ASSERT_EQ(form->PageIndex, 1);
  const int pageWidth = WidgetOf(form->TabSheetFirmwareVersion)->width();
  for (const TLabel* label : {form->LabelFrmVerNew1, form->LabelFrmVerNew3}) {
    SCOPED_TRACE(String(label->Name));
    EXPECT_TRUE(Shown(label)->Cut());
    EXPECT_TRUE(Shown(label)->ShownText().startsWith("WWW"));
    EXPECT_TRUE(Shown(label)->ShownText().trimmed().endsWith(QChar(0x2026)));
    EXPECT_EQ(WidgetOf(label)->toolTip().trimmed(), kLongVersion);
    EXPECT_LE(WidgetOf(label)->geometry().right(), pageWidth - 1);
  }
  // The unit's short version is shown whole, without a hint.
  for (const TLabel* label : {form->LabelFrmVerOriginal1, form->LabelFrmVerOriginal3}) {
    SCOPED_TRACE(String(label->Name));
    EXPECT_EQ(Shown(label)->ShownText(), wizard_test::kUnitVersion);
    EXPECT_EQ(WidgetOf(label)->toolTip(), "");
  }
  // Left of the long one, the unit's label also stops at the page's edge.
  form->LabelFrmVerOriginal1->Caption = kLongVersion;
  EXPECT_EQ(WidgetOf(form->LabelFrmVerOriginal1)->geometry().right(), pageWidth - 1);
  EXPECT_EQ(WidgetOf(form->LabelFrmVerOriginal1)->toolTip(), kLongVersion);
}

// Keys typed into the window, which hands them to its focused widget or, with none, to itself.
void Type(const TFormMain& form, Qt::Key key) { QTest::keyClick(WidgetOf(&form)->windowHandle(), key); }

TEST_F(QtWizard, EnterWalksAWholeUpgradeWithoutAMouse) {
  SimulatedUnit unit(folder.Image().string());
  ASSERT_TRUE(QTest::qWaitForWindowActive(WidgetOf(form)));
  Type(*form, Qt::Key_Return);
  ASSERT_EQ(form->PageIndex, 1);
  EXPECT_TRUE(WidgetOf(form->TabSheetFirmwareVersion)->isVisible());
  Type(*form, Qt::Key_Enter);
  EXPECT_TRUE(WidgetOf(form->TabSheetFirmwareUpgrade)->isVisible());
  ASSERT_TRUE(ServeQtUntil([&] { return form->SpeedButtonFrmUpgFinish->Enabled(); }, kUpgradePatienceMs));
  EXPECT_EQ(unit.Snapshot().match, std::optional<bool>(true));
  Type(*form, Qt::Key_Return);
  EXPECT_EQ(form->PageIndex, 0);
  EXPECT_TRUE(WidgetOf(form->TabSheetStart)->isVisible());
}

TEST_F(QtWizard, EscapePressesNoOnTheQuestionAndAsksBeforeExitOnStart) {
  SimulatedUnit unit(folder.Image().string());
  ASSERT_TRUE(QTest::qWaitForWindowActive(WidgetOf(form)));
  // A windowed control that has the focus passes the keys to the window's own handling.
  WidgetOf(form->PageControlFirmwareUpgradeStage)->setFocus();
  Type(*form, Qt::Key_Return);
  ASSERT_EQ(form->PageIndex, 1);
  Type(*form, Qt::Key_Escape);
  EXPECT_EQ(form->PageIndex, 0);
  EXPECT_TRUE(WidgetOf(form->TabSheetStart)->isVisible());

  TBoxAnswerer answerer(QMessageBox::Cancel);
  Type(*form, Qt::Key_Escape);
  ASSERT_EQ(answerer.Seen().size(), 1u);
  EXPECT_EQ(answerer.Seen()[0].Text, "Are you sure to exit?");
  EXPECT_EQ(answerer.Seen()[0].Title, "Exit!");
  EXPECT_FALSE(app->Terminated());
  EXPECT_TRUE(WidgetOf(form)->isVisible());
}

}  // namespace

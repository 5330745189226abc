#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>

#include "platform/vcl/DesktopBackend.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/qt/Screenshot.h"
#include "tests/vcl_qt/QtApp.h"

namespace {

class FormWindow : public QtAppTest {
 protected:
  FormWindow() {
    app->CreateForm(form);
    form->Caption = "KORVEL AIS Class B Firmware Upgrade";
    form->BorderStyle = bsSingle;
    form->BorderIcons = TBorderIcons{biSystemMenu, biMinimize};
    form->Position = poDesktopCenter;
    form->ClientWidth = 554;
    form->ClientHeight = 588;
    form->Color = clSkyBlue;
  }

  QWidget* Window() const { return WidgetOf(form); }

  TForm* form = nullptr;
};

TEST_F(FormWindow, IsMadeWhenFirstShown) {
  EXPECT_EQ(Window(), nullptr);
  form->Show();
  ASSERT_NE(Window(), nullptr);
  EXPECT_TRUE(Window()->isWindow());
  EXPECT_TRUE(Window()->isVisible());
  EXPECT_EQ(Window()->windowTitle(), "KORVEL AIS Class B Firmware Upgrade");
}

TEST_F(FormWindow, ASingleBorderIsFixedWithSystemMenuAndMinimiseBoxOnly) {
  form->Show();
  const Qt::WindowFlags flags = Window()->windowFlags();
  EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
  EXPECT_TRUE(flags.testFlag(Qt::MSWindowsFixedSizeDialogHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_EQ(Window()->minimumSize(), QSize(554, 588));
  EXPECT_EQ(Window()->maximumSize(), QSize(554, 588));
}

TEST_F(FormWindow, ASizeableBorderCanBeResizedAndMaximised) {
  form->BorderStyle = bsSizeable;
  form->BorderIcons = TBorderIcons{biSystemMenu, biMinimize, biMaximize};
  form->Show();
  EXPECT_TRUE(Window()->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_NE(Window()->minimumSize(), Window()->maximumSize());
  Window()->resize(600, 500);
  EXPECT_EQ(form->ClientWidth, 600);
  EXPECT_EQ(form->ClientHeight, 500);
}

TEST_F(FormWindow, TheClientAreaFollowsTheModel) {
  form->Show();
  form->ClientHeight = form->ClientHeight - 163;
  EXPECT_EQ(Window()->size(), QSize(554, 425));
}

TEST_F(FormWindow, ADesktopCentredFormIsCentredWhenFirstShown) {
  form->Show();
  const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
  EXPECT_EQ(form->Left, desktop.left() + (desktop.width() - form->Width) / 2);
  EXPECT_EQ(form->Top, desktop.top() + (desktop.height() - form->Height) / 2);
  EXPECT_EQ(Window()->pos(), QPoint(form->Left, form->Top));
}

TEST_F(FormWindow, ADesignedFormGoesWhereItsLeftAndTopSay) {
  form->Position = poDesigned;
  form->SetBounds(60, 58, 526, 258);
  form->Show();
  EXPECT_EQ(Window()->pos(), QPoint(60, 58));
  form->Left = 70;
  EXPECT_EQ(Window()->pos(), QPoint(70, 58));
}

TEST_F(FormWindow, HidingAndShowingAgainKeepsTheWindow) {
  form->Show();
  QWidget* window = Window();
  form->Hide();
  EXPECT_FALSE(window->isVisible());
  form->Show();
  EXPECT_EQ(Window(), window);
  EXPECT_TRUE(window->isVisible());
}

TEST_F(FormWindow, TheCloseBoxRunsOnCloseAndCaNoneKeepsTheWindow) {
  int asked = 0;
  form->OnClose = [&](TObject* sender, TCloseAction& action) {
    EXPECT_EQ(sender, form);
    EXPECT_EQ(action, caHide);
    ++asked;
    action = caNone;
  };
  form->Show();
  Window()->close();
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(Window()->isVisible());
  EXPECT_FALSE(app->Terminated);
}

TEST_F(FormWindow, TheCloseBoxWithCaFreeOnTheMainFormEndsTheLoop) {
  form->OnClose = [](TObject*, TCloseAction& action) { action = caFree; };
  auto* closer = new TTimer(app.get());
  closer->Interval = 20;
  closer->OnTimer = [&](TObject*) {
    closer->Enabled = false;
    Window()->close();
  };
  auto* watchdog = new TTimer(app.get());
  watchdog->Interval = kPatienceMs;
  bool timedOut = false;
  watchdog->OnTimer = [&](TObject*) {
    timedOut = true;
    app->Terminate();
  };
  app->Run();
  EXPECT_FALSE(timedOut);
  EXPECT_TRUE(app->Terminated);
}

TEST_F(FormWindow, AnExceptionFromOnCloseGoesToTheBoxAndTheWindowStays) {
  form->OnClose = [](TObject*, TCloseAction&) { throw Exception("Port not open (Error: -1)"); };
  form->Show();
  TBoxAnswerer answerer(QMessageBox::Ok);
  Window()->close();
  ASSERT_EQ(answerer.Seen().size(), 1u);
  EXPECT_EQ(answerer.Seen()[0].Text, "Port not open (Error: -1)");
  EXPECT_TRUE(Window()->isVisible());
}

TEST_F(FormWindow, AShownFormCanBeSavedAsAPng) {
  auto* panel = new TPanel(form);
  panel->Parent = form;
  panel->BevelOuter = bvNone;
  panel->SetBounds(0, 0, 554, 50);
  panel->Color = 0x00FF7D7D;
  form->Show();
  QTemporaryDir folder;
  const String file = folder.filePath("form.png").toStdString();
  SaveControlPng(*form, file);
  QImage saved;
  ASSERT_TRUE(saved.load(QString::fromStdString(file), "PNG"));
  EXPECT_EQ(saved.size(), QSize(554, 588));
  EXPECT_EQ(saved.pixelColor(10, 10), QColor(0x7D, 0x7D, 0xFF));
  EXPECT_EQ(saved.pixelColor(10, 300), QColor(0xA6, 0xCA, 0xF0));
}

TEST_F(FormWindow, AFormNeverShownHasNoPicture) {
  EXPECT_TRUE(GrabControl(*form).isNull());
  EXPECT_THROW(SaveControlPng(*form, "never.png"), EInvalidOperation);
}

TEST_F(FormWindow, AnUnwritablePictureFileRaises) {
  form->Show();
  EXPECT_THROW(SaveControlPng(*form, "/no-such-folder/form.png"), Exception);
}

// A 16 x 16 icon: a blue square.
constexpr const char* kIconSvg =
    "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16'><rect width='16' height='16' "
    "fill='#0000ff'/></svg>";

TEST(DesktopIdentity, NamesTheApplicationAndGivesEveryWindowTheIcon) {
  TApplication app(std::make_unique<TQtBackend>(TDesktopIdentity{"com.korvel.upgrader", kIconSvg}));
  app.Title = "KORVEL AIS Class B Firmware Update";
  EXPECT_EQ(QCoreApplication::applicationName(), "com.korvel.upgrader");
  EXPECT_EQ(QGuiApplication::desktopFileName(), "com.korvel.upgrader");
  // Its name is the program's, which X11 puts in the windows' WM_CLASS.
  EXPECT_EQ(QCoreApplication::arguments().value(0), "com.korvel.upgrader");
  TForm* form = nullptr;
  app.CreateForm(form);
  form->ClientWidth = 100;
  form->ClientHeight = 50;
  form->Show();
  const QIcon icon = WidgetOf(form)->windowIcon();
  ASSERT_FALSE(icon.isNull());
  EXPECT_TRUE(icon.availableSizes().contains(QSize(16, 16)));
  EXPECT_TRUE(icon.availableSizes().contains(QSize(256, 256)));
  EXPECT_EQ(icon.pixmap(32, 32).toImage().pixelColor(16, 16), QColor(0, 0, 0xFF));
}

}  // namespace

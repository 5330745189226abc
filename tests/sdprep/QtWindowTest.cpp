// sdprep's window drawn by Qt: the drive list fills when Qt opens it, messages are Qt boxes, and
// the keyboard reaches the button and the list.
#include <QApplication>
#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "platform/vcl/qt/QtBackend.h"
#include "platform/vcl/qt/QtPeer.h"
#include "tests/sdprep/SdprepFixture.h"

namespace {

using kit_test::FileSystem;
using sdprep_test::kNoDiskChosen;

template <class Widget>
Widget* WidgetOf(const TControl* control) {
  const TQtPeer* peer = TQtPeer::Of(control);
  return peer != nullptr ? qobject_cast<Widget*>(peer->Widget()) : nullptr;
}

struct TAnsweredBox {
  std::string Text;
  std::string Title;
};

// Does what opens a box while a timer of the loop accepts it; gives the box's text and title.
TAnsweredBox AcceptBoxDuring(const std::function<void()>& open) {
  TAnsweredBox seen;
  QTimer answerer;
  QObject::connect(&answerer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) return;
    seen = {box->text().toStdString(), box->windowTitle().toStdString()};
    box->accept();
  });
  answerer.start(5);
  open();
  return seen;
}

class SdprepOnQt : public sdprep_test::Sdprep {
 protected:
  SdprepOnQt() {
    app.reset();
    app = std::make_unique<TApplication>(std::make_unique<TQtBackend>());
    app->Title = kSdprepTitle;
  }
};

TEST_F(SdprepOnQt, OpeningTheListInTheWindowListsTheRemovableDrives) {
  WritePackage();
  AddCard('E', FileSystem::Fat32, "CARD32");
  AddEmptySlot('F');
  Form()->Show();
  auto* combo = WidgetOf<QComboBox>(Form()->ComboBoxSearchSD);
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->count(), 0);
  combo->showPopup();
  combo->hidePopup();
  ASSERT_EQ(combo->count(), 2);
  EXPECT_EQ(combo->itemText(0).toStdString(), "CARD32 (E:)");
  EXPECT_EQ(combo->itemText(1).toStdString(), " (F:)");
}

TEST_F(SdprepOnQt, ClickingCopyWithoutAChoiceShowsTheMessageInABox) {
  WritePackage();
  Form()->Show();
  auto* button = WidgetOf<QPushButton>(Form()->ButtonGenerateSD);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text().toStdString(), "Copy firmware files to SD card");

  const TAnsweredBox seen = AcceptBoxDuring([button] { QTest::mouseClick(button, Qt::LeftButton); });
  EXPECT_EQ(seen.Text, kNoDiskChosen);
  EXPECT_EQ(seen.Title, kSdprepTitle);
}

TEST_F(SdprepOnQt, TheKeyboardAloneMovesBetweenButtonAndListAndCopies) {
  WritePackage();
  AddCard('E', FileSystem::Fat32, "CARD32");
  Form()->Show();
  QWidget* window = TQtPeer::Of(Form())->Widget();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  auto* button = WidgetOf<QPushButton>(Form()->ButtonGenerateSD);
  auto* combo = WidgetOf<QComboBox>(Form()->ComboBoxSearchSD);
  // The button comes first in the tab order, the list second.
  EXPECT_EQ(QApplication::focusWidget(), button);
  QTest::keyClick(window->windowHandle(), Qt::Key_Tab);
  EXPECT_TRUE(combo->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == combo);
  Form()->FillDriveList();
  Form()->ComboBoxSearchSD->ItemIndex = 0;
  QTest::keyClick(window->windowHandle(), Qt::Key_Tab, Qt::ShiftModifier);
  ASSERT_EQ(QApplication::focusWidget(), button);

  const TAnsweredBox seen =
      AcceptBoxDuring([window] { QTest::keyClick(window->windowHandle(), Qt::Key_Return); });
  EXPECT_EQ(seen.Text, sdprep_test::kCopied);
  EXPECT_EQ(kit_test::ReadFile(CardFolder('E') + "/IMGQ317.bin"), image);
}

}  // namespace

// qt_widgets_floor: the smallest Qt Widgets program with a window: a label and a button, shown
// and drawn, then ended. Its peak resident size is the floor that the upgrader's Qt window is
// measured against.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  QWidget window;
  QVBoxLayout layout(&window);
  QLabel label(QStringLiteral("Firmware Version"));
  QPushButton button(QStringLiteral("Start"));
  layout.addWidget(&label);
  layout.addWidget(&button);
  window.show();
  // Long enough for the window to be laid out and drawn.
  QTimer::singleShot(500, &application, &QApplication::quit);
  return QApplication::exec();
}

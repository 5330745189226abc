// The upgrader's window drawn by Qt (offscreen in the suites) for the wizard's tests: a fresh
// application on the Qt backend, the window made from a program folder with a firmware package
// and shown, and helpers that reach its controls' widgets.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QWidget>
#include <functional>
#include <memory>

#include "platform/vcl/Forms.h"
#include "platform/vcl/qt/QtBackend.h"
#include "platform/vcl/qt/QtPeer.h"
#include "tests/wizard/WizardWindow.h"

namespace wizard_test {

// A small image: the transfer is over in a few packets.
inline constexpr std::size_t kQtImageSize = 256;

inline QWidget* PeerWidget(const TControl* control) {
  const TQtPeer* peer = TQtPeer::Of(control);
  return peer != nullptr ? peer->Widget() : nullptr;
}

// Serves Qt's loop until `done` holds or `timeoutMs` have passed; gives done().
inline bool ServeQtUntil(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
  }
  return true;
}

class QtWizardWindow {
 public:
  explicit QtWizardWindow(std::size_t imageSize = kQtImageSize, const char* version = kPackageVersion)
      : app(std::make_unique<TApplication>(std::make_unique<TQtBackend>())) {
    WritePackage(folder, imageSize, version);
    app->Title = "KORVEL AIS Class B Firmware Update";
    form = MakeWindow(*app, folder);
    form->Show();
    QCoreApplication::processEvents();
  }
  ~QtWizardWindow() {
    // Stop the timers and close the port before the loop is gone, so no hand-over waits.
    form->SetPageIndex(0);
    form->TimerCopyFileProgressCTL->Enabled = false;
    ServeQtUntil([] { return false; }, 20);
    app.reset();
    FormMain = nullptr;  // freed with the application
  }
  QtWizardWindow(const QtWizardWindow&) = delete;
  QtWizardWindow& operator=(const QtWizardWindow&) = delete;

  ProgramFolder folder;
  std::unique_ptr<TApplication> app;
  TFormMain* form = nullptr;
};

}  // namespace wizard_test

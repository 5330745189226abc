// The class library on Qt 6 Widgets: Qt's event loop serves the application, posted calls
// travel as Qt events (so TThread::Synchronize runs through Qt's loop, nested ones included),
// timers are Qt timers, boxes are modal QMessageBoxes, every control gets a widget peer, and
// keys reach the model's controls before their widgets (QtKeyboard.h).
//
// The backend makes the QApplication unless the process has one, and ends it with itself. It
// sets the Fusion style with the Windows 10 colours, and maps the Windows font names the
// programs use to similar fonts of this desktop. A program's desktop identity names the
// application and gives every window its icon.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/vcl/Backend.h"

class QApplication;
class QEventLoop;
class TKeyboardRouter;

struct TDesktopIdentity;

class TQtBackend : public TBackend {
 public:
  TQtBackend();
  // A program's windows carry its desktop entry's name and show its icon (DesktopBackend.h).
  // The name is also the application's name.
  explicit TQtBackend(const TDesktopIdentity& Program);
  ~TQtBackend() override;
  TQtBackend(const TQtBackend&) = delete;
  TQtBackend& operator=(const TQtBackend&) = delete;

  void Run() override;
  void Quit() override;
  void ProcessMessages() override;
  void Post(std::function<void()> Call) override;
  // EOutOfResources when Qt has no timer left.
  TTimerId StartTimer(unsigned Interval, std::function<void()> Tick) override;
  void StopTimer(TTimerId Id) override;
  // A QMessageBox with the Windows buttons (MB_OK, MB_OKCANCEL, MB_YESNO) and icon, the first
  // button the default one; closing it without a choice answers Cancel, No or OK. Its text is
  // shown as plain text. EInvalidOperation for other button sets.
  int ShowBox(const TMessageBoxRequest& Box) override;
  // Web addresses only, through xdg-open (see QtShellOpen.h).
  bool ShellOpen(const String& Document) override;
  // The application's name, unless a desktop entry names the program; each window's title
  // stays its form's caption alone.
  void SetTitle(const String& Title) override;
  std::unique_ptr<TControlPeer> CreatePeer(TControl& Control) override;
  // The standard Windows frames, whatever this window manager draws.
  TFrameExtents FrameExtents(const TForm& Form) const override;

 private:
  class TDispatcher;

  // Makes the application, unless the process has one, with this program name.
  explicit TQtBackend(std::string programName);

  // The arguments the application is made with, which Qt keeps for its life: the program's
  // name alone (its desktop entry's, which X11's WM_CLASS takes, or "kit"). The programs take
  // no command line, so nothing from outside reaches Qt's own option parsing.
  std::string programName_;
  int argumentCount_ = 1;
  char* arguments_[2] = {nullptr, nullptr};
  bool named_ = false;  // a desktop entry names the program
  std::unique_ptr<QApplication> ownApplication_;
  std::unique_ptr<TDispatcher> dispatcher_;
  std::unique_ptr<TKeyboardRouter> keyboard_;
  QEventLoop* loop_ = nullptr;  // the running Run's loop
  bool quitPending_ = false;    // Quit came while no Run was running
};

#include "platform/vcl/qt/QtBackend.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QMessageBox>
#include <QPointer>
#include <QTimerEvent>
#include <utility>
#include <vector>

#include "platform/vcl/DesktopBackend.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/qt/QtKeyboard.h"
#include "platform/vcl/qt/QtLook.h"
#include "platform/vcl/qt/QtPeerFactory.h"
#include "platform/vcl/qt/QtPicture.h"
#include "platform/vcl/qt/QtShellOpen.h"
#include "platform/vcl/qt/QtText.h"
#include "platform/win32/WinUser.h"

namespace {

// The font Windows 10 sets its message boxes in: Segoe UI 9 pt, 12 px.
constexpr int kBoxFontPixels = 12;

// One call posted to the main thread.
class TCallEvent : public QEvent {
 public:
  explicit TCallEvent(std::function<void()> call) : QEvent(Kind()), call_(std::move(call)) {}

  static QEvent::Type Kind() {
    static const auto kind = static_cast<QEvent::Type>(QEvent::registerEventType());
    return kind;
  }
  void Run() const { call_(); }

 private:
  std::function<void()> call_;
};

struct TBoxButton {
  QMessageBox::StandardButton Button;
  int Result;
};

struct TBoxButtons {
  std::vector<TBoxButton> Buttons;
  int Unchosen;  // the answer when the box is closed without a button
};

TBoxButtons ButtonsOf(UINT type) {
  switch (type) {
    case MB_OK:
      return {{{QMessageBox::Ok, IDOK}}, IDOK};
    case MB_OKCANCEL:
      return {{{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}}, IDCANCEL};
    case MB_YESNO:
      return {{{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}}, IDNO};
    default:
      throw EInvalidOperation(Format("Message box type %u is not supported", type));
  }
}

QMessageBox::Icon IconOf(UINT icon) {
  switch (icon) {
    case MB_ICONERROR:
      return QMessageBox::Critical;
    case MB_ICONQUESTION:
      return QMessageBox::Question;
    case MB_ICONWARNING:
      return QMessageBox::Warning;
    case MB_ICONINFORMATION:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
}

void SetUpLook(QApplication& application) {
  // The application takes the style over.
  QApplication::setStyle(WindowsLikeStyle().release());
  QApplication::setPalette(WindowsPalette());
  InstallFontSubstitutions();
  QFont boxFont(QStringLiteral("Segoe UI"));
  boxFont.setPixelSize(kBoxFontPixels);
  QApplication::setFont(boxFont);
  application.setQuitOnLastWindowClosed(false);
}

}  // namespace

// Receives the posted calls and the timers, on the main thread.
class TQtBackend::TDispatcher : public QObject {
 public:
  TTimerId Start(unsigned interval, std::function<void()> tick) {
    const int qtId = startTimer(static_cast<int>(std::min<unsigned>(interval, INT_MAX)), Qt::PreciseTimer);
    if (qtId == 0) throw EOutOfResources("Not enough timers available");
    const TTimerId id = nextId_++;
    timers_[qtId] = {id, std::make_shared<std::function<void()>>(std::move(tick))};
    qtIds_[id] = qtId;
    return id;
  }

  void Stop(TTimerId id) {
    const auto found = qtIds_.find(id);
    if (found == qtIds_.end()) return;
    killTimer(found->second);
    timers_.erase(found->second);
    qtIds_.erase(found);
  }

 protected:
  bool event(QEvent* event) override {
    if (event->type() != TCallEvent::Kind()) return QObject::event(event);
    static_cast<TCallEvent*>(event)->Run();
    return true;
  }

  void timerEvent(QTimerEvent* event) override {
    const auto found = timers_.find(event->timerId());
    if (found == timers_.end()) return;
    // Shared: the tick may stop its own timer.
    const auto tick = found->second.Tick;
    (*tick)();
  }

 private:
  struct TTimer {
    TTimerId Id;
    std::shared_ptr<std::function<void()>> Tick;
  };

  std::map<int, TTimer> timers_;     // by Qt's timer id
  std::map<TTimerId, int> qtIds_;    // Qt's timer id of each running timer
  TTimerId nextId_ = 1;
};

TQtBackend::TQtBackend() : TQtBackend(std::string("kit")) {}

TQtBackend::TQtBackend(const TDesktopIdentity& Program) : TQtBackend(std::string(Program.DesktopEntry)) {
  named_ = true;
  // Qt names the windows when it first makes one: WM_CLASS's instance part is the program's
  // name, its class part and the application id are the application's names.
  const QString entry = QString::fromUtf8(Program.DesktopEntry);
  QCoreApplication::setApplicationName(entry);
  QGuiApplication::setDesktopFileName(entry);
  QApplication::setWindowIcon(IconFromSvg(Program.IconSvg));
}

TQtBackend::TQtBackend(std::string programName) : programName_(std::move(programName)) {
  arguments_[0] = programName_.data();
  if (QApplication::instance() == nullptr) {
    ownApplication_ = std::make_unique<QApplication>(argumentCount_, arguments_);
    SetUpLook(*ownApplication_);
  }
  dispatcher_ = std::make_unique<TDispatcher>();
  keyboard_ = std::make_unique<TKeyboardRouter>();
}

TQtBackend::~TQtBackend() {
  keyboard_.reset();
  // Calls still queued go with the dispatcher, unrun.
  dispatcher_.reset();
  if (!ownApplication_) return;
  // Windows must go while their application still exists.
  std::vector<QPointer<QWidget>> windows;
  for (QWidget* window : QApplication::topLevelWidgets()) windows.emplace_back(window);
  for (const QPointer<QWidget>& window : windows) delete window.data();
  ownApplication_.reset();
}

void TQtBackend::Run() {
  if (std::exchange(quitPending_, false)) return;
  QEventLoop loop;
  QEventLoop* const outer = std::exchange(loop_, &loop);
  loop.exec();
  loop_ = outer;
}

void TQtBackend::Quit() {
  if (loop_ != nullptr) {
    loop_->quit();
    return;
  }
  quitPending_ = true;
}

void TQtBackend::ProcessMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void TQtBackend::Post(std::function<void()> Call) {
  // Qt takes the event over and frees it once delivered, or with the dispatcher.
  QCoreApplication::postEvent(dispatcher_.get(), std::make_unique<TCallEvent>(std::move(Call)).release());
}

TBackend::TTimerId TQtBackend::StartTimer(unsigned Interval, std::function<void()> Tick) {
  return dispatcher_->Start(Interval, std::move(Tick));
}

void TQtBackend::StopTimer(TTimerId Id) { dispatcher_->Stop(Id); }

int TQtBackend::ShowBox(const TMessageBoxRequest& Box) {
  const TBoxButtons buttons = ButtonsOf(Box.Flags & MB_TYPEMASK);
  QMessageBox box(IconOf(Box.Flags & MB_ICONMASK), ToQString(Box.Caption), ToQString(Box.Text),
                  QMessageBox::NoButton, QApplication::activeWindow());
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  for (const TBoxButton& button : buttons.Buttons) box.addButton(button.Button);
  box.setDefaultButton(buttons.Buttons.front().Button);
  for (const TBoxButton& button : buttons.Buttons) {
    if (button.Result == buttons.Unchosen) box.setEscapeButton(button.Button);
  }
  const int chosen = box.exec();
  for (const TBoxButton& button : buttons.Buttons) {
    if (chosen == button.Button) return button.Result;
  }
  return buttons.Unchosen;
}

bool TQtBackend::ShellOpen(const String& Document) { return OpenWebAddress(Document); }

void TQtBackend::SetTitle(const String& Title) {
  // A desktop entry names the program on the desktop's task bar; the name must stay the entry's.
  if (named_) return;
  // Not the display name: X11 window managers would see it appended to every window caption.
  QCoreApplication::setApplicationName(ToQString(Title));
}

std::unique_ptr<TControlPeer> TQtBackend::CreatePeer(TControl& Control) { return CreateQtPeer(Control); }

TFrameExtents TQtBackend::FrameExtents(const TForm& Form) const { return StandardFrameExtents(Form.BorderStyle); }

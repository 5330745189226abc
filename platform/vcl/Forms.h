// The application object with its message loop, and forms.
#pragma once

#include <functional>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "platform/vcl/Backend.h"
#include "platform/vcl/Classes.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/MainThread.h"
#include "platform/win32/WinUser.h"

enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TBorderIcon { biSystemMenu, biMinimize, biMaximize, biHelp };
using TBorderIcons = Set<TBorderIcon, biSystemMenu, biHelp>;
enum TPosition {
  poDesigned,
  poDefault,
  poDefaultPosOnly,
  poDefaultSizeOnly,
  poScreenCenter,
  poDesktopCenter,
  poMainFormCenter,
  poOwnerFormCenter
};
enum TCloseAction { caNone, caHide, caFree };
using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;

// The frame Windows 10 draws around a form's client area with this border style: none for
// bsNone; 3 px and a 23 px caption for fixed borders; 8 px and a 23 px caption for sizeable
// ones. Backends whose window manager draws other frames report these, so that a form keeps
// its designed outer size everywhere.
TFrameExtents StandardFrameExtents(TFormBorderStyle Style);

// A window. Left, Top, Width and Height are its outer frame; ClientWidth and ClientHeight the
// area inside, which keeps its size when the border style changes. Position is applied by the
// drawing peer when the form is first shown.
class TForm : public TWinControl {
 public:
  explicit TForm(TComponent* AOwner);
  ~TForm() override;

  TComputedProperty<TFormBorderStyle> BorderStyle{
      [this] { return borderStyle_; }, [this](const TFormBorderStyle& style) { SetBorderStyle(style); }};
  TProperty<TBorderIcons> BorderIcons{TBorderIcons{biSystemMenu, biMinimize, biMaximize},
                                      Notice("BorderIcons")};
  TProperty<TPosition> Position{poDesigned, Notice("Position")};
  // When true the form fires OnCreate itself (DoCreate) while it is built; when false it fires
  // in AfterConstruction, after the whole constructor.
  TProperty<bool> OldCreateOrder{false};
  // When true the form's OnKeyDown sees every key that goes down on its controls before they
  // do, and may take it.
  TProperty<bool> KeyPreview{false};

  TNotifyEvent OnCreate;
  TCloseEvent OnClose;

  void AfterConstruction() override;
  // Fires OnCreate; an exception from it is shown by the standard exception box, and the form
  // goes on being built.
  void DoCreate();

  // Runs OnClose with the action caHide and acts on the action it leaves: caNone keeps the form
  // as it is; on the main form any other action ends the application; otherwise caHide hides
  // the form and caFree frees it once the current event is handled.
  void Close();
  // Frees the form from the message loop, after the current event.
  void Release();

  TRect ClientRect() const override;

 protected:
  void VisibleChanged() override;

 private:
  void SetBorderStyle(TFormBorderStyle style);
  TFrameExtents Frame() const;

  TFormBorderStyle borderStyle_ = bsSizeable;
  // Lets a Release that is still queued see that the form is gone.
  std::shared_ptr<int> lifeToken_ = std::make_shared<int>(0);
};

// The program: its main form, its message loop, its boxes. One exists at a time, reachable as
// the global Application; it owns what is created with it as owner and frees it when it is
// destroyed. Everything runs on the thread that created it, except Post.
class TApplication : public TComponent {
 public:
  // With the headless backend.
  TApplication();
  explicit TApplication(std::unique_ptr<TBackend> Backend);
  ~TApplication() override;

  // Kept for the programs' entry code: the application is ready once constructed.
  void Initialize() {}

  // The text of the task-bar button, and the caption of ShowMessage and exception boxes.
  TProperty<String> Title{"", [this] { backend_->SetTitle(Title); }};
  TReadOnlyProperty<TForm*> MainForm{[this] { return mainForm_; }};
  TReadOnlyProperty<bool> Terminated{[this] { return terminated_; }};

  // Creates a form of class T owned by the application. As in the VCL, Reference names the new
  // form while its constructor runs; the first form created becomes the main form. Arguments
  // after Reference go to T's constructor behind the owner (a test's program folder).
  template <class T, class... Args>
  void CreateForm(T*& Reference, Args&&... Arguments);

  // Shows the main form and serves the message loop until Terminate.
  void Run();
  // Serves the events that are pending now.
  void ProcessMessages();
  // Ends Run once the current event is handled.
  void Terminate();

  // A modal box with Flags' buttons (MB_OK, MB_OKCANCEL, ...) and icon; gives IDOK, IDCANCEL...
  int MessageBox(const String& Text, const String& Caption, UINT Flags = MB_OK);
  // The standard exception box: the message, captioned with Title, OK and the error icon.
  void ShowException(const std::exception& E);
  // Inside a catch block: shows the exception being handled with the standard box. Objects
  // that are not std::exception show an empty message.
  void HandleException(TObject* Sender);
  // Asks the desktop to open a document or address.
  bool ShellOpen(const String& Document);

  // Any thread, while the application lives: Call runs on the main thread from the loop.
  void Post(std::function<void()> Call);
  // Runs an event that the loop delivers: an exception from it goes to the standard box.
  void Dispatch(TObject* Sender, const std::function<void()>& Event);

  TBackend& Backend() const noexcept { return *backend_; }
  // For objects that may outlive the application (a timer without owner).
  std::weak_ptr<TBackend> WeakBackend() const { return backend_; }

 private:
  friend class TForm;

  void FormCreated(TForm* form);

  std::shared_ptr<TBackend> backend_;
  std::shared_ptr<vcl::detail::TMainThreadChannel> channel_;
  TForm* mainForm_ = nullptr;
  bool terminated_ = false;
};

// The live application, or null.
extern TApplication* Application;

template <class T, class... Args>
void TApplication::CreateForm(T*& Reference, Args&&... Arguments) {
  static_assert(std::is_base_of_v<TForm, T>, "CreateForm makes forms");
  static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "forms use the default alignment");
  void* storage = ::operator new(sizeof(T));
  Reference = static_cast<T*>(storage);
  T* form = nullptr;
  try {
    form = ::new (storage) T(this, std::forward<Args>(Arguments)...);
  } catch (...) {
    Reference = nullptr;
    ::operator delete(storage);
    throw;
  }
  Reference = form;
  FormCreated(form);
}

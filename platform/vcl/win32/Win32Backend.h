// The class library on native Win32: GetMessage/DispatchMessage serve the application, posted
// calls travel through the queue of a message-only window (PostMessage, so TThread::Synchronize
// runs through the loop, nested ones included), timers are SetTimer timers of that window, boxes
// are MessageBox (whose own modal loop keeps timers and posted calls running), the shell is
// ShellExecute, and every control gets a native window or is drawn by its parent's. A key that
// goes down reaches the model's control (TWinControl::DoKeyDown) before its window.
//
// As in the VCL, a hidden application window carries the program's title on the task bar and
// owns the forms. Every window of the program shows the icon of its program file.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/vcl/Backend.h"
#include "platform/vcl/win32/Win32Handles.h"

class TWin32Backend : public TBackend {
 public:
  TWin32Backend();
  ~TWin32Backend() override;
  TWin32Backend(const TWin32Backend&) = delete;
  TWin32Backend& operator=(const TWin32Backend&) = delete;

  void Run() override;
  void Quit() override;
  void ProcessMessages() override;
  void Post(std::function<void()> Call) override;
  // EOutOfResources when Windows has no timer left.
  TTimerId StartTimer(unsigned Interval, std::function<void()> Tick) override;
  void StopTimer(TTimerId Id) override;
  // MessageBox with the request's buttons and icon, owned by the active form.
  int ShowBox(const TMessageBoxRequest& Box) override;
  // Addresses that pass IsWebPageAddress (WebAddress.h) only, opened with the shell's default
  // action.
  bool ShellOpen(const String& Document) override;
  // The caption of the application window: the text of the task-bar button.
  void SetTitle(const String& Title) override;
  std::unique_ptr<TControlPeer> CreatePeer(TControl& Control) override;
  // The frame Windows draws for the form's border style and icons.
  TFrameExtents FrameExtents(const TForm& Form) const override;

  // The window that owns the forms and stands for the program on the task bar.
  HWND ApplicationWindow() const noexcept { return application_.Get(); }

 private:
  static LRESULT CALLBACK MessageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK ApplicationProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  void RunPostedCalls();
  // The application window was minimised or restored: its forms go or come back with it.
  void Minimised(bool minimised);
  static BOOL CALLBACK HideForm(HWND window, LPARAM self);
  void Tick(UINT_PTR id);
  void Serve(const MSG& message);

  TWindowHandle messages_;
  TWindowHandle application_;
  std::mutex mutex_;
  std::deque<std::function<void()>> calls_;  // guarded by mutex_
  bool wakePending_ = false;                 // guarded by mutex_
  std::map<UINT_PTR, std::shared_ptr<std::function<void()>>> timers_;
  UINT_PTR nextTimer_ = 1;
  bool* runQuit_ = nullptr;        // the running Run's end flag
  bool quitPending_ = false;       // Quit came while no Run was running
  std::vector<HWND> hiddenForms_;  // shown forms hidden while the program is minimised
};

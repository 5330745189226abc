#include "platform/vcl/win32/Win32Backend.h"

#include <commctrl.h>
#include <shellapi.h>

#include <utility>

#include "platform/vcl/Forms.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/WebAddress.h"
#include "platform/vcl/win32/Win32Focus.h"
#include "platform/vcl/win32/Win32FormPeer.h"
#include "platform/vcl/win32/Win32Look.h"
#include "platform/vcl/win32/Win32PeerFactory.h"

namespace {

// Wakes the loop to run the posted calls.
constexpr UINT kRunCalls = WM_APP + 1;

const char* RegisterOnce(const char* name, WNDPROC procedure) {
  WNDCLASSEXA type{};
  type.cbSize = sizeof(type);
  type.lpfnWndProc = procedure;
  type.hInstance = GetModuleHandleA(nullptr);
  type.hIcon = ProgramIcon(false);
  type.hIconSm = ProgramIcon(true);
  type.lpszClassName = name;
  RegisterClassExA(&type);
  return name;
}

// The windowed control whose window is Window or holds it (a combo box holds its edit field).
TWinControl* ControlOf(HWND window) {
  for (; window != nullptr; window = GetParent(window)) {
    const TWin32WindowPeer* peer = TWin32WindowPeer::FromWindow(window);
    if (peer == nullptr) continue;
    if (auto* windowed = dynamic_cast<TWinControl*>(&peer->Control())) return windowed;
  }
  return nullptr;
}

TShiftState ShiftStateOf(const MSG& message) {
  TShiftState shift;
  if (GetKeyState(VK_SHIFT) < 0) shift << ssShift;
  if (GetKeyState(VK_CONTROL) < 0) shift << ssCtrl;
  // A system key message says itself whether Alt is down.
  if (GetKeyState(VK_MENU) < 0 || (HIWORD(message.lParam) & KF_ALTDOWN) != 0) shift << ssAlt;
  return shift;
}

// A key that goes down reaches the control's model first (TWinControl::DoKeyDown); true when
// the model took it.
bool ModelTookKey(const MSG& message) {
  if (message.message != WM_KEYDOWN && message.message != WM_SYSKEYDOWN) return false;
  TWinControl* control = ControlOf(message.hwnd);
  if (control == nullptr || Application == nullptr) return false;
  bool taken = false;
  Application->Dispatch(control, [&] {
    taken = control->DoKeyDown(static_cast<WORD>(message.wParam), ShiftStateOf(message));
  });
  return taken;
}

template <class T>
T* PointerOf(HWND window) {
  return reinterpret_cast<T*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

}  // namespace

TWin32Backend::TWin32Backend() {
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  static const char* const messageClass = RegisterOnce("KitMessages", MessageProc);
  static const char* const applicationClass = RegisterOnce("KitApplication", ApplicationProc);
  messages_.Reset(CreateWindowExA(0, messageClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleA(nullptr), nullptr));
  if (messages_.Get() == nullptr) {
    throw EOutOfResources(
        Format("The message window could not be created (error %lu)", GetLastError()));
  }
  SetWindowLongPtrA(messages_.Get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  // As the VCL's: no size of its own, in the middle of the screen.
  application_.Reset(
      CreateWindowExA(0, applicationClass, "",
                      WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX,
                      GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 0, 0,
                      nullptr, nullptr, GetModuleHandleA(nullptr), nullptr));
  if (application_.Get() != nullptr) {
    SetWindowLongPtrA(application_.Get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    ShowProgramIcon(application_.Get());
  }
}

TWin32Backend::~TWin32Backend() {
  for (const auto& timer : timers_) KillTimer(messages_.Get(), timer.first);
  timers_.clear();
  // Calls still queued go unrun; their wake-up goes with the window.
  SetWindowLongPtrA(messages_.Get(), GWLP_USERDATA, 0);
  if (application_.Get() != nullptr) SetWindowLongPtrA(application_.Get(), GWLP_USERDATA, 0);
  application_.Reset();
  messages_.Reset();
  const std::lock_guard lock(mutex_);
  calls_.clear();
}

LRESULT CALLBACK TWin32Backend::MessageProc(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam) {
  TWin32Backend* backend = PointerOf<TWin32Backend>(window);
  if (backend == nullptr) return DefWindowProcA(window, message, wParam, lParam);
  switch (message) {
    case kRunCalls:
      backend->RunPostedCalls();
      return 0;
    case WM_TIMER:
      backend->Tick(wParam);
      return 0;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

LRESULT CALLBACK TWin32Backend::ApplicationProc(HWND window, UINT message, WPARAM wParam,
                                                LPARAM lParam) {
  TWin32Backend* backend = PointerOf<TWin32Backend>(window);
  if (backend == nullptr) return DefWindowProcA(window, message, wParam, lParam);
  switch (message) {
    case WM_CLOSE:
      // Closing the program's task-bar button closes the main form, which asks first.
      if (Application != nullptr) {
        if (TForm* main = Application->MainForm)
          Application->Dispatch(main, [main] { main->Close(); });
      }
      return 0;
    case WM_SIZE:
      if (wParam == SIZE_MINIMIZED || wParam == SIZE_RESTORED)
        backend->Minimised(wParam == SIZE_MINIMIZED);
      break;
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

void TWin32Backend::Minimised(bool minimised) {
  if (!minimised) {
    for (const HWND form : std::exchange(hiddenForms_, {})) {
      if (IsWindow(form)) ShowWindow(form, SW_SHOWNA);
    }
    return;
  }
  EnumThreadWindows(GetCurrentThreadId(), HideForm, reinterpret_cast<LPARAM>(this));
}

BOOL CALLBACK TWin32Backend::HideForm(HWND window, LPARAM self) {
  auto* backend = reinterpret_cast<TWin32Backend*>(self);
  if (GetWindow(window, GW_OWNER) != backend->application_.Get() || !IsWindowVisible(window))
    return TRUE;
  ShowWindow(window, SW_HIDE);
  backend->hiddenForms_.push_back(window);
  return TRUE;
}

void TWin32Backend::Run() {
  if (std::exchange(quitPending_, false)) return;
  bool quit = false;
  bool* const outer = std::exchange(runQuit_, &quit);
  MSG message;
  while (!quit) {
    const BOOL got = GetMessageA(&message, nullptr, 0, 0);
    if (got == -1) break;
    if (got == 0) {
      // Someone else's WM_QUIT: it ends this loop, and stays for any outer one.
      PostQuitMessage(static_cast<int>(message.wParam));
      break;
    }
    Serve(message);
  }
  runQuit_ = outer;
}

void TWin32Backend::Quit() {
  if (runQuit_ == nullptr) {
    quitPending_ = true;
    return;
  }
  *runQuit_ = true;
  // GetMessage returns once something arrives.
  PostMessageA(messages_.Get(), WM_NULL, 0, 0);
}

void TWin32Backend::ProcessMessages() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    Serve(message);
  }
}

void TWin32Backend::Serve(const MSG& message) {
  if (ModelTookKey(message)) return;
  const bool plainTab = message.message == WM_KEYDOWN && message.wParam == VK_TAB &&
                        GetKeyState(VK_CONTROL) >= 0 && GetKeyState(VK_MENU) >= 0;
  if (plainTab && MoveFocus(message.hwnd, GetKeyState(VK_SHIFT) < 0)) return;
  TranslateMessage(&message);
  DispatchMessageA(&message);
}

void TWin32Backend::Post(std::function<void()> Call) {
  bool wake = false;
  {
    const std::lock_guard lock(mutex_);
    calls_.push_back(std::move(Call));
    wake = !std::exchange(wakePending_, true);
  }
  if (wake) PostMessageA(messages_.Get(), kRunCalls, 0, 0);
}

void TWin32Backend::RunPostedCalls() {
  {
    const std::lock_guard lock(mutex_);
    wakePending_ = false;
  }
  // One at a time: a call may run a nested loop (a message box), which serves the next ones;
  // it finds a wake-up waiting for them.
  for (;;) {
    std::function<void()> call;
    bool wakeForTheRest = false;
    {
      const std::lock_guard lock(mutex_);
      if (calls_.empty()) return;
      call = std::move(calls_.front());
      calls_.pop_front();
      wakeForTheRest = !calls_.empty() && !std::exchange(wakePending_, true);
    }
    if (wakeForTheRest) PostMessageA(messages_.Get(), kRunCalls, 0, 0);
    if (Application != nullptr) {
      Application->Dispatch(nullptr, call);
    } else {
      call();
    }
  }
}

TBackend::TTimerId TWin32Backend::StartTimer(unsigned Interval, std::function<void()> Tick) {
  const UINT_PTR id = nextTimer_++;
  if (SetTimer(messages_.Get(), id, std::max(Interval, static_cast<unsigned>(USER_TIMER_MINIMUM)),
               nullptr) == 0) {
    throw EOutOfResources("Not enough timers available");
  }
  timers_[id] = std::make_shared<std::function<void()>>(std::move(Tick));
  return id;
}

void TWin32Backend::StopTimer(TTimerId Id) {
  const auto found = timers_.find(static_cast<UINT_PTR>(Id));
  if (found == timers_.end()) return;
  KillTimer(messages_.Get(), found->first);
  timers_.erase(found);
}

void TWin32Backend::Tick(UINT_PTR id) {
  const auto found = timers_.find(id);
  if (found == timers_.end()) return;
  // Shared: the tick may stop its own timer.
  const auto tick = found->second;
  if (Application != nullptr) {
    Application->Dispatch(nullptr, *tick);
  } else {
    (*tick)();
  }
}

int TWin32Backend::ShowBox(const TMessageBoxRequest& Box) {
  HWND owner = GetActiveWindow();
  if (owner == nullptr && Application != nullptr && Application->MainForm() != nullptr) {
    if (auto* peer = dynamic_cast<TWin32WindowPeer*>(Application->MainForm()->Peer()))
      owner = peer->Window();
  }
  // Without an owner the box still disables the program's other windows.
  const UINT modality = owner != nullptr ? 0 : MB_TASKMODAL;
  const int chosen =
      MessageBoxA(owner, Box.Text.c_str(), Box.Caption.c_str(), Box.Flags | modality);
  if (chosen == 0)
    throw EOutOfResources(Format("The message box could not be shown (error %lu)", GetLastError()));
  return chosen;
}

bool TWin32Backend::ShellOpen(const String& Document) {
  // The address itself stays out of the message: it may carry a secret in its query.
  if (!IsWebPageAddress(Document)) {
    OutputDebugStringA("Not opened: the address is not an http or https web address\n");
    return false;
  }
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteA(nullptr, nullptr, Document.c_str(), nullptr, nullptr, SW_SHOW));
  return result > 32;
}

void TWin32Backend::SetTitle(const String& Title) {
  if (application_.Get() != nullptr) SetWindowTextA(application_.Get(), Title.c_str());
}

std::unique_ptr<TControlPeer> TWin32Backend::CreatePeer(TControl& Control) {
  return CreateWin32Peer(Control, application_.Get());
}

TFrameExtents TWin32Backend::FrameExtents(const TForm& Form) const {
  return FormFrameExtents(Form.BorderStyle, Form.BorderIcons);
}

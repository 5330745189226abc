#include "platform/vcl/win32/Win32FormPeer.h"

#include "platform/vcl/win32/Win32Focus.h"

namespace {

bool Sizeable(TFormBorderStyle border) { return border == bsSizeable || border == bsSizeToolWin; }

}  // namespace

TWindowStyle FormWindowStyle(TFormBorderStyle Border, TBorderIcons Icons) {
  TWindowStyle style{0, WS_EX_CONTROLPARENT};
  switch (Border) {
    case bsNone:
      style.Style |= WS_POPUP;
      return style;
    case bsDialog:
      style.Style |= WS_POPUP | WS_CAPTION | DS_MODALFRAME;
      style.ExStyle |= WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
      break;
    case bsToolWindow:
      style.Style |= WS_CAPTION;
      style.ExStyle |= WS_EX_TOOLWINDOW;
      break;
    case bsSizeToolWin:
      style.Style |= WS_CAPTION | WS_THICKFRAME;
      style.ExStyle |= WS_EX_TOOLWINDOW;
      break;
    case bsSingle:
      style.Style |= WS_CAPTION | WS_BORDER;
      break;
    case bsSizeable:
      style.Style |= WS_CAPTION | WS_THICKFRAME;
      break;
  }
  const bool dialog = Border == bsDialog || Border == bsToolWindow || Border == bsSizeToolWin;
  if (!Icons.Contains(biSystemMenu)) return style;
  style.Style |= WS_SYSMENU;
  if (!dialog && Icons.Contains(biMinimize)) style.Style |= WS_MINIMIZEBOX;
  // Windows offers no maximise box on a frame that cannot be resized.
  if (Border == bsSizeable && Icons.Contains(biMaximize)) style.Style |= WS_MAXIMIZEBOX;
  return style;
}

TFrameExtents FormFrameExtents(TFormBorderStyle Border, TBorderIcons Icons) {
  const TWindowStyle style = FormWindowStyle(Border, Icons);
  RECT area{0, 0, 0, 0};
  AdjustWindowRectEx(&area, style.Style, FALSE, style.ExStyle);
  return {-area.left, -area.top, area.right, area.bottom};
}

TWin32FormPeer::TWin32FormPeer(TForm& form, HWND owner)
    : TWin32ContainerPeer(form, nullptr), form_(form), owner_(owner) {
  const TWindowStyle style = FormWindowStyle(form.BorderStyle, form.BorderIcons);
  const String caption = form.Caption;
  Adopt(CreateWindowExA(style.ExStyle, WindowClass(), caption.c_str(), style.Style, form.Left,
                        form.Top, std::max<int>(form.Width, 0), std::max<int>(form.Height, 0),
                        owner_, nullptr, GetModuleHandleA(nullptr), nullptr),
        false);
  ShowProgramIcon(Window());
  ApplyAll();
}

LRESULT TWin32FormPeer::Message(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      // Every way of closing asks the form, which decides.
      Deliver([this] { form_.Close(); });
      return 0;
    case WM_SYSCOMMAND:
      // The application's window stands for the program on the task bar: minimising the main
      // form minimises it, which hides the forms it owns.
      if ((wParam & 0xFFF0) == SC_MINIMIZE && owner_ != nullptr && Application != nullptr &&
          Application->MainForm == &form_) {
        ShowWindow(owner_, SW_MINIMIZE);
        return 0;
      }
      break;
    case WM_ACTIVATE:
      // As a dialog does: the control that had the focus when the form lost it (to a message
      // box, say) has it again when the form comes back, instead of the form itself.
      if (LOWORD(wParam) == WA_INACTIVE) {
        const HWND focused = GetFocus();
        if (focused != nullptr && IsChild(Window(), focused)) focused_ = focused;
        break;
      }
      if (RestoreFocus()) return 0;
      break;
    case WM_MOVE:
    case WM_SIZE:
      TakeWindowsPlace();
      break;
    default:
      break;
  }
  return TWin32ContainerPeer::Message(message, wParam, lParam);
}

bool TWin32FormPeer::RestoreFocus() const {
  const HWND focused = focused_;
  if (focused == nullptr || !IsWindow(focused) || !IsChild(Window(), focused) ||
      !IsWindowVisible(focused) || !IsWindowEnabled(focused)) {
    return false;
  }
  SetFocus(focused);
  return true;
}

void TWin32FormPeer::Apply(std::string_view property) {
  if (NamesAny(property, {"BorderStyle", "BorderIcons"})) ApplyStyle();
  TWin32ContainerPeer::Apply(property);
}

void TWin32FormPeer::ApplyStyle() {
  const TWindowStyle style = FormWindowStyle(form_.BorderStyle, form_.BorderIcons);
  const LONG visible = GetWindowLongA(Window(), GWL_STYLE) & WS_VISIBLE;
  SetWindowLongA(Window(), GWL_STYLE, static_cast<LONG>(style.Style) | visible);
  SetWindowLongA(Window(), GWL_EXSTYLE, static_cast<LONG>(style.ExStyle));
  SetWindowPos(Window(), nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void TWin32FormPeer::ApplyGeometry() {
  if (followingWindow_) return;
  SetWindowPos(Window(), nullptr, form_.Left, form_.Top, std::max<int>(form_.Width, 0),
               std::max<int>(form_.Height, 0), SWP_NOZORDER | SWP_NOACTIVATE);
}

void TWin32FormPeer::ApplyVisible() {
  if (!form_.Visible) {
    ShowWindow(Window(), SW_HIDE);
    return;
  }
  if (!placed_) {
    Place();
    // The model's notices do not reach a peer that is still being made.
    ApplyGeometry();
    // The controls get their windows after the form's: the first takes the focus from the loop.
    const HWND window = Window();
    if (Application != nullptr) {
      Application->Post([window] {
        if (IsWindow(window)) FocusFirstControl(window);
      });
    }
  }
  if (owner_ != nullptr && !IsWindowVisible(owner_)) ShowWindow(owner_, SW_SHOWNOACTIVATE);
  ShowWindow(Window(), SW_SHOW);
  SetForegroundWindow(Window());
}

void TWin32FormPeer::Place() {
  placed_ = true;
  RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  switch (form_.Position) {
    case poScreenCenter:
      break;
    case poDesktopCenter:
      area = {GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
              GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN),
              GetSystemMetrics(SM_YVIRTUALSCREEN) + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
      break;
    case poMainFormCenter:
    case poOwnerFormCenter: {
      const TForm* main = Application != nullptr ? Application->MainForm() : nullptr;
      if (main != nullptr && main != &form_) {
        area = {main->Left, main->Top, main->Left + main->Width, main->Top + main->Height};
      }
      break;
    }
    default:
      return;
  }
  form_.Left = area.left + (area.right - area.left - form_.Width) / 2;
  form_.Top = area.top + (area.bottom - area.top - form_.Height) / 2;
}

void TWin32FormPeer::TakeWindowsPlace() {
  if (!placed_ || followingWindow_ || IsIconic(Window())) return;
  RECT outer;
  GetWindowRect(Window(), &outer);
  const TFlagScope following(followingWindow_);
  form_.Left = outer.left;
  form_.Top = outer.top;
  if (!Sizeable(form_.BorderStyle)) return;
  form_.Width = outer.right - outer.left;
  form_.Height = outer.bottom - outer.top;
}

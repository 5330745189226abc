#include "platform/vcl/win32/Win32ContainerPeer.h"

#include <windowsx.h>

#include "platform/vcl/Forms.h"

namespace {

POINT PointOf(LPARAM lParam) { return {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }

bool Contains(const TControl& control, POINT at) {
  return at.x >= control.Left && at.y >= control.Top && at.x < control.Left + control.Width &&
         at.y < control.Top + control.Height;
}

// The child window that sent a notice, by the message's kind.
HWND SenderOf(UINT message, WPARAM, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSCROLLBAR:
      return reinterpret_cast<HWND>(lParam);
    case WM_NOTIFY:
      return reinterpret_cast<const NMHDR*>(lParam)->hwndFrom;
    case WM_DRAWITEM:
      return reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)->hwndItem;
    default:
      return nullptr;
  }
}

// Raised: light above and left, shadow below and right; lowered the other way round.
void DrawPanelBevel(HDC dc, RECT& area, TPanelBevel bevel) {
  if (bevel == bvNone) return;
  if (bevel != bvSpace) {
    const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    DrawFrame3D(dc, area, bevel == bvRaised ? light : shadow, bevel == bvRaised ? shadow : light);
  }
  InflateRect(&area, -1, -1);
}

}  // namespace

const char* TWin32ContainerPeer::WindowClass() {
  static const char* const name = [] {
    WNDCLASSEXA type{};
    type.cbSize = sizeof(type);
    type.style = CS_DBLCLKS;
    type.lpfnWndProc = WindowProc;
    type.hInstance = GetModuleHandleA(nullptr);
    type.hCursor = LoadCursor(nullptr, IDC_ARROW);
    type.hIcon = ProgramIcon(false);
    type.hIconSm = ProgramIcon(true);
    type.lpszClassName = "KitContainer";
    RegisterClassExA(&type);
    return "KitContainer";
  }();
  return name;
}

TWin32ContainerPeer::TWin32ContainerPeer(TWinControl& control) : TWin32WindowPeer(control) {
  Adopt(CreateWindowExA(WS_EX_CONTROLPARENT, WindowClass(), "", WS_CHILD | WS_CLIPSIBLINGS,
                        control.Left, control.Top, std::max<int>(control.Width, 0),
                        std::max<int>(control.Height, 0), ParentHost(), nullptr,
                        GetModuleHandleA(nullptr), nullptr),
        false);
}

LRESULT CALLBACK TWin32ContainerPeer::WindowProc(HWND window, UINT message, WPARAM wParam,
                                                 LPARAM lParam) {
  // Until the peer has taken its window over, the window is left to Windows.
  auto* peer = dynamic_cast<TWin32ContainerPeer*>(FromWindow(window));
  if (peer == nullptr) return DefWindowProcA(window, message, wParam, lParam);
  try {
    return peer->Message(message, wParam, lParam);
  } catch (...) {
    if (Application != nullptr) Application->HandleException(&peer->Control());
  }
  return 0;
}

LRESULT TWin32ContainerPeer::Message(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  switch (message) {
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      Paint();
      return 0;
    case WM_PRINTCLIENT:
      PaintClient(reinterpret_cast<HDC>(wParam));
      return 0;
    case WM_MOUSEMOVE:
      MouseMoved(PointOf(lParam));
      return 0;
    case WM_MOUSELEAVE:
      tracking_ = false;
      if (hovered_ != nullptr) std::exchange(hovered_, nullptr)->MouseLeave();
      return 0;
    case WM_LBUTTONDOWN:
      ButtonDown(PointOf(lParam), false);
      return 0;
    case WM_LBUTTONDBLCLK:
      ButtonDown(PointOf(lParam), true);
      return 0;
    case WM_LBUTTONUP:
      ButtonUp(PointOf(lParam));
      return 0;
    case WM_CAPTURECHANGED:
      if (captured_ != nullptr) std::exchange(captured_, nullptr)->MouseLeave();
      return 0;
    case WM_SETCURSOR:
      if (reinterpret_cast<HWND>(wParam) == Window() && LOWORD(lParam) == HTCLIENT) {
        POINT at;
        GetCursorPos(&at);
        ScreenToClient(Window(), &at);
        if (SetCursorAt(at)) return TRUE;
      }
      break;
    default:
      if (ReflectToChild(SenderOf(message, wParam, lParam), message, wParam, lParam, result))
        return result;
      break;
  }
  return DefWindowProcA(Window(), message, wParam, lParam);
}

void TWin32ContainerPeer::PaintBackground(HDC dc, const RECT& area) {
  FillRect(dc, &area, Background());
}

void TWin32ContainerPeer::PaintClient(HDC dc) {
  RECT area;
  GetClientRect(Window(), &area);
  PaintBackground(dc, area);
  const auto& model = static_cast<const TWinControl&>(Control());
  for (int i = 0; i < model.ControlCount; ++i) {
    const TControl* child = model.Controls(i);
    auto* graphic = dynamic_cast<TWin32GraphicPeer*>(child->Peer());
    if (graphic == nullptr || !child->Visible) continue;
    const TSavedDc saved(dc);
    IntersectClipRect(dc, child->Left, child->Top, child->Left + child->Width,
                      child->Top + child->Height);
    SetViewportOrgEx(dc, child->Left, child->Top, nullptr);
    graphic->Paint(dc);
  }
}

void TWin32ContainerPeer::Paint() {
  PAINTSTRUCT paint;
  const HDC screen = BeginPaint(Window(), &paint);
  RECT area;
  GetClientRect(Window(), &area);
  if (area.right > 0 && area.bottom > 0) {
    const TBackBuffer buffer(screen, area.right, area.bottom);
    PaintClient(buffer.Get());
    // Children that paint all of themselves are left out, as WS_CLIPCHILDREN would; the
    // others (transparent texts) are painted again after their parent.
    for (HWND child = GetWindow(Window(), GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
      const TWin32WindowPeer* peer = FromWindow(child);
      if (!IsWindowVisible(child) || (peer != nullptr && !peer->Opaque())) continue;
      RECT place;
      GetWindowRect(child, &place);
      MapWindowPoints(nullptr, Window(), reinterpret_cast<POINT*>(&place), 2);
      ExcludeClipRect(screen, place.left, place.top, place.right, place.bottom);
    }
    BitBlt(screen, 0, 0, area.right, area.bottom, buffer.Get(), 0, 0, SRCCOPY);
  }
  EndPaint(Window(), &paint);
}

HWND TWin32ContainerPeer::Tooltips() {
  if (tooltips_.Get() == nullptr) {
    tooltips_.Reset(CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr,
                                    WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                                    CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, Window(), nullptr,
                                    GetModuleHandleA(nullptr), nullptr));
  }
  return tooltips_.Get();
}

void TWin32ContainerPeer::ChangeTool(TTTOOLINFOA& tool, const String& text) {
  const bool known = tools_.contains(tool.uId);
  if (text.empty()) {
    if (known) SendMessageA(tooltips_.Get(), TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
    tools_.erase(tool.uId);
    return;
  }
  const HWND tips = Tooltips();
  if (tips == nullptr) return;
  std::string shown = text;
  tool.lpszText = shown.data();
  if (!known) {
    if (SendMessageA(tips, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool)))
      tools_.insert(tool.uId);
    return;
  }
  SendMessageA(tips, TTM_NEWTOOLRECTA, 0, reinterpret_cast<LPARAM>(&tool));
  SendMessageA(tips, TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&tool));
}

void TWin32ContainerPeer::SetHint(const void* child, const RECT& area, const String& text) {
  TTTOOLINFOA tool{};
  tool.cbSize = TTTOOLINFOA_V1_SIZE;
  tool.uFlags = TTF_SUBCLASS;
  tool.hwnd = Window();
  tool.uId = reinterpret_cast<UINT_PTR>(child);
  tool.rect = area;
  ChangeTool(tool, text);
}

void TWin32ContainerPeer::SetWindowHint(HWND child, const String& text) {
  TTTOOLINFOA tool{};
  tool.cbSize = TTTOOLINFOA_V1_SIZE;
  tool.uFlags = TTF_SUBCLASS | TTF_IDISHWND;
  tool.hwnd = Window();
  tool.uId = reinterpret_cast<UINT_PTR>(child);
  ChangeTool(tool, text);
}

bool TWin32ContainerPeer::ReflectToChild(HWND child, UINT message, WPARAM wParam, LPARAM lParam,
                                         LRESULT& result) {
  if (child == nullptr) return false;
  TWin32WindowPeer* peer = FromWindow(child);
  return peer != nullptr && peer->Reflected(message, wParam, lParam, result);
}

TWin32GraphicPeer* TWin32ContainerPeer::GraphicAt(POINT at, POINT& local) const {
  const auto& model = static_cast<const TWinControl&>(Control());
  for (int i = model.ControlCount - 1; i >= 0; --i) {
    const TControl* child = model.Controls(i);
    auto* graphic = dynamic_cast<TWin32GraphicPeer*>(child->Peer());
    // A hidden or disabled control takes no input: its parent gets it.
    if (graphic == nullptr || !child->Visible || !child->Enabled || !Contains(*child, at)) continue;
    local = {at.x - child->Left, at.y - child->Top};
    return graphic;
  }
  return nullptr;
}

void TWin32ContainerPeer::MouseMoved(POINT at) {
  POINT local{};
  TWin32GraphicPeer* under = GraphicAt(at, local);
  if (captured_ != nullptr) {
    const TControl& held = captured_->Control();
    captured_->MouseMove({at.x - held.Left, at.y - held.Top});
    return;
  }
  if (under != hovered_) {
    if (hovered_ != nullptr) hovered_->MouseLeave();
    hovered_ = under;
  }
  if (!tracking_) {
    TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, Window(), 0};
    tracking_ = TrackMouseEvent(&track);
  }
  if (hovered_ != nullptr) hovered_->MouseMove(local);
}

void TWin32ContainerPeer::ButtonDown(POINT at, bool doubleClick) {
  POINT local{};
  TWin32GraphicPeer* under = GraphicAt(at, local);
  SetCapture(Window());
  doubleClicked_ = doubleClick;
  captured_ = under;
  pressed_ = under == nullptr;
  if (under == nullptr) {
    if (doubleClick) Deliver([this] { Control().DblClick(); });
    return;
  }
  if (doubleClick) {
    under->DoubleClick();
    return;
  }
  under->MouseDown(local);
}

void TWin32ContainerPeer::ButtonUp(POINT at) {
  TWin32GraphicPeer* held = std::exchange(captured_, nullptr);
  const bool own = std::exchange(pressed_, false);
  const bool endsDoubleClick = std::exchange(doubleClicked_, false);
  if (GetCapture() == Window()) ReleaseCapture();
  if (held != nullptr) {
    const TControl& control = held->Control();
    const POINT local{at.x - control.Left, at.y - control.Top};
    // The release of a double click's second press is no further click.
    if (endsDoubleClick) {
      held->MouseLeave();
      return;
    }
    held->MouseUp(local);
    return;
  }
  RECT area;
  GetClientRect(Window(), &area);
  if (own && !endsDoubleClick && PtInRect(&area, at)) Deliver([this] { Control().Click(); });
}

bool TWin32ContainerPeer::SetCursorAt(POINT at) const {
  POINT local{};
  const TWin32GraphicPeer* under = GraphicAt(at, local);
  const HCURSOR cursor = CursorOf(under != nullptr ? under->Control().Cursor : Control().Cursor);
  if (cursor == nullptr) return false;
  SetCursor(cursor);
  return true;
}

TWin32PlainPeer::TWin32PlainPeer(TWinControl& control) : TWin32ContainerPeer(control) {
  ApplyAll();
}

TWin32PanelPeer::TWin32PanelPeer(TPanel& panel) : TWin32ContainerPeer(panel), panel_(panel) {
  ApplyAll();
}

void TWin32ContainerPeer::Apply(std::string_view property) {
  // A container's caption is its window's text, as the VCL's panels and sheets have it.
  if (Names(property, "Caption")) {
    const String caption = Control().Caption;
    SetWindowTextA(Window(), caption.c_str());
  }
  TWin32WindowPeer::Apply(property);
}

void TWin32PanelPeer::Apply(std::string_view property) {
  TWin32ContainerPeer::Apply(property);
  if (NamesAny(property, {"BevelOuter", "BevelInner", "Caption", "Alignment", "Font"})) {
    InvalidateRect(Window(), nullptr, TRUE);
  }
}

void TWin32PanelPeer::PaintBackground(HDC dc, const RECT& whole) {
  RECT area = whole;
  FillRect(dc, &area, Background());
  DrawPanelBevel(dc, area, panel_.BevelOuter);
  DrawPanelBevel(dc, area, panel_.BevelInner);
  const String caption = panel_.Caption;
  if (caption.empty()) return;
  const TSelection font(dc, Font());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ToColorRef(panel_.Font->Color));
  DrawTextA(dc, caption.c_str(), static_cast<int>(caption.size()), &area,
            DrawTextAlignment(panel_.Alignment) | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

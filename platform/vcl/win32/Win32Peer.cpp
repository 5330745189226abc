#include "platform/vcl/win32/Win32Peer.h"

#include <commctrl.h>

#include "platform/vcl/Forms.h"
#include "platform/vcl/win32/Win32ContainerPeer.h"

namespace {

// The window property that names a window's peer.
constexpr const char* kPeerProperty = "KitPeer";
constexpr UINT_PTR kSubclassId = 1;

RECT BoundsOf(const TControl& control) {
  return {control.Left, control.Top, control.Left + std::max<int>(control.Width, 0),
          control.Top + std::max<int>(control.Height, 0)};
}

}  // namespace

// ---- every peer ----

void TWin32Peer::PropertyChanged(std::string_view Property) { Apply(Property); }

TWin32Peer* TWin32Peer::Of(const TControl* Control) {
  return Control != nullptr ? dynamic_cast<TWin32Peer*>(Control->Peer()) : nullptr;
}

HWND TWin32Peer::ParentHost() const {
  const TWin32Peer* parent = Of(control_.Parent());
  return parent != nullptr ? parent->Host() : nullptr;
}

bool TWin32Peer::NamesAny(std::string_view property,
                          std::initializer_list<std::string_view> names) {
  if (property.empty()) return true;
  for (std::string_view name : names) {
    if (property == name) return true;
  }
  return false;
}

void TWin32Peer::Deliver(const std::function<void()>& event) const {
  // Peers are made through the application and go before it; without it no event is due.
  if (Application == nullptr) return;
  Application->Dispatch(&control_, event);
}

// ---- windowed controls ----

TWin32WindowPeer::~TWin32WindowPeer() {
  const HWND window = window_.Get();
  if (window == nullptr) return;
  if (subclassed_) RemoveWindowSubclass(window, SubclassProc, kSubclassId);
  RemovePropA(window, kPeerProperty);
  window_.Reset();
}

TWin32WindowPeer* TWin32WindowPeer::FromWindow(HWND Window) {
  return static_cast<TWin32WindowPeer*>(GetPropA(Window, kPeerProperty));
}

void TWin32WindowPeer::Adopt(HWND window, bool native) {
  if (window == nullptr) {
    throw EOutOfResources(Format("The window of %s could not be created (error %lu)",
                                 Control().ClassName().c_str(), GetLastError()));
  }
  window_.Reset(window);
  SetPropA(window, kPeerProperty, this);
  if (native)
    subclassed_ =
        SetWindowSubclass(window, SubclassProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
  // Later controls lie above earlier ones, as the VCL stacks them.
  SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TWin32WindowPeer::Repaint() {
  RedrawWindow(Window(), nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

bool TWin32WindowPeer::Reflected(UINT, WPARAM, LPARAM, LRESULT&) { return false; }

void TWin32WindowPeer::Apply(std::string_view property) {
  if (property == "Visible") {
    ApplyVisible();
    return;
  }
  if (NamesAny(property, {"Left", "Top", "Width", "Height"})) ApplyGeometry();
  if (Names(property, "Enabled")) EnableWindow(Window(), Control().Enabled);
  if (Names(property, "Font")) {
    TFontHandle font = MakeFont(*Control().Font);
    SendMessageA(Window(), WM_SETFONT, reinterpret_cast<WPARAM>(font.Get()), TRUE);
    // The old font goes once the window has let go of it.
    font_ = std::move(font);
  }
  if (Names(property, "Color")) {
    background_.Set(Control().Color);
    RedrawWindow(Window(), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
  }
  if (NamesAny(property, {"Hint", "ShowHint"})) ApplyHint();
}

void TWin32WindowPeer::ApplyHint() {
  auto* parent = dynamic_cast<TWin32ContainerPeer*>(Of(Control().Parent()));
  if (parent == nullptr) return;
  parent->SetWindowHint(Window(), Control().ShowHint ? Control().Hint() : String());
}

void TWin32WindowPeer::ApplyGeometry() {
  const TControl& control = Control();
  SetWindowPos(Window(), nullptr, control.Left, control.Top, std::max<int>(control.Width, 0),
               std::max<int>(control.Height, 0), SWP_NOZORDER | SWP_NOACTIVATE);
}

void TWin32WindowPeer::ApplyVisible() {
  ShowWindow(Window(), Control().Visible ? SW_SHOWNA : SW_HIDE);
  if (!Opaque()) RedrawWithParent();
}

void TWin32WindowPeer::ApplyAll() {
  Apply({});
  ApplyVisible();
}

bool TWin32WindowPeer::NativeMessage(UINT, WPARAM, LPARAM, LRESULT&) { return false; }

void TWin32WindowPeer::RedrawWithParent() const {
  const HWND parent = GetParent(Window());
  if (parent != nullptr && (GetWindowLongA(Window(), GWL_STYLE) & WS_CHILD) != 0) {
    RECT area;
    GetWindowRect(Window(), &area);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&area), 2);
    RedrawWindow(parent, &area, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  }
  RedrawWindow(Window(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
}

LRESULT TWin32WindowPeer::ColourControl(HDC dc, bool transparent) const {
  SetTextColor(dc, ToColorRef(Control().Font->Color));
  if (transparent) {
    SetBkMode(dc, TRANSPARENT);
    return reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
  }
  SetBkColor(dc, ToColorRef(Control().Color));
  return reinterpret_cast<LRESULT>(Background());
}

LRESULT CALLBACK TWin32WindowPeer::SubclassProc(HWND window, UINT message, WPARAM wParam,
                                                LPARAM lParam, UINT_PTR, DWORD_PTR data) {
  auto* peer = reinterpret_cast<TWin32WindowPeer*>(data);
  try {
    if (message == WM_SETCURSOR && LOWORD(lParam) == HTCLIENT) {
      if (const HCURSOR cursor = CursorOf(peer->Control().Cursor)) {
        SetCursor(cursor);
        return TRUE;
      }
    }
    LRESULT result = 0;
    if (peer->NativeMessage(message, wParam, lParam, result)) return result;
  } catch (...) {
    if (Application != nullptr) Application->HandleException(&peer->Control());
  }
  return DefSubclassProc(window, message, wParam, lParam);
}

// ---- graphic controls ----

TWin32GraphicPeer::TWin32GraphicPeer(TControl& control) : TWin32Peer(control) {}

TWin32GraphicPeer::~TWin32GraphicPeer() {
  // The parent's peer and window outlive their children's peers; the model is not read here.
  if (parentPeer_ != nullptr) parentPeer_->SetHint(this, drawn_, String());
  if (parentWindow_ != nullptr)
    RedrawWindow(parentWindow_, &drawn_, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void TWin32GraphicPeer::Repaint() {
  Invalidate();
  if (parentWindow_ != nullptr) UpdateWindow(parentWindow_);
}

void TWin32GraphicPeer::MouseUp(POINT at) {
  if (Inside(at)) Deliver([this] { Control().Click(); });
}

void TWin32GraphicPeer::DoubleClick() {
  Deliver([this] { Control().DblClick(); });
}

void TWin32GraphicPeer::Apply(std::string_view property) {
  if (Names(property, "Font")) font_ = MakeFont(*Control().Font);
  Invalidate();
  if (NamesAny(property, {"Hint", "ShowHint", "Left", "Top", "Width", "Height"})) ApplyHint();
}

void TWin32GraphicPeer::ApplyAll() {
  parentPeer_ = dynamic_cast<TWin32ContainerPeer*>(Of(Control().Parent()));
  parentWindow_ = ParentHost();
  Apply({});
}

void TWin32GraphicPeer::ApplyHint() {
  if (parentPeer_ == nullptr) return;
  parentPeer_->SetHint(this, drawn_, ShownHint());
}

String TWin32GraphicPeer::ShownHint() const { return Control().ShowHint ? Control().Hint() : String(); }

void TWin32GraphicPeer::Invalidate() {
  if (parentWindow_ == nullptr) return;
  const RECT now = BoundsOf(Control());
  RedrawWindow(parentWindow_, &drawn_, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  RedrawWindow(parentWindow_, &now, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  drawn_ = now;
}

bool TWin32GraphicPeer::Inside(POINT at) const {
  return at.x >= 0 && at.y >= 0 && at.x < Control().Width && at.y < Control().Height;
}

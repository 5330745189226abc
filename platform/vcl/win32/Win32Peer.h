// The base of every Win32 drawing peer. Windowed controls (TWinControl) get a window of their
// own: a native control or one of the backend's containers. The other controls (labels, images,
// shapes, bevels, speed buttons) have no window: their parent's window draws them and hands them
// its mouse input, as the VCL does with its graphic controls.
#pragma once

#include <windows.h>

#include <functional>
#include <initializer_list>
#include <string_view>

#include "platform/vcl/Backend.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/PeerSupport.h"
#include "platform/vcl/win32/Win32Handles.h"
#include "platform/vcl/win32/Win32Look.h"

class TWin32ContainerPeer;

class TWin32Peer : public TControlPeer {
 public:
  void PropertyChanged(std::string_view Property) final;

  TControl& Control() const noexcept { return control_; }
  // The window this control's children lie on: its own, or for a graphic control none.
  virtual HWND Host() const = 0;

  // The Win32 peer of a control, or null.
  static TWin32Peer* Of(const TControl* Control);

 protected:
  explicit TWin32Peer(TControl& control) : control_(control) {}

  // The window of the parent's peer, on which this control lies; null for a form.
  HWND ParentHost() const;
  // True when Property is Name, or when all properties are being applied (Property empty).
  static bool Names(std::string_view property, std::string_view name) {
    return property.empty() || property == name;
  }
  static bool NamesAny(std::string_view property, std::initializer_list<std::string_view> names);

  // Shows the model's property of this name; an empty name shows them all.
  virtual void Apply(std::string_view property) = 0;
  // Runs one of the model's events as the loop delivers it: exceptions reach the standard box.
  void Deliver(const std::function<void()>& event) const;

 private:
  TControl& control_;
};

// A control with a window of its own.
class TWin32WindowPeer : public TWin32Peer {
 public:
  ~TWin32WindowPeer() override;

  HWND Host() const override { return window_.Get(); }
  HWND Window() const noexcept { return window_.Get(); }
  void Repaint() override;

  // A message that a native child sends its parent (WM_COMMAND, WM_CTLCOLOR..., WM_NOTIFY),
  // handed back to the child's peer. False when the peer leaves it to the default handling.
  virtual bool Reflected(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
  // Whether the window paints all of its area, so that its parent need not paint beneath it.
  virtual bool Opaque() const { return true; }
  // The peer whose window this is, or null.
  static TWin32WindowPeer* FromWindow(HWND Window);

 protected:
  explicit TWin32WindowPeer(TControl& control) : TWin32Peer(control) {}

  // Takes the new window over and marks it as this peer's. Native controls are subclassed so
  // that cursor, clicks and the border reach the peer.
  void Adopt(HWND window, bool native);
  void Apply(std::string_view property) override;
  virtual void ApplyGeometry();
  virtual void ApplyVisible();
  // Messages of a subclassed native control; false to leave them to the control.
  virtual bool NativeMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
  // Call at the end of the most-derived constructor.
  void ApplyAll();
  // Repaints the part of the parent beneath the window, and the window.
  void RedrawWithParent() const;
  // The control's hint, shown by its parent's tooltips while the mouse rests on it.
  void ApplyHint();

  HFONT Font() const noexcept { return font_.Get(); }
  HBRUSH Background() const noexcept { return background_.Get(); }
  // Colours a native control's text and background in reply to WM_CTLCOLOR...
  LRESULT ColourControl(HDC dc, bool transparent) const;

 private:
  static LRESULT CALLBACK SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                       UINT_PTR id, DWORD_PTR data);

  TWindowHandle window_;
  bool subclassed_ = false;
  TFontHandle font_;
  TColourBrush background_;
};

// A control drawn by its parent's window.
class TWin32GraphicPeer : public TWin32Peer {
 public:
  ~TWin32GraphicPeer() override;

  HWND Host() const override { return nullptr; }
  void Repaint() override;

  // Draws the control into Dc, whose origin is the control's top left corner.
  virtual void Paint(HDC dc) = 0;
  // The parent's mouse input over the control (points in the control's coordinates).
  virtual void MouseDown(POINT) {}
  virtual void MouseUp(POINT at);
  virtual void MouseMove(POINT) {}
  virtual void MouseLeave() {}
  virtual void DoubleClick();

 protected:
  explicit TWin32GraphicPeer(TControl& control);

  void Apply(std::string_view property) override;
  void ApplyAll();
  // Asks the parent to draw the control again where it was and where it is now.
  void Invalidate();
  HFONT Font() const noexcept { return font_.Get(); }
  bool Inside(POINT at) const;
  // Shows ShownHint while the mouse rests on the control.
  void ApplyHint();
  // The hint shown: the model's, with ShowHint.
  virtual String ShownHint() const;

 private:

  TFontHandle font_;
  TWin32ContainerPeer* parentPeer_ = nullptr;  // the container that draws the control
  HWND parentWindow_ = nullptr;                // its window
  RECT drawn_{};  // where the control was last placed, in the parent's coordinates
};

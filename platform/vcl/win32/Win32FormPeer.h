// A form as a top-level window of the backend's container class, owned by the application's
// window (which carries the task-bar button, as in the VCL). The window's style follows the
// border style and icons; its outer size is the model's Width and Height.
#pragma once

#include "platform/vcl/Forms.h"
#include "platform/vcl/win32/Win32ContainerPeer.h"

struct TWindowStyle {
  DWORD Style = 0;
  DWORD ExStyle = 0;
};

// The Win32 window style of a form with these border settings.
TWindowStyle FormWindowStyle(TFormBorderStyle Border, TBorderIcons Icons);

// The frame Windows draws around a client area of a form with this style.
TFrameExtents FormFrameExtents(TFormBorderStyle Border, TBorderIcons Icons);

class TWin32FormPeer : public TWin32ContainerPeer {
 public:
  TWin32FormPeer(TForm& form, HWND owner);

 protected:
  LRESULT Message(UINT message, WPARAM wParam, LPARAM lParam) override;
  void Apply(std::string_view property) override;
  void ApplyGeometry() override;
  void ApplyVisible() override;

 private:
  void ApplyStyle();
  // Places the window by the form's Position when it is first shown.
  void Place();
  void TakeWindowsPlace();
  // Gives the focus back to the control that had it when the form was last deactivated; false
  // when there is none that can take it.
  bool RestoreFocus() const;

  TForm& form_;
  HWND owner_;
  bool placed_ = false;
  bool followingWindow_ = false;  // the model is taking the window's own place or size
  HWND focused_ = nullptr;        // the control that had the focus when the form lost it
};

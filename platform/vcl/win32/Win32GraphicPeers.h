// The graphic controls, drawn by their parent's window: labels, images, shapes, bevels and the
// flat speed buttons with their pictures.
#pragma once

#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/win32/Win32Peer.h"
#include "platform/vcl/win32/Win32Picture.h"

class TWin32LabelPeer : public TWin32GraphicPeer {
 public:
  explicit TWin32LabelPeer(TLabel& label);
  void Paint(HDC dc) override;
  // The caption as the label draws it: whole, or cut with an ellipsis at its end.
  String ShownText() const;

 protected:
  void Apply(std::string_view property) override;
  // The model's hint, or the whole caption of a cut label that has none.
  String ShownHint() const override;

 private:
  // With AutoSize the label takes its text's size (within its Constraints).
  void FitToText();

  TLabel& label_;
};

class TWin32ImagePeer : public TWin32GraphicPeer {
 public:
  explicit TWin32ImagePeer(TImage& image);
  void Paint(HDC dc) override;

 protected:
  void Apply(std::string_view property) override;

 private:
  TImage& image_;
  TDecodedPicture picture_;
};

class TWin32ShapePeer : public TWin32GraphicPeer {
 public:
  explicit TWin32ShapePeer(TShape& shape);
  void Paint(HDC dc) override;

 private:
  TShape& shape_;
};

class TWin32BevelPeer : public TWin32GraphicPeer {
 public:
  explicit TWin32BevelPeer(TBevel& bevel);
  void Paint(HDC dc) override;

 private:
  TBevel& bevel_;
};

// Flat: no face of its own, a raised frame while the mouse is over it, a sunken one while it is
// held down; the glyph left of the caption, both centred.
class TWin32SpeedButtonPeer : public TWin32GraphicPeer {
 public:
  explicit TWin32SpeedButtonPeer(TSpeedButton& button);
  void Paint(HDC dc) override;
  void MouseDown(POINT at) override;
  void MouseUp(POINT at) override;
  void MouseMove(POINT at) override;
  void MouseLeave() override;

  bool Hovered() const noexcept { return hovered_; }
  bool Pressed() const noexcept { return pressed_; }

 protected:
  void Apply(std::string_view property) override;

 private:
  void DrawFrame(HDC dc, const RECT& area) const;
  void DrawContent(HDC dc, const RECT& area) const;
  void SetState(bool hovered, bool pressed);

  TSpeedButton& button_;
  TDecodedPicture glyph_;
  TDecodedPicture greyGlyph_;
  bool hovered_ = false;
  bool held_ = false;     // the button went down on it and is not released yet
  bool pressed_ = false;  // drawn down: held and the mouse over it
};

#include "platform/vcl/win32/Win32GraphicPeers.h"

#include <algorithm>

namespace {

// Between the glyph and the caption, as the VCL's default Spacing.
constexpr int kSpacing = 4;

RECT ClientOf(const TControl& control) { return {0, 0, control.Width, control.Height}; }

// Text as Windows draws that of a disabled control: a light copy below right, a shadow above.
void DrawEmbossed(HDC dc, const String& text, RECT area, UINT flags) {
  SetBkMode(dc, TRANSPARENT);
  OffsetRect(&area, 1, 1);
  SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
  DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &area, flags);
  OffsetRect(&area, -1, -1);
  SetTextColor(dc, GetSysColor(COLOR_BTNSHADOW));
  DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &area, flags);
}

int PenStyleOf(TPenStyle style) {
  switch (style) {
    case psDash:
      return PS_DASH;
    case psDot:
      return PS_DOT;
    case psDashDot:
      return PS_DASHDOT;
    case psDashDotDot:
      return PS_DASHDOTDOT;
    case psClear:
      return PS_NULL;
    case psInsideFrame:
      return PS_INSIDEFRAME;
    case psSolid:
      break;
  }
  return PS_SOLID;
}

}  // namespace

// ---- label ----

TWin32LabelPeer::TWin32LabelPeer(TLabel& label) : TWin32GraphicPeer(label), label_(label) {
  ApplyAll();
}

void TWin32LabelPeer::Apply(std::string_view property) {
  TWin32GraphicPeer::Apply(property);
  if (NamesAny(property, {"Caption", "Font", "AutoSize", "Alignment", "Constraints"})) FitToText();
  if (NamesAny(property, {"Caption", "Font", "EllipsisPosition"})) ApplyHint();
}

void TWin32LabelPeer::FitToText() {
  if (!label_.AutoSize) return;
  const SIZE size = MeasureText(Font(), label_.Caption);
  const int width = label_.ConstrainedWidth(size.cx);
  const int left = label_.Alignment == taRightJustify ? label_.Left + label_.Width - width
                                                      : static_cast<int>(label_.Left);
  label_.SetBounds(left, label_.Top, width, size.cy);
}

String TWin32LabelPeer::ShownText() const {
  const String caption = label_.Caption;
  if (label_.EllipsisPosition != epEndEllipsis) return caption;
  return EndEllipsized(Font(), caption, label_.Width);
}

String TWin32LabelPeer::ShownHint() const {
  const String hint = TWin32GraphicPeer::ShownHint();
  if (!label_.ShowHint || !hint.empty()) return hint;
  const String caption = label_.Caption;
  return ShownText() != caption ? caption : String();
}

void TWin32LabelPeer::Paint(HDC dc) {
  RECT area = ClientOf(label_);
  if (!label_.Transparent) {
    TColourBrush brush;
    brush.Set(label_.Color);
    FillRect(dc, &area, brush.Get());
  }
  const String text = label_.Caption;
  const TSelection font(dc, Font());
  const UINT ellipsis = label_.EllipsisPosition == epEndEllipsis ? DT_END_ELLIPSIS : 0;
  const UINT flags = DrawTextAlignment(label_.Alignment) | DT_EXPANDTABS | DT_NOPREFIX | ellipsis;
  if (!label_.Enabled) {
    DrawEmbossed(dc, text, area, flags);
    return;
  }
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ToColorRef(label_.Font->Color));
  DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &area, flags);
}

// ---- image ----

TWin32ImagePeer::TWin32ImagePeer(TImage& image) : TWin32GraphicPeer(image), image_(image) {
  ApplyAll();
}

void TWin32ImagePeer::Apply(std::string_view property) {
  if (NamesAny(property, {"Picture", "Transparent"})) {
    const TBitmap& bitmap = *image_.Picture->Bitmap;
    picture_ = DecodePicture(bitmap, image_.Transparent || bitmap.Transparent);
  }
  TWin32GraphicPeer::Apply(property);
}

void TWin32ImagePeer::Paint(HDC dc) {
  if (picture_.Empty()) return;
  const int width = image_.Width;
  const int height = image_.Height;
  RECT area{0, 0, picture_.Width(), picture_.Height()};
  if (image_.Stretch) {
    area = {0, 0, width, height};
  } else if (image_.Center) {
    OffsetRect(&area, (width - picture_.Width()) / 2, (height - picture_.Height()) / 2);
  }
  picture_.Draw(dc, area);
}

// ---- shape ----

TWin32ShapePeer::TWin32ShapePeer(TShape& shape) : TWin32GraphicPeer(shape), shape_(shape) {
  ApplyAll();
}

void TWin32ShapePeer::Paint(HDC dc) {
  const TPen& pen = *shape_.Pen;
  const TBrush& brush = *shape_.Brush;
  const int penWidth = std::max<int>(pen.Width, 0);
  const TPenHandle gdiPen(CreatePen(PenStyleOf(pen.Style), penWidth, ToColorRef(pen.Color)));
  TColourBrush fill;
  if (brush.Style != bsClear) fill.Set(brush.Color);
  const TSelection penChoice(dc, gdiPen.Get());
  const TSelection brushChoice(
      dc, brush.Style != bsClear ? static_cast<HGDIOBJ>(fill.Get()) : GetStockObject(NULL_BRUSH));
  // The figure's place as the VCL computes it: the outline lies inside the control.
  int x = penWidth / 2;
  int y = x;
  int width = shape_.Width - penWidth + 1;
  int height = shape_.Height - penWidth + 1;
  if (penWidth == 0) {
    --width;
    --height;
  }
  const TShapeType type = shape_.Shape;
  if (type == stSquare || type == stRoundSquare || type == stCircle) {
    if (width < height) {
      y += (height - width) / 2;
      height = width;
    } else {
      x += (width - height) / 2;
      width = height;
    }
  }
  switch (type) {
    case stRectangle:
    case stSquare:
      Rectangle(dc, x, y, x + width, y + height);
      return;
    case stRoundRect:
    case stRoundSquare: {
      const int corner = std::min(width, height) / 4;
      RoundRect(dc, x, y, x + width, y + height, corner, corner);
      return;
    }
    case stEllipse:
    case stCircle:
      Ellipse(dc, x, y, x + width, y + height);
      return;
  }
}

// ---- bevel ----

TWin32BevelPeer::TWin32BevelPeer(TBevel& bevel) : TWin32GraphicPeer(bevel), bevel_(bevel) {
  ApplyAll();
}

void TWin32BevelPeer::Paint(HDC dc) {
  const bool raised = bevel_.Style == bsRaised;
  const COLORREF first = GetSysColor(raised ? COLOR_BTNHIGHLIGHT : COLOR_BTNSHADOW);
  const COLORREF second = GetSysColor(raised ? COLOR_BTNSHADOW : COLOR_BTNHIGHLIGHT);
  const int w = bevel_.Width;
  const int h = bevel_.Height;
  const auto line = [dc](COLORREF colour, int x, int y, int width, int height) {
    DrawFrame3D(dc, RECT{x, y, x + width, y + height}, colour, colour);
  };
  switch (bevel_.Shape) {
    case bsBox:
      DrawFrame3D(dc, RECT{0, 0, w, h}, first, second);
      return;
    case bsFrame:
      DrawFrame3D(dc, RECT{1, 1, w, h}, second, second);
      DrawFrame3D(dc, RECT{0, 0, w - 1, h - 1}, first, first);
      return;
    case bsTopLine:
      line(first, 0, 0, w, 1);
      line(second, 0, 1, w, 1);
      return;
    case bsBottomLine:
      line(first, 0, h - 2, w, 1);
      line(second, 0, h - 1, w, 1);
      return;
    case bsLeftLine:
      line(first, 0, 0, 1, h);
      line(second, 1, 0, 1, h);
      return;
    case bsRightLine:
      line(first, w - 2, 0, 1, h);
      line(second, w - 1, 0, 1, h);
      return;
    case bsSpacer:
      return;
  }
}

// ---- speed button ----

TWin32SpeedButtonPeer::TWin32SpeedButtonPeer(TSpeedButton& button)
    : TWin32GraphicPeer(button), button_(button) {
  ApplyAll();
}

void TWin32SpeedButtonPeer::Apply(std::string_view property) {
  if (Names(property, "Glyph")) {
    // A glyph's transparent colour is its bottom-left pixel, as the VCL draws glyphs.
    glyph_ = DecodePicture(*button_.Glyph, true);
    greyGlyph_ = glyph_.Greyed();
  }
  if (Names(property, "Enabled") && !button_.Enabled) {
    held_ = false;
    hovered_ = false;
    pressed_ = false;
  }
  TWin32GraphicPeer::Apply(property);
}

void TWin32SpeedButtonPeer::Paint(HDC dc) {
  const RECT area = ClientOf(button_);
  if (!button_.Flat) FillRect(dc, &area, GetSysColorBrush(COLOR_BTNFACE));
  DrawFrame(dc, area);
  DrawContent(dc, area);
}

void TWin32SpeedButtonPeer::DrawFrame(HDC dc, const RECT& area) const {
  const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT);
  const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
  if (pressed_) {
    DrawFrame3D(dc, area, shadow, light);
    return;
  }
  if (!button_.Flat) {
    DrawFrame3D(dc, area, light, GetSysColor(COLOR_3DDKSHADOW));
    const RECT inner{area.left + 1, area.top + 1, area.right - 1, area.bottom - 1};
    DrawFrame3D(dc, inner, GetSysColor(COLOR_3DLIGHT), shadow);
    return;
  }
  if (hovered_ && button_.Enabled) DrawFrame3D(dc, area, light, shadow);
}

void TWin32SpeedButtonPeer::DrawContent(HDC dc, const RECT& area) const {
  const String caption = button_.Caption;
  const TSelection font(dc, Font());
  SIZE text{0, 0};
  if (!caption.empty()) {
    RECT measured{0, 0, 0, 0};
    DrawTextA(dc, caption.c_str(), static_cast<int>(caption.size()), &measured,
              DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    text = {measured.right, measured.bottom};
  }
  const SIZE glyph{glyph_.Width(), glyph_.Height()};
  const int gap = text.cx > 0 && glyph.cx > 0 ? kSpacing : 0;
  const int total = glyph.cx + gap + text.cx;
  const int shift = pressed_ ? 1 : 0;
  int x = (area.right - total) / 2 + shift;
  if (!glyph_.Empty()) {
    const int y = (area.bottom - glyph.cy) / 2 + shift;
    (button_.Enabled ? glyph_ : greyGlyph_).Draw(dc, RECT{x, y, x + glyph.cx, y + glyph.cy});
    x += glyph.cx + gap;
  }
  if (caption.empty()) return;
  const int y = (area.bottom - text.cy) / 2 + shift;
  RECT place{x, y, x + text.cx, y + text.cy};
  const UINT flags = DT_CENTER | DT_SINGLELINE | DT_NOPREFIX;
  if (!button_.Enabled) {
    DrawEmbossed(dc, caption, place, flags);
    return;
  }
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ToColorRef(button_.Font->Color));
  DrawTextA(dc, caption.c_str(), static_cast<int>(caption.size()), &place, flags);
}

void TWin32SpeedButtonPeer::SetState(bool hovered, bool pressed) {
  if (hovered == hovered_ && pressed == pressed_) return;
  hovered_ = hovered;
  pressed_ = pressed;
  Invalidate();
}

void TWin32SpeedButtonPeer::MouseDown(POINT) {
  held_ = true;
  SetState(true, true);
}

void TWin32SpeedButtonPeer::MouseUp(POINT at) {
  const bool wasHeld = std::exchange(held_, false);
  SetState(Inside(at), false);
  if (wasHeld && Inside(at)) Deliver([this] { button_.Click(); });
}

void TWin32SpeedButtonPeer::MouseMove(POINT at) {
  // A held button shows down only while the mouse is over it, as on Windows.
  SetState(Inside(at), held_ && Inside(at));
}

void TWin32SpeedButtonPeer::MouseLeave() {
  held_ = false;
  SetState(false, false);
}

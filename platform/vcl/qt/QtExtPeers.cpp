#include "platform/vcl/qt/QtExtPeers.h"

#include <QPainter>
#include <algorithm>

#include "platform/vcl/qt/QtLook.h"
#include "platform/vcl/qt/QtPicture.h"
#include "platform/vcl/qt/QtText.h"

namespace {

// Raised: light above and left, shadow below and right; lowered the other way round.
void DrawPanelBevel(QPainter& painter, QRect& area, TPanelBevel bevel) {
  if (bevel == bvNone) return;
  if (bevel != bvSpace) {
    const QColor light = ToQColor(clBtnHighlight);
    const QColor shadow = ToQColor(clBtnShadow);
    DrawFrame3D(painter, area, bevel == bvRaised ? light : shadow, bevel == bvRaised ? shadow : light);
  }
  area.adjust(1, 1, -1, -1);
}

Qt::PenStyle PenStyleOf(TPenStyle style) {
  switch (style) {
    case psDash:
      return Qt::DashLine;
    case psDot:
      return Qt::DotLine;
    case psDashDot:
      return Qt::DashDotLine;
    case psDashDotDot:
      return Qt::DashDotDotLine;
    case psClear:
      return Qt::NoPen;
    case psSolid:
    case psInsideFrame:
      break;
  }
  return Qt::SolidLine;
}

}  // namespace

void DrawFrame3D(QPainter& painter, const QRect& area, const QColor& topLeft, const QColor& bottomRight) {
  if (area.isEmpty()) return;
  // Edges one pixel wide along the area's own outer pixels, filled as Windows fills them: lines
  // of a painter that scales by a fraction would fall off the top and left edges.
  painter.fillRect(QRect(area.left(), area.top(), area.width(), 1), topLeft);
  painter.fillRect(QRect(area.left(), area.top(), 1, area.height()), topLeft);
  painter.fillRect(QRect(area.left(), area.bottom(), area.width(), 1), bottomRight);
  painter.fillRect(QRect(area.right(), area.top(), 1, area.height()), bottomRight);
}

TQtPanelPeer::TQtPanelPeer(TPanel& panel) : TQtPeerOf(panel, std::make_unique<TPaintedWidget>(HostFor(panel))) {
  view()->SetPainter([this](QPainter& painter) { Paint(painter); });
  RouteClicks(view());
  ApplyAll();
}

void TQtPanelPeer::Paint(QPainter& painter) const {
  QRect area = view()->rect();
  painter.fillRect(area, view()->palette().color(QPalette::Window));
  DrawPanelBevel(painter, area, model().BevelOuter);
  DrawPanelBevel(painter, area, model().BevelInner);
  const String caption = model().Caption;
  if (caption.empty()) return;
  painter.setFont(view()->font());
  painter.setPen(view()->palette().color(QPalette::WindowText));
  painter.drawText(area, static_cast<int>(ToQtAlignment(model().Alignment)) | Qt::AlignVCenter,
                   ToQString(caption));
}

QRect TPictureWidget::PictureRect() const {
  if (Picture.isNull()) return {};
  if (Stretch) return rect();
  if (!Center) return QRect(QPoint(0, 0), Picture.size());
  return QRect(QPoint((width() - Picture.width()) / 2, (height() - Picture.height()) / 2), Picture.size());
}

void TPictureWidget::paintEvent(QPaintEvent*) {
  if (Picture.isNull()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(PictureRect(), Picture);
}

TQtImagePeer::TQtImagePeer(TImage& image) : TQtPeerOf(image, std::make_unique<TPictureWidget>(HostFor(image))) {
  RouteClicks(view());
  ApplyAll();
}

void TQtImagePeer::Apply(std::string_view property) {
  TQtPeer::Apply(property);
  if (Names(property, "Center")) view()->Center = model().Center;
  if (!NamesAny(property, {"Picture", "Stretch", "Transparent", "Width", "Height"})) return;
  view()->Stretch = model().Stretch;
  const TBitmap& bitmap = *model().Picture->Bitmap;
  // A stretched picture is drawn at the control's size, so that SVG stays sharp.
  const QSize size = model().Stretch ? view()->size() : QSize();
  view()->Picture = RenderPicture(bitmap, size, model().Transparent || bitmap.Transparent);
}

TQtShapePeer::TQtShapePeer(TShape& shape) : TQtPeerOf(shape, std::make_unique<TPaintedWidget>(HostFor(shape))) {
  view()->SetPainter([this](QPainter& painter) { Paint(painter); });
  RouteClicks(view());
  ApplyAll();
}

void TQtShapePeer::Paint(QPainter& painter) const {
  const TPen& pen = *model().Pen;
  const TBrush& brush = *model().Brush;
  const bool stroked = pen.Style != psClear && pen.Width > 0;
  const int penWidth = stroked ? static_cast<int>(pen.Width) : 0;
  if (stroked) {
    painter.setPen(QPen(ToQColor(pen.Color), penWidth, PenStyleOf(pen.Style)));
  } else {
    painter.setPen(Qt::NoPen);
  }
  painter.setBrush(brush.Style == bsClear ? QBrush(Qt::NoBrush) : QBrush(ToQColor(brush.Color)));
  painter.setRenderHint(QPainter::Antialiasing);
  // The outline lies inside the control, as Windows draws it.
  const qreal inset = penWidth / 2.0;
  QRectF area = QRectF(view()->rect()).adjusted(inset, inset, -inset, -inset);
  const TShapeType type = model().Shape;
  if (type == stSquare || type == stRoundSquare || type == stCircle) {
    const qreal side = std::min(area.width(), area.height());
    area = QRectF(area.center().x() - side / 2, area.center().y() - side / 2, side, side);
  }
  switch (type) {
    case stRectangle:
    case stSquare:
      painter.setRenderHint(QPainter::Antialiasing, false);
      painter.drawRect(area);
      return;
    case stRoundRect:
    case stRoundSquare: {
      // Windows rounds the corners with ellipses a quarter of the shorter side across.
      const qreal radius = std::min(area.width(), area.height()) / 8;
      painter.drawRoundedRect(area, radius, radius);
      return;
    }
    case stEllipse:
    case stCircle:
      painter.drawEllipse(area);
      return;
  }
}

TQtBevelPeer::TQtBevelPeer(TBevel& bevel) : TQtPeerOf(bevel, std::make_unique<TPaintedWidget>(HostFor(bevel))) {
  view()->SetPainter([this](QPainter& painter) { Paint(painter); });
  RouteClicks(view());
  ApplyAll();
}

void TQtBevelPeer::Paint(QPainter& painter) const {
  const bool raised = model().Style == bsRaised;
  const QColor first = ToQColor(raised ? clBtnHighlight : clBtnShadow);
  const QColor second = ToQColor(raised ? clBtnShadow : clBtnHighlight);
  const int w = view()->width();
  const int h = view()->height();
  const auto line = [&painter](const QColor& colour, int x, int y, int width, int height) {
    painter.fillRect(QRect(x, y, width, height), colour);
  };
  switch (model().Shape) {
    case bsBox:
      DrawFrame3D(painter, view()->rect(), first, second);
      return;
    case bsFrame:
      DrawFrame3D(painter, QRect(1, 1, w - 1, h - 1), second, second);
      DrawFrame3D(painter, QRect(0, 0, w - 1, h - 1), first, first);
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

TQtPlainPeer::TQtPlainPeer(TControl& control)
    : TQtPeerOf(control, std::make_unique<TPaintedWidget>(HostFor(control))) {
  if (dynamic_cast<TWinControl*>(&control) != nullptr) {
    view()->SetPainter([this](QPainter& painter) {
      painter.fillRect(view()->rect(), view()->palette().color(QPalette::Window));
    });
  }
  RouteClicks(view());
  ApplyAll();
}

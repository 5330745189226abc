#include "platform/vcl/qt/QtTextPeers.h"

#include <QFontMetrics>
#include <QPainter>

#include "platform/vcl/qt/QtExtPeers.h"
#include "platform/vcl/qt/QtLook.h"
#include "platform/vcl/qt/QtText.h"

namespace {

TTextWidget::TBorder BorderOf(TStaticBorderStyle style) {
  switch (style) {
    case sbsSingle:
      return TTextWidget::TBorder::Single;
    case sbsSunken:
      return TTextWidget::TBorder::Sunken;
    case sbsNone:
      break;
  }
  return TTextWidget::TBorder::None;
}

}  // namespace

QSize TTextWidget::TextExtent() const {
  // An empty text measures as one blank, as Windows sizes an empty label.
  const QString measured = Text.isEmpty() ? QStringLiteral(" ") : Text;
  const QFontMetrics metrics(font());
  // Each line is a character cell high, without the leading between lines, as Windows measures.
  const int lines = static_cast<int>(measured.count(QLatin1Char('\n'))) + 1;
  const QSize text(metrics.size(Qt::TextExpandTabs, measured).width(), lines * metrics.height());
  return text + QSize(2 * BorderWidth(), 2 * BorderWidth());
}

QString TTextWidget::ShownText() const {
  if (!Elide || WordWrap) return Text;
  const int room = width() - 2 * BorderWidth();
  return QFontMetrics(font()).elidedText(Text, Qt::ElideRight, room, Qt::TextExpandTabs);
}

void TTextWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (FillBackground) painter.fillRect(rect(), palette().color(QPalette::Window));
  DrawBorder(painter);
  const int border = BorderWidth();
  DrawText(painter, rect().adjusted(border, border, -border, -border));
}

void TTextWidget::DrawBorder(QPainter& painter) const {
  switch (Border) {
    case TBorder::None:
      return;
    case TBorder::Single:
      DrawFrame3D(painter, rect(), ToQColor(clWindowFrame), ToQColor(clWindowFrame));
      return;
    case TBorder::Sunken:
      DrawFrame3D(painter, rect(), ToQColor(clBtnShadow), ToQColor(clBtnHighlight));
      return;
  }
}

void TTextWidget::DrawText(QPainter& painter, const QRect& area) const {
  const int flags = static_cast<int>(Alignment) | Qt::AlignTop | Qt::TextExpandTabs |
                    (WordWrap ? Qt::TextWordWrap : 0);
  const QString text = ShownText();
  painter.setFont(font());
  if (isEnabled()) {
    painter.setPen(palette().color(QPalette::Active, QPalette::WindowText));
    painter.drawText(area, flags, text);
    return;
  }
  if (DisabledLook == TDisabledLook::Grey) {
    painter.setPen(ToQColor(clGrayText));
    painter.drawText(area, flags, text);
    return;
  }
  painter.setPen(ToQColor(clBtnHighlight));
  painter.drawText(area.translated(1, 1), flags, text);
  painter.setPen(ToQColor(clBtnShadow));
  painter.drawText(area, flags, text);
}

TQtLabelPeer::TQtLabelPeer(TLabel& label) : TQtPeerOf(label, std::make_unique<TTextWidget>(HostFor(label))) {
  RouteClicks(view());
  ApplyAll();
}

void TQtLabelPeer::Apply(std::string_view property) {
  if (Names(property, "Caption")) view()->Text = ToQString(model().Caption);
  if (Names(property, "Alignment")) view()->Alignment = ToQtAlignment(model().Alignment);
  if (Names(property, "Transparent")) view()->FillBackground = !model().Transparent;
  if (Names(property, "EllipsisPosition")) view()->Elide = model().EllipsisPosition == epEndEllipsis;
  TQtPeer::Apply(property);
  if (NamesAny(property, {"Caption", "Font", "AutoSize", "Alignment", "Constraints"})) FitToText();
  if (NamesAny(property, {"Caption", "Font", "Width", "Hint", "ShowHint", "EllipsisPosition"})) ApplyHint();
}

void TQtLabelPeer::FitToText() {
  if (!model().AutoSize) return;
  const QSize extent = view()->TextExtent();
  const int width = model().ConstrainedWidth(extent.width());
  const int left = model().Alignment == taRightJustify ? model().Left + model().Width - width
                                                        : static_cast<int>(model().Left);
  model().SetBounds(left, model().Top, width, extent.height());
  // While the peer is being made the model's notices do not reach it yet.
  ApplyGeometry();
}

void TQtLabelPeer::ApplyHint() {
  if (!model().ShowHint || !String(model().Hint).empty()) return;
  view()->setToolTip(view()->Cut() ? view()->Text : QString());
}

TQtStaticTextPeer::TQtStaticTextPeer(TStaticText& text)
    : TQtPeerOf(text, std::make_unique<TTextWidget>(HostFor(text))) {
  view()->WordWrap = true;
  view()->DisabledLook = TTextWidget::TDisabledLook::Grey;
  RouteClicks(view());
  ApplyAll();
}

void TQtStaticTextPeer::Apply(std::string_view property) {
  if (Names(property, "Caption")) view()->Text = ToQString(model().Caption);
  if (Names(property, "Alignment")) view()->Alignment = ToQtAlignment(model().Alignment);
  if (Names(property, "Transparent")) view()->FillBackground = !model().Transparent;
  if (Names(property, "BorderStyle")) view()->Border = BorderOf(model().BorderStyle);
  TQtPeer::Apply(property);
  if (NamesAny(property, {"Caption", "Font", "AutoSize", "BorderStyle"})) FitToText();
}

void TQtStaticTextPeer::FitToText() {
  if (!model().AutoSize) return;
  const QSize size = view()->TextExtent();
  model().SetBounds(model().Left, model().Top, size.width(), size.height());
  ApplyGeometry();
}

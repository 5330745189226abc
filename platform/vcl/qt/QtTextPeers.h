// Labels and static texts: text drawn in the control's font, aligned, on the control's colour
// or on what lies below it.
#pragma once

#include <QString>
#include <QWidget>

#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/qt/QtPeer.h"

// The text as the control shows it: the widget keeps what it draws, for anyone who asks.
class TTextWidget : public QWidget {
 public:
  enum class TBorder { None, Single, Sunken };
  enum class TDisabledLook {
    Embossed,  // a label's: the text in the shadow colour over a highlight offset by a pixel
    Grey,      // a window's: the text in the grey text colour
  };

  explicit TTextWidget(QWidget* parent) : QWidget(parent) {}

  QString Text;
  Qt::Alignment Alignment = Qt::AlignLeft;
  bool WordWrap = false;
  // Off: what lies below shows through.
  bool FillBackground = true;
  TBorder Border = TBorder::None;
  TDisabledLook DisabledLook = TDisabledLook::Embossed;
  // A text wider than the widget ends in an ellipsis where it is cut.
  bool Elide = false;

  int BorderWidth() const { return Border == TBorder::None ? 0 : 1; }
  // The size of Text on one line, or lines where it holds line breaks, plus the border.
  QSize TextExtent() const;
  // The text as it is drawn: Text, or the part of it that fits and an ellipsis.
  QString ShownText() const;
  // Whether the widget shows less than the whole Text.
  bool Cut() const { return ShownText() != Text; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void DrawBorder(QPainter& painter) const;
  void DrawText(QPainter& painter, const QRect& area) const;
};

class TQtLabelPeer : public TQtPeerOf<TLabel, TTextWidget> {
 public:
  explicit TQtLabelPeer(TLabel& label);

 protected:
  void Apply(std::string_view property) override;

 private:
  // With AutoSize the label takes its text's size (within its Constraints); a right-aligned one
  // keeps its right edge.
  void FitToText();
  // The hint shown: the model's, or the whole caption of a cut label that has none.
  void ApplyHint();
};

class TQtStaticTextPeer : public TQtPeerOf<TStaticText, TTextWidget> {
 public:
  explicit TQtStaticTextPeer(TStaticText& text);

 protected:
  void Apply(std::string_view property) override;

 private:
  void FitToText();
};

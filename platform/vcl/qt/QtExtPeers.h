// Panels, images, shapes and bevels, drawn as Windows draws them.
#pragma once

#include <QImage>
#include <QWidget>

#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/qt/QtPeer.h"

class TQtPanelPeer : public TQtPeerOf<TPanel, TPaintedWidget> {
 public:
  explicit TQtPanelPeer(TPanel& panel);

 private:
  void Paint(QPainter& painter) const;
};

// A picture placed in the widget: stretched to it, centred in it, or at its top left.
class TPictureWidget : public QWidget {
 public:
  explicit TPictureWidget(QWidget* parent) : QWidget(parent) {}

  QImage Picture;
  bool Stretch = false;
  bool Center = false;

  // Where the picture lies inside the widget.
  QRect PictureRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class TQtImagePeer : public TQtPeerOf<TImage, TPictureWidget> {
 public:
  explicit TQtImagePeer(TImage& image);

 protected:
  void Apply(std::string_view property) override;
};

class TQtShapePeer : public TQtPeerOf<TShape, TPaintedWidget> {
 public:
  explicit TQtShapePeer(TShape& shape);

 private:
  void Paint(QPainter& painter) const;
};

class TQtBevelPeer : public TQtPeerOf<TBevel, TPaintedWidget> {
 public:
  explicit TQtBevelPeer(TBevel& bevel);

 private:
  void Paint(QPainter& painter) const;
};

// A control of a kind without a peer of its own: its colour for a windowed one, nothing else.
class TQtPlainPeer : public TQtPeerOf<TControl, TPaintedWidget> {
 public:
  explicit TQtPlainPeer(TControl& control);
};

// The 3D frame of Windows on Area's outermost pixels: TopLeft on the top and left edges,
// BottomRight on the others (and on the two corners they share with those).
void DrawFrame3D(QPainter& painter, const QRect& area, const QColor& topLeft, const QColor& bottomRight);

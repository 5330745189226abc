// The base of every Qt drawing peer: it owns the control's widget, places it on its parent's
// widget and keeps the looks every control shares (place, size, visibility, enabled state, font,
// colour, cursor, hint, tab order) in step with the model.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string_view>

#include "platform/vcl/Backend.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/PeerSupport.h"

class QPainter;

// A widget that its peer owns: deleted with the peer, unless Qt deleted it first (its parent
// widget went, or the backend ended).
class TOwnedWidget {
 public:
  explicit TOwnedWidget(std::unique_ptr<QWidget> widget) : widget_(widget.release()) {}
  ~TOwnedWidget() { Reset(); }
  TOwnedWidget(const TOwnedWidget&) = delete;
  TOwnedWidget& operator=(const TOwnedWidget&) = delete;

  QWidget* Get() const noexcept { return widget_.data(); }
  void Reset();

 private:
  QPointer<QWidget> widget_;
};

// A widget that draws itself through its peer.
class TPaintedWidget : public QWidget {
 public:
  using TPainter = std::function<void(QPainter& Painter)>;

  explicit TPaintedWidget(QWidget* parent) : QWidget(parent) {}
  void SetPainter(TPainter Paint) { paint_ = std::move(Paint); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TPainter paint_;
};

// Turns the left button's clicks and double clicks on a widget into the model's events, as
// Windows does: a click is a press and a release inside the widget; a double click replaces
// the second click.
class TClickRouter : public QObject {
 public:
  TClickRouter(std::function<void()> Click, std::function<void()> DblClick)
      : click_(std::move(Click)), dblClick_(std::move(DblClick)) {}

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<void()> click_;
  std::function<void()> dblClick_;
  bool pressed_ = false;
};

class TQtPeer : public TControlPeer {
 public:
  ~TQtPeer() override;

  void PropertyChanged(std::string_view Property) final;
  void Repaint() override;

  QWidget* Widget() const noexcept { return widget_.Get(); }
  // The widget on which the children's widgets lie.
  virtual QWidget* ChildHost() const { return Widget(); }
  TControl& Control() const noexcept { return control_; }

  // The Qt peer of a control, or null.
  static TQtPeer* Of(const TControl* Control);
  // The peer whose widget this is, or null.
  static const TQtPeer* FromWidget(const QWidget* Widget);

 protected:
  // Takes Widget over. Graphic controls (those that are no TWinControl) go below their windowed
  // siblings, as Windows paints them on their parent.
  TQtPeer(TControl& control, std::unique_ptr<QWidget> widget);

  // Where a new peer's widget goes: its parent's child host, or none for a window.
  static QWidget* HostFor(const TControl& control);
  // True when Property is Name, or when all properties are being applied (Property empty).
  static bool Names(std::string_view property, std::string_view name) {
    return property.empty() || property == name;
  }
  static bool NamesAny(std::string_view property, std::initializer_list<std::string_view> names) {
    if (property.empty()) return true;
    for (std::string_view name : names) {
      if (property == name) return true;
    }
    return false;
  }

  // Shows the model's property of this name; an empty name shows all of them but Visible.
  virtual void Apply(std::string_view property);
  virtual void ApplyGeometry();
  virtual void ApplyVisible();
  // Call at the end of the most-derived constructor.
  void ApplyAll();

  // Clicks and double clicks on Target reach the model.
  void RouteClicks(QWidget* target);
  // Runs one of the model's events as the loop delivers it: exceptions reach the standard box.
  void Deliver(const std::function<void()>& event) const;

 private:
  void StackBelowWindowedSiblings();
  // Puts the windowed siblings that have widgets into Qt's focus chain in their tab order.
  void ChainTabOrder() const;

  TControl& control_;
  std::unique_ptr<TClickRouter> router_;
  TOwnedWidget widget_;
};

// A peer with its control's and widget's own types.
template <class Model, class WidgetType>
class TQtPeerOf : public TQtPeer {
 protected:
  TQtPeerOf(Model& model, std::unique_ptr<WidgetType> widget)
      : TQtPeer(model, std::move(widget)), model_(model), view_(static_cast<WidgetType*>(Widget())) {}

  Model& model() const noexcept { return model_; }
  WidgetType* view() const noexcept { return view_; }

 private:
  Model& model_;
  WidgetType* view_;
};

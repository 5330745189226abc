#include "platform/vcl/qt/QtPeer.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <vector>

#include "platform/vcl/Forms.h"
#include "platform/vcl/qt/QtLook.h"
#include "platform/vcl/qt/QtText.h"

void TOwnedWidget::Reset() {
  if (widget_.isNull()) return;
  // Nothing of the model may run while the widget goes.
  widget_->blockSignals(true);
  QWidget* widget = widget_.data();
  widget_.clear();
  delete widget;
}

void TPaintedWidget::paintEvent(QPaintEvent*) {
  if (!paint_) return;
  QPainter painter(this);
  paint_(painter);
}

bool TClickRouter::eventFilter(QObject* watched, QEvent* event) {
  const auto* widget = qobject_cast<QWidget*>(watched);
  // A disabled control takes no clicks; Qt hands its events to filters all the same.
  if (widget == nullptr || !widget->isEnabled()) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) pressed_ = true;
      break;
    case QEvent::MouseButtonRelease: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton || !pressed_) break;
      pressed_ = false;
      if (widget->rect().contains(mouse->position().toPoint()) && click_) click_();
      break;
    }
    case QEvent::MouseButtonDblClick:
      if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) break;
      pressed_ = false;
      if (dblClick_) dblClick_();
      break;
    default:
      break;
  }
  return false;
}

namespace {

// The widget's property that names its peer.
constexpr const char* kPeerProperty = "kitPeer";

}  // namespace

TQtPeer::TQtPeer(TControl& control, std::unique_ptr<QWidget> widget)
    : control_(control), widget_(std::move(widget)) {
  Widget()->setProperty(kPeerProperty, QVariant::fromValue(static_cast<void*>(this)));
  if (dynamic_cast<TWinControl*>(&control_) == nullptr) StackBelowWindowedSiblings();
}

TQtPeer::~TQtPeer() {
  // The widget goes before the router that filters its events; the model is not read.
  widget_.Reset();
  router_.reset();
}

void TQtPeer::PropertyChanged(std::string_view Property) {
  if (Widget() == nullptr) return;
  if (Property == "Visible") {
    ApplyVisible();
    return;
  }
  Apply(Property);
  Widget()->update();
}

void TQtPeer::Repaint() {
  if (Widget() != nullptr) Widget()->repaint();
}

TQtPeer* TQtPeer::Of(const TControl* Control) {
  return Control != nullptr ? dynamic_cast<TQtPeer*>(Control->Peer()) : nullptr;
}

const TQtPeer* TQtPeer::FromWidget(const QWidget* Widget) {
  return static_cast<const TQtPeer*>(Widget->property(kPeerProperty).value<void*>());
}

QWidget* TQtPeer::HostFor(const TControl& control) {
  const TQtPeer* parent = Of(control.Parent());
  return parent != nullptr ? parent->ChildHost() : nullptr;
}

void TQtPeer::Apply(std::string_view property) {
  QWidget* widget = Widget();
  // The control's name, which a component keeps from its creation, names its widget for tools
  // that look at a running program's windows from outside.
  if (property.empty()) widget->setObjectName(ToQString(control_.Name()));
  if (NamesAny(property, {"Left", "Top", "Width", "Height"})) ApplyGeometry();
  if (Names(property, "Enabled")) widget->setEnabled(control_.Enabled);
  if (Names(property, "Font")) {
    widget->setFont(ToQFont(*control_.Font));
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, ToQColor(control_.Font->Color));
    widget->setPalette(palette);
  }
  if (Names(property, "Color")) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, ToQColor(control_.Color, palette.color(QPalette::Window)));
    widget->setPalette(palette);
  }
  if (Names(property, "Cursor")) {
    if (control_.Cursor == crDefault) {
      widget->unsetCursor();
    } else {
      widget->setCursor(ToQtCursor(control_.Cursor));
    }
  }
  if (Names(property, "Hint") || Names(property, "ShowHint")) {
    widget->setToolTip(control_.ShowHint ? ToQString(control_.Hint) : QString());
  }
  if (Names(property, "TabOrder")) ChainTabOrder();
}

void TQtPeer::ChainTabOrder() const {
  const TWinControl* parent = control_.Parent();
  if (parent == nullptr || dynamic_cast<const TWinControl*>(&control_) == nullptr) return;
  std::vector<const TWinControl*> windowed;
  for (int i = 0; i < parent->ControlCount; ++i) {
    const auto* sibling = dynamic_cast<const TWinControl*>(parent->Controls(i));
    if (sibling != nullptr && Of(sibling) != nullptr) windowed.push_back(sibling);
  }
  std::sort(windowed.begin(), windowed.end(),
            [](const TWinControl* a, const TWinControl* b) { return a->TabOrder < b->TabOrder; });
  for (std::size_t i = 1; i < windowed.size(); ++i) {
    QWidget::setTabOrder(Of(windowed[i - 1])->Widget(), Of(windowed[i])->Widget());
  }
}

void TQtPeer::ApplyGeometry() {
  Widget()->setGeometry(control_.Left, control_.Top, std::max<int>(control_.Width, 0),
                        std::max<int>(control_.Height, 0));
}

void TQtPeer::ApplyVisible() { Widget()->setVisible(control_.Visible); }

void TQtPeer::ApplyAll() {
  Apply({});
  ApplyVisible();
}

void TQtPeer::RouteClicks(QWidget* target) {
  router_ = std::make_unique<TClickRouter>([this] { Deliver([this] { control_.Click(); }); },
                                           [this] { Deliver([this] { control_.DblClick(); }); });
  target->installEventFilter(router_.get());
}

void TQtPeer::Deliver(const std::function<void()>& event) const {
  // Peers are made through the application and go before it; without it no event is due.
  if (Application == nullptr) return;
  Application->Dispatch(&control_, event);
}

void TQtPeer::StackBelowWindowedSiblings() {
  const TWinControl* parent = control_.Parent();
  if (parent == nullptr) return;
  for (int i = 0; i < parent->ControlCount; ++i) {
    const TControl* sibling = parent->Controls(i);
    const TQtPeer* peer = Of(sibling);
    if (sibling == &control_ || peer == nullptr || dynamic_cast<const TWinControl*>(sibling) == nullptr) {
      continue;
    }
    Widget()->stackUnder(peer->Widget());
    return;
  }
}

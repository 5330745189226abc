#include "platform/vcl/qt/QtKeyboard.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include "platform/vcl/Forms.h"
#include "platform/vcl/qt/QtPeer.h"
#include "platform/win32/WinUser.h"

namespace {

struct TKeyName {
  int QtKey;
  WORD VirtualKey;
};

constexpr TKeyName kNamedKeys[] = {
    {Qt::Key_Return, VK_RETURN}, {Qt::Key_Enter, VK_RETURN},   {Qt::Key_Escape, VK_ESCAPE},
    {Qt::Key_Tab, VK_TAB},       {Qt::Key_Backtab, VK_TAB},    {Qt::Key_Space, VK_SPACE},
    {Qt::Key_Backspace, VK_BACK}, {Qt::Key_Delete, VK_DELETE}, {Qt::Key_Insert, VK_INSERT},
    {Qt::Key_Home, VK_HOME},     {Qt::Key_End, VK_END},        {Qt::Key_PageUp, VK_PRIOR},
    {Qt::Key_PageDown, VK_NEXT}, {Qt::Key_Left, VK_LEFT},      {Qt::Key_Up, VK_UP},
    {Qt::Key_Right, VK_RIGHT},   {Qt::Key_Down, VK_DOWN},      {Qt::Key_Shift, VK_SHIFT},
    {Qt::Key_Control, VK_CONTROL}, {Qt::Key_Alt, VK_MENU},
};

constexpr int kFunctionKeys = 12;

// The widget that a key press goes to first: the focused widget, or a window in which nothing
// has the focus. Qt hands a key that it ignores on to the parents, and the filter sees it again
// there; it must reach the model once.
bool FirstReceiver(const QWidget& widget) {
  const QWidget* focused = QApplication::focusWidget();
  if (focused != nullptr) return focused == &widget;
  return widget.isWindow();
}

// The windowed control whose widget is Widget or holds it (a combo box holds its edit field).
TWinControl* ControlOf(const QWidget* widget) {
  for (; widget != nullptr; widget = widget->parentWidget()) {
    const TQtPeer* peer = TQtPeer::FromWidget(widget);
    if (peer == nullptr) continue;
    if (auto* windowed = dynamic_cast<TWinControl*>(&peer->Control())) return windowed;
  }
  return nullptr;
}

}  // namespace

WORD VirtualKeyOf(const QKeyEvent& Key) {
  const int key = Key.key();
  for (const TKeyName& named : kNamedKeys) {
    if (named.QtKey == key) return named.VirtualKey;
  }
  // Letters and digits have the same codes in both.
  if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
    return static_cast<WORD>(key);
  if (key >= Qt::Key_F1 && key < Qt::Key_F1 + kFunctionKeys)
    return static_cast<WORD>(VK_F1 + (key - Qt::Key_F1));
  return 0;
}

TShiftState ShiftStateOf(Qt::KeyboardModifiers Modifiers) {
  TShiftState shift;
  if (Modifiers.testFlag(Qt::ShiftModifier)) shift << ssShift;
  if (Modifiers.testFlag(Qt::AltModifier)) shift << ssAlt;
  if (Modifiers.testFlag(Qt::ControlModifier)) shift << ssCtrl;
  return shift;
}

TKeyboardRouter::TKeyboardRouter() { QCoreApplication::instance()->installEventFilter(this); }

bool TKeyboardRouter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress || Application == nullptr) return false;
  const auto* widget = qobject_cast<QWidget*>(watched);
  if (widget == nullptr || !FirstReceiver(*widget)) return false;
  TWinControl* control = ControlOf(widget);
  const auto& key = static_cast<const QKeyEvent&>(*event);
  const WORD code = VirtualKeyOf(key);
  if (control == nullptr || code == 0) return false;
  bool taken = false;
  Application->Dispatch(control, [&] { taken = control->DoKeyDown(code, ShiftStateOf(key.modifiers())); });
  return taken;
}

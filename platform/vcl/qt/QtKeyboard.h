// Keys from the keyboard into the model: every key press that Qt delivers to a control's widget
// (the focused one, or the window when nothing in it has the focus) goes first to the control's
// DoKeyDown, with its Windows virtual-key code; a key the model takes goes no further.
#pragma once

#include <QObject>
#include <Qt>

#include "platform/vcl/Classes.h"
#include "platform/win32/WinTypes.h"

class QKeyEvent;

// The Windows virtual-key code of a Qt key, or 0 for keys the class library does not name.
WORD VirtualKeyOf(const QKeyEvent& Key);
TShiftState ShiftStateOf(Qt::KeyboardModifiers Modifiers);

// Filters the events of the whole application while it lives.
class TKeyboardRouter : public QObject {
 public:
  TKeyboardRouter();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

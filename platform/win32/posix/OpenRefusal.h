// What CreateFileA remembers of its last outcome in a thread, for LastOpenPermissionDenied.
#pragma once

#include "platform/win32/posix/SerialDeviceNumbering.h"
#include "platform/win32/posix/TerminalDevice.h"

namespace win32::posix {

// Called by every CreateFileA: the device it tried (none when the name named nothing) and how
// opening it failed (ERROR_SUCCESS when it opened).
void NoteOpenOutcome(const PortTarget* target, const OpenFailure& failure);

}  // namespace win32::posix

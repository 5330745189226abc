// The process's handles: each names one kernel object (an event, a serial port).
#pragma once

#include <memory>

#include "platform/win32/WinTypes.h"

namespace win32::posix {

class KernelObject {
 public:
  virtual ~KernelObject() = default;
  // Runs once, when the handle is closed; other threads may still hold the object for a moment.
  virtual void OnClose() {}
};

// Registers the object and returns its new handle. Handle values are not reused, so a stale
// handle gives ERROR_INVALID_HANDLE instead of reaching another object.
HANDLE AddHandle(std::shared_ptr<KernelObject> object);

// The object behind the handle, or null (the caller reports ERROR_INVALID_HANDLE).
std::shared_ptr<KernelObject> FindHandle(HANDLE handle);

template <typename T>
std::shared_ptr<T> FindHandleOf(HANDLE handle) {
  return std::dynamic_pointer_cast<T>(FindHandle(handle));
}

// Closing takes two steps. BeginClose returns the handle's object and marks the handle closing
// (null when it is not open or another thread is closing it already); calls that find the
// handle meanwhile still reach the object, which refuses new work once OnClose has begun and
// completes what is pending. EndClose, after OnClose, removes the handle. So a thread that waits
// for an operation of the handle while another closes it waits until the operation has ended.
std::shared_ptr<KernelObject> BeginClose(HANDLE handle);
void EndClose(HANDLE handle);

}  // namespace win32::posix

// The event kernel object, also signalled by the layer itself when overlapped operations end.
//
// An event can stand for one pending operation of a source (a serial port) that completes its
// operations on the threads that wait for them: while bound, a wait on the event serves the
// source until the operation ends, and the operation's end sets the event.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/win32/posix/HandleTable.h"

namespace win32::posix {

class EventSource {
 public:
  using Clock = std::chrono::steady_clock;

  virtual ~EventSource() = default;
  // Serves the source on the calling thread until the operation of `record` has ended or
  // `deadline` has come; a deadline that has come already serves it once without waiting.
  // False, at once, when `record` is none of its pending operations.
  virtual bool Serve(const void* record, std::optional<Clock::time_point> deadline) = 0;
};

class EventObject : public KernelObject {
 public:
  EventObject(bool manualReset, bool initialState)
      : manualReset_(manualReset), signalled_(initialState) {}

  void Set();
  void Reset();
  // True when the event was signalled within the time-out (none: wait for ever). An auto-reset
  // event is reset by the wait that it releases.
  bool Wait(std::optional<std::chrono::milliseconds> timeout);

  // Resets the event for the operation `record` of `source`, which sets it with SetFor.
  void Arm(std::weak_ptr<EventSource> source, const void* record);
  // The operation `record` has ended.
  void SetFor(const void* record);
  // Serves the source of the pending operation once, without waiting.
  void Progress();

 private:
  // Wakes the waits that a signalled event releases.
  void Notify();

  const bool manualReset_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool signalled_;
  std::weak_ptr<EventSource> source_;
  const void* record_ = nullptr;
};

}  // namespace win32::posix

#include "platform/win32/Events.h"

#include <chrono>
#include <thread>

#include "platform/win32/WinError.h"
#include "platform/win32/posix/EventObject.h"

namespace win32::posix {

void EventObject::Set() {
  {
    std::lock_guard lock(mutex_);
    signalled_ = true;
  }
  Notify();
}

void EventObject::Notify() {
  if (manualReset_) {
    changed_.notify_all();
  } else {
    changed_.notify_one();
  }
}

void EventObject::Reset() {
  std::lock_guard lock(mutex_);
  signalled_ = false;
}

void EventObject::Arm(std::weak_ptr<EventSource> source, const void* record) {
  {
    std::lock_guard lock(mutex_);
    signalled_ = false;
    source_ = std::move(source);
    record_ = record;
  }
  // A thread that already waits on the event now serves the operation.
  changed_.notify_all();
}

void EventObject::SetFor(const void* record) {
  {
    std::lock_guard lock(mutex_);
    signalled_ = true;
    if (record_ == record) {
      source_.reset();
      record_ = nullptr;
    }
  }
  Notify();
}

void EventObject::Progress() {
  std::unique_lock lock(mutex_);
  if (signalled_) return;
  if (auto source = source_.lock()) {
    const void* record = record_;
    lock.unlock();
    source->Serve(record, EventSource::Clock::now());
  }
}

bool EventObject::Wait(std::optional<std::chrono::milliseconds> timeout) {
  using Clock = EventSource::Clock;
  std::optional<Clock::time_point> deadline;
  if (timeout) deadline = Clock::now() + *timeout;
  std::unique_lock lock(mutex_);
  // Even a wait whose time is up serves the operation once, without waiting.
  bool servedWhenDue = false;
  for (;;) {
    if (signalled_) {
      if (!manualReset_) signalled_ = false;
      return true;
    }
    const bool due = deadline && Clock::now() >= *deadline;
    auto source = source_.lock();
    if (source && !servedWhenDue) {
      const void* record = record_;
      lock.unlock();
      const bool served = source->Serve(record, deadline);
      lock.lock();
      // An operation that ended without SetFor (its source has gone) drives the event no more.
      if (!served && record_ == record) {
        source_.reset();
        record_ = nullptr;
      }
      servedWhenDue = due;
      continue;
    }
    if (due) return false;
    if (deadline) {
      changed_.wait_until(lock, *deadline);
    } else {
      changed_.wait(lock);
    }
  }
}

}  // namespace win32::posix

using win32::posix::EventObject;

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState, LPCSTR lpName) {
  if (lpName != nullptr) {
    // Named events are shared between processes on Windows; nothing here needs them.
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  return win32::posix::AddHandle(
      std::make_shared<EventObject>(bManualReset != FALSE, bInitialState != FALSE));
}

BOOL SetEvent(HANDLE hEvent) {
  auto event = win32::posix::FindHandleOf<EventObject>(hEvent);
  if (!event) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  event->Set();
  return TRUE;
}

BOOL ResetEvent(HANDLE hEvent) {
  auto event = win32::posix::FindHandleOf<EventObject>(hEvent);
  if (!event) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  event->Reset();
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
  auto event = win32::posix::FindHandleOf<EventObject>(hHandle);
  if (!event) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  std::optional<std::chrono::milliseconds> timeout;
  if (dwMilliseconds != INFINITE) timeout = std::chrono::milliseconds(dwMilliseconds);
  return event->Wait(timeout) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

void Sleep(DWORD dwMilliseconds) {
  if (dwMilliseconds == INFINITE) {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
  }
  if (dwMilliseconds == 0) {
    std::this_thread::yield();
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(dwMilliseconds));
}

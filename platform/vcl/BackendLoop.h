// The parts of a message loop that a backend without a windowing system of its own builds on:
// calls posted from any thread, and the loop's timers. The headless and terminal backends share
// them; each decides how its loop sleeps.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "platform/vcl/Backend.h"
#include "platform/vcl/WakeWord.h"

namespace vcl::detail {

// Calls posted from any thread, served in rounds on the loop's thread.
class TPostedCalls {
 public:
  using TClock = std::chrono::steady_clock;

  // Thread-safe; wakes a loop that sleeps in WaitUntil. True when the queue was empty, so that
  // a loop that sleeps elsewhere needs to be woken; behind another call it needs no wake-up.
  bool Push(std::function<void()> Call);
  // Runs the calls that were queued when it began, in order: one that posts again runs in the
  // next round. A nested round inside one of them may serve the rest first.
  void ServeRound();
  bool Empty() const;
  // Sleeps until a call is queued or `Deadline` comes (max(): no deadline).
  void WaitUntil(TClock::time_point Deadline);

 private:
  mutable std::mutex mutex_;
  // Counts the pushes onto an empty queue; the loop sleeps on it. Unlike a condition variable
  // it lets the woken loop take the mutex without a further system call.
  TWakeWord pushes_{0};
  std::deque<std::function<void()>> queue_;
};

// The loop's timers: each fires when its period has passed, then waits its period again.
class TLoopTimers {
 public:
  using TClock = std::chrono::steady_clock;
  using TPeriod = std::function<TClock::duration(unsigned Interval)>;

  // `Period` turns a timer's interval in milliseconds into the time it waits.
  explicit TLoopTimers(TPeriod Period);

  TBackend::TTimerId Start(unsigned Interval, std::function<void()> Tick);
  void Stop(TBackend::TTimerId Id) { timers_.erase(Id); }
  bool Contains(TBackend::TTimerId Id) const { return timers_.count(Id) != 0; }
  int Count() const noexcept { return static_cast<int>(timers_.size()); }
  // Fires each timer that is due, earliest first, once; a tick may stop or restart any timer.
  void FireDue();
  // Fires the timer now and starts its next period.
  void Fire(TBackend::TTimerId Id);
  // When the next timer is due; max() when none runs.
  TClock::time_point NextDue() const;

 private:
  struct TRecord {
    unsigned Interval;
    std::shared_ptr<std::function<void()>> Tick;  // shared: a tick may stop its own timer
    TClock::time_point Due;
  };

  TPeriod period_;
  std::map<TBackend::TTimerId, TRecord> timers_;  // ids grow: the map's order is creation order
  TBackend::TTimerId nextId_ = 1;
};

}  // namespace vcl::detail

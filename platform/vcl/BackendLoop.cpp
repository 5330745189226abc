#include "platform/vcl/BackendLoop.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace vcl::detail {

bool TPostedCalls::Push(std::function<void()> Call) {
  bool wasEmpty = false;
  {
    std::lock_guard lock(mutex_);
    wasEmpty = queue_.empty();
    queue_.push_back(std::move(Call));
    // Changed under the mutex only, so that the loop sees it with the queue it looked at.
    if (wasEmpty) {
      std::uint32_t count = pushes_.Load();
      pushes_.CompareExchange(count, count + 1);
    }
  }
  // A loop sleeps only on an empty queue: behind another call this one needs no wake-up.
  if (wasEmpty) pushes_.WakeAll();
  return wasEmpty;
}

void TPostedCalls::ServeRound() {
  std::size_t count = 0;
  {
    std::lock_guard lock(mutex_);
    count = queue_.size();
  }
  for (; count > 0; --count) {
    std::function<void()> call;
    {
      std::lock_guard lock(mutex_);
      // A call that ran a nested loop (a box) may have served the ones behind it.
      if (queue_.empty()) return;
      call = std::move(queue_.front());
      queue_.pop_front();
    }
    call();
  }
}

bool TPostedCalls::Empty() const {
  std::lock_guard lock(mutex_);
  return queue_.empty();
}

void TPostedCalls::WaitUntil(TClock::time_point Deadline) {
  for (;;) {
    std::uint32_t seen = 0;
    {
      std::lock_guard lock(mutex_);
      if (!queue_.empty()) return;
      seen = pushes_.Load();
    }
    if (TClock::now() >= Deadline) return;
    // A push after the look above has changed the count, so this returns at once.
    pushes_.WaitWhileUntil(seen, Deadline);
  }
}

TLoopTimers::TLoopTimers(TPeriod Period) : period_(std::move(Period)) {}

TBackend::TTimerId TLoopTimers::Start(unsigned Interval, std::function<void()> Tick) {
  const TBackend::TTimerId id = nextId_++;
  timers_[id] = TRecord{Interval, std::make_shared<std::function<void()>>(std::move(Tick)),
                        TClock::now() + period_(Interval)};
  return id;
}

void TLoopTimers::FireDue() {
  const auto now = TClock::now();
  std::vector<std::pair<TClock::time_point, TBackend::TTimerId>> due;
  for (const auto& [id, timer] : timers_) {
    if (timer.Due <= now) due.emplace_back(timer.Due, id);
  }
  std::sort(due.begin(), due.end());
  for (const auto& entry : due) {
    const auto timer = timers_.find(entry.second);
    // An earlier tick may have stopped or restarted this timer.
    if (timer != timers_.end() && timer->second.Due <= now) Fire(entry.second);
  }
}

void TLoopTimers::Fire(TBackend::TTimerId Id) {
  TRecord& timer = timers_.at(Id);
  timer.Due = TClock::now() + period_(timer.Interval);
  const auto tick = timer.Tick;
  (*tick)();
}

TLoopTimers::TClock::time_point TLoopTimers::NextDue() const {
  auto next = TClock::time_point::max();
  for (const auto& entry : timers_) next = std::min(next, entry.second.Due);
  return next;
}

}  // namespace vcl::detail

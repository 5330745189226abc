#include "platform/vcl/WakeWord.h"

#if defined(__linux__)
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <ctime>
#endif

namespace vcl::detail {
namespace {

#if defined(__linux__)
static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t),
              "the futex is the atomic word itself");

std::uint32_t* FutexOf(std::atomic<std::uint32_t>& word) {
  return reinterpret_cast<std::uint32_t*>(&word);
}
#endif

}  // namespace

void TWakeWord::WaitWhile(std::uint32_t value) {
  // Counted before the word is looked at again, so that WakeAll sees a sleeper.
  sleepers_.fetch_add(1, std::memory_order_seq_cst);
#if defined(__linux__)
  while (word_.load(std::memory_order_seq_cst) == value) {
    // Sleeps only while the word still holds the value; any wake-up is checked by the loop.
    syscall(SYS_futex, FutexOf(word_), FUTEX_WAIT_PRIVATE, value, nullptr, nullptr, 0);
  }
#else
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this, value] { return word_.load(std::memory_order_seq_cst) != value; });
  }
#endif
  sleepers_.fetch_sub(1, std::memory_order_relaxed);
}

void TWakeWord::WaitWhileUntil(std::uint32_t value,
                               std::chrono::steady_clock::time_point deadline) {
  if (deadline == std::chrono::steady_clock::time_point::max()) {
    WaitWhile(value);
    return;
  }
  sleepers_.fetch_add(1, std::memory_order_seq_cst);
#if defined(__linux__)
  // steady_clock is CLOCK_MONOTONIC, the clock of an absolute FUTEX_WAIT_BITSET time-out.
  const auto sinceEpoch = deadline.time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch);
  const timespec until{
      static_cast<time_t>(seconds.count()),
      static_cast<long>(
          std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch - seconds).count())};
  while (word_.load(std::memory_order_seq_cst) == value &&
         std::chrono::steady_clock::now() < deadline) {
    syscall(SYS_futex, FutexOf(word_), FUTEX_WAIT_BITSET_PRIVATE, value, &until, nullptr,
            FUTEX_BITSET_MATCH_ANY);
  }
#else
  {
    std::unique_lock lock(mutex_);
    changed_.wait_until(lock, deadline,
                        [this, value] { return word_.load(std::memory_order_seq_cst) != value; });
  }
#endif
  sleepers_.fetch_sub(1, std::memory_order_relaxed);
}

void TWakeWord::WakeAll() {
  if (sleepers_.load(std::memory_order_seq_cst) == 0) return;
#if defined(__linux__)
  syscall(SYS_futex, FutexOf(word_), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
#else
  // A sleeper looks at the word under the mutex: once it is released, the change is seen.
  { const std::lock_guard lock(mutex_); }
  changed_.notify_all();
#endif
}

}  // namespace vcl::detail

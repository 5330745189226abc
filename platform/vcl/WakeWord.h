// A 32-bit word that threads sleep on until it changes. Waking them costs one system call, and
// none when nobody sleeps: a futex on Linux, a condition variable elsewhere.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#if !defined(__linux__)
#include <condition_variable>
#include <mutex>
#endif

namespace vcl::detail {

class TWakeWord {
 public:
  explicit TWakeWord(std::uint32_t value) : word_(value) {}

  std::uint32_t Load() const { return word_.load(std::memory_order_acquire); }
  // A change made here wakes nobody; WakeAll does.
  bool CompareExchange(std::uint32_t& expected, std::uint32_t desired) {
    return word_.compare_exchange_strong(expected, desired, std::memory_order_seq_cst);
  }
  // Sleeps until the word no longer holds `value`; at once when it does not.
  void WaitWhile(std::uint32_t value);
  // The same, but no longer than until `deadline` (max(): no limit).
  void WaitWhileUntil(std::uint32_t value, std::chrono::steady_clock::time_point deadline);
  // Stores `value` and wakes every thread that sleeps on the word.
  void StoreAndWake(std::uint32_t value) {
    word_.store(value, std::memory_order_seq_cst);
    WakeAll();
  }
  // Wakes every thread that sleeps on the word, after it has changed.
  void WakeAll();

 private:
  std::atomic<std::uint32_t> word_;
  std::atomic<std::uint32_t> sleepers_{0};
#if !defined(__linux__)
  std::mutex mutex_;
  std::condition_variable changed_;
#endif
};

}  // namespace vcl::detail

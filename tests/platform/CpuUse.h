// What waiting costs in processor time, held against a thread that spins through the same
// stretch. On a busy machine both get less of a processor alike, so "less than half of what
// spinning got" holds however loaded the machine is, and code that spins (which gets about as
// much as the spinning thread) still fails it.
#pragma once

#include <time.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <ostream>
#include <thread>

namespace kit_test {

// What `clock` has counted: CLOCK_PROCESS_CPUTIME_ID, CLOCK_THREAD_CPUTIME_ID, or the clock of
// another process (clock_getcpuclockid).
inline std::chrono::nanoseconds CpuTime(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

struct CpuUse {
  std::chrono::nanoseconds waiting{0};   // what the code watched used
  std::chrono::nanoseconds spinning{0};  // what the spinning thread got meanwhile

  bool WaitedWithoutSpinning() const { return waiting * 2 < spinning; }
};

inline std::ostream& operator<<(std::ostream& out, const CpuUse& use) {
  using std::chrono::microseconds;
  return out << "waiting used " << std::chrono::duration_cast<microseconds>(use.waiting).count()
             << " us of processor time, a spinning thread got "
             << std::chrono::duration_cast<microseconds>(use.spinning).count() << " us";
}

// Runs `stretch` (which waits) while a thread of this process spins. `clock` counts the code
// watched: another process's clock, or CLOCK_PROCESS_CPUTIME_ID for this process, whose count
// then leaves the spinning thread out.
inline CpuUse MeasureAgainstSpinning(clockid_t clock, const std::function<void()>& stretch) {
  std::atomic<bool> done{false};
  std::chrono::nanoseconds spun{0};
  const auto before = CpuTime(clock);
  std::thread spinner([&] {
    const auto start = CpuTime(CLOCK_THREAD_CPUTIME_ID);
    while (!done.load(std::memory_order_relaxed)) {
    }
    spun = CpuTime(CLOCK_THREAD_CPUTIME_ID) - start;
  });
  stretch();
  done = true;
  spinner.join();
  auto used = CpuTime(clock) - before;
  if (clock == CLOCK_PROCESS_CPUTIME_ID) used -= spun;
  return {used, spun};
}

}  // namespace kit_test

// Blocking work (a probe, a question to a restarted unit) on threads of its own, so that the
// loop goes on meanwhile. What the work finds it posts to the loop itself. A thread is given
// back as soon as the next work starts after it ended, so that a long run holds only the
// threads that still work.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <vector>

class TBackgroundWork {
 public:
  TBackgroundWork() = default;
  TBackgroundWork(const TBackgroundWork&) = delete;
  TBackgroundWork& operator=(const TBackgroundWork&) = delete;
  // Waits for the work still running.
  ~TBackgroundWork() = default;

  void Run(std::function<void()> Work) {
    std::erase_if(running_, [](const std::future<void>& work) {
      return work.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
    running_.push_back(std::async(std::launch::async, std::move(Work)));
  }

  std::size_t Running() const noexcept { return running_.size(); }

 private:
  std::vector<std::future<void>> running_;
};

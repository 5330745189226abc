// The word that hand-overs and the headless loop sleep on: a change wakes every sleeper, a
// sleeper that comes after the change does not sleep at all, and a timed sleep ends at its
// deadline.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "platform/vcl/WakeWord.h"

namespace {

using vcl::detail::TWakeWord;
using namespace std::chrono_literals;

// Waits up to two seconds for `count` threads to have come back.
bool AllBack(const std::atomic<int>& back, int count) {
  const auto deadline = std::chrono::steady_clock::now() + 2s;
  while (back.load() < count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(WakeWord, AWordThatHoldsAnotherValueIsNoReasonToSleep) {
  TWakeWord word(7);
  word.WaitWhile(3);
  EXPECT_EQ(word.Load(), 7u);
}

TEST(WakeWord, AStoreWakesEverySleeper) {
  // Shared with the sleepers, which must not outlive it should they never wake.
  auto word = std::make_shared<TWakeWord>(0);
  auto back = std::make_shared<std::atomic<int>>(0);
  for (int i = 0; i < 3; ++i) {
    std::thread([word, back] {
      word->WaitWhile(0);
      ++*back;
    }).detach();
  }
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(back->load(), 0) << "they sleep while the word holds its value";
  word->StoreAndWake(1);
  EXPECT_TRUE(AllBack(*back, 3));
}

TEST(WakeWord, ACompareExchangeFollowedByWakeAllWakesTheSleeper) {
  auto word = std::make_shared<TWakeWord>(5);
  auto back = std::make_shared<std::atomic<int>>(0);
  std::thread([word, back] {
    word->WaitWhile(5);
    ++*back;
  }).detach();
  std::this_thread::sleep_for(50ms);
  std::uint32_t expected = 4;
  EXPECT_FALSE(word->CompareExchange(expected, 6));
  EXPECT_EQ(expected, 5u);
  EXPECT_TRUE(word->CompareExchange(expected, 6));
  word->WakeAll();
  EXPECT_TRUE(AllBack(*back, 1));
}

TEST(WakeWord, ATimedWaitEndsAtItsDeadlineWhileTheWordHoldsItsValue) {
  TWakeWord word(2);
  const auto start = std::chrono::steady_clock::now();
  word.WaitWhileUntil(2, start + 80ms);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, 80ms);
  EXPECT_LT(waited, 5s);
  EXPECT_EQ(word.Load(), 2u);
}

TEST(WakeWord, AChangeEndsATimedWaitBeforeItsDeadline) {
  auto word = std::make_shared<TWakeWord>(0);
  auto back = std::make_shared<std::atomic<int>>(0);
  std::thread([word, back] {
    word->WaitWhileUntil(0, std::chrono::steady_clock::now() + 60s);
    ++*back;
  }).detach();
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(back->load(), 0) << "it sleeps while the word holds its value";
  word->StoreAndWake(1);
  EXPECT_TRUE(AllBack(*back, 1));
}

}  // namespace

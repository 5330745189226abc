#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "platform/vcl/ExtCtrls.h"
#include "tests/vcl/HeadlessApp.h"

namespace {

// The deadline of what must happen: it holds under Wine on a loaded 2-core machine, and costs
// time only when the awaited thing never comes.
constexpr unsigned kPatienceMs = 30000;

class Timer : public HeadlessAppTest {
 protected:
  Timer() : timer(new TTimer(app.get())) {
    timer->Enabled = false;
    timer->OnTimer = [this](TObject* sender) {
      EXPECT_EQ(sender, timer);
      ++ticks;
    };
  }

  TTimer* timer;
  int ticks = 0;
};

TEST_F(Timer, FiresAfterItsIntervalOnTheScaledClock) {
  headless->TimeScale = 0.05;
  timer->Interval = 2000;  // 100 ms of real time
  const auto start = std::chrono::steady_clock::now();
  timer->Enabled = true;
  app->ProcessMessages();
  EXPECT_EQ(ticks, 0);
  ASSERT_TRUE(headless->RunUntil([&] { return ticks >= 1; }, kPatienceMs));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(95));
}

TEST_F(Timer, KeepsFiringWhileEnabled) {
  timer->Interval = 5;
  timer->Enabled = true;
  EXPECT_TRUE(headless->RunUntil([&] { return ticks >= 3; }, kPatienceMs));
}

TEST_F(Timer, ADisabledTimerNeverFires) {
  timer->Interval = 5;
  headless->RunFor(100);
  EXPECT_EQ(ticks, 0);
  EXPECT_EQ(headless->RunningTimers(), 0);
  EXPECT_EQ(timer->TimerId, 0u);
}

TEST_F(Timer, ATimerWithoutHandlerOrIntervalDoesNotRun) {
  timer->OnTimer = nullptr;
  timer->Enabled = true;
  EXPECT_EQ(headless->RunningTimers(), 0);
  timer->OnTimer = [this](TObject*) { ++ticks; };
  timer->Interval = 0;
  EXPECT_EQ(headless->RunningTimers(), 0);
  timer->Interval = 5;
  EXPECT_EQ(headless->RunningTimers(), 1);
}

TEST_F(Timer, AHandlerMayDisableItsOwnTimer) {
  timer->Interval = 5;
  timer->OnTimer = [this](TObject*) {
    ++ticks;
    timer->Enabled = false;
  };
  timer->Enabled = true;
  headless->RunFor(200);
  EXPECT_EQ(ticks, 1);
  EXPECT_EQ(headless->RunningTimers(), 0);
}

TEST_F(Timer, EnablingAgainRestartsTheInterval) {
  timer->Interval = 1000;
  timer->Enabled = true;
  headless->RunFor(600);
  timer->Enabled = false;
  timer->Enabled = true;
  headless->RunFor(600);  // the first interval would have ended 400 ms ago
  EXPECT_EQ(ticks, 0);
}

TEST_F(Timer, ChangingTheIntervalRestartsIt) {
  timer->Interval = 1000;
  timer->Enabled = true;
  headless->RunFor(600);
  timer->Interval = 1001;
  headless->RunFor(600);
  EXPECT_EQ(ticks, 0);
}

TEST_F(Timer, FireTimerRunsTheHandlerOnDemand) {
  timer->Interval = 60000;
  EXPECT_FALSE(headless->FireTimer(*timer)) << "a disabled timer";
  timer->Enabled = true;
  EXPECT_TRUE(headless->FireTimer(*timer));
  EXPECT_TRUE(headless->FireTimer(*timer));
  EXPECT_EQ(ticks, 2);
}

TEST_F(Timer, AnExceptionFromTheHandlerIsShownAndTheTimerGoesOn) {
  app->Title = "KORVEL";
  timer->Interval = 5;
  timer->OnTimer = [this](TObject*) {
    if (++ticks == 1) throw Exception("tick failed");
  };
  timer->Enabled = true;
  ASSERT_TRUE(headless->RunUntil([&] { return ticks >= 2; }, kPatienceMs));
  ASSERT_EQ(headless->Boxes().size(), 1u);
  EXPECT_EQ(headless->Boxes()[0].Kind, TBoxKind::Exception);
  EXPECT_EQ(headless->Boxes()[0].Text, "tick failed");
  EXPECT_EQ(headless->Boxes()[0].Caption, "KORVEL");
}

TEST_F(Timer, AFreedTimerStops) {
  timer->Interval = 5;
  timer->Enabled = true;
  delete timer;
  EXPECT_EQ(headless->RunningTimers(), 0);
}

TEST_F(Timer, TimeScaleMustBeAboveZero) {
  EXPECT_THROW(headless->TimeScale = 0.0, EConvertError);
  EXPECT_EQ(headless->TimeScale, 1.0);
}

TEST(TimerWithoutApplication, StartingRaisesAndAStrayTimerOutlivesTheApplication) {
  TTimer stray(nullptr);
  EXPECT_THROW(stray.OnTimer = [](TObject*) {}, EInvalidOperation);
  {
    TApplication application;
    stray.Interval = 10;  // starts now: enabled, with a handler and an interval
    EXPECT_NE(stray.TimerId, 0u);
  }
  stray.Enabled = false;  // the backend is gone; stopping must not reach it
  EXPECT_EQ(stray.TimerId, 0u);
}

}  // namespace

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "platform/vcl/Threads.h"
#include "tests/vcl/HeadlessApp.h"

namespace {

using namespace std::chrono_literals;

// The deadline of what must happen: it holds under Wine on a loaded 2-core machine, and costs
// time only when the awaited thing never comes.
constexpr unsigned kPatienceMs = 30000;

// A thread whose body the test gives.
class TTestThread : public TThread {
 public:
  using TBody = std::function<void(TTestThread& self)>;

  TTestThread(bool createSuspended, TBody body, std::atomic<bool>* destroyed = nullptr)
      : TThread(createSuspended), body_(std::move(body)), destroyed_(destroyed) {}
  ~TTestThread() override {
    TerminateAndWait();
    if (destroyed_ != nullptr) *destroyed_ = true;
  }

  using TThread::Queue;
  using TThread::ReturnValue;
  using TThread::Synchronize;

 protected:
  void Execute() override { body_(*this); }

 private:
  TBody body_;
  std::atomic<bool>* destroyed_;
};

// Waits (without serving any loop) until flag is set.
void AwaitFlag(const std::atomic<bool>& flag) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
  while (!flag && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(flag);
}

using Thread = HeadlessAppTest;

TEST_F(Thread, ASuspendedThreadRunsOnlyOnceStarted) {
  std::atomic<bool> ran{false};
  TTestThread thread(true, [&](TTestThread&) { ran = true; });
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(ran);
  EXPECT_FALSE(thread.Finished);
  EXPECT_EQ(thread.ThreadID, std::thread::id());
  thread.Start();
  EXPECT_NE(thread.ThreadID, std::this_thread::get_id());
  thread.WaitFor();
  EXPECT_TRUE(ran);
  EXPECT_TRUE(thread.Finished);
}

TEST_F(Thread, CreatedNotSuspendedItStartsAfterConstruction) {
  std::atomic<bool> ran{false};
  std::unique_ptr<TTestThread> thread(
      TObject::Create<TTestThread>(false, [&](TTestThread&) { ran = true; }));
  thread->WaitFor();
  EXPECT_TRUE(ran);
}

TEST_F(Thread, StartingTwiceRaises) {
  TTestThread thread(true, [](TTestThread&) {});
  thread.Start();
  EXPECT_THROW(thread.Start(), EThread);
}

TEST_F(Thread, WaitForGivesTheReturnValue) {
  TTestThread thread(true, [](TTestThread& self) { self.ReturnValue = 17; });
  thread.Start();
  EXPECT_EQ(thread.WaitFor(), 17);
}

TEST_F(Thread, WaitingForANeverStartedThreadRaises) {
  TTestThread thread(true, [](TTestThread&) {});
  EXPECT_THROW(thread.WaitFor(), EThread);
}

TEST_F(Thread, TerminateIsSeenByTheBody) {
  std::atomic<int> rounds{0};
  TTestThread thread(true, [&](TTestThread& self) {
    while (!self.Terminated) {
      ++rounds;
      std::this_thread::sleep_for(1ms);
    }
  });
  thread.Start();
  thread.Terminate();
  thread.WaitFor();
  EXPECT_TRUE(thread.Terminated);
}

TEST_F(Thread, FreeOnTerminateFreesTheObjectWhenExecuteReturns) {
  std::atomic<bool> destroyed{false};
  auto* thread = new TTestThread(true, [](TTestThread&) {}, &destroyed);
  thread->FreeOnTerminate = true;
  thread->Start();
  // No WaitFor: the object may already be gone by the time it would be called.
  EXPECT_TRUE(headless->RunUntil([&] { return destroyed.load(); }, kPatienceMs));
}

TEST_F(Thread, AnExceptionOfASelfFreeingThreadIsShown) {
  std::atomic<bool> destroyed{false};
  auto* thread = new TTestThread(
      true, [](TTestThread&) { throw Exception("Port not open (Error: -1)"); }, &destroyed);
  thread->FreeOnTerminate = true;
  app->Title = "Kit";
  thread->Start();
  ASSERT_TRUE(headless->RunUntil([&] { return !headless->Boxes().empty(); }, kPatienceMs));
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(headless->Boxes()[0].Kind, TBoxKind::Exception);
  EXPECT_EQ(headless->Boxes()[0].Text, "Port not open (Error: -1)");
  EXPECT_EQ(headless->Boxes()[0].Caption, "Kit");
}

TEST_F(Thread, AnExceptionThatEndsExecuteIsKeptInFatalException) {
  TTestThread thread(true, [](TTestThread&) { throw Exception("broken"); });
  thread.Start();
  thread.WaitFor();
  ASSERT_NE(thread.FatalException(), nullptr);
  EXPECT_THROW(std::rethrow_exception(thread.FatalException), Exception);
  EXPECT_TRUE(headless->Boxes().empty());
}

TEST_F(Thread, SynchronizeRunsOnTheMainThreadAndWaitsForIt) {
  const auto mainThread = std::this_thread::get_id();
  std::thread::id ranOn;
  int value = 0;
  int seenAfter = 0;
  TTestThread thread(true, [&](TTestThread& self) {
    self.Synchronize([&] {
      ranOn = std::this_thread::get_id();
      value = 1;
    });
    seenAfter = value;
  });
  thread.Start();
  ASSERT_TRUE(headless->RunUntil([&] { return thread.Finished(); }, kPatienceMs));
  EXPECT_EQ(ranOn, mainThread);
  EXPECT_EQ(seenAfter, 1);
}

TEST_F(Thread, AnExceptionInTheSynchronizedCallIsRaisedInTheThread) {
  String caught;
  TTestThread thread(true, [&](TTestThread& self) {
    try {
      self.Synchronize([] { throw Exception("from the main thread"); });
    } catch (const Exception& error) {
      caught = error.Message;
    }
  });
  thread.Start();
  ASSERT_TRUE(headless->RunUntil([&] { return thread.Finished(); }, kPatienceMs));
  EXPECT_EQ(caught, "from the main thread");
  EXPECT_TRUE(headless->Boxes().empty()) << "the main thread shows nothing";
}

TEST_F(Thread, SynchronizeOnTheMainThreadRunsAtOnce) {
  bool ran = false;
  TThread::Synchronize(nullptr, [&] { ran = true; });
  EXPECT_TRUE(ran);
}

TEST_F(Thread, WaitForOnTheMainThreadServesTheWaitedThreadsHandOver) {
  std::thread::id ranOn;
  TTestThread thread(true, [&](TTestThread& self) {
    self.Synchronize([&] { ranOn = std::this_thread::get_id(); });
  });
  thread.Start();
  thread.WaitFor();  // no loop runs meanwhile
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST_F(Thread, AbandonDropsAQueuedHandOverAndLaterOnes) {
  std::atomic<bool> aboutToSynchronize{false};
  std::atomic<bool> ran{false};
  std::atomic<bool> returned{false};
  TTestThread thread(true, [&](TTestThread& self) {
    aboutToSynchronize = true;
    self.Synchronize([&] { ran = true; });
    returned = true;
    self.Synchronize([&] { ran = true; });
  });
  thread.Start();
  AwaitFlag(aboutToSynchronize);
  std::this_thread::sleep_for(20ms);  // let it queue the call; the outcome is the same if not
  thread.Terminate();
  EXPECT_FALSE(thread.AbandonSynchronize()) << "nothing of it runs on the main thread";
  thread.WaitFor();
  app->ProcessMessages();  // the dropped call, if it was queued, is served and does nothing
  EXPECT_TRUE(returned);
  EXPECT_FALSE(ran);
}

TEST_F(Thread, AbandonInsideTheRunningHandOverTellsTheCallerNotToWait) {
  TTestThread* worker = nullptr;
  bool running = false;
  bool waitRefused = false;
  std::atomic<bool> laterRan{false};
  TTestThread thread(true, [&](TTestThread& self) {
    self.Synchronize([&] {
      worker->Terminate();
      running = worker->AbandonSynchronize();
      try {
        worker->WaitFor();
      } catch (const EThread&) {
        waitRefused = true;
      }
    });
    self.Synchronize([&] { laterRan = true; });
  });
  worker = &thread;
  thread.Start();
  ASSERT_TRUE(headless->RunUntil([&] { return thread.Finished(); }, kPatienceMs));
  EXPECT_TRUE(running);
  EXPECT_TRUE(waitRefused);
  EXPECT_FALSE(laterRan);
}

TEST_F(Thread, QueueRunsLaterOnTheMainThreadWithoutWaiting) {
  std::atomic<bool> queued{false};
  std::thread::id ranOn;
  TTestThread thread(true, [&](TTestThread& self) {
    self.Queue([&] { ranOn = std::this_thread::get_id(); });
    queued = true;
  });
  thread.Start();
  thread.WaitFor();  // the thread did not wait for the main thread
  EXPECT_TRUE(queued);
  EXPECT_EQ(ranOn, std::thread::id());
  app->ProcessMessages();
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST_F(Thread, QueuedCallsOfAnAbandonedThreadAreDropped) {
  bool ran = false;
  TTestThread thread(true, [&](TTestThread& self) { self.Queue([&] { ran = true; }); });
  thread.Start();
  thread.WaitFor();
  thread.AbandonSynchronize();
  app->ProcessMessages();
  EXPECT_FALSE(ran);
}

TEST_F(Thread, AnExceptionInAQueuedCallIsShown) {
  TTestThread thread(true, [](TTestThread& self) { self.Queue([] { throw Exception("queued"); }); });
  thread.Start();
  thread.WaitFor();
  app->ProcessMessages();
  ASSERT_EQ(headless->Boxes().size(), 1u);
  EXPECT_EQ(headless->Boxes()[0].Text, "queued");
}

TEST(ThreadWithoutApplication, SynchronizeRaises) {
  String caught;
  TTestThread thread(true, [&](TTestThread& self) {
    try {
      self.Synchronize([] {});
    } catch (const EThread& error) {
      caught = error.Message;
    }
  });
  thread.Start();
  thread.WaitFor();
  EXPECT_EQ(caught, "Synchronize needs a running application");
}

TEST(ThreadWithoutApplication, AHandOverQueuedWhenTheApplicationEndsIsReleased) {
  auto application = std::make_unique<TApplication>();
  std::atomic<bool> aboutToSynchronize{false};
  bool ran = false;
  bool released = false;
  TTestThread thread(true, [&](TTestThread& self) {
    aboutToSynchronize = true;
    try {
      self.Synchronize([&] { ran = true; });
    } catch (const EThread&) {
      released = true;
    }
  });
  thread.Start();
  AwaitFlag(aboutToSynchronize);
  std::this_thread::sleep_for(20ms);
  application.reset();
  thread.WaitFor();
  EXPECT_TRUE(released);
  EXPECT_FALSE(ran);
  EXPECT_EQ(Application, nullptr);
}

}  // namespace

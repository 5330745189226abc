// Port events through the component: what the handlers get, in which order, and how Close and
// failures end an opening's events.
#include <gtest/gtest.h>

#include <vector>

#include "platform/vcl/ExtCtrls.h"
#include "tests/comm/CommFixture.h"
#include "tests/platform/CpuUse.h"

namespace {

using comm_test::CommTest;
using comm_test::ThreadsDropTo;
using namespace std::chrono_literals;

// Gives the event thread time to take an event and queue its hand-over; the tests come out
// the same if it is slower, they only check less.
void LetTheEventThreadQueue() { std::this_thread::sleep_for(50ms); }

// Every handler of the component, writing one line per call.
class CommEvents : public CommTest {
 protected:
  void RecordEveryHandler() {
    comm->OnBreak = [this](TObject* s) { Note(s, "Break"); };
    comm->OnCts = [this](TObject* s) { Note(s, "Cts"); };
    comm->OnDsr = [this](TObject* s) { Note(s, "Dsr"); };
    comm->OnError = [this](TObject* s, int errors) { Note(s, "Error " + std::to_string(errors)); };
    comm->OnRing = [this](TObject* s) { Note(s, "Ring"); };
    comm->OnRlsd = [this](TObject* s) { Note(s, "Rlsd"); };
    comm->OnRxChar = [this](TObject* s, DWORD count) {
      Note(s, "RxChar " + ReadAll(count));
    };
    comm->OnRxFlag = [this](TObject* s) { Note(s, "RxFlag"); };
    comm->OnTxEmpty = [this](TObject* s) { Note(s, "TxEmpty"); };
    comm->OnComStatEvent = [this](TObject* s, DWORD status, COMSTAT stat) {
      Note(s, "ComStat " + std::to_string(status) + " " + std::to_string(stat.cbInQue));
    };
  }

  void Note(TObject* sender, const String& line) {
    EXPECT_EQ(sender, comm) << line;
    calls.push_back(line);
  }

  std::vector<String> calls;
};

TEST_F(CommEvents, ReceivedBytesReachOnRxCharWithTheQueuedCount) {
  OpenPort();
  DWORD counted = 0;
  String received;
  comm->OnRxChar = [&](TObject*, DWORD count) {
    counted += count;
    received += ReadAll(count);
  };
  far.Send("$AIVER,1.1.0*00\r\n");
  ASSERT_TRUE(ServeUntil([&] { return received.size() == 17; }));
  EXPECT_EQ(received, "$AIVER,1.1.0*00\r\n");
  EXPECT_EQ(counted, 17u);
}

TEST_F(CommEvents, RxCharComesBeforeTxEmptyAndComStatLastWithBothBits) {
  OpenPort();
  RecordEveryHandler();
  ASSERT_EQ(comm->Write("w", 1), 1);
  LetTheEventThreadQueue();  // it now waits in the hand-over; what follows gathers in one mask
  ASSERT_EQ(comm->Write("v", 1), 1);
  ASSERT_EQ(far.Receive(2, 1s), "wv");
  far.Send("b");
  LetTheEventThreadQueue();
  // The status is taken before the handlers run, so it still counts the byte.
  const String both = "ComStat " + std::to_string(EV_RXCHAR | EV_TXEMPTY) + " 1";
  ASSERT_TRUE(ServeUntil([&] { return !calls.empty() && calls.back() == both; }));
  EXPECT_EQ(calls, (std::vector<String>{"TxEmpty", "ComStat " + std::to_string(EV_TXEMPTY) + " 1",
                                        "RxChar b", "TxEmpty", both}));
}

TEST_F(CommEvents, AnEmptyQueueGivesNoRxCharButComStatStillRuns) {
  OpenPort();
  RecordEveryHandler();
  far.Send("x");
  LetTheEventThreadQueue();
  ASSERT_EQ(ReadAll(1), "x");  // taken before the dispatch runs
  ASSERT_TRUE(ServeUntil([&] { return !calls.empty(); }));
  headless->RunFor(20);
  EXPECT_EQ(calls, (std::vector<String>{"ComStat " + std::to_string(EV_RXCHAR) + " 0"}));
}

TEST_F(CommEvents, TheEventCharacterRaisesOnRxFlag) {
  comm->EventChars->EvtChar = '\n';
  OpenPort();
  RecordEveryHandler();
  comm->OnComStatEvent = nullptr;
  far.Send("VER\n");
  ASSERT_TRUE(ServeUntil([&] { return calls.size() >= 2; }));
  EXPECT_EQ(calls, (std::vector<String>{"RxChar VER\n", "RxFlag"}));
}

TEST_F(CommEvents, OnlyTheMonitoredEventsAreReported) {
  comm->MonitorEvents = TCommEventTypes{evRxChar};
  OpenPort();
  RecordEveryHandler();
  ASSERT_EQ(comm->Write("w", 1), 1);
  ASSERT_EQ(far.Receive(1, 1s), "w");
  headless->RunFor(100);
  EXPECT_TRUE(calls.empty()) << "TxEmpty is not watched";
  far.Send("r");
  ASSERT_TRUE(ServeUntil([&] { return calls.size() >= 2; }));
  const String status = "ComStat " + std::to_string(EV_RXCHAR) + " 1";
  EXPECT_EQ(calls, (std::vector<String>{"RxChar r", status}));
}

TEST_F(CommEvents, CloseWhileADispatchIsQueuedRunsNoHandler) {
  OpenPort();
  RecordEveryHandler();
  far.Send("late");
  LetTheEventThreadQueue();
  comm->Close();
  EXPECT_TRUE(comm_test::ThreadsDropTo(threadsBeforeOpen));
  headless->RunFor(50);
  EXPECT_TRUE(calls.empty());
}

TEST_F(CommEvents, CloseInsideOnRxCharEndsTheDispatchAndTheThread) {
  OpenPort();
  RecordEveryHandler();
  comm->OnRxChar = [this](TObject* s, DWORD count) {
    Note(s, "RxChar " + ReadAll(count));
    comm->Close();
    EXPECT_FALSE(comm->Connected);
  };
  far.Send("stop");
  ASSERT_TRUE(ServeUntil([&] { return !calls.empty(); }));
  EXPECT_TRUE(ThreadsDropTo(threadsBeforeOpen));
  far.Send("more");
  headless->RunFor(100);
  EXPECT_EQ(calls, std::vector<String>{"RxChar stop"}) << "no ComStat after the port closed";
  kit_test::HandleCloser reopened(far.Open());
  EXPECT_NE(reopened.get(), INVALID_HANDLE_VALUE) << "the port was released";
}

TEST_F(CommEvents, CloseAndOpenInsideAHandlerServeTheNewOpening) {
  OpenPort();
  bool reopened = false;
  String received;
  comm->OnRxChar = [&](TObject*, DWORD count) {
    received += ReadAll(count);
    if (reopened) return;
    comm->Close();
    comm->Open();
    reopened = comm->Connected;
  };
  far.Send("one");
  ASSERT_TRUE(ServeUntil([&] { return reopened; }));
  far.Send("two");
  ASSERT_TRUE(ServeUntil([&] { return received == "onetwo"; }));
}

TEST_F(CommEvents, CloseFromATimerInTheLoopOfAModalBoxOpenedByAHandler) {
  OpenPort();
  auto* timer = new TTimer(app.get());
  timer->Enabled = false;
  timer->Interval = 10;
  timer->OnTimer = [&](TObject*) {
    timer->Enabled = false;
    comm->Close();
  };
  int handlerCalls = 0;
  comm->OnRxChar = [&](TObject*, DWORD count) {
    ++handlerCalls;
    ReadAll(count);
    timer->Enabled = true;
    app->MessageBox("Flash Range Invalid", "Error", MB_OK);
  };
  bool closedWhileOpen = false;
  headless->Responder = [&](const THeadlessBox&) {
    closedWhileOpen = ServeUntil([&] { return !comm->Connected; });
    far.Send("ignored");
    headless->RunFor(50);
    return IDOK;
  };
  far.Send("erase failed");
  ASSERT_TRUE(ServeUntil([&] { return !headless->Boxes().empty() && !headless->Boxes()[0].Open; }));
  EXPECT_TRUE(closedWhileOpen);
  EXPECT_TRUE(ThreadsDropTo(threadsBeforeOpen));
  headless->RunFor(50);
  EXPECT_EQ(handlerCalls, 1);
  kit_test::HandleCloser reopened(far.Open());
  EXPECT_NE(reopened.get(), INVALID_HANDLE_VALUE);
}

TEST_F(CommEvents, AnExceptionInAHandlerIsShownAndEndsTheEventsButNotThePort) {
  app->Title = "AIS Upgrader";
  OpenPort();
  int handlerCalls = 0;
  comm->OnRxChar = [&](TObject*, DWORD count) {
    ++handlerCalls;
    ReadAll(count);
    throw Exception("Port not open (Error: -1)");
  };
  far.Send("boom");
  ASSERT_TRUE(ServeUntil([&] { return !headless->Boxes().empty(); }));
  EXPECT_EQ(headless->Boxes()[0].Kind, TBoxKind::Exception);
  EXPECT_EQ(headless->Boxes()[0].Text, "Port not open (Error: -1)");
  EXPECT_EQ(headless->Boxes()[0].Caption, "AIS Upgrader");
  far.Send("again");
  headless->RunFor(100);
  EXPECT_EQ(handlerCalls, 1);
  EXPECT_TRUE(comm->Connected);
  EXPECT_EQ(comm->Write("ok", 2), 2);
  EXPECT_EQ(far.Receive(2, 1s), "ok");
  comm->Close();
  EXPECT_FALSE(comm->Connected);
  EXPECT_TRUE(comm_test::ThreadsDropTo(threadsBeforeOpen));
}

TEST_F(CommEvents, AVanishedFarEndNeitherSpinsNorReportsEvents) {
  OpenPort();
  RecordEveryHandler();
  far.Vanish();
  const auto use = kit_test::MeasureAgainstSpinning(CLOCK_PROCESS_CPUTIME_ID,
                                                    [] { std::this_thread::sleep_for(500ms); });
  headless->RunFor(100);
  EXPECT_TRUE(use.WaitedWithoutSpinning()) << use;
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(comm->Connected);
  EXPECT_EQ(comm->Write("x", 1), 0) << "the driver refuses writes to a vanished device";
  comm->Close();
  EXPECT_FALSE(comm->Connected);
  EXPECT_TRUE(comm_test::ThreadsDropTo(threadsBeforeOpen));
}

TEST_F(CommEvents, TheOwnerFreesAnOpenComponentWithADispatchQueued) {
  OpenPort();
  RecordEveryHandler();
  far.Send("queued");
  LetTheEventThreadQueue();
  app.reset();
  EXPECT_TRUE(comm_test::ThreadsDropTo(threadsBeforeOpen));
  EXPECT_TRUE(calls.empty());
  kit_test::HandleCloser reopened(far.Open());
  EXPECT_NE(reopened.get(), INVALID_HANDLE_VALUE);
}

}  // namespace

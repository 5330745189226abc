// The loop, posted calls, timers, hand-overs from threads, message boxes and the shell.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/vcl/Dialogs.h"
#include "platform/vcl/SysUtils.h"
#include "platform/vcl/Threads.h"
#include "tests/vcl/WebAddressCases.h"
#include "tests/vcl_win32/Win32App.h"

namespace {

using Loop = Win32AppTest;

TEST_F(Loop, PostedCallsRunFromTheLoopInTheirOrder) {
  std::vector<int> ran;
  for (int i = 0; i < 3; ++i) Application->Post([&ran, i] { ran.push_back(i); });
  EXPECT_TRUE(ran.empty());
  ASSERT_TRUE(RunUntil([&] { return ran.size() == 3; }));
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
}

TEST_F(Loop, TerminateEndsRun) {
  Application->Post([] { Application->Terminate(); });
  Application->Run();
  EXPECT_TRUE(Application->Terminated);
}

TEST_F(Loop, ATimerTicksUntilItIsDisabled) {
  TTimer timer(nullptr);
  int ticks = 0;
  timer.Interval = 10;
  timer.OnTimer = [&](TObject*) {
    if (++ticks == 3) timer.Enabled = false;
  };
  ASSERT_TRUE(RunUntil([&] { return ticks == 3; }));
  EXPECT_EQ(timer.TimerId, 0u);
  Sleep(50);
  Application->ProcessMessages();
  EXPECT_EQ(ticks, 3);
}

TEST_F(Loop, AWorkersHandOverRunsOnTheMainThread) {
  const auto main = std::this_thread::get_id();
  std::atomic<bool> done{false};
  std::thread::id ranOn;
  std::thread worker([&] {
    TThread::Synchronize(nullptr, [&] { ranOn = std::this_thread::get_id(); });
    done = true;
  });
  const bool finished = RunUntil([&] { return done.load(); });
  worker.join();
  ASSERT_TRUE(finished);
  EXPECT_EQ(ranOn, main);
}

TEST_F(Loop, HandOversAndTimersRunWhileAMessageBoxIsOpen) {
  std::atomic<bool> handedOver{false};
  int ticks = 0;
  TTimer timer(nullptr);
  timer.Interval = 10;
  timer.OnTimer = [&](TObject*) { ++ticks; };
  std::atomic<bool> boxOpen{false};
  TBoxAnswerer answerer("Exit!", IDCANCEL, [&] {
    boxOpen = true;
    return handedOver && ticks >= 2;
  });
  std::thread worker([&] {
    while (!boxOpen) Sleep(1);
    TThread::Synchronize(nullptr, [&] { handedOver = true; });
  });
  const int chosen =
      Application->MessageBox("Are you sure to exit?", "Exit!", MB_OKCANCEL | MB_ICONWARNING);
  worker.join();
  EXPECT_EQ(chosen, IDCANCEL);
  EXPECT_TRUE(handedOver);
  EXPECT_GE(ticks, 2);
  ASSERT_EQ(answerer.Seen().size(), 1u);
  EXPECT_EQ(answerer.Seen()[0].Text, "Are you sure to exit?");
}

TEST_F(Loop, ABoxOpenedByAPostedCallServesTheCallsQueuedBehindIt) {
  bool secondRan = false;
  bool boxReturned = false;
  bool secondRanWhileTheBoxWasOpen = false;
  const DWORD start = GetTickCount();
  // Closes the box once the second call has run, or after two seconds without it.
  TBoxAnswerer answerer("Exit!", IDOK, [&] { return secondRan || GetTickCount() - start > 2000; });
  Application->Post([&] {
    Application->MessageBox("Flash Range Invalid", "Exit!", MB_OK);
    boxReturned = true;
  });
  Application->Post([&] {
    secondRan = true;
    secondRanWhileTheBoxWasOpen = !boxReturned;
  });
  ASSERT_TRUE(RunUntil([&] { return boxReturned && secondRan; }));
  EXPECT_TRUE(secondRanWhileTheBoxWasOpen);
}

TEST_F(Loop, TheButtonChosenIsTheBoxsResult) {
  const TBoxAnswerer answerer("Exit!", IDOK);
  EXPECT_EQ(Application->MessageBox("Are you sure to exit?", "Exit!", MB_OKCANCEL | MB_ICONWARNING),
            IDOK);
}

TEST_F(Loop, ShowMessageIsCaptionedWithTheTitle) {
  Application->Title = "Varsen Q317 generate SD environment tool";
  const TBoxAnswerer answerer("Varsen Q317 generate SD environment tool", IDOK);
  ShowMessage("Please select the disk of your SD card.");
  ASSERT_EQ(answerer.Seen().size(), 1u);
  EXPECT_EQ(answerer.Seen()[0].Text, "Please select the disk of your SD card.");
}

TEST_F(Loop, AnExceptionFromAPostedCallIsShownAndTheLoopGoesOn) {
  Application->Title = "Kit";
  const TBoxAnswerer answerer("Kit", IDOK);
  bool after = false;
  Application->Post([] { throw Exception("Port not opened (Error: 5)"); });
  Application->Post([&] { after = true; });
  ASSERT_TRUE(RunUntil([&] { return after; }));
  ASSERT_EQ(answerer.Seen().size(), 1u);
  EXPECT_EQ(answerer.Seen()[0].Text, "Port not opened (Error: 5)");
}

TEST_F(Loop, TheTitleIsTheApplicationWindowsText) {
  Application->Title = "KORVEL AIS Class B Firmware Update";
  char text[128] = {};
  GetWindowTextA(Backend().ApplicationWindow(), text, sizeof text);
  EXPECT_STREQ(text, "KORVEL AIS Class B Firmware Update");
}

// The addresses that the one rule refuses (tests/vcl/WebAddressCases.h), with a few that only
// the Windows shell would take for programs or files.
std::vector<std::string> RefusedAddresses() {
  std::vector<std::string> refused = {"C:\\windows\\system32\\calc.exe", "calc",
                                      "file:///C:/x.txt", "ftp://host/"};
  for (const auto& c : kit_test::WebAddressCases()) {
    if (!c.opens) refused.push_back(c.address);
  }
  return refused;
}

class ShellOpen : public Win32AppTest, public ::testing::WithParamInterface<std::string> {};

// Nothing that the rule refuses reaches the shell, which would run programs and open files.
TEST_P(ShellOpen, RefusesWhatTheRuleRefuses) { EXPECT_FALSE(Application->ShellOpen(GetParam())); }

INSTANTIATE_TEST_SUITE_P(Addresses, ShellOpen, ::testing::ValuesIn(RefusedAddresses()));

}  // namespace

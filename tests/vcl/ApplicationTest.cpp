#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <thread>

#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Threads.h"
#include "tests/vcl/HeadlessApp.h"

namespace {

// The deadline of what must happen: it holds under Wine on a loaded 2-core machine, and costs
// time only when the awaited thing never comes.
constexpr unsigned kPatienceMs = 30000;

using Application_ = HeadlessAppTest;

TEST_F(Application_, MessageBoxIsRecordedAndGetsItsFirstButtonByDefault) {
  const int result = app->MessageBox("Are you sure to exit?", "Exit!", MB_OKCANCEL | MB_ICONWARNING);
  EXPECT_EQ(result, IDOK);
  ASSERT_EQ(headless->Boxes().size(), 1u);
  const THeadlessBox& box = headless->Boxes()[0];
  EXPECT_EQ(box.Kind, TBoxKind::MessageBox);
  EXPECT_EQ(box.Text, "Are you sure to exit?");
  EXPECT_EQ(box.Caption, "Exit!");
  EXPECT_EQ(box.Buttons, static_cast<UINT>(MB_OKCANCEL));
  EXPECT_EQ(box.Icon, static_cast<UINT>(MB_ICONWARNING));
  EXPECT_EQ(box.Result, IDOK);
  EXPECT_FALSE(box.Open);
}

TEST_F(Application_, TheResponderChoosesTheAnswer) {
  headless->Responder = [](const THeadlessBox& box) {
    EXPECT_TRUE(box.Open);
    return IDCANCEL;
  };
  EXPECT_EQ(app->MessageBox("Flash Range Invalid", "Exit!", MB_OKCANCEL), IDCANCEL);
  EXPECT_EQ(headless->Boxes()[0].Result, IDCANCEL);
  EXPECT_EQ(headless->Boxes()[0].Icon, 0u);
}

TEST_F(Application_, AnAnswerThatIsNotAButtonOfTheBoxRaises) {
  headless->Responder = [](const THeadlessBox&) { return IDCANCEL; };
  EXPECT_THROW(app->MessageBox("Please confirm your device connection and power!", "Error",
                               MB_OK | MB_ICONERROR),
               EInvalidOperation);
}

TEST_F(Application_, ShowMessageIsCaptionedWithTheTitle) {
  app->Title = "Varsen Q317 generate SD environment tool";
  ShowMessage("Please select the disk of your SD card.");
  ASSERT_EQ(headless->Boxes().size(), 1u);
  EXPECT_EQ(headless->Boxes()[0].Kind, TBoxKind::ShowMessage);
  EXPECT_EQ(headless->Boxes()[0].Caption, "Varsen Q317 generate SD environment tool");
  EXPECT_EQ(headless->Boxes()[0].Buttons, static_cast<UINT>(MB_OK));
  EXPECT_EQ(headless->TaskBarTitle(), "Varsen Q317 generate SD environment tool");
}

struct ThrownCase {
  const char* Name;
  std::function<void()> Throw;
  const char* Shown;
};

class ExceptionBox : public HeadlessAppTest, public ::testing::WithParamInterface<ThrownCase> {};

TEST_P(ExceptionBox, HandleExceptionShowsTheStandardBox) {
  app->Title = "KORVEL AIS Class B Firmware Update";
  try {
    GetParam().Throw();
  } catch (...) {
    app->HandleException(nullptr);
  }
  ASSERT_EQ(headless->Boxes().size(), 1u);
  const THeadlessBox& box = headless->Boxes()[0];
  EXPECT_EQ(box.Kind, TBoxKind::Exception);
  EXPECT_EQ(box.Text, GetParam().Shown);
  EXPECT_EQ(box.Caption, "KORVEL AIS Class B Firmware Update");
  EXPECT_EQ(box.Icon, static_cast<UINT>(MB_ICONERROR));
}

INSTANTIATE_TEST_SUITE_P(
    Application, ExceptionBox,
    ::testing::Values(
        ThrownCase{"LibraryException", [] { throw Exception("Port not open (Error: -1)"); },
                   "Port not open (Error: -1)"},
        ThrownCase{"DerivedException", [] { throw EConvertError("bad"); }, "bad"},
        ThrownCase{"StandardException", [] { throw std::runtime_error("no memory left"); },
                   "no memory left"},
        ThrownCase{"AnyOtherObject", [] { throw 42; }, ""}),
    [](const ::testing::TestParamInfo<ThrownCase>& info) { return info.param.Name; });

TEST_F(Application_, AnExceptionFromAPostedCallIsShownAndTheLoopGoesOn) {
  bool later = false;
  app->Post([] { throw Exception("from the loop"); });
  app->Post([&] { later = true; });
  app->ProcessMessages();
  EXPECT_TRUE(later);
  ASSERT_EQ(headless->Boxes().size(), 1u);
  EXPECT_EQ(headless->Boxes()[0].Text, "from the loop");
}

TEST_F(Application_, ANestedLoopInAPostedCallServesTheCallsQueuedBehindIt) {
  // As a handler that opens a box does while the hand-overs of other ports wait behind it.
  std::vector<String> order;
  app->Post([&] {
    order.push_back("first");
    app->ProcessMessages();
    order.push_back("first returns");
  });
  app->Post([&] { order.push_back("second"); });
  app->Post([&] { order.push_back("third"); });
  app->ProcessMessages();
  EXPECT_EQ(order, (std::vector<String>{"first", "second", "third", "first returns"}));
  app->ProcessMessages();
  EXPECT_EQ(order.size(), 4u) << "no call runs twice";
}

TEST_F(Application_, PostFromAnotherThreadWakesALoopThatSleepsWithoutDeadline) {
  // The loop's only other way out is this timer, long after the post.
  TTimer guard(app.get());
  guard.Interval = kPatienceMs;
  guard.OnTimer = [this](TObject*) { headless->Quit(); };
  bool ran = false;
  std::thread poster([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    app->Post([&] {
      ran = true;
      headless->Quit();
    });
  });
  const auto start = std::chrono::steady_clock::now();
  headless->Run();
  poster.join();
  EXPECT_TRUE(ran);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kPatienceMs / 2));
}

TEST_F(Application_, PostFromAnotherThreadWakesTheLoopAndRunsOnTheMainThread) {
  std::thread::id ranOn;
  std::thread poster([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    app->Post([&] { ranOn = std::this_thread::get_id(); });
  });
  const bool ran = headless->RunUntil([&] { return ranOn != std::thread::id(); }, kPatienceMs);
  poster.join();
  ASSERT_TRUE(ran);
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

// A worker that hands one call to the main thread.
class TOneHandOver : public TThread {
 public:
  explicit TOneHandOver(std::function<void()> call) : TThread(true), call_(std::move(call)) {}
  ~TOneHandOver() override { TerminateAndWait(); }

 protected:
  void Execute() override { Synchronize(call_); }

 private:
  std::function<void()> call_;
};

TEST_F(Application_, ABoxThatStaysOpenServesTimersAndHandOvers) {
  auto* timer = new TTimer(app.get());
  int ticks = 0;
  timer->Interval = 5;
  timer->OnTimer = [&](TObject*) { ++ticks; };
  bool handedOver = false;
  TOneHandOver worker([&] { handedOver = true; });
  headless->Responder = [&](const THeadlessBox& box) {
    worker.Start();
    const bool served = headless->RunUntil([&] { return ticks >= 3 && handedOver; }, kPatienceMs);
    EXPECT_TRUE(served);
    EXPECT_TRUE(box.Open);
    return IDOK;
  };
  EXPECT_EQ(app->MessageBox("Flash Range Invalid", "Exit!", MB_OK), IDOK);
  EXPECT_TRUE(handedOver);
  EXPECT_GE(ticks, 3);
}

TEST_F(Application_, ShellOpenIsRecorded) {
  EXPECT_TRUE(app->ShellOpen("https://www.korvel.example/contact"));
  EXPECT_EQ(headless->OpenedDocuments(), std::vector<String>{"https://www.korvel.example/contact"});
}

TEST_F(Application_, OnlyOneApplicationAtATime) {
  EXPECT_EQ(Application, app.get());
  EXPECT_THROW(TApplication second, EInvalidOperation);
  EXPECT_EQ(Application, app.get());
}

// Notes when it is freed, and what the form reference held while its constructor ran.
class TTestForm : public TForm {
 public:
  explicit TTestForm(TComponent* owner) : TForm(owner) {
    builtAs = referenceToWatch != nullptr ? *referenceToWatch : nullptr;
  }
  ~TTestForm() override {
    if (freed != nullptr) *freed = true;
  }

  static TTestForm** referenceToWatch;
  TTestForm* builtAs = nullptr;
  bool* freed = nullptr;
};

TTestForm** TTestForm::referenceToWatch = nullptr;

class Forms : public HeadlessAppTest {
 protected:
  Forms() {
    TTestForm::referenceToWatch = &FormMain;
    app->CreateForm(FormMain);
    FormMain->freed = &mainFreed;
  }
  ~Forms() override { TTestForm::referenceToWatch = nullptr; }

  TTestForm* FormMain = nullptr;
  bool mainFreed = false;
};

TEST_F(Forms, TheReferenceNamesTheFormWhileItIsBuilt) {
  EXPECT_EQ(FormMain->builtAs, FormMain);
  EXPECT_EQ(FormMain->Owner, app.get());
}

TEST_F(Forms, TheFirstFormCreatedIsTheMainForm) {
  TTestForm* second = nullptr;
  app->CreateForm(second);
  EXPECT_EQ(app->MainForm, FormMain);
  EXPECT_NE(second, FormMain);
}

TEST_F(Forms, OnCreateFiresAfterTheConstructorUnlessTheFormFiresItItself) {
  struct TLateForm : TForm {
    explicit TLateForm(TComponent* owner) : TForm(owner) {
      OnCreate = [this](TObject*) { createdWithCaption = Caption; };
      Caption = "built";
    }
    String createdWithCaption = "none";
  };
  TLateForm* late = nullptr;
  app->CreateForm(late);
  EXPECT_EQ(late->createdWithCaption, "built");

  struct TEarlyForm : TForm {
    explicit TEarlyForm(TComponent* owner) : TForm(owner) {
      OldCreateOrder = true;
      OnCreate = [this](TObject*) { ++fired; };
      DoCreate();
      Caption = "built";
    }
    int fired = 0;
  };
  TEarlyForm* early = nullptr;
  app->CreateForm(early);
  EXPECT_EQ(early->fired, 1);
}

TEST_F(Forms, FurtherArgumentsReachTheConstructorOfTheForm) {
  struct TNamedForm : TForm {
    TNamedForm(TComponent* owner, const String& name, int number) : TForm(owner) {
      Caption = Format("%s %d", name, number);
    }
  };
  TNamedForm* form = nullptr;
  app->CreateForm(form, String("COM"), 5);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(String(form->Caption), "COM 5");
  EXPECT_EQ(form->Owner, app.get());
}

TEST_F(Forms, AnExceptionInOnCreateIsShownAndTheFormIsBuiltAnyway) {
  struct TFailingForm : TForm {
    explicit TFailingForm(TComponent* owner) : TForm(owner) {
      OnCreate = [](TObject*) { throw Exception("no notification"); };
    }
  };
  TFailingForm* form = nullptr;
  app->CreateForm(form);
  ASSERT_NE(form, nullptr);
  ASSERT_EQ(headless->Boxes().size(), 1u);
  EXPECT_EQ(headless->Boxes()[0].Text, "no notification");
}

TEST_F(Forms, RunShowsTheMainFormAndCloseWithCaFreeEndsIt) {
  int asked = 0;
  FormMain->OnClose = [&](TObject* sender, TCloseAction& action) {
    EXPECT_EQ(sender, FormMain);
    ++asked;
    const int answer = app->MessageBox("Are you sure to exit?", "Exit!", MB_OKCANCEL | MB_ICONWARNING);
    action = answer == IDOK ? caFree : caNone;
  };
  int answers = 0;
  headless->Responder = [&](const THeadlessBox&) { return ++answers == 1 ? IDCANCEL : IDOK; };
  bool stillOpenAfterCancel = false;
  app->Post([&] {
    FormMain->Close();
    stillOpenAfterCancel = FormMain->Visible && !app->Terminated;
    FormMain->Close();
  });
  app->Run();
  EXPECT_TRUE(stillOpenAfterCancel);
  EXPECT_EQ(asked, 2);
  EXPECT_TRUE(app->Terminated);
  EXPECT_FALSE(mainFreed) << "the application frees it when it ends";
  app.reset();
  EXPECT_TRUE(mainFreed);
}

TEST_F(Forms, TerminateBeforeRunMakesRunReturnAtOnce) {
  app->Terminate();
  app->Run();
  EXPECT_TRUE(FormMain->Visible);
}

TEST_F(Forms, ASecondFormClosedWithCaFreeIsFreedAfterTheEvent) {
  TTestForm* second = nullptr;
  app->CreateForm(second);
  bool freed = false;
  second->freed = &freed;
  second->OnClose = [](TObject*, TCloseAction& action) { action = caFree; };
  second->Show();
  second->Close();
  EXPECT_FALSE(freed);
  app->ProcessMessages();
  EXPECT_TRUE(freed);
  EXPECT_EQ(app->ComponentCount, 1);
  EXPECT_FALSE(app->Terminated);
}

TEST_F(Forms, ASecondFormIsHiddenByDefault) {
  TTestForm* second = nullptr;
  app->CreateForm(second);
  second->Show();
  second->Close();
  EXPECT_FALSE(second->Visible);
  EXPECT_FALSE(app->Terminated);
}

TEST_F(Forms, TheApplicationFreesWhatItOwnsAndLeavesNoApplicationBehind) {
  bool componentFreed = false;
  struct TWatched : TComponent {
    TWatched(TComponent* owner, bool& flag) : TComponent(owner), freed(flag) {}
    ~TWatched() override { freed = true; }
    bool& freed;
  };
  new TWatched(app.get(), componentFreed);
  app.reset();
  EXPECT_TRUE(mainFreed);
  EXPECT_TRUE(componentFreed);
  EXPECT_EQ(Application, nullptr);
}

}  // namespace

/*
 * A 250 ms timer drives a small state machine that presses the form's buttons and reads the
 * resulting page or button state to choose what follows. Wait sets the next phase and refills the
 * countdown that Tick must drain before Step runs again. End is the one way out: it logs the
 * reason, stops the timer and terminates the application.
 */
#include "tests/e2e/DemoDriver.h"

#include "platform/vcl/Forms.h"

namespace e2e {
namespace {

// A caption as one line: the package's version keeps the line end of its index.
String OneLine(String text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace

TDemoDriver::TDemoDriver(TFormMain& form, std::ostream& log, unsigned pauseMs)
    : form_(form),
      log_(log),
      pauseTicks_(pauseMs / kTickMs),
      timer_(std::make_unique<TTimer>(nullptr)),
      ticksLeft_(pauseTicks_) {
  timer_->Interval = kTickMs;
  timer_->OnTimer = Method(this, &TDemoDriver::Tick);
}

void TDemoDriver::Tick(TObject*) {
  // A tick that arrives while a press is still running leaves before the countdown, so it neither
  // shortens the next pause nor presses twice.
  if (pressing_ || Ended()) return;
  // With 2000 ms, 2000 / 250 = 8 ticks only count down and the ninth acts.
  if (ticksLeft_ > 0) {
    --ticksLeft_;
    return;
  }
  pressing_ = true;
  Step();
  pressing_ = false;
}

void TDemoDriver::Step() {
  switch (phase_) {
    case Phase::Start:
      if (!form_.SpeedButtonStart->Enabled) return End("Start is disabled: there is no firmware package");
      log_ << "demo: pressing Start: the upgrader searches every serial port for the unit" << std::endl;
      form_.SpeedButtonStart->Click();
      if (form_.PageIndex != 1) return End("the search found no unit");
      return Wait(Phase::Question);
    case Phase::Question:
      log_ << "demo: pressing Yes: the unit has " << OneLine(form_.LabelFrmVerOriginal1->Caption)
           << ", the package " << OneLine(form_.LabelFrmVerNew1->Caption) << std::endl;
      form_.SpeedButtonFrmVerWantToContinueYes->Click();
      // Set without Wait, so ticksLeft_ stays 0 and each following tick checks the upgrade.
      phase_ = Phase::Upgrading;
      return;
    case Phase::Upgrading:
      if (form_.PageIndex == 0) return End("the upgrade failed");
      if (!form_.SpeedButtonFrmUpgFinish->Enabled) return;
      upgraded_ = true;
      log_ << "demo: the upgrade is done: " << OneLine(form_.StaticTextFrmUpgMessage2->Caption)
           << std::endl;
      return Wait(Phase::Finish);
    case Phase::Finish:
      log_ << "demo: pressing Finish: back to the Start page" << std::endl;
      form_.SpeedButtonFrmUpgFinish->Click();
      return Wait(Phase::Closing);
    // A separate phase keeps the Start page in view for one more pause.
    case Phase::Closing:
      return End("the whole upgrade was shown");
    case Phase::Ended:
      return;
  }
}

void TDemoDriver::Wait(Phase next) {
  phase_ = next;
  ticksLeft_ = pauseTicks_;
}

void TDemoDriver::End(const char* why) {
  log_ << "demo: closing the window: " << why << std::endl;
  phase_ = Phase::Ended;
  timer_->Enabled = false;
  Application->Terminate();
}

}  // namespace e2e

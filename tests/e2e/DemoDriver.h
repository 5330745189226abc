// The upgrader's window pressing its own buttons, so that a visitor can watch a whole upgrade
// (scripts/demo --auto): Start, Yes and Finish, each after a pause in which its page can be
// seen, pressed through the class library as the end-to-end suites press them. Once the
// wizard is back at its Start page, or when it cannot go on, it ends the program. The shipped
// upgrader stays as it is: this drives its window from outside, in a program of the tests.
#pragma once

#include <memory>
#include <ostream>

#include "platform/vcl/ExtCtrls.h"
#include "wizard/MainForm.h"

namespace e2e {

class TDemoDriver {
 public:
  // Drives `form` from now on, writing one line to `log` for each press. The pause before each
  // press lasts `pauseMs` on the backend's clock.
  TDemoDriver(TFormMain& form, std::ostream& log, unsigned pauseMs = 2000);
  TDemoDriver(const TDemoDriver&) = delete;
  TDemoDriver& operator=(const TDemoDriver&) = delete;

  // Whether it has ended the program.
  bool Ended() const { return phase_ == Phase::Ended; }
  // Whether the upgrade got to its Finish.
  bool Upgraded() const { return upgraded_; }

 private:
  enum class Phase { Start, Question, Upgrading, Finish, Closing, Ended };

  void Tick(TObject* Sender);
  void Step();
  void Wait(Phase next);
  void End(const char* why);

  static constexpr unsigned kTickMs = 250;

  TFormMain& form_;
  std::ostream& log_;
  unsigned pauseTicks_;
  std::unique_ptr<TTimer> timer_;
  Phase phase_ = Phase::Start;
  unsigned ticksLeft_;
  // A press runs its handler to its end, which may show a box whose loop runs this timer too.
  bool pressing_ = false;
  bool upgraded_ = false;
};

}  // namespace e2e

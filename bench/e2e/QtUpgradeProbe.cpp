// upgrader_qt_upgrade_probe FOLDER: the upgrader's window on the Qt backend, made from the
// program folder FOLDER, upgrades the unit it finds with its buttons pressed as a user would:
// Start, Yes, and Finish once it is enabled. Exit status 0 when Finish was pressed, 1 when the
// wizard went back to Start without it. Started by e2e_upgrade_bench memory.
#include <cstdio>
#include <memory>

#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/qt/QtBackend.h"
#include "wizard/MainForm.h"
#include "wizard/UpgraderMain.h"

namespace {

// Presses the next button the wizard waits for; a user's pace is far slower than its ticks.
class TUser {
 public:
  explicit TUser(TFormMain& form) : form_(form), ticks_(&form) {
    ticks_.Interval = 100;
    ticks_.OnTimer = [this](TObject*) { Step(); };
  }
  int Status() const { return finished_ ? 0 : 1; }

 private:
  void Step() {
    if (form_.SpeedButtonFrmUpgFinish->Enabled) {
      finished_ = true;
      form_.SpeedButtonFrmUpgFinish->Click();
      Application->Terminate();
    } else if (form_.PageIndex == 1) {
      form_.SpeedButtonFrmVerWantToContinueYes->Click();
    } else if (form_.PageIndex == 0 && !started_) {
      started_ = true;
      form_.SpeedButtonStart->Click();
    } else if (form_.PageIndex == 0) {
      Application->Terminate();
    }
  }

  TFormMain& form_;
  TTimer ticks_;
  bool started_ = false;
  bool finished_ = false;
};

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fputs("Usage: upgrader_qt_upgrade_probe FOLDER\n", stderr);
    return 2;
  }
  int status = 1;
  {
    TApplication application(std::make_unique<TQtBackend>());
    application.Title = kUpgraderTitle;
    application.CreateForm(FormMain, String(argv[1]) + "/");
    TUser user(*FormMain);
    application.Run();
    status = user.Status();
  }
  FormMain = nullptr;
  return status;
}

// upgrader-demo: the upgrader's window on the desktop, pressing its own buttons (DemoDriver.h)
// for scripts/demo --auto. Exit status 0 when the upgrade got to its Finish, 1 otherwise.
#include <iostream>

#include "platform/vcl/DesktopBackend.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/SysUtils.h"
#include "tests/e2e/DemoDriver.h"
#include "wizard/MainForm.h"
#include "wizard/UpgraderMain.h"

int main() {
  bool upgraded = false;
  {
    TApplication application(MakeDesktopBackend(kDesktopIdentity));
    try {
      Application->Initialize();
      Application->Title = kUpgraderTitle;
      Application->CreateForm(FormMain);
      e2e::TDemoDriver driver(*FormMain, std::cout);
      Application->Run();
      upgraded = driver.Upgraded();
    } catch (const Exception& error) {
      Application->ShowException(error);
    }
  }
  FormMain = nullptr;
  return upgraded ? 0 : 1;
}

// The entry of sdprep: its window drawn by the desktop backend (Win32 or Qt).
#include <exception>
#include <memory>

#include "platform/vcl/DesktopBackend.h"
#include "platform/vcl/Forms.h"
#include "sdprep/Unit1.h"

int main() {
  TApplication application(MakeDesktopBackend(kDesktopIdentity));
  TForm1* Form1 = nullptr;
  try {
    Application->Initialize();
    Application->Title = kSdprepTitle;
    Application->CreateForm(Form1);
    Application->Run();
  } catch (const std::exception& error) {
    Application->ShowException(error);
  }
  return 0;
}

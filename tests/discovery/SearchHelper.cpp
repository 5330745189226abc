// Runs the upgrader window's search once on the headless backend, with the program folder given
// as its argument, and writes the lines of the window's log pane on standard output. For tests
// that need the search run by another user. Exit status: 0 a unit answered, 1 none did.
#include <cstdio>
#include <memory>

#include "platform/vcl/Forms.h"
#include "platform/vcl/headless/HeadlessBackend.h"
#include "wizard/MainForm.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  TApplication application(std::make_unique<THeadlessBackend>());
  TFormMain* form = TObject::Create<TFormMain>(&application, String(argv[1]));
  form->SearchDevice();
  for (int i = 0; i < form->Memo1->Lines->Count; ++i) {
    std::printf("%s\n", form->Memo1->Lines->Strings(i).c_str());
  }
  return form->CandidateCount > 0 ? 0 : 1;
}

// Telling the user of the window what to do about a port.
#include <iostream>

#include "wizard/MainForm.h"

void TFormMain::AdviseOnPort(const String& Line) {
  std::cerr << Line << "\n";
  Memo1->Lines->Add(Line);
  SearchAdvice.push_back(Line);
}

#include "discovery/UserAdvice.h"

#include <iostream>

namespace discovery {

void TellUser(TMemo& logPane, const std::string& line) {
  std::cerr << line << "\n";
  logPane.Lines->Add(line);
}

}  // namespace discovery

// The terminal backend as upgrader-cli uses it: every box is first shown to OnBox, which may
// answer it at once (a batch answers every box so, so that none holds back the others);
// without an answer the box goes to the prompt as usual.
#pragma once

#include <functional>
#include <optional>

#include "platform/vcl/terminal/TerminalBackend.h"

class TCliTerminal : public TTerminalBackend {
 public:
  using TTerminalBackend::TTerminalBackend;

  std::function<std::optional<int>(const TMessageBoxRequest& Box)> OnBox;

  int ShowBox(const TMessageBoxRequest& Box) override {
    if (OnBox) {
      if (const std::optional<int> answer = OnBox(Box)) return *answer;
    }
    return TTerminalBackend::ShowBox(Box);
  }
};

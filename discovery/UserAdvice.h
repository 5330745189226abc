// Telling the user of the window what to do about a port.
#pragma once

#include <string>

#include "platform/vcl/StdCtrls.h"

namespace discovery {

// Writes the line on standard error and adds it to the window's log pane.
void TellUser(TMemo& logPane, const std::string& line);

}  // namespace discovery

// Opening a web page with the desktop's URL handler, xdg-open. Only web addresses are handed
// over: whatever else a document name holds could make the handler run a program or open a
// local file.
#pragma once

#include "platform/vcl/System.h"

// Starts xdg-open for an address that passes IsWebPageAddress (platform/vcl/WebAddress.h),
// without a shell, the address unchanged as its one argument, and does not wait for it. False,
// with nothing started, for anything else or when xdg-open cannot be started.
bool OpenWebAddress(const String& Address);

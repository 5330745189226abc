// The entry of upgrader: its window drawn by the desktop backend (Win32 or Qt).
#include "platform/vcl/DesktopBackend.h"
#include "wizard/UpgraderMain.h"

int main() { return UpgraderMain(MakeDesktopBackend(kDesktopIdentity)); }

// The backend that draws real windows on this platform: native Win32 controls on Windows,
// Qt 6 Widgets elsewhere. Programs link kit_vcl_desktop and start their application with it.
#pragma once

#include <memory>
#include <string_view>

#include "platform/vcl/Backend.h"

// What the desktop knows a program by. On Linux its windows carry the name of its desktop entry
// (without ".desktop") as their application id (Wayland) and WM_CLASS (X11), so that the desktop
// groups them under that entry, and show the icon. Windows takes the icon from the program
// file's resources instead, and groups its windows by the program file.
struct TDesktopIdentity {
  const char* DesktopEntry;  // "com.korvel.upgrader"
  std::string_view IconSvg;
};

// Every windowed program's own, made by kit_add_desktop_program from its DESKTOP_ENTRY and the
// kit's icon (packaging/desktop/korvel-service-kit.svg).
extern const TDesktopIdentity kDesktopIdentity;

std::unique_ptr<TBackend> MakeDesktopBackend(const TDesktopIdentity& Program);

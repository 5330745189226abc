#include "platform/vcl/DesktopBackend.h"
#include "platform/vcl/qt/QtBackend.h"

std::unique_ptr<TBackend> MakeDesktopBackend(const TDesktopIdentity& Program) {
  return std::make_unique<TQtBackend>(Program);
}

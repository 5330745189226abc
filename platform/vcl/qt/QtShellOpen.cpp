#include "platform/vcl/qt/QtShellOpen.h"

#include <QProcess>
#include <QtGlobal>

#include "platform/vcl/WebAddress.h"
#include "platform/vcl/qt/QtText.h"

bool OpenWebAddress(const String& Address) {
  // The address itself stays out of the message: it may carry a secret in its query.
  if (!IsWebPageAddress(Address)) {
    qWarning("Not opened: the address is not an http or https web address");
    return false;
  }
  // The rule leaves no blank, quote or control character in it: it goes as it is.
  if (!QProcess::startDetached(QStringLiteral("xdg-open"), {ToQString(Address)})) {
    qWarning("Not opened: the desktop's URL handler xdg-open could not be started");
    return false;
  }
  return true;
}

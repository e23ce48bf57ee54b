// Documents and addresses opened through the desktop (after the shell's own checks).
#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>

#include "platform/kernel/shell.h"
#include "platform/qt/shellopen.h"

namespace qv::qt::detail {

void InstallShellOpen() {
  qv::SetShellOpenHandler([](const std::string &target) {
    QString t = QString::fromStdString(target);
    QUrl url = t.startsWith(QLatin1Char('/')) ? QUrl::fromLocalFile(t) : QUrl(t);
    return url.isValid() && QDesktopServices::openUrl(url);
  });
}

void RemoveShellOpen() { qv::SetShellOpenHandler(nullptr); }

}  // namespace qv::qt::detail

// The notification area's icons in the desktop's tray (QSystemTrayIcon), where one exists.
#include <QtCore/QTimer>
#include <QtGui/QIcon>
#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <QtWidgets/QApplication>
#include <QtWidgets/QSystemTrayIcon>
#include <map>

#include "platform/qt/internal.h"
#include "platform/win/tray.h"
#include "platform/win/win.h"

namespace qv::qt::detail {

namespace {

// How long a balloon shows before it times out.
constexpr int kBalloonMs = 10000;

// The desktop objects of one icon, owned by TrayHost. The serial is that of the last balloon
// shown; it starts at 0, so a record whose serial is still 0 shows none.
struct Shown {
  QSystemTrayIcon *icon = nullptr;
  QTimer *timeout = nullptr;
  unsigned balloonSerial = 0;
};

// Mirrors the icon records as QSystemTrayIcon objects, keyed by window and id, and turns Qt's
// signals back into tray messages.
class TrayHost : public qv::win::ITrayHost {
 public:
  void IconChanged(const qv::win::TrayIconRecord &r) override {
    // The record is captured by copy, so the work doesn't depend on the caller's reference.
    RunOnDesktop([this, r] { Update(r); });
  }
  void IconRemoved(HWND hwnd, UINT id) override {
    RunOnDesktop([this, hwnd, id] {
      auto it = icons_.find({hwnd, id});
      // Removing an unknown icon does nothing.
      if (it == icons_.end()) return;
      delete it->second.icon;
      // Deleting the timer also drops a pending timeout, so no balloon message follows the
      // removal.
      delete it->second.timeout;
      icons_.erase(it);
    });
  }
  ~TrayHost() override {
    for (auto &kv : icons_) {
      delete kv.second.icon;
      delete kv.second.timeout;
    }
  }

 private:
  void Update(const qv::win::TrayIconRecord &r) {
    auto key = std::make_pair(r.hwnd, r.id);
    Shown &s = icons_[key];
    // A null icon marks an entry that operator[] has just made. Signals are connected only here;
    // connecting on each update would send every click several times.
    if (!s.icon) {
      s.icon = new QSystemTrayIcon;
      s.timeout = new QTimer;
      s.timeout->setSingleShot(true);
      // The handlers outlive the record, so they keep their own copies of window and id.
      HWND hwnd = r.hwnd;
      UINT id = r.id;
      QObject::connect(s.icon, &QSystemTrayIcon::activated,
                       [hwnd, id](QSystemTrayIcon::ActivationReason why) {
                         // Qt reports one activation where a window expects button messages, so a
                         // click becomes a down and up pair. A plain left click takes the default
                         // case.
                         switch (why) {
                           case QSystemTrayIcon::Context:
                             qv::win::TrayNotify(hwnd, id, WM_RBUTTONDOWN);
                             qv::win::TrayNotify(hwnd, id, WM_RBUTTONUP);
                             break;
                           case QSystemTrayIcon::DoubleClick:
                             qv::win::TrayNotify(hwnd, id, WM_LBUTTONDBLCLK);
                             break;
                           case QSystemTrayIcon::MiddleClick:
                             qv::win::TrayNotify(hwnd, id, WM_MBUTTONDOWN);
                             qv::win::TrayNotify(hwnd, id, WM_MBUTTONUP);
                             break;
                           default:
                             qv::win::TrayNotify(hwnd, id, WM_LBUTTONDOWN);
                             qv::win::TrayNotify(hwnd, id, WM_LBUTTONUP);
                             break;
                         }
                       });
      QTimer *timeout = s.timeout;
      QObject::connect(s.icon, &QSystemTrayIcon::messageClicked, [hwnd, id, timeout] {
        // A clicked balloon must not report a timeout as well.
        timeout->stop();
        qv::win::TrayNotify(hwnd, id, NIN_BALLOONUSERCLICK);
      });
      QObject::connect(s.timeout, &QTimer::timeout,
                       [hwnd, id] { qv::win::TrayNotify(hwnd, id, NIN_BALLOONTIMEOUT); });
    }
    QImage img = IconImage(r.icon);
    s.icon->setIcon(img.isNull() ? QIcon() : QIcon(QPixmap::fromImage(img)));
    s.icon->setToolTip(QString::fromStdU16String(r.tip));
    s.icon->show();
    // Only a new serial shows a balloon, so changing the tip or picture doesn't repeat the old
    // one.
    if (r.balloonSerial != s.balloonSerial) {
      s.balloonSerial = r.balloonSerial;
      QSystemTrayIcon::MessageIcon kind = QSystemTrayIcon::NoIcon;
      // The low four bits hold the balloon's kind and the rest are options: 0x11 gives 1,
      // NIIF_INFO.
      switch (r.balloonFlags & 0x0F) {
        case NIIF_INFO:
          kind = QSystemTrayIcon::Information;
          break;
        case NIIF_WARNING:
          kind = QSystemTrayIcon::Warning;
          break;
        case NIIF_ERROR:
          kind = QSystemTrayIcon::Critical;
          break;
        default:
          break;
      }
      s.icon->showMessage(QString::fromStdU16String(r.balloonTitle),
                          QString::fromStdU16String(r.balloonText), kind, kBalloonMs);
      // Qt has no signal for a balloon that times out, so this timer stands for it. Starting it
      // again gives a following balloon its full time.
      s.timeout->start(kBalloonMs);
    }
  }

  std::map<std::pair<HWND, UINT>, Shown> icons_;
};

TrayHost *g_host = nullptr;

}  // namespace

void InstallTrayHost() {
  // A tray needs the widgets' application; without one the icons stay a headless record.
  if (g_host || !qobject_cast<QApplication *>(QCoreApplication::instance()) ||
      !QSystemTrayIcon::isSystemTrayAvailable())
    return;
  g_host = new TrayHost;
  qv::win::SetTrayHost(g_host);
  // Replays icons that were added before the host was there.
  for (auto &r : qv::win::TrayIcons()) g_host->IconChanged(r);
}

void RemoveTrayHost() {
  if (!g_host) return;
  // The host is unregistered before it is deleted, so that no change is sent to a dead object.
  qv::win::SetTrayHost(nullptr);
  delete g_host;
  g_host = nullptr;
}

}  // namespace qv::qt::detail

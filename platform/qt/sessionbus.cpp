// The desktop's session bus where none can be reached: Qt asks it for the tray, the
// accessibility bridge and the platform theme. With no address in the environment, the bus
// library starts a helper to launch a bus (autolaunch): it forks, and reads the child's pipe
// with no time limit, on the way to the first window.
#include <QtDBus/QDBusConnection>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <string>

#include "platform/kernel/environment.h"
#include "platform/qt/internal.h"

namespace qv::qt::detail {

namespace {

constexpr const char *kAddressVariable = "DBUS_SESSION_BUS_ADDRESS";
// Not an address the bus library can parse: it fails at once, and starts nothing.
constexpr const char *kNoBusAddress = "disabled:";

}  // namespace

bool SessionBusReachable() {
  if (!qv::EnvValue(kAddressVariable).value_or("").empty()) return true;
  // The per-user bus's socket, where the bus library looks when no address is set.
  const std::string runtime = qv::EnvValue("XDG_RUNTIME_DIR").value_or("");
  if (runtime.empty()) return false;
  struct stat st;
  std::string socket = runtime + "/bus";
  return stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == getuid();
}

NoSessionBusLaunch::NoSessionBusLaunch() : pinned_(!SessionBusReachable()) {
  if (!pinned_) return;
  // Set but empty is kept as such.
  wasEmpty_ = qv::EnvValue(kAddressVariable).has_value();
  qputenv(kAddressVariable, kNoBusAddress);
}

void NoSessionBusLaunch::ApplicationMade() {
  if (!pinned_) return;
  // Qt keeps the process's first session connection, failed or not, for every later ask.
  QDBusConnection::sessionBus();
  Restore();
}

void NoSessionBusLaunch::Restore() {
  if (!pinned_) return;
  pinned_ = false;
  // Programs started from here find the environment as it was. Qt's threads run by now and
  // read the environment under its lock: the platform's change takes that lock, and the one
  // a copy for a spawned program takes.
  SetEnvironmentVariableW(u"DBUS_SESSION_BUS_ADDRESS", wasEmpty_ ? u"" : nullptr);
}

NoSessionBusLaunch::~NoSessionBusLaunch() { Restore(); }

}  // namespace qv::qt::detail

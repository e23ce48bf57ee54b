/*
 * Appends entries to a log file private to the account and keeps older logs by renaming them. The
 * first entry goes through OpenLocked, which checks the folder, shifts the numbered files and
 * starts a new one. The resulting path stays in g_path, and WritePackageLog reopens the file by
 * that path for each entry. An empty g_path after an attempt means there is no log, and entries
 * then end in ReportOnce. OpenLocked and ReportOnce expect the caller to hold g_lock.
 */
#include "utility/system/packagelog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>

#include "platform/kernel/diagnostics.h"
#include "platform/kernel/environment.h"
#include "platform/kernel/folders.h"
#include "platform/kernel/systime.h"

namespace Util {

namespace {

constexpr DWORD kOpenFailedEvent = 0xC0020100;

std::mutex g_lock;
// Set after the first attempt even if it failed, so later entries neither rotate again nor retry.
bool g_opened = false;
bool g_reported = false;
std::string g_path;

std::string LogPath(int number) {
  return PackageLogFolder() + "/ZELPakLog" + (number ? std::to_string(number) : "") + ".txt";
}

// This account's, not a link, and closed to others.
bool Private(const struct stat &st) { return st.st_uid == ::getuid() && (st.st_mode & 077) == 0; }

bool UsableFolder(const std::string &folder) {
  std::error_code ignored;
  // An error here needs no check of its own: without the parent, the mkdir below fails.
  std::filesystem::create_directories(std::filesystem::path(folder).parent_path(), ignored);
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st {};
  // lstat looks at the name itself, so a link to a folder is refused.
  return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && Private(st);
}

void Put(std::string &bytes, const std::u16string &text) {
  // Low byte first on any machine: U+20AC becomes AC 20.
  for (char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
}

bool WriteAll(int fd, const std::string &bytes) {
  size_t off = 0;
  while (off < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + off, bytes.size() - off);
    // An interrupted write is repeated from the same offset, and a short one continues behind the
    // bytes already written.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    off += static_cast<size_t>(n);
  }
  return true;
}

std::u16string TwoDigits(int value) {
  // Keeps the last two decimal digits: for 2024, LineOf passes 20 and then 2024, giving "20" and
  // "24".
  return {static_cast<char16_t>(u'0' + value / 10 % 10), static_cast<char16_t>(u'0' + value % 10)};
}

std::u16string LineOf(int level, const ZEL::String &text) {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  std::u16string line = u"[" + TwoDigits(now.wDay) + u"/" + TwoDigits(now.wMonth) + u"/" +
                        TwoDigits(now.wYear / 100) + TwoDigits(now.wYear) + u", " +
                        TwoDigits(now.wHour) + u":" + TwoDigits(now.wMinute) + u"] ";
  switch (level) {
    case kPackageLogError:
      line += u"{**ERR**} ";
      break;
    case kPackageLogWarning:
      line += u"{Warning} ";
      break;
    case kPackageLogInfo:
      line += u"{ Info  } ";
      break;
    default:
      break;
  }
  return line + text.ToStdWString() + u"\r\n";
}

std::string OpenLocked() {
  const std::string folder = PackageLogFolder();
  if (!UsableFolder(folder)) return std::string();
  // Runs from the oldest down, so each target name has already been vacated; log 9 is overwritten.
  // Renaming a log that does not exist fails without effect.
  for (int n = 9; n >= 2; --n) std::rename(LogPath(n - 1).c_str(), LogPath(n).c_str());
  std::rename(LogPath(0).c_str(), LogPath(1).c_str());
  const std::string path = LogPath(0);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::string();
  WCHAR user[1025] = {};
  DWORD size = 1025;
  if (!GetUserNameW(user, &size)) user[0] = 0;
  std::string bytes = "\xFF\xFE";
  Put(bytes, u"Log file created by user: " + std::u16string(user) + u"\r\n");
  struct stat st {};
  // The mode passed to open applies only to a file it creates, so fchmod covers one that was
  // already there.
  const bool ok = ::fstat(fd, &st) == 0 && st.st_uid == ::getuid() && ::fchmod(fd, 0600) == 0 &&
                  WriteAll(fd, bytes);
  ::close(fd);
  return ok ? path : std::string();
}

void ReportOnce() {
  if (g_reported) return;
  g_reported = true;
  if (HANDLE source = RegisterEventSourceW(nullptr, u"MorvelanthicsPakLog")) {
    ReportEventW(source, EVENTLOG_ERROR_TYPE, 1, kOpenFailedEvent, nullptr, 0, 0, nullptr, nullptr);
    DeregisterEventSource(source);
  }
}

}  // namespace

std::string PackageLogFolder() { return qv::UserDataFolder() + "/ZELPackageLogFiles"; }

ZEL::String OpenPackageLog() {
  std::lock_guard lock(g_lock);
  g_path = OpenLocked();
  g_opened = true;
  return ZEL::String::FromUtf8(g_path);
}

void WritePackageLog(int level, const ZEL::String &text) {
  std::lock_guard lock(g_lock);
  if (!g_opened) {
    g_path = OpenLocked();
    g_opened = true;
  }
  const int fd =
      g_path.empty() ? -1 : ::open(g_path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
  struct stat st {};
  // The check is made on the open descriptor, so it concerns the very file that is written.
  // Without O_CREAT, a log deleted meanwhile is not made again.
  if (fd < 0 || ::fstat(fd, &st) != 0 || !Private(st)) {
    if (fd >= 0) ::close(fd);
    ReportOnce();
    return;
  }
  std::string bytes;
  Put(bytes, LineOf(level, text));
  WriteAll(fd, bytes);
  ::close(fd);
}

void ResetPackageLog() {
  std::lock_guard lock(g_lock);
  g_opened = g_reported = false;
  g_path.clear();
}

}  // namespace Util

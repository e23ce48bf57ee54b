/*
 * Opens web addresses, files and folders through the desktop, and answers the help, sound and
 * network-state calls. ShellExecuteW and HtmlHelpW turn the target into UTF-8, check it and pass
 * it to Open, which calls the installed handler or else starts xdg-open. That handler is the state
 * shared between calls, guarded by g_mu.
 */
#include "platform/kernel/shell.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <mutex>

#include "platform/base/utf16.h"
#include "platform/kernel/environment.h"

namespace {

std::mutex g_mu;
qv::ShellOpenHandler g_handler;

bool XdgOpen(const std::string &target) {
  std::string prog = "xdg-open";
  // argv needs writable char pointers, hence the local copies.
  std::string arg = target;
  char *argv[] = {prog.data(), arg.data(), nullptr};
  pid_t pid;
  if (qv::SpawnProgram(&pid, "xdg-open", nullptr, argv) != 0) return false;
  // xdg-open hands over to the desktop and returns; reap it without blocking the caller
  // for long.
  for (int i = 0; i < 200; ++i) {
    int status;
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    // With no child left to wait for, the exit status is unknown, so the start counts as success.
    if (r < 0) return true;
    // 200 rounds of 10 ms limit the wait to about two seconds.
    usleep(10000);
  }
  return true;  // still running: it started
}

bool Open(const std::string &target) {
  qv::ShellOpenHandler h;
  {
    // The handler is copied under the lock and called after its release, so it may itself call
    // SetShellOpenHandler without deadlock.
    std::lock_guard lk(g_mu);
    h = g_handler;
  }
  return h ? h(target) : XdgOpen(target);
}

bool IsWebAddress(const std::string &s) {
  auto starts = [&](const char *p) { return s.compare(0, std::strlen(p), p) == 0; };
  if (!(starts("http://") || starts("https://") || starts("HTTP://") || starts("HTTPS://")))
    return false;
  // No control characters or blanks: the address goes to another program as is.
  for (unsigned char c : s)
    if (c <= 0x20 || c == 0x7F) return false;
  return true;
}

HINSTANCE Result(int v) { return reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(v)); }

// An existing absolute path, or the error for ShellExecuteW.
int CheckPath(const std::string &p, bool wantDir) {
  if (p.empty() || p[0] != '/') return SE_ERR_FNF;
  struct stat st;
  if (stat(p.c_str(), &st) != 0) {
    auto slash = p.rfind('/');
    struct stat d;
    // For a missing "/a/b", the error is SE_ERR_PNF if "/a" is missing too, else SE_ERR_FNF; a
    // missing "/b" always gives SE_ERR_FNF.
    return slash > 0 && stat(p.substr(0, slash).c_str(), &d) != 0 ? SE_ERR_PNF : SE_ERR_FNF;
  }
  if (wantDir && !S_ISDIR(st.st_mode)) return SE_ERR_PNF;
  if (access(p.c_str(), R_OK) != 0) return SE_ERR_ACCESSDENIED;
  return 0;
}

}  // namespace

namespace qv {
void SetShellOpenHandler(ShellOpenHandler handler) {
  std::lock_guard lk(g_mu);
  g_handler = std::move(handler);
}
}  // namespace qv

HINSTANCE ShellExecuteW(HWND, LPCWSTR verb, LPCWSTR file, LPCWSTR params, LPCWSTR, INT) {
  if (!file || !*file) return Result(SE_ERR_FNF);
  std::u16string v = verb ? verb : u"";
  bool explore = qv::StrICmpAscii(v, u"explore") == 0;
  if (!v.empty() && qv::StrICmpAscii(v, u"open") != 0 && !explore) return Result(SE_ERR_NOASSOC);
  // Parameters would be handed to whatever opens the target; none are passed on.
  if (params && *params) return Result(SE_ERR_ACCESSDENIED);
  std::string target = qv::Utf16ToUtf8(file);
  // "explore" takes only a folder, so even a web address must pass the path check.
  if (!IsWebAddress(target) || explore) {
    if (int e = CheckPath(target, explore)) return Result(e);
  }
  // Win32 callers treat values above 32 as success, hence 42.
  return Open(target) ? Result(42) : Result(SE_ERR_NOASSOC);
}

HWND HtmlHelpW(HWND, LPCWSTR file, UINT command, DWORD_PTR) {
  if (command == HH_CLOSE_ALL || !file) return nullptr;
  if (command != HH_DISPLAY_TOPIC && command != HH_DISPLAY_TOC && command != HH_DISPLAY_INDEX)
    return nullptr;
  std::string path = qv::Utf16ToUtf8(file);
  auto sep = path.find("::");
  // A topic suffix is dropped: "/h/x.chm::/a.htm" opens "/h/x.chm".
  if (sep != std::string::npos) path.resize(sep);
  if (CheckPath(path, false) != 0) return nullptr;
  // The 1 only signals success; it is no real window.
  return Open(path) ? reinterpret_cast<HWND>(static_cast<uintptr_t>(1)) : nullptr;
}

BOOL PlaySoundW(LPCWSTR sound, HMODULE, DWORD flags) {
  if (!sound || (flags & SND_PURGE)) return TRUE;
  if (flags & SND_FILENAME) {
    struct stat st;
    // A file name is tested for existence only.
    return stat(qv::Utf16ToUtf8(sound).c_str(), &st) == 0 ? TRUE : FALSE;
  }
  return TRUE;
}

BOOL InternetGetConnectedState(LPDWORD flags, DWORD) {
  ifaddrs *list = nullptr;
  bool up = false;
  if (getifaddrs(&list) == 0) {
    for (ifaddrs *a = list; a; a = a->ifa_next) {
      // getifaddrs may list interfaces without an address, so the null test comes first.
      if (!a->ifa_addr || (a->ifa_flags & IFF_LOOPBACK) || !(a->ifa_flags & IFF_UP) ||
          !(a->ifa_flags & IFF_RUNNING))
        continue;
      if (a->ifa_addr->sa_family == AF_INET || a->ifa_addr->sa_family == AF_INET6) up = true;
    }
    freeifaddrs(list);
  }
  // A failed getifaddrs also reports offline.
  if (flags)
    *flags = up ? (INTERNET_CONNECTION_LAN | INTERNET_CONNECTION_CONFIGURED)
                : INTERNET_CONNECTION_OFFLINE;
  return up ? TRUE : FALSE;
}

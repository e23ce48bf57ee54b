#include "test_util.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "platform/gdi/objects.h"

namespace wintest {

std::string MessageName(UINT msg) {
  // clang-format off
#define N(m) {m, #m}
  static const std::map<UINT, const char *> names = {
      N(WM_CREATE), N(WM_DESTROY), N(WM_MOVE), N(WM_SIZE), N(WM_ACTIVATE), N(WM_SETFOCUS),
      N(WM_KILLFOCUS), N(WM_ENABLE), N(WM_PAINT), N(WM_CLOSE), N(WM_ERASEBKGND), N(WM_SHOWWINDOW),
      N(WM_ACTIVATEAPP), N(WM_SETCURSOR), N(WM_MOUSEACTIVATE), N(WM_CHILDACTIVATE),
      N(WM_GETMINMAXINFO), N(WM_WINDOWPOSCHANGING), N(WM_WINDOWPOSCHANGED), N(WM_NCCREATE),
      N(WM_NCDESTROY), N(WM_NCCALCSIZE), N(WM_NCHITTEST), N(WM_NCPAINT), N(WM_NCACTIVATE),
      N(WM_NCLBUTTONDOWN), N(WM_KEYDOWN), N(WM_KEYUP), N(WM_CHAR), N(WM_SYSKEYDOWN), N(WM_SYSKEYUP),
      N(WM_SYSCHAR), N(WM_SYSCOMMAND), N(WM_TIMER), N(WM_MOUSEMOVE), N(WM_LBUTTONDOWN),
      N(WM_LBUTTONUP), N(WM_LBUTTONDBLCLK), N(WM_RBUTTONDOWN), N(WM_PARENTNOTIFY), N(WM_SIZING),
      N(WM_CAPTURECHANGED), N(WM_MOVING), N(WM_ENTERSIZEMOVE), N(WM_EXITSIZEMOVE), N(WM_MOUSELEAVE),
      N(WM_MOUSEWHEEL), N(WM_CANCELMODE), N(WM_STYLECHANGING), N(WM_STYLECHANGED), N(WM_GETTEXT),
      N(WM_SETTEXT), N(WM_PRINTCLIENT), N(WM_CONTEXTMENU), N(WM_QUERYOPEN), N(WM_GETICON),
      N(WM_DPICHANGED), N(WM_USER), N(WM_SYNCPAINT), N(WM_GETTEXTLENGTH), N(WM_NCMOUSEMOVE),
      N(WM_RBUTTONUP), N(WM_COMMAND), N(WM_NOTIFY), N(WM_INITMENU), N(WM_INITMENUPOPUP),
      N(WM_MENUSELECT), N(WM_ENTERIDLE), N(WM_ENTERMENULOOP), N(WM_EXITMENULOOP),
      N(WM_SYSCOLORCHANGE), N(WM_SETTINGCHANGE), N(WM_DESTROYCLIPBOARD), N(WM_CLIPBOARDUPDATE),
      N(WM_QUERYENDSESSION), N(WM_ENDSESSION), N(WM_SETFONT)};
#undef N
  // clang-format on
  auto it = names.find(msg);
  if (it != names.end()) return it->second;
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%04X", msg);
  return buf;
}

std::ostream &operator<<(std::ostream &os, const Entry &e) {
  return os << e.window << ":" << MessageName(e.msg) << " w=0x" << std::hex << e.wParam << " l=0x"
            << e.lParam << std::dec;
}

std::ostream &operator<<(std::ostream &os, const Want &w) {
  os << (w.optional ? "[" : "") << w.window << ":" << MessageName(w.msg) << std::hex;
  if (w.wParam) os << " w=0x" << *w.wParam;
  if (w.lParam) os << " l=0x" << *w.lParam;
  return os << std::dec << (w.optional ? "]" : "");
}

::testing::AssertionResult Matches(const std::vector<Entry> &log, const std::vector<Want> &want) {
  // reach[i * (n + 1) + j]: log entries before i matched by expected lines before j.
  const size_t m = log.size(), n = want.size();
  std::vector<char> reach((m + 1) * (n + 1), 0);
  auto at = [&](size_t i, size_t j) -> char & { return reach[i * (n + 1) + j]; };
  at(0, 0) = 1;
  size_t furthest = 0;  // the most log entries any partial match accounts for
  for (size_t i = 0; i <= m; ++i)
    for (size_t j = 0; j <= n; ++j) {
      if (!at(i, j)) continue;
      furthest = std::max(furthest, i);
      if (j < n && want[j].optional) at(i, j + 1) = 1;
      if (i < m && j < n && want[j].Matches(log[i])) at(i + 1, j + 1) = 1;
    }
  if (at(m, n)) return ::testing::AssertionSuccess();
  auto failure = ::testing::AssertionFailure();
  if (furthest < m)
    failure << "log entry " << furthest << " (" << log[furthest] << ") is not expected there";
  else
    failure << "the log ends before the expected lines do";
  failure << "\nexpected ([optional]):";
  for (size_t j = 0; j < n; ++j) failure << "\n  " << j << "  " << want[j];
  failure << "\nlog:";
  for (size_t i = 0; i < m; ++i) failure << "\n  " << i << "  " << log[i];
  return failure;
}

Recorder &Recorder::Get() {
  static Recorder r;
  return r;
}

void Recorder::Record(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto it = names_.find(hwnd);
  log_.push_back({it == names_.end() ? "?" : it->second, msg, wp, lp});
}

std::vector<Entry> Recorder::Log(const std::set<UINT> &keep) const {
  static const std::set<UINT> queries = {
      WM_GETTEXT,        WM_GETTEXTLENGTH, WM_GETICON,   WM_NCHITTEST,   WM_SETCURSOR,
      WM_IME_SETCONTEXT, WM_IME_NOTIFY,    WM_GETOBJECT, WM_NCMOUSEMOVE, WM_MOUSEMOVE};
  std::vector<Entry> out;
  for (auto &e : log_) {
    if (keep.empty() ? queries.count(e.msg) != 0 : keep.count(e.msg) == 0) continue;
    out.push_back(e);
  }
  return out;
}

namespace {

LRESULT TestProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  Recorder &r = Recorder::Get();
  if (r.creating && !r.Named(hwnd)) {
    // Names are given before creation; the creating hook binds the handle.
    LRESULT res;
    r.creating(hwnd, msg, wp, lp, &res);
  }
  r.Record(hwnd, msg, wp, lp);
  auto it = r.handlers.find(hwnd);
  if (it != r.handlers.end()) {
    LRESULT res = 0;
    auto h = it->second;
    if (h(hwnd, msg, wp, lp, &res)) return res;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace

const char16_t *TestClass() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = TestProc;
    wc.cbWndExtra = 16;
    wc.hbrBackground = qv::gdi::SysColorBrush(5);  // COLOR_WINDOW
    wc.lpszClassName = u"QvTest";
    RegisterClassExW(&wc);
  });
  return u"QvTest";
}

HWND Make(const std::string &name, DWORD style, int x, int y, int w, int h, HWND parent, DWORD exStyle, int id) {
  Recorder &r = Recorder::Get();
  r.creating = [&](HWND hwnd, UINT, WPARAM, LPARAM, LRESULT *) {
    r.Name(hwnd, name);
    return false;
  };
  HWND hwnd = CreateWindowExW(exStyle, TestClass(), nullptr, style, x, y, w, h, parent,
                              reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
  r.creating = nullptr;
  if (hwnd) r.Name(hwnd, name);
  return hwnd;
}

}  // namespace wintest

#include "test_util.h"

#include <cstdio>
#include <mutex>

#include "platform/gdi/objects.h"

namespace wintest {

std::string MessageName(UINT msg) {
  static const std::map<UINT, const char *> names = {
      {WM_CREATE, "WM_CREATE"}, {WM_DESTROY, "WM_DESTROY"}, {WM_MOVE, "WM_MOVE"}, {WM_SIZE, "WM_SIZE"},
      {WM_ACTIVATE, "WM_ACTIVATE"}, {WM_SETFOCUS, "WM_SETFOCUS"}, {WM_KILLFOCUS, "WM_KILLFOCUS"},
      {WM_ENABLE, "WM_ENABLE"}, {WM_PAINT, "WM_PAINT"}, {WM_CLOSE, "WM_CLOSE"}, {WM_ERASEBKGND, "WM_ERASEBKGND"},
      {WM_SHOWWINDOW, "WM_SHOWWINDOW"}, {WM_ACTIVATEAPP, "WM_ACTIVATEAPP"}, {WM_SETCURSOR, "WM_SETCURSOR"},
      {WM_MOUSEACTIVATE, "WM_MOUSEACTIVATE"}, {WM_CHILDACTIVATE, "WM_CHILDACTIVATE"},
      {WM_GETMINMAXINFO, "WM_GETMINMAXINFO"}, {WM_WINDOWPOSCHANGING, "WM_WINDOWPOSCHANGING"},
      {WM_WINDOWPOSCHANGED, "WM_WINDOWPOSCHANGED"}, {WM_NCCREATE, "WM_NCCREATE"}, {WM_NCDESTROY, "WM_NCDESTROY"},
      {WM_NCCALCSIZE, "WM_NCCALCSIZE"}, {WM_NCHITTEST, "WM_NCHITTEST"}, {WM_NCPAINT, "WM_NCPAINT"},
      {WM_NCACTIVATE, "WM_NCACTIVATE"}, {WM_NCLBUTTONDOWN, "WM_NCLBUTTONDOWN"}, {WM_KEYDOWN, "WM_KEYDOWN"},
      {WM_KEYUP, "WM_KEYUP"}, {WM_CHAR, "WM_CHAR"}, {WM_SYSKEYDOWN, "WM_SYSKEYDOWN"}, {WM_SYSKEYUP, "WM_SYSKEYUP"},
      {WM_SYSCHAR, "WM_SYSCHAR"}, {WM_SYSCOMMAND, "WM_SYSCOMMAND"}, {WM_TIMER, "WM_TIMER"},
      {WM_MOUSEMOVE, "WM_MOUSEMOVE"}, {WM_LBUTTONDOWN, "WM_LBUTTONDOWN"}, {WM_LBUTTONUP, "WM_LBUTTONUP"},
      {WM_LBUTTONDBLCLK, "WM_LBUTTONDBLCLK"}, {WM_RBUTTONDOWN, "WM_RBUTTONDOWN"}, {WM_PARENTNOTIFY, "WM_PARENTNOTIFY"},
      {WM_SIZING, "WM_SIZING"}, {WM_CAPTURECHANGED, "WM_CAPTURECHANGED"}, {WM_MOVING, "WM_MOVING"},
      {WM_ENTERSIZEMOVE, "WM_ENTERSIZEMOVE"}, {WM_EXITSIZEMOVE, "WM_EXITSIZEMOVE"}, {WM_MOUSELEAVE, "WM_MOUSELEAVE"},
      {WM_MOUSEWHEEL, "WM_MOUSEWHEEL"}, {WM_CANCELMODE, "WM_CANCELMODE"}, {WM_STYLECHANGING, "WM_STYLECHANGING"},
      {WM_STYLECHANGED, "WM_STYLECHANGED"}, {WM_GETTEXT, "WM_GETTEXT"}, {WM_SETTEXT, "WM_SETTEXT"},
      {WM_PRINTCLIENT, "WM_PRINTCLIENT"}, {WM_CONTEXTMENU, "WM_CONTEXTMENU"}, {WM_QUERYOPEN, "WM_QUERYOPEN"},
      {WM_GETICON, "WM_GETICON"}, {WM_DPICHANGED, "WM_DPICHANGED"}, {WM_USER, "WM_USER"}};
  auto it = names.find(msg);
  if (it != names.end()) return it->second;
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%04X", msg);
  return buf;
}

Recorder &Recorder::Get() {
  static Recorder r;
  return r;
}

void Recorder::Record(HWND hwnd, UINT msg, WPARAM wp) {
  auto it = names_.find(hwnd);
  log_.push_back({it == names_.end() ? "?" : it->second, msg, wp});
}

std::vector<Entry> Recorder::Log(const std::set<UINT> &keep) const {
  static const std::set<UINT> noisy = {WM_GETTEXT, WM_GETTEXTLENGTH, WM_GETICON, WM_NCHITTEST, WM_SETCURSOR,
                                       WM_NCPAINT, WM_ERASEBKGND, WM_PAINT, WM_IME_SETCONTEXT, WM_IME_NOTIFY,
                                       WM_GETOBJECT, WM_NCMOUSEMOVE, WM_MOUSEMOVE, WM_PRINTCLIENT};
  std::vector<Entry> out;
  for (auto &e : log_) {
    if (keep.empty() ? noisy.count(e.msg) != 0 : keep.count(e.msg) == 0) continue;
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
  r.Record(hwnd, msg, wp);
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

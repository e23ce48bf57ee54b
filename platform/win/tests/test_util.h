// A recording window class for the window-system tests.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/testing/win_testing.h"
#include "platform/win/win.h"

namespace wintest {

// A recorded message: the window's name, the message and its parameters.
struct Entry {
  std::string window;
  UINT msg;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

// One line of an expected sequence. wParam and lParam are compared where the line gives them;
// an optional line (Maybe) may be absent from the log, every other line must be there.
struct Want {
  Want(std::string w, UINT m) : window(std::move(w)), msg(m) {}
  Want(std::string w, UINT m, WPARAM wp) : window(std::move(w)), msg(m), wParam(wp) {}
  Want(std::string w, UINT m, WPARAM wp, LPARAM lp)
      : window(std::move(w)), msg(m), wParam(wp), lParam(lp) {}
  bool Matches(const Entry &e) const {
    return e.window == window && e.msg == msg && (!wParam || *wParam == e.wParam) &&
           (!lParam || *lParam == e.lParam);
  }
  std::string window;
  UINT msg;
  std::optional<WPARAM> wParam;
  std::optional<LPARAM> lParam;
  bool optional = false;
};
inline Want Maybe(Want w) {
  w.optional = true;
  return w;
}
inline std::vector<Want> Seq(std::initializer_list<Want> l) { return l; }

// "left,top,right,bottom", for comparing rectangles with a readable failure.
inline std::string RectText(const RECT &r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
         "," + std::to_string(r.bottom);
}

// What a recorded message means in a failure message.
std::string MessageName(UINT msg);

std::ostream &operator<<(std::ostream &os, const Entry &e);
std::ostream &operator<<(std::ostream &os, const Want &w);

// Whether the log is the expected sequence: every line in order, optional ones present or
// not, and nothing else. The failure shows where the two part.
::testing::AssertionResult Matches(const std::vector<Entry> &log, const std::vector<Want> &want);

class Recorder {
 public:
  static Recorder &Get();
  void Name(HWND hwnd, const std::string &name) { names_[hwnd] = name; }
  bool Named(HWND hwnd) const { return names_.count(hwnd) != 0; }
  void Clear() { log_.clear(); }
  void Record(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  // The log of the messages in `keep`; an empty keep leaves out only the queries
  // (WM_GETTEXT, WM_GETICON, WM_NCHITTEST, WM_SETCURSOR, ...) and mouse moves.
  std::vector<Entry> Log(const std::set<UINT> &keep = {}) const;
  std::vector<Entry> Raw() const { return log_; }
  // Per-window handlers run before DefWindowProc; return true to skip it.
  std::map<HWND, std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT *)>> handlers;
  std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT *)> creating;

 private:
  std::map<HWND, std::string> names_;
  std::vector<Entry> log_;
};

// Registers the "QvTest" class (CS_DBLCLKS, white background) once.
const char16_t *TestClass();
// A window of the test class, named for the log.
HWND Make(const std::string &name, DWORD style, int x, int y, int w, int h, HWND parent = nullptr,
          DWORD exStyle = 0, int id = 0);

class WinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qv::testing::ResetWindowSystem();
    qv::win::ResetMonitors();
    Recorder::Get().Clear();
    Recorder::Get().handlers.clear();
    Recorder::Get().creating = nullptr;
  }
  void TearDown() override {
    Recorder::Get().handlers.clear();
    qv::testing::ResetWindowSystem();
  }
};

}  // namespace wintest

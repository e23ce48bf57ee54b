// A recording window class for the window-system tests.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/testing/win_testing.h"
#include "platform/win/win.h"

namespace wintest {

struct Entry {
  std::string window;
  UINT msg;
  WPARAM wParam;
  bool operator==(const Entry &o) const { return window == o.window && msg == o.msg; }
};

// "left,top,right,bottom", for comparing rectangles with a readable failure.
inline std::string RectText(const RECT &r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
         "," + std::to_string(r.bottom);
}

// What a recorded message means in a failure message.
std::string MessageName(UINT msg);

inline std::ostream &operator<<(std::ostream &os, const Entry &e) {
  return os << e.window << ":" << MessageName(e.msg);
}

class Recorder {
 public:
  static Recorder &Get();
  void Name(HWND hwnd, const std::string &name) { names_[hwnd] = name; }
  bool Named(HWND hwnd) const { return names_.count(hwnd) != 0; }
  void Clear() { log_.clear(); }
  void Record(HWND hwnd, UINT msg, WPARAM wp);
  // The log without messages outside `keep` (empty keep: drop only the noisy ones).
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

inline std::vector<Entry> Seq(std::initializer_list<std::pair<const char *, UINT>> l) {
  std::vector<Entry> v;
  for (auto &p : l) v.push_back({p.first, p.second, 0});
  return v;
}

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

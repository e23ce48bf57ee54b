// A parent window that records its controls' notifications, for the controls' tests.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/controls/controls.h"
#include "platform/gdi/gdi.h"
#include "platform/testing/gdi_canvas.h"
#include "platform/testing/win_testing.h"

namespace ctltest {

struct Note {
  UINT msg;     // WM_COMMAND, WM_NOTIFY, WM_HSCROLL, WM_VSCROLL, WM_DRAWITEM, ...
  int id;       // control id
  UINT code;    // notification code, or the SB_ code
  int pos = 0;  // WM_HSCROLL/WM_VSCROLL position
  bool operator==(const Note &o) const {
    return msg == o.msg && id == o.id && code == o.code && pos == o.pos;
  }
};
std::ostream &operator<<(std::ostream &os, const Note &n);

class ControlTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A child control of the parent window.
  HWND Make(const char16_t *cls, const char16_t *text, DWORD style, int x, int y, int w, int h,
            int id, DWORD exStyle = 0);
  std::vector<Note> Commands() const;       // WM_COMMAND notes only
  std::vector<Note> Codes(UINT msg) const;  // notes of one message
  void Clear() { notes.clear(); }
  std::u16string Text(HWND h);
  void Type(const std::u16string &s);  // characters through the injection interface
  void Key(int vk, bool shift = false, bool ctrl = false);

  HWND parent = nullptr;

 public:
  static std::vector<Note> notes;
  // Extra handling in the parent (return true to answer with *result).
  static std::function<bool(UINT, WPARAM, LPARAM, LRESULT *)> hook;
};

}  // namespace ctltest

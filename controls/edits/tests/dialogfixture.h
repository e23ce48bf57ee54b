// A test fixture over one dialog of the test resources: created before each test and
// destroyed after it with the window system reset, and typing into its edits.
#pragma once

#include <gtest/gtest.h>

#include "platform/controls/stdctrl.h"
#include "platform/owl/controls/edit.h"
#include "platform/testing/win_testing.h"

namespace editstest {

// The user clicks item index of a combo's open list (pressed and released on its text).
template <class Combo>
void PressListItem(Combo &combo, int index) {
  combo.ShowList(true);
  const HWND list = combo.GetListHandle();
  SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
  RECT r{};
  SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
  const LPARAM at = MAKELPARAM(r.left + 20, (r.top + r.bottom) / 2);
  SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageW(list, WM_LBUTTONUP, 0, at);
  qv::testing::PumpUntilIdle();
}

template <class Dialog>
class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dialog.Create()); }
  void TearDown() override {
    dialog.Destroy();
    qv::testing::ResetWindowSystem();
  }
  // Typed into the edit, one character message each, as the keyboard sends them.
  static void Type(owl::TEdit &edit, const char16_t *keys) {
    for (const char16_t *k = keys; *k; ++k)
      SendMessageW(edit.GetHandle(), WM_CHAR, static_cast<WPARAM>(*k), 1);
  }
  Dialog dialog;
};

}  // namespace editstest

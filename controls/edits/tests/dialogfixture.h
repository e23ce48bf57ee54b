// A test fixture over one dialog of the test resources: created before each test and
// destroyed after it with the window system reset, and typing into its edits.
#pragma once

#include <gtest/gtest.h>

#include "platform/owl/edit.h"
#include "platform/testing/win_testing.h"

namespace editstest {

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

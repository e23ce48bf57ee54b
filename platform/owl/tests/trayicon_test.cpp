/*
 * Follows a TTrayIcon through showing, changing, hiding and removal, and reads the simulated
 * notification area back after each step. An icon needs its parent's window handle, so the parent
 * must be created before the icon.
 */
#include <gtest/gtest.h>

#include "platform/owl/owl.h"
#include "platform/testing/win_testing.h"

using namespace owl;

namespace {

class TrayIconTest : public ::testing::Test {
 protected:
  // Tray and window system are process-wide and would carry over into the next test.
  void TearDown() override {
    qv::win::ResetTray();
    qv::testing::ResetWindowSystem();
  }
};

TEST_F(TrayIconTest, ShownIconAppearsOnceItsParentHasAWindow) {
  TWindow parent(nullptr, u"frame");
  TTrayIcon icon(&parent, WM_USER, u"TREVO", LoadIconW(nullptr, MAKEINTRESOURCEW(32512)), 0);
  // Succeeds without a window, as it only notes the wish to be shown; the icon appears with
  // Create.
  EXPECT_TRUE(icon.ShowIcon());
  EXPECT_FALSE(icon.Create());  // no window yet
  EXPECT_TRUE(qv::win::TrayIcons().empty());
  ASSERT_TRUE(parent.Create());
  ASSERT_TRUE(icon.Create());
  auto icons = qv::win::TrayIcons();
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_EQ(icons[0].hwnd, parent.GetHandle());
  EXPECT_EQ(icons[0].callbackMessage, static_cast<UINT>(WM_USER));
  EXPECT_EQ(icons[0].tip, u"TREVO");
  // Hidden and shown again; removed for good.
  EXPECT_TRUE(icon.ShowIcon(false));
  EXPECT_TRUE(qv::win::TrayIcons().empty());
  EXPECT_TRUE(icon.ShowIcon(true));
  EXPECT_EQ(qv::win::TrayIcons().size(), 1u);
  EXPECT_TRUE(icon.RemoveIcon());
  EXPECT_TRUE(qv::win::TrayIcons().empty());
  // Removing an icon twice reports failure, unlike hiding one, which ShowIcon(true) can undo.
  EXPECT_FALSE(icon.RemoveIcon());
}

TEST_F(TrayIconTest, TipAndIconChangesReachTheNotificationArea) {
  TWindow parent(nullptr, u"frame");
  ASSERT_TRUE(parent.Create());
  {
    TTrayIcon icon(&parent, WM_USER, u"a", nullptr, 7);
    icon.ShowIcon();
    ASSERT_TRUE(icon.Create());
    HICON app = LoadIconW(nullptr, MAKEINTRESOURCEW(32512));
    EXPECT_TRUE(icon.SetIcon(app));
    EXPECT_TRUE(icon.SetTip(std::u16string(300, u't')));  // longer than the record holds
    auto r = qv::win::TrayIcons().at(0);
    EXPECT_EQ(r.icon, app);
    // The tip field holds 128 units including the terminator, so 300 characters are cut to 127.
    EXPECT_EQ(r.tip, std::u16string(127, u't'));
    EXPECT_EQ(r.id, 7u);
  }
  EXPECT_TRUE(qv::win::TrayIcons().empty());  // the icon goes with its object
}

}  // namespace

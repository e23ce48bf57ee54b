// The main frame's notification-area icon: none without the setting or outside a normal
// run; balloons at the icon, cut to the record, and callbacks that always answer 1.
#include <gtest/gtest.h>

#include "framework/application.h"
#include "platform/owl/window.h"
#include "platform/testing/win_testing.h"
#include "platform/win/tray.h"
#include "trevo/tests/docman_fixtures.h"
#include "trevo/trayicon.h"

namespace trevotest {
namespace {

TEST(TrayIcon, OnlyANormalRunWithTheSettingShowsAnIcon) {
  dmtest::Options settings;
  EXPECT_FALSE(Trevo::FrameTrayIcon::Wanted(&settings, true));  // absent
  EXPECT_FALSE(Trevo::FrameTrayIcon::Wanted(nullptr, true));
  ZEL::String key(Trevo::kNotifyIconSetting);
  settings.SetBoolean(key.AsInterface(), false);
  EXPECT_FALSE(Trevo::FrameTrayIcon::Wanted(&settings, true));
  settings.SetBoolean(key.AsInterface(), true);
  EXPECT_TRUE(Trevo::FrameTrayIcon::Wanted(&settings, true));
  EXPECT_FALSE(Trevo::FrameTrayIcon::Wanted(&settings, false));  // conversion, tests, checks
}

TEST(TrayIcon, BalloonsGoToTheIconCutToTheRecord) {
  owl::TWindow frame(nullptr, u"frame");
  frame.Attr.Style = WS_POPUP;
  ASSERT_TRUE(frame.Create());
  {
    Trevo::FrameTrayIcon icon(frame, ZEL::String(u"TREVO"), nullptr);
    ASSERT_TRUE(icon.Create());
    ASSERT_EQ(qv::win::TrayIcons().size(), 1u);
    EXPECT_EQ(qv::win::TrayIcons()[0].tip, u"TREVO");
    EXPECT_TRUE(icon.ShowBalloon(nullptr, u"text alone", 1));
    EXPECT_EQ(qv::win::TrayIcons()[0].balloonTitle, u"");
    EXPECT_EQ(qv::win::TrayIcons()[0].balloonText, u"text alone");
    const std::u16string longTitle(100, u't');
    EXPECT_TRUE(icon.ShowBalloon(longTitle.c_str(), u"x", 2));
    EXPECT_EQ(qv::win::TrayIcons()[0].balloonTitle.size(), 63u);
    EXPECT_EQ(qv::win::TrayIcons()[0].balloonFlags, 2u);
    // Other mouse notices do nothing; every callback answers 1.
    EXPECT_EQ(icon.OnCallback(WM_LBUTTONUP, nullptr), 1);
  }
  EXPECT_TRUE(qv::win::TrayIcons().empty());
  frame.Destroy();
  qv::win::ResetTray();
  qv::testing::ResetWindowSystem();
}

}  // namespace
}  // namespace trevotest

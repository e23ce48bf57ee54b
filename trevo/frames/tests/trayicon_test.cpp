// The main frame's notification-area icon: none without the setting or outside a normal
// run; balloons at the icon, cut to the record, callbacks that always answer 1, and the
// right-button menu, which a disabled frame does not show.
#include <gtest/gtest.h>

#include "framework/application.h"
#include "platform/owl/windows/window.h"
#include "platform/testing/win_testing.h"
#include "platform/win/input.h"
#include "platform/win/menu.h"
#include "platform/win/tray.h"
#include "trevo/frames/trayicon.h"
#include "trevo/testing/docman_fixtures.h"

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

// A frame that picks the second item of an open menu and keeps the commands it gets.
class MenuFrame : public owl::TWindow {
 public:
  MenuFrame() : owl::TWindow(nullptr, u"frame") { Attr.Style = WS_POPUP | WS_VISIBLE; }
  owl::TResult WindowProc(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) override {
    if (msg == WM_ENTERIDLE && p1 == MSGF_MENU && !picked) {
      picked = true;
      for (int vk : {VK_DOWN, VK_DOWN, VK_RETURN}) {
        qv::win::InjectKey(vk, true);
        qv::win::InjectKey(vk, false);
      }
    }
    if (msg == WM_COMMAND) commands.push_back(LOWORD(p1));
    if (msg == WM_NULL) ++nulls;
    return owl::TWindow::WindowProc(msg, p1, p2);
  }
  bool picked = false;
  std::vector<UINT> commands;
  int nulls = 0;
};

TEST(TrayIcon, ARightClickShowsTheMenuOnlyWhileTheFrameIsEnabled) {
  MenuFrame frame;
  ASSERT_TRUE(frame.Create());
  {
    Trevo::FrameTrayIcon icon(frame, ZEL::String(u"TREVO"), nullptr);
    ASSERT_TRUE(icon.Create());
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, 0x1001, u"&Show");
    AppendMenuW(menu, MF_STRING, 0x1002, u"E&xit");
    // A left click opens nothing.
    EXPECT_EQ(icon.OnCallback(WM_LBUTTONUP, menu), 1);
    EXPECT_FALSE(frame.picked);
    // Disabled (a modal dialog runs): no menu, the frame still comes forward.
    EnableWindow(frame.GetHandle(), FALSE);
    EXPECT_EQ(icon.OnCallback(WM_RBUTTONUP, menu), 1);
    EXPECT_FALSE(frame.picked);
    EXPECT_EQ(GetForegroundWindow(), frame.GetHandle());
    EnableWindow(frame.GetHandle(), TRUE);
    EXPECT_EQ(icon.OnCallback(WM_RBUTTONUP, menu), 1);
    EXPECT_TRUE(frame.picked);
    qv::testing::PumpUntilIdle();
    EXPECT_EQ(frame.commands, (std::vector<UINT>{0x1002}));
    EXPECT_EQ(frame.nulls, 2);
    DestroyMenu(menu);
  }
  frame.Destroy();
  qv::win::ResetTray();
  qv::testing::ResetWindowSystem();
}

}  // namespace
}  // namespace trevotest

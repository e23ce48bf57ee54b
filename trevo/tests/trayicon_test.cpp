// The main frame's notification-area icon: none without the setting or outside a normal
// run; the right-button menu only while the frame is enabled; balloons cut to the record.
#include <gtest/gtest.h>

#include <map>

#include "framework/application.h"
#include "platform/owl/window.h"
#include "platform/testing/win_testing.h"
#include "platform/win/tray.h"
#include "trevo/trayicon.h"

namespace trevotest {
namespace {

#define QV_NOT(name, ...) \
  STDMETHODIMP name(__VA_ARGS__) override { return E_NOTIMPL; }

class BoolSettings final : public IXMLSettings {
 public:
  STDMETHODIMP QueryInterface(REFIID, void **out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  QV_NOT(SetString, IZELString *, IZELString *)
  QV_NOT(GetString, IZELString *, IZELString **)
  QV_NOT(SetInt32, IZELString *, LONG)
  QV_NOT(GetInt32, IZELString *, LONG *)
  QV_NOT(SetDouble, IZELString *, double)
  QV_NOT(GetDouble, IZELString *, double *)
  QV_NOT(SetRect, IZELString *, const RECT *)
  QV_NOT(GetRect, IZELString *, RECT *)
  QV_NOT(EnumContext, IZELString *, IContextEnum **)
  QV_NOT(Save)
  QV_NOT(SetInt64, IZELString *, LONGLONG)
  QV_NOT(GetInt64, IZELString *, LONGLONG *)
  QV_NOT(RemoveBoolean, IZELString *)
  STDMETHODIMP SetBoolean(IZELString *key, bool value) override {
    values[ZEL::String::FromInterface(key).ToStdWString()] = value;
    return S_OK;
  }
  STDMETHODIMP GetBoolean(IZELString *key, bool *value) override {
    auto it = values.find(ZEL::String::FromInterface(key).ToStdWString());
    if (it == values.end()) return E_FAIL;
    *value = it->second;
    return S_OK;
  }
  std::map<std::u16string, bool> values;
};
#undef QV_NOT

TEST(TrayIcon, OnlyANormalRunWithTheSettingShowsAnIcon) {
  BoolSettings settings;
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

// What the unit dialog tests share: the core library started, a built-in unit library, a
// handler that keeps what it is handed, and input helpers for the dialogs' controls.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/ui/monitordpi.h"
#include "data/units/unitname.h"
#include "framework/classobject.h"
#include "framework/testing/messaging_fixtures.h"
#include "platform/com/atlbase.h"
#include "platform/controls/stdctrl.h"
#include "platform/testing/win_testing.h"
#include "platform/win/dialog.h"
#include "platform/win/geometry.h"
#include "platform/win/input.h"
#include "platform/win/window.h"

namespace unitstest {

class Keeper : public MessageHandler {
 public:
  STDMETHODIMP_(int) HandleMessage(IMessage *message) override {
    kept.emplace_back(message);
    return 1;
  }
  std::vector<CComPtr<IMessage>> kept;
};

class UnitsDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fwtest::EnsureFramework();
    static const bool registered = SUCCEEDED(VEK::RegisterClassObjects());  // the message classes
    EXPECT_TRUE(registered);
    library = new UnitLibrary();
  }
  void TearDown() override { qv::testing::ResetWindowSystem(); }

  std::vector<ZEL::UnitInfo> Units() const {
    std::vector<ZEL::UnitInfo> out;
    INT32 n = 0;
    library->GetCount(&n);
    for (INT32 i = 0; i < n; ++i) {
      CComPtr<IUnitName> u;
      library->GetUnit(i, &u.p);
      ZEL::UnitInfo info;
      info.Assign(u);
      out.push_back(info);
    }
    return out;
  }

  CComPtr<IUnitLibrary> library;
  CComPtr<Keeper> handler = fwtest::New<Keeper>();
};

// One monitor of 1000 x 800 at the DPI given, the process aware of it and the controls' DPI
// cache primed by a window on it; ResetWindowSystem restores the default monitor.
inline void UseMonitor(UINT dpi) {
  EnablePerMonitorDpiAwareness();
  const qv::win::MonitorConfig monitor{RECT{0, 0, 1000, 800}, RECT{0, 0, 1000, 760}, dpi};
  qv::win::SetMonitors(&monitor, 1);
  HWND probe = ::CreateWindowExW(0, u"Static", u"", WS_POPUP, 10, 10, 5, 5, nullptr, nullptr,
                                 nullptr, nullptr);
  GetMonitorDpi(probe);
  ::DestroyWindow(probe);
}

inline std::u16string Text(HWND dialog, int id) {
  char16_t buffer[256] = {};
  ::GetDlgItemTextW(dialog, id, buffer, 256);
  return buffer;
}
inline bool Visible(HWND dialog, int id) {
  return (::GetWindowLongW(::GetDlgItem(dialog, id), GWL_STYLE) & WS_VISIBLE) != 0;
}
inline bool Enabled(HWND dialog, int id) {
  return ::IsWindowEnabled(::GetDlgItem(dialog, id)) != 0;
}
inline bool Checked(HWND dialog, int id) {
  return ::IsDlgButtonChecked(dialog, id) == BST_CHECKED;
}
inline void ClickCentre(HWND dialog, int id) {
  HWND item = ::GetDlgItem(dialog, id);
  RECT r{};
  ::GetClientRect(item, &r);
  qv::testing::ClickAt(item, POINT{r.right / 2, r.bottom / 2});
}
inline void ClickBox(HWND dialog, int id) {
  HWND item = ::GetDlgItem(dialog, id);
  RECT r{};
  ::GetClientRect(item, &r);
  qv::testing::ClickAt(item, POINT{5, r.bottom / 2});
}
// Replaces an edit's text as a user would: a click, Home, Shift+End, Delete, then the
// characters typed.
inline void TypeInto(HWND dialog, int id, const std::u16string &text) {
  ClickCentre(dialog, id);
  qv::testing::PressKey(VK_HOME);
  qv::win::InjectKey(VK_SHIFT, true);
  qv::testing::PressKey(VK_END);
  qv::win::InjectKey(VK_SHIFT, false);
  qv::testing::PressKey(VK_DELETE);
  for (char16_t c : text) qv::win::InjectChar(c);
  qv::testing::PumpUntilIdle();
}

}  // namespace unitstest

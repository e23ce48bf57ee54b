// What the user-interface service tests share: the core library started, and an application
// object that records the boxes it is asked to show and answers them from a list.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "framework/testing/appstub.h"
#include "framework/testing/messaging_fixtures.h"
#include "platform/com/objbase.h"

namespace uitest {

struct Box {
  std::u16string text, caption;
  UINT style;
  DWORD id;
  HWND owner;
};

class App final : public fwtest::AppStub {
 public:
  STDMETHODIMP MessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT style, LONG code,
                          LONG *result, ULONGLONG, LONG *, DWORD) override {
    boxes.push_back({text ? text : u"", caption ? caption : u"", style, DWORD(code), owner});
    if (!answers.empty()) {
      *result = answers.front();
      answers.pop_front();
    }
    return S_OK;
  }
  STDMETHODIMP GetMainWindow(HWND *window) override {
    if (!mainWindow) return E_FAIL;
    *window = mainWindow;
    return S_OK;
  }
  std::vector<Box> boxes;
  std::deque<LONG> answers;  // then the preset IDOK
  HWND mainWindow = nullptr;  // none: GetMainWindow fails
};

// The one application object of the test program, registered on first use.
inline App &TheApp() { return fwtest::RegisteredApp<App>(); }

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app = &TheApp();
    app->boxes.clear();
    app->answers.clear();
    app->mainWindow = nullptr;
  }
  App *app = nullptr;
};

}  // namespace uitest

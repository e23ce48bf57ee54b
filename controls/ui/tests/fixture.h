// What the controls' tests share: a fake framework application registered for the whole
// test program (main window, modal state, run-time visibility), a recording theme, and the
// comparison of a window's surface with a reference image.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "controls/ui/uxtheme.h"
#include "framework/application.h"
#include "framework/testing/appstub.h"
#include "framework/testing/messaging_fixtures.h"
#include "platform/com/unknwn.h"

namespace uitest {

// The run-time store: only "zel\\application\\visible".
class Store final : public fwtest::StoreBase {
 public:
  STDMETHODIMP GetBoolean(IZELString *, bool *value) override {
    *value = visible;
    return S_OK;
  }
  STDMETHODIMP Save() override { return E_NOTIMPL; }
  bool visible = true;
};

// Counts the modal states and disables the main window while one is held.
class FakeApplication final : public fwtest::AppStub {
 public:
  STDMETHODIMP GetMainWindow(HWND *window) override {
    *window = mainWindow;
    return mainWindow ? S_OK : E_FAIL;
  }
  STDMETHODIMP SetModalState(HWND owner) override;
  STDMETHODIMP EndModalState() override;
  STDMETHODIMP GetRuntimeSettings(IXMLSettings **settings) override {
    *settings = &store;
    return S_OK;
  }
  STDMETHODIMP GetLanguageId(WORD *language) override {
    *language = languageId;
    return S_OK;
  }

  HWND mainWindow = nullptr;
  WORD languageId = 0x1409;
  int modalStates = 0;
  std::vector<HWND> modalOwners;
  Store store;
};

// Monitors side by side from x = 0, 1000 x 800 each, at these DPIs; the primary one has a
// 40-pixel task bar at the bottom of its work area.
void UseMonitors(std::initializer_list<UINT> dpis);

// The application of the test program, registered before the first test.
FakeApplication &App();

// A theme that records what is drawn and answers a handle for every class.
struct ThemeCall {
  std::string what;  // "open CLASS", "close", "background", "parent"
  int part = 0, state = 0;
  RECT rect{};
};
class RecordingTheme {
 public:
  RecordingTheme();
  ~RecordingTheme();
  static std::vector<ThemeCall> &Calls();

 private:
  ZELLinkingUtils::UxThemeFunctions previous_;
};

// Saves the window's surface as PNG and compares it with data/<name>.png (text edges may
// differ by a shade); QV_UPDATE_REFERENCES=1 writes the reference instead.
void CompareSurface(HWND window, const std::string &name);

}  // namespace uitest

// The application object the clipboard's tests register.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/testing/appstub.h"
#include "utility/text/zelstring.h"

namespace cliptest {

// The application of the tests (one per process): its message box answers the exit
// question; the help topics it is asked to open are kept.
class ClipboardApp final : public fwtest::AppStub {
 public:
  STDMETHODIMP GetMainWindow(HWND *window) override {
    *window = mainWindow;
    return S_OK;
  }
  STDMETHODIMP GetProductName(BSTR *name) override {
    *name = SysAllocString(u"Quorvane");
    return S_OK;
  }
  STDMETHODIMP MessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT style, LONG code,
                          LONG *result, ULONGLONG, LONG *, DWORD) override {
    ++asked;
    this->owner = owner;
    this->text = text ? text : u"";
    this->caption = caption ? caption : u"";
    this->style = style;
    this->code = DWORD(code);
    *result = answer;
    return S_OK;
  }
  STDMETHODIMP ShowHelpTopic(IZELString *topic, IZELString *file) override {
    topics.push_back(ZEL::String::FromInterface(topic).ToUtf8());
    helpFiles.push_back(file != nullptr);
    return S_OK;
  }
  HWND mainWindow = HWND(0x4321);
  std::vector<std::string> topics;
  std::vector<bool> helpFiles;
  int answer = IDOK;
  int asked = 0;
  HWND owner = nullptr;
  std::u16string text, caption;
  UINT style = 0;
  DWORD code = 0;
};

// The one application, registered on first use.
inline ClipboardApp &TheApp() {
  static ClipboardApp app;
  static const bool registered = fwtest::RegisterApplication(&app) == S_OK;
  EXPECT_TRUE(registered);
  return app;
}

}  // namespace cliptest

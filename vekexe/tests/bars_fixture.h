// Stand-ins for the toolbar and status-bar tests: a command that answers what the bars ask
// (placement, flags, group title and mark, images, drop-down calls), a user settings store
// of integers, a frame that records the commands reaching it, the fixture that sets the
// monitor's DPI and destroys the test's windows, and the two monitors of the caption bars'
// tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "controls/ui/monitordpi.h"
#include "framework/application.h"
#include "framework/commands/commands.h"
#include "framework/testing/command_stub.h"
#include "platform/com/unknwn.h"
#include "platform/gdi/gdiplus.h"
#include "platform/base/utf16.h"
#include "platform/owl/gadgets/gadgetwi.h"
#include "platform/owl/windows/window.h"
#include "platform/testing/win_testing.h"
#include "platform/win/geometry.h"
#include "utility/guards.h"

namespace barstest {

class FakeCommand final : public fwtest::CommandStub, public ToolbarSvgImageProvider {
 public:
  struct Call {
    DWORD kind;
    void *object;
    DWORD value;
  };
  FakeCommand(ZEL::String placement, DWORD flags, DWORD handle = 0x1000,
              ZEL::String title = ZEL::String(u"Title"), bool hasImage = true)
      : CommandStub({.text = ZEL::String(u"Text"),
                     .id = handle,
                     .flags = flags,
                     .handle = handle,
                     .hasImage = hasImage,
                     .placement = std::move(placement)}),
        title(std::move(title)) {}

  // Code 6 fills the drop-down handed over with one item, 500 "Choice".
  STDMETHODIMP DispatchCommand(DWORD kind, void *object, DWORD value) override {
    calls.push_back({kind, object, value});
    if (kind == 6 && object && GetMenuItemCount(static_cast<HMENU>(object)) == 0)
      AppendMenuW(static_cast<HMENU>(object), MF_STRING, 500, u"Choice");
    return S_OK;
  }
  STDMETHODIMP_(Gdiplus::Image *) CloneImage(DWORD kind) override {
    if (!v.hasImage || imageSide <= 0) return nullptr;
    auto *b = new Gdiplus::Bitmap(imageSide, imageSide, Gdiplus::PixelFormat32bppPARGB);
    b->Pixels().assign(size_t(imageSide) * size_t(imageSide), kind ? 0xFF0000FFu : 0xFF00FF00u);
    return b;
  }
  STDMETHODIMP GetMenuTextEx(DWORD *mark, IZELString **t) override {
    if (mark) *mark = (v.flags & 0x10000) ? 0x80000000u : 0;
    title.GetInterface(t);
    return S_OK;
  }
  Gdiplus::Bitmap *GetToolbarImage(DWORD kind, int width, int height) override {
    renders.push_back({kind, width, height});
    if (!vector) return nullptr;
    auto *b = new Gdiplus::Bitmap(width, height, Gdiplus::PixelFormat32bppPARGB);
    b->Pixels().assign(size_t(width) * size_t(height), kind ? 0xFFFF0000u : 0xFF0000FFu);
    return b;
  }

  struct Render {
    DWORD kind;
    int width, height;
  };
  ZEL::String title;
  bool vector = true;
  int imageSide = 16;
  std::vector<Render> renders;
  std::vector<Call> calls;
};

// Integers under keys; every other kind fails.
class FakeSettings final : public IXMLSettings {
 public:
  virtual ~FakeSettings() = default;
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IXMLSettings>(this, iid, out);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }
  STDMETHODIMP SetString(IZELString *, IZELString *) override { return E_FAIL; }
  STDMETHODIMP GetString(IZELString *, IZELString **) override { return E_FAIL; }
  STDMETHODIMP SetInt32(IZELString *key, LONG value) override {
    values[ZEL::String::FromInterface(key).ToUtf8()] = value;
    return S_OK;
  }
  STDMETHODIMP GetInt32(IZELString *key, LONG *value) override {
    auto it = values.find(ZEL::String::FromInterface(key).ToUtf8());
    if (it == values.end()) return E_FAIL;
    *value = it->second;
    return S_OK;
  }
  STDMETHODIMP SetDouble(IZELString *, double) override { return E_FAIL; }
  STDMETHODIMP GetDouble(IZELString *, double *) override { return E_FAIL; }
  STDMETHODIMP SetRect(IZELString *, const RECT *) override { return E_FAIL; }
  STDMETHODIMP GetRect(IZELString *, RECT *) override { return E_FAIL; }
  STDMETHODIMP EnumContext(IZELString *, IContextEnum **) override { return E_FAIL; }
  STDMETHODIMP Save() override { return S_OK; }
  STDMETHODIMP SetInt64(IZELString *, LONGLONG) override { return E_FAIL; }
  STDMETHODIMP GetInt64(IZELString *, LONGLONG *) override { return E_FAIL; }
  STDMETHODIMP SetBoolean(IZELString *, bool) override { return E_FAIL; }
  STDMETHODIMP GetBoolean(IZELString *, bool *) override { return E_FAIL; }
  STDMETHODIMP RemoveBoolean(IZELString *) override { return E_FAIL; }

  std::map<std::string, LONG> values;
  ULONG refs = 0;
};

// A frame that records the commands that reach it.
class RecordingFrame : public owl::TWindow {
 public:
  RecordingFrame() : owl::TWindow(nullptr, u"BarsTestFrame") {}
  owl::TResult EvCommand(uint id, HWND, uint) override {
    ids.push_back(id);
    return 0;
  }
  void EvSysCommand(uint command, const owl::TPoint &) override {
    sysCommands.push_back(command & 0xFFF0);
  }
  void EvCommandEnable(owl::TCommandEnabler &enabler) override {
    if (auto *tip = dynamic_cast<owl::TTooltipEnabler *>(&enabler)) {
      tooltipText = u"Tip " + qv::Utf8ToUtf16(std::to_string(enabler.GetId()));
      tip->SetText(tooltipText.c_str());
      return;
    }
    if (std::find(enabled.begin(), enabled.end(), enabler.GetId()) != enabled.end())
      enabler.Enable(true);
    else if (enabler.GetId() >= 0x1000)
      enabler.Enable(false);
  }
  std::vector<uint> enabled;  // the commands the frame enables
  std::u16string tooltipText;  // the last tooltip the frame gave
  std::vector<uint> ids;
  std::vector<uint> sysCommands;
};

// One monitor at the DPI, which is then also what is answered without a window.
inline void SetMonitorDpi(int dpi) {
  std::vector<qv::win::MonitorConfig> monitors = {
      {{0, 0, 1400, 900}, {0, 0, 1400, 860}, static_cast<UINT>(dpi)}};
  qv::win::SetMonitors(monitors.data(), int(monitors.size()));
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"BarsDpiProbe";
  RegisterClassW(&wc);
  HWND probe = CreateWindowExW(0, u"BarsDpiProbe", u"", WS_POPUP, 10, 10, 50, 50, nullptr, nullptr,
                               nullptr, nullptr);
  EXPECT_EQ(DpiX(GetMonitorDpi(probe)), dpi);
  DestroyWindow(probe);
}

// GDI+ and per-monitor DPI over two monitors side by side, at 96 dpi (its work area 40
// pixels short at the foot) and at 144 dpi; windowClass registered as a plain window class.
inline void SetTwoMonitors(const char16_t *windowClass) {
  GdiplusStarter::Instance();
  EnablePerMonitorDpiAwareness();
  std::vector<qv::win::MonitorConfig> monitors = {
      {{0, 0, 1000, 800}, {0, 0, 1000, 760}, 96},
      {{1000, 0, 2000, 800}, {1000, 0, 2000, 800}, 144}};
  qv::win::SetMonitors(monitors.data(), int(monitors.size()));
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = windowClass;
  RegisterClassW(&wc);
}

// GDI+, per-monitor DPI at 96; the top window is destroyed at the end.
class BarsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GdiplusStarter::Instance();
    EnablePerMonitorDpiAwareness();
    SetMonitorDpi(96);
  }
  void TearDown() override {
    if (top) {
      top->Destroy();
      delete top;
    }
    qv::testing::ResetWindowSystem();
    qv::win::ResetMonitors();
  }
  // A created recording frame, which becomes the top window.
  RecordingFrame &MakeFrame(int width, int height) {
    auto *f = new RecordingFrame;
    f->Attr.Style = WS_POPUP | WS_VISIBLE;
    f->Attr.X = f->Attr.Y = 10;
    f->Attr.W = width;
    f->Attr.H = height;
    top = f;
    EXPECT_TRUE(f->Create());
    return *f;
  }
  owl::TWindow *top = nullptr;
};

}  // namespace barstest

// Repainting a toolbar band of 40 gadgets in 8 groups at an unchanged DPI (the images were
// rendered at the first paint, so no vector artwork is rendered again) against a BitBlt of
// the band's area (target: ratio within 3).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "bench/paired.h"
#include "controls/ui/monitordpi.h"
#include "framework/testing/command_stub.h"
#include "platform/com/unknwn.h"
#include "platform/win/win.h"
#include "utility/guards.h"
#include "vekexe/toolbar.h"

namespace {

// A toolbar command with vector artwork: it counts the renderings asked of it.
class BandCommand final : public fwtest::CommandStub, public ToolbarSvgImageProvider {
 public:
  BandCommand(ZEL::String placement, DWORD flags, DWORD handle, ZEL::String title)
      : CommandStub({.text = std::move(title),
                     .id = handle,
                     .flags = flags,
                     .handle = handle,
                     .hasImage = true,
                     .placement = std::move(placement)}) {}
  // Not counted: only GetToolbarImage raises renders, so the final check concerns that path alone.
  STDMETHODIMP_(Gdiplus::Image *) CloneImage(DWORD) override { return Square(16, 16); }
  Gdiplus::Bitmap *GetToolbarImage(DWORD, int width, int height) override {
    ++renders;
    return Square(width, height);
  }
  // Makes a new bitmap on each call and keeps no pointer to it. The colour is fully opaque, so its
  // premultiplied form equals its plain one.
  static Gdiplus::Bitmap *Square(int width, int height) {
    auto *b = new Gdiplus::Bitmap(width, height, Gdiplus::PixelFormat32bppPARGB);
    b->Pixels().assign(size_t(width) * size_t(height), 0xFF2060C0u);
    return b;
  }

  size_t renders = 0;
};

// Every group shown: no settings store.
class BenchToolBar : public VEKToolBar::ToolBar {
 public:
  explicit BenchToolBar(owl::TWindow *parent)
      : ToolBar(ZEL::String(), parent, true, true, nullptr) {}
  // Clears the out pointer before failing, so a caller that looks at it anyway finds null and not
  // an unset value.
  HRESULT UserSettings(IXMLSettings **settings) override {
    *settings = nullptr;
    return E_FAIL;
  }
};

size_t Renders(const std::deque<BandCommand> &commands) {
  size_t n = 0;
  for (const BandCommand &c : commands) n += c.renders;
  return n;
}

void BM_ToolbarBandRepaint(benchmark::State &state) {
  // The last argument, 0, leaves a platform already chosen in the environment in force.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  GdiplusStarter::Instance();
  // One fixed monitor is set before any window exists, so the first paint and the timed ones run
  // under the same setting.
  const qv::win::MonitorConfig monitor{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96};
  qv::win::SetMonitors(&monitor, 1);
  EnablePerMonitorDpiAwareness();
  owl::TWindow frame(nullptr, u"BandBench");
  frame.Attr.Style = WS_POPUP | WS_VISIBLE;
  frame.Attr.W = 1800;
  frame.Attr.H = 300;
  if (!frame.Create()) {
    state.SkipWithError("no frame window");
    return;
  }
  auto *band = new BenchToolBar(&frame);
  band->Attr.Style |= WS_CHILD | WS_VISIBLE;
  band->Attr.W = 1800;
  if (!band->Create()) {
    state.SkipWithError("no band window");
    return;
  }
  // A deque, because list holds the addresses of its elements: emplace_back leaves existing
  // elements where they are, while a growing vector would move them.
  std::deque<BandCommand> commands;
  std::vector<IVEKCommand *> list;
  for (int i = 0; i < 40; ++i) {
    // Five commands to a group: i = 13 gives the placement Group2_3 and the title Group 2.
    const std::string placement = "Group" + std::to_string(i / 5) + "_" + std::to_string(i % 5);
    commands.emplace_back(ZEL::String::FromUtf8(placement), (i % 7 == 0) ? 0x88 : 0x08, 0x1000 + i,
                          ZEL::String::FromUtf8("Group " + std::to_string(i / 5)));
    list.push_back(&commands.back());
  }
  band->SetCommands(list.data(), list.data() + list.size());
  // As command enabling leaves them.
  for (VEKToolBar::ToolBarGroup *g : band->AllGroups())
    for (owl::TGadget *x = g->FirstGadget(); x; x = g->NextGadget(*x)) x->SetEnabled(true);
  HWND h = band->GetHandle();
  // RDW_UPDATENOW makes each call paint before it returns, so the measured time holds the painting
  // and not just the invalidation.
  const UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN;
  ::RedrawWindow(h, nullptr, nullptr, flags);
  const size_t rendered = Renders(commands);
  RECT area;
  ::GetClientRect(h, &area);
  HDC windowDc = ::GetDC(h);
  HDC mem = ::CreateCompatibleDC(windowDc);
  // Made from the window's DC, since a new memory DC holds a monochrome bitmap and would give
  // another of that kind.
  HBITMAP bm = ::CreateCompatibleBitmap(windowDc, area.right, area.bottom);
  HGDIOBJ old = ::SelectObject(mem, bm);
  qvbench::Paired(
      state, [&] { ::RedrawWindow(h, nullptr, nullptr, flags); },
      [&] { ::BitBlt(windowDc, 0, 0, area.right, area.bottom, mem, 0, 0, SRCCOPY); },
      [&]() -> const char * {
        // The total covers 40 commands, so a value below 40 means at least one was never asked for
        // its image.
        if (rendered < 40) return "the gadgets were not rendered at the first paint";
        return Renders(commands) == rendered ? nullptr : "an image was rendered again";
      });
  ::SelectObject(mem, old);
  ::DeleteObject(bm);
  ::DeleteDC(mem);
  ::ReleaseDC(h, windowDc);
  // The groups are released while the commands still exist; commands is declared after frame and
  // so is destroyed before it.
  band->ReleaseGroups();
  frame.Destroy();
}
BENCHMARK(BM_ToolbarBandRepaint)->UseManualTime();

}  // namespace

// Repainting a bar of 20 themed gadgets at 144 DPI after its first paint (images already
// rendered for the DPI) against a BitBlt of the same area (target: ratio within 3). The
// baseline copies the bar's own picture, taken after the first paint, back over the bar, so
// the window shows the bar between repaints as it does on screen. Counters beside the ratio:
// overdrawn_ratio, the repaint after something else has drawn over the whole bar, against
// the same copy.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include "bench/paired.h"
#include "controls/ui/monitordpi.h"
#include "controls/ui/uxgadget.h"
#include "platform/gdi/gdi.h"
#include "platform/win/win.h"
#include "utility/guards.h"

namespace {

// One SVG image, registered nowhere: the gadgets get it as an image of their own.
const char kSvg[] =
    "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 22 14'>"
    "<rect x='1' y='1' width='20' height='12' fill='#2060c0'/></svg>";

void BM_GadgetBarRepaint(benchmark::State &state) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  GdiplusStarter::Instance();
  const qv::win::MonitorConfig monitor{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 144};
  qv::win::SetMonitors(&monitor, 1);
  EnablePerMonitorDpiAwareness();
  owl::TGadgetWindow bar;
  bar.Attr.Style = WS_POPUP | WS_VISIBLE;
  bar.Attr.W = 1600;
  bar.Attr.H = 60;
  if (!bar.Create()) {
    state.SkipWithError("no bar window");
    return;
  }
  std::vector<UxSizableButtonGadget *> gadgets;
  for (int i = 0; i < 20; ++i) {
    std::vector<uint32_t> px;
    qv::gdi::RenderSvg(kSvg, sizeof kSvg - 1, 33, 21, px);
    auto *image = new Gdiplus::Bitmap(33, 21, Gdiplus::PixelFormat32bppPARGB);
    image->Pixels() = px;
    auto *g = new UxSizableButtonGadget(100 + i, image, 1, owl::TButtonTextGadget::sBitmapText,
                                        owl::TButtonGadget::Command, true, 0, owl::TSize(22, 14));
    g->SetText(u"Item", false);
    g->SetShrinkWrap(true, true);
    bar.Insert(*g);
    gadgets.push_back(g);
  }
  bar.LayoutSession();
  HWND h = bar.GetHandle();
  ::RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  Gdiplus::Bitmap *first = gadgets[7]->GetNormalImage();
  RECT area;
  ::GetClientRect(h, &area);
  HDC windowDc = ::GetDC(h);
  HDC mem = ::CreateCompatibleDC(windowDc);
  HBITMAP bm = ::CreateCompatibleBitmap(windowDc, area.right, area.bottom);
  HGDIOBJ old = ::SelectObject(mem, bm);
  ::BitBlt(mem, 0, 0, area.right, area.bottom, windowDc, 0, 0, SRCCOPY);
  {
    // A repaint over a bar something else has drawn over: every gadget draws its picture out.
    using Clock = std::chrono::steady_clock;
    double repaint = 0, copy = 0;
    for (int i = 0; i < 520; ++i) {
      ::PatBlt(windowDc, 0, 0, area.right, area.bottom, BLACKNESS);
      const auto t0 = Clock::now();
      ::RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
      const auto t1 = Clock::now();
      ::BitBlt(windowDc, 0, 0, area.right, area.bottom, mem, 0, 0, SRCCOPY);
      const auto t2 = Clock::now();
      if (i < 20) continue;  // the first repaints over black draw afresh
      repaint += std::chrono::duration<double>(t1 - t0).count();
      copy += std::chrono::duration<double>(t2 - t1).count();
    }
    if (copy > 0) state.counters["overdrawn_ratio"] = benchmark::Counter(repaint / copy);
  }
  qvbench::Paired(
      state, [&] { ::RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW); },
      [&] { ::BitBlt(windowDc, 0, 0, area.right, area.bottom, mem, 0, 0, SRCCOPY); },
      [&]() -> const char * {
        ::BitBlt(mem, 0, 0, area.right, area.bottom, windowDc, 0, 0, SRCCOPY);
        return gadgets[7]->GetNormalImage() == first ? nullptr : "an image was rendered again";
      });
  ::SelectObject(mem, old);
  ::DeleteObject(bm);
  ::DeleteDC(mem);
  ::ReleaseDC(h, windowDc);
  bar.Destroy();
}
BENCHMARK(BM_GadgetBarRepaint)->UseManualTime();

}  // namespace

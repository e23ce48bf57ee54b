// Twenty pages of dense polylines printed to the PDF printer against the same pages drawn on
// a page-sized raster DC. `ratio` is printing over drawing in the same run; the print job
// should stay within 2x. `rss_growth_kb` is the resident memory the job gained between its
// second and its last page: a job that keeps its pages grows with the page count.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/paired.h"
#include "platform/base/utf16.h"
#include "platform/gdi/gdi.h"

namespace {

// A page carries 24 * 6000 = 144,000 points, so a job of 20 pages draws 2,880,000.
constexpr int kPages = 20, kTraces = 24, kPoints = 6000, kDpi = 150;

// The second field of statm counts resident memory in pages; with 4096-byte pages, 500 of them
// give 2000 KB. If the file can't be read, the answer is 0.
long ResidentKb() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The points are computed once, in the constructor, so the timed work holds no sine calls. One set
// of traces serves all pages.
struct Pages {
  int w, h;
  std::vector<std::vector<POINT>> traces;  // per page, per trace: kPoints points
  Pages(int width, int height) : w(width), h(height) {
    traces.resize(kTraces);
    for (int t = 0; t < kTraces; ++t) {
      traces[t].resize(kPoints);
      // Centre lines lie h/25 apart and a trace swings at most h/60 to either side, so neighbours
      // never touch: at h = 1500, 60 apart and 25 each way.
      int base = (t + 1) * h / (kTraces + 1);
      for (int i = 0; i < kPoints; ++i) {
        double x = double(i) * w / kPoints;
        traces[t][i] = POINT{static_cast<LONG>(x), base + static_cast<LONG>(std::sin(i * 0.37 + t) *
                                                                            h / (kTraces * 2.5))};
      }
    }
  }
  void Draw(HDC dc, int page) const {
    RECT all{0, 0, w, h};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    for (int t = 0; t < kTraces; ++t) {
      std::vector<POINT> pts = traces[t];
      // Shifts the copy by -1, 0 or 1 pixel, so successive pages differ; page 3 repeats page 0.
      for (POINT &p : pts) p.y += (page % 3) - 1;
      Polyline(dc, pts.data(), kPoints);
    }
  }
};

void BM_PrintPdfVsRaster(benchmark::State &state) {
  DEVMODEW dm{};
  dm.dmSize = sizeof dm;
  dm.dmFields = DM_PRINTQUALITY;
  dm.dmPrintQuality = kDpi;
  HDC printer = CreateDCW(u"winspool", u"PDF", nullptr, &dm);
  if (!printer) return state.SkipWithError("no PDF printer");
  // The raster below takes its size from the printer's page, so both sides draw the same
  // coordinates.
  Pages pages(GetDeviceCaps(printer, HORZRES), GetDeviceCaps(printer, VERTRES));
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = pages.w;
  // A negative height makes the rows run top-down, so bits[0] is the top left pixel.
  bi.bmiHeader.biHeight = -pages.h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void *bits = nullptr;
  HDC raster = CreateCompatibleDC(nullptr);
  HBITMAP bm = CreateDIBSection(raster, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(raster, bm);
  const char *tmp = std::getenv("TMPDIR");
  std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/qvbench_print_" +
                     std::to_string(getpid()) + ".pdf";
  std::u16string wpath = qv::Utf8ToUtf16(path);
  bool printed = false, drawn = false;
  long growth = 0;
  qvbench::Paired(
      state,
      [&] {
        DOCINFOW di{sizeof(DOCINFOW), u"Bench", wpath.c_str(), nullptr, 0};
        printed = StartDocW(printer, &di) > 0;
        long second = 0;
        for (int p = 0; p < kPages && printed; ++p) {
          printed = StartPage(printer) > 0;
          pages.Draw(printer, p);
          printed = printed && EndPage(printer) > 0;
          // Taken once page two has ended, so growth covers the other 18 pages and EndDoc, not
          // first-use allocations.
          if (p == 1) second = ResidentKb();
        }
        printed = printed && EndDoc(printer) > 0;
        // Keeps the largest growth of the runs; a job that shrinks counts as 0.
        growth = std::max(growth, ResidentKb() - second);
      },
      [&] {
        for (int p = 0; p < kPages; ++p) pages.Draw(raster, p);
        // The bitmap starts zeroed and no trace reaches this corner, so white comes from Draw's
        // fill. The top byte may be either value.
        drawn = static_cast<uint32_t *>(bits)[0] == 0xFFFFFFFFu ||
                static_cast<uint32_t *>(bits)[0] == 0x00FFFFFFu;
      },
      [&]() -> const char * {
        if (!drawn) return "the raster was not drawn";
        if (!printed) return "the print job failed";
        return nullptr;
      });
  state.counters["rss_growth_kb"] = benchmark::Counter(static_cast<double>(growth));
  std::remove(path.c_str());
  // A bitmap can't be deleted while it is selected into a DC, so the old one goes back first.
  SelectObject(raster, old);
  DeleteObject(bm);
  DeleteDC(raster);
  DeleteDC(printer);
}
BENCHMARK(BM_PrintPdfVsRaster)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

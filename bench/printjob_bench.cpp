// The channel printout of a long 8-channel, 1 kHz recording printed to the PDF printer at
// 300 dpi, against the same page drawn by a TrevoPageTP on a page-sized 32-bit DIB in the
// same run. `ratio` is the job over the drawing (pages per second the other way round); it
// should stay within 1.5x. `peak_ratio` is the peak resident memory a job gains for a span
// four times as long as another's; it should stay within 1.1: a job holds columns of the
// page, never the samples. The spans are 16 and 4 minutes so that a run takes seconds; the
// memory asked of a job and the work per sample do not hang on the span's length.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "bench/pagedib.h"
#include "bench/paired.h"
#include "data/settings/displayinfo.h"
#include "data/testing/recording_builder.h"
#include "platform/base/utf16.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/printers.h"
#include "platform/gdi/recording.h"
#include "printing/printout/channelpagetp.h"
#include "printing/printout/channelprintouttp.h"

namespace {

using TrevoLib::ChannelsDisplayInfo;
using TrevoLib::PageHeaderInfo;
using TrevoLib::RecordSpanLayout;
using TrevoLib::TrevoPageTP;

constexpr int kChannels = 8;
constexpr size_t kLong = 16 * 60 * 1000, kShort = 4 * 60 * 1000;  // samples at 1 kHz
constexpr int kDpi = 300;

// One record; channel c a saw tooth of 600 + 100 c samples' period, between -5 and 5.
ZELData::TrevoMemData *MakeRecording(size_t samples) {
  datatesting::RecordShape shape;
  shape.tickInterval = ZELData::Rational(1, 1000);
  for (int c = 0; c < kChannels; ++c) {
    const size_t period = size_t(600 + 100 * c);
    std::vector<float> v(samples);
    for (size_t i = 0; i < samples; ++i) v[i] = 10.0f * float(i % period) / float(period) - 5.0f;
    shape.channels.push_back({std::move(v)});
  }
  return datatesting::RecordingBuilder({shape}).Make();
}

long StatusKb(const char *field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(status, line))
    if (line.compare(0, key.size(), key) == 0) return std::atol(line.c_str() + key.size());
  return 0;
}

struct JobBench {
  JobBench() {
    const char *t = std::getenv("TMPDIR");
    path = std::string(t && *t ? t : "/tmp") + "/qv_printjob_" + std::to_string(getpid()) + ".pdf";
    for (int c = 0; c < kChannels; ++c) {
      (*channels.shown)[c] = 1;
      (*channels.heights)[c] = 1.0f / kChannels;
      (*channels.ranges)[c] = {10.0, -10.0};
    }
    settings.graticuleShown = false;
    dm.dmSize = sizeof dm;
    dm.dmFields = DM_PRINTQUALITY;
    dm.dmPrintQuality = kDpi;
    // The page as the PDF printer has it.
    HDC probe = CreateDCW(u"winspool", qv::gdi::kPdfPrinterName, nullptr, &dm);
    if (probe) {
      w = GetDeviceCaps(probe, HORZRES);
      h = GetDeviceCaps(probe, VERTRES);
      DeleteDC(probe);
    }
    sheet.emplace(w, h, kDpi);
  }
  ~JobBench() { std::remove(path.c_str()); }

  // The printout of data's whole span as one job to the PDF printer; true when it printed.
  bool Job(ZELData::TrevoMemData *data, size_t samples) {
    std::remove(path.c_str());
    TrevoLib::PrintOutOptions options;
    options.title = ZEL::String(u"Job");
    CComPtr<TrevoLib::TrevoChannelPrintoutTP> printout;
    printout.p = new TrevoLib::TrevoChannelPrintoutTP(options, channels, &settings, data, {0, 0},
                                                      {0, LONG(samples)}, RECT{}, nullptr);
    printout.p->AddRef();
    const std::u16string out = qv::Utf8ToUtf16(path);
    HDC job = CreateDCW(u"winspool", qv::gdi::kPdfPrinterName, out.c_str(), &dm);
    if (!job) return false;
    DOCINFOW di{sizeof(DOCINFOW), u"Job", nullptr, nullptr, 0};
    bool ok = StartDocW(job, &di) > 0;
    const RECT page{0, 0, w, h};
    int pages = 0;
    ok = ok && SUCCEEDED(printout->SetDCs(&page, job, job)) &&
         SUCCEEDED(printout->CountPages(&pages)) && pages == 1 && StartPage(job) > 0 &&
         SUCCEEDED(printout->PrintPage(0, &page)) && EndPage(job) > 0;
    ok = EndDoc(job) > 0 && ok;
    DeleteDC(job);
    struct stat st;
    return ok && stat(path.c_str(), &st) == 0 && st.st_size > 0;
  }

  // The same page drawn by a TrevoPageTP on the DIB.
  void Page(ZELData::TrevoMemData *data, size_t samples) {
    std::fill(sheet->bits, sheet->bits + size_t(w) * h, 0xFFFFFFFFu);
    RecordSpanLayout layout(data, {0, 0}, {0, LONG(samples)}, sheet->dc);
    TrevoPageTP page(&layout, channels, &header, &settings);
    page.SetBounds(RECT{0, 0, w, h});
    page.Layout(sheet->dc);
    layout.FitToWidth(int(page.FirstDataWidth()));
    page.SetDrawFromX(0);
    owl::TDC tdc(sheet->dc);
    page.Draw(tdc, 0);
    inked = false;
    for (size_t i = 0; i < size_t(w) * h && !inked; i += 7)
      inked = (sheet->bits[i] & 0xFFFFFF) != 0xFFFFFF;
  }

  // The resident memory that a job gained at its peak.
  long JobPeakKb(ZELData::TrevoMemData *data, size_t samples) {
    ::malloc_trim(0);  // freed memory back to the system, so that reuse of it shows
    std::ofstream("/proc/self/clear_refs") << "5";  // resets the peak to the present
    const long before = StatusKb("VmRSS");
    if (!Job(data, samples)) return -1;
    return StatusKb("VmHWM") - before;
  }

  std::string path;
  DEVMODEW dm{};
  int w = 0, h = 0;
  ChannelsDisplayInfo channels{kChannels};
  TrevoDisplayInfo settings{kChannels};
  PageHeaderInfo header;
  std::optional<benchpage::PageDib> sheet;
  bool inked = false;
};

void BM_PdfJobAgainstDibPage(benchmark::State &state) {
  JobBench bench;
  if (bench.w <= 0 || bench.h <= 0 || !bench.sheet->bits) {
    state.SkipWithError("no PDF printer page");
    return;
  }
  ZELData::TrevoMemData *longData = MakeRecording(kLong);
  ZELData::TrevoMemData *shortData = MakeRecording(kShort);
  bool printed = true;
  qvbench::Paired(
      state, [&] { printed = bench.Job(longData, kLong); },
      [&] { bench.Page(longData, kLong); },
      [&]() -> const char * {
        if (!printed) return "the job printed nothing";
        if (!bench.inked) return "the page drew no traces";
        return nullptr;
      });
  // Each span once before its measure, so that first-use allocations count for neither.
  bench.Job(shortData, kShort);
  const long shortKb = bench.JobPeakKb(shortData, kShort);
  const long longKb = bench.JobPeakKb(longData, kLong);
  if (shortKb < 0 || longKb < 0) {
    state.SkipWithError("a job for the memory measure printed nothing");
  } else {
    state.counters["peak_short_kb"] = benchmark::Counter(double(shortKb));
    state.counters["peak_long_kb"] = benchmark::Counter(double(longKb));
    state.counters["peak_ratio"] = benchmark::Counter(double(longKb) / double(std::max(shortKb, 1L)));
  }
  longData->Release();
  shortData->Release();
}
BENCHMARK(BM_PdfJobAgainstDibPage)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

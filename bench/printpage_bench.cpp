// A printed page of eight channels over a long span at 1 kHz, drawn on a 300-dpi A4 DIB
// (landscape), against a plain loop that reads the same samples through the same enumerators
// into the same min/max columns and draws them as vertical strokes, with the trace's pen, in
// the same bands of the same DIB. `ratio` is the page over the loop in the same run; it should
// stay within 2x. The span is 15 minutes (900,000 samples a channel) so that a run takes
// seconds; both sides read each sample once, so the ratio does not hang on the span's length.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "bench/pagedib.h"
#include "bench/paired.h"
#include "data/settings/displayinfo.h"
#include "data/testing/recording_builder.h"
#include "platform/gdi/recording.h"
#include "printing/printout/channelpagetp.h"
#include "views/printout/datagraticletp.h"

namespace {

using TrevoLib::ChannelsDisplayInfo;
using TrevoLib::PageHeaderInfo;
using TrevoLib::RecordSpanLayout;
using TrevoLib::TrevoPageTP;

constexpr int kChannels = 8;
constexpr size_t kSamples = 15 * 60 * 1000;               // 15 minutes at 1 kHz
constexpr int kDpi = 300, kWidth = 3508, kHeight = 2480;  // A4 landscape at 300 dpi
constexpr size_t kRun = 4096;

// One record; channel c a saw tooth of 600 + 100 c samples' period, between -5 and 5.
ZELData::TrevoMemData *MakeRecording() {
  datatesting::RecordShape shape;
  shape.tickInterval = ZELData::Rational(1, 1000);
  for (int c = 0; c < kChannels; ++c) {
    const size_t period = size_t(600 + 100 * c);
    std::vector<float> v(kSamples);
    for (size_t i = 0; i < kSamples; ++i) v[i] = 10.0f * float(i % period) / float(period) - 5.0f;
    shape.channels.push_back({std::move(v)});
  }
  return datatesting::RecordingBuilder({shape}).Make();
}

struct PageBench {
  PageBench() : data(MakeRecording()) {
    for (int c = 0; c < kChannels; ++c) {
      (*channels.shown)[c] = 1;
      (*channels.heights)[c] = 1.0f / kChannels;  // fractions of the page
      (*channels.ranges)[c] = {10.0, -10.0};
    }
    settings.graticuleShown = false;
  }
  ~PageBench() { data->Release(); }

  void Clear() { std::fill(sheet.bits, sheet.bits + size_t(kWidth) * kHeight, 0xFFFFFFFFu); }

  // The page, as the printout draws it; notes each band's data rectangle and kind.
  void Page() {
    Clear();
    RecordSpanLayout layout(data, {0, 0}, {0, LONG(kSamples)}, sheet.dc);
    TrevoPageTP page(&layout, channels, &header, &settings);
    page.SetBounds(RECT{0, 0, kWidth, kHeight});
    page.Layout(sheet.dc);
    columns = int(page.FirstDataWidth());
    layout.FitToWidth(columns);
    page.SetDrawFromX(0);
    owl::TDC tdc(sheet.dc);
    page.Draw(tdc, 0);
    for (int c = 0; c < kChannels; ++c)
      if (TrevoLib::TrevoChannelTP *band = page.Channel(size_t(c))) {
        bands[c] = band->dataBandRect;
        kinds[c] = band->data.channelKind;
      }
  }

  // The same samples into the same columns and bands, drawn as one stroke a column.
  void Loop() {
    Clear();
    read = 0;
    std::vector<float> run(kRun), lo(size_t(std::max(columns, 1))), hi(lo.size());
    // The trace's pen: one line width at the page's resolution.
    HPEN pen = CreatePen(PS_SOLID, TrevoLib::PrintoutPenWidth(1, sheet.dc, sheet.dc),
                         RGB(0, 0, 0));
    HGDIOBJ oldPen = SelectObject(sheet.dc, pen);
    for (int c = 0; c < kChannels; ++c) {
      std::fill(lo.begin(), lo.end(), FLT_MAX);
      std::fill(hi.begin(), hi.end(), -FLT_MAX);
      IEnumFloatEx *e = nullptr;
      if (FAILED(static_cast<IRecordData *>(data)->MakeFloatEnum(
              kinds[c], DWORD(c), ZELData::DataPosition(0, 0), 0x7FFFFFFF, nullptr, &e)) ||
          !e)
        continue;
      size_t i = 0;
      for (;;) {
        ULONG got = 0;
        const HRESULT hr = e->Next(ULONG(kRun), run.data(), &got);
        for (ULONG k = 0; k < got; ++k, ++i) {
          const size_t col = std::min(lo.size() - 1, i * lo.size() / kSamples);
          lo[col] = std::min(lo[col], run[k]);
          hi[col] = std::max(hi[col], run[k]);
        }
        if (got == 0 || hr != S_OK) break;
      }
      e->Release();
      read += i;
      const RECT &b = bands[c];
      const double scale = double(b.bottom - b.top) / 20.0, mid = (b.top + b.bottom) / 2.0;
      for (size_t col = 0; col < lo.size(); ++col) {
        if (lo[col] > hi[col]) continue;
        const int x = b.left + int(col);
        MoveToEx(sheet.dc, x, int(mid - hi[col] * scale), nullptr);
        LineTo(sheet.dc, x, int(mid - lo[col] * scale) + 1);
      }
    }
    SelectObject(sheet.dc, oldPen);
    DeleteObject(pen);
  }

  // Ink in the middle of every band.
  bool Inked() const {
    for (int c = 0; c < kChannels; ++c) {
      const RECT &b = bands[c];
      if (b.right <= b.left || b.bottom <= b.top) return false;
      const int x = (b.left + b.right) / 2;
      bool found = false;
      for (int y = std::max<LONG>(b.top, 0); y < std::min<LONG>(b.bottom, kHeight) && !found; ++y)
        found = (sheet.bits[size_t(y) * kWidth + size_t(x)] & 0xFFFFFF) != 0xFFFFFF;
      if (!found) return false;
    }
    return true;
  }

  ZELData::TrevoMemData *data;
  ChannelsDisplayInfo channels{kChannels};
  TrevoDisplayInfo settings{kChannels};
  PageHeaderInfo header;
  benchpage::PageDib sheet{kWidth, kHeight, kDpi};
  int columns = 0;
  RECT bands[kChannels]{};
  DWORD kinds[kChannels]{};
  size_t read = 0;
};

void BM_PrintedPageAgainstColumnLoop(benchmark::State &state) {
  PageBench bench;
  bench.Page();  // the bands and the column count for the loop
  if (bench.columns <= 0 || !bench.Inked()) {
    state.SkipWithError("the page drew no traces");
    return;
  }
  bool pageInked = true;
  qvbench::Paired(
      state,
      [&] {
        bench.Page();
        pageInked = bench.Inked();
      },
      [&] { bench.Loop(); },
      [&]() -> const char * {
        if (!pageInked) return "the page drew no traces";
        if (bench.read != size_t(kChannels) * kSamples) return "the loop missed samples";
        return nullptr;
      });
  state.counters["columns"] = benchmark::Counter(bench.columns);
}
BENCHMARK(BM_PrintedPageAgainstColumnLoop)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

// A full paint of the zoom view's eight stacked panes over a one-hour selection at 1 kHz
// (3.6 million ticks a channel, 16-bit data, drawn into a 1280 x 960 bitmap with the time
// scale) against a plain loop writing the same pixel columns of the eight channels from the
// samples as floats. Every block of the hour is its own, so the data does not stay in cache;
// after each pair the picture is checked: every column of every pane shows the extremes the
// baseline found. Target: ratio within 3.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <random>
#include <vector>

#include "bench/paired.h"
#include "data/recording/trevomemdata.h"
#include "data/settings/displayinfo.h"
#include "messages/selection/selectionmessage.h"
#include "platform/gdi/gdi.h"
#include "storage/heap.h"
#include "zoomview/zoompanes.h"

namespace {

using namespace ZELData;

constexpr DWORD kBlock = 16000;
constexpr LONGLONG kTicks = 3600LL * 1000;
constexpr int kChannels = 8;
constexpr int kWidth = 1280, kHeight = 960;

// The hour's samples, each block of each channel its own (57 MB of blocks, more than the
// last-level cache holds, so that neither side reads warm data), and the same as 16-bit
// values for the baseline.
constexpr DWORD kBlocks = DWORD(kTicks / kBlock);
static_assert(kTicks % kBlock == 0);
struct Sources {
  std::vector<std::vector<int16_t>> values;
  std::vector<std::vector<CComPtr<IZELBlockDataCpp>>> blocks;
  Sources() : values(kChannels), blocks(kChannels) {
    std::mt19937 rng(11);
    for (int c = 0; c < kChannels; ++c) {
      std::vector<int16_t> &v = values[size_t(c)];
      v.resize(size_t(kTicks));
      for (size_t i = 0; i < v.size(); ++i)
        v[i] = int16_t(9000.0 * std::sin(double(i) * 0.001 * (c + 1)) +
                       double(int(rng() % 2001) - 1000));
      for (DWORD k = 0; k < kBlocks; ++k) {
        IZELBlockDataCpp *b = nullptr, *same = nullptr;
        CreateBlockData(kFormat16Bit, BlockHeader{0, 0, 0}, &b);
        b->AllocateInHeap(&StdHeap::Instance(), kBlock, &same);
        DWORD appended = 0;
        b->AppendSamples(1, kBlock, 2, v.data() + size_t(k) * kBlock, VARIANT_FALSE, &appended);
        b->Unlock();
        blocks[size_t(c)].emplace_back();
        blocks[size_t(c)].back().Attach(b);
      }
    }
  }
};

const Sources &Samples() {
  static Sources s;
  return s;
}

struct Recording {
  Recording() : data(new TrevoMemData()) {
    const Sources &s = Samples();
    CComPtr<Record> record = new Record(static_cast<ITrevoData2 *>(data));
    record->tickInterval = Rational(1, 1000);
    auto *span = new AllChan(0);
    span->length = DWORD(kTicks);
    span->flags = 0;
    record->TakeBlock(span);
    span->Release();
    record->length = LONG(kTicks);
    const RateRecord rate{1, 1, 0};
    const LONGLONG tickRate[2] = {1, 1};
    for (int c = 0; c < kChannels; ++c) {
      RecordChannelBlockOwner *channel = nullptr;
      RecordChannelFactory::MakeSampledChannel(&channel, nullptr, 3, 0, nullptr, nullptr,
                                               kFormat16Bit, rate, tickRate, kBlock, kBlock);
      for (const CComPtr<IZELBlockDataCpp> &block : s.blocks[size_t(c)]) channel->AppendBlock(block);
      record->PutSampledChannel(DWORD(c), channel);
      channel->Release();
    }
    data->AppendRecord(record);
    data->RebuildBlockIndex(false);
  }
  ~Recording() { data->Release(); }
  TrevoMemData *data;
};

void BM_ZoomViewStackedPaint(benchmark::State &state) {
  Recording rec;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, kWidth, kHeight);
  HGDIOBJ old = SelectObject(dc, bitmap);
  TrevoDisplayInfo settings{kChannels};
  TrevoLib::RecordSpanLayout layout(rec.data, {0, 0}, {0, LONG(kTicks - 1)}, screen);
  ZoomView::ZoomPaneSet panes(&layout, &settings);
  CComPtr<IAutoTrevoSelection> selection;
  selection.Attach(SelectionMessage2::Create(0x20));
  const TickPosition start{0, 0}, end{LONG(kTicks - 1), 0};
  selection->SelectAllAndSetRange(kChannels, &start, &end);
  panes.Build(selection, kChannels, ZoomView::Mode::Stacked);
  ZoomView::Geometry g = ZoomView::ComputeGeometry({0, 0, kWidth, kHeight}, 20, 84, 12);
  layout.FitToWidth(g.dataWidth);
  panes.Layout(g, 12, ZoomView::Mode::Stacked);
  const int columns = g.dataWidth;
  const double tpp = layout.TicksPerPixel();
  const Sources &s = Samples();
  std::vector<float> low(size_t(columns) * kChannels), high(low.size());
  std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
  qvbench::Paired(
      state, [&] { panes.Paint(dc, g, ZoomView::Mode::Stacked, true); },
      [&] {
        for (int ch = 0; ch < kChannels; ++ch) {
          const int16_t *f = s.values[size_t(ch)].data();
          LONGLONG i = 0;
          for (int c = 0; c < columns; ++c) {
            const LONGLONG n = LONGLONG((c + 1 - double(i) / tpp) * tpp + 0.5);
            float lo = FLT_MAX, hi = -FLT_MAX;
            for (LONGLONG k = 0; k < n && i < kTicks; ++k, ++i) {
              const float v = float(f[i]);
              lo = v < lo ? v : lo;
              hi = v > hi ? v : hi;
            }
            low[size_t(ch * columns + c)] = lo;
            high[size_t(ch * columns + c)] = hi;
          }
        }
        benchmark::DoNotOptimize(low.data());
        benchmark::DoNotOptimize(high.data());
      },
      [&]() -> const char * {
        if (panes.PaneCount() != kChannels) return "the panes were not built";
        // Every column of every pane shows its extremes and nothing past them: its ink (what is
        // not the window colour) reaches the rows of the column's highest and lowest sample and
        // stays within those of it and its neighbours (which the trace joins), within a pixel.
        // The timed paint draws the panes' graticules too; the picture checked is painted
        // again without them, so that their lines are not taken for the trace.
        for (int ch = 0; ch < kChannels; ++ch)
          if (ZoomView::ZoomViewChannelDataPane *pane = panes.Pane(ch)) pane->drawGraticule = false;
        panes.Paint(dc, g, ZoomView::Mode::Stacked, true);
        for (int ch = 0; ch < kChannels; ++ch)
          if (ZoomView::ZoomViewChannelDataPane *pane = panes.Pane(ch)) pane->drawGraticule = true;
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = kWidth;
        info.bmiHeader.biHeight = -kHeight;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        if (GetDIBits(dc, bitmap, 0, kHeight, pixels.data(), &info, DIB_RGB_COLORS) != kHeight)
          return "the picture could not be read";
        const COLORREF window = GetSysColor(COLOR_WINDOW);
        const uint32_t paper = (uint32_t(GetRValue(window)) << 16) |
                               (uint32_t(GetGValue(window)) << 8) | GetBValue(window);
        for (int ch = 0; ch < kChannels; ++ch) {
          const ZoomView::ZoomViewChannelDataPane *pane = panes.Pane(ch);
          if (!pane || pane->hidden) return "a pane is hidden";
          const int top = std::max(0, int(pane->rect.top));
          const int bottom = std::min(kHeight - 1, int(pane->rect.bottom));
          auto rowOf = [&](const std::vector<float> &v, int c) {
            c = std::clamp(c, 0, columns - 1);
            return std::clamp(pane->ValueToY(v[size_t(ch * columns + c)]), top, bottom);
          };
          for (int c = 0; c < columns; ++c) {
            const int x = int(pane->rect.left) + c;
            int first = -1, last = -1;
            for (int y = top; y <= bottom; ++y)
              if ((pixels[size_t(y) * kWidth + size_t(x)] & 0xFFFFFF) != paper) {
                if (first < 0) first = y;
                last = y;
              }
            const int hi = rowOf(high, c), lo = rowOf(low, c);
            const int reachTop = std::min({hi, rowOf(high, c - 1), rowOf(high, c + 1)});
            const int reachBottom = std::max({lo, rowOf(low, c - 1), rowOf(low, c + 1)});
            if (first < 0 || first > hi + 1 || last < lo - 1 || first < reachTop - 1 ||
                last > reachBottom + 1)
              return "a column does not show its extremes";
          }
        }
        return nullptr;
      });
  state.SetItemsProcessed(state.iterations() * kTicks * kChannels);
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
}
BENCHMARK(BM_ZoomViewStackedPaint)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

// The channel trace's columns over 16-bit data: 1920 pixel columns at 1, 4, 64, 1000 and
// 100000 ticks per pixel (one record of distinct blocks larger than the caches, read through
// the data's enumerators and reduced in SIMD) against a vectorised minimum and maximum (Highway)
// over the same samples writing the same columns.
// Target: ratio within 3 at each zoom.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <cmath>
#include <random>
#include <vector>

#include "bench/hwy_baselines.h"
#include "bench/paired.h"
#include "data/recording/trevomemdata.h"
#include "platform/gdi/gdi.h"
#include "storage/heap.h"
#include "views/drawing/channeldata.h"

namespace {

using namespace ZELData;

constexpr DWORD kBlock = 16000;
constexpr int kColumns = 1920;

// 2048 distinct 16-bit blocks of a noisy sine (64 MB, more than the last-level cache), which
// the channel's stretches take in turn.
constexpr DWORD kDistinctBlocks = 2048;

struct Source {
  std::vector<int16_t> samples = std::vector<int16_t>(size_t(kBlock) * kDistinctBlocks);
  std::vector<CComPtr<IZELBlockDataCpp>> blocks;
  Source() {
    std::mt19937 rng(7);
    for (size_t i = 0; i < samples.size(); ++i)
      samples[i] = int16_t(9000.0 * std::sin(double(i) * 0.001) + double(int(rng() % 2001) - 1000));
    for (DWORD k = 0; k < kDistinctBlocks; ++k) {
      IZELBlockDataCpp *b = nullptr;
      CreateBlockData(kFormat16Bit, BlockHeader{0, 0, 0}, &b);
      IZELBlockDataCpp *same = nullptr;
      b->AllocateInHeap(&StdHeap::Instance(), kBlock, &same);
      DWORD appended = 0;
      b->AppendSamples(1, kBlock, 2, samples.data() + size_t(k) * kBlock, VARIANT_FALSE, &appended);
      b->Unlock();
      blocks.emplace_back().Attach(b);
    }
  }
};

const Source &Samples() {
  static Source s;
  return s;
}

// A recording of one record holding ticks samples of channel 0.
struct Recording {
  explicit Recording(LONGLONG ticks) : data(new TrevoMemData()) {
    const Source &s = Samples();
    CComPtr<Record> record = new Record(static_cast<ITrevoData2 *>(data));
    record->tickInterval = Rational(1, 1000);
    auto *span = new AllChan(0);
    span->length = DWORD(ticks);
    span->flags = 0;
    record->TakeBlock(span);
    span->Release();
    record->length = LONG(ticks);
    const RateRecord rate{1, 1, 0};
    const LONGLONG tickRate[2] = {1, 1};
    RecordChannelBlockOwner *channel = nullptr;
    RecordChannelFactory::MakeSampledChannel(&channel, nullptr, 3, 0, nullptr, nullptr,
                                             kFormat16Bit, rate, tickRate, kBlock, kBlock);
    for (LONGLONG done = 0; done < ticks; done += kBlock)
      channel->AppendBlock(s.blocks[size_t(done / kBlock) % kDistinctBlocks]);
    record->PutSampledChannel(0, channel);
    channel->Release();
    data->AppendRecord(record);
    data->RebuildBlockIndex(false);
  }
  ~Recording() { data->Release(); }
  TrevoMemData *data;
};

struct Columns final : TrevoDraw::TraceOutput {
  std::vector<int> ys;
  void MoveTo(int, int y) override { ys.push_back(y); }
  void LineTo(int, int y) override { ys.push_back(y); }
  void RecordStart(int, LONG) override {}
  void Steps(const TrevoDraw::TraceStep *steps, size_t count) override {
    for (size_t i = 0; i < count; ++i) ys.push_back(steps[i].y);
  }
};

void BM_TraceColumns(benchmark::State &state) {
  const LONGLONG tpp = state.range(0);
  const LONGLONG ticks = LONGLONG(kColumns) * tpp + 1;
  Recording rec(ticks);
  HDC dc = qv::gdi::CreateRecordingDC(kColumns, 200);
  TrevoDraw::FloatingViewPos vp(rec.data, dc);
  vp.SetRange({0, 0}, {0, LONG(ticks - 1)}, false);
  vp.SetTicksPerPixel(double(tpp));
  TrevoDraw::TraceSpan span;
  span.layout = &vp;
  span.data = rec.data;
  span.bounds = {0, 0, kColumns, 200};
  span.pixelsPerUnit = -0.01;
  span.offset = 0;
  const Source &s = Samples();
  Columns out;
  std::vector<float> low(kColumns), high(kColumns);
  qvbench::Paired(
      state,
      [&] {
        out.ys.clear();
        if (tpp <= 1)
          TrevoDraw::DrawTraceLines(span, false, out);
        else
          TrevoDraw::DrawTraceColumns(span, out);
        benchmark::DoNotOptimize(out.ys.data());
      },
      [&] {
        // The same columns by a vectorised minimum and maximum over the same samples.
        const size_t all = s.samples.size();
        LONGLONG i = 0;
        for (int c = 0; c < kColumns; ++c) {
          const LONGLONG n = LONGLONG((c + 1 - double(i) / double(tpp)) * double(tpp) + 0.5);
          int16_t lo = INT16_MAX, hi = INT16_MIN;
          for (LONGLONG left = n; left > 0;) {
            const size_t at = size_t(i) % all;
            const size_t take = std::min<size_t>(size_t(left), all - at);
            qvbench::VectorMinMax(s.samples.data() + at, take, &lo, &hi);
            i += LONGLONG(take);
            left -= LONGLONG(take);
          }
          low[size_t(c)] = lo;
          high[size_t(c)] = hi;
        }
        benchmark::DoNotOptimize(low.data());
        benchmark::DoNotOptimize(high.data());
      },
      [&]() -> const char * { return out.ys.empty() ? "no columns drawn" : nullptr; });
  state.SetItemsProcessed(state.iterations() * ticks);
  DeleteDC(dc);
}
BENCHMARK(BM_TraceColumns)
    ->Arg(1)
    ->Arg(4)
    ->Arg(64)
    ->Arg(1000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

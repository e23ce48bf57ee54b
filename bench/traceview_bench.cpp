// The trace view's full redraw of a 1920 x 1080 surface with 16 channels of 16-bit samples,
// at every zoom from one sample per pixel to a whole 4-hour recording (1 kHz and 10 kHz), in
// steps of 2 and on both sides of each change of reading path. The baseline clears the same
// surface and writes the same runs from a plain loop; each timed picture must equal the
// baseline's. Counters: ratio (view / baseline), cold_ms (the first redraw with
// an empty cache, reading the samples), view_bytes (what the view holds), peak_rss_mb; the
// time of each is the time of one warm frame.
// Memory/<minutes> runs every zoom over a recording of that length and reports the view's
// bytes, which do not grow with the recording.
// ZoomStepsFromFile/<minutes> zooms in by 2 from the whole of a recording file larger than the
// last-level cache down to one sample per pixel, each step a cold frame blitted to a window
// surface, against the same step's exact picture written and blitted (see there).
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "bench/hwy_baselines.h"
#include "bench/paired.h"
#include "bench/recordingfile.h"
#include "extensions/traceview/columns.h"
#include "extensions/traceview/recordsource.h"
#include "extensions/traceview/summaries.h"
#include "extensions/traceview/tracerender.h"
#include "platform/base/rowbands.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/surface.h"

namespace {

using namespace TraceView;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kChannels = 16;
constexpr uint32_t kPaper = 0xFFFFFFFF;
constexpr uint32_t kInk = 0xFF000080;

// A 65536-sample pattern (a slow wave with noise), repeated; channels start at different
// places in it. Blocks keep their stored range, as the recording's blocks do; the ranges are
// made once per distinct place in the pattern.
const std::vector<int16_t> &Pattern() {
  static std::vector<int16_t> p = [] {
    std::vector<int16_t> v(65536 * 2);
    uint32_t seed = 12345;
    for (size_t i = 0; i < 65536; ++i) {
      seed = seed * 1664525u + 1013904223u;
      double wave = 20000.0 * std::sin(double(i) * 2 * M_PI / 4096.0);
      v[i] = int16_t(std::lround(wave + double(int(seed >> 20) - 2048) * 4.0));
    }
    std::memcpy(v.data() + 65536, v.data(), 65536 * sizeof(int16_t));
    return v;
  }();
  return p;
}

class PatternSource final : public ChannelSource<int16_t> {
 public:
  PatternSource(int64_t length, int channel) : m_length(length), m_shift(channel * 12347) {}
  int64_t Length() override { return m_length; }
  int64_t ReadBlock(int64_t block, int16_t *buffer) override {
    int64_t first = block * kBlockSamples;
    int64_t n = std::min(kBlockSamples, m_length - first);
    if (n <= 0) return 0;
    const int16_t *p = Pattern().data();
    int64_t at = (first + m_shift) & 0xFFFF;
    // The pattern is stored twice over, so a block never wraps.
    std::memcpy(buffer, p + at, size_t(n) * sizeof(int16_t));
    return n;
  }
  bool StoredRange(int64_t block, Column<int16_t> *range) override {
    int64_t first = block * kBlockSamples;
    int64_t n = std::min(kBlockSamples, m_length - first);
    int64_t at = (first + m_shift) & 0xFFFF;
    auto key = (at << 16) | n;
    auto it = m_ranges.find(key);
    if (it == m_ranges.end()) it = m_ranges.emplace(key, Reduce(Pattern().data() + at, 0, n)).first;
    *range = it->second;
    return true;
  }

 private:
  int64_t m_length;
  int64_t m_shift;
  std::unordered_map<int64_t, Column<int16_t>> m_ranges;
};

// The view's side of a redraw: 16 channels, their caches and buffers, and the columns'
// bounds on the record's axis as the view makes them.
struct TraceRedraw {
  explicit TraceRedraw(int64_t length) : layout({length}) {
    for (int c = 0; c < kChannels; ++c) {
      sources.push_back(std::make_unique<PatternSource>(length, c));
      caches.push_back(std::make_unique<ColumnCache<int16_t>>(
          *sources.back(), ColumnCache<int16_t>::BlocksForWidth(kWidth)));
    }
    columns.resize(kWidth);
    runs.resize(size_t(kChannels) * kWidth);
  }
  Band BandOf(int c) const {
    const int h = kHeight / kChannels;
    return {c * h + 1, (c + 1) * h - 2, 32767.0, -32768.0};
  }
  void Draw(const Surface &s, const PixelGrid &grid) {
    Clear(s, kPaper);
    const bool stepped = StoredBounds(layout, grid, kWidth, &bounds);
    for (int c = 0; c < kChannels; ++c) {
      caches[size_t(c)]->Columns(bounds.data(), kWidth, stepped, columns.data());
      Run *r = runs.data() + size_t(c) * kWidth;
      ColumnsToRuns(columns.data(), kWidth, BandOf(c), r);
      WriteRuns(s, 0, r, kWidth, kInk);
    }
  }
  size_t Bytes() const {
    size_t bytes = columns.capacity() * sizeof(columns[0]) + runs.capacity() * sizeof(Run) +
                   bounds.capacity() * sizeof(bounds[0]);
    for (const auto &c : caches) bytes += c->BytesHeld() + sizeof(*c);
    return bytes;
  }
  RecordLayout layout;
  std::vector<int64_t> bounds;
  std::vector<std::unique_ptr<PatternSource>> sources;
  std::vector<std::unique_ptr<ColumnCache<int16_t>>> caches;
  std::vector<Column<int16_t>> columns;
  std::vector<Run> runs;
};

double PeakRssMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;
}

// Samples per pixel: 1, 2, 4, ... to the whole, with both sides of each path change.
std::vector<int64_t> Zooms(int64_t length) {
  std::vector<int64_t> z;
  const int64_t whole = (length + kWidth - 1) / kWidth;
  for (int64_t s = 1; s < whole; s *= 2) z.push_back(s);
  for (int64_t edge : {kRawLimit, 4 * kCoarseCell, kBlockSamples})
    for (int64_t s : {edge - 1, edge, edge + 1})
      if (s < whole) z.push_back(s);
  z.push_back(whole);
  std::sort(z.begin(), z.end());
  z.erase(std::unique(z.begin(), z.end()), z.end());
  return z;
}

void BM_TraceRedraw(benchmark::State &state) {
  const int64_t rate = state.range(0);
  const int64_t spp = state.range(1);
  const int64_t length = 4 * 3600 * rate;
  const PixelGrid grid = ChooseGrid(length / 3, spp, 1);

  std::vector<uint32_t> viewPixels(size_t(kWidth) * kHeight), basePixels(viewPixels.size());
  Surface view{viewPixels.data(), kWidth, kHeight, kWidth};
  Surface base{basePixels.data(), kWidth, kHeight, kWidth};

  TraceRedraw redraw(length);
  const auto t0 = std::chrono::steady_clock::now();
  redraw.Draw(view, grid);  // cold: the cache is empty
  const double coldMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  // The baseline writes the runs the view made.
  const std::vector<Run> runs = redraw.runs;

  qvbench::Paired(
      state, [&] { redraw.Draw(view, grid); },
      [&] {
        Clear(base, kPaper);
        for (int c = 0; c < kChannels; ++c)
          WriteRuns(base, 0, runs.data() + size_t(c) * kWidth, kWidth, kInk);
      },
      [&]() -> const char * {
        return viewPixels == basePixels ? nullptr
                                        : "the view's picture differs from the baseline's";
      });
  state.counters["cold_ms"] = coldMs;
  state.counters["spp"] = double(grid.num) / double(grid.den);
  state.counters["view_bytes"] = double(redraw.Bytes());
  state.counters["peak_rss_mb"] = PeakRssMb();
}

void TraceZooms(benchmark::internal::Benchmark *b) {
  for (int64_t rate : {1000, 10000})
    for (int64_t spp : Zooms(4 * 3600 * rate)) b->Args({rate, spp});
}
BENCHMARK(BM_TraceRedraw)->Apply(TraceZooms)->UseManualTime()->Unit(benchmark::kMillisecond);

// The view's memory after every zoom of a recording of the given minutes at 10 kHz.
void BM_TraceMemory(benchmark::State &state) {
  const int64_t length = state.range(0) * 60 * 10000;
  std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
  Surface s{pixels.data(), kWidth, kHeight, kWidth};
  size_t bytes = 0;
  for (auto _ : state) {
    TraceRedraw redraw(length);
    for (int64_t spp : Zooms(length)) redraw.Draw(s, ChooseGrid(0, spp, 1));
    bytes = redraw.Bytes();
  }
  state.counters["view_bytes"] = double(bytes);
  state.counters["peak_rss_mb"] = PeakRssMb();
}
BENCHMARK(BM_TraceMemory)->Arg(10)->Arg(60)->Arg(240)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- Zoom steps from a recording file, with the blit

// The sample the recording file holds at a place of the stored axis: a noisy
// physiological-like signal, which packs as recorded data does (a 24 h file is about 2 GB).
int16_t FileSample(int c, int64_t at) {
  return datatesting::PhysiologicalSample(DWORD(c), ULONGLONG(at));
}

double Ms(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from).count();
}

// Each step is the view's cold frame (its first visit to that zoom): the columns from the
// document's summaries (at stepped zooms) or the cache's samples, the runs, and the blit to a
// window surface. The baseline writes the step's exact runs (from a plain scan of the samples
// written, untimed) and blits them the same way. A frame the view calls exact must equal the
// baseline's picture; any other must once the summaries it asked for have come, which
// refine_ms times. Counters: the view's slowest and median step, the baseline's median, the
// ratio of the view's slowest step to the baseline's median, and the slowest step over the
// fastest.
void BM_TraceZoomStepsFromFile(benchmark::State &state) {
  const int64_t minutes = state.range(0);
  qvbench::TempFile file("qvbench_tracezoom");
  const ULONGLONG bytes = ULONGLONG(minutes) * 60 * 1000 * datatesting::kRecChannels * 2;
  datatesting::RecordingFileOptions options;
  options.physiological = true;
  if (!datatesting::MakeRecordingFile(file.path, bytes, options))
    return state.SkipWithError("making the file failed");
  CComPtr<IStorage> storage;
  if (FAILED(ZELStgOpenStorage(file.path, nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0,
                               &storage.p)))
    return state.SkipWithError("opening the file failed");
  CComPtr<ZELData::TrevoMemData> data;
  data.Attach(new ZELData::TrevoMemData());
  if (data->Load(storage) != S_OK) return state.SkipWithError("loading the file failed");
  IRecordData *record = data;
  const RecordLayout layout = RecordLayout::Of(record);
  const int64_t length = layout.Total();

  std::vector<uint32_t> viewPixels(size_t(kWidth) * kHeight), basePixels(viewPixels.size());
  std::vector<uint32_t> window(viewPixels.size()), baseWindow(viewPixels.size());
  Surface view{viewPixels.data(), kWidth, kHeight, kWidth};
  Surface base{basePixels.data(), kWidth, kHeight, kWidth};
  HDC viewDc = qv::gdi::CreateSurfaceDC({window.data(), kWidth, kHeight, kWidth * 4}, {0, 0},
                                        nullptr, nullptr);
  HDC baseDc = qv::gdi::CreateSurfaceDC({baseWindow.data(), kWidth, kHeight, kWidth * 4}, {0, 0},
                                        nullptr, nullptr);
  auto band = [](int c) {
    const int h = kHeight / kChannels;
    return Band{c * h + 1, (c + 1) * h - 2, 32767.0, -32768.0};
  };

  std::vector<double> viewMs, baseMs;
  double refineMs = 0;
  int inexact = 0;
  for (auto _ : state) {
    auto summaries = DocumentSummaries::For(record, layout);
    std::vector<std::unique_ptr<RecordsChannelSource<int16_t>>> sources;
    std::vector<std::unique_ptr<ColumnCache<int16_t>>> caches;
    for (int c = 0; c < kChannels; ++c) {
      sources.push_back(std::make_unique<RecordsChannelSource<int16_t>>(record, layout, DWORD(c)));
      caches.push_back(std::make_unique<ColumnCache<int16_t>>(
          *sources.back(), ColumnCache<int16_t>::BlocksForWidth(kWidth)));
    }
    std::vector<Column<int16_t>> columns(kWidth);
    std::vector<Run> runs(kWidth), exactRuns(size_t(kChannels) * kWidth);
    std::vector<int64_t> bounds;
    for (int64_t spp = (length + kWidth - 1) / kWidth;; spp = std::max<int64_t>(1, spp / 2)) {
      const PixelGrid grid = ChooseGrid(length / 3 - spp * kWidth / 3 > 0 ? length / 3 : 0, spp, 1);
      const bool stepped = StoredBounds(layout, grid, kWidth, &bounds);
      auto frame = [&] {
        bool exact = true;
        Clear(view, kPaper);
        for (int c = 0; c < kChannels; ++c) {
          if (stepped)
            exact &= summaries->Columns(c, bounds.data(), kWidth, columns.data());
          else
            caches[size_t(c)]->Columns(bounds.data(), kWidth, false, columns.data());
          ColumnsToRuns(columns.data(), kWidth, band(c), runs.data());
          WriteRuns(view, 0, runs.data(), kWidth, kInk);
        }
        BlitSurface(viewDc, view);
        return exact;
      };
      const auto t0 = std::chrono::steady_clock::now();
      bool exact = frame();
      viewMs.push_back(Ms(t0));
      // The exact picture, untimed.
      for (int c = 0; c < kChannels; ++c) {
        for (int p = 0; p < kWidth; ++p) {
          Column<int16_t> col = EmptyColumn<int16_t>();
          for (int64_t at = std::max<int64_t>(0, bounds[size_t(p)]),
                       e = std::min(length, bounds[size_t(p) + 1]);
               at < e; ++at) {
            const int16_t v = FileSample(c, at);
            Widen(col, {v, v});
          }
          columns[size_t(p)] = col;
        }
        ColumnsToRuns(columns.data(), kWidth, band(c), exactRuns.data() + size_t(c) * kWidth);
      }
      const auto t1 = std::chrono::steady_clock::now();
      Clear(base, kPaper);
      for (int c = 0; c < kChannels; ++c)
        WriteRuns(base, 0, exactRuns.data() + size_t(c) * kWidth, kWidth, kInk);
      BlitSurface(baseDc, base);
      baseMs.push_back(Ms(t1));
      if (!exact) {
        ++inexact;
        const auto t2 = std::chrono::steady_clock::now();
        for (int tries = 0; !exact && tries < 8; ++tries) {
          summaries->Wait();
          exact = frame();
        }
        refineMs = std::max(refineMs, Ms(t2));
      }
      if (!exact || window != baseWindow) {
        state.SkipWithError("a frame differs from the exact picture");
        break;
      }
      if (spp == 1) break;
    }
    state.SetIterationTime(0.001 * viewMs.back());
  }
  DeleteDC(viewDc);
  DeleteDC(baseDc);
  if (viewMs.empty()) return;
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  const double slowest = *std::max_element(viewMs.begin(), viewMs.end());
  const double fastest = *std::min_element(viewMs.begin(), viewMs.end());
  state.counters["steps"] = double(viewMs.size());
  state.counters["view_max_ms"] = slowest;
  state.counters["view_median_ms"] = median(viewMs);
  state.counters["base_median_ms"] = median(baseMs);
  state.counters["ratio"] = slowest / median(baseMs);
  state.counters["slowest_over_fastest"] = slowest / fastest;
  state.counters["inexact_steps"] = inexact;
  state.counters["refine_ms"] = refineMs;
  state.counters["peak_rss_mb"] = PeakRssMb();
}
BENCHMARK(BM_TraceZoomStepsFromFile)->Arg(60)->Arg(240)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The blit of a full 1920 x 1080 view to a window surface beside a vectorised opaque copy
// (Highway) of the same pixels into the same memory, in the same bands of rows on the same
// threads as the blit's: the blit converts each scan line straight into the surface, so the
// ratio is the cost of the call's set-up and clipping over one pass.
void BM_BlitSurfaceVsOpaqueCopy(benchmark::State &state) {
  std::vector<uint32_t> pixels(size_t(kWidth) * kHeight), window(pixels.size()), copy(pixels.size());
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint32_t(i * 2654435761u) & 0x00FFFFFFu;
  Surface view{pixels.data(), kWidth, kHeight, kWidth};
  HDC dc = qv::gdi::CreateSurfaceDC({window.data(), kWidth, kHeight, kWidth * 4}, {0, 0}, nullptr,
                                    nullptr);
  qvbench::Paired(
      state, [&] { BlitSurface(dc, view); },
      [&] {
        qv::ForRowBands(0, kHeight, kWidth, [&](int from, int to) {
          const size_t at = size_t(from) * size_t(kWidth);
          qvbench::VectorOrCopy(copy.data() + at, pixels.data() + at,
                                size_t(to - from) * size_t(kWidth), 0xFF000000u);
        });
        benchmark::DoNotOptimize(copy.data());
      },
      [&]() -> const char * { return window == copy ? nullptr : "the blit's pixels differ"; });
  DeleteDC(dc);
}
BENCHMARK(BM_BlitSurfaceVsOpaqueCopy)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

// A trace frame drawn through the drawing layer against plain loops writing the same pixels:
// 16 channels on a 1920x1080 32-bit DIB section, a minimum and a maximum per pixel column.
// Each subject reports `ratio`, its thread CPU time per frame over its baseline's in the same
// run (the baseline runs first), and `allocs`, the heap allocations per frame.
#include <benchmark/benchmark.h>

#include <time.h>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "bench/hwy_baselines.h"
#include "platform/gdi/gdi.h"

namespace {

thread_local bool g_counting = false;
std::atomic<int64_t> g_allocs{0};

}  // namespace

void *operator new(std::size_t n) {
  if (g_counting) g_allocs.fetch_add(1, std::memory_order_relaxed);
  if (void *p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr int kW = 1920, kH = 1080, kChannels = 16;
constexpr uint32_t kPaper = 0xFFFFFFFFu;
constexpr COLORREF kInk = RGB(20, 60, 200);

struct Frame {
  HDC dc = nullptr;
  HBITMAP bm = nullptr;
  uint32_t *px = nullptr;
  HPEN pen = nullptr;
  HBRUSH brush = nullptr;
  // Per channel: (x, min), (x, max) for every column, the trace's Polyline.
  std::vector<std::vector<POINT>> trace;
  // Per channel and column: the rows [top, bottom) the trace covers, bars as PolyPolyline parts.
  std::vector<std::vector<std::pair<int, int>>> spans;
  std::vector<std::vector<POINT>> bars;
  std::vector<DWORD> barCounts;
  uint64_t expected = 0;  // checksum of the drawn frame
  std::string error;

  Frame() {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = kW;
    bi.bmiHeader.biHeight = -kH;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void *bits = nullptr;
    bm = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    px = static_cast<uint32_t *>(bits);
    dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, bm);
    pen = CreatePen(PS_SOLID, 1, kInk);
    SelectObject(dc, pen);
    brush = CreateSolidBrush(RGB(240, 240, 230));
    // Signals: a few slow waves and noise, ten samples a column, each channel in its band.
    uint32_t seed = 12345;
    auto noise = [&] {
      seed = seed * 1664525u + 1013904223u;
      return static_cast<double>(seed >> 8) / (1u << 24) - 0.5;
    };
    const int band = kH / kChannels;
    trace.resize(kChannels);
    for (int ch = 0; ch < kChannels; ++ch) {
      const double mid = band * ch + band / 2.0;
      for (int x = 0; x < kW; ++x) {
        double lo = 1e9, hi = -1e9;
        for (int k = 0; k < 10; ++k) {
          double t = (x + k / 10.0) / kW;
          double v = 14 * std::sin(2 * M_PI * (3 + ch) * t) + 6 * std::sin(2 * M_PI * 41 * t) +
                     30 * noise();
          lo = std::min(lo, v);
          hi = std::max(hi, v);
        }
        auto row = [&](double v) {
          return std::clamp(static_cast<int>(std::lround(mid - v)), band * ch + 1,
                            band * (ch + 1) - 2);
        };
        trace[ch].push_back({x, row(hi)});
        trace[ch].push_back({x, row(lo)});
      }
    }
    // What the Polyline covers, read back column by column: one run of rows each.
    std::fill_n(px, size_t{kW} * kH, kPaper);
    for (auto &t : trace) Polyline(dc, t.data(), static_cast<int>(t.size()));
    const uint32_t ink = px[static_cast<size_t>(trace[0][0].y) * kW];
    spans.resize(kChannels);
    bars.resize(kChannels);
    for (int ch = 0; ch < kChannels && error.empty(); ++ch)
      for (int x = 0; x < kW; ++x) {
        int top = -1, bottom = -1;
        for (int y = band * ch; y < band * (ch + 1); ++y)
          if (px[static_cast<size_t>(y) * kW + x] == ink) {
            if (top < 0) top = y;
            if (bottom >= 0 && bottom != y) error = "a column of the trace is not one run";
            bottom = y + 1;
          }
        if (top < 0) error = "a column of the trace is empty";
        spans[ch].push_back({top, bottom});
        bars[ch].push_back({x, top});
        bars[ch].push_back({x, bottom});
      }
    barCounts.assign(kW, 2);
    expected = Checksum();
  }

  void Clear() const { std::fill_n(px, size_t{kW} * kH, kPaper); }
  uint64_t Checksum() const {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < size_t{kW} * kH; ++i) h = (h ^ px[i]) * 1099511628211ull;
    return h;
  }
};

Frame &TheFrame() {
  static Frame f;
  return f;
}

// CPU time of this thread in nanoseconds: other load on the machine leaves it alone.
double ThreadNanos() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e9 + ts.tv_nsec;
}

std::map<std::string, double> &Times() {
  static std::map<std::string, double> t;
  return t;
}

// Runs draw() once a frame; reports the time per frame over `baseline`'s and the allocations.
// want(frames) is the checksum the last frame leaves.
template <class Want, class Draw>
void MeasureFrames(benchmark::State &state, const char *name, const char *baseline, Want &&want,
                   Draw &&draw) {
  Frame &f = TheFrame();
  if (!f.error.empty()) {
    state.SkipWithError(f.error.c_str());
    return;
  }
  f.Clear();
  bool ok = true;
  int64_t allocs0 = g_allocs.load();
  const double t0 = ThreadNanos();
  g_counting = true;
  for (auto _ : state) {
    ok = draw(f) && ok;
    benchmark::ClobberMemory();
  }
  g_counting = false;
  const double t1 = ThreadNanos();
  const double frames = static_cast<double>(state.iterations());
  const double per = (t1 - t0) / frames;
  state.counters["allocs"] = static_cast<double>(g_allocs.load() - allocs0) / frames;
  if (!ok) {
    state.SkipWithError("a drawing call failed");
    return;
  }
  if (f.Checksum() != want(static_cast<int64_t>(state.iterations()))) {
    state.SkipWithError("the frame differs from the expected pixels");
    return;
  }
  Times()[name] = per;
  if (baseline && Times().count(baseline)) state.counters["ratio"] = per / Times()[baseline];
}

template <class Draw>
void Measure(benchmark::State &state, const char *name, const char *baseline, uint64_t want,
             Draw &&draw) {
  MeasureFrames(
      state, name, baseline, [want](int64_t) { return want; }, draw);
}

void BM_TraceBaseline(benchmark::State &state) {
  const uint32_t ink =
      0xFF000000u | (GetRValue(kInk) << 16) | (GetGValue(kInk) << 8) | GetBValue(kInk);
  Measure(state, "trace", nullptr, TheFrame().expected, [ink](Frame &f) {
    for (const auto &ch : f.spans)
      for (int x = 0; x < kW; ++x) {
        uint32_t *p = f.px + size_t{kW} * ch[x].first + x;
        for (int y = ch[x].first; y < ch[x].second; ++y, p += kW) *p = ink;
      }
    return true;
  });
  size_t pixels = 0;
  for (const auto &ch : TheFrame().spans)
    for (const auto &sp : ch) pixels += static_cast<size_t>(sp.second - sp.first);
  state.counters["px_per_column"] = static_cast<double>(pixels) / (kChannels * kW);
}
BENCHMARK(BM_TraceBaseline)->Unit(benchmark::kMicrosecond);

void BM_TracePolyline(benchmark::State &state) {
  Measure(state, "polyline", "trace", TheFrame().expected, [](Frame &f) {
    bool ok = true;
    for (const auto &t : f.trace) ok = Polyline(f.dc, t.data(), static_cast<int>(t.size())) && ok;
    return ok;
  });
}
BENCHMARK(BM_TracePolyline)->Unit(benchmark::kMicrosecond);

void BM_TracePolyPolylineBars(benchmark::State &state) {
  Measure(state, "polypolyline", "trace", TheFrame().expected, [](Frame &f) {
    bool ok = true;
    for (const auto &b : f.bars) ok = PolyPolyline(f.dc, b.data(), f.barCounts.data(), kW) && ok;
    return ok;
  });
}
BENCHMARK(BM_TracePolyPolylineBars)->Unit(benchmark::kMicrosecond);

void BM_TraceLineToBars(benchmark::State &state) {
  Measure(state, "lineto", "trace", TheFrame().expected, [](Frame &f) {
    bool ok = true;
    for (const auto &b : f.bars)
      for (size_t i = 0; i < b.size(); i += 2)
        ok = MoveToEx(f.dc, b[i].x, b[i].y, nullptr) && LineTo(f.dc, b[i + 1].x, b[i + 1].y) && ok;
    return ok;
  });
}
BENCHMARK(BM_TraceLineToBars)->Unit(benchmark::kMicrosecond);

uint64_t FilledChecksum(uint32_t v) {
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < size_t{kW} * kH; ++i) h = (h ^ v) * 1099511628211ull;
  return h;
}

constexpr uint32_t kFill = 0xFFF0F0E6u;  // RGB(240, 240, 230)

void BM_FillBaseline(benchmark::State &state) {
  Measure(state, "fill", nullptr, FilledChecksum(kFill), [](Frame &f) {
    // A vectorised fill (std::fill_n stays scalar at -O2).
    qvbench::VectorFill(f.px, size_t{kW} * kH, kFill);
    return true;
  });
}
BENCHMARK(BM_FillBaseline)->Unit(benchmark::kMicrosecond);

void BM_FillRect(benchmark::State &state) {
  Measure(state, "fillrect", "fill", FilledChecksum(kFill), [](Frame &f) {
    RECT r{0, 0, kW, kH};
    return FillRect(f.dc, &r, f.brush) != 0;
  });
}
BENCHMARK(BM_FillRect)->Unit(benchmark::kMicrosecond);

}  // namespace

// A frame's labels, as a trace view writes its scales, names and readouts: 160 distinct texts,
// each in an opaque box, against copying the same boxes from the picture they make. More texts
// than a few dozen must not make every frame render its glyphs anew.
struct Labels {
  std::vector<std::u16string> texts;
  std::vector<RECT> boxes;
  std::vector<uint32_t> picture;
  uint64_t expected = 0;
  HFONT font = nullptr;

  void Draw(Frame &f, bool &ok) const {
    HGDIOBJ old = SelectObject(f.dc, font);
    const int mode = SetBkMode(f.dc, OPAQUE);
    for (size_t i = 0; i < texts.size(); ++i)
      ok = TextOutW(f.dc, boxes[i].left, boxes[i].top, texts[i].c_str(),
                    static_cast<int>(texts[i].size())) &&
           ok;
    SetBkMode(f.dc, mode);
    SelectObject(f.dc, old);
  }
};

const Labels &TheLabels() {
  static Labels l = [] {
    Labels l;
    Frame &f = TheFrame();
    l.font = CreateFontW(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Sans");
    HGDIOBJ old = SelectObject(f.dc, l.font);
    for (int i = 0; i < 160; ++i) {
      const std::string s = std::to_string((i - 80) * 25 / 10.0).substr(0, 6) + " mV";
      l.texts.emplace_back(s.begin(), s.end());
      SIZE size{};
      GetTextExtentPoint32W(f.dc, l.texts.back().c_str(), static_cast<int>(s.size()), &size);
      const int x = (i % 8) * 240 + 4, y = (i / 8) * 52 + 4;
      l.boxes.push_back({x, y, std::min(x + size.cx, LONG{kW}), std::min(y + size.cy, LONG{kH})});
    }
    SelectObject(f.dc, old);
    f.Clear();
    bool ok = true;
    l.Draw(f, ok);
    l.picture.assign(f.px, f.px + size_t{kW} * kH);
    l.expected = f.Checksum();
    return l;
  }();
  return l;
}

void BM_LabelsBaseline(benchmark::State &state) {
  const Labels &l = TheLabels();
  Measure(state, "labels_copy", nullptr, l.expected, [&l](Frame &f) {
    for (const RECT &t : l.boxes) {
      // With the margin glyphs may reach past their advances.
      const RECT b{std::max(t.left - 2, LONG{0}), std::max(t.top - 2, LONG{0}),
                   std::min(t.right + 2, LONG{kW}), std::min(t.bottom + 2, LONG{kH})};
      for (int y = b.top; y < b.bottom; ++y)
        std::copy(l.picture.data() + size_t{kW} * y + b.left,
                  l.picture.data() + size_t{kW} * y + b.right, f.px + size_t{kW} * y + b.left);
    }
    return true;
  });
}
BENCHMARK(BM_LabelsBaseline)->Unit(benchmark::kMicrosecond);

void BM_LabelsTextOut(benchmark::State &state) {
  const Labels &l = TheLabels();
  Measure(state, "labels", "labels_copy", l.expected, [&l](Frame &f) {
    bool ok = true;
    l.Draw(f, ok);
    return ok;
  });
}
BENCHMARK(BM_LabelsTextOut)->Unit(benchmark::kMicrosecond);

// A time scale's labels at a new zoom: every frame writes texts no frame wrote before (more
// sets than the kept runs hold, drawn in turn), against one set written again and again.
struct TimeLabels {
  static constexpr int kSets = 40, kPerSet = 12;
  std::vector<std::vector<std::u16string>> sets;
  std::vector<uint64_t> expected;  // the frame after each set
  HFONT font = nullptr;

  void Draw(Frame &f, int set) const {
    HGDIOBJ old = SelectObject(f.dc, font);
    const int mode = SetBkMode(f.dc, OPAQUE);
    const auto &texts = sets[size_t(set)];
    for (size_t i = 0; i < texts.size(); ++i)
      TextOutW(f.dc, static_cast<int>(i) * 156 + 6, kH - 18, texts[i].c_str(),
               static_cast<int>(texts[i].size()));
    SetBkMode(f.dc, mode);
    SelectObject(f.dc, old);
  }
};

const TimeLabels &TheTimeLabels() {
  static TimeLabels l = [] {
    TimeLabels l;
    l.font = CreateFontW(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Sans");
    for (int s = 0; s < TimeLabels::kSets; ++s) {
      std::vector<std::u16string> texts;
      for (int i = 0; i < TimeLabels::kPerSet; ++i) {
        // Digits of one width: every set covers the same boxes.
        const int ms = (s * 7919 + i * 104729) % 86400000;
        char t[32];
        std::snprintf(t, sizeof t, "%02d:%02d:%02d.%03d", ms / 3600000, ms / 60000 % 60,
                      ms / 1000 % 60, ms % 1000);
        texts.emplace_back(t, t + std::strlen(t));
      }
      l.sets.push_back(std::move(texts));
    }
    Frame &f = TheFrame();
    for (int s = 0; s < TimeLabels::kSets; ++s) {
      f.Clear();
      l.Draw(f, s);
      l.expected.push_back(f.Checksum());
    }
    return l;
  }();
  return l;
}

void BM_TimeLabelsKept(benchmark::State &state) {
  const TimeLabels &l = TheTimeLabels();
  Measure(state, "time_labels_kept", nullptr, l.expected[0], [&l](Frame &f) {
    l.Draw(f, 0);
    return true;
  });
}
BENCHMARK(BM_TimeLabelsKept)->Unit(benchmark::kMicrosecond);

void BM_TimeLabelsNew(benchmark::State &state) {
  const TimeLabels &l = TheTimeLabels();
  // The sets go on from where the last run of this benchmark left them, so a set a short
  // earlier run drew is not drawn again soon (it would be kept, no longer new).
  static int set = 0;
  const int start = set;
  MeasureFrames(
      state, "time_labels_new", "time_labels_kept",
      [&l, start](int64_t frames) {
        return l.expected[size_t((start + frames - 1) % TimeLabels::kSets)];
      },
      [&l](Frame &f) {
        l.Draw(f, set);
        set = (set + 1) % TimeLabels::kSets;
        return true;
      });
}
BENCHMARK(BM_TimeLabelsNew)->Unit(benchmark::kMicrosecond);

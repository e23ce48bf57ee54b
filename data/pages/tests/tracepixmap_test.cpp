// The page-mode pixel map through its faces: made by the page data, the walk over the shown
// traces, traces lined up at their trigger with gaps where a trace has no data, columns and
// ticks, the value under a column, reference subtraction, stacking and page events.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <map>
#include <tuple>
#include <vector>

#include "data/blocks/recordpixmap.h"
#include "data/enums/enumfamily.h"
#include "data/pages/pagedata.h"
#include "data/pages/pagedatabase.h"
#include "data/pages/pagify.h"
#include "data/pages/tests/page_fixtures.h"
#include "data/pages/tests/page_recording.h"
#include "data/pages/tracefaces.h"
#include "utility/arrays/bitset.h"

namespace {

using namespace ZELData;
using pagetest::kTick;
using pagetest::TestRecording;
using VimbeData::TraceId;
using VimbeData::TraceInfo;

template <class T>
T *Face(IUnknown *object) {
  T *face = nullptr;
  object->QueryInterface(__uuidof(T), reinterpret_cast<void **>(&face));
  if (face) face->Release();
  return face;
}

// Events of the trigger channel: ticks 4 and 50 of record 0, 30 of record 1.
HRESULT Events(IRecordData *, DWORD, LONG, ULONGLONG position, IEnumEventEx **out) {
  static const std::map<LONG, std::vector<pagetest::Ev>> events = {{0, {{4, 0}, {50, 0}}},
                                                                   {1, {{30, 0}}}};
  return pagetest::RecordEvents(events, position, out);
}

// The test recording read value by value too.
class Recording final : public TestRecording {
 public:
  STDMETHODIMP GetValueAt(DWORD, ULONGLONG position, DWORD channel, const double *,
                          double *value) override {
    const LONG record = RecordOf(position), tick = TickOf(position);
    if (channel != 0 || record < 0 || size_t(record) >= lengths.size() || tick < 0 ||
        tick >= lengths[size_t(record)])
      return E_FAIL;
    *value = Value(record, tick);
    return S_OK;
  }
};

constexpr LONG kTriggers[][2] = {{0, 4}, {0, 50}, {1, 30}};  // (record, tick) of pages 0..2

// Three event pages, 10 ticks before and 20 after their trigger (page 0 has only 4 before),
// and the page map over them at one tick per column: 30 columns, the trigger at column 10.
struct Traces {
  Traces() : previous(SetTriggerEventMaker(&Events)) {
    data.lengths = {100, 100};
    data.periods = data.samplePeriods = {kTick, kTick};
    PageDataClass::Instance().CreateFromSettings(&data, ULONGLONG(kDefaultKindWord) << 32, 1,
                                                 10 * kTick, 20 * kTick, &pages);
    IRecordDataPixMap *made = nullptr;
    EXPECT_EQ(Face<IRecordData>(pages)->MakePixMap(0, &made), S_OK);
    map = made;
    traces = Face<IZELSetVimbeTraces>(map);
    view = Face<IZELVimbeDataPixMap>(map);
    records = Face<IRecordData>(map);
    view->SetSecondsPerColumn(kTick);
  }
  ~Traces() {
    map->Release();
    Face<IZELModifyPageData>(pages)->Detach();
    pages->Release();
    SetTriggerEventMaker(previous);
  }

  // The display indices of a walk.
  std::vector<LONG> Walk(DWORD kind) {
    std::vector<LONG> order;
    LONG index = -1;
    for (HRESULT hr = view->GetFirstTrace(kind, &index, nullptr, nullptr, nullptr); hr == S_OK;
         hr = view->GetNextTrace(kind, &index, nullptr, nullptr, nullptr))
      order.push_back(index);
    return order;
  }

  // The points of a trace's poly-line over columns [0, columns) at perColumn ticks each.
  std::vector<POINT> Line(LONG index, LONGLONG perColumn, ULONG columns, HRESULT *made = nullptr) {
    const LONGLONG ratio[2] = {perColumn, 1};
    const double transform[2] = {1.0, 0.0};
    IUnknown *made1 = nullptr;
    const HRESULT hr = records->MakePolyLineEnum(0, 0, ratio, ULONGLONG(DWORD(index)) << 32,
                                                 columns, transform, 0, &made1);
    if (made) *made = hr;
    std::vector<POINT> points(2 * columns + 2);
    if (FAILED(hr)) return {};
    auto *line = static_cast<IPolyLineEnumEx *>(made1);
    ULONG written = 0, consumed = 0;
    line->Next(0, columns, ULONG(points.size()), points.data(), &written, &consumed);
    line->Release();
    points.resize(written);
    return points;
  }

  Recording data;
  TriggerEventMaker previous;
  IZELPageData *pages = nullptr;
  IRecordDataPixMap *map = nullptr;
  IZELSetVimbeTraces *traces = nullptr;
  IZELVimbeDataPixMap *view = nullptr;
  IRecordData *records = nullptr;
};

// The expected segments of page p at perColumn ticks per column, less a value per tick: a
// column any of whose ticks lie before its record gives none.
std::vector<POINT> Expected(LONG page, LONGLONG perColumn, ULONG columns,
                            double (*less)(LONG seconds) = nullptr) {
  std::vector<POINT> points;
  const auto [record, trigger] = kTriggers[page];
  for (ULONG c = 0; c < columns; ++c) {
    double lo = 1e300, hi = -1e300;
    bool gap = false;
    for (LONGLONG k = 0; k < perColumn; ++k) {
      const LONG offset = LONG(c * perColumn + k) - 10;
      const LONG tick = trigger + offset;
      double v = tick < 0 ? NAN : TestRecording::Value(record, tick);
      if (less) v -= less(offset);
      if (std::isnan(v)) gap = true;
      lo = std::min(lo, v), hi = std::max(hi, v);
    }
    if (gap) continue;
    points.push_back({LONG(c), LONG(lo)});
    points.push_back({LONG(c), LONG(hi) + 1});
  }
  return points;
}

bool Same(const std::vector<POINT> &a, const std::vector<POINT> &b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].x != b[i].x || a[i].y != b[i].y) return false;
  return true;
}

TEST(TracePixMap, PageDataMakesEitherMap) {
  Traces t;
  // The faces in order: IUnknown is the x-axis face.
  IUnknown *unknown = nullptr;
  t.map->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&unknown));
  EXPECT_EQ(unknown, static_cast<IUnknown *>(t.map));
  unknown->Release();
  EXPECT_NE(Face<ICommentContainer>(t.map), nullptr);
  IZELPageData *pages = nullptr;
  EXPECT_EQ(t.view->GetPageData(&pages), S_OK);
  EXPECT_EQ(pages, t.pages);
  pages->Release();
  // A negative kind gives the continuous map, which has no trace faces.
  IRecordDataPixMap *continuous = nullptr;
  EXPECT_EQ(Face<IRecordData>(t.pages)->MakePixMap(DWORD(-1), &continuous), S_OK);
  ASSERT_NE(continuous, nullptr);
  EXPECT_EQ(Face<IZELVimbeDataPixMap>(continuous), nullptr);
  continuous->Release();

  // Nothing shown yet: no current trace, no trace to read.
  LONG index = 0, record = 0;
  EXPECT_EQ(t.view->GetCurrentTraceIndex(&index), S_FALSE);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(t.view->GetTraceSource(0, 0, &record, nullptr), E_FAIL);
  EXPECT_EQ(record, -1);
  EXPECT_EQ(t.view->GetFirstTrace(0, &index, nullptr, nullptr, nullptr), S_FALSE);
  double tick = 0;
  EXPECT_EQ(t.map->PixelToTick(0, 3.0, nullptr, &record, &tick), E_FAIL);
  IUnknown *comments = nullptr;
  EXPECT_EQ(Face<ICommentContainer>(t.map)->MakeCommentEnum(0, 0, 0, 10, 0, &comments),
            E_INVALIDARG);
}

TEST(TracePixMap, TheCurrentTraceIsDrawnLastOverItsNeighbours) {
  Traces t;
  t.traces->SetOverlayCount(3);
  ASSERT_EQ(t.traces->SetCurrentTrace(MakePageId(1, -1), 0), S_OK);
  // Page 0 before, page 2 after, the stored current last.
  LONG n = 0;
  t.view->GetNumTraces(&n);
  EXPECT_EQ(n, 3);
  DWORD records = 0;
  t.records->GetNumRecords(0, &records);
  EXPECT_EQ(records, 3u);
  EXPECT_EQ(t.Walk(0), (std::vector<LONG>{0, 1, 2}));
  EXPECT_EQ(t.Walk(0x80000000u), (std::vector<LONG>{0, 1}));
  t.traces->SetShowOverlays(0);
  EXPECT_EQ(t.Walk(0), (std::vector<LONG>{2}));
  t.traces->SetShowOverlays(-1);

  struct Case {
    LONG index;
    DWORD draw;
    LONG page, record;
  } cases[] = {{0, 3, 0, 0}, {1, 3, 2, 1}, {2, 1, 1, 0}, {-2, 1, 1, 0}};
  for (const Case &c : cases) {
    DWORD draw = 0;
    t.view->GetTraceDrawFlags(c.index, &draw);
    EXPECT_EQ(draw, c.draw) << c.index;
    TraceInfo info;
    EXPECT_EQ(t.view->GetTraceInfoAt(c.index, &info), S_OK);
    EXPECT_EQ(info.page, c.page) << c.index;
    LONG record = -1;
    IRecordData *source = nullptr;
    EXPECT_EQ(t.view->GetTraceSource(0, c.index, &record, &source), S_OK);
    EXPECT_EQ(record, c.record) << c.index;
    EXPECT_EQ(source, &t.data) << c.index;
    if (source) source->Release();
  }
  DWORD none = 7;
  t.view->GetTraceDrawFlags(-1, &none);
  EXPECT_EQ(none, 0u);

  // Stacked traces: at angle 0 straight up and down, at 90 degrees to the sides.
  struct Stack {
    LONG index;
    double angle;
    LONG distance, dx, dy;
  } stacks[] = {
      {0, 0, -1, 0, 6}, {1, 0, 1, 0, -6}, {2, 0, 0, 0, 0}, {0, 90, -1, -10, 0}, {1, 90, 1, 10, 0}};
  for (const Stack &s : stacks) {
    LONG distance = 9, dx = 9, dy = 9;
    EXPECT_EQ(t.view->GetStackOffset(s.index, 10.0, s.angle, &distance, &dx, &dy), S_OK);
    EXPECT_EQ(distance, s.distance) << s.index << " " << s.angle;
    EXPECT_EQ(dx, s.dx) << s.index << " " << s.angle;
    EXPECT_EQ(dy, s.dy) << s.index << " " << s.angle;
  }
  // The latest page while recording is walked first for kind 0x40000000.
  const ULONGLONG latest = MakePageId(2, -1);
  EXPECT_EQ(t.map->OnDataChanged(HRESULT(ZELData::kEventSubPageStarted),
                                 ULONGLONG(uintptr_t(&latest)), 0),
            S_OK);
  EXPECT_EQ(t.Walk(0x40000000u), (std::vector<LONG>{1, 2}));
}

TEST(TracePixMap, TracesLineUpAtTheirTrigger) {
  Traces t;
  t.traces->SetOverlayCount(3);
  t.traces->SetCurrentTrace(MakePageId(1, -1), 0);
  LONG columns = 0;
  double seconds = 0;
  t.view->GetPixelExtent(&columns, &seconds);
  EXPECT_EQ(columns, 30);
  EXPECT_DOUBLE_EQ(seconds, 30 * kTick);
  // Display indices 0, 1, 2 are pages 0, 2, 1. Page 0 has 6 columns of gap before its
  // record starts; an odd count per column splits the gap column.
  const LONG pageAt[] = {0, 2, 1};
  for (LONGLONG perColumn : {2, 3, 5})
    for (LONG index = 0; index < 3; ++index) {
      const ULONG n = ULONG(30 / perColumn);
      EXPECT_TRUE(Same(t.Line(index, perColumn, n), Expected(pageAt[index], perColumn, n)))
          << "index " << index << " at " << perColumn;
    }
  // At one sample per column the samples are joined by lines.
  HRESULT made = E_FAIL;
  EXPECT_FALSE(t.Line(2, 1, 30, &made).empty());
  EXPECT_EQ(made, S_OK);
  EXPECT_EQ(t.Line(5, 2, 15, &made).size(), 0u);
  EXPECT_EQ(made, E_INVALIDARG);
}

TEST(TracePixMap, ColumnsAndTicksOfATrace) {
  Traces t;
  t.traces->SetOverlayCount(3);
  t.traces->SetCurrentTrace(MakePageId(1, -1), 0);
  // The current (index 2) is page 1, trigger at tick 50 of record 0, at column 10; its own
  // data runs to the end of the record (tick 99), page 0's from tick 0 to 24.
  double column = 0;
  EXPECT_EQ(t.map->TickToPixel(0, 2, 50.0, &column), S_OK);
  EXPECT_DOUBLE_EQ(column, 10.0);
  EXPECT_EQ(t.map->TickToPixel(0, 2, double(INT_MAX), &column), E_INVALIDARG);
  EXPECT_EQ(t.map->TickToPixel(0, 7, 50.0, &column), E_INVALIDARG);

  struct Case {
    LONG index;
    double column, tick;
    bool clamped;
    double value;
  } cases[] = {
      {2, 12.0, 52.0, false, 52.0}, {2, 0.0, 40.0, false, 40.0}, {2, 65.0, 99.0, true, NAN},
      {0, 10.0, 4.0, false, 4.0},   {0, 2.0, 0.0, true, NAN},    {1, 10.0, 30.0, false, 1030.0},
  };
  for (const Case &c : cases) {
    LONG truncated = 0, record = -1;
    double tick = 0;
    SHORT clamped = 0;
    EXPECT_EQ(
        t.view->PixelToTracePosition(0, c.index, c.column, &truncated, &record, &tick, &clamped),
        S_OK);
    EXPECT_DOUBLE_EQ(tick, c.tick) << c.index << " " << c.column;
    EXPECT_EQ(clamped != 0, c.clamped) << c.index << " " << c.column;
    double value = 0, snapped = 0;
    const HRESULT hr = t.view->GetValueAtPixel(0, 0, c.index, c.column, &value, &snapped, nullptr);
    if (c.clamped) {
      EXPECT_EQ(hr, S_FALSE);
      EXPECT_EQ(std::bit_cast<uint64_t>(value), 0x7FF8600000000000ull);
    } else {
      EXPECT_EQ(hr, S_OK);
      EXPECT_EQ(value, c.value) << c.index << " " << c.column;
      EXPECT_DOUBLE_EQ(snapped, c.column);
    }
  }
  // The current trace's own mapping.
  LONG record = -1;
  double tick = 0;
  EXPECT_EQ(t.map->PixelToTick(0, 12.0, nullptr, &record, &tick), S_OK);
  EXPECT_EQ(record, 0);
  EXPECT_DOUBLE_EQ(tick, 52.0);

  // Tick ranges of columns, limited to each trace's data.
  LONG first = 0, last = 0;
  EXPECT_EQ(t.view->PixelRangeToTicks(0, 0, 29, 2, &first, &last), S_OK);
  EXPECT_EQ(first, 40);
  EXPECT_EQ(last, 69);
  EXPECT_EQ(t.view->PixelRangeToTicks(0, 0, 40, 0, &first, &last), S_FALSE);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 24);
  LONG c1 = 0, c2 = 0;
  EXPECT_EQ(t.view->TickRangeToPixels(0, 0, 24, 0, &c1, &c2), S_OK);
  EXPECT_EQ(c1, 6);
  EXPECT_EQ(c2, 30);
  EXPECT_EQ(t.view->TickRangeToPixels(0, 0, 24, -1, &c1, &c2), E_FAIL);
}

TEST(TracePixMap, TheReferenceTraceIsSubtracted) {
  Traces t;
  t.traces->SetOverlayCount(3);
  t.traces->SetCurrentTrace(MakePageId(1, -1), 0);
  ZEL::Bitset channel0;
  channel0.SetBit(0, true);
  ASSERT_EQ(Face<IZELModifyPageData>(t.pages)->SetReferencePage(MakePageId(0, -1), &channel0),
            S_OK);
  // Page 2 less page 0 at the same offset from the trigger: 1030 + o - (4 + o); the
  // reference has no data in the first 6 columns.
  double (*lessPage0)(LONG) = [](LONG offset) { return 4.0 + offset < 0 ? NAN : 4.0 + offset; };
  for (LONGLONG perColumn : {2, 3})
    EXPECT_TRUE(Same(t.Line(1, perColumn, ULONG(30 / perColumn)),
                     Expected(2, perColumn, ULONG(30 / perColumn), lessPage0)))
        << perColumn;
  double value = 0;
  EXPECT_EQ(t.view->GetValueAtPixel(0, 0, 1, 12.0, &value, nullptr, nullptr), S_OK);
  EXPECT_EQ(value, 1026.0);
  EXPECT_EQ(t.view->GetValueAtPixel(0, 0, 1, 3.0, &value, nullptr, nullptr), S_FALSE);
  EXPECT_TRUE(std::isnan(value));
  // The reference itself reads 0 where it has data.
  EXPECT_TRUE(Same(t.Line(0, 2, 15), Expected(0, 2, 15, lessPage0)));
}

TEST(TracePixMap, TheValueRangeIsThatOfTheTracesLessTheReference) {
  Traces t;
  t.traces->SetOverlayCount(3);
  t.traces->SetCurrentTrace(MakePageId(1, -1), 0);
  // Columns 0..29 are ticks 40..69 of the current trace (index 2, page 1).
  const auto range = [&](DWORD channel, double out[2]) {
    return t.records->GetDataRange(0, channel, PackPosition(2, 40), PackPosition(2, 69), 0,
                                   nullptr, nullptr, out);
  };
  ZEL::Bitset channel0;
  channel0.SetBit(0, true);
  ASSERT_EQ(Face<IZELModifyPageData>(t.pages)->SetReferencePage(MakePageId(0, -1), &channel0),
            S_OK);
  // Less page 0: page 2 reads 1026, page 1 46, page 0 itself 0.
  double less[2] = {0, 0};
  ASSERT_EQ(range(0, less), S_OK);
  EXPECT_EQ(less[0], 1026.0);
  EXPECT_EQ(less[1], 0.0);
  // With subtraction off the ranges come from the sources again (which have none here).
  Face<IZELModifyPageData>(t.pages)->SetReferenceOn(0);
  double off[2] = {0, 0};
  EXPECT_NE(range(0, off), S_OK);
}

TEST(TracePixMap, AnAveragedCurrentPageIsReadFromThePages) {
  Traces t;
  LONG count = 0;
  ASSERT_EQ(Face<IZELModifyPageData>(t.pages)->MergePages(0, 1, &count), S_OK);
  ASSERT_EQ(t.traces->SetCurrentTrace(MakePageId(0, -1), 0), S_OK);
  DWORD draw = 0;
  t.view->GetTraceDrawFlags(-2, &draw);
  EXPECT_EQ(draw, 0x80000001u);
  LONG index = -1, record = -1;
  t.view->GetCurrentTraceIndex(&index);
  IRecordData *source = nullptr;
  ASSERT_EQ(t.view->GetTraceSource(0, index, &record, &source), S_OK);
  EXPECT_EQ(source, Face<IRecordData>(t.pages));
  EXPECT_EQ(record, 0);
  source->Release();
  // Kinds 0x40000000 and above take the page as its first sub-page, in the recording.
  ASSERT_EQ(t.view->GetTraceSource(0x40000000u, index, &record, &source), S_OK);
  EXPECT_EQ(source, &t.data);
  EXPECT_EQ(record, 0);
  source->Release();
  // A sub-page current shows the page's average as the selected trace.
  EXPECT_EQ(t.traces->SetCurrentTrace(MakePageId(0, 1), 0), S_OK);
  EXPECT_EQ(t.traces->MoveCurrentTrace(2, 0), S_FALSE);
  bool selectedAverage = false;
  LONG n = 0;
  t.view->GetNumTraces(&n);
  for (LONG i = 0; i < n; ++i) {
    TraceInfo info;
    t.view->GetTraceInfoAt(i, &info);
    if (info.page == 0 && info.subPage == -1 && (info.flags & VimbeData::kTraceSelected)) {
      selectedAverage = true;
      t.view->GetTraceDrawFlags(i, &draw);
      EXPECT_EQ(draw, 0x80000002u);
    }
  }
  EXPECT_TRUE(selectedAverage);
}

// Hands the page data's events to a pixel map, as a page view does.
class Forward final : public IOnlineDataSink {
 public:
  explicit Forward(IRecordDataPixMap *map) : m_map(map) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    *out = nullptr;
    if (iid != IID_IUnknown && iid != __uuidof(IOnlineDataSink) &&
        iid != __uuidof(IOnlineDataSinkBase))
      return E_NOINTERFACE;
    *out = static_cast<IOnlineDataSink *>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
  STDMETHODIMP_(ULONG) Release() override { return --m_refs; }
  STDMETHODIMP OnStateChange(HRESULT code, LONG_PTR value) override {
    return m_map->OnDataChanged(code, ULONGLONG(value), 0);
  }
  STDMETHODIMP GetSortOrder(LONG *order) override {
    *order = 0;
    return S_OK;
  }

 private:
  IRecordDataPixMap *m_map;
  ULONG m_refs = 1;
};

TEST(TracePixMap, MergedAndSplitPagesRenumberTheShownTraces) {
  Traces t;
  Forward sink(t.map);
  ASSERT_EQ(Face<IRecordData>(t.pages)->AddDataSink(0, &sink), S_OK);
  t.traces->SetOverlayCount(1);
  t.traces->SetCurrentTrace(MakePageId(2, -1), 0);
  t.traces->KeepAllTraces();
  t.traces->SetCurrentTrace(MakePageId(1, -1), 0);
  auto shown = [&] {
    std::vector<std::pair<LONG, LONG>> ids;
    LONG n = 0;
    t.view->GetNumTraces(&n);
    for (LONG i = 0; i < n; ++i) {
      TraceInfo info;
      t.view->GetTraceInfoAt(i, &info);
      ids.push_back({info.page, info.subPage});
    }
    return ids;
  };
  EXPECT_EQ(shown(), (std::vector<std::pair<LONG, LONG>>{{1, -1}, {2, -1}}));
  // Pages 0 and 1 become page 0 (current, averaged); the kept page 2 becomes page 1.
  LONG count = 0;
  ASSERT_EQ(Face<IZELModifyPageData>(t.pages)->MergePages(0, 1, &count), S_OK);
  EXPECT_EQ(shown(), (std::vector<std::pair<LONG, LONG>>{{0, -1}, {1, -1}}));
  DWORD draw = 0;
  t.view->GetTraceDrawFlags(-2, &draw);
  EXPECT_EQ(draw, 0x80000001u);
  // Split again: the kept page moves back to page 2.
  ASSERT_EQ(Face<IZELModifyPageData>(t.pages)->SplitPage(0), S_OK);
  EXPECT_EQ(shown(), (std::vector<std::pair<LONG, LONG>>{{2, -1}}));
  Face<IRecordData>(t.pages)->RemoveDataSink(0, &sink);
}

// The shown traces as (page, sub-page, current) in display order.
using Shown = std::vector<std::tuple<LONG, LONG, bool>>;
Shown ShownTraces(IZELVimbeDataPixMap *view) {
  Shown ids;
  LONG n = 0, current = -1;
  view->GetNumTraces(&n);
  view->GetCurrentTraceIndex(&current);
  for (LONG i = 0; i < n; ++i) {
    TraceInfo info;
    view->GetTraceInfoAt(i, &info);
    ids.emplace_back(info.page, info.subPage, i == current);
  }
  return ids;
}

// The saved set carries the shown traces across a renumbering of the page list: each case
// starts from page 1 current and page 2 kept (no neighbours) and hands the map its events.
TEST(TracePixMap, PageListChangesMoveTracesThroughTheSavedSet) {
  struct Event {
    DWORD code;
    TraceId a, b;
  };
  const TraceId p0 = MakePageId(0, -1), p1 = MakePageId(1, -1), p2 = MakePageId(2, -1);
  const TraceId p9 = MakePageId(9, -1);
  const struct {
    const char *what;
    std::vector<Event> events;
    Shown shown;
  } cases[] = {
      {"begin saves the set and keeps only kept traces", {{ZELData::kEventFilterBegin, 0, 0}}, {{2, -1, false}}},
      {"cleared tidies the shown set", {{ZELData::kEventFilterCleared, 0, 0}}, {{2, -1, false}}},
      {"a saved trace comes back under its new id, current again",
       {{ZELData::kEventFilterBegin, 0, 0}, {ZELData::kEventFilterAdded, p1, p0}},
       {{0, -1, true}, {2, -1, false}}},
      {"an id the saved set lacks adds nothing", {{ZELData::kEventFilterBegin, 0, 0}, {ZELData::kEventFilterAdded, p0, p1}},
       {{2, -1, false}}},
      {"a removed shown trace moves into the saved set",
       {{ZELData::kEventFilterRemoved, p0, p1}, {ZELData::kEventFilterAdded, p0, p0}},
       {{0, -1, false}, {2, -1, false}}},
      {"a removal the shown set lacks drops the saved trace",
       {{ZELData::kEventFilterBegin, 0, 0}, {ZELData::kEventFilterRemoved, p1, p9}, {ZELData::kEventFilterAdded, p1, p0}, {ZELData::kEventFilterAdded, p2, p1}},
       {{1, -1, false}, {2, -1, false}}},
      {"off saves the shown set tidied: the current is not carried",
       {{ZELData::kEventFilterOff, 0, 0}, {ZELData::kEventFilterBegin, 0, 0}, {ZELData::kEventFilterAdded, p1, p0}, {ZELData::kEventFilterAdded, p2, p0}},
       {{0, -1, false}, {2, -1, false}}},
      {"a renamed current trace stays current", {{ZELData::kEventTraceRenumbered, p1, p0}},
       {{0, -1, true}, {2, -1, false}}},
      {"a renamed kept trace keeps its flags", {{ZELData::kEventTraceRenumbered, p2, p0}},
       {{0, -1, false}, {1, -1, true}}},
      {"a rename of a trace not shown changes nothing", {{ZELData::kEventTraceRenumbered, p0, p9}},
       {{1, -1, true}, {2, -1, false}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Traces t;
    t.traces->SetOverlayCount(1);
    t.traces->SetCurrentTrace(p2, 0);
    t.traces->KeepAllTraces();
    t.traces->SetCurrentTrace(p1, 0);
    ASSERT_EQ(ShownTraces(t.view), (Shown{{1, -1, true}, {2, -1, false}}));
    for (const Event &e : c.events) {
      const TraceId ids[2] = {e.a, e.b};
      EXPECT_EQ(t.map->OnDataChanged(HRESULT(e.code), ULONGLONG(uintptr_t(ids)), 0), S_OK);
    }
    EXPECT_EQ(ShownTraces(t.view), c.shown);
  }
}

}  // namespace

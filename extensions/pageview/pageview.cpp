/*
 * Draws the pages of a recording as one band per channel, with the current page, other pages and
 * the average in different colours. Two drawing paths exist: TraceModel, which asks the data's
 * pixel map for traces and ready poly-lines, and PageModel, which reads the samples itself and is
 * made when the first is not valid. SetData picks between them, so key handling, page changes and
 * painting each branch on whether m_traces is set. Changes in the data arrive through an
 * EventSink, which updates the model in use and invalidates the window. Paint then has the model
 * write into a pixel buffer and copies that to the screen.
 */
#include "extensions/pageview/pageview.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>

#include "data/enums/enumfamily.h"
#include "extensions/traceview/recordsource.h"
#include "extensions/traceview/viewclass.h"
#include "framework/vekids.h"
#include "platform/com/refcount.h"
#include "platform/win/keys.h"
#include "trevodoccore/autotrevodoc.h"

namespace PageView {

using namespace TraceView;

namespace {

constexpr uint32_t kBackground = 0xFFFFFFFF;

// A page's samples held in memory, as a channel source.
class FloatSource final : public ChannelSource<float> {
 public:
  // Keeps a reference, not a copy, so the vector must outlive the source and keep its size while
  // it is read.
  explicit FloatSource(const std::vector<float> &values) : m_values(values) {}
  int64_t Length() override { return int64_t(m_values.size()); }
  int64_t ReadBlock(int64_t block, float *buffer) override {
    int64_t first = block * kBlockSamples;
    // The last block is usually a partial one: with kBlockSamples + 10 values, block 1 copies 10
    // and returns 10. The rest of the buffer is left as it was.
    int64_t n = std::clamp<int64_t>(Length() - first, 0, kBlockSamples);
    std::copy_n(m_values.begin() + first, n, buffer);
    return n;
  }

 private:
  const std::vector<float> &m_values;
};

// Appends block by block and stops at the first block shorter than kBlockSamples, so a source that
// ends before its stated Length gives fewer samples and no filler. The values are only converted
// to float, not scaled.
template <class T>
void ReadAll(ChannelSource<T> &source, std::vector<float> &out) {
  std::unique_ptr<T[]> buffer(new T[kBlockSamples]);
  const int64_t length = source.Length();
  out.clear();
  out.reserve(size_t(std::max<int64_t>(length, 0)));
  for (int64_t b = 0; b * kBlockSamples < length; ++b) {
    int64_t n = source.ReadBlock(b, buffer.get());
    for (int64_t i = 0; i < n; ++i) out.push_back(float(buffer[size_t(i)]));
    if (n < kBlockSamples) break;
  }
}

}  // namespace

// ---- Average

void PageAverage::Add(const float *samples, size_t count) {
  // Pages may differ in length, so the sums grow to the longest page seen and each position keeps
  // its own count. Pages {2, 4} and {4, NaN, 6} leave sums {6, 4, 6} and counts {2, 1, 1}, from
  // which Result gives {3, 4, 6}.
  if (m_sum.size() < count) {
    m_sum.resize(count, 0.0);
    m_count.resize(count, 0);
  }
  for (size_t i = 0; i < count; ++i)
    if (std::isfinite(samples[i])) {
      m_sum[i] += samples[i];
      ++m_count[i];
    }
}

std::vector<float> PageAverage::Result() const {
  std::vector<float> out(m_sum.size());
  // A position where no page had a finite sample becomes NAN, which keeps it apart from a true
  // average of zero.
  for (size_t i = 0; i < out.size(); ++i) out[i] = m_count[i] ? float(m_sum[i] / m_count[i]) : NAN;
  return out;
}

// ---- Model

PageModel::PageModel(IRecordData *data, int neighbours)
    : m_data(data), m_neighbours(std::max(0, neighbours)) {
  if (!data) return;
  DWORD pages = 0;
  LONG channels = 0;
  data->GetNumRecords(0, &pages);
  data->GetNumChannels(0, &channels);
  // Both counts must be set before the loop below, because Samples checks its arguments against
  // them and returns nothing for a page or channel out of range.
  m_pages = int(pages);
  m_channels = std::max<LONG>(0, channels);
  // Reads every page of each channel once and keeps only the averages. They are pushed in channel
  // order, since Draw looks them up by channel number.
  for (int c = 0; c < m_channels; ++c) {
    PageAverage average;
    for (int p = 0; p < m_pages; ++p) {
      std::vector<float> s = Samples(p, c);
      average.Add(s.data(), s.size());
    }
    m_averages.push_back(average.Result());
  }
}

std::vector<float> PageModel::Samples(int page, int channel) const {
  std::vector<float> out;
  if (page < 0 || page >= m_pages || channel < 0 || channel >= m_channels) return out;
  // Probes whether the channel opens as 16-bit samples and falls back to float otherwise. Nothing
  // is cached here: each call reads the page again, so Draw reads the current page and its
  // neighbours anew at each paint.
  if (RecordChannelSource<int16_t>::Open(m_data, DWORD(page), DWORD(channel), 0)) {
    RecordChannelSource<int16_t> source(m_data, DWORD(page), DWORD(channel));
    ReadAll(source, out);
  } else {
    RecordChannelSource<float> source(m_data, DWORD(page), DWORD(channel));
    ReadAll(source, out);
  }
  return out;
}

void PageModel::Draw(const Surface &surface, int current) const {
  const int width = surface.width;
  if (m_channels == 0 || width <= 0 || current < 0 || current >= m_pages) return;
  const int bandHeight = surface.height / m_channels;
  std::vector<Column<float>> columns(static_cast<size_t>(width));
  std::vector<Run> runs(static_cast<size_t>(width));
  for (int c = 0; c < m_channels; ++c) {
    // Every trace of the band on one scale: the range of the current page and the average.
    std::vector<std::vector<float>> traces;
    std::vector<uint32_t> colours;
    for (int p = current - m_neighbours; p <= current + m_neighbours; ++p)
      if (p != current && p >= 0 && p < m_pages) {
        traces.push_back(Samples(p, c));
        colours.push_back(kNeighbourColour);
      }
    traces.push_back(m_averages[size_t(c)]);
    colours.push_back(kAverageColour);
    // The current page has to be added last: the scale below takes it as traces.back(), and being
    // drawn last it lies over the average and the neighbours.
    traces.push_back(Samples(current, c));
    colours.push_back(kCurrentColour);

    size_t longest = 0;
    for (const auto &t : traces) longest = std::max(longest, t.size());
    if (longest == 0) continue;
    Column<float> range = EmptyColumn<float>();
    Widen(range, Reduce(traces.back().data(), 0, int64_t(traces.back().size())));
    Widen(range, Reduce(m_averages[size_t(c)].data(), 0, int64_t(m_averages[size_t(c)].size())));
    // The scale needs a maximum above the minimum, so a band with no values or only equal ones
    // gets a fixed range instead.
    if (range.Empty() || !(range.max > range.min)) range = {-1, 1};
    // Leaves a row free at the top and bottom of each band. With 200 rows and two channels, the
    // bands cover rows 1 to 98 and 101 to 198; a band too low to hold a row is skipped.
    Band band{c * bandHeight + 1, (c + 1) * bandHeight - 2, range.max, range.min};
    if (band.bottom < band.top) continue;
    // The pages share the x axis from the page start, so the trigger lines up.
    PixelGrid grid = ChooseGrid(0, int64_t(longest), width);
    // The grid spans the longest trace, so a shorter page ends before the right edge instead of
    // being stretched. The columns and runs buffers are reused from trace to trace.
    for (size_t t = 0; t < traces.size(); ++t) {
      FloatSource source(traces[t]);
      ColumnCache<float> cache(source, int64_t(traces[t].size()) / kBlockSamples + 2);
      cache.Columns(grid, width, columns.data());
      ColumnsToRuns(columns.data(), width, band, runs.data());
      WriteRuns(surface, 0, runs.data(), width, colours[t]);
    }
  }
}

// ---- Traces of the pixel map

namespace {

// Packs the trace index into the high half and the tick into the low half: index 2, tick 5 gives
// 0x0000000200000005. The DWORD casts stop a negative tick from spreading its sign bits over the
// index.
ULONGLONG TracePosition(LONG index, LONG tick) {
  return ULONGLONG(DWORD(index)) << 32 | DWORD(tick);
}

// Joins points of a poly-line into vertical runs within [top, bottom]: a point at the same
// column as the one before extends its run, one a column on is joined to it half way, one
// further on is reached by a run per column in between. Gaps (columns without points) stay.
void DrawPoints(const Surface &surface, const POINT *points, ULONG n, int top, int bottom,
                uint32_t colour) {
  // Fills one column from a to b, both included, in either order. A run wholly above or below the
  // band ends up with a > b after the clipping and draws nothing.
  auto run = [&](int x, int a, int b) {
    if (x < 0 || x >= surface.width) return;
    if (a > b) std::swap(a, b);
    a = std::max(a, top);
    b = std::min(b, bottom);
    uint32_t *p = surface.pixels + ptrdiff_t(a) * surface.stride + x;
    for (int y = a; y <= b; ++y, p += surface.stride) *p = colour;
  };
  for (ULONG i = 0; i < n; ++i) {
    const POINT &q = points[i];
    // A new line starts at the first point, when x goes back, or when the step is more than 64
    // columns. From x = 10, a point at 74 is still joined, one at 75 is not.
    if (i == 0 || points[i - 1].x < q.x - 64 || points[i - 1].x > q.x) {
      run(int(q.x), int(q.y), int(q.y));
      continue;
    }
    const POINT &p = points[i - 1];
    if (p.x == q.x) {
      run(int(q.x), int(p.y), int(q.y));
    } else {
      // Linear from p to q, one run per column.
      const int dx = int(q.x - p.x);
      // Each step splits its rise between two neighbouring columns. From (10, 100) to (13, 106),
      // the first step fills column 10 from 100 to 101 and column 11 from 101 to 102; the next
      // goes on in column 11 from 102.
      for (int k = 0; k < dx; ++k) {
        const int y0 = int(p.y + (q.y - p.y) * k / dx);
        const int y1 = int(p.y + (q.y - p.y) * (k + 1) / dx);
        run(int(p.x) + k, y0, (y0 + y1) / 2);
        run(int(p.x) + k + 1, (y0 + y1) / 2, y1);
      }
    }
  }
}

}  // namespace

// A failure at any step just leaves interfaces unset; the caller has to ask Valid() afterwards, as
// SetData does before it keeps the model.
TraceModel::TraceModel(IRecordData *pageData, int window) {
  if (!pageData || FAILED(pageData->MakePixMap(0, &m_pixMap.p)) || !m_pixMap) return;
  m_pixMap->QueryInterface(__uuidof(IZELSetVimbeTraces), reinterpret_cast<void **>(&m_traces.p));
  m_pixMap->QueryInterface(__uuidof(IZELVimbeDataPixMap), reinterpret_cast<void **>(&m_map.p));
  m_pixMap->GetData(&m_records.p);
  if (!Valid()) return;
  m_traces->SetOverlayCount(std::max(1, window));
  m_traces->MoveCurrentTrace(0, 0);
}

HRESULT TraceModel::OnPageEvent(DWORD code, LONG_PTR value) {
  if (!m_pixMap) return S_FALSE;
  // Going through uintptr_t keeps a negative value from being sign-extended where pointers have 32
  // bits: -1 arrives as 0x00000000FFFFFFFF.
  return m_pixMap->OnDataChanged(HRESULT(code), ULONGLONG(uintptr_t(value)), 0);
}

int TraceModel::CurrentPage() const {
  if (!Valid()) return -1;
  VimbeData::TraceInfo info;
  // Any result but S_OK, S_FALSE included, counts as no current page and gives -1.
  return m_map->GetTraceInfoAt(VimbeData::kCurrentTraceIndex, &info) == S_OK ? int(info.page) : -1;
}

int TraceModel::Channels() const {
  LONG n = 0;
  if (!Valid() || FAILED(m_records->GetNumChannels(0, &n))) return 0;
  return std::max<LONG>(0, n);
}

uint32_t TraceModel::ColourOf(DWORD drawFlags, DWORD traceFlags) {
  // The draw flags are tested first, so a kept trace that is also the current one shows the
  // current colour, not the kept one.
  if ((drawFlags & 0xFF) == 1) return PageModel::kCurrentColour;
  if ((drawFlags & 0xFF) == 2) return PageModel::kAverageColour;
  if (traceFlags & VimbeData::kTraceKept) return kKeptColour;
  return PageModel::kNeighbourColour;
}

void TraceModel::Draw(const Surface &surface) const {
  const int channels = Channels();
  if (!Valid() || channels == 0 || surface.width <= 0) return;
  // The whole axis across the width.
  m_map->SetSecondsPerColumn(1.0);
  // The extent in seconds is read first, to work out the column width that fits it to the surface:
  // 2 seconds over 500 pixels gives 0.004 seconds per column. This changes the pixel map's own
  // setting although Draw is const.
  double seconds = 0.0;
  m_map->GetPixelExtent(nullptr, &seconds);
  if (!(seconds > 0.0)) return;
  m_map->SetSecondsPerColumn(seconds / surface.width);
  LONG columns = 0;
  m_map->GetPixelExtent(&columns, nullptr);
  // The map's column count may differ from the surface width, so it is capped before it sizes the
  // point buffer and the tick range.
  columns = std::min<LONG>(columns, surface.width);
  LONG first = 0, last = 0;
  m_map->PixelRangeToTicks(0, 0, columns - 1, -2, &first, &last);
  LONG current = -1;
  m_map->GetCurrentTraceIndex(&current);
  std::vector<POINT> points(size_t(2 * columns + 2));
  const int bandHeight = surface.height / channels;
  for (int c = 0; c < channels; ++c) {
    // One scale for every trace of the band: the range of the traces shown over the axis.
    double range[2] = {1.0, -1.0};
    // range[0] is the maximum and range[1] the minimum. If the call fails or they don't differ, 1
    // and -1 are put back, which also keeps the scale below from dividing by zero.
    if (m_records->GetDataRange(0, DWORD(c), TracePosition(current, first),
                                TracePosition(current, last), 0, nullptr, nullptr, range) != S_OK ||
        !(range[0] > range[1]))
      range[0] = 1.0, range[1] = -1.0;
    const int top = c * bandHeight + 1, bottom = (c + 1) * bandHeight - 2;
    if (bottom < top) continue;
    // y = (v + offset) x scale puts the largest value at the top row, the smallest at the
    // bottom one.
    const double scale = -double(bottom - top) / (range[0] - range[1]);
    // With rows 1 to 98 and values from 2 down to -2, scale is -24.25. The value 2 lands on row 1,
    // and -2 on (-4) x -24.25 + 1 = 98.
    const double transform[2] = {scale, -range[0] + top / scale};
    LONG index = -1;
    DWORD draw = 0;
    for (HRESULT hr = m_map->GetFirstTrace(0, &index, &draw, nullptr, nullptr); hr == S_OK;
         hr = m_map->GetNextTrace(0, &index, &draw, nullptr, nullptr)) {
      LONGLONG perColumn[2] = {1, 1};
      // Ticks per pixel are asked for each trace, not once for the band. A trace that fails here
      // or below is skipped, and the loop still moves on to the next one.
      if (FAILED(m_pixMap->GetTicksPerPixelAt(0, DWORD(index), perColumn))) continue;
      CComPtr<IUnknown> made;
      if (FAILED(m_records->MakePolyLineEnum(0, DWORD(c), perColumn, TracePosition(index, 0),
                                             columns, transform, 0, &made.p)) ||
          !made)
        continue;
      auto *line = static_cast<IPolyLineEnumEx *>(made.p);
      ULONG written = 0, consumed = 0;
      // The buffer is shared by all traces, so only the first written points belong to this one;
      // written starts at zero for each trace.
      line->Next(0, ULONG(columns), ULONG(points.size()), points.data(), &written, &consumed);
      VimbeData::TraceInfo info;
      m_map->GetTraceInfoAt(index, &info);
      DrawPoints(surface, points.data(), written, top, bottom, ColourOf(draw, info.flags));
    }
  }
}

// ---- Window

// The page data's events for the window, which forgets it as it goes. Counted on its own:
// the page data keeps it among its sinks until it is removed.
class PageViewWindow::EventSink final
    : public qv::RefCounted<ATL::CComMultiThreadModelNoCS, qv::DeleteAtZero<0>, IOnlineDataSink> {
 public:
  explicit EventSink(PageViewWindow *window) : m_window(window) {}
  // After this the sink ignores events and still answers S_OK, so a reference held elsewhere can't
  // lead back to a destroyed window.
  void Forget() { m_window = nullptr; }

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IOnlineDataSink, IOnlineDataSinkBase>(this, iid, out);
  }
  STDMETHODIMP OnStateChange(HRESULT code, LONG_PTR value) override {
    if (m_window) m_window->OnPageEvent(DWORD(code), value);
    return S_OK;
  }
  STDMETHODIMP GetSortOrder(LONG *order) override {
    if (!order) return E_POINTER;
    *order = 0;
    return S_OK;
  }

 private:
  PageViewWindow *m_window;
};

PageViewWindow::PageViewWindow(owl::TWindow *parent, IViewClass *, IDocView *, IDocument *document,
                               owl::TModule *module)
    : owl::TWindow(parent, u"Page view", module) {
  if (document) {
    CComPtr<IAutoTrevoDoc> doc;
    if (SUCCEEDED(document->QueryInterface(IID_IAutoTrevoDoc, reinterpret_cast<void **>(&doc.p))) &&
        doc) {
      // Only the data is fetched here; the model and the sink are set up by SetData once
      // SetupWindow runs. Without a document or its interface, m_data stays empty.
      const DataKindRecord pages{VEKIds::DataSpacePages, 0};
      doc->GetRecordDataOfKind(0, &pages, &m_data.p);
    }
  }
}

// The sink holds a plain pointer to the window, so it must be detached before the window goes.
PageViewWindow::~PageViewWindow() { Listen(nullptr); }

IUnknown *PageViewWindow::Sink() const {
  return m_sink ? static_cast<IOnlineDataSink *>(m_sink.p) : nullptr;
}

void PageViewWindow::Listen(IRecordData *data) {
  // The old sink is removed from its data while both references are still held, and then made to
  // forget the window before it is released.
  if (m_listened && m_sink) m_listened->RemoveDataSink(0, m_sink);
  m_listened.Release();
  if (m_sink) {
    m_sink->Forget();
    m_sink.Release();
  }
  if (!data) return;
  m_sink = new EventSink(this);
  // m_listened is set only when the sink was really added, so that a later call doesn't remove one
  // that never was.
  if (SUCCEEDED(data->AddDataSink(0, m_sink))) m_listened = data;
}

void PageViewWindow::OnPageEvent(DWORD code, LONG_PTR value) {
  // The pixel map follows the pages' changes; the plain model is made again.
  if (m_traces)
    m_traces->OnPageEvent(code, value);
  else if (m_model)
    m_model = std::make_unique<PageModel>(m_data);
  if (GetHandle()) Invalidate(false);
}

ZEL::String PageViewWindow::DefaultTitle() { return ZEL::String(u"Page view"); }

void PageViewWindow::SetupWindow() {
  owl::TWindow::SetupWindow();
  SetData(m_data);
}

void PageViewWindow::SetData(IRecordData *data) {
  m_data = data;
  Listen(data);
  // Exactly one of the two models is left after this. The plain one reads the whole recording when
  // made, so it is built only if the pixel map can't be used.
  m_traces = std::make_unique<TraceModel>(m_data);
  m_model.reset();
  if (!m_traces->Valid()) {
    m_traces.reset();
    m_model = std::make_unique<PageModel>(m_data);
  }
  m_current = 0;
  // Invalidates without erasing, since Paint covers the whole client area itself.
  if (GetHandle()) Invalidate(false);
}

int PageViewWindow::CurrentPage() const {
  return m_traces ? std::max(0, m_traces->CurrentPage()) : m_current;
}

void PageViewWindow::SetCurrentPage(int page) {
  if (m_traces) {
    if (page < 0 || page == CurrentPage()) return;
    // The sweep part -1 stands for the page as a whole, as with the Up key; Down passes 0 to enter
    // its sweeps. Too high a page number is not checked here, unlike in the plain model below.
    m_traces->Traces()->SetCurrentTrace(VimbeData::MakePageId(page, -1), 0);
    if (GetHandle()) Invalidate(false);
    return;
  }
  const int pages = m_model ? m_model->Pages() : 0;
  // With three pages, 5 becomes 2 and -1 becomes 0. With none, the upper limit is held at 0, so
  // that clamp gets a valid range.
  page = std::clamp(page, 0, std::max(0, pages - 1));
  if (page == m_current) return;
  m_current = page;
  if (GetHandle()) Invalidate(false);
}

void PageViewWindow::Paint(owl::TDC &dc, bool, owl::TRect &) {
  RECT r{};
  ::GetClientRect(GetHandle(), &r);
  const int width = r.right - r.left, height = r.bottom - r.top;
  if (width <= 0 || height <= 0) return;
  // Every pixel is reset at each paint, so nothing of the last picture stays in the rows between
  // bands or in a band without data.
  m_pixels.assign(size_t(width) * size_t(height), kBackground);
  Surface surface{m_pixels.data(), width, height, width};
  if (m_traces)
    m_traces->Draw(surface);
  else if (m_model)
    m_model->Draw(surface, m_current);
  BlitSurface(dc.GetHDC(), surface);
}

void PageViewWindow::EvKeyDown(uint key, uint repeatCount, uint flags) {
  if (m_traces) {
    IZELSetVimbeTraces *traces = m_traces->Traces();
    switch (key) {
      case VK_RIGHT:
      case VK_NEXT:
        traces->MoveCurrentTrace(3, 0);
        break;
      case VK_LEFT:
      case VK_PRIOR:
        traces->MoveCurrentTrace(1, 0);
        break;
      case VK_HOME:
        traces->MoveCurrentTrace(0, 0);
        break;
      case VK_END:
        traces->MoveCurrentTrace(4, 0);
        break;
      case VK_DOWN:
        // Into the current page's sweeps, with the page's average shown over them.
        if (const int page = m_traces->CurrentPage(); page >= 0) {
          traces->SetCurrentTrace(VimbeData::MakePageId(page, 0), 0);
          traces->MoveCurrentTrace(2, 0);
        }
        break;
      case VK_UP:
        if (const int page = m_traces->CurrentPage(); page >= 0)
          traces->SetCurrentTrace(VimbeData::MakePageId(page, -1), 0);
        break;
      case VK_INSERT:
        traces->KeepAllTraces();
        break;
      case VK_DELETE:
        traces->ReleaseKeptTraces();
        break;
      default:
        // Keys not handled here go to the base class, and the return skips the repaint.
        owl::TWindow::EvKeyDown(key, repeatCount, flags);
        return;
    }
    Invalidate(false);
    return;
  }
  switch (key) {
    case VK_RIGHT:
    case VK_NEXT:
      // Stepping past either end needs no check here because SetCurrentPage clamps; End with no
      // pages passes -1, which becomes 0.
      SetCurrentPage(m_current + 1);
      break;
    case VK_LEFT:
    case VK_PRIOR:
      SetCurrentPage(m_current - 1);
      break;
    case VK_HOME:
      SetCurrentPage(0);
      break;
    case VK_END:
      SetCurrentPage(m_model ? m_model->Pages() - 1 : 0);
      break;
    default:
      owl::TWindow::EvKeyDown(key, repeatCount, flags);
  }
}

// clang-format off
VEK_BEGIN_EVENT_TABLE(PageViewWindow, VEKCppEventHandler)
VEK_END_EVENT_TABLE(PageViewWindow, VEKCppEventHandler)
// clang-format on

// ---- View class

namespace {

DWORD ClassIdSource() { return VEKDynamicId<GUID_VEKSpaceE5FDDFDD, 0>(); }

ExtensionViewClass<PageViewWindow> &ClassObject() {
  // Built on the first call and then shared by all callers, so PageViewClass hands out its address
  // without adding a reference.
  static ExtensionViewClass<PageViewWindow> object(&ClassIdSource, ZEL::String(u"PageView"),
                                                   u"Page View");
  return object;
}

}  // namespace

DWORD PageViewClassId() { return ClassIdSource(); }
IViewClass *PageViewClass() { return &ClassObject(); }

}  // namespace PageView

QV_EXTENSION_VIEW_ENTRY_POINTS(PageView::PageViewClass)

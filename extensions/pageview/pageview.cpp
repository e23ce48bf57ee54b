#include "extensions/pageview/pageview.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "extensions/traceview/recordsource.h"
#include "extensions/traceview/viewclass.h"
#include "framework/vekids.h"
#include "platform/win/keys.h"
#include "trevodoccore/autotrevodoc.h"

namespace PageView {

using namespace TraceView;

namespace {

constexpr uint32_t kBackground = 0xFFFFFFFF;

// A page's samples held in memory, as a channel source.
class FloatSource final : public ChannelSource<float> {
 public:
  explicit FloatSource(const std::vector<float> &values) : m_values(values) {}
  int64_t Length() override { return int64_t(m_values.size()); }
  int64_t ReadBlock(int64_t block, float *buffer) override {
    int64_t first = block * kBlockSamples;
    int64_t n = std::clamp<int64_t>(Length() - first, 0, kBlockSamples);
    std::copy_n(m_values.begin() + first, n, buffer);
    return n;
  }

 private:
  const std::vector<float> &m_values;
};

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
  m_pages = int(pages);
  m_channels = std::max<LONG>(0, channels);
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
    traces.push_back(Samples(current, c));
    colours.push_back(kCurrentColour);

    size_t longest = 0;
    for (const auto &t : traces) longest = std::max(longest, t.size());
    if (longest == 0) continue;
    Column<float> range = EmptyColumn<float>();
    Widen(range, Reduce(traces.back().data(), 0, int64_t(traces.back().size())));
    Widen(range, Reduce(m_averages[size_t(c)].data(), 0, int64_t(m_averages[size_t(c)].size())));
    if (range.Empty() || !(range.max > range.min)) range = {-1, 1};
    Band band{c * bandHeight + 1, (c + 1) * bandHeight - 2, range.max, range.min};
    if (band.bottom < band.top) continue;
    // The pages share the x axis from the page start, so the trigger lines up.
    PixelGrid grid = ChooseGrid(0, int64_t(longest), width);
    for (size_t t = 0; t < traces.size(); ++t) {
      FloatSource source(traces[t]);
      ColumnCache<float> cache(source, int64_t(traces[t].size()) / kBlockSamples + 2);
      cache.Columns(grid, width, columns.data());
      ColumnsToRuns(columns.data(), width, band, runs.data());
      WriteRuns(surface, 0, runs.data(), width, colours[t]);
    }
  }
}

// ---- Window

PageViewWindow::PageViewWindow(owl::TWindow *parent, IViewClass *, IDocView *, IDocument *document,
                               owl::TModule *module)
    : owl::TWindow(parent, u"Page view", module) {
  if (document) {
    CComPtr<IAutoTrevoDoc> doc;
    if (SUCCEEDED(document->QueryInterface(IID_IAutoTrevoDoc, reinterpret_cast<void **>(&doc.p))) &&
        doc) {
      const DataKindRecord pages{kDataKindPages, 0};
      doc->GetRecordDataOfKind(0, &pages, &m_data.p);
    }
  }
}

PageViewWindow::~PageViewWindow() = default;

ZEL::String PageViewWindow::DefaultTitle() { return ZEL::String(u"Page view"); }

void PageViewWindow::SetupWindow() {
  owl::TWindow::SetupWindow();
  SetData(m_data);
}

void PageViewWindow::SetData(IRecordData *data) {
  m_data = data;
  m_model = std::make_unique<PageModel>(m_data);
  m_current = 0;
  if (GetHandle()) Invalidate(false);
}

void PageViewWindow::SetCurrentPage(int page) {
  const int pages = m_model ? m_model->Pages() : 0;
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
  m_pixels.assign(size_t(width) * size_t(height), kBackground);
  Surface surface{m_pixels.data(), width, height, width};
  if (m_model) m_model->Draw(surface, m_current);
  BlitSurface(dc.GetHDC(), surface);
}

void PageViewWindow::EvKeyDown(uint key, uint repeatCount, uint flags) {
  switch (key) {
    case VK_RIGHT:
    case VK_NEXT:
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
  static ExtensionViewClass<PageViewWindow> object(&ClassIdSource, ZEL::String(u"PageView"),
                                                   u"Page View");
  return object;
}

}  // namespace

DWORD PageViewClassId() { return ClassIdSource(); }
IViewClass *PageViewClass() { return &ClassObject(); }

}  // namespace PageView

QV_EXTENSION_VIEW_ENTRY_POINTS(PageView::PageViewClass)

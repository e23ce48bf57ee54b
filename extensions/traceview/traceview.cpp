#include "extensions/traceview/traceview.h"

#include <algorithm>
#include <cmath>

#include "extensions/traceview/recordsource.h"
#include "extensions/traceview/viewclass.h"
#include "framework/vekids.h"
#include "platform/controls/stdctrl.h"
#include "platform/gdi/draw.h"
#include "platform/win/keys.h"
#include "trevodoccore/autotrevodoc.h"

namespace TraceView {

namespace {

constexpr uint32_t kBackground = 0xFFFFFFFF;
constexpr uint32_t kTraceColour = 0xFF000080;
constexpr uint32_t kBandLine = 0xFFC0C0C0;

}  // namespace

ViewSpan Clamp(const ViewSpan &span, int width, int64_t length) {
  ViewSpan s = span;
  if (s.den <= 0 || s.num < s.den) s.num = s.den = 1;
  const int64_t shown = width > 0 ? int64_t(double(width) * double(s.num) / double(s.den)) : 0;
  s.first = std::clamp<int64_t>(s.first, 0, std::max<int64_t>(0, length - shown));
  return s;
}

ViewSpan Whole(int width, int64_t length) {
  const int64_t spp = width > 0 ? std::max<int64_t>(1, (length + width - 1) / width) : 1;
  return {0, spp, 1};
}

ViewSpan Zoom(const ViewSpan &span, double factor, int x, int width, int64_t length) {
  const double spp = double(span.num) / double(span.den);
  const double whole = width > 0 ? std::max(1.0, std::ceil(double(length) / width)) : 1.0;
  const double next = std::clamp(spp / factor, 1.0, whole);
  const double anchor = double(span.first) + x * spp;
  ViewSpan s;
  s.num = int64_t(std::llround(next));
  s.den = 1;
  s.first = int64_t(std::llround(anchor - x * double(s.num)));
  return Clamp(s, width, length);
}

// ---- Model

TraceModel::TraceModel(IRecordData *data, DWORD record, int width) {
  LONG count = 0;
  if (data) data->GetNumChannels(0, &count);
  const int64_t capacity = ColumnCache<int16_t>::BlocksForWidth(std::max(width, 1));
  for (LONG c = 0; c < count; ++c) {
    Channel ch;
    if (RecordChannelSource<int16_t>::Open(data, record, DWORD(c), 0)) {
      ch.shorts = std::make_unique<RecordChannelSource<int16_t>>(data, record, DWORD(c));
      ch.shortCache = std::make_unique<ColumnCache<int16_t>>(*ch.shorts, capacity);
      m_length = std::max(m_length, ch.shorts->Length());
    } else {
      ch.floats = std::make_unique<RecordChannelSource<float>>(data, record, DWORD(c));
      ch.floatCache = std::make_unique<ColumnCache<float>>(*ch.floats, capacity);
      m_length = std::max(m_length, ch.floats->Length());
      ch.top = 1;
      ch.bottom = -1;
    }
    m_channels.push_back(std::move(ch));
  }
}

void TraceModel::Draw(const Surface &surface, const ViewSpan &span) {
  const int width = surface.width;
  if (m_channels.empty() || width <= 0) return;
  const PixelGrid grid = ChooseGrid(span.first, span.num, span.den);
  m_runs.resize(size_t(width));
  const int bandHeight = surface.height / Channels();
  for (int i = 0; i < Channels(); ++i) {
    Channel &ch = m_channels[size_t(i)];
    Band band{i * bandHeight + 1, (i + 1) * bandHeight - 2, ch.top, ch.bottom};
    if (band.bottom < band.top) continue;
    if (ch.shortCache) {
      m_shortColumns.resize(size_t(width));
      ch.shortCache->Columns(grid, width, m_shortColumns.data());
      ColumnsToRuns(m_shortColumns.data(), width, band, m_runs.data());
    } else {
      m_floatColumns.resize(size_t(width));
      ch.floatCache->Columns(grid, width, m_floatColumns.data());
      // Float channels are scaled to what the columns show.
      Column<float> all = EmptyColumn<float>();
      for (const Column<float> &c : m_floatColumns) Widen(all, c);
      if (!all.Empty() && all.max > all.min) {
        band.valueTop = all.max;
        band.valueBottom = all.min;
      }
      ColumnsToRuns(m_floatColumns.data(), width, band, m_runs.data());
    }
    WriteRuns(surface, 0, m_runs.data(), width, kTraceColour);
    if (i + 1 < Channels())
      std::fill_n(surface.pixels + ((i + 1) * bandHeight - 1) * surface.stride, width, kBandLine);
  }
}

// ---- Window

TraceViewWindow::TraceViewWindow(owl::TWindow *parent, IViewClass *, IDocView *,
                                 IDocument *document, owl::TModule *module)
    : owl::TWindow(parent, u"Trace view", module) {
  Attr.Style |= WS_HSCROLL;
  if (document) {
    CComPtr<IAutoTrevoDoc> doc;
    if (SUCCEEDED(document->QueryInterface(IID_IAutoTrevoDoc, reinterpret_cast<void **>(&doc.p))) &&
        doc)
      doc->GetRecordData(&m_data.p);
    if (!m_data) document->QueryInterface(IID_IRecordData, reinterpret_cast<void **>(&m_data.p));
  }
}

TraceViewWindow::~TraceViewWindow() = default;

ZEL::String TraceViewWindow::DefaultTitle() { return ZEL::String(u"Trace view"); }

int TraceViewWindow::Width() const {
  RECT r{};
  if (GetHandle()) ::GetClientRect(GetHandle(), &r);
  return std::max<int>(0, r.right - r.left);
}

void TraceViewWindow::SetupWindow() {
  owl::TWindow::SetupWindow();
  SetData(m_data);
}

void TraceViewWindow::SetData(IRecordData *data) {
  m_data = data;
  // The cache is sized for a full-width window at least, so that resizing keeps it.
  m_model = std::make_unique<TraceModel>(m_data, 0, std::max(Width(), 1920));
  // The whole record at first, refitted as the window is sized until the user moves.
  m_whole = true;
  m_span = Whole(Width(), m_model->Length());
  UpdateScrollBar();
  if (GetHandle()) Invalidate(false);
}

void TraceViewWindow::SetSpan(const ViewSpan &span) {
  m_whole = false;
  const int64_t length = m_model ? m_model->Length() : 0;
  ViewSpan next = Clamp(span, Width(), length);
  if (next.first == m_span.first && next.num == m_span.num && next.den == m_span.den) return;
  m_span = next;
  UpdateScrollBar();
  if (GetHandle()) Invalidate(false);
}

void TraceViewWindow::UpdateScrollBar() {
  if (!GetHandle() || !m_model) return;
  const double spp = double(m_span.num) / double(m_span.den);
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_ALL;
  info.nMin = 0;
  info.nMax = int(std::min<double>(double(m_model->Length()) / spp, 0x7FFFFFFF));
  info.nPage = UINT(Width());
  info.nPos = int(double(m_span.first) / spp);
  SetScrollInfo(SB_HORZ, info, true);
}

void TraceViewWindow::Paint(owl::TDC &dc, bool, owl::TRect &) {
  RECT r{};
  ::GetClientRect(GetHandle(), &r);
  const int width = r.right - r.left, height = r.bottom - r.top;
  if (width <= 0 || height <= 0) return;
  m_pixels.assign(size_t(width) * size_t(height), kBackground);
  Surface surface{m_pixels.data(), width, height, width};
  if (m_model) m_model->Draw(surface, m_span);
  BlitSurface(dc.GetHDC(), surface);
}

void TraceViewWindow::EvSize(uint sizeType, const owl::TSize &size) {
  owl::TWindow::EvSize(sizeType, size);
  const int64_t length = m_model ? m_model->Length() : 0;
  m_span = m_whole ? Whole(Width(), length) : Clamp(m_span, Width(), length);
  UpdateScrollBar();
  Invalidate(false);
}

void TraceViewWindow::EvKeyDown(uint key, uint repeatCount, uint flags) {
  const int width = Width();
  const double spp = double(m_span.num) / double(m_span.den);
  ViewSpan s = m_span;
  switch (key) {
    case VK_LEFT:
      s.first -= int64_t(std::max(1.0, width / 10 * spp));
      break;
    case VK_RIGHT:
      s.first += int64_t(std::max(1.0, width / 10 * spp));
      break;
    case VK_PRIOR:
      s.first -= int64_t(width * spp);
      break;
    case VK_NEXT:
      s.first += int64_t(width * spp);
      break;
    case VK_HOME:
      s.first = 0;
      break;
    case VK_END:
      s.first = m_model ? m_model->Length() : 0;
      break;
    case VK_UP:
    case VK_ADD:
    case VK_OEM_PLUS:
      s = Zoom(m_span, 2.0, width / 2, width, m_model ? m_model->Length() : 0);
      break;
    case VK_DOWN:
    case VK_SUBTRACT:
    case VK_OEM_MINUS:
      s = Zoom(m_span, 0.5, width / 2, width, m_model ? m_model->Length() : 0);
      break;
    default:
      owl::TWindow::EvKeyDown(key, repeatCount, flags);
      return;
  }
  SetSpan(s);
}

void TraceViewWindow::EvMouseWheel(uint modKeys, int zDelta, const owl::TPoint &p) {
  const int width = Width();
  const int64_t length = m_model ? m_model->Length() : 0;
  if (modKeys & MK_CONTROL) {
    POINT client{p.x, p.y};
    ::ScreenToClient(GetHandle(), &client);
    SetSpan(
        Zoom(m_span, zDelta > 0 ? 2.0 : 0.5, std::clamp<int>(client.x, 0, width), width, length));
    return;
  }
  const double spp = double(m_span.num) / double(m_span.den);
  ViewSpan s = m_span;
  s.first -= int64_t(double(zDelta) / 120.0 * std::max(1.0, width / 10 * spp));
  SetSpan(s);
}

void TraceViewWindow::EvHScroll(uint scrollCode, uint thumbPos, HWND) {
  const int width = Width();
  const double spp = double(m_span.num) / double(m_span.den);
  ViewSpan s = m_span;
  switch (scrollCode) {
    case SB_LINELEFT:
      s.first -= int64_t(std::max(1.0, width / 10 * spp));
      break;
    case SB_LINERIGHT:
      s.first += int64_t(std::max(1.0, width / 10 * spp));
      break;
    case SB_PAGELEFT:
      s.first -= int64_t(width * spp);
      break;
    case SB_PAGERIGHT:
      s.first += int64_t(width * spp);
      break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
      s.first = int64_t(double(thumbPos) * spp);
      break;
    default:
      return;
  }
  SetSpan(s);
}

// clang-format off
VEK_BEGIN_EVENT_TABLE(TraceViewWindow, VEKCppEventHandler)
VEK_END_EVENT_TABLE(TraceViewWindow, VEKCppEventHandler)
// clang-format on

// ---- View class

namespace {

DWORD ClassIdSource() { return VEKIds::Framework_2(); }

ExtensionViewClass<TraceViewWindow> &ClassObject() {
  static ExtensionViewClass<TraceViewWindow> object(&ClassIdSource, ZEL::String(u"TraceView"),
                                                    u"Trace View");
  return object;
}

}  // namespace

DWORD TraceViewClassId() { return ClassIdSource(); }
IViewClass *TraceViewClass() { return &ClassObject(); }

}  // namespace TraceView

QV_EXTENSION_VIEW_ENTRY_POINTS(TraceView::TraceViewClass)

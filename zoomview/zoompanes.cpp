/*
 * Keeps one slot per document channel, null where the channel isn't shown, so a channel number
 * indexes the panes and the weights alike. Build fills the slots, Layout gives the panes
 * rectangles and then value mappings, and Paint, hit testing and scale placement read those stored
 * rectangles, so they follow Layout. Rescale replaces bands and mappings but keeps the rectangles
 * and heights of the last Layout.
 */
#include "zoomview/zoompanes.h"

#include <algorithm>

namespace ZoomView {

namespace {

// Top comes before bottom, as in a pane's range. Each query gets a fresh copy, so one channel's
// band can't carry over to the next.
constexpr double kDefaultBand[2] = {32000, -32000};

bool Empty(const RECT &r) { return r.right <= r.left || r.bottom <= r.top; }

// Right and bottom edges count as outside, so rectangles that share an edge never both hold a
// point.
bool Contains(const RECT &r, POINT p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

void Fill(HDC dc, const RECT &r, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

// Needs at least one point, as the first is read before the loop. LineTo leaves out its end pixel,
// so the last point must lie one past the last pixel wanted.
void Line(HDC dc, COLORREF colour, std::initializer_list<POINT> points) {
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ old = SelectObject(dc, pen);
  const POINT *p = points.begin();
  MoveToEx(dc, p->x, p->y, nullptr);
  for (++p; p != points.end(); ++p) LineTo(dc, p->x, p->y);
  // A pen can't be deleted while selected, so the old one goes back first.
  SelectObject(dc, old);
  DeleteObject(pen);
}

// Two sunken frames just outside r: dark top and left, light bottom and right.
void SunkenFrame(HDC dc, const RECT &r) {
  const struct {
    int inset;
    int dark, light;
  } frames[] = {{1, COLOR_BTNTEXT, COLOR_BTNFACE}, {2, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT}};
  for (const auto &f : frames) {
    // For r from 10 to 20 both ways, inset 1 draws at 9 and 20 and inset 2 at 8 and 21; r itself
    // stays untouched.
    const LONG l = r.left - f.inset, t = r.top - f.inset;
    const LONG rr = r.right + f.inset - 1, b = r.bottom + f.inset - 1;
    Line(dc, GetSysColor(f.dark), {{l, b}, {l, t}, {rr, t}});
    // Starts on the corner pixel the dark line left out, and runs to l - 1 so that the pixel at l
    // is drawn too.
    Line(dc, GetSysColor(f.light), {{rr, t}, {rr, b}, {l - 1, b}});
  }
}

}  // namespace

// ---- ZoomViewChannelDataPane --------------------------------------------------------------

ZoomViewChannelDataPane::ZoomViewChannelDataPane(TrevoLib::RecordSpanLayout *layout, int channel,
                                                 ItfTrevoDisplaySettings *settings, double top,
                                                 double bottom)
    : ChannelDataTP(layout, channel, settings), range{top, bottom} {}

// An empty rectangle changes only the hidden flag; rect, height and the base bounds keep their
// earlier values.
void ZoomViewChannelDataPane::SetPaneBounds(const RECT &r) {
  if (Empty(r)) {
    hidden = true;
    return;
  }
  hidden = false;
  rect = r;
  height = r.bottom - r.top;
  SetBounds(r);
}

// Works from the current height, so the bounds must be set first. The two plain fields repeat the
// mapping's values and have to change along with it.
void ZoomViewChannelDataPane::RecomputeMapping() {
  mapping = MappingFor(range[0], range[1], height);
  pixelsPerUnit = mapping.factor;
  unitOffset = mapping.offset;
}

// The band isn't touched, so a later RecomputeMapping replaces this mapping with one made from
// range. An origin of 250 is stored as offset -250.
void ZoomViewChannelDataPane::TakeMapping(double factor, double origin, int pixelHeight) {
  mapping.factor = factor;
  mapping.offset = -origin;
  pixelsPerUnit = factor;
  unitOffset = -origin;
  height = pixelHeight;
}

// Leaves the old mapping in force until RecomputeMapping or TakeMapping runs.
void ZoomViewChannelDataPane::SetRange(double top, double bottom) {
  range[0] = top;
  range[1] = bottom;
}

// ---- ZoomPaneSet --------------------------------------------------------------------------

ZoomPaneSet::ZoomPaneSet(TrevoLib::RecordSpanLayout *layout, ItfTrevoDisplaySettings *settings)
    : m_layout(layout), m_settings(settings), m_timeScale(settings, layout) {}

// Null means either no such channel or one not shown. Negative numbers are refused before the
// cast, which would turn them into huge indexes.
ZoomViewChannelDataPane *ZoomPaneSet::Pane(LONG channel) const {
  return channel >= 0 && size_t(channel) < m_panes.size() ? m_panes[size_t(channel)].get()
                                                          : nullptr;
}

int ZoomPaneSet::FirstShown() const {
  for (size_t i = 0; i < m_panes.size(); ++i)
    if (m_panes[i]) return int(i);
  return -1;
}

void ZoomPaneSet::Build(IAutoTrevoSelection *selection, LONG channelCount, Mode mode) {
  m_panes.assign(size_t(std::max<LONG>(channelCount, 0)), nullptr);
  m_weights.assign(m_panes.size(), 0.f);
  m_count = 0;
  if (!selection) return;
  TickPosition start, end;
  selection->GetRange(&start, &end);
  ZEL::Bitset withData;
  IRecordData *data = m_layout ? m_layout->RecordData() : nullptr;
  // The recording's comments and events are marked over the traces and on the time scale.
  auto *recording = dynamic_cast<ZELData::TrevoMemData *>(data);
  m_timeScale.data = recording;
  if (data && !start.IsUnset() && !end.IsUnset())
    data->FindChannelsWithData(0xC0000000, DWORD(start.block), DWORD(end.block), &withData);
  for (LONG i = 0; i < channelCount; ++i) {
    VARIANT_BOOL selected = VARIANT_FALSE;
    selection->IsChannelSelected(i, &selected);
    if (!selected || !withData.GetBit(ULONG(i))) continue;
    m_last = int(i);
    double band[2] = {kDefaultBand[0], kDefaultBand[1]};
    selection->QueryChannelRange(i, band);
    auto pane =
        std::make_shared<ZoomViewChannelDataPane>(m_layout, int(i), m_settings, band[0], band[1]);
    // The count still covers only earlier panes here, so this must come before the increment.
    pane->firstPane = m_count == 0;
    pane->commentData = recording;
    m_panes[size_t(i)] = std::move(pane);
    ++m_count;
  }
  // Waits for the final count: four panes get 0.25 each, and empty slots get 0.
  for (size_t i = 0; i < m_panes.size(); ++i)
    m_weights[i] = m_panes[i] ? 1.f / float(m_count) : 0.f;
  // Also depends on the final count, because a single pane shows its scale in either mode.
  ApplyMode(mode);
  RefreshDisplaySettings();
}

void ZoomPaneSet::ApplyMode(Mode mode) {
  for (auto &pane : m_panes)
    if (pane) pane->scaleShown = mode == Mode::Stacked || OnlyOnePane();
}

void ZoomPaneSet::Rescale(IAutoTrevoSelection *selection, Mode mode) {
  if (!selection) return;
  for (size_t i = 0; i < m_panes.size(); ++i) {
    ZoomViewChannelDataPane *pane = m_panes[i].get();
    if (!pane) continue;
    double band[2] = {kDefaultBand[0], kDefaultBand[1]};
    selection->QueryChannelRange(LONG(i), band);
    pane->SetRange(band[0], band[1]);
    if (mode == Mode::Overlay) pane->RecomputeMapping();
  }
  // Stacked panes take the mapping their drag scale passes once it has the new band.
  if (mode == Mode::Stacked)
    for (auto &pane : m_panes)
      if (pane) pane->RecomputeMapping();
}

void ZoomPaneSet::Layout(Geometry &g, int h, Mode mode) {
  if (mode == Mode::Stacked) {
    LONG bottom = g.panes.bottom;
    // Weights go in by slot, so the rectangles come back indexed by channel, including slots
    // without a pane.
    const std::vector<RECT> rects = StackPanes(g.panes, h, m_weights, &bottom);
    for (size_t i = 0; i < m_panes.size(); ++i) {
      if (!m_panes[i]) continue;
      m_panes[i]->showOwnScale = true;
      m_panes[i]->SetPaneBounds(rects[i]);
      // Follows SetPaneBounds, which supplies the height the mapping is made from.
      m_panes[i]->RecomputeMapping();
    }
    if (m_count > 0) g.panes.bottom = bottom;
  } else {
    for (auto &pane : m_panes) {
      if (!pane) continue;
      pane->SetPaneBounds(g.panes);
      pane->RecomputeMapping();
      pane->showOwnScale = OnlyOnePane();
    }
  }
  // Comes after the bottom has moved, so the strip starts right where the panes end: a bottom
  // moved from 400 to 380 puts its top at 380.
  g.timeStrip = {g.panes.left, g.panes.bottom, g.panes.right, g.panes.bottom + kTimeStripHeight};
  m_timeScale.SetBounds(g.timeStrip);
}

std::vector<ScalePlace> ZoomPaneSet::PlaceScales(const Geometry &g, int dragScaleWidth, int h,
                                                 Mode mode) const {
  std::vector<ScalePlace> places(m_panes.size());
  for (size_t i = 0; i < m_panes.size(); ++i) {
    const ZoomViewChannelDataPane *pane = m_panes[i].get();
    if (!pane) continue;
    if (mode == Mode::Overlay && !(OnlyOnePane() && int(i) == m_last)) continue;
    places[i].shown = true;
    // The scale reaches h / 2 past the pane at both ends: with h 16, a pane from 100 to 200 gets a
    // scale from 92 to 208.
    places[i].rect = {g.paneArea.left + 4, pane->rect.top - h / 2, g.paneArea.left + dragScaleWidth,
                      pane->rect.bottom + h / 2};
  }
  return places;
}

void ZoomPaneSet::RefreshDisplaySettings() {
  if (!m_settings) return;
  const DWORD n = m_settings->NumChannels();
  for (DWORD i = 0; i < n && i < m_panes.size(); ++i) {
    if (!m_panes[i]) continue;
    // Stays in effect when the settings can't give a style for the channel.
    DWORD style = kSampledStyle;
    if (SUCCEEDED(m_settings->ChannelDrawKind(1, UINT(i), &style))) m_panes[i]->style = WORD(style);
  }
}

int ZoomPaneSet::PaneIndexAt(POINT p, Mode mode) const {
  if (mode == Mode::Overlay) return -2;
  if (m_count == 0) return -1;
  for (size_t i = 0; i < m_panes.size(); ++i) {
    const ZoomViewChannelDataPane *pane = m_panes[i].get();
    if (!pane) continue;
    RECT r = pane->rect;
    // With one pane from 100 to 200 and the next starting at 210, y 205 falls to the second, but y
    // 195 to the first, since lower channels are tested first.
    r.top -= 20;
    if (Contains(r, p)) return int(i);
  }
  return -1;
}

int ZoomPaneSet::NearestChannel(POINT p, Mode mode, int active, LONG stripLeft) const {
  if (mode == Mode::Stacked) return PaneIndexAt(p, mode);
  IRecordData *data = m_layout ? m_layout->RecordData() : nullptr;
  const ZoomViewChannelDataPane *activePane = Pane(active);
  const DWORD kind = activePane ? activePane->DataKind() : 0xC0000000;
  double best = 1e20;
  // Also the answer when no position or value can be read, so a result of 0 doesn't prove that
  // channel 0 has a pane.
  int nearest = 0;
  if (!data || !m_layout->HasTable()) return nearest;
  TrevoLib::SegPos at{};
  m_layout->XToPosition(double(p.x - stripLeft), at);
  if (!at.Valid()) return nearest;
  // Segment in the high half, tick in the low: segment 2, tick 5 gives 0x200000005. The DWORD
  // casts keep a sign from spreading into the high half.
  const ULONGLONG position = (ULONGLONG(DWORD(at.segment)) << 32) | DWORD(at.tick);
  for (size_t i = 0; i < m_panes.size(); ++i) {
    const ZoomViewChannelDataPane *pane = m_panes[i].get();
    if (!pane) continue;
    float value = 0;
    if (FAILED(data->GetValueAtFloat(kind, position, DWORD(i), nullptr, &value))) continue;
    const double dy = double(pane->ValueToY(value)) - p.y;
    // Squaring drops the sign, and the strict test lets the lower channel win a tie, as with
    // values at y 90 and 110 around a point at 100.
    if (dy * dy < best) {
      best = dy * dy;
      nearest = int(i);
    }
  }
  return nearest;
}

void ZoomPaneSet::Paint(HDC dc, const Geometry &g, Mode mode, bool range) {
  if (g.tooSmall) {
    FillRect(dc, &g.paneArea, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
    return;
  }
  // Drawn before clipping, since the frame lies outside the pane area. Each exit after SaveDC must
  // restore the DC, or the clip would stay on the caller's DC.
  SunkenFrame(dc, g.paneArea);
  const int saved = SaveDC(dc);
  IntersectClipRect(dc, g.paneArea.left, g.paneArea.top, g.paneArea.right, g.paneArea.bottom);
  if (m_count == 0) {
    FillRect(dc, &g.paneArea, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
    RestoreDC(dc, saved);
    return;
  }
  Fill(dc, g.paneArea, GetSysColor(COLOR_WINDOW));
  for (const auto &pane : m_panes) {
    if (!pane || pane->hidden) continue;
    const RECT &r = pane->rect;
    Line(dc, RGB(0, 0, 0),
         {{r.left - 1, r.top}, {r.left - 1, r.bottom + 1}, {r.right, r.bottom + 1}});
    // Overlay panes share one rectangle, so one outline serves them all.
    if (mode == Mode::Overlay) break;
  }
  if (range) {
    owl::TDC tdc(dc);
    for (const auto &pane : m_panes) {
      if (!pane || pane->hidden) continue;
      pane->SetBounds(pane->rect);
      pane->Draw(tdc, 0);
    }
    m_timeScale.Draw(tdc, 0);
  }
  RestoreDC(dc, saved);
}

}  // namespace ZoomView

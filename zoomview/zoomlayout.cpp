/*
 * Turns the client rectangle and amplitude bands into pixel positions, and pixels back into
 * values. The panes rectangle from ComputeGeometry is what StackPanes divides; MappingFor then
 * fits a band to a pane's height, and MakeZoomSelection runs such mappings backwards to turn a
 * rubber band into channel ranges. ReadShownSpan and NeedsRebuild decide whether a new selection
 * needs new panes. The functions keep no state between calls.
 */
#include "zoomview/zoomlayout.h"

#include <algorithm>
#include <cmath>

#include "messages/selection/selectionmessage.h"

namespace ZoomView {

int ChannelOfCommand(UINT id, int buttons) {
  // Widened to a signed 64-bit value so that an id below the first button goes negative instead of
  // wrapping. With four buttons, id 7 gives channel 2 and id 9 gives -1.
  const LONGLONG k = LONGLONG(id) - kFirstChannelButtonId;
  return k >= 0 && k < buttons ? int(k) : -1;
}

Geometry ComputeGeometry(const RECT &client, int buttonWindowHeight, int dragScaleWidth, int h) {
  Geometry g;
  g.client = client;
  g.paneArea = {client.left + 2, client.top + kToolbarHeight, client.right - 2,
                client.bottom - (buttonWindowHeight + 9)};
  const RECT &a = g.paneArea;
  g.tracking = {a.left + dragScaleWidth + 1, a.top, a.right - 10, a.bottom};
  g.panes = {g.tracking.left, a.top + h, g.tracking.right, a.bottom - 2 * h};
  g.timeStrip = {g.panes.left, g.panes.bottom, g.panes.right, g.panes.bottom + kTimeStripHeight};
  // Equals the width of the tracking rectangle: a pane area 796 wide with a 60-pixel scale column
  // leaves 725. At zero or below, the rectangles are still filled in but can be inverted, so
  // tooSmall has to be checked.
  g.dataWidth = (a.right - a.left) - dragScaleWidth - 11;
  g.tooSmall = g.dataWidth <= 0;
  return g;
}

int PaneMapping::ValueToY(double value, int top) const {
  const double y = (value + offset) * factor;
  // A NaN lands on the clamp's lower end rather than in undefined conversion.
  return int(std::isnan(y) ? -kMappingClamp : std::clamp(y, -kMappingClamp, kMappingClamp)) + top;
}

float PaneMapping::YToValue(int y, int top) const {
  if (factor == 0) return 0;
  return float(double(y - top) / factor - offset);
}

// The factor is negative when top exceeds bottom, which puts larger values higher up. The band {1,
// -1} over 200 pixels gives offset -1 and factor -100, so value 0 lands 100 pixels below the
// pane's top.
PaneMapping MappingFor(double top, double bottom, int height) {
  PaneMapping m;
  m.offset = -top;
  const double span = bottom - top;
  // Equal ends or no height would give an infinite or empty scale: no scale at all.
  m.factor = span == 0 || height == 0 || !std::isfinite(span) ? 0 : height / span;
  return m;
}

// Weights are used as fractions of the free height and are not normalised here. With panes from 0
// to 300, h 10 and weights 0.5 and 0.5, 280 pixels are free and the panes span 10 to 150 and 160
// to 300.
std::vector<RECT> StackPanes(const RECT &panes, int h, const std::vector<float> &weights,
                             LONG *bottom) {
  std::vector<RECT> out(weights.size(), RECT{0, 0, 0, 0});
  size_t count = 0, last = 0;
  for (size_t i = 0; i < weights.size(); ++i)
    if (weights[i] > 0) {
      ++count;
      last = i;
    }
  if (bottom) *bottom = panes.bottom;
  if (count == 0) return out;
  const double free = double(panes.bottom - panes.top) - double(count) * h;
  double w = 0;
  LONG s = 0;
  LONG y = panes.top + h;
  LONG g = panes.top;
  for (size_t i = 0; i < weights.size(); ++i) {
    if (weights[i] <= 0) continue;
    w += weights[i];
    s += h;
    // The last shown pane takes the whole remainder, so it ends at the bottom even when the
    // weights do not add up to exactly 1.
    const double share = i == last ? 1.0 : w;
    // Computed from the running total rather than from the previous pane's edge, so truncation
    // does not build up from pane to pane.
    g = LONG(panes.top + free * share + s);
    out[i] = RECT{panes.left, y, panes.right, g};
    y = g + h;
  }
  if (bottom) *bottom = g + 1;
  return out;
}

bool ChannelSetsDiffer(const ZEL::Bitset &a, const ZEL::Bitset &b) {
  // Beyond their stored words the sets consist of fill alone, so equal fills leave only the words
  // up to the longer set to compare.
  if (a.Fill() != b.Fill()) return true;
  const ULONG n = std::max(a.WordCount(), b.WordCount());
  for (ULONG w = n; w-- > 0;)
    if (a.Word(w) != b.Word(w)) return true;
  return false;
}

ShownSpan ReadShownSpan(IAutoTrevoSelection *selection) {
  ShownSpan s;
  if (!selection) return s;
  selection->GetRange(&s.start, &s.end);
  IZELBitset *rep = nullptr;
  if (SUCCEEDED(selection->QueryChannelSet(&rep)) && rep) {
    s.channels = ZEL::Bitset(rep);
    rep->Release();
  }
  selection->GetDataSpace(&s.space);
  return s;
}

bool NeedsRebuild(const ShownSpan &now, const ShownSpan &shown) {
  return ChannelSetsDiffer(now.channels, shown.channels) || !(now.start == shown.start) ||
         !(now.end == shown.end) || now.space.id != shown.space.id ||
         now.space.word != shown.space.word;
}

bool BandMoved(POINT anchor, POINT p) {
  // Differences are taken in double so that the squares cannot overflow. A move of (3, 4) gives 25
  // and does not count yet; (4, 4) gives 32 and does.
  const double dx = double(p.x) - anchor.x, dy = double(p.y) - anchor.y;
  return dx * dx + dy * dy > 25.0;
}

IAutoTrevoSelection *MakeZoomSelection(IAutoTrevoSelection *current,
                                       const std::vector<BandChannel> &channels, int y0, int y1,
                                       TickPosition start, TickPosition end) {
  if (!current) return nullptr;
  IAutoTrevoSelection *zoom = SelectionMessage2::Create(kZoomSelectionFlags);
  if (!zoom) return nullptr;
  zoom->CopyFrom(current);
  // The smaller y becomes the first end of each range, the top, so dragging upwards selects the
  // same band as dragging downwards.
  if (y1 < y0) std::swap(y0, y1);
  for (const BandChannel &c : channels) {
    const double band[2] = {c.mapping.YToValue(y0, c.paneTop), c.mapping.YToValue(y1, c.paneTop)};
    zoom->AssignChannelRange(c.channel, band);
  }
  zoom->SetRange(&start, &end);
  return zoom;
}

// Gives 3 at 96 dpi and below, 4 at 144 (4.5 truncated) and 6 at 192.
int EventMarkHalf(int dpi) { return int(3 * std::max(1.0, dpi / 96.0)); }

}  // namespace ZoomView

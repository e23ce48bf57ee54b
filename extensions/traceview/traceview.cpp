/*
 * Shows a recording's channels as stacked traces over one time axis, with amplitude scales,
 * comments, a marker and the selection. SetData builds the model, scales and names for a
 * document's data, and m_span, the first sample and the samples per pixel, says what part is
 * shown; keys, wheel and scroll bar change it through SetSpan, which redraws. Paint works in a
 * fixed order: look and layout, time scale, background, traces, amplitude scales, marks, texts,
 * since fitted ranges are known after the traces are drawn and the texts use the comments that the
 * marks step collected. Printers and metafiles go through PaintLines instead. A finished selection
 * drag is sent out as a message, and the view repaints when the document's event comes back.
 */
#include "extensions/traceview/traceview.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <string>
#include <type_traits>

#include "controls/scales/dragscaleclass.h"
#include "data/units/unitsconv.h"
#include "extensions/traceview/viewclass.h"
#include "framework/messagerecord.h"
#include "framework/vekcore.h"
#include "framework/vekids.h"
#include "platform/base/rowbands.h"
#include "platform/vek/vek_ids.h"
#include "trevodoccore/docdatafaces.h"
#include "trevodoccore/executor.h"
#include "platform/controls/stdctrl.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/draw.h"
#include "platform/gdi/objects.h"
#include "platform/win/input.h"
#include "platform/win/keys.h"
#include "platform/win/menu.h"
#include "platform/win/shell.h"
#include "utility/locale/hmsdisplay.h"
#include "views/comments/commentsgrid.h"
#include "views/drawing/classes.h"

namespace TraceView {

namespace {

constexpr uint32_t kBackground = 0xFFFFFFFF;
constexpr uint32_t kPanel = 0xFFF0F0F0;
constexpr uint32_t kTraceColour = 0xFF000080;
constexpr uint32_t kBandLine = 0xFFC0C0C0;
constexpr uint32_t kGridColour = 0xFFB0B0B0;
constexpr uint32_t kSelectionColour = 0xFFCCE4FF;
constexpr uint32_t kDarkSelectionColour = 0xFF203C60;  // on a black background
constexpr uint32_t kInsertionColour = 0xFF0060C0;
constexpr uint32_t kRecordLine = 0xFF808080;
constexpr uint32_t kCommentColour = 0xFF008000;
constexpr uint32_t kMarkerColour = 0xFFC00000;
constexpr UINT_PTR kRefineTimer = 0x5155;  // looks for summaries made since the last paint
constexpr uint kRefinePollMs = 4;
// While the workers still have wanted blocks, paints at most this often.
constexpr auto kRefineEvery = std::chrono::milliseconds(30);
constexpr COLORREF kCommentText = RGB(0, 0x80, 0);
constexpr COLORREF kNameText = RGB(0x40, 0x40, 0x40);
constexpr COLORREF kDarkNameText = RGB(0xD0, 0xD0, 0xD0);
constexpr COLORREF kDarkCommentText = RGB(0x40, 0xE0, 0x40);
// The kind-word bit of a range cut that starts each piece left at its own time zero.
constexpr DWORD kResetBlockTime = 0x40000000;
constexpr DWORD kBaseUnitsOnly = 0x4000;  // a scaling without the user's conversion
constexpr int kGraticuleDot = 3;  // a dot every kGraticuleDot pixels
constexpr double kFitMargin = 0.05;  // of a fitted band's extent, above and below
constexpr COLORREF kReadoutText = RGB(0, 0, 0);
constexpr COLORREF kDarkReadoutText = RGB(0xFF, 0xFF, 0xFF);
// The comment flags of the display settings.
constexpr DWORD kDrawCommentLinesFlag = 0x40000000u;
constexpr DWORD kDrawCommentTextFlag = 0x20000000u;

// COLORREF keeps red in its lowest byte while the surface keeps blue there, so the channels are
// swapped and the top byte is set: RGB(0, 0, 0x80), stored as 0x00800000, becomes 0xFF000080.
uint32_t Pixel(COLORREF rgb) {
  return 0xFF000000u | uint32_t(GetRValue(rgb)) << 16 | uint32_t(GetGValue(rgb)) << 8 |
         uint32_t(GetBValue(rgb));
}
// The way back from Pixel, for GDI brushes and pens; the top byte is dropped.
COLORREF Colour(uint32_t pixel) {
  return RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
}

// Whether the device keeps what is drawn as shapes (a printer, a metafile).
bool OnPaper(HDC dc) {
  const int technology = ::GetDeviceCaps(dc, TECHNOLOGY);
  return technology == DT_RASPRINTER || technology == DT_METAFILE;
}

// The device's pixels under one logical unit (the fewer of either direction), 1 to 16.
int DevicePixelsPerUnit(HDC dc) {
  // Vectors of 1000 units are measured, not single units, so that rounding to whole device pixels
  // hardly matters, and hypot allows for a rotated mapping. 1000 units that cover 6250 device
  // pixels give 6.
  POINT p[3] = {{0, 0}, {1000, 0}, {0, 1000}};
  if (!::LPtoDP(dc, p, 3)) return 1;
  const double x = std::hypot(double(p[1].x - p[0].x), double(p[1].y - p[0].y)) / 1000.0;
  const double y = std::hypot(double(p[2].x - p[0].x), double(p[2].y - p[0].y)) / 1000.0;
  // The cap bounds the work of PaintLines, which asks for up to this many columns per client
  // pixel.
  return std::clamp(int(std::min(x, y)), 1, 16);
}

// The box filled in the colour, without an outline.
void Box(HDC dc, const RECT &box, uint32_t colour) {
  if (box.right <= box.left || box.bottom <= box.top) return;
  const HBRUSH brush = ::CreateSolidBrush(Colour(colour));
  ::FillRect(dc, &box, brush);
  ::DeleteObject(brush);
}

// A dotted hairline from a to b (b left out).
void DotLine(HDC dc, POINT a, POINT b, uint32_t colour) {
  // Width 0 makes a pen one device pixel wide under any mapping. The transparent mode leaves the
  // gaps between the dots as they are; otherwise GDI would fill them with the background colour.
  const HPEN pen = ::CreatePen(PS_DOT, 0, Colour(colour));
  const HGDIOBJ old = ::SelectObject(dc, pen);
  const int mode = ::SetBkMode(dc, TRANSPARENT);
  ::MoveToEx(dc, a.x, a.y, nullptr);
  ::LineTo(dc, b.x, b.y);
  ::SetBkMode(dc, mode);
  ::SelectObject(dc, old);
  ::DeleteObject(pen);
}

// Half a label's height: an amplitude scale stays this far inside its band at either end,
// so that the labels of its end ticks do not run into the neighbouring bands.
constexpr int kLabelHalf = 7;

// A number with decimals places (none below 0).
std::u16string Fixed(double value, int decimals) {
  // Clamping the places keeps an odd count from the caller out of the format, and snprintf cuts
  // the text to the buffer. The characters are then widened one by one to UTF-16.
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", std::clamp(decimals, 0, 9), value);
  return std::u16string(text, text + std::strlen(text));
}

// A value with four significant digits.
std::u16string Significant(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.4g", value);
  return std::u16string(text, text + std::strlen(text));
}

// The scales' style words (controls/scales/scalefaces.h): vertical with the ticks left of
// its line; horizontal with the ticks below its line.
constexpr int kAmplitudeStyle = 0;
constexpr int kTimeStyle = ScaleStyle::kHorizontal | ScaleStyle::kNearSide;

// Creates a scale control through the class registry. The result is null when the registry, the
// class or the creation fails, so each user of a scale tests the pointer first.
CComPtr<IScale> NewScale(int style) {
  CComPtr<IScale> scale;
  IVEKClassRegistry *registry = VEK::GetClassRegistry();
  CComPtr<IDragScaleClassObject> scales;
  if (registry &&
      SUCCEEDED(registry->GetClassObject(VEKIds::Framework_9(), IID_IDragScaleClassObject,
                                         reinterpret_cast<void **>(&scales.p))) &&
      scales)
    scales->CreateScale(0, 0, style, &scale.p);
  return scale;
}

// The ticks of a scale, as pixels along its axis.
std::vector<int> TicksOf(IScale *scale) {
  // Asks for the count first and then fetches into a buffer of that size. The copy stops at the
  // smaller of the count asked for and the count delivered. An empty list stands for no scale, a
  // failed call or no ticks alike.
  std::vector<int> pixels;
  CComPtr<IScaleEx> ex;
  if (!scale || FAILED(scale->QueryInterface(IID_IScaleEx, reinterpret_cast<void **>(&ex.p))) ||
      !ex)
    return pixels;
  int count = 0;
  if (FAILED(ex->GetTickCount(&count)) || count <= 0) return pixels;
  std::vector<ScaleTick> ticks(static_cast<size_t>(count));
  int got = 0;
  if (FAILED(ex->GetTicks(count, ticks.data(), &got))) return pixels;
  for (int i = 0; i < got && i < count; ++i) pixels.push_back(ticks[size_t(i)].pixel);
  return pixels;
}

}  // namespace

// ---- Spans

ViewSpan Clamp(const ViewSpan &span, int width, int64_t length) {
  // Brings a span into its valid form: at least one sample per pixel, and a first sample that
  // keeps the window within the data. 800 pixels at 2 samples each show 1600 samples, so with
  // 10000 samples the first is at most 8400. Data shorter than the window start at 0.
  ViewSpan s = span;
  if (s.den <= 0 || s.num < s.den) s.num = s.den = 1;
  const int64_t shown = width > 0 ? int64_t(double(width) * double(s.num) / double(s.den)) : 0;
  s.first = std::clamp<int64_t>(s.first, 0, std::max<int64_t>(0, length - shown));
  return s;
}

ViewSpan Whole(int width, int64_t length) {
  // Exactly length samples in width pixels (no fewer than one a pixel), so that the time
  // axis ends where the data end.
  if (width <= 0 || length <= width) return {0, 1, 1};
  // Dividing by the common factor keeps the fraction small: 10000 samples in 800 pixels share the
  // factor 400 and give 25/2, or 12.5 samples a pixel.
  const int64_t common = std::gcd(length, int64_t(width));
  return {0, length / common, width / common};
}

// Changes the samples per pixel while the sample under pixel x stays in place; a factor above 1
// zooms in. From first 1000 at 8 samples a pixel, factor 2 at x = 100 anchors sample 1800, goes to
// 4 samples a pixel and starts at 1400.
ViewSpan Zoom(const ViewSpan &span, double factor, int x, int width, int64_t length) {
  const double spp = double(span.num) / double(span.den);
  const double whole = width > 0 ? std::max(1.0, std::ceil(double(length) / width)) : 1.0;
  const double next = std::clamp(spp / factor, 1.0, whole);
  // Zooming out to the full data takes the exact fraction from Whole, because the whole-number
  // ratio below would miss the right edge.
  if (width > 0 && next * width >= double(length)) return Whole(width, length);
  const double anchor = double(span.first) + x * spp;
  ViewSpan s;
  // The ratio is rounded to whole samples, so 12.5 zoomed in by 2 becomes 6. The new first sample
  // is worked out from the rounded ratio, or the anchor would drift away from the pointer.
  s.num = int64_t(std::llround(next));
  s.den = 1;
  s.first = int64_t(std::llround(anchor - x * double(s.num)));
  return Clamp(s, width, length);
}

ViewSpan Centre(const ViewSpan &span, int64_t sample, int x, int width, int64_t length) {
  ViewSpan s = span;
  // Puts the sample at pixel x, which is the middle only if the caller passes half the width; x =
  // 0 puts it at the left edge. Near the ends of the data the clamp wins and the sample stands
  // elsewhere.
  s.first = sample - int64_t(double(x) * double(span.num) / double(std::max<int64_t>(span.den, 1)));
  return Clamp(s, width, length);
}

// ---- Geometry

TraceGeometry TraceGeometry::Make(int width, int height, int channels) {
  TraceGeometry g;
  // Negative sizes are raised to 0 here, so a window without a client area yet still gets a
  // usable, empty layout.
  g.client = {0, 0, std::max(width, 0), std::max(height, 0)};
  const int bottom = std::max(0, height - kTimeStrip);
  g.traces = {std::min(kScaleColumn, g.client.right), 0, g.client.right, bottom};
  g.time = {g.traces.left, bottom, g.client.right, g.client.bottom};
  const int n = std::max(channels, 0);
  for (int i = 0; i < n; ++i) {
    // Computing each edge from the channel's index lets the bands tile the height without gaps or
    // a growing rounding error: 100 rows for 3 channels split at 0, 33, 66 and 100. Without a
    // title strip the first band then has rows 2 to 30, and its separator is row 32.
    const int top = g.traces.top + int(int64_t(i) * bottom / n);
    const int next = g.traces.top + int(int64_t(i + 1) * bottom / n);
    // A row of space above and a separating line and a row below; the title strip above
    // the trace where the band has room for both.
    const bool strip = next - 3 - (top + 2) >= 3 * kTitleStrip;
    // A title row of -1 means that the band has no strip; DrawTexts then writes the name over the
    // top of the band.
    g.titles.push_back(strip ? top + 2 : -1);
    g.bands.push_back({top + 2 + (strip ? kTitleStrip : 0), next - 3});
  }
  return g;
}

int TraceGeometry::ChannelAt(int y) const {
  const int n = int(bands.size());
  // Gives -1 outside the traces, unlike ChannelAtClient, which moves to the nearest channel.
  // StartScaleDrag relies on the -1 to turn down clicks in the time strip.
  if (n == 0 || y < traces.top || y >= traces.bottom) return -1;
  return std::clamp(
      int(int64_t(y - traces.top) * n / std::max<LONG>(1, traces.bottom - traces.top)), 0, n - 1);
}

SpanMap::SpanMap(const ViewSpan &span) : grid(ChooseGrid(span.first, span.num, span.den)) {}

// Turns a sample into its pixel from the left edge of the traces. With origin 0 and a grid of
// 25/2, sample 100 is at 200 / 25 = pixel 8. A result below 0 or from the width on lies outside
// the window, and callers test for both.
int64_t SpanMap::PixelOf(int64_t sample) const {
  return PixelGrid::Floor((sample - grid.origin) * grid.den, grid.num);
}

// ---- Model

TraceModel::TraceModel(IRecordData *data, int width, const SummaryKey *key)
    : m_layout(RecordLayout::Of(data)) {
  // The count stays 0 without data, which leaves a model with no channels that the window can
  // still hold and ask.
  LONG count = 0;
  if (data) data->GetNumChannels(0, &count);
  const int64_t capacity = ColumnCache<int16_t>::BlocksForWidth(std::max(width, 1));
  for (LONG c = 0; c < count; ++c) {
    Channel ch;
    // Each channel is tried as 16-bit samples first and read as floats otherwise. Exactly one of
    // the two caches is set, and the other methods test shortCache to learn the sample type.
    auto shorts = std::make_unique<RecordsChannelSource<int16_t>>(data, m_layout, DWORD(c));
    if (shorts->Readable()) {
      // The source lives on the heap, so its address stays valid when the channel is moved into
      // the vector below.
      ch.shorts = std::move(shorts);
      ch.shortCache = std::make_unique<ColumnCache<int16_t>>(*ch.shorts, capacity);
    } else {
      ch.floats = std::make_unique<RecordsChannelSource<float>>(data, m_layout, DWORD(c));
      ch.floatCache = std::make_unique<ColumnCache<float>>(*ch.floats, capacity);
      // A float channel starts out fitted, with 1 and -1 standing as its range until a draw has
      // seen some values.
      ch.range = ch.fitted = {1, -1, true};
    }
    m_channels.push_back(std::move(ch));
  }
  if (data && count > 0) m_summaries = DocumentSummaries::For(data, m_layout, key);
}

// Fills out with the channel's columns, taking bounds from m_bounds beginning at index from, so
// Bounds must have run for the same span. False means that the summaries do not have the columns
// exact yet; reading through the cache returns true. The bounds are one more than the columns,
// since bounds[width] closes the last one.
template <class T>
bool TraceModel::ColumnsFor(int channel, ColumnCache<T> &cache, int width, Column<T> *out,
                            int from) {
  const bool summarised =
      m_summaries && channel < m_summaries->Channels() &&
      (std::is_same_v<T, int16_t> ? bool(m_summaries->Shorts(channel)) : bool(m_summaries->Floats(channel)));
  const int64_t *bounds = m_bounds.data() + from;
  // Stepped bounds are answered from the summaries where the channel has them; the rest are read
  // through the channel's own cache.
  if (m_stepped && summarised) return m_summaries->Columns(channel, bounds, width, out);
  cache.Columns(bounds, width, m_stepped, out);
  // The request to read around the view is left out for a single column, which is what ColumnAt
  // asks for, so moving the pointer does not start it.
  if (summarised && width > 1) m_summaries->ReadAround(channel, bounds[0], bounds[width], width);
  return true;
}

// Sets m_bounds and m_stepped, which ColumnsFor then reads. Draw calls it once before the work is
// split, so the threads share the bounds without writing them.
void TraceModel::Bounds(const ViewSpan &span, int width) {
  m_stepped = StoredBounds(m_layout, ChooseGrid(span.first, span.num, span.den), width, &m_bounds);
}

std::vector<Column<double>> TraceModel::ColumnsOf(int channel, const ViewSpan &span, int width) {
  // An out-of-range channel or width gives an empty list. Otherwise there is one entry per pixel,
  // with empty columns kept in their place so that the index still tells the pixel.
  std::vector<Column<double>> result;
  if (channel < 0 || channel >= Channels() || width <= 0) return result;
  Bounds(span, width);
  Channel &ch = m_channels[size_t(channel)];
  auto convert = [&](const auto &columns) {
    for (const auto &c : columns)
      result.push_back(c.Empty() ? EmptyColumn<double>()
                                 : Column<double>{double(c.min), double(c.max)});
  };
  // Every summary is waited for: the columns are exact.
  auto exact = [&](auto &cache, auto &columns) {
    columns.resize(size_t(width));
    // Asks again after each wait, eight waits at the most, so a summary that does not arrive
    // cannot hold the caller for good. Wait is reached just when ColumnsFor returns false, which
    // it can do only with m_summaries set.
    for (int tries = 0; !ColumnsFor(channel, cache, width, columns.data()) && tries < 8; ++tries)
      m_summaries->Wait();
    convert(columns);
  };
  if (ch.shortCache)
    exact(*ch.shortCache, m_shortColumns);
  else
    exact(*ch.floatCache, m_floatColumns);
  return result;
}

// Reads one column out of the same bounds that a draw of this span and width uses, so the value
// matches the trace under the pointer. It does not wait: false also stands for a summary still to
// come or a column without samples.
bool TraceModel::ColumnAt(int channel, const ViewSpan &span, int width, int x,
                          Column<double> *out) {
  if (channel < 0 || channel >= Channels() || width <= 0 || x < 0 || x >= width) return false;
  Bounds(span, width);
  Channel &ch = m_channels[size_t(channel)];
  // The second argument is an empty column passed by value; it picks the sample type and serves as
  // the place to read into.
  auto one = [&](auto &cache, auto column) {
    if (!ColumnsFor(channel, cache, 1, &column, x) || column.Empty()) return false;
    *out = {double(column.min), double(column.max)};
    return true;
  };
  return ch.shortCache ? one(*ch.shortCache, EmptyColumn<int16_t>())
                       : one(*ch.floatCache, EmptyColumn<float>());
}

namespace {

// The band's values scaled to what the columns show.
template <class T>
void FitBand(const Column<T> *columns, int width, Band *band) {
  // The first column with samples starts the extent and later ones widen it. If there is none, or
  // if the values are all the same, the band keeps the values it came with, so its span does not
  // shrink to 0.
  Column<T> extent{};
  bool any = false;
  for (int x = 0; x < width; ++x) {
    if (columns[x].Empty()) continue;
    if (!any) extent = columns[x];
    Widen(extent, columns[x]);
    any = true;
  }
  // A twentieth of the extent clear at either end, so that the trace's extremes stand inside
  // the band rather than along its edges.
  if (any && extent.max > extent.min) {
    // Values from -10 to 30 give a margin of 2 and a band from 32 to -12. The subtraction is done
    // in double, where two 16-bit extremes cannot overflow.
    const double margin = (double(extent.max) - double(extent.min)) * kFitMargin;
    band->valueTop = double(extent.max) + margin;
    band->valueBottom = double(extent.min) - margin;
  }
}

}  // namespace

std::vector<std::vector<POINT>> TraceModel::Polylines(int channel, const ViewSpan &span,
                                                      int width, int x0, int step, int steps,
                                                      const TraceGeometry::Rows &rows) {
  // Traces one channel as lines for PaintLines, in whatever units rows and x0 have. It goes
  // through ColumnsOf and so may wait for summaries, which Draw does not.
  if (channel < 0 || channel >= Channels() || width <= 0 || rows.bottom < rows.top) return {};
  const std::vector<Column<double>> columns = ColumnsOf(channel, span, width);
  Channel &ch = m_channels[size_t(channel)];
  Band band{rows.top, rows.bottom, ch.range.top, ch.range.bottom};
  if (ch.range.fit) FitBand(columns.data(), int(columns.size()), &band);
  // The range in use is stored, as Draw does, so that PlaceScales can label the band with the
  // values just drawn.
  ch.fitted = {band.valueTop, band.valueBottom, ch.range.fit};
  return ColumnsToPolylines(columns.data(), int(columns.size()), band, x0, step, steps);
}

void TraceModel::Draw(const Surface &surface, int x0, int width,
                      const std::vector<TraceGeometry::Rows> &rows, const ViewSpan &span,
                      const std::vector<uint32_t> &colours, const std::vector<int> &widths) {
  // The bands may be fewer than the model's channels, since the display settings can limit how
  // many are shown.
  const int count = std::min(Channels(), int(rows.size()));
  if (count <= 0 || width <= 0) return;
  Bounds(span, width);
  // Each channel's columns and trace, into its own rows, on several threads at once: each
  // channel has its own cache, summary and buffers.
  const size_t all = size_t(width) * size_t(count);
  // The buffers hold one block of width entries per channel, channel i beginning at i * width.
  // They are sized before the threads start, because a resize during the work would move memory
  // that the others are writing.
  m_shortColumns.resize(all);
  m_floatColumns.resize(all);
  m_runs.resize(all);
  // Each channel starts as exact, so one that is skipped below for lack of rows does not hold back
  // m_complete. The flags are whole chars, which lets threads write neighbouring entries.
  m_exact.assign(size_t(count), 1);
  int64_t height = 0;
  for (int i = 0; i < count; ++i)
    height += std::max(0, rows[size_t(i)].bottom - rows[size_t(i)].top + 1);
  // The rows split here are channels, so the work per item is the average number of pixels in a
  // band, in the place where FillBox passes its row width.
  qv::ForRowBands(0, count, int64_t(width) * height / count, [&](int from, int to) {
    for (int i = from; i < to; ++i) {
      Channel &ch = m_channels[size_t(i)];
      Band band{rows[size_t(i)].top, rows[size_t(i)].bottom, ch.range.top, ch.range.bottom};
      // A band squeezed to nothing is left out, and its fitted range stays as the last draw set
      // it.
      if (band.bottom < band.top) continue;
      const size_t at = size_t(i) * size_t(width);
      Run *runs = m_runs.data() + at;
      auto draw = [&](auto &cache, auto *columns) {
        m_exact[size_t(i)] = ColumnsFor(i, cache, width, columns);
        // The fit has to come between the columns and the runs: it needs the columns' values, and
        // the runs are mapped through the band it sets.
        if (ch.range.fit) FitBand(columns, width, &band);
        ColumnsToRuns(columns, width, band, runs);
      };
      if (ch.shortCache)
        draw(*ch.shortCache, m_shortColumns.data() + at);
      else
        draw(*ch.floatCache, m_floatColumns.data() + at);
      // With fitting off this is just the channel's range. It is stored either way, so Fitted
      // tells what the last draw used.
      ch.fitted = {band.valueTop, band.valueBottom, ch.range.fit};
      // Within the band's rows: each channel's thread writes only its own.
      WriteThickRuns(surface, x0, runs, width,
                     size_t(i) < colours.size() ? colours[size_t(i)] : kTraceColour,
                     size_t(i) < widths.size() ? widths[size_t(i)] : 1, rows[size_t(i)].top,
                     rows[size_t(i)].bottom);
    }
  });
  // A single channel with columns still to come makes the picture incomplete, and Paint then
  // starts the timer that looks for them.
  m_complete = std::all_of(m_exact.begin(), m_exact.end(), [](char e) { return e != 0; });
}

// ---- The display face

// IDataDisplay of the view, counted with the view.
class TraceViewWindow::DisplayFace final : public IDataDisplay {
 public:
  explicit DisplayFace(TraceViewWindow &window) : m_window(window) {}
  IDocView *View() const { return m_window.m_view; }

  // IUnknown, like every IID but IDataDisplay, is the view's.
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<qv::NoUnknown, IDataDisplay, qv::ThenAsk<&DisplayFace::View>>(
        this, iid, out);
  }
  // The face has no count of its own: the window owns it, and references to it keep the view alive
  // instead. Without a view the calls return a constant 1.
  STDMETHODIMP_(ULONG) AddRef() override { return m_window.m_view ? m_window.m_view->AddRef() : 1; }
  STDMETHODIMP_(ULONG) Release() override {
    return m_window.m_view ? m_window.m_view->Release() : 1;
  }

  STDMETHODIMP GetNumChannels(LONG *count) override {
    if (!count) return E_POINTER;
    *count = m_window.m_model ? m_window.m_model->Channels() : 0;
    return S_OK;
  }
  STDMETHODIMP GetShownRange(ULONGLONG *first, ULONGLONG *last) override {
    // Both ends are positions of shown pixels, the last being the rightmost trace column, not the
    // one after it. S_FALSE tells that there are no records and the values are kNoPosition.
    if (!first || !last) return E_POINTER;
    *first = m_window.PositionAtPixel(0);
    *last = m_window.PositionAtPixel(std::max(0, m_window.TraceWidth() - 1));
    return *first == kNoPosition ? S_FALSE : S_OK;
  }
  STDMETHODIMP ShowPosition(ULONGLONG position, const DataKindRecord *key, LONG) override {
    // The same as mode 0: a position already in view is left where it is, and the last argument
    // has no effect.
    return ScrollToPosition(position, key, 0);
  }
  STDMETHODIMP ScrollToPosition(ULONGLONG position, const DataKindRecord *space,
                                DWORD mode) override {
    // A missing space record is accepted and the position taken as one in the records; another
    // kind of space is turned down.
    if (space && space->id != VEKIds::DataSpaceRecords) return E_INVALIDARG;
    const int64_t x = m_window.PixelOfPosition(position);
    // A pixel of -1 has two meanings: an unknown position, or a sample one pixel left of the
    // window. The layout is asked again to tell them apart, so that the second still scrolls.
    if (x == -1 && m_window.m_model && m_window.m_model->Layout().SampleOf(position) < 0)
      return E_INVALIDARG;
    const int width = m_window.TraceWidth();
    switch (mode) {
      // A position out of view falls through to mode 1 and goes to the middle. Mode 2 puts it at
      // the left edge and mode 3 at the last trace column.
      case 0:  // visible: only when it is not
        if (x >= 0 && x < width) return S_OK;
        [[fallthrough]];
      case 1:
        m_window.ScrollTo(position, width / 2);
        return S_OK;
      case 2:
        m_window.ScrollTo(position, 0);
        return S_OK;
      case 3:
        m_window.ScrollTo(position, std::max(0, width - 1));
        return S_OK;
      default:
        return E_INVALIDARG;
    }
  }
  STDMETHODIMP GetChannelLayout(DWORD, LONG channel, ChannelLayoutRecord *layout) override {
    if (!layout) return E_POINTER;
    // The caller states the size of its record; one too small for the fields written below is
    // refused before anything is stored.
    if (layout->size < sizeof(ChannelLayoutRecord)) return E_INVALIDARG;
    TraceModel *model = m_window.m_model.get();
    if (!model || channel < 0 || channel >= model->Channels() ||
        size_t(channel) >= m_window.m_geometry.bands.size())
      return E_INVALIDARG;
    // For a fitted channel the set range is not what is on screen, so the fitted one is reported.
    const TraceModel::BandRange r =
        model->Range(channel).fit ? model->Fitted(channel) : model->Range(channel);
    const TraceGeometry::Rows rows = m_window.m_geometry.bands[size_t(channel)];
    layout->top = r.top;
    layout->bottom = r.bottom;
    layout->height = std::max(0, rows.bottom - rows.top + 1);
    return S_OK;
  }
  STDMETHODIMP GetPosition(ULONGLONG *position) override {
    if (!position) return E_POINTER;
    *position = m_window.PositionAtPixel(0);
    return *position == kNoPosition ? S_FALSE : S_OK;
  }
  STDMETHODIMP Print(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP GetValue(DWORD, LONG *value) override {
    if (!value) return E_POINTER;
    *value = 0;
    return S_OK;
  }

 private:
  TraceViewWindow &m_window;
};

// ---- Window

TraceViewWindow::TraceViewWindow(owl::TWindow *parent, IViewClass *, IDocView *view,
                                 IDocument *document, owl::TModule *module)
    : owl::TWindow(parent, u"Trace view", module), m_view(view) {
  // The horizontal scroll bar is asked for here because UpdateScrollBar later fills it in.
  Attr.Style |= WS_HSCROLL;
  m_display = std::make_unique<DisplayFace>(*this);
  if (document) {
    // The automation face is tried first because marks, copying and undo need it. Without it the
    // plain record data are used and m_doc stays null, which makes the handlers for those commands
    // decline. This runs before the window has a handle, so the methods called from here test for
    // one.
    CComPtr<IAutoTrevoDoc> doc;
    document->QueryInterface(IID_IAutoTrevoDoc, reinterpret_cast<void **>(&doc.p));
    if (doc) SetDocumentData(doc);
    if (!m_data) document->QueryInterface(IID_IRecordData, reinterpret_cast<void **>(&m_data.p));
  }
}

TraceViewWindow::~TraceViewWindow() = default;

ZEL::String TraceViewWindow::DefaultTitle() { return ZEL::String(u"Trace view"); }

HRESULT TraceViewWindow::QueryViewInterface(REFIID iid, void **out) {
  if (!out) return E_POINTER;
  // The display face is the one interface that the window adds; for others the answer is
  // E_NOINTERFACE. The AddRef below goes through the face to the view's count.
  if (iid != IID_IDataDisplay) return E_NOINTERFACE;
  *out = static_cast<IDataDisplay *>(m_display.get());
  m_display->AddRef();
  return S_OK;
}

// The client width, or 0 before the window exists.
int TraceViewWindow::Width() const {
  RECT r{};
  if (GetHandle()) ::GetClientRect(GetHandle(), &r);
  return std::max<int>(0, r.right - r.left);
}

int TraceViewWindow::TraceWidth() const {
  return std::max<int>(0, m_geometry.traces.right - m_geometry.traces.left);
}

void TraceViewWindow::SetupWindow() {
  owl::TWindow::SetupWindow();
  // The data are set up a second time because the constructor had no client area to fit them to,
  // and the fallback path there stored the data without building a model.
  SetData(m_data);
}

void TraceViewWindow::SetDocumentData(IAutoTrevoDoc *doc) {
  // The document is stored before SetData runs, since that builds the marks and the file key from
  // m_doc.
  m_doc = doc;
  CComPtr<IRecordData> data;
  if (doc) {
    doc->GetRecordData(&data.p);
    // If the document has no record data of its own accord, they are asked for by kind.
    if (!data) doc->GetRecordDataOfKind(0, &kMainDataKind, &data.p);
  }
  SetData(data);
}

namespace {

// The key of the document's recording file when the document is as the file holds it.
bool FileKeyOf(IAutoTrevoDoc *doc, SummaryKey *key) {
  DWORD state = 0;
  // A document modified since it was loaded gets no key: summaries kept under the file's key would
  // not match its samples.
  if (!doc || FAILED(doc->GetStateFlags(&state)) || (state & kStateModified)) return false;
  CComPtr<IFileDocumentInfo> info;
  CComPtr<IZELString> text;
  if (FAILED(doc->QueryInterface(IID_IFileDocumentInfo, reinterpret_cast<void **>(&info.p))) ||
      !info || FAILED(info->GetCurrentPath(&text.p)) || !text)
    return false;
  const std::string path = ZEL::String::FromInterface(text).ToUtf8();
  // A path that is empty or does not begin with a slash is not taken as a file.
  return !path.empty() && path[0] == '/' && SummaryKeyOf(path, key);
}

}  // namespace

void TraceViewWindow::SetData(IRecordData *data) {
  // The axis holds its position without a count: it goes first.
  m_clockAxis.Release();
  m_clockPosition.Release();
  m_data = data;
  // The marks are rebuilt with the data, as both the document and the samples they refer to may be
  // new.
  m_marks = std::make_unique<DocumentMarks>(m_doc, m_data);
  // The cache is sized for a full-width window at least, so that resizing keeps it.
  SummaryKey key;
  // Once OnDataChanged has set m_dataChanged, the file's key is not used any more, because the
  // samples may differ from the file.
  const bool keyed = !m_dataChanged && m_data && FileKeyOf(m_doc, &key);
  m_model = std::make_unique<TraceModel>(m_data, std::max(Width(), 1920), keyed ? &key : nullptr);
  m_scales.clear();
  m_names.clear();
  m_units.clear();
  m_readoutUnits.clear();
  m_readoutFactors.clear();
  DWORD records = 0;
  // A failed call may leave the count undefined, so it is put back to 0 and the units below stay
  // empty.
  if (m_data && FAILED(m_data->GetNumRecords(0, &records))) records = 0;
  // The loop adds one entry per channel to each list, with an empty text or a null scale where
  // something is missing, so that a channel's number is its index in all of them.
  for (int c = 0; c < m_model->Channels(); ++c) {
    m_scales.push_back(NewScale(kAmplitudeStyle));
    ZEL::String name;
    m_names.push_back(SUCCEEDED(m_data->QueryChannelTitle(0, DWORD(c), 0, &name)) && name.c_str()
                          ? std::u16string(name.c_str())
                          : std::u16string());
    // The units of the first record that has the channel.
    std::u16string unit;
    // Stops at the first text that is not empty; a channel may be absent from the first records
    // and present in later ones.
    for (DWORD r = 0; r < records && unit.empty(); ++r) {
      SHORT has = 0;
      ZEL::String text;
      if (SUCCEEDED(m_data->HasChannelData(0, r, DWORD(c), &has)) && has &&
          SUCCEEDED(m_data->GetUnitsText(0, r, DWORD(c), &text)) && text.c_str())
        unit = text.c_str();
    }
    m_units.push_back(unit);
    // The readout speaks in the prefixed unit the other readings use (mV for a milli channel).
    std::u16string readoutUnit = unit;
    // Unit and factor start as the plain unit and 1, and are changed together once every call
    // below has succeeded. A readout therefore cannot show a prefixed unit beside an unscaled
    // number.
    double factor = 1;
    UnitConvRep *rep = nullptr;
    if (records && m_data->GetUnitsConversion(0xC0000000, 0, DWORD(c), &rep) == S_OK && rep) {
      IUnitsConversion *conversion = rep;
      double plain[2] = {1, 0}, prefixed[2] = {1, 0};
      IZELString *text = nullptr;
      // The factor is the ratio of the two scalings: with a plain scale of 1 and a prefixed one of
      // 1000, a reading of 0.05 shows as 50. A plain scale of 0 is excluded before the division,
      // and the ratio must be finite.
      if (SUCCEEDED(conversion->GetScaleAndOffset(0, plain)) &&
          SUCCEEDED(conversion->GetScaleAndOffset(kUnitsConvPrefixed, prefixed)) &&
          plain[0] != 0 && std::isfinite(prefixed[0] / plain[0]) &&
          SUCCEEDED(conversion->GetUnitText(kUnitsConvPrefixed, &text)) && text) {
        const ZEL::String prefixedText = ZEL::String::FromInterface(text);
        text->Release();
        if (prefixedText.c_str() && *prefixedText.c_str()) {
          factor = prefixed[0] / plain[0];
          readoutUnit = prefixedText.c_str();
        }
      }
      // The conversion is a raw pointer that came with a reference, released here whether or not
      // its unit was used.
      conversion->Release();
    }
    m_readoutUnits.push_back(readoutUnit);
    m_readoutFactors.push_back(factor);
  }
  // The time scale does not depend on the channels and is kept when the data change.
  if (!m_timeScale) m_timeScale = NewScale(kTimeStyle);
  // The whole record at first, refitted as the window is sized until the user moves.
  m_whole = true;
  // The layout goes first: TraceWidth reads m_geometry, and the span below is fitted to that
  // width.
  Relayout();
  m_span = Whole(TraceWidth(), m_model->Length());
  UpdateScrollBar();
  Redraw();
}

void TraceViewWindow::Relayout() {
  RECT r{};
  if (GetHandle()) ::GetClientRect(GetHandle(), &r);
  // Bands are made for the shown channels, which can be fewer than the model has. Before the
  // window exists the rectangle is empty and so is the layout.
  m_geometry = TraceGeometry::Make(r.right - r.left, r.bottom - r.top, ShownChannels());
}

void TraceViewWindow::Redraw() {
  // The background is not erased, because Paint covers the whole client area itself and erasing
  // would flicker.
  if (GetHandle()) Invalidate(false);
}

void TraceViewWindow::SetSpan(const ViewSpan &span) {
  // A span set by an action ends the fit to the full record, even if it turns out equal to the old
  // one; from then on a resize keeps the zoom. SetData turns the fit on again.
  m_whole = false;
  const int64_t length = m_model ? m_model->Length() : 0;
  ViewSpan next = Clamp(span, TraceWidth(), length);
  // Compared after the clamp, so scrolling on at the end of the data causes no repaint.
  if (next.first == m_span.first && next.num == m_span.num && next.den == m_span.den) return;
  m_span = next;
  qv::WakeRowBandThreads();  // the redraw is split among them
  UpdateScrollBar();
  Redraw();
}

bool TraceViewWindow::ScaleRange(int channel, double out[2]) const {
  // PlaceScales stores six numbers per scale: the channel, the rectangle's top, right and bottom,
  // then the values at its two ends. The step of 6 and the offsets 4 and 5 must change along with
  // that list.
  for (size_t i = 0; i + 6 <= m_scalesPlaced.size(); i += 6)
    if (m_scalesPlaced[i] == double(channel)) {
      out[0] = m_scalesPlaced[i + 4];
      out[1] = m_scalesPlaced[i + 5];
      return true;
    }
  return false;
}

ULONGLONG TraceViewWindow::PositionAtPixel(int x) const {
  if (!m_model || m_model->Layout().Records() == 0) return kNoPosition;
  // Pixels beyond the data give the position of the nearest end, so a caller may pass the width
  // itself to get the end of the shown range.
  const int64_t sample = std::clamp<int64_t>(SpanMap(m_span).SampleAt(x), 0, m_model->Length());
  return m_model->Layout().PositionOf(sample);
}

int64_t TraceViewWindow::PixelOfPosition(ULONGLONG position) const {
  // A position the layout does not know gives -1; so does a sample in the column just left of the
  // window, so callers that care must ask the layout as well.
  const int64_t sample = m_model ? m_model->Layout().SampleOf(position) : -1;
  if (sample < 0) return -1;
  return SpanMap(m_span).PixelOf(sample);
}

void TraceViewWindow::ScrollTo(ULONGLONG position, int x) {
  const int64_t sample = m_model ? m_model->Layout().SampleOf(position) : -1;
  // Without a model or for an unknown position the view stays as it is.
  if (sample < 0) return;
  SetSpan(Centre(m_span, sample, x, TraceWidth(), m_model->Length()));
}

bool TraceViewWindow::ShowComment(DWORD number) {
  CommentMark comment;
  // False means that there is no comment of that number; the view does not move then. Close to
  // either end of the data the comment stands off the middle, since the span is clamped.
  if (!m_marks || !m_marks->FindComment(LONG(number), &comment)) return false;
  ScrollTo(comment.position, TraceWidth() / 2);
  return true;
}

// The scroll bar counts in pixels at the current zoom, not in samples, and EvHScroll multiplies by
// the same ratio to get back. 10000 samples at 12.5 a pixel give a range of 800, which equals the
// page when the window is 800 wide.
void TraceViewWindow::UpdateScrollBar() {
  if (!GetHandle() || !m_model) return;
  const double spp = double(m_span.num) / double(m_span.den);
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_ALL;
  info.nMin = 0;
  // At a strong zoom a long recording may exceed what an int holds, so the range is capped while
  // still a double.
  info.nMax = int(std::min<double>(double(m_model->Length()) / spp, 0x7FFFFFFF));
  info.nPage = UINT(TraceWidth());
  info.nPos = int(double(m_span.first) / spp);
  SetScrollInfo(SB_HORZ, info, true);
}

// Places each amplitude scale for the range last drawn and takes the graticule rows from its
// ticks. It must follow the drawing of the traces, or fitted channels would get labels for the
// range of the paint before.
void TraceViewWindow::PlaceScales() {
  m_gridRows.assign(m_geometry.bands.size(), {});
  m_scalesPlaced.clear();
  if (!m_model) {
    m_gridColumns.clear();
    return;
  }
  for (int c = 0; c < m_model->Channels() && c < int(m_geometry.bands.size()); ++c) {
    IScale *scale = size_t(c) < m_scales.size() ? m_scales[size_t(c)].p : nullptr;
    const TraceGeometry::Rows rows = m_geometry.bands[size_t(c)];
    if (!scale || rows.bottom <= rows.top) continue;
    const TraceModel::BandRange r = m_model->Range(c).fit ? m_model->Fitted(c) : m_model->Range(c);
    double scaling[2];
    Scaling(c, scaling);
    // The scale spans the band less half a label at either end, over the values there.
    const int length = rows.bottom - rows.top;
    // Bands of up to 42 rows get no inset, as it would take too much of them. With rows 10 to 110
    // and values 50 to -50, the scale covers rows 17 to 103 and values 43 to -43.
    const int inset = length > 6 * kLabelHalf ? kLabelHalf : 0;
    const double perRow = (r.bottom - r.top) / double(length);
    const double top = r.top + inset * perRow, bottom = r.bottom - inset * perRow;
    // The range is in stored sample values up to here; the channel's offset and factor turn it
    // into the units shown on the scale.
    const double range[2] = {(top + scaling[1]) * scaling[0], (bottom + scaling[1]) * scaling[0]};
    const RECT rect{0, rows.top + inset, m_geometry.traces.left - 1, rows.bottom - inset};
    scale->SetRect(&rect);
    scale->SetDisplayRange(range);
    // The list serves twice: ScaleRange reads the ranges from it, and DrawScales compares it with
    // the last one to see whether the scales have to be drawn again.
    m_scalesPlaced.insert(m_scalesPlaced.end(), {double(c), double(rect.top), double(rect.right),
                                                 double(rect.bottom), range[0], range[1]});
    for (int pixel : TicksOf(scale)) {
      const int y = rect.top + pixel;
      // Ticks on the first or last row of the band are left out of the graticule.
      if (y > rows.top && y < rows.bottom) m_gridRows[size_t(c)].push_back(y);
    }
  }
  PlaceTimeScale();
}

void TraceViewWindow::PlaceTimeScale() {
  // The columns are cleared before the checks, so that a view without records or a time scale does
  // not keep the old ones.
  m_gridColumns.clear();
  const int width = TraceWidth();
  if (!m_model || !m_timeScale || width <= 1 || m_model->Layout().Records() == 0) return;
  // Seconds from the start of the data, by the time of the record at the left edge.
  const SpanMap map(m_span);
  const RecordLayout &layout = m_model->Layout();
  // The left edge is kept at 0 or later so that it falls in a record; that record's start and
  // interval are the base for the whole axis.
  const int64_t left = std::max<int64_t>(0, map.SampleAt(0));
  const size_t record = layout.RecordAt(left);
  const double interval = layout.Interval(record);
  const double base = double(layout.Start(record));
  // From the start of the record in the record-relative format, else of the data; for
  // times of day, since midnight (the clock axis's time at the record's tick 0).
  double seconds = m_look.timeFormat == 2 ? 0.0 : layout.Seconds(record);
  // If the clock axis cannot be made or fails to convert, seconds keeps the value from above and
  // the axis shows elapsed time.
  if (m_look.clockTimes() && MakeClockAxis()) {
    double clock = 0;
    m_clockAxis->SetTimeDisplayMode(int(m_look.timeWord));
    if (SUCCEEDED(m_clockAxis->PositionToSeconds(TrevoDraw::PackSegPos({LONG(record), 0}),
                                                 &clock)))
      seconds = clock;
  }
  // The first entry belongs to the right edge and the second to the left. Both use the interval of
  // the record at the left edge: from sample 0 at 0 s with 0.001 s a sample, a right edge at
  // sample 10000 gives 10 and 0.
  const double range[2] = {seconds + (double(map.SampleAt(width)) - base) * interval,
                           seconds + (double(map.SampleAt(0)) - base) * interval};
  const RECT rect{m_geometry.time.left, m_geometry.time.top, m_geometry.time.right,
                  m_geometry.time.bottom};
  m_timeScale->SetRect(&rect);
  m_timeScale->SetDisplayRange(range);
  for (int pixel : TicksOf(m_timeScale)) {
    const int x = m_geometry.traces.left + pixel;
    if (x > m_geometry.traces.left && x < m_geometry.traces.right) m_gridColumns.push_back(x);
  }
}

bool TraceViewWindow::MakeClockAxis() {
  // The axis is made on first use and kept until SetData releases it. Until then a failure returns
  // false and is tried again on the next call; callers fall back to the plain time scale.
  if (m_clockAxis) return true;
  CComPtr<ITrevoData2> data;
  IVEKClassRegistry *registry = VEK::GetClassRegistry();
  if (!m_data || !registry ||
      FAILED(m_data->QueryInterface(IID_ITrevoData2, reinterpret_cast<void **>(&data.p))) || !data)
    return false;
  CComPtr<IViewPosInformationClass> positions;
  CComPtr<ITrevoTimeScaleClass> scales;
  CComPtr<IViewPosInformation> position;
  CComPtr<ITrevoTimeScale> axis;
  if (FAILED(registry->GetClassObject(VEKDynamicId<GUID_VEKFrameworkSpace, 12>(),
                                      IID_IViewPosInformationClass,
                                      reinterpret_cast<void **>(&positions.p))) ||
      !positions || FAILED(positions->CreateInstance(data, nullptr, &position.p)) || !position ||
      FAILED(registry->GetClassObject(VEKDynamicId<GUID_VEKFrameworkSpace, 14>(),
                                      IID_ITrevoTimeScaleClass,
                                      reinterpret_cast<void **>(&scales.p))) ||
      !scales || FAILED(scales->CreateInstance(position, &axis.p)) || !axis)
    return false;
  // The view draws the comments' marks itself.
  axis->SetShowComments(FALSE);
  // Both members are set after everything has succeeded, so a set m_clockAxis means that
  // m_clockPosition can be used as well.
  m_clockPosition = position;
  m_clockAxis = axis;
  return true;
}

void TraceViewWindow::DrawClockAxis(HDC dc) {
  const int width = TraceWidth();
  const RecordLayout &layout = m_model->Layout();
  if (width <= 0 || layout.Records() == 0) return;
  const SpanMap map(m_span);
  const double perPixel = double(m_span.num) / double(m_span.den);
  // These are the first and last samples in view; the records are cut to them below.
  const int64_t from = std::max<int64_t>(0, map.SampleAt(0)), to = map.SampleAt(width);
  // Labels at a record's ends may reach this far beyond it, under the scales beside it.
  constexpr int kLabelRoom = 40;
  const RECT strip = m_geometry.time;
  const int left = m_geometry.traces.left;
  ::SetBkMode(dc, TRANSPARENT);
  const COLORREF previous = ::SetTextColor(dc, RGB(0, 0, 0));
  m_clockAxis->SetTimeDisplayMode(int(m_look.timeWord));
  for (size_t r = 0; r < layout.Records(); ++r) {
    // A recording's record is one segment of its data: its ticks are the segment's.
    const int64_t start = layout.Start(r), end = start + layout.Length(r);
    // A record from 5000 to 8000 in a view from 6000 to 9000 is shown from 6000 to 8000, and its
    // axis gets the ticks 1000 to 3000, counted from the record's own start.
    const int64_t a = std::max(from, start), b = std::min(to, end);
    // Records wholly outside the view end up with nothing left and are passed over.
    if (b <= a) continue;
    if (FAILED(m_clockPosition->SetRange(TrevoDraw::PackSegPos({LONG(r), LONG(a - start)}),
                                         TrevoDraw::PackSegPos({LONG(r), LONG(b - start)}),
                                         FALSE)) ||
        FAILED(m_clockPosition->SetTicksPerPixel(perPixel)))
      continue;
    const int x0 = left + int(map.PixelOf(a));
    const int x1 = left + int(std::min<int64_t>(map.PixelOf(b), width));
    const RECT bounds{std::max(0, x0 - kLabelRoom), strip.top,
                      std::min<int>(m_geometry.client.right, x1 + kLabelRoom), strip.bottom};
    if (bounds.right <= bounds.left) continue;
    // The record's first tick stands at x0 however far the bounds reach left of it.
    m_clockAxis->DrawInRect(dc, &bounds);
    // The bounds usually begin 40 pixels left of the record, to leave room for its first label.
    // The offset makes up for this: x0 = 200 gives bounds from 160 and an offset of -40.
    m_clockAxis->SetXOffset(int(bounds.left) - x0);
    m_clockAxis->Draw(dc, 0);
  }
  ::SetTextColor(dc, previous);
}

void TraceViewWindow::DrawBackground(const Surface &surface) {
  FillBox(surface, m_geometry.traces, m_look.background);
  const uint32_t selectionColour = m_look.dark() ? kDarkSelectionColour : kSelectionColour;
  const int left = m_geometry.traces.left, width = TraceWidth();
  if (!m_model || width <= 0) return;
  const SpanMap map(m_span);
  auto column = [&](int64_t sample) {
    // The pixel is clamped while still 64 bits wide, as a sample far outside the view may not fit
    // an int. The values -1 and width stand for just outside on either side.
    return int(std::clamp<int64_t>(map.PixelOf(sample), -1, width)) + left;
  };
  auto fill = [&](int64_t a, int64_t b, const std::vector<bool> *channels) {
    // A range shorter than a pixel is widened to one column so that it stays visible. One left of
    // the view maps to -1 at both ends, and cutting it to the traces below leaves an empty box, so
    // the widening draws nothing there.
    const int x0 = column(std::min(a, b)), x1 = std::max(column(std::max(a, b)), x0 + 1);
    for (size_t c = 0; c < m_geometry.bands.size(); ++c) {
      // Channels that the selection does not name, or that lie past the end of its list, stay
      // unmarked.
      if (channels && (c >= channels->size() || !(*channels)[c])) continue;
      const TraceGeometry::Rows rows = m_geometry.bands[c];
      FillBox(surface,
              RECT{std::max(x0, left), rows.top, std::min(x1, left + width), rows.bottom + 1},
              selectionColour);
    }
  };
  SelectionMark selection;
  // During a drag the range comes from the pointer, since the document hears of it when the button
  // is released. The drag may run up or down, so the channels are taken from the smaller to the
  // larger.
  if (m_dragging) {
    std::vector<bool> covered(m_geometry.bands.size(), false);
    for (int c = std::min(m_dragChannel, m_dragChannelEnd);
         c <= std::max(m_dragChannel, m_dragChannelEnd) && c < int(covered.size()); ++c)
      covered[size_t(c)] = true;
    fill(m_dragAnchor, m_dragEnd, &covered);
  } else if (m_marks && m_marks->Selection(m_model->Channels(), &selection) &&
             selection.start != selection.end)
    fill(m_model->Layout().SampleOf(selection.start), m_model->Layout().SampleOf(selection.end),
         &selection.channels);
  // The separating line under each band.
  for (size_t c = 0; c + 1 < m_geometry.bands.size(); ++c)
    FillBox(
        surface,
        RECT{left, m_geometry.bands[c].bottom + 2, left + width, m_geometry.bands[c].bottom + 3},
        kBandLine);
}

// The rows a comment or marker line of the channel spans: its band, or for no channel the
// traces below the first title strip, so that the line runs clear of the title.
void TraceViewWindow::LineRows(LONG channel, int *top, int *bottom) const {
  // Both results are rows to be drawn, the last one included; traces.bottom lies one past the
  // traces, hence the subtraction in the other branch.
  if (channel >= 0 && size_t(channel) < m_geometry.bands.size()) {
    *top = m_geometry.bands[size_t(channel)].top;
    *bottom = m_geometry.bands[size_t(channel)].bottom;
  } else {
    *top = m_geometry.bands.empty() ? m_geometry.traces.top : m_geometry.bands.front().top;
    *bottom = m_geometry.traces.bottom - 1;
  }
}

// Draws what lies over the finished traces. It also refills m_comments, which DrawTexts reads
// later in the same paint, so the two must keep their order.
void TraceViewWindow::DrawMarks(const Surface &surface) {
  const int left = m_geometry.traces.left, width = TraceWidth();
  if (!m_model || width <= 0) return;
  const SpanMap map(m_span);
  const RecordLayout &layout = m_model->Layout();
  // Tests the 64-bit pixel, not the narrowed x; x is written even when the sample is out of view
  // and must then not be used.
  auto visible = [&](int64_t sample, int *x) {
    const int64_t p = map.PixelOf(sample);
    *x = int(p) + left;
    return p >= 0 && p < width;
  };
  // The graticule, on the background only: dots at the amplitude and the time ticks. In bands
  // of rows on several threads: the dots of a column each touch another line of the memory.
  // Style dots: one dot where a time tick crosses an amplitude tick.
  const uint32_t grid = m_look.grid, paper = m_look.background;
  // The graticule is drawn after the traces but has to look as if it lay under them. So a dot is
  // set just where the pixel still has the background or the selection colour.
  const uint32_t selected = m_look.dark() ? kDarkSelectionColour : kSelectionColour;
  // Style 0 draws dotted lines and style 1 a single dot at each crossing; higher values draw no
  // graticule.
  if (m_look.gridShown && m_look.gridStyle <= 1)
    qv::ForRowBands(0, surface.height, width, [&](int from, int to) {
      for (size_t c = 0; c < m_geometry.bands.size(); ++c) {
        const TraceGeometry::Rows rows = m_geometry.bands[c];
        // Cuts the band to the rows of this thread; rows from to onwards belong to the next one.
        const int top = std::max(rows.top, from), bottom = std::min(rows.bottom, to - 1);
        if (top > bottom) continue;
        if (m_look.gridStyle == 1) {
          for (int y : m_gridRows[c]) {
            if (y < top || y > bottom) continue;
            for (int x : m_gridColumns) {
              DotColumn(surface, x, y, y, 1, grid, paper);
              DotColumn(surface, x, y, y, 1, grid, selected);
            }
          }
          continue;
        }
        for (int y : m_gridRows[c]) {
          if (y < top || y > bottom) continue;
          DotRow(surface, y, left, left + width - 1, kGraticuleDot, grid, paper);
          DotRow(surface, y, left, left + width - 1, kGraticuleDot, grid, selected);
        }
        // The first dot of these rows in the band's own phase.
        const int first =
            top + (kGraticuleDot - (top - rows.top) % kGraticuleDot) % kGraticuleDot;
        // For a band from row 10 and a thread starting at row 20, first is 22, which continues 10,
        // 13, 16, 19. The dots therefore do not depend on how the rows were split.
        for (int x : m_gridColumns) {
          DotColumn(surface, x, first, bottom, kGraticuleDot, grid, paper);
          DotColumn(surface, x, first, bottom, kGraticuleDot, grid, selected);
        }
      }
    });
  // Where one record ends and the next begins.
  for (size_t r = 1; r < layout.Records(); ++r) {
    int x = 0;
    if (visible(layout.Start(r), &x))
      FillBox(surface, RECT{x, m_geometry.traces.top, x + 1, m_geometry.traces.bottom},
              kRecordLine);
  }
  // The insertion point of a point selection.
  SelectionMark selection;
  // A selection whose start and end coincide is a point and gets a line, where a range was shaded
  // by DrawBackground. The line is not shown during a drag.
  if (!m_dragging && m_marks && m_marks->Selection(m_model->Channels(), &selection) &&
      selection.start == selection.end) {
    int x = 0;
    // The data's end stands at the right edge when the whole record fills the width.
    const int64_t at = layout.SampleOf(selection.start);
    // The end of the data maps to the pixel just past the traces and would count as invisible, so
    // it is moved to the last column.
    const bool atEnd = at == m_model->Length() && map.PixelOf(at) == width;
    if (atEnd) x = left + width - 1;
    if (atEnd || visible(at, &x))
      for (size_t c = 0; c < m_geometry.bands.size(); ++c)
        if (c < selection.channels.size() && selection.channels[c])
          FillBox(surface, RECT{x, m_geometry.bands[c].top, x + 1, m_geometry.bands[c].bottom + 1},
                  kInsertionColour);
  }
  // The comments of the span.
  m_comments.clear();
  if (m_marks) {
    const ULONGLONG first = PositionAtPixel(0), last = PositionAtPixel(width);
    if (first != kNoPosition) m_comments = m_marks->Comments(first, last + 1);
  }
  for (const CommentMark &c : m_comments) {
    int x = 0, top = 0, bottom = 0;
    if (!visible(layout.SampleOf(c.position), &x)) continue;
    if (!m_look.commentLines) continue;
    LineRows(c.channel, &top, &bottom);
    // No under colour is given, so these dots go over the traces as well.
    DotColumn(surface, x, top, bottom, 2, m_look.dark() ? Pixel(kDarkCommentText) : kCommentColour);
  }
  // The marker: a line through its channel's band under a small triangle.
  MarkerMark marker;
  if (m_marks && m_marks->Marker(&marker)) {
    int x = 0, top = 0, bottom = 0;
    if (visible(layout.SampleOf(marker.position), &x)) {
      LineRows(marker.channel, &top, &bottom);
      FillBox(surface, RECT{x, top, x + 1, bottom + 1}, kMarkerColour);
      // Five rows, each a pixel narrower on both sides, make the triangle: 9, 7, 5, 3 and 1 pixels
      // wide, with its tip on the marker's line.
      for (int i = 0; i < 5; ++i)
        FillBox(surface, RECT{x - 4 + i, top + i, x + 5 - i, top + i + 1}, kMarkerColour);
    }
  }
}

// The bitmap is taken out of the device context before either is deleted, because GDI does not
// delete a bitmap that is still selected. Emptying shown makes the next paint draw the scales
// anew.
void TraceViewWindow::ScalePanel::Free() {
  if (dc) {
    ::SelectObject(dc, previous);
    ::DeleteDC(dc);
  }
  if (bitmap) ::DeleteObject(bitmap);
  dc = nullptr;
  bitmap = nullptr;
  previous = nullptr;
  bits = nullptr;
  width = height = 0;
  shown.clear();
}

void TraceViewWindow::DrawScalesOn(HDC dc) {
  // Bands without height are skipped, as PlaceScales gave their scales no new place. The device
  // context may be the panel's, the window's or a printer's.
  for (size_t c = 0; c < m_scales.size() && c < m_geometry.bands.size(); ++c)
    if (m_scales[c] && m_geometry.bands[c].bottom > m_geometry.bands[c].top)
      m_scales[c]->Draw(dc, nullptr, true);
}

// Keeps a picture of the scale column and copies it into each frame, since drawing the scales
// costs more than a copy. False means that the panel could not be made, and Paint then draws the
// scales on the window; with nothing to draw the answer is true.
bool TraceViewWindow::DrawScales(const Surface &surface, HDC dc) {
  const int width = std::min(m_geometry.traces.left, surface.width), height = surface.height;
  if (width <= 0 || height <= 0 || m_scalesPlaced.empty()) return true;
  ScalePanel &panel = m_scalePanel;
  if (panel.width != width || panel.height != height) {
    panel.Free();
    // The section is top-down with 32 bits a pixel, so its rows follow one another without padding
    // and bits can be indexed by y * width.
    const BITMAPINFO info = SurfaceInfo(width, height);
    void *bits = nullptr;
    panel.dc = ::CreateCompatibleDC(dc);
    panel.bitmap = ::CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!panel.dc || !panel.bitmap || !bits) {
      // Free copes with a panel of which just a part was made, and leaves sizes of 0, so the next
      // paint tries again.
      panel.Free();
      return false;
    }
    panel.previous = ::SelectObject(panel.dc, panel.bitmap);
    panel.bits = static_cast<uint32_t *>(bits);
    panel.width = width;
    panel.height = height;
  }
  // Scales that moved or changed their range are redrawn; scrolling in time with fixed ranges
  // reuses the panel. GDI batches its calls, so the flush has to come before the bits are read
  // below.
  if (panel.shown != m_scalesPlaced) {
    std::fill_n(panel.bits, size_t(width) * size_t(height), kPanel);
    DrawScalesOn(panel.dc);
    ::GdiFlush();
    panel.shown = m_scalesPlaced;
  }
  for (int y = 0; y < height; ++y)
    std::memcpy(surface.pixels + size_t(y) * size_t(surface.stride),
                panel.bits + size_t(y) * size_t(width), size_t(width) * sizeof(uint32_t));
  return true;
}

// Writes the time axis, comment numbers, names and readouts straight to the device context, so in
// Paint it must follow the blit, which would otherwise cover them.
void TraceViewWindow::DrawTexts(HDC dc) {
  const int width = TraceWidth();
  if (!m_model || width <= 0) return;
  if (m_look.clockTimes() && MakeClockAxis())
    DrawClockAxis(dc);
  else if (m_timeScale && m_model->Layout().Records() > 0)
    m_timeScale->Draw(dc, nullptr, true);
  // The comments' numbers, at the top of their band; those at one place one under another.
  const SpanMap map(m_span);
  ::SetBkMode(dc, TRANSPARENT);
  TEXTMETRICW metrics{};
  const int line = ::GetTextMetricsW(dc, &metrics) && metrics.tmHeight > 0 ? metrics.tmHeight : 12;
  const bool dark = m_look.dark();
  const COLORREF previous = ::SetTextColor(dc, dark ? kDarkCommentText : kCommentText);
  int lastX = INT32_MIN, lastY = INT32_MIN;
  for (const CommentMark &c : m_comments) {
    if (!m_look.commentLabels) break;
    const int64_t p = map.PixelOf(m_model->Layout().SampleOf(c.position));
    if (p < 0 || p >= width) continue;
    const int top = c.channel >= 0 && size_t(c.channel) < m_geometry.bands.size()
                        ? m_geometry.bands[size_t(c.channel)].top
                    : m_geometry.bands.empty() ? m_geometry.traces.top
                                               : m_geometry.bands.front().top;
    const int x = m_geometry.traces.left + int(p) + 2;
    // A number in the same column as the one before goes one line lower: with 12-pixel lines and a
    // top of 5, three numbers stand at 5, 17 and 29. Just the previous comment is compared, so
    // those at one place have to be neighbours in the list.
    const int y = x == lastX && top < lastY + line ? lastY + line : top;
    lastX = x;
    lastY = y;
    const std::string digits = std::to_string(c.number);
    const std::u16string text(digits.begin(), digits.end());
    ::TextOutW(dc, x, y, text.c_str(), int(text.size()));
  }
  // The channels' names and units, at the top left of their bands.
  // In the band's title strip; without one, over the top of the band.
  ::SetTextColor(dc, dark ? kDarkNameText : kNameText);
  auto titleRow = [&](size_t c) {
    // The text is centred in the title strip, or placed on the band's first row where there is no
    // strip.
    const int strip = c < m_geometry.titles.size() ? m_geometry.titles[c] : -1;
    return strip >= 0 ? strip + (TraceGeometry::kTitleStrip - line) / 2 : m_geometry.bands[c].top;
  };
  for (size_t c = 0; c < m_names.size() && c < m_geometry.bands.size(); ++c) {
    const std::u16string label = ChannelLabel(int(c));
    // A band lower than one line of text goes without a name.
    if (!label.empty() && m_geometry.bands[c].bottom - m_geometry.bands[c].top >= line)
      ::TextOutW(dc, m_geometry.traces.left + 4, titleRow(c), label.c_str(), int(label.size()));
  }
  // The readouts, right-aligned: the cursor's at the top of its band, the selection's at the
  // bottom of the last band.
  ::SetTextColor(dc, dark ? kDarkReadoutText : kReadoutText);
  // The alignment is changed for the readouts alone and restored at the end, as the device context
  // belongs to the caller.
  const UINT align = ::SetTextAlign(dc, TA_RIGHT | TA_TOP);
  const int right = m_geometry.traces.right - 4;
  if (const std::u16string cursor = CursorReadout(); !cursor.empty()) {
    // A readout that is not empty implies that m_cursor is set, so it can be read here without a
    // test.
    const int c = ChannelAtClient(m_cursor->y);
    if (size_t(c) < m_geometry.bands.size())
      ::TextOutW(dc, right, titleRow(size_t(c)), cursor.c_str(), int(cursor.size()));
  }
  if (const std::u16string selection = SelectionReadout();
      !selection.empty() && !m_geometry.bands.empty()) {
    const TraceGeometry::Rows last = m_geometry.bands.back();
    // Needs room for two lines, because the cursor's readout may stand at the top of the same
    // band.
    if (last.bottom - last.top >= 2 * line)
      ::TextOutW(dc, right, last.bottom - line, selection.c_str(), int(selection.size()));
  }
  ::SetTextAlign(dc, align);
  ::SetTextColor(dc, previous);
}

std::u16string TraceViewWindow::ChannelName(int channel) const {
  if (channel < 0 || size_t(channel) >= m_names.size()) return {};
  // A title from the document's display settings goes before the name read from the data; a
  // missing or empty one falls back to that name.
  if (CComPtr<IChannelDisplaySettings2> display = DisplaySettings()) {
    IZELString *title = nullptr;
    if (SUCCEEDED(display->QueryChannelTitle(LONG(channel), &title)) && title) {
      const ZEL::String text = ZEL::String::FromInterface(title);
      title->Release();
      if (text.c_str() && *text.c_str()) return std::u16string(text.c_str());
    }
  }
  return m_names[size_t(channel)];
}

std::u16string TraceViewWindow::ChannelLabel(int channel) const {
  if (channel < 0 || size_t(channel) >= m_names.size()) return {};
  // Name and unit are joined as "name (unit)"; without a name just the unit in brackets remains,
  // and without a unit the bare name.
  std::u16string label = ChannelName(channel);
  if (size_t(channel) < m_units.size() && !m_units[size_t(channel)].empty())
    label += (label.empty() ? u"(" : u" (") + m_units[size_t(channel)] + u")";
  return label;
}

double TraceViewWindow::SecondsOf(int64_t sample, int *decimals) const {
  // The time is the start of the sample's record plus its offset in that record's own interval:
  // 300 samples of 0.0005 s into a record that starts at 2 s give 2.15. The decimals follow the
  // interval, so neighbouring samples can be told apart. The caller must have a model with
  // records.
  const RecordLayout &layout = m_model->Layout();
  const size_t record = layout.RecordAt(sample);
  const double interval = layout.Interval(record);
  if (decimals) *decimals = interval > 0 ? ZEL::DecimalPlacesForStep(interval) : 3;
  return layout.Seconds(record) + double(sample - layout.Start(record)) * interval;
}

void TraceViewWindow::Scaling(int channel, double out[2]) const {
  // Gives a factor and an offset, used as (value + out[1]) * out[0]. They are preset to leave
  // values unchanged, and that is what a failed query or a factor of 0 results in.
  out[0] = 1;
  out[1] = 0;
  if (!m_data || !m_model || channel < 0 || channel >= m_model->Channels()) return;
  double full[2] = {1, 0};
  if (FAILED(m_data->GetScaling(0, 0, DWORD(channel), full)) || full[0] == 0) return;
  if (m_model->IsShort(channel)) {
    out[0] = full[0];
    out[1] = full[1];
    return;
  }
  // Float samples are stored in the channel's own units; a user conversion maps those on.
  double base[2] = {1, 0};
  if (FAILED(m_data->GetScaling(kBaseUnitsOnly, 0, DWORD(channel), base)) || base[0] == 0) return;
  // Undoes the base scaling and applies the full one in a single step. With full {2, 3} and base
  // {0.5, 1} the result is {4, 1}: raw 7 is stored as (7 + 1) * 0.5 = 4 and shown as (4 + 1) * 4 =
  // 20, the same as (7 + 3) * 2.
  out[0] = full[0] / base[0];
  out[1] = base[0] * (full[1] - base[1]);
}

bool TraceViewWindow::ValueAt(int channel, int x, double *low, double *high) const {
  const int width = TraceWidth();
  if (!m_model || channel < 0 || channel >= m_model->Channels() || x < 0 || x >= width)
    return false;
  // Only the column under the cursor: the paint never waits for the rest of the summaries.
  Column<double> column = EmptyColumn<double>();
  // If the column is not ready yet or has no samples, there is no value, and the readout shows the
  // time alone.
  if (!m_model->ColumnAt(channel, m_span, width, x, &column)) return false;
  double scaling[2];
  Scaling(channel, scaling);
  *low = (column.min + scaling[1]) * scaling[0];
  *high = (column.max + scaling[1]) * scaling[0];
  return true;
}

std::u16string TraceViewWindow::CursorReadout() const {
  if (!m_cursor || !m_model || m_model->Layout().Records() == 0) return {};
  const POINT p = *m_cursor;
  const RECT &t = m_geometry.traces;
  // The pointer may be over the scales or the time strip, where there is nothing to read.
  if (p.x < t.left || p.x >= t.right || p.y < t.top || p.y >= t.bottom) return {};
  const int x = p.x - t.left;
  // The sample is not clamped here: past the end of the data the readout disappears, where a clamp
  // would go on showing the last value.
  const int64_t sample = SpanMap(m_span).SampleAt(x);
  if (sample < 0 || sample >= m_model->Length()) return {};
  int decimals = 3;
  const double seconds = SecondsOf(sample, &decimals);
  std::u16string text = Fixed(seconds, decimals) + u" s";
  const int channel = ChannelAtClient(p.y);
  double low = 0, high = 0;
  if (ValueAt(channel, x, &low, &high)) {
    const std::u16string name = ChannelName(channel);
    const size_t c = size_t(channel);
    const std::u16string unit = c < m_readoutUnits.size() ? m_readoutUnits[c] : u"";
    if (c < m_readoutFactors.size()) {
      // The channel's scaling is already applied; this further factor goes with the prefixed unit
      // written after the number.
      low *= m_readoutFactors[c];
      high *= m_readoutFactors[c];
    }
    text += u"   " + (name.empty() ? std::u16string() : name + u" = ");
    // A column of several samples shows its lowest and highest value, and a single number if the
    // two are equal.
    text += low == high ? Significant(low) : Significant(low) + u" to " + Significant(high);
    if (!unit.empty()) text += u" " + unit;
  }
  return text;
}

std::u16string TraceViewWindow::SelectionReadout() const {
  if (!m_model || m_model->Layout().Records() == 0) return {};
  int64_t a = 0, b = 0;
  SelectionMark selection;
  if (m_dragging) {
    a = m_dragAnchor;
    b = m_dragEnd;
  } else if (m_marks && m_marks->Selection(m_model->Channels(), &selection)) {
    a = m_model->Layout().SampleOf(selection.start);
    b = m_model->Layout().SampleOf(selection.end);
  }
  // With neither a drag nor a selection both ends are still 0, so the same test covers that case,
  // a point selection and a zero-length drag. Negative samples come from positions the layout does
  // not know.
  if (a == b || a < 0 || b < 0) return {};
  int decimals = 3, other = 3;
  const double start = SecondsOf(std::min(a, b), &decimals);
  const double end = SecondsOf(std::max(a, b), &other);
  // The two ends may lie in records with different intervals; the finer one decides the places for
  // all three numbers.
  decimals = std::max(decimals, other);
  return u"Selection " + Fixed(start, decimals) + u" to " + Fixed(end, decimals) + u" s (" +
         Fixed(end - start, decimals) + u" s)";
}

CComPtr<IChannelDisplaySettings2> TraceViewWindow::DisplaySettings() const {
  // Null is returned when there is no document or it does not offer the settings. Callers then use
  // their own defaults.
  CComPtr<IUnknown> face;
  CComPtr<IChannelDisplaySettings2> display;
  if (m_doc && SUCCEEDED(m_doc->ChannelDisplaySettingsFace(&face.p)) && face)
    face->QueryInterface(IID_IChannelDisplaySettings2, reinterpret_cast<void **>(&display.p));
  return display;
}

int TraceViewWindow::ShownChannels() const {
  const int channels = m_model ? m_model->Channels() : 0;
  DWORD count = 0;
  CComPtr<IChannelDisplaySettings2> display = DisplaySettings();
  if (!display || FAILED(display->QueryNumChannels(&count))) return channels;
  // The settings may name more channels than the data have. Taking the smaller number keeps every
  // band backed by a channel of the model.
  return int(std::min<DWORD>(DWORD(channels), count));
}

std::vector<uint32_t> TraceViewWindow::TraceColours() const {
  std::vector<uint32_t> colours;
  CComPtr<IChannelDisplaySettings2> display = DisplaySettings();
  if (!display) return colours;
  for (int c = 0; c < int(m_geometry.bands.size()); ++c) {
    COLORREF rgb = 0;
    // The trace colour answers for the background (lighter colours on black).
    if (FAILED(display->QueryTraceColour(0, LONG(c), &rgb))) break;
    colours.push_back(Pixel(rgb));
  }
  return colours;
}

std::vector<int> TraceViewWindow::TraceWidths() const {
  std::vector<int> widths;
  CComPtr<IChannelDisplaySettings2> display = DisplaySettings();
  if (!display) return widths;
  for (int c = 0; c < int(m_geometry.bands.size()); ++c) {
    DWORD style = 1;
    if (FAILED(display->QueryChannelStyle(LONG(c), &style))) style = 1;
    // The style is used as a pen width from 1 to 8. It is limited while unsigned, since a very
    // large value would turn negative as an int.
    widths.push_back(std::clamp(int(std::min<DWORD>(style, 8)), 1, 8));
  }
  return widths;
}

TraceViewWindow::Look TraceViewWindow::ReadLook() const {
  // The look starts from its defaults and each query replaces its part on success, so one failure
  // does not disturb the other settings.
  Look look;
  CComPtr<IChannelDisplaySettings2> channels = DisplaySettings();
  CComPtr<IZELTrevoDisplaySettings> display;
  if (channels)
    channels->QueryInterface(IID_IZELTrevoDisplaySettings, reinterpret_cast<void **>(&display.p));
  if (!display) return look;
  COLORREF colour = 0;
  if (SUCCEEDED(display->QueryBackgroundColour(0, 0, &colour))) look.background = Pixel(colour);
  VARIANT_BOOL shown = VARIANT_TRUE;
  DWORD style = 0;
  colour = 0;
  if (SUCCEEDED(display->QueryGraticule(0, &shown, &colour, &style))) {
    look.gridShown = shown != VARIANT_FALSE;
    look.grid = Pixel(colour);
    look.gridStyle = style;
  }
  DWORD flags = 0;
  if (SUCCEEDED(display->QueryCommentFlags(0, &flags))) {
    look.commentLines = (flags & kDrawCommentLinesFlag) != 0;
    look.commentLabels = (flags & kDrawCommentTextFlag) != 0;
  }
  DWORD format = 0;
  if (SUCCEEDED(display->QueryTimeFormat(0, &format))) {
    // The low byte selects the format, while the whole word is kept because the clock axis takes
    // it unchanged.
    look.timeFormat = format & 0xFF;
    look.timeWord = format;
  }
  // The cursor style is on the plain face only.
  if (const auto *plain = dynamic_cast<const ItfTrevoDisplaySettings *>(channels.p))
    look.cursorStyle = plain->CursorStyle();
  return look;
}

namespace {

// A 32 x 32 cursor, hot spot in the middle, black where lit says.
template <class Lit>
HCURSOR DrawnCursor(Lit lit) {
  constexpr int kSize = 32, kStride = kSize / 8;
  BYTE andPlane[kSize * kStride], xorPlane[kSize * kStride];
  // An AND bit of 1 with an XOR bit of 0 leaves the screen as it is, and clearing the AND bit
  // gives black. The leftmost pixel is the highest bit of its byte, so x = 10 clears 0x20 in byte
  // 1.
  std::memset(andPlane, 0xFF, sizeof andPlane);
  std::memset(xorPlane, 0, sizeof xorPlane);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x)
      if (lit(x - kSize / 2, y - kSize / 2))
        andPlane[y * kStride + x / 8] &= BYTE(~(0x80 >> (x % 8)));
  return ::CreateCursor(nullptr, kSize / 2, kSize / 2, kSize, kSize, andPlane, xorPlane);
}

}  // namespace

HCURSOR TraceViewWindow::CursorOfStyle(DWORD style) {
  auto ring = [](int x, int y) {
    // The squared distance from 36 to 56 makes a ring between radius 6 and about 7.5, without a
    // square root.
    const int r2 = x * x + y * y;
    return r2 >= 36 && r2 <= 56;
  };
  // The cursors are static: made on the first call and reused after that, since this runs on mouse
  // moves.
  static const HCURSOR target = DrawnCursor([&](int x, int y) {
    return ring(x, y) || (x == 0 && std::abs(y) <= 10) || (y == 0 && std::abs(x) <= 10);
  });
  static const HCURSOR hollow = DrawnCursor([&](int x, int y) {
    return ring(x, y) || (x == 0 && std::abs(y) >= 3 && std::abs(y) <= 10) ||
           (y == 0 && std::abs(x) >= 3 && std::abs(x) <= 10);
  });
  static const HCURSOR square = DrawnCursor([](int x, int y) {
    return (std::abs(x) == 5 && std::abs(y) <= 5) || (std::abs(y) == 5 && std::abs(x) <= 5);
  });
  static const HCURSOR cross = ::LoadCursorW(nullptr, IDC_CROSS);
  switch (style) {
    // Where a drawn cursor could not be created, the system's cross takes its place.
    case 1: return target ? target : cross;
    case 2: return hollow ? hollow : cross;
    case 3: return square ? square : cross;
    default: return cross;
  }
}

bool TraceViewWindow::EvSetCursor(HWND window, uint hitTest, owl::TMsgId mouseMsg) {
  if (window != GetHandle() || hitTest != HTCLIENT)
    return owl::TWindow::EvSetCursor(window, hitTest, mouseMsg);
  // The message does not carry the pointer's position, so it is asked for and converted to client
  // coordinates.
  POINT p{};
  ::GetCursorPos(&p);
  ::ScreenToClient(GetHandle(), &p);
  const RECT &t = m_geometry.traces;
  if (p.x < t.left || p.x >= t.right || p.y < t.top || p.y >= t.bottom)
    return owl::TWindow::EvSetCursor(window, hitTest, mouseMsg);
  ::SetCursor(CursorOfStyle(ReadLook().cursorStyle));
  return true;
}

void TraceViewWindow::Paint(owl::TDC &dc, bool, owl::TRect &) {
  RECT r{};
  ::GetClientRect(GetHandle(), &r);
  const int width = r.right - r.left, height = r.bottom - r.top;
  if (width <= 0 || height <= 0) return;
  // The look is read first because the steps below take colours, graticule and time format from
  // m_look. That one copy keeps a frame consistent.
  m_look = ReadLook();
  // The number of shown channels can change through the display settings without a size event, so
  // the layout is checked on each paint.
  if (m_geometry.client.right != width || m_geometry.client.bottom != height ||
      int(m_geometry.bands.size()) != ShownChannels())
    Relayout();
  if (OnPaper(dc.GetHDC())) return PaintLines(dc.GetHDC());
  // Each pixel is written once: the panel around the traces here, their background next.
  m_pixels.resize(size_t(width) * size_t(height));
  // The rows are stored without gaps, so the stride equals the width.
  Surface surface{m_pixels.data(), width, height, width};
  FillAround(surface, m_geometry.traces, kPanel);
  // The graticule's columns follow the time scale of this layout, not of the last paint.
  PlaceTimeScale();
  DrawBackground(surface);
  if (m_model)
    m_model->Draw(surface, m_geometry.traces.left, TraceWidth(), m_geometry.bands, m_span,
                  TraceColours(), TraceWidths());
  // After the traces, so that fitted bands give their scales the values drawn.
  PlaceScales();
  // The marks need the graticule rows that PlaceScales has just set.
  DrawMarks(surface);
  const bool scalesDrawn = DrawScales(surface, dc.GetHDC());
  // The finished frame goes to the window in one copy, which avoids flicker. What needs GDI text
  // is added on top afterwards.
  BlitSurface(dc.GetHDC(), surface);
  // Without a section for them, on the window, as every frame.
  if (!scalesDrawn) DrawScalesOn(dc.GetHDC());
  DrawTexts(dc.GetHDC());
  // Columns not yet exact are drawn again as their summaries come.
  if (m_model) m_shownGeneration = m_model->Generation();
  m_shownAt = std::chrono::steady_clock::now();
  const bool refine = m_model && !m_model->Complete();
  // The timer is touched just when the state changes; setting it again on each paint would restart
  // its interval.
  if (refine != m_refining) {
    m_refining = refine;
    if (refine)
      SetTimer(kRefineTimer, kRefinePollMs);
    else
      KillTimer(kRefineTimer);
  }
}

// Draws the view as shapes for a printer or a metafile. The traces come from Polylines, which
// waits for the summaries, because a page is not drawn again later as the window is.
void TraceViewWindow::PaintLines(HDC dc) {
  const int width = TraceWidth();
  PlaceTimeScale();
  Box(dc, m_geometry.client, kPanel);
  // The traces in the device's pixels (fine of them a client pixel), through columns as fine
  // as those, no finer than a sample each.
  const int fine = DevicePixelsPerUnit(dc);
  const int64_t perPixel = m_span.den > 0 ? m_span.num / m_span.den : 1;
  // At 25/2 samples a pixel on a device with 6 pixels per unit, perPixel is 12 and columns is 6.
  // When zoomed in to 3 samples a pixel, columns is 3, as more would split single samples.
  const int columns = int(std::clamp<int64_t>(perPixel, 1, fine));
  std::vector<std::vector<std::vector<POINT>>> traces;
  if (m_model && width > 0) {
    // Multiplying the denominator makes each column cover a fraction of a client pixel, while the
    // width grows by the same factor, so the time shown stays the same.
    const ViewSpan span{m_span.first, m_span.num, m_span.den * columns};
    for (int c = 0; c < m_model->Channels() && c < int(m_geometry.bands.size()); ++c) {
      const TraceGeometry::Rows rows = m_geometry.bands[size_t(c)];
      // Places are passed in units of 1/fine of a client pixel. Rows 10 to 20 with fine = 6 become
      // 60 to 125, where 125 is the last fine row of row 20.
      traces.push_back(m_model->Polylines(c, span, width * columns, m_geometry.traces.left * fine,
                                          fine, columns,
                                          {rows.top * fine, (rows.bottom + 1) * fine - 1}));
    }
  }
  // After the traces, so that fitted bands give their scales the values drawn.
  PlaceScales();
  DrawBackgroundLines(dc);
  const std::vector<uint32_t> colours = TraceColours();
  const std::vector<int> widths = TraceWidths();
  for (size_t c = 0; c < traces.size(); ++c) {
    const TraceGeometry::Rows rows = m_geometry.bands[c];
    // The saved state brings back the clip region and the transform after each channel; without it
    // the next band would be clipped to this one.
    const int saved = ::SaveDC(dc);
    ::IntersectClipRect(dc, m_geometry.traces.left, rows.top, m_geometry.traces.right,
                        rows.bottom + 1);
    if (fine > 1) {
      ::SetGraphicsMode(dc, GM_ADVANCED);
      // Scales the fine coordinates back to client units. The left multiplication applies this
      // before the mapping already set, such as a print preview's.
      const XFORM scale{1.0f / float(fine), 0, 0, 1.0f / float(fine), 0, 0};
      ::ModifyWorldTransform(dc, &scale, MWT_LEFTMULTIPLY);
    }
    const LOGBRUSH brush{BS_SOLID, Colour(c < colours.size() ? colours[c] : kTraceColour), 0};
    // The pen is geometric, so its width goes through the transform too; multiplying by fine keeps
    // it at the channel's width in client pixels.
    const HPEN pen = ::ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_ROUND | PS_JOIN_ROUND,
                                    DWORD((c < widths.size() ? widths[c] : 1) * fine), &brush, 0,
                                    nullptr);
    const HGDIOBJ old = ::SelectObject(dc, pen);
    // Each line has at least two points, since ColumnsToPolylines doubles a single one.
    for (const std::vector<POINT> &line : traces[c])
      ::Polyline(dc, line.data(), int(line.size()));
    ::SelectObject(dc, old);
    ::DeleteObject(pen);
    ::RestoreDC(dc, saved);
  }
  // Goes before DrawTexts, as it fills the list of comments that the texts number.
  DrawMarkLines(dc);
  DrawScalesOn(dc);
  DrawTexts(dc);
}

void TraceViewWindow::DrawBackgroundLines(HDC dc) {
  // The counterpart of DrawBackground for shapes. The graticule is included here, under the
  // traces, because on paper there are no pixels whose colour could tell background from trace.
  Box(dc, m_geometry.traces, m_look.background);
  const int left = m_geometry.traces.left, width = TraceWidth();
  if (!m_model || width <= 0) return;
  const SpanMap map(m_span);
  auto column = [&](int64_t sample) {
    return int(std::clamp<int64_t>(map.PixelOf(sample), -1, width)) + left;
  };
  SelectionMark selection;
  if (m_marks && m_marks->Selection(m_model->Channels(), &selection) &&
      selection.start != selection.end) {
    const int64_t a = m_model->Layout().SampleOf(selection.start);
    const int64_t b = m_model->Layout().SampleOf(selection.end);
    // As on the screen, a range narrower than a pixel is widened to one column, and the box below
    // is cut to the traces.
    const int x0 = column(std::min(a, b)), x1 = std::max(column(std::max(a, b)), x0 + 1);
    for (size_t c = 0; c < m_geometry.bands.size() && c < selection.channels.size(); ++c)
      if (selection.channels[c])
        Box(dc,
            RECT{std::max(x0, left), m_geometry.bands[c].top, std::min(x1, left + width),
                 m_geometry.bands[c].bottom + 1},
            m_look.dark() ? kDarkSelectionColour : kSelectionColour);
  }
  for (size_t c = 0; c + 1 < m_geometry.bands.size(); ++c)
    Box(dc,
        RECT{left, m_geometry.bands[c].bottom + 2, left + width, m_geometry.bands[c].bottom + 3},
        kBandLine);
  // The graticule: dotted lines at the amplitude and the time ticks, or dots where they cross.
  if (!m_look.gridShown || m_look.gridStyle > 1) return;
  for (size_t c = 0; c < m_geometry.bands.size(); ++c) {
    const TraceGeometry::Rows rows = m_geometry.bands[c];
    if (rows.bottom < rows.top) continue;
    for (int y : m_gridRows[c]) {
      if (m_look.gridStyle == 1) {
        for (int x : m_gridColumns) Box(dc, RECT{x, y, x + 1, y + 1}, m_look.grid);
        continue;
      }
      DotLine(dc, POINT{left, y}, POINT{left + width, y}, m_look.grid);
    }
    // With dots at the crossings the columns are already covered by the loop over the rows.
    if (m_look.gridStyle == 0)
      for (int x : m_gridColumns)
        DotLine(dc, POINT{x, rows.top}, POINT{x, rows.bottom + 1}, m_look.grid);
  }
}

void TraceViewWindow::DrawMarkLines(HDC dc) {
  const int left = m_geometry.traces.left, width = TraceWidth();
  // Emptied before the early return, so that DrawTexts does not number comments of an earlier
  // paint.
  m_comments.clear();
  if (!m_model || width <= 0) return;
  const SpanMap map(m_span);
  const RecordLayout &layout = m_model->Layout();
  auto visible = [&](int64_t sample, int *x) {
    const int64_t p = map.PixelOf(sample);
    *x = int(p) + left;
    return p >= 0 && p < width;
  };
  for (size_t r = 1; r < layout.Records(); ++r) {
    int x = 0;
    if (visible(layout.Start(r), &x))
      Box(dc, RECT{x, m_geometry.traces.top, x + 1, m_geometry.traces.bottom}, kRecordLine);
  }
  SelectionMark selection;
  if (m_marks && m_marks->Selection(m_model->Channels(), &selection) &&
      selection.start == selection.end) {
    int x = 0;
    const int64_t at = layout.SampleOf(selection.start);
    const bool atEnd = at == m_model->Length() && map.PixelOf(at) == width;
    // The end of the data lies one pixel past the traces and is drawn in the last column, as in
    // DrawMarks.
    if (atEnd) x = left + width - 1;
    if (atEnd || visible(at, &x))
      for (size_t c = 0; c < m_geometry.bands.size() && c < selection.channels.size(); ++c)
        if (selection.channels[c])
          Box(dc, RECT{x, m_geometry.bands[c].top, x + 1, m_geometry.bands[c].bottom + 1},
              kInsertionColour);
  }
  if (m_marks) {
    const ULONGLONG first = PositionAtPixel(0), last = PositionAtPixel(width);
    if (first != kNoPosition) m_comments = m_marks->Comments(first, last + 1);
  }
  for (const CommentMark &c : m_comments) {
    int x = 0, top = 0, bottom = 0;
    if (!m_look.commentLines || !visible(layout.SampleOf(c.position), &x)) continue;
    LineRows(c.channel, &top, &bottom);
    DotLine(dc, POINT{x, top}, POINT{x, bottom + 1},
            m_look.dark() ? Pixel(kDarkCommentText) : kCommentColour);
  }
  MarkerMark marker;
  if (m_marks && m_marks->Marker(&marker)) {
    int x = 0, top = 0, bottom = 0;
    if (visible(layout.SampleOf(marker.position), &x)) {
      LineRows(marker.channel, &top, &bottom);
      Box(dc, RECT{x, top, x + 1, bottom + 1}, kMarkerColour);
      // A polygon replaces the five stacked boxes of the screen, so that the device draws the
      // slopes at its own resolution.
      const POINT triangle[] = {{x - 4, top}, {x + 5, top}, {x, top + 5}};
      const HBRUSH brush = ::CreateSolidBrush(Colour(kMarkerColour));
      const HGDIOBJ oldBrush = ::SelectObject(dc, brush);
      // The null pen leaves out the outline, which would make the triangle larger. As a stock
      // object it needs no deletion, unlike the brush.
      const HGDIOBJ oldPen = ::SelectObject(dc, ::GetStockObject(NULL_PEN));
      ::Polygon(dc, triangle, 3);
      ::SelectObject(dc, oldPen);
      ::SelectObject(dc, oldBrush);
      ::DeleteObject(brush);
    }
  }
}

void TraceViewWindow::EvTimer(uint timerId) {
  if (timerId != kRefineTimer) {
    owl::TWindow::EvTimer(timerId);
    return;
  }
  // At once when the last wanted block is done, else now and then as they come.
  if (m_model && m_model->Generation() != m_shownGeneration &&
      (!m_model->Wanting() || std::chrono::steady_clock::now() - m_shownAt >= kRefineEvery))
    Redraw();
}

void TraceViewWindow::EvSize(uint sizeType, const owl::TSize &size) {
  owl::TWindow::EvSize(sizeType, size);
  Relayout();
  const int64_t length = m_model ? m_model->Length() : 0;
  // A view that still shows everything is fitted again: 10000 samples go from 12.5 a pixel at a
  // width of 800 to 10 at 1000. After the user has moved, the zoom is kept and the start is
  // clamped.
  m_span = m_whole ? Whole(TraceWidth(), length) : Clamp(m_span, TraceWidth(), length);
  UpdateScrollBar();
  Redraw();
}

void TraceViewWindow::EvKeyDown(uint key, uint repeatCount, uint flags) {
  const int width = TraceWidth();
  const int64_t length = m_model ? m_model->Length() : 0;
  const double spp = double(m_span.num) / double(m_span.den);
  ViewSpan s = m_span;
  switch (key) {
    case VK_LEFT:
      // An arrow key moves by a tenth of the width, and by one sample at least, so that the view
      // moves even in a very narrow window. 800 pixels at 2 samples each give 160 samples.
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
      // Lies beyond the last valid start on purpose; the clamp in SetSpan pulls it back so that
      // the data end at the right edge.
      s.first = length;
      break;
    case VK_UP:
    case VK_ADD:
    case VK_OEM_PLUS:
      // The keys zoom about the middle of the traces, while the wheel zooms about the pointer.
      s = Zoom(m_span, 2.0, width / 2, width, length);
      break;
    case VK_DOWN:
    case VK_SUBTRACT:
    case VK_OEM_MINUS:
      s = Zoom(m_span, 0.5, width / 2, width, length);
      break;
    default:
      owl::TWindow::EvKeyDown(key, repeatCount, flags);
      return;
  }
  SetSpan(s);
}

void TraceViewWindow::EvMouseWheel(uint modKeys, int zDelta, const owl::TPoint &p) {
  const int width = TraceWidth();
  const int64_t length = m_model ? m_model->Length() : 0;
  if (modKeys & MK_CONTROL) {
    // Wheel messages carry screen coordinates, unlike the other mouse messages, so the point is
    // converted first. A pointer over the scales counts as the left edge.
    POINT client{p.x, p.y};
    ::ScreenToClient(GetHandle(), &client);
    const int x = std::clamp<int>(client.x - m_geometry.traces.left, 0, width);
    SetSpan(Zoom(m_span, zDelta > 0 ? 2.0 : 0.5, x, width, length));
    return;
  }
  const double spp = double(m_span.num) / double(m_span.den);
  ViewSpan s = m_span;
  // One notch is 120 and moves a tenth of the width; turning away from the user goes to earlier
  // samples. Wheels that report smaller steps move by the matching fraction.
  s.first -= int64_t(double(zDelta) / 120.0 * std::max(1.0, width / 10 * spp));
  SetSpan(s);
}

void TraceViewWindow::EvHScroll(uint scrollCode, uint thumbPos, HWND) {
  const int width = TraceWidth();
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
      // The thumb's position is in pixels at the current zoom, as UpdateScrollBar set it, and is
      // turned back into samples.
      s.first = int64_t(double(thumbPos) * spp);
      break;
    default:
      // Other codes, such as the end of a scroll, change nothing.
      return;
  }
  SetSpan(s);
}

int64_t TraceViewWindow::SampleAtClient(int x) const {
  // A pointer outside the traces is moved to the nearest edge, so a drag may leave the window and
  // still select up to it. The width itself is allowed, which lets a selection reach the end of
  // the data.
  const int p = std::clamp<int>(x - m_geometry.traces.left, 0, TraceWidth());
  return std::clamp<int64_t>(SpanMap(m_span).SampleAt(p), 0, m_model ? m_model->Length() : 0);
}

int TraceViewWindow::ChannelAtClient(int y) const {
  const int n = int(m_geometry.bands.size());
  // Gives a valid band for any row, above and below the traces too, as a drag needs; with no bands
  // it is 0, and callers compare with the channel count or the number of bands.
  if (n == 0) return 0;
  const int rows = std::max<int>(1, m_geometry.traces.bottom - m_geometry.traces.top);
  return std::clamp(int(int64_t(y - m_geometry.traces.top) * n / rows), 0, n - 1);
}

// Starts a drag on an amplitude scale if the point lies left of the traces and within a band's own
// rows, and says whether it did. EvLButtonDown has checked for a model before.
bool TraceViewWindow::StartScaleDrag(const owl::TPoint &point) {
  const int c = m_geometry.ChannelAt(point.y);
  if (c < 0 || c >= m_model->Channels() || point.x >= m_geometry.traces.left) return false;
  const TraceGeometry::Rows rows = m_geometry.bands[size_t(c)];
  const int length = rows.bottom - rows.top;
  if (length <= 0 || point.y < rows.top || point.y > rows.bottom) return false;
  const TraceModel::BandRange r = m_model->Range(c).fit ? m_model->Fitted(c) : m_model->Range(c);
  ScaleDrag d;
  // The range at the start is stored, and each move is worked out from it, so rounding does not
  // add up and dragging back restores the range.
  d.channel = c;
  d.start = point.y - rows.top;
  d.top = r.top;
  d.bottom = r.bottom;
  // Between two ticks the range shifts; near a tick an end stretches: the one nearer the
  // pointer, or, in the middle, the one the first move goes towards.
  std::vector<int> ticks{rows.top};
  for (int y : m_gridRows[size_t(c)]) ticks.push_back(y);
  ticks.push_back(rows.bottom);
  std::sort(ticks.begin(), ticks.end());
  d.zone = ScaleDrag::kShift;
  for (size_t i = 0; i + 1 < ticks.size(); ++i) {
    // Between ticks at rows 20 and 60 the quarter is 10: rows 20 to 30 and 50 to 60 stretch an
    // end, and the rows between them shift the range.
    const int a = ticks[i], b = ticks[i + 1], quarter = (b - a) / 4;
    if (point.y < a || point.y > b) continue;
    if (point.y - a <= quarter || b - point.y <= quarter) {
      // For a band of 100 rows, starts above row 45 take the top end and starts below row 55 the
      // bottom end. The rows between leave it open until the pointer moves.
      const int u = int(length * 0.45);
      d.zone = d.start < u            ? ScaleDrag::kTopEnd
               : d.start > length - u ? ScaleDrag::kBottomEnd
                                      : ScaleDrag::kEitherEnd;
    }
    break;
  }
  // The capture keeps the moves and the release coming when the pointer leaves the window.
  m_scaleDrag = d;
  ::SetCapture(GetHandle());
  return true;
}

void TraceViewWindow::DragScaleTo(int y) {
  ScaleDrag &d = *m_scaleDrag;
  const TraceGeometry::Rows rows = m_geometry.bands[size_t(d.channel)];
  const int length = std::max(1, rows.bottom - rows.top);
  const int pos = y - rows.top;
  const double span = d.top - d.bottom;
  // The open choice is settled by the first real move, up for the top end and down for the bottom,
  // and stays settled because d refers to the stored drag.
  if (d.zone == ScaleDrag::kEitherEnd) {
    if (pos == d.start) return;
    d.zone = pos < d.start ? ScaleDrag::kTopEnd : ScaleDrag::kBottomEnd;
  }
  // The value first under the pointer stays under it.
  TraceModel::BandRange r{d.top, d.bottom, false};
  switch (d.zone) {
    case ScaleDrag::kShift:
      // Over 100 rows from 50 to -50, a drag from row 30 to row 40 gives 60 to -40, and the value
      // 20 stays under the pointer.
      r.top = d.top + double(pos - d.start) * span / length;
      r.bottom = d.bottom + double(pos - d.start) * span / length;
      break;
    case ScaleDrag::kTopEnd: {
      // The bottom stays fixed. Over 100 rows from 50 to -50, a drag from row 20 to row 60 gives f
      // = 40 / 80 and a top of 150, so the value 30 stays under the pointer. The lower bound of an
      // eighth keeps f above 0, so the range cannot flip over or grow without limit.
      const double f =
          double(std::max(length / 8 + 1, length - pos)) / std::max(1, length - d.start);
      r.top = d.bottom + span / f;
      break;
    }
    default: {
      // The mirror case with the top fixed: from row 80 to row 40, f is 0.5 and the bottom goes
      // from -50 to -150, which keeps -30 under the pointer.
      const double f = double(std::max(length / 8 + 1, pos)) / std::max(1, d.start);
      r.bottom = d.top - span / f;
      break;
    }
  }
  m_model->SetRange(d.channel, r);
  Redraw();
}

void TraceViewWindow::EvLButtonDown(uint modKeys, const owl::TPoint &point) {
  owl::TWindow::EvLButtonDown(modKeys, point);
  if (!m_model || m_model->Channels() == 0) return;
  // The scales come first, since their column lies outside the traces, where the test below would
  // drop the click.
  if (StartScaleDrag(point)) return;
  if (point.x < m_geometry.traces.left || point.y >= m_geometry.traces.bottom) return;
  ::SetFocus(GetHandle());
  m_dragging = true;
  // Anchor and end start out equal, so a click without a move gives a point selection when the
  // button is released.
  m_dragAnchor = m_dragEnd = SampleAtClient(point.x);
  m_dragChannel = m_dragChannelEnd = ChannelAtClient(point.y);
  ::SetCapture(GetHandle());
}

void TraceViewWindow::EvRButtonUp(uint modKeys, const owl::TPoint &point) {
  owl::TWindow::EvRButtonUp(modKeys, point);
  // The menu does not open during a drag or over the time strip.
  if (!HasData() || m_dragging || m_scaleDrag || point.y >= m_geometry.traces.bottom) return;
  const int channel = ChannelAtClient(point.y);
  if (channel < 0 || channel >= m_model->Channels()) return;
  HMENU menu = ::CreatePopupMenu();
  if (!menu) return;
  ::AppendMenuW(menu, MF_STRING, kAutoScaleChannelItem, u"Auto Scale &Channel");
  ::AppendMenuW(menu, MF_STRING, kUnitsConversionItem, u"&Units Conversion...");
  POINT screen = point;
  ::ClientToScreen(GetHandle(), &screen);
  // The pointer may still have the cross or ring of the traces; it is set to an arrow while the
  // menu is open.
  static const HCURSOR arrow = ::LoadCursorW(nullptr, IDC_ARROW);
  ::SetCursor(arrow);
  // A function in showMenu takes the place of the system's menu and returns the chosen item in the
  // same way. Closing the menu without a choice gives 0, which matches neither item.
  const UINT command =
      showMenu ? showMenu(menu, screen)
               : UINT(::TrackPopupMenuEx(menu, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_RIGHTBUTTON,
                                         screen.x, screen.y, GetHandle(), nullptr));
  ::DestroyMenu(menu);
  if (command == kAutoScaleChannelItem) {
    // The view does not scale itself here but sends a message, which reaches OnAutoScale if it is
    // routed back to this view.
    Trevo::RecordWriter record;
    record.I32(channel);  // a signed channel
    SendIdMessage(GetRawTarget(),
                  MessageIdRecord{VEKIds::AutoScaleMsg, 0x40, nullptr, record.Data()}, 0);
  } else if (command == kUnitsConversionItem) {
    Trevo::RecordWriter record;
    record.U32(DWORD(channel), VEKARG_ID);  // an unsigned channel index
    SendIdMessage(GetRawTarget(), MessageIdRecord{VEKIds::OpenUnitsConversionDialog, 0, nullptr, record.Data()},
                  0);
  }
}

void TraceViewWindow::EvMouseLeave() {
  owl::TWindow::EvMouseLeave();
  // Without a pointer in the window the readout is empty, and the repaint removes the old text.
  if (!m_cursor) return;
  m_cursor.reset();
  Redraw();
}

void TraceViewWindow::EvMouseMove(uint modKeys, const owl::TPoint &point) {
  owl::TWindow::EvMouseMove(modKeys, point);
  // The readout follows the cursor; a leave is asked for when it comes in.
  if (!m_cursor && GetHandle()) {
    // Windows reports a leave once per request. An empty m_cursor marks that none is pending, as
    // EvMouseLeave clears it, so the request is made anew on each entry.
    TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, GetHandle(), 0};
    ::TrackMouseEvent(&track);
  }
  // The text is built before and after the move, and the window is repainted just when it differs.
  // During a drag the code below decides on the repaint.
  const std::u16string before = CursorReadout();
  m_cursor = POINT{point.x, point.y};
  if (!m_dragging && !m_scaleDrag && CursorReadout() != before) Redraw();
  if (m_scaleDrag) {
    DragScaleTo(point.y);
    return;
  }
  if (!m_dragging) return;
  const int64_t at = SampleAtClient(point.x);
  const int channel = ChannelAtClient(point.y);
  // Moves within the same pixel column and channel leave the drag as it is and cause no repaint.
  if (at == m_dragEnd && channel == m_dragChannelEnd) return;
  m_dragEnd = at;
  m_dragChannelEnd = channel;
  Redraw();
}

void TraceViewWindow::EvLButtonUp(uint modKeys, const owl::TPoint &point) {
  owl::TWindow::EvLButtonUp(modKeys, point);
  if (m_scaleDrag) {
    // The release may come at a place for which no move was reported, so the last position is
    // applied before the drag ends.
    DragScaleTo(point.y);
    m_scaleDrag.reset();
    if (::GetCapture() == GetHandle()) ::ReleaseCapture();
    return;
  }
  if (!m_dragging) return;
  m_dragging = false;
  // The capture is given up just if this window still has it; another window may have taken it in
  // the meantime.
  if (::GetCapture() == GetHandle()) ::ReleaseCapture();
  m_dragEnd = SampleAtClient(point.x);
  m_dragChannelEnd = ChannelAtClient(point.y);
  const RecordLayout &layout = m_model->Layout();
  // The selection carries the bands as the view shows them (a zoom view opens at them).
  std::vector<ChannelBand> bands;
  // One entry per channel of the model, shown or not, so that the index in the list is the
  // channel. Fitted channels pass on the range on screen.
  for (int c = 0; c < m_model->Channels(); ++c) {
    const TraceModel::BandRange r = m_model->Range(c).fit ? m_model->Fitted(c) : m_model->Range(c);
    bands.push_back({r.top, r.bottom});
  }
  // The view shows the new selection when the document's event comes back.
  CComPtr<IMessage> message = MakeSelectionMessage(
      m_model->Channels(), layout.PositionOf(std::min(m_dragAnchor, m_dragEnd)),
      layout.PositionOf(std::max(m_dragAnchor, m_dragEnd)), m_dragChannel, m_dragChannelEnd,
      bands);
  if (message) VEKMessageSender::SendMessage(GetRawTarget(), message);
  Redraw();
}

LONG TraceViewWindow::OnRepaint() {
  // Serves the document events that alter what is shown but not the samples, so the model and its
  // caches are kept.
  Redraw();
  return 0;
}

LONG TraceViewWindow::OnDataChanged() {
  // The samples may have changed anywhere: new caches over the data as it is now, none of
  // them kept for the file.
  m_dataChanged = true;
  // The old summaries are told before the new model is built, so that it does not take them up as
  // still valid.
  if (m_model && m_model->Summaries()) m_model->Summaries()->DataChanged();
  // SetData goes back to showing everything, so the span is saved and set again afterwards. A view
  // that was fitted to the full record stays so and takes in any new length.
  const ViewSpan span = m_span;
  const bool whole = m_whole;
  SetData(m_data);
  if (!whole) SetSpan(span);
  return 0;
}

int TraceViewWindow::OnShowComment(IMessage *message) {
  // 0: taken (also for a number no comment has).
  DWORD number = 0;
  // A message without a readable number returns 1, not taken, in contrast to the 0 below.
  if (!MessageValue(message, &number)) return 1;
  ShowComment(number);
  return 0;
}

int TraceViewWindow::OnShowCommentAdvanced(DWORD number, bool, bool scroll, bool animate) {
  // Bringing to front has no effect; without scroll or animation the comment stays unshown.
  if (scroll || animate) ShowComment(number);
  return 0;
}

int TraceViewWindow::OnCopy() {
  if (!m_doc || !HasData()) return 1;
  // With the focus in another window of the document (its zoom view), that window copies.
  const HWND self = GetHandle();
  // The window copies if it has the focus itself, or if a child or a parent of it has. Without a
  // handle or a focus the check is passed over and the copy goes ahead.
  if (const HWND focus = GetFocus();
      self && focus && focus != self && !IsChild(self, focus) && !IsChild(focus, self))
    return 1;
  // The view's face goes with the copy: the picture draws the channels at the view's ranges.
  m_doc->CopyToClipboard(0, static_cast<IDataDisplay *>(m_display.get()));
  return 0;
}

int TraceViewWindow::OnCut() {
  if (!m_doc || !HasData()) return 1;
  // The display face goes along as for a copy, so the picture matches what is on screen. There is
  // no test of the focus here.
  m_doc->Cut(0, static_cast<IDataDisplay *>(m_display.get()));
  return 0;
}

int TraceViewWindow::OnSelectAll() {
  if (!m_doc || !HasData()) return 1;
  // Every channel at its full band, from the first record's start to the last one's end;
  // the view shows it when the document's event comes back.
  const RecordLayout &layout = m_model->Layout();
  const int channels = m_model->Channels();
  CComPtr<IMessage> message = MakeSelectionMessage(channels, layout.PositionOf(0),
                                                   layout.PositionOf(layout.Total()), 0,
                                                   channels - 1);
  // The end position belongs to the total, one past the last sample, which DrawMarks and
  // DrawBackground accept as the end of the data.
  if (message) VEKMessageSender::SendMessage(GetRawTarget(), message);
  return 0;
}

int TraceViewWindow::OnClearEx(LONG resetBlockTime) {
  if (!m_doc || !HasData()) return 1;
  // A value other than 0 asks for each remaining piece to start at its own time zero; otherwise
  // the flags stay 0.
  m_doc->ClearSelectedData(resetBlockTime ? kResetBlockTime : 0);
  return 0;
}

int TraceViewWindow::OnAutoScale(LONG channel) {
  if (!m_model) return 1;
  const int channels = m_model->Channels();
  for (int c = 0; c < channels; ++c) {
    // A negative number stands for all channels. A number past the last one matches none, and the
    // call still returns 0.
    if (channel >= 0 && c != channel) continue;
    TraceModel::BandRange range = m_model->Range(c);
    // Turning the fit on is enough: the next paint works out the values. The old range remains
    // stored as the fallback for a view without any varying samples.
    range.fit = true;
    m_model->SetRange(c, range);
  }
  Redraw();
  return 0;
}

int TraceViewWindow::OnGotoStart() {
  if (!m_model) return 1;
  ViewSpan s = m_span;
  // The zoom is kept; just the start moves.
  s.first = 0;
  SetSpan(s);
  return 0;
}

int TraceViewWindow::OnGotoEnd() {
  if (!m_model) return 1;
  ViewSpan s = m_span;
  s.first = m_model->Length();  // the span's clamp puts the record's end at the right edge
  SetSpan(s);
  return 0;
}

int TraceViewWindow::OnDynamicScale(LONG channel) {
  if (!m_model) return 1;
  const int channels = m_model->Channels();
  // Any chosen band not fitting switches them all on; otherwise all go off where they stand.
  bool on = false;
  for (int c = 0; c < channels; ++c)
    if ((channel < 0 || c == channel) && !m_model->Range(c).fit) on = true;
  for (int c = 0; c < channels; ++c) {
    if (channel >= 0 && c != channel) continue;
    TraceModel::BandRange range = m_model->Range(c);
    // When switched off, a channel takes over the fitted values last drawn, so the picture does
    // not jump. If those span nothing, the old range is kept.
    if (const TraceModel::BandRange fitted = m_model->Fitted(c); !on && fitted.top != fitted.bottom)
      range = fitted;
    range.fit = on;
    m_model->SetRange(c, range);
  }
  Redraw();
  return 0;
}

HRESULT TraceViewWindow::UndoRedoEnable(IVEKCommandEnabler *enabler, bool redo) {
  if (!enabler) return E_POINTER;
  CComPtr<IUndoHistory> history;
  // The command stays disabled if there is no document, no history or a failed query, since the
  // flag starts as false.
  VARIANT_BOOL can = VARIANT_FALSE;
  if (m_doc &&
      SUCCEEDED(m_doc->QueryInterface(IID_IUndoHistory, reinterpret_cast<void **>(&history.p))) &&
      history) {
    CComPtr<IZELString> text;
    // The enabler also gets the text of the step, so that the command can name what it would undo
    // or redo.
    if (SUCCEEDED(redo ? history->GetRedoText(&text.p) : history->GetUndoText(&text.p)) && text)
      enabler->SetText(text);
    redo ? history->CanRedo(&can) : history->CanUndo(&can);
  }
  return enabler->Enable(can != VARIANT_FALSE ? VARIANT_TRUE : VARIANT_FALSE);
}

HRESULT TraceViewWindow::CeUndo(IVEKCommandEnabler *enabler) {
  return UndoRedoEnable(enabler, false);
}
HRESULT TraceViewWindow::CeRedo(IVEKCommandEnabler *enabler) {
  return UndoRedoEnable(enabler, true);
}

HRESULT TraceViewWindow::CeNeedsData(IVEKCommandEnabler *enabler) {
  // Shared by the commands that just need samples to work on; a missing enabler is reported, not
  // ignored.
  return enabler ? enabler->Enable(HasData() ? VARIANT_TRUE : VARIANT_FALSE) : E_POINTER;
}

HRESULT TraceViewWindow::CeClear(IVEKCommandEnabler *enabler) {
  if (!enabler) return E_POINTER;
  // Clearing and cutting both need a range. A point selection has no samples in it, so the flag
  // stays false and the command disabled.
  VARIANT_BOOL range = VARIANT_FALSE;
  CComPtr<IAutoTrevoSelection> selection;
  if (m_doc && HasData() && SUCCEEDED(m_doc->GetSelection(&selection.p)) && selection)
    selection->IsRangeSelection(&range);
  return enabler->Enable(range != VARIANT_FALSE ? VARIANT_TRUE : VARIANT_FALSE);
}

HRESULT TraceViewWindow::CmAddComment() {
  if (!HasData()) return S_OK;
  // The channel of a selection of one band, else all; no cursor position (record INT_MAX),
  // so the dialog proposes the selection.
  LONG channel = -1;
  SelectionMark selection;
  // The channel is named when the selection covers exactly one; with several, or without a
  // selection, -1 stands for all.
  if (m_marks && m_marks->Selection(m_model->Channels(), &selection) &&
      std::count(selection.channels.begin(), selection.channels.end(), true) == 1)
    channel = LONG(std::find(selection.channels.begin(), selection.channels.end(), true) -
                   selection.channels.begin());
  Trevo::RecordWriter record;
  // The order is fixed: channel, record, then the position in it.
  record.I32(channel).I32(LONG(INT_MAX)).I32(0);
  // Interactive and left to a macro's timer: a recording keeps the comment the dialog adds,
  // not the dialog (unless Shift is held).
  SendIdMessage(GetRawTarget(),
                MessageIdRecord{VEKIds::OpenAddCommentDialogViewSpecific, 0x40, nullptr, record.Data()}, 0x400004);
  return S_OK;
}

// clang-format off
VEK_BEGIN_EVENT_TABLE(TraceViewWindow, VEKCppEventHandler)
VEKSubjectEventRow<&TraceViewWindow::OnRepaint>(&VEKDynamicId<GUID_VEKDocumentSpace, 0>),
VEKSubjectEventRow<&TraceViewWindow::OnRepaint>(&VEKDynamicId<GUID_VEKDocumentSpace, 1>),
VEKSubjectEventRow<&TraceViewWindow::OnDataChanged>(&VEKDynamicId<GUID_VEKDocumentSpace, 3>),
VEKSubjectEventRow<&TraceViewWindow::OnDataChanged>(&VEKDynamicId<GUID_VEKDocumentSpace, 4>),
VEKSubjectEventRow<&TraceViewWindow::OnRepaint>(&VEKDynamicId<GUID_VEKDocumentSpace, 7>),
VEKSubjectEventRow<&TraceViewWindow::OnRepaint>(&VEKDynamicId<GUID_VEKDocumentSpace, 8>),
VEKSubjectEventRow<&TraceViewWindow::OnRepaint>(&VEKDynamicId<GUID_VEKDocumentSpace, 10>),
VEKSubjectEventRow<&TraceViewWindow::OnRepaint>(&VEKDynamicId<GUID_VEKDocumentSpace, 11>),
VEKSubjectEventRow<&TraceViewWindow::OnDataChanged>(&VEKDynamicId<GUID_VEKDocumentSpace, 24>),
VEKSubjectEventRow<&TraceViewWindow::OnRepaint>(&VEKDynamicId<GUID_VEKDocumentSpace, 25>),
VEKSubjectEventRow<&TraceViewWindow::OnRepaint>(&VEKDynamicId<GUID_VEKDocumentSpace, 35>),
VEKMessageRow<&TraceViewWindow::OnShowComment>(VEKConstId<comments::kShowCommentMsg>),
VEKMessageRow<&TraceViewWindow::OnShowCommentAdvanced>(VEKConstId<VEKIds::ShowCommentAdvanced>),
VEKMessageRow<&TraceViewWindow::OnCopy>(VEKConstId<VEKIds::CopyMsg>),
VEKMessageRow<&TraceViewWindow::OnCut>(VEKConstId<VEKIds::CutMsg>),
VEKMessageRow<&TraceViewWindow::OnSelectAll>(VEKConstId<VEKIds::SelectAllMsg>),
VEKMessageRow<&TraceViewWindow::OnClearEx>(VEKConstId<VEKIds::ClearEx>),
VEKMessageRow<&TraceViewWindow::OnAutoScale>(VEKConstId<VEKIds::AutoScaleMsg>),
VEKMessageRow<&TraceViewWindow::OnGotoStart>(VEKConstId<VEKIds::GotoStart>),
VEKMessageRow<&TraceViewWindow::OnGotoEnd>(VEKConstId<VEKIds::GotoEnd>),
VEKMessageRow<&TraceViewWindow::OnDynamicScale>(VEKConstId<VEKIds::ContinuousAutoScaleMsg>),
VEKEnableRow<&TraceViewWindow::CeUndo>(VEKConstId<VEKIds::CmdUndo>),
VEKEnableRow<&TraceViewWindow::CeRedo>(VEKConstId<VEKIds::CmdRedo>),
VEKEnableRow<&TraceViewWindow::CeNeedsData>(VEKConstId<VEKIds::CmdCopyData>),
VEKEnableRow<&TraceViewWindow::CeClear>(VEKConstId<VEKIds::CmdCutData>),
VEKEnableRow<&TraceViewWindow::CeClear>(VEKConstId<VEKIds::CmdClear>),
VEKEnableRow<&TraceViewWindow::CeNeedsData>(VEKConstId<VEKIds::CmdSelectAll>),
VEKEnableRow<&TraceViewWindow::CeNeedsData>(VEKConstId<VEKIds::CmdAutoScale>),
VEKEnableRow<&TraceViewWindow::CeNeedsData>(VEKConstId<VEKIds::CmdContinuousAutoScale>),
VEKEnableRow<&TraceViewWindow::CeNeedsData>(VEKConstId<VEKIds::CmdGotoStart>),
VEKEnableRow<&TraceViewWindow::CeNeedsData>(VEKConstId<VEKIds::CmdGotoEnd>),
VEKCommandRow<&TraceViewWindow::CmAddComment>(VEKConstId<VEKIds::CmdAddComment>),
VEKEnableRow<&TraceViewWindow::CeNeedsData>(VEKConstId<VEKIds::CmdAddComment>),
VEK_END_EVENT_TABLE(TraceViewWindow, VEKCppEventHandler)

    // clang-format on

    // ---- View class

    namespace {
  // The class object gets this function, not its value, so the id can be looked up when it is
  // needed and not while statics are being set up.
  DWORD ClassIdSource() { return VEKIds::Framework_2(); }

  ExtensionViewClass<TraceViewWindow> &ClassObject() {
    // Being local to the function, the object is built on the first call, which avoids depending
    // on the order in which other source files set up their statics.
    static ExtensionViewClass<TraceViewWindow> object(&ClassIdSource, ZEL::String(u"TraceView"),
                                                      u"Trace View");
    return object;
  }

}  // namespace

DWORD TraceViewClassId() { return ClassIdSource(); }
// The pointer refers to the one static object, so the caller must not delete it.
IViewClass *TraceViewClass() { return &ClassObject(); }

}  // namespace TraceView

QV_EXTENSION_VIEW_ENTRY_POINTS(TraceView::TraceViewClass)

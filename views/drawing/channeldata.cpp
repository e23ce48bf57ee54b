/*
 * Turns one channel's samples into move and line steps for the visible part of the screen, and
 * draws them through GDI. Both trace loops find the first visible tick, read record after record
 * in runs, and gather steps in a batch that a TraceOutput receives. One loop folds the samples of
 * each pixel column into a bar, the other places each sample by itself. ChannelData::Draw sets the
 * clip and the pen, chooses between the two ways by the ticks per pixel, and lays the comments on
 * top. Where a new record begins, the output is told, and a line or a scale is painted in the gap.
 */
#include "views/drawing/channeldata.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "controls/scales/scale.h"
#include "views/drawing/columnkernel.h"

namespace TrevoDraw {

namespace {

// Passed as the length to read, so that the end of the record stops the reading and not a count.
constexpr LONG kWholeRecord = 2147483647;
// The size of the read buffer, and also the most that either loop asks for at once.
constexpr size_t kRunLength = 4096;

bool Finite(float v) { return std::isfinite(v); }

// The values of one channel in one record, read in runs.
class RecordReader {
 public:
  RecordReader(IRecordData *rd, DWORD kind, int channel, DWORD record, LONG tick) {
    // When no enumerator can be made, m_enum stays empty and Valid is false. Attach takes over the
    // reference that was handed out, without adding one.
    IEnumFloatEx *e = nullptr;
    if (SUCCEEDED(rd->MakeFloatEnum(kind, DWORD(channel),
                                    ZELData::DataPosition(record, DWORD(tick)), kWholeRecord,
                                    nullptr, &e)) &&
        e)
      m_enum.Attach(e);
    m_buffer.resize(kRunLength);
  }
  bool Valid() const { return m_enum != nullptr; }
  // The values read but not yet taken, without reading more.
  size_t Buffered(const float **out) const {
    *out = m_buffer.data() + m_pos;
    return m_end - m_pos;
  }
  // There is no check here: n must not exceed what Buffered returned.
  void Skip(size_t n) { m_pos += n; }
  // Up to want values at *out; 0 when the record has run out.
  size_t Take(size_t want, const float **out) {
    // Refills just when the buffer is empty, so a call may give less than was wanted: with 30
    // values left, a request for 100 returns 30. Callers loop, and must finish with a run before
    // the next call, which may overwrite it.
    if (m_pos == m_end && !Fill()) return 0;
    const size_t n = std::min(want, m_end - m_pos);
    *out = m_buffer.data() + m_pos;
    m_pos += n;
    return n;
  }

 private:
  bool Fill() {
    if (m_done || !m_enum) return false;
    ULONG got = 0;
    const HRESULT hr = m_enum->Next(ULONG(m_buffer.size()), m_buffer.data(), &got);
    if (FAILED(hr) || got == 0) {
      m_done = true;
      return false;
    }
    // A short read counts as the end of the record and saves one more call: 10000 values arrive as
    // 4096, 4096 and 1808.
    if (got < m_buffer.size()) m_done = true;
    m_pos = 0;
    m_end = got;
    return true;
  }

  CComPtr<IEnumFloatEx> m_enum;
  std::vector<float> m_buffer;
  // The values from m_pos up to m_end are still to be taken; equal means empty.
  size_t m_pos = 0, m_end = 0;
  bool m_done = false;
};

// The records the span covers and the record position of its first visible tick.
struct RecordRange {
  // Both ends are inclusive, and they mean nothing until valid is set.
  DWORD first = 0, last = 0;
  LONG firstTick = 0;
  bool valid = false;
};

RecordRange RecordsOf(const TraceSpan &span, const VisibleSpan &visible) {
  RecordRange range;
  if (!visible.first.Valid()) return range;
  ULONGLONG a = 0, b = 0;
  if (!span.layout->ToDataPosition(visible.first, a) ||
      !span.layout->ToDataPosition(span.layout->End(), b))
    return range;
  // A data position has the record in its upper 32 bits and the tick in the lower: (2 << 32) | 500
  // is record 2, tick 500.
  range.first = DWORD(a >> 32);
  range.firstTick = LONG(DWORD(a));
  // This is the record at the end of the layout, not at the right edge of the screen. The drawing
  // loops stop themselves at the last visible column.
  range.last = DWORD(b >> 32);
  range.valid = range.first <= range.last;
  return range;
}

// The screen x where a record's first segment's gap begins, and that segment.
double GapStart(const TraceSpan &span, DWORD record, LONG *segment) {
  *segment = span.layout->FirstSegmentOfRecord(record);
  // With an entry of 1200, an origin of 1000, a left bound of 50 and an offset of 30 the gap
  // begins at 220. The fraction is kept for the callers.
  return span.layout->TableEntry(*segment) - span.layout->Origin() + span.bounds.left -
         span.xOffset;
}

}  // namespace

namespace {
// Pass finite values: a NaN goes through min and max unchanged and has no int equivalent. The
// limit applies before top is added, so results lie within 16000 of top.
inline int TraceYInline(double value, double offset, double k, int top) {
  // min/max rather than clamp: the same for numbers, and without branches.
  const double y = (value + offset) * k;
  return int(std::min(std::max(y, -16000.0), 16000.0)) + top;
}
}  // namespace

int TraceY(double value, double offset, double k, int top) {
  return TraceYInline(value, offset, k, top);
}

// Replays a batch in order through the single calls, for outputs that have no batch form of their
// own.
void TraceOutput::Steps(const TraceStep *steps, size_t count) {
  for (size_t i = 0; i < count; ++i)
    steps[i].move ? MoveTo(steps[i].x, steps[i].y) : LineTo(steps[i].x, steps[i].y);
}

namespace {

// Gathers a loop's steps and hands them to the output a batch at a time; gap marks and the
// end of the loop flush what is gathered first.
class StepBatch {
 public:
  explicit StepBatch(TraceOutput &out) : m_out(out) {}
  // Delivers the remaining steps on each way out of a drawing function, including a return from
  // inside its loops.
  ~StepBatch() { Flush(); }
  // A copy would send the same steps a second time.
  StepBatch(const StepBatch &) = delete;
  StepBatch &operator=(const StepBatch &) = delete;
  void MoveTo(int x, int y) { Add(x, y, true); }
  void LineTo(int x, int y) { Add(x, y, false); }
  void RecordStart(int x, LONG segment) {
    // Steps gathered before the mark must reach the output before it, or the line would be drawn
    // out of order.
    Flush();
    m_out.RecordStart(x, segment);
  }
  void Flush() {
    if (m_count) m_out.Steps(m_steps, m_count);
    m_count = 0;
  }
  // Room for n more steps, which Put then adds without checking.
  void Room(size_t n) {
    // Works for n up to kCapacity, since a flush frees no more than that.
    if (m_count + n > kCapacity) Flush();
  }
  void Put(int x, int y, bool move) { m_steps[m_count++] = TraceStep{x, y, move}; }

 private:
  void Add(int x, int y, bool move) {
    if (m_count == kCapacity) Flush();
    m_steps[m_count++] = TraceStep{x, y, move};
  }
  static constexpr size_t kCapacity = 512;
  TraceOutput &m_out;
  TraceStep m_steps[kCapacity];
  size_t m_count = 0;
};

}  // namespace

// Draws each pixel column as a vertical bar from the highest to the lowest of its samples, joined
// to the bar before it by a short line at the level of that bar's last sample.
void DrawTraceColumns(const TraceSpan &span, TraceOutput &output) {
  StepBatch batch(output);
  const SpanLayout &layout = *span.layout;
  if (!layout.HasTable()) return;
  const VisibleSpan visible = FirstVisible(layout, span.bounds, span.xOffset, span.xEnd);
  const RecordRange records = RecordsOf(span, visible);
  if (!records.valid) return;
  const double tpp = layout.TicksPerPixel(), s = 1 / tpp;
  const double k = span.pixelsPerUnit, off = span.offset;
  const int top = span.bounds.top;
  auto y = [&](double v) { return TraceYInline(v, off, k, top); };
  // The rules as locals: the steps written below could otherwise alias them.
  const bool nanIsGap = span.rules.nanColumnIsGap, nanBreaks = span.rules.nanColumnBreaks,
             clampAfterTop = span.rules.partClampAfterTop;
  // The loop below announces just the records after the first, so the gap in front of the first
  // visible segment is announced here when the view is scrolled.
  if (int(visible.gap) != 0 && span.xOffset > 0)
    batch.RecordStart(int(visible.x) - layout.GapBefore(visible.first.segment),
                    visible.first.segment);

  // c is the column being filled, and x0 is the exact screen position of the record's first sample
  // read.
  int c = int(visible.x);
  double x0 = visible.x;
  // Limits that any ordinary value replaces; they mark a bar with no predecessor.
  float seedHigh = -FLT_MAX, seedLow = FLT_MAX;
  // True while the column before drew a bar; previousLast has a meaning just then.
  bool continuing = false;
  float previousLast = 0;
  for (DWORD r = records.first; r <= records.last; ++r) {
    if (r > records.first) {
      LONG segment = 0;
      const double X = GapStart(span, r, &segment);
      batch.RecordStart(int(X) + 1, segment);
      const int gap = layout.GapBefore(segment);
      // The column is whole but x0 keeps its fraction: X = 220.6 with a gap of 10 gives the mark
      // at 221, c = 231 and x0 = 230.6. The bar state is reset so that nothing joins across the
      // gap.
      c = int(X) + 1 + gap;
      x0 = X + gap;
      seedHigh = -FLT_MAX;
      seedLow = FLT_MAX;
      continuing = false;
    }
    // Later records lie further right, so the whole loop can end.
    if (c >= visible.lastColumn) break;
    RecordReader reader(span.Records(), span.rules.channelKind, span.channel, r,
                        r == records.first ? records.firstTick : 0);
    if (!reader.Valid()) continue;
    // Positions come from this total and not from adding up steps, so rounding errors do not pile
    // up along the record.
    LONGLONG consumed = 0;
    bool exhausted = false;
    while (c < visible.lastColumn && !exhausted) {
      {
        // Columns of a few finite samples, all read already, one after another: the rules
        // below reduce to this loop (limits of finite values combine in any order, and
        // such a column is always drawn).
        const float *run = nullptr;
        size_t avail = reader.Buffered(&run);
        size_t used = 0;
        for (; c < visible.lastColumn; ++c) {
          // Counts the samples up to the column's right edge, rounded to the nearest. With 2.5
          // ticks per pixel and x0 = c = 0, the first column gets int(3.0) = 3 samples; the next
          // starts at 1.2 and gets int(2.5) = 2, so two columns use exactly 5.
          const double want = (c + 1 - (x0 + double(consumed) * s)) * tpp + 0.5;
          const size_t n = want > 0 ? size_t(LONGLONG(want)) : 0;
          // Leaves to the general code below the columns without samples, those of 32 or more, and
          // those that reach past the buffer.
          if (n == 0 || n >= 32 || n > avail - used) break;
          const float *v = run + used;
          float h = -FLT_MAX, l = FLT_MAX, z = 0;
          for (size_t i = 0; i < n; ++i) {
            h = v[i] > h ? v[i] : h;
            l = v[i] < l ? v[i] : l;
            z += v[i] * 0.0f;  // NaN when a value is NaN or infinite
          }
          // NaN differs from 0, so this also leaves on a NaN or infinity. Neither used nor
          // consumed has moved yet, so the code below reads the same samples again.
          if (z != 0) break;
          used += n;
          consumed += LONGLONG(n);
          const float high = h > seedHigh ? h : seedHigh, low = l < seedLow ? l : seedLow;
          // T is the upper end on the screen for either sign of k, because with a negative k
          // larger values have smaller y.
          const int T = y(k < 0 ? high : low), B = y(k < 0 ? low : high);
          // Four is the most a column adds: two steps for the join and two for the bar.
          batch.Room(4);
          if (continuing) {
            const int yl = y(previousLast);
            batch.Put(c - 1, yl, true);
            batch.Put(c, yl, false);
          } else {
            batch.Put(c, T, true);
          }
          batch.Put(c, T, false);
          batch.Put(c, B, false);
          continuing = true;
          previousLast = v[n - 1];
          // The limits are swapped on purpose, so that the next bar reaches this one. After a bar
          // from 2 to 5, samples from 7 to 9 give high = max(9, 2) = 9 and low = min(7, 5) = 5,
          // and the two bars meet at 5.
          seedHigh = low;
          seedLow = high;
        }
        // Must come before the next Take, which would otherwise return the samples already drawn.
        reader.Skip(used);
        if (c >= visible.lastColumn) break;
      }
      const double x = x0 + double(consumed) * s;
      const double want = (c + 1 - x) * tpp + 0.5;
      const LONGLONG n = want > 0 ? LONGLONG(want) : 0;
      // The limits start from the seeds, so they cannot tell whether the column holds a number;
      // any does that.
      float high = seedHigh, low = seedLow, last = 0;
      bool any = false, sawNan = false;
      LONGLONG got = 0;
      // A column may need several runs, when it crosses the end of the buffer or is wider than
      // one.
      while (got < n) {
        const float *run = nullptr;
        const size_t m =
            reader.Take(size_t(std::min<LONGLONG>(n - got, LONGLONG(kRunLength))), &run);
        if (m == 0) {
          exhausted = true;
          break;
        }
        if (m < 32) {
          // Short runs cost more to dispatch than to fold: one pass in registers gives the
          // limits, the last number and whether a NaN came by.
          float h = high, l = low, lastNumber = last;
          bool number = any, nan = false;
          for (size_t i = 0; i < m; ++i) {
            const float v = run[i];
            // False just for NaN. The two comparisons below are false for NaN as well, so it
            // leaves the limits alone.
            const bool ok = v == v;
            h = v > h ? v : h;
            l = v < l ? v : l;
            lastNumber = ok ? v : lastNumber;
            number = number || ok;
            nan = nan || !ok;
          }
          high = h;
          low = l;
          last = lastNumber;
          any = number;
          if (nanIsGap) sawNan = sawNan || nan;
        } else {
          FoldColumn(run, m, &low, &high, &any);
          if (nanIsGap && !sawNan)
            for (size_t i = 0; i < m && !sawNan; ++i) sawNan = run[i] != run[i];
          // Searches backwards for the last number. In a run of nothing but NaN, last keeps its
          // value from the run before.
          for (size_t i = m; i-- > 0;)
            if (run[i] == run[i]) {
              last = run[i];
              break;
            }
        }
        got += LONGLONG(m);
      }
      consumed += got;
      if (exhausted) {
        // The record ended inside the column: what it holds so far, then the next record.
        if (got > 0 && any && !sawNan && Finite(high) && Finite(low)) {
          // The two forms round differently, because one adds top before cutting to int and the
          // other after: for -0.5 and a top of 10, yt gives int(9.5) = 9 and y gives 0 + 10 = 10.
          if (clampAfterTop) {
            auto yt = [&](double v) {
              return int(std::clamp((v + off) * k + top, -16000.0, 16000.0));
            };
            batch.MoveTo(c, yt(low));
            batch.LineTo(c + 1, yt(high));
          } else {
            batch.MoveTo(c, y(low));
            batch.LineTo(c + 1, y(high));
          }
        }
        break;
      }
      const bool fresh = seedHigh == -FLT_MAX && seedLow == FLT_MAX;
      // A column without numbers is a gap if the rules say so or if there is no bar to carry on.
      // Otherwise it repeats the range of the previous bar, which the seeds still hold.
      const bool empty = !any && (nanBreaks || fresh);
      if (empty || sawNan || !Finite(high) || !Finite(low)) {
        // A gap in the data: nothing drawn, the next bar starts afresh.
        continuing = false;
        seedHigh = -FLT_MAX;
        seedLow = FLT_MAX;
      } else {
        // Keeps the joining line at its level across a column without numbers.
        if (!any) last = previousLast;
        const int T = y(k < 0 ? high : low), B = y(k < 0 ? low : high);
        if (continuing) {
          const int yl = y(previousLast);
          batch.MoveTo(c - 1, yl);
          batch.LineTo(c, yl);
        } else {
          batch.MoveTo(c, T);
        }
        batch.LineTo(c, T);
        batch.LineTo(c, B);
        continuing = true;
        previousLast = last;
        seedHigh = low;
        seedLow = high;
      }
      ++c;
    }
  }
}

// Places each sample at its own x and joins neighbours, or, with points set, draws each as a dot.
// A value that is not finite lifts the pen, so the line breaks there.
void DrawTraceLines(const TraceSpan &span, bool points, TraceOutput &output) {
  StepBatch batch(output);
  const SpanLayout &layout = *span.layout;
  if (!layout.HasTable()) return;
  const VisibleSpan visible = FirstVisible(layout, span.bounds, span.xOffset, span.xEnd);
  const RecordRange records = RecordsOf(span, visible);
  if (!records.valid) return;
  const double s = 1 / layout.TicksPerPixel();
  const double k = span.pixelsPerUnit, off = span.offset;
  const int top = span.bounds.top;
  // Adds top before the limit and the cut to int, unlike TraceYInline, so the two can differ by a
  // pixel.
  auto y = [&](double v) { return int(std::clamp((v + off) * k + top, -16000.0, 16000.0)); };
  if (int(visible.gap) != 0 && span.xOffset > 0)
    batch.RecordStart(int(visible.x) - layout.GapBefore(visible.first.segment),
                    visible.first.segment);
  bool penUp = true;
  double x0 = visible.x;
  for (DWORD r = records.first; r <= records.last; ++r) {
    if (r > records.first) {
      LONG segment = 0;
      const double X = GapStart(span, r, &segment);
      if (segment != visible.first.segment) {
        batch.RecordStart(int(X), segment);
        x0 = X + layout.GapBefore(segment);
        // The first value after the gap must start with a move, or a line would cross the gap.
        penUp = true;
      }
    }
    RecordReader reader(span.Records(), span.rules.channelKind, span.channel, r,
                        r == records.first ? records.firstTick : 0);
    if (!reader.Valid()) continue;
    // Runs on over all runs of the record, while j starts again with each of them.
    LONGLONG i = 0;
    const float *run = nullptr;
    for (size_t m; (m = reader.Take(kRunLength, &run)) != 0;) {
      for (size_t j = 0; j < m; ++j, ++i) {
        const double x = x0 + double(i) * s;
        const float v = run[j];
        if (!Finite(v)) {
          penUp = true;
        } else if (points) {
          batch.MoveTo(int(x), y(v));
          // GDI leaves out the end point of a line, so one pixel further down is needed for a dot
          // to appear.
          batch.LineTo(int(x), y(v) + 1);
        } else if (penUp) {
          batch.MoveTo(int(x), y(v));
          penUp = false;
        } else {
          batch.LineTo(int(x), y(v));
        }
        // Tested after drawing, so that the last line still reaches the right edge; the batch
        // flushes as it goes out of scope.
        if (x >= visible.lastColumn) return;
      }
    }
  }
}

// ---- ChannelData -------------------------------------------------------------------------

void DCTraceOutput::MoveTo(int x, int y) { MoveToEx(m_dc, x, y, nullptr); }
void DCTraceOutput::LineTo(int x, int y) { ::LineTo(m_dc, x, y); }
void DCTraceOutput::Steps(const TraceStep *steps, size_t count) {
  for (size_t i = 0; i < count; ++i)
    steps[i].move ? (void)MoveToEx(m_dc, steps[i].x, steps[i].y, nullptr)
                  : (void)::LineTo(m_dc, steps[i].x, steps[i].y);
}
void DCTraceOutput::RecordStart(int x, LONG segment) {
  POINT at{};
  // Moves just to learn the current position. The mark draws lines of its own, and the trace must
  // go on from where it was.
  MoveToEx(m_dc, 0, 0, &at);
  if (m_mark) m_mark(m_dc, x, segment);
  MoveToEx(m_dc, at.x, at.y, nullptr);
}

// The view position and the settings may be null. A negative channel takes its entry from channel
// 0, while the channel field keeps the value given. The graticule is built from the data member,
// so data has to be declared before it.
ChannelData::ChannelData(FloatingViewPos *vp, int channel, ItfTrevoDisplaySettings *settings)
    : ViewPosDependentObject(vp),
      displaySettings(settings),
      data(vp ? vp->Data() : nullptr),
      channelEntry(settings ? &settings->ChannelInfo(UINT(std::max(channel, 0))) : nullptr),
      graticule(vp, data, settings, channel),
      channel(channel) {}

void ChannelData::SetBounds(const RECT &rect) {
  TrevoDrawingObj::SetBounds(rect);
  // Passes on the bounds as the base class stored them, not the argument.
  graticule.SetBounds(bounds);
}

// Borrows the layout and the data, so a span must not outlive them. Rules other than the channel
// kind keep their defaults.
TraceSpan ChannelData::Span() const {
  TraceSpan span;
  span.layout = viewPos;
  span.data = data;
  span.channel = channel;
  span.pixelsPerUnit = pixelsPerUnit;
  span.offset = offset;
  span.bounds = bounds;
  span.xOffset = xOffset;
  span.xEnd = xEnd;
  span.rules.channelKind = channelKind;
  return span;
}

int TracePenWidth(int w, HDC dc, HDC attr) {
  const bool raster = attr == dc && (GetDeviceCaps(attr, TECHNOLOGY) & 1) != 0;
  // Width 0 asks GDI for a line one pixel wide whatever the scaling.
  if (raster && w < 2) return 0;
  // Scales from 96 dpi and never below 1: width 2 becomes 3 at 144 dpi and stays 2 at 72.
  return int(w * std::max(GetDeviceCaps(attr, LOGPIXELSX) / 96.0, 1.0));
}

// Goes through a path because its points are in logical units, while a clip region would be taken
// in device units. RGN_COPY replaces the clip that was there.
void ClipToRect(HDC dc, const RECT &r) {
  BeginPath(dc);
  MoveToEx(dc, r.left, r.top, nullptr);
  ::LineTo(dc, r.right, r.top);
  ::LineTo(dc, r.right, r.bottom);
  ::LineTo(dc, r.left, r.bottom);
  CloseFigure(dc);
  EndPath(dc);
  SelectClipPath(dc, RGN_COPY);
}

int ChannelData::PenWidth(HDC dc, HDC attr) const {
  return TracePenWidth(channelEntry ? int(channelEntry->style) : 1, dc, attr);
}

// The order decides what covers what: the grid first, then the trace, then the comments, all
// within the same clip.
void ChannelData::Draw(owl::TDC &tdc, DWORD) {
  if (!viewPos || !viewPos->HasTable() || !data || !channelEntry) return;
  HDC dc = tdc.GetHDC();
  const int width = PenWidth(dc, tdc.GetAttributeHDC());
  ClipToRect(dc, bounds);
  if (displaySettings && displaySettings->GraticuleShown() && drawGraticule) {
    graticule.pixelsPerUnit = pixelsPerUnit;
    // A value is drawn at (value + offset) * pixelsPerUnit, so the one that falls on the top edge
    // is -offset.
    graticule.originValue = -offset;
    graticule.channel = SHORT(channel);
    graticule.channelKind = channelKind;
    graticule.DrawGrid(dc, xOffset, xEnd);
  }
  HPEN pen = CreatePen(PS_SOLID, width, channelEntry->colour);
  HGDIOBJ old = SelectObject(dc, pen);
  DCTraceOutput out(dc, [this](HDC d, int x, LONG segment) { DrawRecordStart(d, x, segment); });
  const bool points = channelEntry->DrawFlag() == 0;
  // With one tick per pixel or fewer there is nothing to fold into a column, so the samples are
  // joined directly.
  if (viewPos->TicksPerPixel() <= 1 || points)
    DrawLines(points, out);
  else
    DrawPerPixel(out);
  ChannelCommentsOverlay overlay(viewPos, data, displaySettings, channel);
  overlay.SetBounds(bounds);
  overlay.xOffset = xOffset;
  overlay.xEnd = xEnd;
  overlay.currentComment = currentComment;
  overlay.labelOtherChannels = labelOtherChannels;
  overlay.include = true;
  overlay.source = commentSource;
  overlay.Draw(tdc, 0);
  // Removes the clip altogether, including one that was set before this call.
  SelectClipRgn(dc, nullptr);
  // The pen has to leave the device context before it can be deleted.
  SelectObject(dc, old);
  DeleteObject(pen);
}

// Paints a scale in the gap if the channel's bit is set in the block's mask of changed units, and
// a plain line if not. Either can be switched off.
void DrawGapMark(HDC dc, int x, const GapMark &m) {
  ZEL::Bitset set;
  const HRESULT after = m.data ? m.data->QueryChangedUnitsMask(0, m.block, &set) : E_POINTER;
  // Asks for S_OK exactly, so another success code such as S_FALSE counts as no.
  const bool afterFirst = after == S_OK;
  const RECT &bounds = m.bounds;
  if (!set.GetBit(ULONG(m.channel))) {
    if (!m.lines) return;
    const int w = m.lineWidth;
    bool empty = set.Fill() == 0;
    for (ULONG i = 0; empty && i < set.WordCount(); ++i) empty = set.Word(i) == 0;
    // With no bit set for any channel the line sits near the start of a narrow gap, otherwise near
    // the end of a wide one. For a width of 3, a narrow inset of 2 gives 2 + 1 = 3, and a wide gap
    // of 60 with an inset of 4 gives 60 - 1 - 4 = 55.
    const int at =
        empty ? m.narrowInset + w / 2 : (afterFirst ? m.wideGap : 0) - w / 2 - m.wideInset;
    HPEN pen = CreatePen(PS_SOLID, w, RGB(0, 0, 0));
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, x + at, bounds.top, nullptr);
    ::LineTo(dc, x + at, bounds.bottom);
    SelectObject(dc, old);
    DeleteObject(pen);
    return;
  }
  if (!m.scales) return;
  UnitConvHandle units;
  IUnitsConversion *conversion = nullptr;
  // If this fails, units stays empty and the scale is set up with that.
  if (m.data->GetUnitsConversion(0, m.block, DWORD(m.channel), &conversion) == S_OK && conversion)
    units.Adopt(conversion);
  const int height = bounds.bottom - bounds.top;
  const int G = afterFirst ? m.wideGap : 0;
  TrevoScale scale;
  scale.SetFromChannel(m.pixelsPerUnit, -m.offset, units, height);
  // A stock pen needs no deletion. The line takes the last column of the gap: x = 221 and G = 60
  // give 280, where the scale is placed too.
  HGDIOBJ old = SelectObject(dc, GetStockObject(BLACK_PEN));
  MoveToEx(dc, x + G - 1, bounds.top, nullptr);
  ::LineTo(dc, x + G - 1, bounds.bottom);
  SelectObject(dc, old);
  scale.CreateFonts(dc);
  scale.SetSize(G, height);
  scale.SetPixelGeometry(m.pixelsPerUnit, -m.offset, height, 1);
  scale.x = x + G - 1;
  scale.y = bounds.top;
  scale.Draw(dc, nullptr, false);
}

// Reached from Draw through the output's callback. Draw has returned by then if there is no view
// position, so vp is used without a check.
void ChannelData::DrawRecordStart(HDC dc, int x, LONG segment) {
  FloatingViewPos *vp = ViewPos();
  GapMark m;
  m.data = data;
  m.block = DWORD(segment);
  m.channel = channel;
  m.bounds = bounds;
  m.pixelsPerUnit = pixelsPerUnit;
  m.offset = offset;
  m.lineWidth = vp->boundaryLineWidth;
  m.narrowInset = vp->narrowInset;
  m.wideInset = vp->wideInset;
  m.wideGap = vp->wideGap;
  m.lines = displaySettings && displaySettings->LinesBetweenBlocks();
  m.scales = showRecordScales;
  DrawGapMark(dc, x, m);
}

}  // namespace TrevoDraw

// The trace of one channel: one min-to-max bar per pixel column when several samples share a
// pixel, a poly-line or dots when they are a pixel or more apart, and the marks in the gaps
// where records begin (a boundary line, or the channel's amplitude scale).
//
// Threads: GUI thread only. The view position, display settings and data outlive the trace.
#pragma once

#include <cstdint>
#include <functional>

#include "data/recording/trevomemdata.h"
#include "data/settings/displayinfo.h"
#include "views/drawing/commentsoverlay.h"
#include "views/drawing/drawingobj.h"
#include "views/drawing/graticule.h"
#include "views/drawing/viewpos.h"

namespace TrevoDraw {

// Where the trace of a screen view and its printout twin differ.
struct TraceRules {
  // A column holding only NaN samples draws nothing and breaks the line (else it repeats the
  // previous column's span).
  bool nanColumnBreaks = true;
  // Any NaN in a column makes the column a gap (else NaN samples are passed over).
  bool nanColumnIsGap = false;
  // The part-column at a record's end clamps its y after adding the top (else before).
  bool partClampAfterTop = false;
  DWORD channelKind = kChannelKindAuto;
};

// One pen step of a trace: a move to, or a line to, (x, y).
struct TraceStep {
  int x;
  int y;
  bool move;
};

// What the column loop draws into, so that it can be checked without a device. The loops
// hand their steps over in batches, in drawing order; a gap mark comes after every step
// before it.
class TraceOutput {
 public:
  virtual void MoveTo(int x, int y) = 0;
  virtual void LineTo(int x, int y) = 0;
  // The mark in a record's gap, at x for the record's first segment.
  virtual void RecordStart(int x, LONG segment) = 0;
  // A batch of steps; the default makes one MoveTo or LineTo of each.
  virtual void Steps(const TraceStep *steps, size_t count);

 protected:
  ~TraceOutput() = default;
};

// Trace output straight to a device context; the gap marks go to mark (the current point
// kept across it).
class DCTraceOutput final : public TraceOutput {
 public:
  using Mark = std::function<void(HDC dc, int x, LONG segment)>;
  DCTraceOutput(HDC dc, Mark mark) : m_dc(dc), m_mark(std::move(mark)) {}
  void MoveTo(int x, int y) override;
  void LineTo(int x, int y) override;
  void RecordStart(int x, LONG segment) override;
  void Steps(const TraceStep *steps, size_t count) override;

 private:
  HDC m_dc;
  Mark m_mark;
};

// The samples, scaling and span of one trace draw.
struct TraceSpan {
  const SpanLayout *layout = nullptr;
  ZELData::TrevoMemData *data = nullptr;
  IRecordData *records = nullptr;  // the values; null: data's
  int channel = 0;
  double pixelsPerUnit = 1;
  double offset = 0;
  RECT bounds{};
  int xOffset = 0;
  int xEnd = -1;
  TraceRules rules;

  IRecordData *Records() const { return records ? records : data; }
};

// The pen width of a trace of lineWidth on dc (attribute DC attr): a cosmetic pen for a
// width of 1 on a raster display or metafile drawn directly, else the width scaled by the
// resolution over 96 dpi.
int TracePenWidth(int lineWidth, HDC dc, HDC attr);
// Selects a rectangular clip path of rect into dc.
void ClipToRect(HDC dc, const RECT &rect);

// The mark at the start of a record's gap: a separator line, or, where the channel's units
// conversion changed, an axis and the channel's amplitude scale in the gap.
struct GapMark {
  ITrevoData2 *data = nullptr;
  DWORD block = 0;  // the record's first block
  int channel = 0;
  RECT bounds{};
  double pixelsPerUnit = 1;
  double offset = 0;
  int lineWidth = 0;
  int narrowInset = 0;
  int wideInset = 0;
  int wideGap = 0;
  bool lines = true;   // separators drawn
  bool scales = true;  // scales drawn
};
void DrawGapMark(HDC dc, int x, const GapMark &mark);

// y of a value: (v + offset) x k clamped to +-16000, plus top.
int TraceY(double value, double offset, double k, int top);

// The per-pixel columns and the line mode over the records of the span.
void DrawTraceColumns(const TraceSpan &span, TraceOutput &out);
void DrawTraceLines(const TraceSpan &span, bool points, TraceOutput &out);

class ChannelData : public ViewPosDependentObject, public TrevoDrawingObj {
 public:
  ChannelData(FloatingViewPos *viewPos, int channel, ItfTrevoDisplaySettings *settings);

  void SetBounds(const RECT &rect) override;
  void Draw(owl::TDC &dc, DWORD flags) override;
  void DrawRecordStart(HDC dc, int x, LONG segment);
  // The two trace modes over the trace's span: one min-to-max bar per pixel column, or a
  // poly-line (dots when points is set).
  void DrawPerPixel(TraceOutput &out) const { DrawTraceColumns(Span(), out); }
  void DrawLines(bool points, TraceOutput &out) const { DrawTraceLines(Span(), points, out); }

  // The pen width the trace draws with on dc (attribute DC attr).
  int PenWidth(HDC dc, HDC attr) const;
  FloatingViewPos *ViewPos() const { return static_cast<FloatingViewPos *>(viewPos); }
  TraceSpan Span() const;

  double pixelsPerUnit = 1;
  double offset = 0;
  CComPtr<ITrevoComment> currentComment;
  CommentSource *commentSource = nullptr;  // null: the blocks' stored comments
  DWORD channelKind = kChannelKindAuto;
  ItfTrevoDisplaySettings *displaySettings;
  ZELData::TrevoMemData *data;
  // The entry drawing reads (line width, colour, join flag); a face points it at its own.
  ChannelDisplayInfo *channelEntry;
  DataGraticle graticule;
  int xOffset = 0;
  int xEnd = -1;
  int channel;
  bool showRecordScales = true;
  bool drawGraticule = true;
  bool labelOtherChannels = true;
};

}  // namespace TrevoDraw

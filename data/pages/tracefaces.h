// The faces of the page-mode pixel map that page views of extensions use: IZELSetVimbeTraces
// (the view's commands on the traces shown) and IZELVimbeDataPixMap (which traces to draw, in
// which order, where their data lies and how columns map to ticks). The map also answers
// IRecordDataPixMap (the x axis), IRecordData (the shown traces as records: a record index is
// a display index) and ICommentContainer. Identifiers and slot orders are fixed.
//
// Trace ids are page ids: page in the low half, sub-page in the high half (-1 the whole page);
// all ones names none. Display indices: [0, before) neighbours before the current trace,
// [before, before + after) those after it, then the stored traces (sorted by page, then
// sub-page). Columns count from the left end of the x axis, seconds-before ahead of the
// trigger; spc is seconds per column.
#pragma once

#include "data/pages/pagenames.h"
#include "platform/com/com.h"

struct IRecordData;
struct IZELPageData;
class UnitConvRep;

namespace VimbeData {

// A trace id is a page id.
using TraceId = ZELData::PageId;
inline constexpr TraceId kNoTrace = ZELData::kNoPage;
using ZELData::MakePageId;
using ZELData::PageOf;
using ZELData::SubPageOf;

// Stored flag bits, and the display bits QueryTraceFlags adds.
inline constexpr DWORD kTraceCurrent = 0x1;
inline constexpr DWORD kTraceSelected = 0x2;
inline constexpr DWORD kTraceKept = 0x4;
inline constexpr DWORD kTraceAdded = 0x8;
inline constexpr DWORD kTraceAveraged = 0x20;
inline constexpr DWORD kTraceInWindow = 0x100;
inline constexpr DWORD kTraceRunFirst = 0x200;
inline constexpr DWORD kTraceRunLast = 0x400;
inline constexpr DWORD kTraceBetweenPages = 0x10000;

// The display index that names the current trace where an operation allows it.
inline constexpr LONG kCurrentTraceIndex = 0x7FFFFFFF;

struct TraceInfo {
  LONG page = -1;
  LONG subPage = -1;
  DWORD flags = 0;
  DWORD record = 0xFFFFFFFFu;
  TraceId Id() const { return MakePageId(page, subPage); }
};
static_assert(sizeof(TraceInfo) == 16);

// The time description of a trace's record: start time and origin (as its record info has
// them), then the page data's largest extent before the trigger.
struct TraceStartTime {
  double startTime;
  double startTimeSecond;
  double dataOrigin;
  double largestBefore;
};

}  // namespace VimbeData

QV_DEFINE_IID(IZELSetVimbeTraces, "{DBA2084D-C9A1-4895-8517-C0DADFBA0DB2}");
struct DECLSPEC_NOVTABLE IZELSetVimbeTraces : public IUnknown {
  // The display flags; E_INVALIDARG when the id is not stored (the flags still given).
  STDMETHOD(QueryTraceFlags)(ULONGLONG id, DWORD *flags) PURE;
  // Options: 0x1 keeps the neighbour window, 0x2 moves it along, 0x4 with (-1, -1) empties
  // the set (without it (-1, -1) is the last page). S_FALSE without pages.
  STDMETHOD(SetCurrentTrace)(ULONGLONG id, DWORD options) PURE;
  // E_FAIL for the current trace without the current flag.
  STDMETHOD(SetTraceShown)(ULONGLONG id, SHORT show, DWORD flags) PURE;
  // move: 0 first, 1 previous, 2 same, 3 next, 4 last. S_FALSE when the current stays.
  STDMETHOD(MoveCurrentTrace)(LONG move, DWORD options) PURE;
  STDMETHOD(SetOverlayCount)(LONG size) PURE;
  STDMETHOD(KeepAllTraces)() PURE;
  STDMETHOD(ReleaseKeptTraces)() PURE;
  // 0x40000000: something to keep; 0x80000000: something kept.
  STDMETHOD(GetKeepState)(DWORD *state) PURE;
  // Whether the trace walk includes every shown trace or only the current.
  STDMETHOD(SetShowOverlays)(SHORT on) PURE;
};

QV_DEFINE_IID(IZELVimbeDataPixMap, "{9BC31240-8993-40B9-B4A2-6D23DC5B68B5}");
struct DECLSPEC_NOVTABLE IZELVimbeDataPixMap : public IUnknown {
  STDMETHOD(SetSecondsPerColumn)(double spc) PURE;
  STDMETHOD(GetSecondsPerColumn)(double *spc) PURE;
  // The walk over the traces to draw: kind 0 every shown trace with the current last (on
  // top), 0x80000000 the background ones only, 0x40000000 the latest, current and selected.
  // *index -1 ends it (S_FALSE). The source (optional) is counted; *record is its record.
  STDMETHOD(GetFirstTrace)
  (DWORD kind, LONG *index, DWORD *drawFlags, LONG *record, IRecordData **source) PURE;
  STDMETHOD(GetNextTrace)
  (DWORD kind, LONG *index, DWORD *drawFlags, LONG *record, IRecordData **source) PURE;
  // The data that holds the trace and its record; E_FAIL (record -1) for no trace.
  STDMETHOD(GetTraceSource)(DWORD kind, LONG index, LONG *record, IRecordData **source) PURE;
  STDMETHOD(GetCurrentTracePixelRange)(LONG column, LONG position[2], LONG *count) PURE;
  STDMETHOD(GetTraceStartTime)
  (LONG count, LONG index, VimbeData::TraceStartTime *time, double *spc, double *span) PURE;
  // position: low half the tick, high half the f32 fraction.
  STDMETHOD(GetTraceTriggerPosition)(LONG index, ULONGLONG *position) PURE;
  STDMETHOD(GetCurrentTraceIndex)(LONG *index) PURE;
  STDMETHOD(IsTraceRunContiguous)(SHORT *contiguous) PURE;
  STDMETHOD(GetTraceInfoAt)(LONG index, VimbeData::TraceInfo *info) PURE;
  // index -2: the current trace.
  STDMETHOD(GetTraceDrawFlags)(LONG index, DWORD *flags) PURE;
  STDMETHOD(Reserved0)(LONG *value) PURE;
  STDMETHOD(GetPixelExtent)(LONG *columns, double *seconds) PURE;
  // *clamped (optional): the column lay outside the trace's data.
  STDMETHOD(PixelToTracePosition)
  (DWORD kind, LONG index, double column, LONG *truncated, LONG *record, double *tick,
   SHORT *clamped) PURE;
  // position: {index, column}.
  STDMETHOD(GetTracePixelRange)(LONG index, LONG column, LONG position[2], LONG *count) PURE;
  STDMETHOD(UpdateCurrentExtent)(LONG *columns, LONG *allColumns, DWORD *state) PURE;
  STDMETHOD(PixelRangeToTicks)
  (DWORD kind, LONG firstColumn, LONG lastColumn, LONG index, LONG *firstTick, LONG *lastTick) PURE;
  STDMETHOD(TickRangeToPixels)
  (DWORD kind, ULONGLONG first, ULONGLONG last, LONG index, LONG *firstColumn,
   LONG *lastColumn) PURE;
  // The gap NaN and S_FALSE outside the trace's data. snapped and conversion are optional.
  STDMETHOD(GetValueAtPixel)
  (DWORD kind, LONG channel, LONG index, double column, double *value, double *snapped,
   UnitConvRep **conversion) PURE;
  STDMETHOD(GetStackOffset)
  (LONG index, double spacing, double angle, LONG *distance, LONG *dx, LONG *dy) PURE;
  STDMETHOD(GetNumTraces)(LONG *count) PURE;
  STDMETHOD(GetPageData)(IZELPageData **out) PURE;
};

/*
 * Lets extension views lay out, draw and query recordings through COM faces. The Create functions
 * find the program's own object behind an incoming IUnknown and build a face over it. Positions
 * cross the interfaces packed in 64 bits and are unpacked to a segment and a tick before use. The
 * view position converts between these and layout pixels, and the channel and time-scale faces
 * apply their scroll offset on top of it. In those two, DrawInRect paints nothing: it stores the
 * rectangle that a later Draw needs.
 */
#include "views/drawing/faces.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "controls/scales/scale.h"
#include "controls/ui/dialoggeometry.h"
#include "controls/ui/metricfont.h"

namespace TrevoDraw {

namespace {

// Orders by segment first, so segment 1, tick 900 comes before segment 2, tick 0.
bool Before(SegPos a, SegPos b) {
  return a.segment < b.segment || (a.segment == b.segment && a.tick < b.tick);
}

}  // namespace

FloatingViewPos *ViewPosOf(IUnknown *face) {
  if (!face) return nullptr;
  IViewPosIdentity *identity = nullptr;
  if (FAILED(face->QueryInterface(IID_IViewPosIdentity, reinterpret_cast<void **>(&identity))) ||
      !identity)
    return nullptr;
  // The reference taken by QueryInterface is dropped before returning, so the result is good only
  // while someone else keeps the face alive.
  FloatingViewPos *vp = identity->ViewPosition();
  identity->Release();
  return vp;
}

ZELData::TrevoMemData *DataOf(IUnknown *data) {
  ZELData::IMemDataIdentity *identity = nullptr;
  if (!data ||
      FAILED(data->QueryInterface(ZELData::IID_IMemDataIdentity,
                                  reinterpret_cast<void **>(&identity))) ||
      !identity)
    return nullptr;
  ZELData::TrevoMemData *mem = identity->MemData();
  identity->Release();
  return mem;
}

HRESULT CreateViewPos(IUnknown *data, HDC dc, IViewPosInformation **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // The output is already null at this point, so a refused object leaves the caller nothing to
  // release.
  ZELData::TrevoMemData *mem = DataOf(data);
  if (!mem) return E_INVALIDARG;
  auto *face = new COMViewPos(mem, dc);
  face->AddRef();
  *out = face;
  return S_OK;
}

// Above any channel a recording can have; bounds the face's settings.
constexpr int kMaxFaceChannel = 0x10000;

HRESULT CreateChannelData(IUnknown *viewPos, int channel, IChannelData **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  FloatingViewPos *vp = ViewPosOf(viewPos);
  // The channel is checked before construction because the face sizes its settings by channel + 1;
  // 0xFFFF is the highest one accepted.
  if (!vp || channel < 0 || channel >= kMaxFaceChannel) return E_INVALIDARG;
  auto *face = new COMChannelData(vp, channel);
  face->AddRef();
  *out = face;
  return S_OK;
}

HRESULT CreateTimeScale(IUnknown *viewPos, ITrevoTimeScale **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  FloatingViewPos *vp = ViewPosOf(viewPos);
  if (!vp) return E_INVALIDARG;
  auto *face = new COMTimeScale(vp);
  face->AddRef();
  *out = face;
  return S_OK;
}

HRESULT GetTimeScaleMetrics(HDC dc, TimeScaleMetrics *metrics) {
  if (!metrics) return E_POINTER;
  const int size = metrics->size;
  if (size < 8) return S_OK;
  // Measured into a full local record, because the caller's may be shorter than the structure and
  // could not be filled in place.
  TimeScaleMetrics measured;
  measured.Measure(dc);
  // The size counts from the start of the record, so a size of 12 copies four bytes, those at
  // offsets 8 to 11.
  const size_t n = std::min(size_t(size), sizeof(TimeScaleMetrics));
  std::memcpy(reinterpret_cast<char *>(metrics) + 8, reinterpret_cast<const char *>(&measured) + 8,
              n - 8);
  return S_OK;
}

// ---- COMViewPos ----------------------------------------------------------------------------

COMViewPos::COMViewPos(ZELData::TrevoMemData *data, HDC dc) : FloatingViewPos(data, dc) {}

STDMETHODIMP COMViewPos::QueryInterface(REFIID iid, void **object) {
  return qv::QueryInterfaceList<IViewPosInformation, IViewPosIdentity>(this, iid, object);
}

STDMETHODIMP_(ULONG) COMViewPos::AddRef() { return m_refs.AddRef(); }

STDMETHODIMP_(ULONG) COMViewPos::Release() { return m_refs.Release(this); }

STDMETHODIMP COMViewPos::SetRange(ULONGLONG start, ULONGLONG end, BOOL fit) {
  // A nonzero BOOL counts as true, whatever its value.
  return FloatingViewPos::SetRange(UnpackSegPos(start), UnpackSegPos(end), fit != 0);
}

STDMETHODIMP COMViewPos::GetRange(ULONGLONG *start, ULONGLONG *end) {
  if (!start || !end) return E_POINTER;
  *start = PackSegPos(Start());
  *end = PackSegPos(End());
  return S_OK;
}

STDMETHODIMP COMViewPos::SetTicksPerPixel(double tpp) {
  // Qualified because the bare name is this override, which would call itself without end. The
  // same holds for FitToWidth and GetWidth.
  return FloatingViewPos::SetTicksPerPixel(tpp);
}

STDMETHODIMP COMViewPos::FitToWidth(int width) { return FloatingViewPos::FitToWidth(width); }

STDMETHODIMP COMViewPos::GetTicksPerPixel(double *tpp) {
  if (!tpp) return E_POINTER;
  *tpp = TicksPerPixel();
  return S_OK;
}

STDMETHODIMP COMViewPos::GetWidth(int *width) {
  if (!width) return E_POINTER;
  *width = FloatingViewPos::GetWidth();
  return S_OK;
}

STDMETHODIMP COMViewPos::PositionToPixel(ULONGLONG position, double *x) {
  if (!x) return E_POINTER;
  *x = 0;
  const SegPos p = UnpackSegPos(position);
  // Just the segment is checked: a tick before the start or past the end, but inside the first or
  // last segment, is still passed to the layout. PositionToPixelAndValue compares ticks too.
  if (!HasTable() || p.segment < Start().segment || p.segment > End().segment) return E_FAIL;
  *x = FloatingViewPos::PositionToPixel(p);
  return S_OK;
}

STDMETHODIMP COMViewPos::PositionToPixelAndValue(int channel, ULONGLONG position, DWORD kind,
                                                 double *x, double *value) {
  if (!x || !value) return E_POINTER;
  *x = 0;
  *value = 0;
  const SegPos p = UnpackSegPos(position);
  // Both ends of the range are accepted. Outside it the answer is S_FALSE with x and value left at
  // 0.
  if (!HasTable() || Before(p, Start()) || Before(End(), p)) return S_FALSE;
  *x = FloatingViewPos::PositionToPixel(p);
  ITrevoData2 *td = Data();
  // S_FALSE from here means that no value was read, but x is already set and can be used.
  return td && td->GetValueAt(kind, position, DWORD(channel), 0, value) == S_OK ? S_OK : S_FALSE;
}

STDMETHODIMP COMViewPos::PixelToValue(int channel, int *x, DWORD kind, ULONGLONG *position,
                                      double *value) {
  if (!x || !position || !value) return E_POINTER;
  *position = PackSegPos(SegPos{});
  *value = 0;
  const SegPos p = SnapPixel(*x);
  if (!p.Valid()) return S_FALSE;
  *position = PackSegPos(p);
  // The end of the range has a position but no value to read, so it returns S_FALSE with the
  // position filled in.
  if (!Before(p, End())) return S_FALSE;
  ITrevoData2 *td = Data();
  return td && td->GetValueAt(kind, *position, DWORD(channel), 0, value) == S_OK ? S_OK : S_FALSE;
}

STDMETHODIMP COMViewPos::PixelToPosition(int *x, ULONGLONG *position) {
  if (!x || !position) return E_POINTER;
  *position = PackSegPos(SegPos{});
  // Only the right side is tested here. A negative x goes on to SnapPixel, while
  // PixelToPositionAndGap refuses it.
  if (*x > FloatingViewPos::GetWidth()) return E_FAIL;
  const SegPos p = SnapPixel(*x);
  if (!p.Valid()) return E_FAIL;
  *position = PackSegPos(p);
  return S_OK;
}

STDMETHODIMP COMViewPos::PixelToPositionAndGap(int x, ULONGLONG *position, int *gap) {
  if (!position || !gap) return E_POINTER;
  *position = PackSegPos(SegPos{});
  *gap = 0;
  if (x < 0 || x > FloatingViewPos::GetWidth()) return E_FAIL;
  const PixelPlace place = FloatingViewPos::PixelToPosition(x);
  if (!place.position.Valid()) return E_FAIL;
  *position = PackSegPos(place.position);
  *gap = int(place.gap);
  return S_OK;
}

// ---- COMChannelData ------------------------------------------------------------------------

// The face's settings hold entries up to its channel, so that any channel can be drawn.
COMChannelData::COMChannelData(FloatingViewPos *vp, int channel)
    : TrevoDisplayInfo(std::max<DWORD>(64, DWORD(std::max(channel, 0)) + 1)),
      ChannelDisplayInfo(UINT(std::max(channel, 0))),
      ChannelData(vp, channel, this) {
  // The face's own entry is the one drawing reads.
  channelEntry = static_cast<ChannelDisplayInfo *>(this);
}

STDMETHODIMP COMChannelData::QueryInterface(REFIID iid, void **object) {
  return qv::QueryInterfaceList<IChannelData, qv::Via<ITrevoDrawingObj2, ChannelData>>(this, iid,
                                                                                        object);
}

STDMETHODIMP_(ULONG) COMChannelData::AddRef() { return m_refs.AddRef(); }

STDMETHODIMP_(ULONG) COMChannelData::Release() { return m_refs.Release(this); }

STDMETHODIMP COMChannelData::DrawInRect(HDC, const RECT *rect) {
  if (!rect) return E_POINTER;
  // Taken from the caller's rectangle, not from bounds, because bounds are stored at least one
  // pixel high. With top and bottom both 50 this is 0, and Draw can still tell that the rectangle
  // was empty.
  m_rectHeight = rect->bottom - rect->top;
  ChannelData::SetBounds(*rect);
  return S_OK;
}

STDMETHODIMP COMChannelData::SetXOffset(int offset) {
  xOffset = offset;
  return S_OK;
}

STDMETHODIMP COMChannelData::Draw(HDC dc, DWORD flag) {
  if (!dc) return E_POINTER;
  // The height starts at 0, so Draw also fails until DrawInRect has supplied a rectangle.
  if (m_rectHeight < 1) return E_FAIL;
  // Without a printer the wrapper makes no preview DC, and the trace is painted straight on dc.
  return DrawWithFlags(dc, nullptr, flag);
}

STDMETHODIMP COMChannelData::SetDisplay(const ChannelDataDisplay *d) {
  if (!d) return E_POINTER;
  // Tested before the first assignment, so a refused record leaves the settings as they were.
  if (d->channel < 0) return E_INVALIDARG;
  channel = d->channel;
  graticule.channel = SHORT(d->channel);
  colour = d->entryValue;
  graticuleColour = d->graticuleColour;
  graticuleStyle = d->graticuleStyle;
  style = d->lineWidth;
  channelKind = d->channelKind;
  // The sense is reversed: a nonzero points field clears drawFlag.
  drawFlag = d->points ? 0 : 1;
  // Only the top two bits of commentFlags are replaced, here and in the next statement; the rest
  // keep their values.
  commentFlags = d->showComments ? commentFlags | 0x80000000u : commentFlags & ~0x80000000u;
  commentFlags = d->commentLines ? commentFlags | 0x40000000u : commentFlags & ~0x40000000u;
  linesBetweenBlocks = d->linesBetweenBlocks != 0;
  showRecordScales = d->showRecordScales != 0;
  drawGraticule = d->drawGraticule != 0;
  return S_OK;
}

STDMETHODIMP COMChannelData::SetScaling(const double *scaling) {
  if (!scaling) return E_FAIL;
  // Two doubles are read: the factor, then an offset in value units that is added before
  // multiplying. With {-2, 5} a value of 10 lands on (10 + 5) * -2 = -30.
  pixelsPerUnit = scaling[0];
  offset = scaling[1];
  return S_OK;
}

STDMETHODIMP COMChannelData::ValueToPixel(double value, int *y) {
  if (!y) return E_POINTER;
  const double v = (value + offset) * pixelsPerUnit;
  *y = std::isfinite(v) ? int(std::clamp(v, double(INT_MIN), double(INT_MAX))) : 0;
  return S_OK;
}

STDMETHODIMP COMChannelData::PixelToValue(int y, double *value) {
  if (!value) return E_POINTER;
  *value = pixelsPerUnit == 0 ? 0 : y / pixelsPerUnit - offset;
  return S_OK;
}

STDMETHODIMP COMChannelData::PositionToPoint(ULONGLONG position, POINT *point, double value) {
  if (!point) return E_POINTER;
  if (!viewPos || !viewPos->HasTable()) return E_FAIL;
  // The point is in layout coordinates: neither xOffset nor bounds is applied, unlike in
  // PointAtPixel.
  point->x = LONG(viewPos->PositionToPixel(UnpackSegPos(position)));
  const double y = (offset + value) * pixelsPerUnit;
  point->y = std::isfinite(y) ? LONG(std::clamp(y, double(INT_MIN), double(INT_MAX))) : 0;
  return S_OK;
}

STDMETHODIMP COMChannelData::PointAtPixel(int x, POINT *point, ULONGLONG *position, double *value) {
  if (!point || !position || !value) return E_POINTER;
  *point = POINT{x, 0};
  *value = 0;
  FloatingViewPos *vp = ViewPos();
  // From device to layout pixels: x 150 with bounds.left 50 and xOffset 200 becomes 300. The same
  // shift is undone for point->x below.
  int layoutX = x + xOffset - bounds.left;
  const SegPos p = vp ? vp->SnapPixel(layoutX) : SegPos{};
  *position = PackSegPos(p);
  ITrevoData2 *td = data;
  double v = 0, shown = 0;
  // On S_FALSE the position is already filled in, while point keeps the given x with y 0 and value
  // stays 0.
  if (!p.Valid() || !Before(p, vp->End()) ||
      td->GetValueAt(channelKind, *position, DWORD(channel), 0, &v) != S_OK)
    return S_FALSE;
  // Two readings are in play: the caller receives v, of the channel's own kind, but the point is
  // placed at the height of shown. If that second reading fails, v serves for both.
  if (td->GetValueAt(0x40000000, *position, DWORD(channel), 0, &shown) != S_OK) shown = v;
  *value = v;
  point->x = layoutX - xOffset + bounds.left;
  // The height is held within 16000 pixels of bounds.top, a much tighter limit than in
  // ValueToPixel: with top 100 the result lies between -15900 and 16100.
  const double y = (shown + offset) * pixelsPerUnit + bounds.top;
  point->y =
      std::isfinite(y) ? LONG(std::clamp(y, -16000.0 + bounds.top, 16000.0 + bounds.top)) : 0;
  return S_OK;
}

STDMETHODIMP COMChannelData::DisplayValueAtPixel(int x, POINT *point, ULONGLONG *position,
                                                 double *value) {
  const HRESULT hr = PointAtPixel(x, point, position, value);
  if (hr != S_OK) return hr;
  IUnitsConversion *conversion = nullptr;
  const SegPos p = UnpackSegPos(*position);
  UnitConvHandle units;
  if (static_cast<ITrevoData2 *>(data)->GetUnitsConversion(0, DWORD(p.segment), DWORD(channel),
                                                           &conversion) == S_OK &&
      conversion)
    units.Adopt(conversion);
  // Only the returned value is converted; the point stays where PointAtPixel put it. If no
  // conversion was found, units is still empty here. The offset is added before multiplying: value
  // 3 with offset 2 and multiplier 10 gives 50.
  const ScaleConversion c(units);
  *value = (*value + c.offset) * c.multiplier;
  return S_OK;
}

STDMETHODIMP COMChannelData::SetTimeOffset(double seconds) {
  // Reaches the graticule alone; the trace itself is not shifted in time.
  graticule.timeOffset = seconds;
  return S_OK;
}

STDMETHODIMP COMChannelData::GetUnitsConversion(int edge, IUnitsConversion **out, void *) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (edge != 0 && edge != 1) return E_FAIL;
  FloatingViewPos *vp = ViewPos();
  if (!vp || !data) return E_FAIL;
  // Edge 0 means the left end of the view and edge 1 the right. The left end is the range start
  // unless part of the layout is scrolled out.
  SegPos at = vp->Start();
  if (edge == 0 && xOffset > 0) at = vp->PixelToPosition(xOffset).position;
  if (edge == 1) at = vp->PixelToPosition(double(vp->GetWidth()) + xOffset).position;
  if (!at.Valid()) return S_OK;
  ITrevoData2 *td = data;
  const LONG records = LONG(data->RecordCount());
  LONG record = vp->Segment(at.segment).record;
  // Searches inward from the chosen edge for a record whose first block has a conversion. With
  // five records and the right edge in record 3, the order is 3, 2, 1, 0. It does not stop at the
  // visible range but runs to the last or first record.
  for (; record >= 0 && record < records; record += edge == 0 ? 1 : -1) {
    DWORD block = 0;
    if (FAILED(td->GetRecordFirstBlock(DWORD(record), &block))) continue;
    IUnitsConversion *c = nullptr;
    if (td->GetUnitsConversion(0, block, DWORD(channel), &c) == S_OK && c) {
      *out = c;
      return S_OK;
    }
  }
  // Finding nothing is still S_OK, so callers have to test the returned pointer as well as the
  // result.
  return S_OK;
}

// ---- COMTimeScale --------------------------------------------------------------------------

COMTimeScale::COMTimeScale(FloatingViewPos *vp)
    : TrevoDisplayInfo(64), TrevoTimeScale(vp, vp ? vp->Data() : nullptr, this) {}

STDMETHODIMP COMTimeScale::QueryInterface(REFIID iid, void **object) {
  return qv::QueryInterfaceList<ITrevoTimeScale, qv::As<ITrevoTimeScaleAlias, ITrevoTimeScale>,
                                qv::Via<ITrevoDrawingObj2, TrevoTimeScale>>(this, iid, object);
}

STDMETHODIMP_(ULONG) COMTimeScale::AddRef() { return m_refs.AddRef(); }

STDMETHODIMP_(ULONG) COMTimeScale::Release() { return m_refs.Release(this); }

STDMETHODIMP COMTimeScale::DrawInRect(HDC, const RECT *rect) {
  if (!rect) return E_POINTER;
  // Kept apart from bounds for the same reason as in COMChannelData::DrawInRect: Draw refuses a
  // height under 1.
  m_rectHeight = rect->bottom - rect->top;
  TrevoTimeScale::SetBounds(*rect);
  return S_OK;
}

STDMETHODIMP COMTimeScale::SetXOffset(int offset) {
  xOffset = offset;
  return S_OK;
}

STDMETHODIMP COMTimeScale::Draw(HDC dc, DWORD flag) {
  if (!dc) return E_POINTER;
  if (m_rectHeight < 1) return E_FAIL;
  return DrawWithFlags(dc, nullptr, flag);
}

STDMETHODIMP COMTimeScale::SetTimeDisplayMode(int mode) {
  timeFormat = DWORD(mode);
  return S_OK;
}

STDMETHODIMP COMTimeScale::SetTimeOffset(double seconds) {
  timeOffset = seconds;
  return S_OK;
}

bool COMTimeScale::FormatterAt(ULONGLONG position, ZEL::TimeHMS &formatter) const {
  const SegPos p = UnpackSegPos(position);
  // A tick equal to the segment's length is accepted, so the end of a segment can be labelled too.
  if (!viewPos || p.segment < 0 || p.segment >= viewPos->SegmentCount() || p.tick < 0 ||
      p.tick > viewPos->Segment(p.segment).length)
    return false;
  SegmentTime time;
  if (!viewPos->TimeOf(p.segment, time)) return false;
  // Time runs from the record's trigger, not its start. Start 1000, tick 500 and preTrigger 200 at
  // 0.001 s per tick make 1.3 s; a timeOffset of 10 shifts that to 11.3.
  const double t =
      double(time.startInRecord + p.tick - time.record.preTrigger) * time.secondsPerTick +
      timeOffset;
  const ULONG format = timeFormat;
  ZELData::SetRecordTimeFormat(formatter, &format, t, time.record, time.first);
  return true;
}

STDMETHODIMP COMTimeScale::PositionToSeconds(ULONGLONG position, double *seconds) {
  if (!seconds) return E_POINTER;
  *seconds = 0;
  TimeTicks ticks;
  // The seconds are read back from the formatter that FormatterAt has set up, so they follow the
  // display mode and are not simply its computed time.
  if (!FormatterAt(position, ticks.labelTime)) return E_FAIL;
  *seconds = ticks.ShownSeconds();
  return S_OK;
}

STDMETHODIMP COMTimeScale::PositionToText(ULONGLONG position, DWORD flags, ZEL::String *text) {
  if (!text) return E_POINTER;
  ZEL::TimeHMS formatter;
  const SegPos p = UnpackSegPos(position);
  SegmentTime time;
  if (viewPos && viewPos->TimeOf(p.segment, time) && time.secondsPerTick > 0) {
    // The places of the interval's last significant digit in four; a microsecond interval
    // keeps the formatter's own.
    const int last = ZELControls::LastSignificantDigitPower(time.secondsPerTick);
    if (last != -6) formatter.SetDecimalPlaces(std::max(0, -last));
  }
  // On failure the caller's text is left untouched, whereas PositionToSeconds has already zeroed
  // its output.
  if (!FormatterAt(position, formatter)) return E_FAIL;
  // Merged in last, on top of the flags the formatter holds after FormatterAt.
  formatter.flags |= flags;
  *text = ZEL::String(formatter.ToStaticText());
  return S_OK;
}

STDMETHODIMP COMTimeScale::DrawCommentLines(HDC dc, int x1, int x2, int y1, int y2) {
  if (!dc) return E_POINTER;
  // Hidden comments or a view without a table count as success with nothing drawn.
  if (!showComments || !viewPos || !viewPos->HasTable()) return S_OK;
  // x1 and x2 count from the left of the bounds, so only the scroll is added to reach layout
  // pixels. y1 and y2 are used as device coordinates unchanged.
  const SegPos a = viewPos->PixelToPosition(x1 + xOffset).position;
  const SegPos b = viewPos->PixelToPosition(x2 + xOffset).position;
  MetricFont font(dc, 10);
  HGDIOBJ oldFont = SelectObject(dc, font.GetHandle());
  HPEN pen = CreatePen(PS_DOT, 1, RGB(0, 0, 0));
  HGDIOBJ oldPen = SelectObject(dc, pen);
  for (CommentWalk walk(data, *viewPos, a, b, -1, true, commentSource); walk.Current();
       walk.Next()) {
    double x = 0;
    walk.Current(&x);
    // From layout back to device pixels: a comment at x 300 with bounds.left 40 and xOffset 100 is
    // drawn at 240.
    const int at = int(bounds.left + x - xOffset);
    MoveToEx(dc, at, y1, nullptr);
    LineTo(dc, at, y2);
  }
  // The old pen goes back first, since a pen must not be deleted while it is selected into a DC.
  // The font is likewise deselected before its local object ends.
  SelectObject(dc, oldPen);
  DeleteObject(pen);
  SelectObject(dc, oldFont);
  return S_OK;
}

STDMETHODIMP COMTimeScale::SetShowComments(BOOL show) {
  // The lowest bit alone decides: 1 and 3 show the comments, 2 hides them.
  showComments = (show & 1) != 0;
  return S_OK;
}

}  // namespace TrevoDraw

// The pixel axis of a continuous view: every record of a recording laid out side by side at
// one ticks-per-pixel zoom, with gaps between records. The map keeps the pixel where each
// record's area (its leading gap, then its data) starts, rebuilds that column lazily after a
// setting or the data changed, and follows the growth of the record being sampled.
#pragma once

#include <mutex>
#include <vector>

#include "data/recording/datainterfaces.h"

// A pixel offset from a record's first data pixel.
struct PixelPosition {
  LONG offset;
  LONG record;
};

struct PixelTimeRecord {
  double startTime;
  double startTimeSecond;
  double dataOrigin;
  double dataOriginSecond;
  double timeZero;  // the time-zero tick x the tick interval
};

QV_DEFINE_IID(IRecordDataPixMap, "{49896434-BD68-40F9-AB75-7892BDE78CF3}");
// Data positions are record << 32 | tick.
struct DECLSPEC_NOVTABLE IRecordDataPixMap : public IUnknown {
  // 1 fractional layout; negative: GrowOnline advances the online width; else integer layout.
  STDMETHOD(SetLayoutMode)(LONG mode) PURE;
  STDMETHOD(SetEndPosition)(DWORD, ULONGLONG position) PURE;
  STDMETHOD(Reserved0)() PURE;
  // type & 0xFF: 0 leading, 1 record, 2 set gap (sign bit: keep the larger), 3 record gaps
  // off, 4 on.
  STDMETHOD(SetGap)(LONG type, LONG pixels) PURE;
  STDMETHOD(GetGap)(LONG type, LONG *pixels) PURE;
  STDMETHOD(SetTicksPerPixel)(const LONGLONG ticksPerPixel[2]) PURE;
  STDMETHOD(GetTicksPerPixel)(LONGLONG ticksPerPixel[2]) PURE;
  STDMETHOD(FitTicksPerPixel)(LONG pixels, ULONGLONG from, ULONGLONG to) PURE;
  STDMETHOD(SetData)(DWORD, IUnknown *data) PURE;
  STDMETHOD(Rebuild)() PURE;
  STDMETHOD(BeginOnline)(DWORD, DWORD, DWORD, DWORD, DWORD, SHORT keep) PURE;
  STDMETHOD(GrowOnline)(DWORD, LONG ticks, LONGLONG *endPixel) PURE;
  STDMETHOD(EndOnline)() PURE;
  STDMETHOD(GetOnlineEnd)(DWORD, LONGLONG *pixel) PURE;
  STDMETHOD(GetData)(IRecordData **data) PURE;
  STDMETHOD(GetEndPixel)(LONGLONG *pixel) PURE;
  STDMETHOD(GetRecordCount)(LONG *count) PURE;
  STDMETHOD(PixelToRecord)(LONGLONG pixel, LONG *record) PURE;
  STDMETHOD(PixelToRecordPixel)(LONGLONG pixel, PixelPosition *position, LONGLONG *areaEnd) PURE;
  STDMETHOD(RecordPixelToPixel)(PixelPosition position, LONGLONG *pixel) PURE;
  STDMETHOD(GetRecordArea)(LONG record, LONGLONG *lead, LONGLONG *areaEnd) PURE;
  STDMETHOD(PixelToPosition)
  (LONG rounding, LONGLONG pixel, LONGLONG *offset, ULONGLONG *position) PURE;
  STDMETHOD(TickToPixel)(DWORD, LONG record, double tick, double *pixel) PURE;
  STDMETHOD(PixelToTick)
  (LONG rounding, double pixel, LONGLONG *offset, LONG *record, double *tick) PURE;
  STDMETHOD(GetPixelTiming)
  (DWORD kind, PixelPosition position, DWORD, RecordTimeInfo *info, double *secondsPerPixel,
   double *ticks) PURE;
  STDMETHOD(GetRecordStartPixel)(DWORD, LONG record, LONGLONG *pixel) PURE;
  STDMETHOD(GetTicksPerPixelAt)(DWORD, DWORD, LONGLONG ticksPerPixel[2]) PURE;
  STDMETHOD(GetSecondsPerPixel)(DWORD, LONG record, double *seconds) PURE;
  STDMETHOD(GetPixelTimeInfo)
  (DWORD kind, PixelPosition position, DWORD, PixelTimeRecord *info, double *secondsPerPixel,
   double *seconds) PURE;
  STDMETHOD(OnDataChanged)(HRESULT code, ULONGLONG from, ULONGLONG to) PURE;
  STDMETHOD(Nop0)() PURE;
  STDMETHOD(Nop1)() PURE;
  STDMETHOD(Reserved1)() PURE;
  STDMETHOD(TickToPixelAt)(DWORD, DWORD, LONG record, double tick, double *pixel) PURE;
  STDMETHOD(Nop2)(DWORD, LONG *value) PURE;
  STDMETHOD(Reserved2)() PURE;
  STDMETHOD(Reserved3)() PURE;
  STDMETHOD(GetSecondsPerPixelRaw)(DWORD, LONG record, double *seconds) PURE;
  STDMETHOD(Clone)(IRecordDataPixMap **out) PURE;
};

namespace RecordData {

// A new map over the object's IRecordData (none when it has none), with one reference.
HRESULT MakePixMap(IUnknown *data, IRecordDataPixMap **out);

}  // namespace RecordData

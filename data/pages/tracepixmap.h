// The page-mode pixel map: the model behind a page view. It holds the traces the view shows
// (a TraceSet over its page data), the x axis in seconds per column around the trigger, and
// presents the shown traces as records (a record index is a display index) so that they are
// drawn with the ordinary enumerators. Traces are read aligned at their trigger: column 0 is
// seconds-before ahead of every trace's trigger.
//
// A trace's source: an averaged page is read from the page data's own records at the page's
// index, a sub-page (or a page of one sub-page) from the continuous data at its record.
//
// IRecordDataPixMap slots whose continuous-map signature takes no argument for what this
// map needs (setting the flags and the seconds per column) answer E_NOTIMPL; the seconds per
// column are set through IZELVimbeDataPixMap. OnDataChanged takes a page event: the code,
// and in `from` the address of the event's data as the page data sent it.
//
// Threads: GUI thread only; no lock of its own.
#pragma once

#include <atomic>

#include "data/blocks/recordpixmap.h"
#include "data/pages/pageinterfaces.h"
#include "data/pages/tracefaces.h"
#include "data/pages/traceset.h"
#include "data/recording/datainterfaces.h"
#include "platform/com/refcount.h"

namespace VimbeData {

class PixMap final : public IRecordDataPixMap,
                     public IZELVimbeDataPixMap,
                     public IRecordData,
                     public ICommentContainer,
                     public IZELSetVimbeTraces,
                     private TracePages {
 public:
  // Over data's page data (null: none yet; Attach binds it). One reference for the caller.
  static HRESULT Make(IUnknown *data, IRecordDataPixMap **out);

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  // Plain forms of the operations whose slots cannot carry their arguments.
  HRESULT Attach(DWORD options, IUnknown *data);
  HRESULT Prepare(double samplePeriod);
  void SetFlags(DWORD bits, DWORD mask);
  DWORD Flags() const { return m_flags; }
  LONG Mode() const { return m_mode; }
  HRESULT OnDataEvent(DWORD code, const void *data);
  const TraceSet &Traces() const { return m_set; }
  double SecondsBefore();
  double SecondsAfter();

  // IRecordDataPixMap
  STDMETHODIMP SetLayoutMode(LONG mode) override;
  STDMETHODIMP SetEndPosition(DWORD, ULONGLONG) override;
  STDMETHODIMP Reserved0() override;
  STDMETHODIMP SetGap(LONG, LONG) override;
  STDMETHODIMP GetGap(LONG, LONG *pixels) override;
  STDMETHODIMP SetTicksPerPixel(const LONGLONG[2]) override;
  STDMETHODIMP GetTicksPerPixel(LONGLONG[2]) override;
  STDMETHODIMP FitTicksPerPixel(LONG, ULONGLONG, ULONGLONG) override;
  STDMETHODIMP SetData(DWORD options, IUnknown *data) override;
  STDMETHODIMP Rebuild() override;
  STDMETHODIMP BeginOnline(DWORD, DWORD, DWORD, DWORD, DWORD, SHORT) override;
  STDMETHODIMP GrowOnline(DWORD, LONG, LONGLONG *) override;
  STDMETHODIMP EndOnline() override;
  STDMETHODIMP GetOnlineEnd(DWORD, LONGLONG *pixel) override;
  STDMETHODIMP GetData(IRecordData **data) override;
  STDMETHODIMP GetEndPixel(LONGLONG *pixel) override;
  STDMETHODIMP GetRecordCount(LONG *count) override;
  STDMETHODIMP PixelToRecord(LONGLONG, LONG *record) override;
  STDMETHODIMP PixelToRecordPixel(LONGLONG pixel, PixelPosition *position,
                                  LONGLONG *areaEnd) override;
  STDMETHODIMP RecordPixelToPixel(PixelPosition position, LONGLONG *pixel) override;
  STDMETHODIMP GetRecordArea(LONG record, LONGLONG *lead, LONGLONG *areaEnd) override;
  STDMETHODIMP PixelToPosition(LONG rounding, LONGLONG pixel, LONGLONG *offset,
                               ULONGLONG *position) override;
  STDMETHODIMP TickToPixel(DWORD kind, LONG record, double tick, double *pixel) override;
  STDMETHODIMP PixelToTick(LONG rounding, double pixel, LONGLONG *offset, LONG *record,
                           double *tick) override;
  STDMETHODIMP GetPixelTiming(DWORD kind, PixelPosition position, DWORD, RecordTimeInfo *info,
                              double *secondsPerPixel, double *ticks) override;
  STDMETHODIMP GetRecordStartPixel(DWORD, LONG, LONGLONG *pixel) override;
  STDMETHODIMP GetTicksPerPixelAt(DWORD, DWORD record, LONGLONG ticksPerPixel[2]) override;
  STDMETHODIMP GetSecondsPerPixel(DWORD, LONG, double *seconds) override;
  STDMETHODIMP GetPixelTimeInfo(DWORD kind, PixelPosition position, DWORD, PixelTimeRecord *info,
                                double *secondsPerPixel, double *seconds) override;
  STDMETHODIMP OnDataChanged(HRESULT code, ULONGLONG from, ULONGLONG to) override;
  STDMETHODIMP Nop0() override;
  STDMETHODIMP Nop1() override;
  STDMETHODIMP Reserved1() override;
  STDMETHODIMP TickToPixelAt(DWORD kind, DWORD channel, LONG record, double tick,
                             double *pixel) override;
  STDMETHODIMP Nop2(DWORD, LONG *value) override;
  STDMETHODIMP Reserved2() override;
  STDMETHODIMP Reserved3() override;
  STDMETHODIMP GetSecondsPerPixelRaw(DWORD, LONG, double *seconds) override;
  STDMETHODIMP Clone(IRecordDataPixMap **) override;

  // IZELVimbeDataPixMap
  STDMETHODIMP SetSecondsPerColumn(double spc) override;
  STDMETHODIMP GetSecondsPerColumn(double *spc) override;
  STDMETHODIMP GetFirstTrace(DWORD kind, LONG *index, DWORD *drawFlags, LONG *record,
                             IRecordData **source) override;
  STDMETHODIMP GetNextTrace(DWORD kind, LONG *index, DWORD *drawFlags, LONG *record,
                            IRecordData **source) override;
  STDMETHODIMP GetTraceSource(DWORD kind, LONG index, LONG *record, IRecordData **source) override;
  STDMETHODIMP GetCurrentTracePixelRange(LONG column, LONG position[2], LONG *count) override;
  STDMETHODIMP GetTraceStartTime(LONG count, LONG index, TraceStartTime *time, double *spc,
                                 double *span) override;
  STDMETHODIMP GetTraceTriggerPosition(LONG index, ULONGLONG *position) override;
  STDMETHODIMP GetCurrentTraceIndex(LONG *index) override;
  STDMETHODIMP IsTraceRunContiguous(SHORT *contiguous) override;
  STDMETHODIMP GetTraceInfoAt(LONG index, TraceInfo *info) override;
  STDMETHODIMP GetTraceDrawFlags(LONG index, DWORD *flags) override;
  STDMETHODIMP Reserved0(LONG *value) override;
  STDMETHODIMP GetPixelExtent(LONG *columns, double *seconds) override;
  STDMETHODIMP PixelToTracePosition(DWORD kind, LONG index, double column, LONG *truncated,
                                    LONG *record, double *tick, SHORT *clamped) override;
  STDMETHODIMP GetTracePixelRange(LONG index, LONG column, LONG position[2], LONG *count) override;
  STDMETHODIMP UpdateCurrentExtent(LONG *columns, LONG *allColumns, DWORD *state) override;
  STDMETHODIMP PixelRangeToTicks(DWORD kind, LONG firstColumn, LONG lastColumn, LONG index,
                                 LONG *firstTick, LONG *lastTick) override;
  STDMETHODIMP TickRangeToPixels(DWORD kind, ULONGLONG first, ULONGLONG last, LONG index,
                                 LONG *firstColumn, LONG *lastColumn) override;
  STDMETHODIMP GetValueAtPixel(DWORD kind, LONG channel, LONG index, double column, double *value,
                               double *snapped, UnitConvRep **conversion) override;
  STDMETHODIMP GetStackOffset(LONG index, double spacing, double angle, LONG *distance, LONG *dx,
                              LONG *dy) override;
  STDMETHODIMP GetNumTraces(LONG *count) override;
  STDMETHODIMP GetPageData(IZELPageData **out) override;

  // IRecordData (records are display indices)
  STDMETHODIMP QueryChannelTitle(DWORD kind, DWORD channel, DWORD options,
                                 ZEL::String *text) override;
  STDMETHODIMP GetNumChannels(DWORD kind, LONG *count) override;
  STDMETHODIMP GetTotalLength(DWORD, DWORD *) override;
  STDMETHODIMP GetSamplingNumSamples(DWORD, DWORD, LONG *) override;
  STDMETHODIMP GetNumRecords(DWORD kind, DWORD *count) override;
  STDMETHODIMP GetNumSamples(DWORD, DWORD, DWORD, LONG *) override;
  STDMETHODIMP GetRecordLength(DWORD kind, DWORD record, LONG *ticks) override;
  STDMETHODIMP GetEndPosition(DWORD, ULONGLONG *) override;
  STDMETHODIMP GetRecordChannelSet(DWORD, DWORD, ZEL::Bitset *) override;
  STDMETHODIMP GetNumCompleteRecords(DWORD kind, DWORD *count) override;
  STDMETHODIMP GetDataRange(DWORD kind, DWORD channel, ULONGLONG start, ULONGLONG end, DWORD option,
                            IZELString *title, IZELString *message, double range[2]) override;
  STDMETHODIMP HasChannelData(DWORD kind, DWORD record, DWORD channel, SHORT *has) override;
  STDMETHODIMP GetUnitsText(DWORD kind, DWORD record, DWORD channel, ZEL::String *text) override;
  STDMETHODIMP GetUnitName(DWORD kind, DWORD record, DWORD channel, IUnitName **unit) override;
  STDMETHODIMP GetUnitsConversion(DWORD kind, DWORD record, DWORD channel,
                                  UnitConvRep **conversion) override;
  STDMETHODIMP GetScaling(DWORD kind, DWORD record, DWORD channel, double scaling[2]) override;
  STDMETHODIMP GetTickInterval(DWORD kind, DWORD record, double *seconds) override;
  STDMETHODIMP GetSampleInterval(DWORD, DWORD, DWORD, double *) override;
  STDMETHODIMP GetSampleRateAndOffset(DWORD, DWORD, DWORD, LONGLONG[2], double *) override;
  STDMETHODIMP GetSampleRate(DWORD, DWORD, DWORD, LONGLONG[2]) override;
  STDMETHODIMP SampleToTick(DWORD, DWORD, DWORD, double, double *) override;
  STDMETHODIMP TickToSample(DWORD, DWORD, DWORD, double, double *) override;
  STDMETHODIMP PositionToSamplePosition(DWORD, DWORD, ULONGLONG, ULONGLONG *) override;
  STDMETHODIMP SamplePositionToPosition(DWORD, DWORD, ULONGLONG, ULONGLONG *) override;
  STDMETHODIMP AddDataSink(DWORD, IUnknown *) override;
  STDMETHODIMP RemoveDataSink(DWORD, IUnknown *) override;
  STDMETHODIMP GetValueAt(DWORD kind, ULONGLONG position, DWORD channel, const double *scaling,
                          double *value) override;
  STDMETHODIMP GetValueAtFloat(DWORD, ULONGLONG, DWORD, const double *, float *) override;
  STDMETHODIMP MakeTypedEnum(DWORD kind, DWORD channel, DWORD elementType, ULONGLONG start,
                             LONG endTick, const double *scaling, IUnknown **out) override;
  STDMETHODIMP MakeFloatEnum(DWORD kind, DWORD channel, ULONGLONG start, LONG endTick,
                             const double *scaling, IEnumFloatEx **out) override;
  STDMETHODIMP MakePixMap(DWORD, IRecordDataPixMap **) override;
  STDMETHODIMP GetNumPixels(DWORD, DWORD, const LONGLONG[2], LONGLONG *) override;
  STDMETHODIMP PixelsToTicks(DWORD, DWORD, const LONGLONG[2], LONGLONG, LONG *) override;
  STDMETHODIMP MakePolyLineEnum(DWORD kind, DWORD channel, const LONGLONG samplesPerColumn[2],
                                ULONGLONG start, LONGLONG endColumn, const double *transform,
                                DWORD option, IUnknown **out) override;
  STDMETHODIMP Reserved1(DWORD) override;
  STDMETHODIMP MakePixelEnum(DWORD, DWORD, const LONGLONG[2], ULONGLONG, LONGLONG, const double *,
                             DWORD, IEnumFloatPixEx **) override;
  STDMETHODIMP Reserved2(DWORD) override;
  STDMETHODIMP GetRecordTimeInfo(DWORD, DWORD, DWORD, RecordTimeInfo *) override;
  STDMETHODIMP MakeBlockingEnum(DWORD, DWORD, DWORD, DWORD, DWORD, IEnumShortEx **) override;
  STDMETHODIMP MakePixelRangeEnum(DWORD, DWORD, const LONGLONG[2], ULONGLONG, LONGLONG,
                                  const double *, DWORD, IEnumTripleFloatPixEx **) override;
  STDMETHODIMP GetNumChannelsOfKind(DWORD, LONG *) override;
  STDMETHODIMP PositionToBlockPosition(ULONGLONG, ULONGLONG *) override;
  STDMETHODIMP BlockPositionToPosition(const ULONGLONG *, ULONGLONG *) override;
  STDMETHODIMP GetRecordChannel(DWORD, DWORD, DWORD, IZELRecordChannel **) override;
  STDMETHODIMP FindChannelMapping(DWORD, DWORD, DWORD, BYTE[16], DWORD *) override;
  STDMETHODIMP GetCompleteDataEnd(DWORD, ULONGLONG *) override;
  STDMETHODIMP GetTickIntervalRatio(DWORD, DWORD, LONGLONG[2]) override;
  STDMETHODIMP GetTotalLength64(DWORD, LONGLONG *) override;
  STDMETHODIMP FindChannelSetup(ULONGLONG, IUnknown **) override;
  STDMETHODIMP GetDataTypeId(DWORD, BYTE[12]) override;
  STDMETHODIMP GetPositionTime(DWORD kind, DWORD timeBase, ULONGLONG position,
                               double time[2]) override;
  STDMETHODIMP TimesToPositions(DWORD, const double[2], const double[2], ULONGLONG *,
                                ULONGLONG *) override;
  STDMETHODIMP PositionsToTimes(DWORD, ULONGLONG, ULONGLONG, double *, double *) override;
  STDMETHODIMP FindChannelsWithData(DWORD kind, DWORD firstRecord, DWORD lastRecord,
                                    ZEL::Bitset *set) override;
  STDMETHODIMP IsRangeInData(ULONGLONG, ULONGLONG, SHORT *) override;
  STDMETHODIMP ClampRange(ULONGLONG *, ULONGLONG *) override;
  STDMETHODIMP NormalizeRange(ULONGLONG *, ULONGLONG *) override;
  STDMETHODIMP HasChannelDataInRecords(DWORD, DWORD, DWORD, DWORD, SHORT *) override;
  STDMETHODIMP PositionToAbsoluteTick(ULONGLONG, LONGLONG *) override;
  STDMETHODIMP AbsoluteTickToPosition(LONGLONG, ULONGLONG *) override;
  STDMETHODIMP GetSamplingCommonLength(DWORD, LONG *) override;

  // ICommentContainer
  STDMETHODIMP MakeCommentEnum(DWORD selection, LONG channel, ULONGLONG start, LONG endTick,
                               LONG kind, IUnknown **out) override;
  STDMETHODIMP MakeCommentEnumAt(DWORD, LONG, LONG, ULONGLONG, LONG, LONG, IUnknown **) override;
  STDMETHODIMP MakeCommentEnumReverse(DWORD, LONG, ULONGLONG, LONG, LONG, IUnknown **) override;
  STDMETHODIMP GetLastCommentNumber(LONG *) override;
  STDMETHODIMP FindLastComment(DWORD, ULONGLONG, ULONGLONG, LONG, LONG, ITrevoComment **) override;

  // IZELSetVimbeTraces
  STDMETHODIMP QueryTraceFlags(ULONGLONG id, DWORD *flags) override;
  STDMETHODIMP SetCurrentTrace(ULONGLONG id, DWORD options) override;
  STDMETHODIMP SetTraceShown(ULONGLONG id, SHORT show, DWORD flags) override;
  STDMETHODIMP MoveCurrentTrace(LONG move, DWORD options) override;
  STDMETHODIMP SetOverlayCount(LONG size) override;
  STDMETHODIMP KeepAllTraces() override;
  STDMETHODIMP ReleaseKeptTraces() override;
  STDMETHODIMP GetKeepState(DWORD *state) override;
  STDMETHODIMP SetShowOverlays(SHORT on) override;

 private:
  PixMap();
  friend struct qv::DeleteAtZero<1>;
  ~PixMap();

  // Where a trace's data lies.
  struct Source {
    TraceId id = kNoTrace;
    IRecordData *data = nullptr;  // not counted
    LONG record = -1;
    bool averaged = false;
  };
  // The trace at a display index (kCurrentTraceIndex and -2: the current). Kinds with bit
  // 0x40000000 or 0x80000000 take a page of several sub-pages as its first sub-page.
  bool SourceOf(DWORD kind, LONG index, Source *source);
  bool SourceOfId(DWORD kind, TraceId id, Source *source);
  // A trace's integer trigger tick, fraction and tick period.
  bool Trigger(TraceId id, LONG *tick, double *fraction, double *period);
  // A trace's seconds before and after its trigger, for the page data's flags.
  void Extent(DWORD flags, TraceId id, double *before, double *after);
  LONG ResolveIndex(LONG index) const;
  void EnsureExtent();
  void Changed();
  LONG ColumnsOf(double before, double after) const;
  // Column to tick of a trace (clamped to its data).
  bool ColumnToTick(DWORD kind, LONG index, double column, Source *source, double *tick,
                    bool *clamped);
  DWORD DrawFlags(LONG index) const;
  // The next display index of the walk from index (-1 to start), -1 at the end.
  LONG WalkNext(DWORD kind, LONG index) const;
  // A trace's values aligned at the trigger (seconds-before of NaNs ahead of its data).
  HRESULT AlignedValues(DWORD kind, LONG channel, const Source &source, double from,
                        IEnumFloatEx **out);
  HRESULT TraceValues(DWORD kind, LONG channel, const Source &source, LONG index, double from,
                      IEnumFloatEx **out);
  // (maximum, minimum) of count values of TraceValues from `from` seconds after the trigger;
  // false when none is finite.
  bool SubtractedRange(DWORD kind, LONG channel, const Source &source, LONG index, double from,
                       LONG count, double range[2]);
  bool ReferenceApplies(LONG channel, TraceId *reference);
  void Release3();

  // TracePages
  LONG NumPages() override;
  LONG NumSubPages(LONG page) override;
  bool IsAveraged(TraceId id, DWORD *record) override;
  LONG PagifyKind() override;
  void DataExtent(double *before, double *after) override;
  void LargestExtent(double *before, double *after) override;

  qv::ObjectCount<ATL::CComMultiThreadModelNoCS, qv::DeleteAtZero<1>> m_refs;
  TraceSet m_set;
  TracesInfosWithAv m_saved;
  IZELPageData *m_pageData = nullptr;
  IRecordData *m_pageRecords = nullptr;
  IRecordData *m_continuous = nullptr;
  double m_spc = -1.0;
  LONGLONG m_samplesPerColumn[2] = {0, 1};
  DWORD m_completeRecords = 0;
  LONGLONG m_columns = 0;
  LONG m_mode = 2;
  DWORD m_flags = 0;
  bool m_followLatest = false;
  bool m_prepared = false;
  bool m_stale = true;
  bool m_showOverlays = true;
};

}  // namespace VimbeData

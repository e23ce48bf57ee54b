// The page data object: the page view of one source's records, reached by page views of
// extensions only through its class object and its ten faces (IZELPageData first). Pages are
// cut by the page data base; this object adds the faces, the default page, the copy of a
// page range and sampling's part in dropping pages.
//
// Threads: the base's re-entrant lock, held by every operation that reads or changes the page
// lists, sinks called under it. Data sinks are added and removed without it. Counting starts
// at zero; the creator's first AddRef makes it one. Destruction does not unregister from the
// source: the owner detaches first.
#pragma once

#include <atomic>

#include "data/pages/pagedatabase.h"
#include "data/pages/pageinterfaces.h"
#include "platform/com/refcount.h"
#include "platform/vek/vek.h"

namespace ZELData {

// Where page data writes its start-up log lines (the framework's boot log by default);
// replaceable, null restores the default. Answers the previous writer.
using PageLogWriter = void (*)(const ZEL::String &line);
PageLogWriter SetPageLogWriter(PageLogWriter writer);

class PageData : public IZELPageData,
                 public IZELModifyPageData,
                 public IRecordData,
                 public IZELRecordTransitioner,
                 public IOnlineDataSink,
                 public IVimbeTriggerSettingsSink,
                 public IRecordDataServices,
                 public ICommentsObserver,
                 public IZELAspectData,
                 public ICommentContainer,
                 public PageDataBase {
 public:
  // source is held counted (may be null).
  PageData(IRecordData *source, const PageTriggerSettings &settings);
  ~PageData() override;

  // Registers with the source as its data sink (nothing for a null source).
  void Register();

  // Does nothing while a pass runs; while sampling only once the state is finished, which it
  // then releases first.
  void ClearPages() override;

  // Before sampling: whether averaging pages fits in two thirds of the persistent heap's free
  // bytes. S_FALSE, *allowed false and the message when it does not.
  HRESULT CanSample(IZELString **message, SHORT *allowed);

  // The source's sampling calls (its data-sink face forwards them here): sampling starts, a
  // record starts (flags bit 30 or 31: the record is not paged), the record has ticks so
  // far, the record ends, sampling stops.
  HRESULT OnlineSamplingStart();
  HRESULT OnlineRecordStart(DWORD flags);
  HRESULT OnlineNewData(LONG ticks);
  HRESULT OnlineRecordEnd();
  HRESULT OnlineSamplingStop();
  // The source's data changed (its aspect face forwards these once it has the slots): data
  // from start to end was deleted (p and q: record values kept for the next insertion);
  // records were inserted (a, b); a channel changed (id: index in the low half, kind byte
  // in the high half). Deletion answers S_FALSE for an empty span or while a record is
  // sampled; insertion E_FAIL when a new record has no trigger source.
  HRESULT DataDeleted(ULONGLONG start, ULONGLONG end, DWORD p, DWORD q);
  HRESULT RecordsInserted(ULONGLONG a, ULONGLONG b);
  HRESULT ChannelChanged(ULONGLONG value, ULONGLONG channelId);

  // Comments changed under a comment trigger while sampling: pages are cut anew from the
  // current end of the record being sampled.
  void RestartAtSamplingEnd();

  // IPagifyCallbacks while sampling.
  LONG GetAvailableTicks(bool includeVirtual) override;
  void AppendOnlineTicks(LONG ticks, bool gap) override;
  HRESULT OnlinePageComplete() override;
  void MakePageChannels(bool averaged) override;
  void SubPageOpened() override;
  void SubPageClosed(Page *page, LONG ticksAfter, LONG endTick) override;

  // The number of presented pages, less the one being filled while sampling.
  LONG NumCompletePages() const;

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  // IZELPageData
  STDMETHODIMP GetTriggerSource(ULONGLONG *source) override;
  STDMETHODIMP SetTriggerSource(LONG flags, ULONGLONG source) override;
  STDMETHODIMP GetPagifyKind(LONG *kind) override;
  STDMETHODIMP GetSourceData(IRecordData **source) override;
  STDMETHODIMP GetTriggerWindow(double *pre, double *post, LONG *averageSize) override;
  STDMETHODIMP IsAveraged(SHORT *averaged) override;
  STDMETHODIMP GetNumSubPages(LONG flags, LONG page, LONG *count, SHORT *several) override;
  STDMETHODIMP GetPageChannel(LONG channel, LONG page, IZELPageChannel **out) override;
  STDMETHODIMP GetTriggerPosition(ULONGLONG id, ULONGLONG *position, double *period) override;
  STDMETHODIMP GetPrePostTimes(DWORD flags, ULONGLONG id, double *pre, double *post,
                               LONG *extra) override;
  STDMETHODIMP GetPageExtents(double *pre, double *post) override;
  STDMETHODIMP GetSourceRecord(ULONGLONG id, LONG *record) override;
  STDMETHODIMP Reserved1() override;
  STDMETHODIMP Reserved2() override;
  STDMETHODIMP GetPageName(LONG flags, ULONGLONG id, ZEL::String *name) override;
  STDMETHODIMP IsSubPageAccepted(ULONGLONG id, SHORT *accepted) override;
  STDMETHODIMP FindPage(ULONGLONG position, ULONGLONG upper, ULONGLONG *id) override;
  STDMETHODIMP Load(IBinInStream *in) override;
  STDMETHODIMP Save(IBinOutStream *out) override;
  STDMETHODIMP LoadPageLayout(IBinInStream *in) override;
  STDMETHODIMP SavePageLayout(IBinOutStream *out) override;
  STDMETHODIMP GetRejectionSettings(ZELData::SweepRejectionSettings *out) override;
  STDMETHODIMP FindPageByName(const ZEL::String *text, ULONGLONG start, ULONGLONG *id) override;
  STDMETHODIMP GetChangeFlags(DWORD *flags) override;
  STDMETHODIMP GetSettings(ZELData::PageTriggerSettings *out) override;
  STDMETHODIMP GetPageDescription(DWORD kind, ULONGLONG id, LONG channel, DWORD flags,
                                  ZEL::String *text) override;
  STDMETHODIMP GetTriggerSettings(double *pre, double *post, LONG *averageSize,
                                  ZEL::Bitset *channels, ZEL::String *text) override;
  STDMETHODIMP SourcePositionToPage(DWORD flags, ULONGLONG position, LONG endTick, LONG out[2],
                                    LONG *outEnd) override;
  STDMETHODIMP PagePositionToSource(ULONGLONG position, LONG endTick, LONG out[2],
                                    LONG *outEnd) override;
  STDMETHODIMP GetReferencePage(ULONGLONG *id, ZEL::Bitset *channels) override;
  STDMETHODIMP IsReferenceOn(SHORT *on) override;
  STDMETHODIMP GetValueLessReference(DWORD kind, const PositionSpace *space, ULONGLONG position,
                                     LONG channel, const double *scaling, double *value) override;
  STDMETHODIMP MakeSampleEnumLessReference(DWORD kind, LONG channel, const PositionSpace *space,
                                           ULONGLONG position, LONG endTick, const double *scaling,
                                           IEnumFloatEx **out) override;
  STDMETHODIMP MakeDecimatedEnum(DWORD kind, LONG channel, const LONGLONG ticksPerPoint[2],
                                 const PositionSpace *space, ULONGLONG start, LONGLONG endPoint,
                                 const double *scaling, DWORD unused,
                                 IEnumFloatPixEx **out) override;
  STDMETHODIMP IsPageFilling(LONG page, SHORT *receiving, SHORT *complete) override;
  // IZELModifyPageData
  STDMETHODIMP SetAverageSize(LONG size) override;
  STDMETHODIMP SetTriggerWindow(double pre, double post, LONG averageSize) override;
  STDMETHODIMP MergePages(LONG first, LONG last, LONG *count) override;
  STDMETHODIMP SplitPage(LONG page) override;
  STDMETHODIMP SetPageName(ULONGLONG id, const ZEL::String *name) override;
  STDMETHODIMP SetSubPageAccepted(ULONGLONG id, SHORT accepted) override;
  STDMETHODIMP Update(DWORD flags) override;
  STDMETHODIMP Detach() override;
  STDMETHODIMP SetRejectionSettings(const ZELData::SweepRejectionSettings *settings, SHORT recheck,
                                    IProgress *progress) override;
  STDMETHODIMP SetNameFilter(const ZEL::String *text) override;
  STDMETHODIMP RecheckPages(LONG first, LONG last, IProgress *progress) override;
  STDMETHODIMP SetSettings(const ZELData::PageTriggerSettings *settings) override;
  STDMETHODIMP SetOnlineOptions(DWORD options) override;
  STDMETHODIMP SetCommentTrigger(double pre, double post, LONG averageSize,
                                 const ZEL::Bitset *channels, const ZEL::String *text) override;
  STDMETHODIMP SetReferencePage(ULONGLONG id, const ZEL::Bitset *channels) override;
  STDMETHODIMP SetReferenceOn(LONG on) override;
  STDMETHODIMP DiscardSavedLayout() override;
  STDMETHODIMP SetFirstRecord(LONG record) override;
  // IRecordData
  STDMETHODIMP QueryChannelTitle(DWORD kind, DWORD channel, DWORD options,
                                 ZEL::String *text) override;
  STDMETHODIMP GetNumChannels(DWORD kind, LONG *count) override;
  STDMETHODIMP GetTotalLength(DWORD kind, DWORD *ticks) override;
  STDMETHODIMP GetSamplingNumSamples(DWORD kind, DWORD channel, LONG *count) override;
  STDMETHODIMP GetNumRecords(DWORD kind, DWORD *count) override;
  STDMETHODIMP GetNumSamples(DWORD kind, DWORD record, DWORD channel, LONG *count) override;
  STDMETHODIMP GetRecordLength(DWORD kind, DWORD record, LONG *ticks) override;
  STDMETHODIMP GetEndPosition(DWORD kind, ULONGLONG *position) override;
  STDMETHODIMP GetRecordChannelSet(DWORD kind, DWORD record, ZEL::Bitset *set) override;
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
  STDMETHODIMP GetSampleInterval(DWORD kind, DWORD record, DWORD channel, double *seconds) override;
  STDMETHODIMP GetSampleRateAndOffset(DWORD kind, DWORD record, DWORD channel, LONGLONG rate[2],
                                      double *offset) override;
  STDMETHODIMP GetSampleRate(DWORD kind, DWORD record, DWORD channel, LONGLONG rate[2]) override;
  STDMETHODIMP SampleToTick(DWORD kind, DWORD record, DWORD channel, double sample,
                            double *tick) override;
  STDMETHODIMP TickToSample(DWORD kind, DWORD record, DWORD channel, double tick,
                            double *sample) override;
  STDMETHODIMP PositionToSamplePosition(DWORD kind, DWORD channel, ULONGLONG position,
                                        ULONGLONG *samplePosition) override;
  STDMETHODIMP SamplePositionToPosition(DWORD kind, DWORD channel, ULONGLONG samplePosition,
                                        ULONGLONG *position) override;
  STDMETHODIMP AddDataSink(DWORD kind, IUnknown *sink) override;
  STDMETHODIMP RemoveDataSink(DWORD kind, IUnknown *sink) override;
  STDMETHODIMP GetValueAt(DWORD kind, ULONGLONG position, DWORD channel, const double *scaling,
                          double *value) override;
  STDMETHODIMP GetValueAtFloat(DWORD kind, ULONGLONG position, DWORD channel, const double *scaling,
                               float *value) override;
  STDMETHODIMP MakeTypedEnum(DWORD kind, DWORD channel, DWORD elementType, ULONGLONG start,
                             LONG endTick, const double *scaling, IUnknown **out) override;
  STDMETHODIMP MakeFloatEnum(DWORD kind, DWORD channel, ULONGLONG start, LONG endTick,
                             const double *scaling, IEnumFloatEx **out) override;
  STDMETHODIMP MakePixMap(DWORD kind, IRecordDataPixMap **out) override;
  STDMETHODIMP GetNumPixels(DWORD kind, DWORD record, const LONGLONG ticksPerPixel[2],
                            LONGLONG *pixels) override;
  STDMETHODIMP PixelsToTicks(DWORD kind, DWORD record, const LONGLONG ticksPerPixel[2],
                             LONGLONG pixels, LONG *ticks) override;
  STDMETHODIMP MakePolyLineEnum(DWORD kind, DWORD channel, const LONGLONG ticksPerPixel[2],
                                ULONGLONG start, LONGLONG endPixel, const double *scaling,
                                DWORD option, IUnknown **out) override;
  STDMETHODIMP Reserved1(DWORD kind) override;
  STDMETHODIMP MakePixelEnum(DWORD kind, DWORD channel, const LONGLONG ticksPerPixel[2],
                             ULONGLONG start, LONGLONG endPixel, const double *scaling,
                             DWORD option, IEnumFloatPixEx **out) override;
  STDMETHODIMP Reserved2(DWORD kind) override;
  STDMETHODIMP GetRecordTimeInfo(DWORD kind, DWORD record, DWORD reserved,
                                 RecordTimeInfo *info) override;
  STDMETHODIMP MakeBlockingEnum(DWORD kind, DWORD channel, DWORD, DWORD, DWORD,
                                IEnumShortEx **out) override;
  STDMETHODIMP MakePixelRangeEnum(DWORD kind, DWORD channel, const LONGLONG ticksPerPixel[2],
                                  ULONGLONG start, LONGLONG endPixel, const double *scaling,
                                  DWORD option, IEnumTripleFloatPixEx **out) override;
  STDMETHODIMP GetNumChannelsOfKind(DWORD kind, LONG *count) override;
  STDMETHODIMP PositionToBlockPosition(ULONGLONG position, ULONGLONG *blockPosition) override;
  STDMETHODIMP BlockPositionToPosition(const ULONGLONG *blockPosition,
                                       ULONGLONG *position) override;
  STDMETHODIMP GetRecordChannel(DWORD kind, DWORD record, DWORD channel,
                                IZELRecordChannel **out) override;
  STDMETHODIMP FindChannelMapping(DWORD kind, DWORD keyChannel, DWORD n, BYTE mapping[16],
                                  DWORD *count) override;
  STDMETHODIMP GetCompleteDataEnd(DWORD kind, ULONGLONG *position) override;
  STDMETHODIMP GetTickIntervalRatio(DWORD kind, DWORD record, LONGLONG ratio[2]) override;
  STDMETHODIMP GetTotalLength64(DWORD kind, LONGLONG *ticks) override;
  STDMETHODIMP FindChannelSetup(ULONGLONG channelId, IUnknown **setup) override;
  STDMETHODIMP GetDataTypeId(DWORD kind, BYTE id[12]) override;
  STDMETHODIMP GetPositionTime(DWORD kind, DWORD timeBase, ULONGLONG position,
                               double time[2]) override;
  STDMETHODIMP TimesToPositions(DWORD kind, const double start[2], const double end[2],
                                ULONGLONG *startPosition, ULONGLONG *endPosition) override;
  STDMETHODIMP PositionsToTimes(DWORD kind, ULONGLONG start, ULONGLONG end, double *startTime,
                                double *endTime) override;
  STDMETHODIMP FindChannelsWithData(DWORD kind, DWORD firstRecord, DWORD lastRecord,
                                    ZEL::Bitset *set) override;
  STDMETHODIMP IsRangeInData(ULONGLONG start, ULONGLONG end, SHORT *inside) override;
  STDMETHODIMP ClampRange(ULONGLONG *start, ULONGLONG *end) override;
  STDMETHODIMP NormalizeRange(ULONGLONG *first, ULONGLONG *second) override;
  STDMETHODIMP HasChannelDataInRecords(DWORD kind, DWORD firstRecord, DWORD lastRecord,
                                       DWORD channel, SHORT *has) override;
  STDMETHODIMP PositionToAbsoluteTick(ULONGLONG position, LONGLONG *tick) override;
  STDMETHODIMP AbsoluteTickToPosition(LONGLONG tick, ULONGLONG *position) override;
  STDMETHODIMP GetSamplingCommonLength(DWORD kind, LONG *ticks) override;
  // IZELRecordTransitioner
  STDMETHODIMP NextRecord(DWORD kind, LONG flag, ULONGLONG *position) override;
  STDMETHODIMP PreviousRecord(DWORD kind, LONG flag, ULONGLONG *position) override;
  // IOnlineDataSinkBase
  STDMETHODIMP OnStateChange(HRESULT code, LONG_PTR value) override;
  // IOnlineDataSink
  STDMETHODIMP GetSortOrder(LONG *order) override;
  // IVimbeTriggerSettingsSink
  STDMETHODIMP OnTriggerSettings(IUnknown *sender, const TriggerSettings *settings) override;
  // IRecordDataServices
  STDMETHODIMP CreateData(DWORD kind, IRecordData **out) override;
  STDMETHODIMP ClearAllData() override;
  STDMETHODIMP GetSettingText(DWORD kind, DWORD record, LONG channel, const ZEL::String *key,
                              ZEL::String *text) override;
  STDMETHODIMP SetSettingText(DWORD kind, DWORD firstRecord, DWORD lastRecord, LONG channel,
                              const ZEL::String *key, const ZEL::String *value) override;
  STDMETHODIMP GetDataFormat(DWORD kind, DWORD record, DWORD channel, DWORD *code) override;
  STDMETHODIMP DeleteRange(DWORD kind, ULONGLONG start, ULONGLONG end,
                           IEnumIZELRecord **removed) override;
  STDMETHODIMP ReinsertRange(DWORD kind, ULONGLONG start, ULONGLONG end,
                             IEnumIZELRecord *records) override;
  STDMETHODIMP Save(DWORD flags, IStorage *storage, ULONGLONG from, ULONGLONG to) override;
  STDMETHODIMP Load(IStorage *storage) override;
  STDMETHODIMP DescribeRecordChannel(DWORD kind, DWORD record, DWORD channel, DWORD options,
                                     ZEL::String *text) override;
  STDMETHODIMP FormatPositionText(DWORD reserved, ULONGLONG position, DWORD textFlags,
                                  DWORD timeFormat, const PositionMark *reference,
                                  ZEL::String *text) override;
  STDMETHODIMP QueryDataSinks(DWORD reserved, REFIID iid, void **out) override;
  STDMETHODIMP CreateDataCopy(DWORD reserved, DWORD kind, DWORD capacity, ULONGLONG start,
                              ULONGLONG end, IRecordData **out) override;
  STDMETHODIMP DescribeChannelData(DWORD reserved, DWORD kind, DWORD record, DWORD channel,
                                   DWORD options, ZEL::String *text) override;
  STDMETHODIMP ProbeRecord(DWORD kind, DWORD record, IZELRecord **out) override;
  STDMETHODIMP GetSubRange(DWORD reserved, ULONGLONG start, ULONGLONG end, IUnknown **out) override;
  STDMETHODIMP QueryUnitsAndCalculation(DWORD reserved, DWORD channel, DWORD record,
                                        UnitConvRep **units, IUnknown **object) override;
  STDMETHODIMP GetServiceValue(DWORD *value) override;
  STDMETHODIMP GetPositionVariant(DWORD reserved, ULONGLONG position, DWORD textFlags,
                                  DWORD timeFormat, const PositionMark *reference,
                                  VARIANT *out) override;
  STDMETHODIMP SetDiskBuffer(DWORD flags, IStorage *storage) override;
  STDMETHODIMP GetDiskBuffer(IStorage **out) override;
  STDMETHODIMP ApplyChannelUnits(IUnitsConversion *units, ULONGLONG channelId, DWORD firstRecord,
                                 DWORD lastRecord) override;
  STDMETHODIMP CreateDataLike(DWORD kind, const ZEL::Bitset *mask, const ULONGLONG *start,
                              const ULONGLONG *end, IRecordData **out) override;
  // ICommentsObserver
  STDMETHODIMP OnCommentsChanged(DWORD reserved, DWORD change, IRecordData *data, LONG count,
                                 LONG arrayCount, ITrevoComment **comments) override;
  // IZELAspectData
  STDMETHODIMP OnDataChanged(ULONGLONG start, ULONGLONG end, DWORD firstRecord,
                             DWORD recordEnd) override;
  STDMETHODIMP OnRecordsChanged(IUnknown *sender, DWORD firstRecord, DWORD recordEnd) override;
  STDMETHODIMP OnChannelRecalculated(IUnknown *sender, DWORD flags, ULONGLONG channelId,
                                     DWORD reserved, ULONGLONG start, ULONGLONG end,
                                     DWORD firstRecord, DWORD recordEnd) override;
  // ICommentContainer
  STDMETHODIMP MakeCommentEnum(DWORD selection, LONG channel, ULONGLONG start, LONG endTick,
                               LONG kind, IUnknown **out) override;
  STDMETHODIMP MakeCommentEnumAt(DWORD selection, LONG channel, LONG record, ULONGLONG start,
                                 LONG endTick, LONG kind, IUnknown **out) override;
  STDMETHODIMP MakeCommentEnumReverse(DWORD selection, LONG channel, ULONGLONG start, LONG endTick,
                                      LONG kind, IUnknown **out) override;
  STDMETHODIMP GetLastCommentNumber(LONG *number) override;
  STDMETHODIMP FindLastComment(DWORD flagMask, ULONGLONG start, ULONGLONG end, LONG channel,
                               LONG mode, ITrevoComment **comment) override;

 private:
  // The face through which the source's sampling calls reach the online calls above, and
  // which passes them on to every data sink that has it too. The record start's first
  // argument is its record flags; the new data's the ticks of the record so far. A refused
  // CanSample leaves its message for GetLastError.
  class SamplingFace final : public ITrevoDataSink {
   public:
    explicit SamplingFace(PageData *owner) : m_owner(owner) {}
    ~SamplingFace();
    SamplingFace(const SamplingFace &) = delete;
    SamplingFace &operator=(const SamplingFace &) = delete;
    STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
    STDMETHODIMP_(ULONG) AddRef() override { return m_owner->AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return m_owner->Release(); }
    STDMETHODIMP OnStateChange(HRESULT code, LONG_PTR value) override;
    STDMETHODIMP CanSample(ULONGLONG *needed, SHORT *ok) override;
    STDMETHODIMP OnSamplingStart(DWORD value) override;
    STDMETHODIMP OnRecordStart(LONG flags, IUnknown *source, double tickRate, const double start[2],
                               ULONGLONG offset, DWORD zeroTick, WORD newRecord) override;
    STDMETHODIMP OnNewData(ULONGLONG ticks) override;
    STDMETHODIMP OnRecordEnd(HRESULT reason, LONG_PTR reserved) override;
    STDMETHODIMP OnSamplingStop(LONG value) override;
    STDMETHODIMP OnEvent(HRESULT code, ULONGLONG b, ULONGLONG c) override;
    // The channel setup calls are the recording data's: E_NOTIMPL here.
    STDMETHODIMP Unused10() override { return E_NOTIMPL; }
    STDMETHODIMP Unused11() override { return E_NOTIMPL; }
    STDMETHODIMP NameChannel(ULONGLONG, IZELString *, IZELString **) override { return E_NOTIMPL; }
    STDMETHODIMP SetupChannels(IUnknown *) override { return E_NOTIMPL; }
    STDMETHODIMP ConfigureChannel(ULONGLONG, SHORT, IUnitsConversion *, const LONGLONG *,
                                  const LONGLONG *, DWORD, IUnknown *) override {
      return E_NOTIMPL;
    }
    STDMETHODIMP GetLastError(HRESULT *code, IZELString **message, IZELString **caption) override;

   private:
    PageData *m_owner;
    HRESULT m_last = S_OK;
    IZELString *m_message = nullptr;
  };
  // Passes a sampling call on to every data sink with the sampling face (not to the page
  // data itself).
  template <class F>
  void ForwardSampling(F &&call);

  IOnlineDataSink *SinkFace() { return static_cast<IOnlineDataSink *>(this); }
  // The page channel of (page, channel) through GetRecordChannel; *held carries the reference.
  PageChannel *ChannelOfPage(DWORD kind, DWORD page, DWORD channel, IZELRecordChannel **held);
  // The record of the page's first sub-page (its online record without one), -1 for none.
  LONG FirstSubPageRecord(LONG page);
  // The record half of the page's position, -1 for none.
  LONG PositionRecord(LONG page);
  // A channel index, -2, -4 or -5.
  bool EventBasedSource() const;
  HRESULT ConvertPosition(bool toSample, DWORD kind, DWORD channel, ULONGLONG position,
                          ULONGLONG *out);
  // The 48-byte record info of a presented page; E_INVALIDARG and the absent values for none.
  HRESULT RecordInfoOf(DWORD flags, LONG page, RecordTimeInfo *info);
  // (0x7fffffff, 0x7fffffff) becomes endPage at its length.
  ULONGLONG ResolveEnd(ULONGLONG position, LONG endPage);
  // The seconds from a marker to a position in page positions: within one page in mode 2,
  // else between absolute times; step is the smaller tick period. False when either page is
  // not presented, or in mode 2 on another page.
  bool MarkerDifference(ULONGLONG position, ULONGLONG mark, DWORD mode, double *seconds,
                        double *step);
  // The source position of page tick tick of a one-sub-page page; false without one.
  bool ToSource(LONG page, LONG tick, LONG *record, LONG *sourceTick);
  // Subtraction is on, a reference page is set and the channel is in its set.
  bool Subtracts(LONG channel) const;
  // The page being filled while sampling.
  bool IsFillingPage(LONG page) const;
  // A value or the values from start to end, at a position of space (0x801E0000: of the
  // source when it has the channel there).
  HRESULT ReadValue(DWORD kind, DWORD space, ULONGLONG position, DWORD channel,
                    const double *scaling, double *value);
  HRESULT MakeValues(DWORD kind, DWORD space, DWORD channel, ULONGLONG start, LONG end,
                     const double *scaling, IEnumFloatEx **out);
  bool ReferencePosition(DWORD space, ULONGLONG position, DWORD *refSpace, ULONGLONG *at);
  // The newest sub-page while sampling (sub-page half -1 for a single sub-page without
  // averaging); all ones otherwise.
  PageId NewestSubPageId();
  // The early answers of the online calls: a record not paged, a cancelled event pagify, no
  // sampling state (none). True when *result is the answer.
  bool OnlineRefused(HRESULT *result, HRESULT none);
  void ApplyPendingSettings();
  // Closes the last sub-page of the page being filled at the end of the record.
  void CloseFillingAtRecordEnd();
  // The pages from start to end as one page of their sub-pages, in place of them.
  HRESULT MergeRange(LONG start, LONG end);
  // The source record and tick of a page position, within the page's window.
  bool SourceOfPagePosition(ULONGLONG position, LONG *record, LONG *tick);
  // The source's faces with a reference, null without them.
  IRecordDataServices *SourceServices();
  ICommentContainer *SourceComments();
  HRESULT SourceCommentEnum(bool reverse, DWORD selection, LONG channel, ULONGLONG start,
                            LONG endTick, LONG kind, IUnknown **out);
  // The copy of the pages from start to end (page << 32 | tick) over a new data object.
  HRESULT CopyPageRange(ULONGLONG start, ULONGLONG end, IRecordData **out);

  // A block page's end: its last sub-page's trigger tick plus its ticks after it, at the
  // record's end the next record's tick 0.
  ULONGLONG PageEnd(const PageInfo &info, int subPage);
  // Removes a page as a data deletion does, with its event.
  void RemoveDeletedPage(LONG page);

  qv::ObjectCount<ATL::CComMultiThreadModelNoCS, qv::DeleteAtZero<0>> m_refs;
  DWORD m_recordStartFlags = 0;
  // The record values of the last deletion, for the next insertion.
  bool m_deletedKept = false;
  DWORD m_deletedFirst = 0;
  DWORD m_deletedEnd = 0;
  LONG m_samplingRecord = 0;
  PageNonCOM m_defaultPage;
  InterfaceArray<ICommentsObserver> m_commentObservers{8};
  SamplingFace m_samplingFace{this};
};

// The class object of page data, one static object.
class PageDataClass final : public qv::RefCounted<ATL::CComSingleThreadModel, qv::FixedCount<2, 1>,
                                                  IGenericClassObject, IZELPageDataClass> {
 public:
  static PageDataClass &Instance();
  // Registers the object with the registry (the persistence services' when null).
  static HRESULT Register(IVEKClassRegistry *registry = nullptr);
  // The type index of the class GUID << 16, looked up once; 0 without a type-id registry.
  static DWORD ClassId();

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;

  STDMETHODIMP GetClassId(DWORD *classId) override;
  STDMETHODIMP GetGuid(const GUID **guid) override;
  STDMETHODIMP GetName(IZELString **name) override;
  STDMETHODIMP IsOtherGuid(const GUID *guid) override;
  // A page data object with default settings over no source, asked for iid.
  STDMETHODIMP CreateInstance(IUnknown *outer, REFIID iid, void **out) override;

  STDMETHODIMP CreateFromSettings(IRecordData *source, ULONGLONG triggerSource, LONG averageSize,
                                  double pre, double post, IZELPageData **out) override;
  STDMETHODIMP Create(IRecordData *source, IZELPageData **out) override;
  STDMETHODIMP CreateWithSettings(IRecordData *source, const PageTriggerSettings *settings,
                                  IZELPageData **out) override;
};

inline constexpr GUID kPageDataClassGuid = qv::MakeGuid("{48712747-2589-4CA1-A1A6-37D036D27FEA}");

}  // namespace ZELData

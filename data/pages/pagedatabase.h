// The state and sampling-free operations of page data: the trigger settings and their
// setters, the lazy rebuild and the pagify pass that drives a strategy over the records,
// page and sub-page names with the name filter, acceptance and re-run rejection, the page
// statistics, the settings and page-layout streams, and positions on pages.
//
// Threads: one re-entrant lock per object; every operation that reads or changes the page
// lists holds it for its whole length, runs a pending rebuild first, and calls the data
// sinks while holding it.
#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "data/blocks/enuminterfaces.h"
#include "data/pages/page.h"
#include "data/pages/pagelayout.h"
#include "data/pages/pagenames.h"
#include "utility/progress.h"

namespace ZELData {

// Page events sent to the data sinks (IOnlineDataSinkBase::OnStateChange: code, argument).
inline constexpr DWORD kEventSubPageStarted = 0x80070065u;
inline constexpr DWORD kEventPageChannelsMade = 0x80070066u;
inline constexpr DWORD kEventPageCompleted = 0x80070074u;
inline constexpr DWORD kEventSubPageClosed = 0x80070075u;
inline constexpr DWORD kEventSamplingStarts = 0x80070076u;
inline constexpr DWORD kEventPagesMerged = 0x80070067u;
inline constexpr DWORD kEventPageSplit = 0x80070068u;
inline constexpr DWORD kEventPagesDropped = 0x80070071u;
inline constexpr DWORD kEventPagesRemoved = 0x80070077u;
inline constexpr DWORD kEventSubPagesRemoved = 0x8007006Fu;
inline constexpr DWORD kEventPageInserted = 0x80070072u;
inline constexpr DWORD kEventRecordsChanged = 0x80070073u;
inline constexpr DWORD kEventPagifyDone = 0x80070078u;
inline constexpr DWORD kEventFilterBegin = 0x80070069u;
inline constexpr DWORD kEventFilterCleared = 0x8007006Au;
inline constexpr DWORD kEventFilterEnd = 0x8007006Bu;
inline constexpr DWORD kEventFilterAdded = 0x8007006Cu;
inline constexpr DWORD kEventFilterRemoved = 0x8007006Du;
inline constexpr DWORD kEventFilterOff = 0x8007006Eu;
// A trace took a new id (old, new).
inline constexpr DWORD kEventTraceRenumbered = 0x80070070u;

// Update flags.
inline constexpr DWORD kUpdateNow = 0x80000000u;
inline constexpr DWORD kUpdateIfEmpty = 0x20000000u;
inline constexpr DWORD kUpdateClear = 0x10000000u;
inline constexpr DWORD kUpdateWhileSampling = 0x08000000u;
inline constexpr DWORD kUpdateChannelName = 0x04000000u;
inline constexpr DWORD kUpdateMarkPending = 0x02000000u;
inline constexpr DWORD kUpdateUnlessLoaded = 0x01000000u;

// Change flags.
inline constexpr DWORD kNamesChanged = 0x80000000u;
inline constexpr DWORD kAcceptanceChanged = 0x40000000u;
inline constexpr DWORD kLayoutChanged = 0x20000000u;

// Gives each new page of a pass its number of sub-pages from a saved layout.
struct PageSizeFeeder {
  const SavedLayout *layout = nullptr;
  ULONG next = 0;
};

// What a pagify strategy calls back into the page data with.
class IPagifyCallbacks {
 public:
  virtual ~IPagifyCallbacks() = default;
  virtual LONG GetAvailableTicks(bool includeVirtual) = 0;
  virtual HRESULT GetProgressTicks(LONG record, LONG tick, LONGLONG *done, LONGLONG *total) = 0;
  virtual void AppendOnlineTicks(LONG ticks, bool gap) = 0;
  virtual HRESULT OnlinePageComplete() = 0;
  virtual LONG GetSubPagesForNewPage(PageSizeFeeder *feeder) = 0;
  virtual bool IsAveraging() = 0;
  // The index of a new page at position; *out the page (held by the page list).
  virtual LONG NewPage(bool online, ULONGLONG position, Page **out) = 0;
  virtual void MakePageChannels(bool averaged) = 0;
  virtual void SubPageOpened() = 0;
  // Closes the page's last sub-page after ticksAfter ticks (endTick -1: the record's end).
  virtual void SubPageClosed(Page *page, LONG ticksAfter, LONG endTick) = 0;
};

// A pagify strategy: finds the triggers of one kind of source in a record.
class PagifyStrategy {
 public:
  virtual ~PagifyStrategy() = default;
  virtual HRESULT BeginRecord(ULONGLONG position, bool keep) = 0;
  virtual bool HasTriggerSource() = 0;
  // 1 when the record is done; E_FAIL when cancelled through progress.
  virtual HRESULT PagifyRecord(DWORD flags, LONG record, LONG unused, double tickPeriod,
                               Page **current, IProgress *progress, PageSizeFeeder *feeder,
                               LONG *subPagesPerPage) = 0;
  virtual HRESULT EndRecord(Page **current) = 0;
};

// The state of page data while its source samples, held shared from sampling start to stop
// (an operation that still holds it survives its release). The online calls fill it.
struct SamplingState {
  SamplingState() = default;
  ~SamplingState() {
    channels.ReleaseRange(0, channels.GetCount());
    if (events) events->Release();
  }
  SamplingState(const SamplingState &) = delete;
  SamplingState &operator=(const SamplingState &) = delete;

  // The page channels of the page being filled, by channel index (null without data).
  InterfaceArray<IZELPageChannel> channels{8};
  Page *filling = nullptr;
  std::unique_ptr<PagifyStrategy> strategy;
  double tickPeriod = 0.0;
  // Ticks the source gave for the record being sampled, and what the strategies pagified.
  LONG ticksReceived = 0;
  LONG recordLength = 0;
  LONG triggerMarker = -1;
  LONGLONG runningTicks = 0;
  LONG pageCount = 0;
  // The sub-pages per page of the page being filled.
  LONG perPage = 0;
  bool pageFlag = false;
  bool subPageFlag = false;
  // Set at each record start, cleared at each record end; lets ClearPages drop the state.
  bool finished = false;
  bool averaging = false;
  // The event enumerator the strategy keeps across calls of one record.
  IEnumEventEx *events = nullptr;
  // Trigger settings received while sampling, applied at the next record start or end.
  std::unique_ptr<PageTriggerSettings> pending;
};

// The pagify pass's progress reporter for steps steps (null: none); replaceable.
using PagifyProgressMaker = IProgress *(*)(LONG steps, const ZEL::String &caption,
                                           const ZEL::String &text);
PagifyProgressMaker SetPagifyProgressMaker(PagifyProgressMaker maker);

// The largest extents over the pages and the page-name registry.
struct PageStatistics {
  double maxPre = 0.0;
  double maxPost = 0.0;
  PageNameRegistry registry;
};

class PageDataBase : public IPagifyCallbacks, public PageOwner {
 public:
  // source is held counted (may be null).
  PageDataBase(IRecordData *source, const PageTriggerSettings &settings);
  ~PageDataBase() override;
  PageDataBase(const PageDataBase &) = delete;
  PageDataBase &operator=(const PageDataBase &) = delete;

  // Data sinks: objects with IOnlineDataSinkBase; they get the page events.
  HRESULT AddDataSink(IUnknown *sink);
  HRESULT RemoveDataSink(IUnknown *sink);
  // The first data sink, in list order, that answers iid: S_OK and *out; S_FALSE for none.
  HRESULT FindSinkWith(REFIID iid, void **out);
  ULONG SinkCount() const { return m_sinks.GetCount(); }
  // The sink in the slot, no reference added; null for none.
  IOnlineDataSinkBase *SinkAt(ULONG index) const { return m_sinks.GetAt(index); }

  // The lazy rebuild and the pass.
  HRESULT EnsurePaged(bool force);
  HRESULT Invalidate(DWORD flags);
  HRESULT Update(DWORD flags);
  HRESULT Pagify(PageSizeFeeder *feeder);
  void DropPages();
  // Drops every page and marks a rebuild; nothing while a pass runs.
  virtual void ClearPages();
  void ApplySavedLayout();

  // Settings.
  ULONGLONG GetTriggerSource() const;
  HRESULT SetTriggerSource(LONG flags, ULONGLONG source);
  LONG GetPagifyKind() const;
  HRESULT SetAverageSize(LONG size);
  HRESULT SetTriggerWindow(double pre, double post, LONG averageSize);
  HRESULT SetCommentTrigger(double pre, double post, LONG averageSize, const ZEL::Bitset &channels,
                            const ZEL::String &text);
  HRESULT SetSettings(const PageTriggerSettings *settings);
  HRESULT GetSettings(PageTriggerSettings *out) const;
  HRESULT GetRejectionSettings(SweepRejectionSettings *out) const;
  HRESULT SetRejectionSettings(const SweepRejectionSettings *settings, SHORT recheck,
                               IProgress *progress);
  HRESULT OnTriggerSettings(double pre, double post, LONG averageSize);
  DWORD GetChangeFlags() const;
  HRESULT Load(IBinInStream *in);
  HRESULT Save(IBinOutStream *out);
  HRESULT LoadPageLayout(IBinInStream *in);
  HRESULT SavePageLayout(IBinOutStream *out);

  // Pages.
  HRESULT GetNumSubPages(LONG flags, LONG page, LONG *count, SHORT *several);
  HRESULT IsSubPageAccepted(PageId id, SHORT *accepted);
  HRESULT SetSubPageAccepted(PageId id, SHORT accepted);
  HRESULT RecheckPages(LONG first, LONG last, IProgress *progress);
  HRESULT GetPageExtents(double *pre, double *post);
  void BuildPageStatistics();
  // Releases the page channels of every presented page (no lazy rebuild).
  void DropAllPageChannels();
  void DropPageStatistics() { m_statistics.reset(); }
  HRESULT ClampPositionRange(ULONGLONG *a, ULONGLONG *b);
  LONGLONG GetPageStartTick(LONG page);
  void RemovePage(LONG page);

  // Where pages lie. Trigger position: low half the tick, high half the f32 fraction.
  HRESULT GetTriggerPosition(PageId id, ULONGLONG *position, double *period);
  HRESULT GetPrePostTimes(DWORD flags, PageId id, double *pre, double *post, LONG *extra);
  HRESULT GetSourceRecord(PageId id, LONG *record);
  HRESULT FindPage(ULONGLONG position, ULONGLONG upper, PageId *out);
  // out: (tick, page); (tick, record). S_FALSE inside one sweep of an averaged page.
  HRESULT SourcePositionToPage(DWORD flags, ULONGLONG position, LONG endTick, LONG out[2],
                               LONG *outEnd);
  HRESULT PagePositionToSource(ULONGLONG position, LONG endTick, LONG out[2], LONG *outEnd);
  // Through the page channel of (page, channel); S_FALSE without one.
  HRESULT SampleToTick(DWORD kind, LONG page, LONG channel, double value, double *out) {
    return Convert(true, kind, page, channel, value, out);
  }
  HRESULT TickToSample(DWORD kind, LONG page, LONG channel, double value, double *out) {
    return Convert(false, kind, page, channel, value, out);
  }

  // Names.
  HRESULT GetPageName(LONG flags, PageId id, ZEL::String *out);
  HRESULT SetPageName(PageId id, const ZEL::String &name);
  HRESULT FindPageByName(const ZEL::String &text, PageId start, PageId *out);
  HRESULT SetNameFilter(const ZEL::String &text);

  Page *GetPresentedPage(LONG page) const;
  const PageList &GetPresentedList() const;
  LONG NumPresented() const { return LONG(GetPresentedList().GetCount()); }
  const PageTriggerSettings &Settings() const { return m_settings; }
  IRecordData *Source() const { return m_source; }
  bool RebuildPending() const { return m_rebuildPending; }
  bool PagifyCancelled() const { return m_pagifyCancelled; }
  bool LayoutLoaded() const { return m_layoutLoaded; }
  LONGLONG TickTotal() const { return m_tickTotal; }
  bool PagifyRunning() const { return m_pagifyRunning; }
  bool IsSampling() const { return m_sampling != nullptr; }
  const std::shared_ptr<SamplingState> &Sampling() const { return m_sampling; }
  const SavedLayout &Saved() const { return m_saved; }
  void DiscardSavedLayout() { m_discardSaved = true; }
  void SetFirstRecord(LONG record) { m_firstRecord = record; }
  void SetOnlineOptions(DWORD options) { m_onlineOptions = options; }
  DWORD OnlineOptions() const { return m_onlineOptions; }

  // PageOwner
  bool HasReferencePage() override;

  // IPagifyCallbacks, outside sampling.
  LONG GetAvailableTicks(bool) override { return 0x7fffffff; }
  HRESULT GetProgressTicks(LONG record, LONG tick, LONGLONG *done, LONGLONG *total) override;
  void AppendOnlineTicks(LONG, bool) override {}
  HRESULT OnlinePageComplete() override { return S_OK; }
  LONG GetSubPagesForNewPage(PageSizeFeeder *feeder) override;
  bool IsAveraging() override {
    return m_sampling ? m_sampling->averaging : m_settings.averageSize > 1;
  }
  LONG NewPage(bool online, ULONGLONG position, Page **out) override;
  void MakePageChannels(bool) override {}
  void SubPageOpened() override {}
  void SubPageClosed(Page *page, LONG ticksAfter, LONG endTick) override;

 protected:
  // The strategy for the trigger source; none where no strategy is built for it.
  virtual std::unique_ptr<PagifyStrategy> ChoosePagify();
  void Notify(DWORD code, LONG_PTR argument = 0);

  using Guard = std::lock_guard<std::recursive_mutex>;
  PageList &Pages() { return m_pages; }
  PageList &PresentedList() { return m_filterText.IsEmpty() ? m_pages : m_filtered; }
  void MarkNamesChanged() { m_namesChanged = true; }
  void MarkLayoutChanged() { m_layoutChanged = true; }
  PageTriggerSettings &MutableSettings() { return m_settings; }
  void SetNewPageFlag(bool on) { m_newPage = on; }
  void ClearRebuildPending() { m_rebuildPending = false; }
  bool NewPageFlag() const { return m_newPage; }

  std::recursive_mutex m_lock;
  std::shared_ptr<SamplingState> m_sampling;

 private:
  // Lock and lazy rebuild, the query protocol's first steps.
  void Query() { EnsurePaged(false); }
  void ReleaseAllPages(PageList &list);
  ZEL::String NameOf(LONG flags, PageId id, bool *isDefault);
  void ApplyNameFilter(const ZEL::String &text);
  LayoutSource SourceShape();
  PageChannel *ChannelOf(LONG page, LONG channel);
  HRESULT Convert(bool toTick, DWORD kind, LONG page, LONG channel, double value, double *out);

  PageList m_pages{8};
  PageList m_filtered{8};
  std::map<PageId, PageId> m_filterMap;
  InterfaceArray<IOnlineDataSinkBase> m_sinks{8};
  IRecordData *m_source;
  PageTriggerSettings m_settings;
  LONGLONG m_tickTotal = 0;
  bool m_namesChanged = false;
  bool m_acceptanceChanged = false;
  bool m_layoutChanged = false;
  bool m_rebuildPending = false;
  bool m_pagifyCancelled = false;
  bool m_layoutLoaded = false;
  bool m_discardSaved = false;
  bool m_pagifyRunning = false;
  bool m_rebuildGuard = false;
  bool m_newPage = false;
  DWORD m_onlineOptions = 0;
  LONG m_firstRecord = 0;
  ZEL::String m_filterText;
  SavedLayout m_saved;
  std::unique_ptr<PageStatistics> m_statistics;
  SourceServices m_services;
};

}  // namespace ZELData

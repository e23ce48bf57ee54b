/*
 * Cuts a recording into pages of sub-pages and answers questions about them by index, position or
 * name. Changes to the trigger settings drop or invalidate the page list, and Update then rebuilds
 * it through Invalidate, EnsurePaged and Pagify, where a strategy object steps through the source
 * records and gets this object to call back. Queries read the presented list, which is the full
 * list or, while a filter text is set, a list of filtered copies, so the same index can name
 * different pages before and after filtering. Rebuilds, filter changes and cancellation are
 * reported to the registered sinks while the lock is held, and the page statistics are a cache
 * that is dropped whenever the list is cleared or rebuilt.
 */
#include "data/pages/pagedatabase.h"

#include "data/pages/pagify.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>

#include "utility/xzel.h"
#include "platform/base/saturate.h"

namespace ZELData {

namespace {

// Written ahead of the settings by Save; Load accepts any number up to this one.
constexpr DWORD kVersion = 6;

// Stands in when no maker is installed. Its null result is fine for Pagify, which tests the
// progress pointer before releasing it.
IProgress *NoProgress(LONG, const ZEL::String &, const ZEL::String &) { return nullptr; }
// Never holds null, because Pagify calls the loaded pointer without a test.
std::atomic<PagifyProgressMaker> g_progressMaker{&NoProgress};

// Kind in the high half, source in the low half. The DWORD cast stops a negative source from
// sign-extending over the kind: kind 1 with source -2 gives 0x00000001FFFFFFFE.
ULONGLONG SourceOf(const PageTriggerSettings &s) {
  return ULONGLONG(s.triggerKind) << 32 | DWORD(s.triggerSource);
}

bool TriggeredOrComment(LONG source) {
  return HasTriggerWindow(source) || source == kTriggerComments;
}

// A channel index, -2, -4 or -5.
bool EventBased(LONG source) {
  return source >= 0 || source == kTriggerEvents || source == kTriggerEventCommentsA ||
         source == kTriggerEventCommentsB;
}

// Looks the saved trigger channel name up: S_OK (and the source set) when found or when there
// is nothing to look up, S_FALSE when no such virtual channel exists.
HRESULT ResolveTriggerName(IRecordData *source, PageTriggerSettings &s) {
  if (s.triggerChannelName.IsEmpty() || !source) return S_OK;
  ISetVirtualChans *chans = nullptr;
  // A source without virtual channels cannot be asked, so the stored trigger source is kept and
  // the result still counts as success.
  if (FAILED(
          source->QueryInterface(__uuidof(ISetVirtualChans), reinterpret_cast<void **>(&chans))) ||
      !chans)
    return S_OK;
  // Preset because the result of FindVirtualChannel is not looked at: an id that is still
  // kNoChannelId afterwards means the name is unknown.
  ULONGLONG id = kNoChannelId;
  chans->FindVirtualChannel(s.triggerChannelName.AsInterface(), &id);
  chans->Release();
  if (id == kNoChannelId) return S_FALSE;
  s.triggerSource = LONG(DWORD(id));
  s.triggerKind = DWORD(id >> 32);
  // Clearing the name makes the next call return at once, so a trigger source chosen later is not
  // overwritten by the saved name.
  s.triggerChannelName = ZEL::String();
  return S_OK;
}

}  // namespace

// Returns the previous maker so that the caller can put it back; null reinstalls the default.
PagifyProgressMaker SetPagifyProgressMaker(PagifyProgressMaker maker) {
  return g_progressMaker.exchange(maker ? maker : &NoProgress);
}

PageDataBase::PageDataBase(IRecordData *source, const PageTriggerSettings &settings)
    : m_source(source), m_settings(settings), m_services(source, this) {
  if (m_source) m_source->AddRef();
}

// The source goes last, because the pages were built with its pointer.
PageDataBase::~PageDataBase() {
  m_statistics.reset();
  ReleaseAllPages(m_filtered);
  ReleaseAllPages(m_pages);
  m_sinks.ReleaseRange(0, m_sinks.GetCount());
  m_saved.clear();
  if (m_source) m_source->Release();
}

// Leaves the list empty as well as released; DropPages, Update and Pagify read a count of 0 as "no
// pages".
void PageDataBase::ReleaseAllPages(PageList &list) {
  list.ReleaseRange(0, list.GetCount());
  list.SetSize(0);
}

// Nothing checks for duplicates: a sink added twice is notified twice, and RemoveDataSink takes
// out one entry per call.
HRESULT PageDataBase::AddDataSink(IUnknown *sink) {
  if (!sink) return E_INVALIDARG;
  IOnlineDataSinkBase *face = nullptr;
  if (FAILED(
          sink->QueryInterface(__uuidof(IOnlineDataSinkBase), reinterpret_cast<void **>(&face))) ||
      !face) {
    // A sink that answers just for the derived interface is accepted too, and is stored through
    // its base.
    IOnlineDataSink *full = nullptr;
    if (FAILED(sink->QueryInterface(__uuidof(IOnlineDataSink), reinterpret_cast<void **>(&full))) ||
        !full)
      return E_NOINTERFACE;
    face = full;
  }
  m_sinks.Add(face);
  return S_OK;
}

// COM promises a stable pointer for IUnknown alone, so both sides are reduced to that interface
// before they are compared.
HRESULT PageDataBase::RemoveDataSink(IUnknown *sink) {
  for (ULONG i = 0; i < m_sinks.GetCount(); ++i) {
    IOnlineDataSinkBase *s = m_sinks.GetAt(i);
    IUnknown *a = nullptr, *b = nullptr;
    if (s) s->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&a));
    if (sink) sink->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&b));
    // Testing a keeps two failed queries, both null, from counting as a match.
    const bool same = a && a == b;
    if (a) a->Release();
    if (b) b->Release();
    if (same) {
      m_sinks.RemoveAt(i);
      return S_OK;
    }
  }
  return S_FALSE;
}

// Gives the first sink that has the interface. The caller owns the reference put in out; with a
// null out this is a plain test and the reference is given back here.
HRESULT PageDataBase::FindSinkWith(REFIID iid, void **out) {
  for (ULONG i = 0; i < m_sinks.GetCount(); ++i) {
    IOnlineDataSinkBase *s = m_sinks.GetAt(i);
    void *face = nullptr;
    if (s && SUCCEEDED(s->QueryInterface(iid, &face)) && face) {
      if (out)
        *out = face;
      else
        static_cast<IUnknown *>(face)->Release();
      return S_OK;
    }
  }
  return S_FALSE;
}

// Sinks run on the calling thread, and callers such as ClearPages hold the lock meanwhile, so a
// sink should not wait for another thread that needs this object.
void PageDataBase::Notify(DWORD code, LONG_PTR argument) {
  for (ULONG i = 0; i < m_sinks.GetCount(); ++i)
    if (IOnlineDataSinkBase *s = m_sinks.GetAt(i)) s->OnStateChange(HRESULT(code), argument);
}

// Page ids handed to the queries index this list. With a filter on, m_filterMap leads from an id
// here back to the id in m_pages.
const PageList &PageDataBase::GetPresentedList() const {
  return m_filterText.IsEmpty() ? m_pages : m_filtered;
}

Page *PageDataBase::GetPresentedPage(LONG page) const {
  const PageList &list = GetPresentedList();
  if (page < 0 || ULONG(page) >= list.GetCount()) return nullptr;
  return list.GetAt(ULONG(page));
}

// Both numbers at -1 mean that no reference is set.
bool PageDataBase::HasReferencePage() {
  return !(m_settings.referencePage == -1 && m_settings.referenceSubPage == -1);
}

// ---- Rebuild

void PageDataBase::ClearPages() {
  Guard g(m_lock);
  // While Pagify fills the list, a nested call, for instance from a sink, must not release the
  // pages being built.
  if (m_pagifyRunning) return;
  ReleaseAllPages(m_pages);
  m_newPage = false;
  DropPageStatistics();
  // Set before the event goes out, so a sink that reacts by calling Update already finds the
  // rebuild due.
  m_rebuildPending = true;
  Notify(kEventPagesDropped);
}

// Unlike ClearPages this sends no event and does not mark a rebuild as pending. An empty list
// returns before the change flags are touched.
void PageDataBase::DropPages() {
  Guard g(m_lock);
  if (m_pages.GetCount() == 0) return;
  m_namesChanged = false;
  m_layoutChanged = false;
  ReleaseAllPages(m_pages);
}

// S_FALSE means that nothing was run: no rebuild is due, an earlier run was cancelled, or a
// rebuild is already under way. With force the first two do not count.
HRESULT PageDataBase::EnsurePaged(bool force) {
  if (!force && (m_pagifyCancelled || !m_rebuildPending)) return S_FALSE;
  // ClearPages and Pagify take this lock again further down, so it has to be one that its owner
  // can re-enter.
  Guard g(m_lock);
  ClearPages();
  std::unique_ptr<PageSizeFeeder> feeder;
  // With a loaded layout, new pages take their sub-page counts from it through
  // GetSubPagesForNewPage instead of from averageSize.
  if (!m_saved.empty()) feeder = std::make_unique<PageSizeFeeder>(PageSizeFeeder{&m_saved, 0});
  // The lock does not stop the same thread from coming back in through a callback; this flag does.
  if (m_rebuildGuard) return S_FALSE;
  m_rebuildGuard = true;
  const HRESULT hr = Pagify(feeder.get());
  m_rebuildGuard = false;
  return hr;
}

// Clears and marks, but pages nothing even with kUpdateNow; the work is left to a later
// EnsurePaged. Without a pending rebuild or one of the two flags tested first, just triggered and
// comment pages are cleared.
HRESULT PageDataBase::Invalidate(DWORD flags) {
  Guard g(m_lock);
  if (!m_rebuildPending && !(flags & (kUpdateNow | kUpdateIfEmpty)) &&
      !TriggeredOrComment(m_settings.triggerSource))
    return S_FALSE;
  ClearPages();
  // kUpdateNow and kUpdateMarkPending also lift an earlier cancel. kUpdateIfEmpty does not, so a
  // cancelled run is not restarted merely because the list is empty.
  if ((flags & kUpdateNow) || (flags & kUpdateMarkPending) ||
      ((flags & kUpdateIfEmpty) && !m_pagifyCancelled && m_pages.GetCount() == 0)) {
    m_rebuildPending = true;
    m_pagifyCancelled = false;
  }
  return S_OK;
}

HRESULT PageDataBase::Update(DWORD flags) {
  // m_layoutLoaded is set by LoadPageLayout; from then on such a call leaves the list alone.
  if (flags & kUpdateUnlessLoaded) {
    if (m_layoutLoaded) return S_FALSE;
    flags |= kUpdateIfEmpty;
  }
  if (!(flags & kUpdateWhileSampling) && m_sampling) return E_FAIL;
  Guard g(m_lock);
  // With this flag the saved channel name is resolved and nothing else happens, whatever other
  // flags are given.
  if (flags & kUpdateChannelName) return ResolveTriggerName(m_source, m_settings);
  if (flags & kUpdateClear) {
    DropPages();
    ClearPages();
    m_rebuildPending = true;
    m_pagifyCancelled = false;
    return S_OK;
  }
  const bool now = (flags & kUpdateNow) != 0;
  // After a cancel both m_rebuildPending and m_pagifyCancelled are true, so a plain Update ends
  // with S_FALSE here. kUpdateNow gets through, because Invalidate resets the cancel and
  // EnsurePaged is forced.
  if (((flags & kUpdateIfEmpty) && m_pages.GetCount() == 0) || now || m_rebuildPending) {
    Invalidate(flags);
    HRESULT hr = S_FALSE;
    if (now || (!m_pagifyCancelled && m_rebuildPending)) {
      hr = EnsurePaged(now);
      // S_OK also covers a run that found no pages, for which Pagify leaves the pending mark set.
      // S_FALSE, as for a trigger name that was not found, keeps it set so that a later Update
      // tries again.
      if (hr == S_OK) {
        m_rebuildPending = false;
        m_pagifyCancelled = false;
      }
    }
    return hr;
  }
  return S_OK;
}

std::unique_ptr<PagifyStrategy> PageDataBase::ChoosePagify() {
  return MakePagifyStrategy(m_settings, m_source, *this, m_sampling.get());
}

// Returns 0 when done or without a source, 1 when the saved trigger name matches no channel, and
// E_FAIL when cancelled.
HRESULT PageDataBase::Pagify(PageSizeFeeder *feeder) {
  if (!m_source) return 0;
  Guard g(m_lock);
  m_tickTotal = 0;
  if (ResolveTriggerName(m_source, m_settings) == S_FALSE) return 1;
  DWORD records = 0;
  m_source->GetNumRecords(0, &records);
  IProgress *progress = nullptr;
  if (HasTriggerWindow(m_settings.triggerSource)) {
    LONGLONG total = 0;
    for (DWORD d = 0; d < records; ++d) {
      // Preset to 0, so a record whose length cannot be read adds nothing to the total.
      LONG length = 0;
      m_source->GetRecordLength(0, d, &length);
      total += length;
    }
    if (total >= 1) {
      // The progress range is the summed length of the records, so an empty source shows no
      // progress at all.
      ZEL::String caption, text;
      MakePagifyProgressText(m_settings.triggerSource, &caption, &text);
      progress = g_progressMaker.load()(LONG(total), caption, text);
    }
  }
  std::unique_ptr<PagifyStrategy> strategy = ChoosePagify();
  m_pagifyCancelled = false;
  m_pagifyRunning = true;
  HRESULT r = 0;
  bool cancelled = false;
  Page *current = nullptr;
  LONG subPagesPerPage = 0;
  // A source without a strategy gives no pages.
  for (DWORD d = DWORD(std::max(m_firstRecord, 0)); strategy && d < records && !cancelled; ++d) {
    double period = 0.0;
    m_source->GetTickInterval(0x80000000u, d, &period);
    // The start position has the record in the high half and tick 0 below: record 2 is
    // 0x200000000.
    r = strategy->BeginRecord(ULONGLONG(d) << 32, false);
    // Records in which the strategy finds nothing to trigger on are passed over without ending the
    // run.
    if (!strategy->HasTriggerSource()) continue;
    // The strategy is called again for the same record until it returns 1, meaning the record is
    // used up; E_FAIL ends the whole run. current and subPagesPerPage live outside both loops, so
    // a page begun in one record can be carried on in the next.
    for (;;) {
      const HRESULT s = strategy->PagifyRecord(0, LONG(d), 0, period, &current, progress, feeder,
                                               &subPagesPerPage);
      if (s == E_FAIL) {
        cancelled = true;
        break;
      }
      r = 0;
      if (s == 1) break;
    }
  }
  if (cancelled) {
    // A cancelled run leaves no partial list. With both marks set, the rebuild stays due but waits
    // for kUpdateNow, kUpdateMarkPending or kUpdateClear.
    ReleaseAllPages(m_pages);
    m_rebuildPending = true;
    m_pagifyCancelled = true;
    Notify(kEventPagesRemoved);
    r = E_FAIL;
  } else {
    DropPageStatistics();
    if (m_pages.GetCount() != 0 || FAILED(r)) {
      m_rebuildPending = FAILED(r);
      if (SUCCEEDED(r)) {
        // Comes before the event, so that sinks reading the pages in reply find the saved layout
        // already applied.
        ApplySavedLayout();
        Notify(kEventPagifyDone);
      }
    }
    if (HasReferencePage()) RecheckPages(0, -1, nullptr);
  }
  // Stays set through the events above: a sink that calls ClearPages from one of them does not
  // lose the new list.
  m_pagifyRunning = false;
  strategy.reset();
  if (progress) progress->Release();
  return r;
}

void PageDataBase::ApplySavedLayout() {
  std::vector<PageInfo *> pages;
  for (ULONG i = 0; i < GetPresentedList().GetCount(); ++i)
    pages.push_back(&GetPresentedList().GetAt(i)->Info());
  // The qualifier picks the free function; the bare name would find this member instead.
  ZELData::ApplySavedLayout(m_saved, pages, m_discardSaved);
}

// ---- Callbacks

HRESULT PageDataBase::GetProgressTicks(LONG record, LONG tick, LONGLONG *done, LONGLONG *total) {
  return GetPagifyProgressTicks(m_source, m_settings, record, tick, done, total);
}

// Uses up one saved entry per call, also when its count is 0. With saved counts 3, 0, 5 and
// averageSize 4 the calls give 3, 4, 5 and then 4 from there on.
LONG PageDataBase::GetSubPagesForNewPage(PageSizeFeeder *feeder) {
  if (feeder && feeder->layout && feeder->next < feeder->layout->size() &&
      (*feeder->layout)[feeder->next]) {
    const LONG n = (*feeder->layout)[feeder->next]->NumSubPages();
    ++feeder->next;
    if (n != 0) return n;
  }
  return m_settings.averageSize;
}

// Returns the index of the new page. The length of the previous page is added here because it is
// settled only once the next one starts.
LONG PageDataBase::NewPage(bool, ULONGLONG position, Page **out) {
  Guard g(m_lock);
  const PageList &presented = GetPresentedList();
  if (presented.GetCount() != 0) {
    Page *last = presented.GetAt(presented.GetCount() - 1);
    if (m_sampling) last->Info().EndRecording();
    m_tickTotal += last->Info().GetPageLengthTicks(false, false);
  }
  // m_tickTotal is the sum of the lengths before this page: after pages of 1000 and 500 ticks the
  // third gets 1500. Pagify sets it back to 0 at the start of a run.
  Page *page = new Page(this, m_source, m_settings, position, m_sampling != nullptr, m_tickTotal);
  m_pages.Add(page);
  if (out) *out = page;
  if (m_sampling) {
    m_sampling->pageCount = LONG(m_pages.GetCount());
    m_sampling->pageFlag = true;
  }
  return LONG(m_pages.GetCount()) - 1;
}

void PageDataBase::SubPageClosed(Page *page, LONG ticksAfter, LONG endTick) {
  if (!page) return;
  // The sub-page is closed before the channels refresh, so that they see its end; slots without a
  // channel yet are skipped.
  page->Info().CloseLastSubPage(ticksAfter, endTick);
  for (LONG i = 0; i < page->NumChannelSlots(); ++i)
    if (IZELPageChannel *c = page->ChannelAt(i)) static_cast<PageChannel *>(c)->Refresh();
}

// ---- Settings

ULONGLONG PageDataBase::GetTriggerSource() const { return SourceOf(m_settings); }

// A negative flags value changes the source but keeps the present pages. Setting the same source
// again keeps them too.
HRESULT PageDataBase::SetTriggerSource(LONG flags, ULONGLONG source) {
  if (flags >= 0 && source != SourceOf(m_settings)) DropPages();
  // Undoes SourceOf: 0x00000001FFFFFFFE gives source -2 and kind 1.
  m_settings.triggerSource = LONG(DWORD(source));
  m_settings.triggerKind = DWORD(source >> 32);
  return S_OK;
}

// 0 for blocks, 1 for channels and events, 2 for the rest, comments among them. FindPage picks its
// search by this number.
LONG PageDataBase::GetPagifyKind() const {
  const LONG s = m_settings.triggerSource;
  if (s == kTriggerBlocks) return 0;
  return EventBased(s) ? 1 : 2;
}

// Has an effect for block paging alone and does not touch existing pages; the new size counts from
// the next run. Other trigger kinds still get S_OK.
HRESULT PageDataBase::SetAverageSize(LONG size) {
  if (m_settings.triggerSource == kTriggerBlocks && m_settings.averageSize != size)
    m_settings.averageSize = size;
  return S_OK;
}

// An averageSize of -1 keeps the current size and also skips DropPages, so the change flags
// survive; ClearPages empties the list either way.
HRESULT PageDataBase::SetTriggerWindow(double pre, double post, LONG averageSize) {
  if (averageSize != -1) DropPages();
  const LONG size = averageSize == -1 ? m_settings.averageSize : averageSize;
  // Built anew: beyond the values passed here, everything takes what the constructor gives it, so
  // a field to be kept has to be handed over or set afterwards.
  m_settings = PageTriggerSettings(m_settings.triggerSource, m_settings.triggerKind, pre, post,
                                   size, m_settings.rejection);
  ClearPages();
  return S_OK;
}

HRESULT PageDataBase::SetCommentTrigger(double pre, double post, LONG averageSize,
                                        const ZEL::Bitset &channels, const ZEL::String &text) {
  if (averageSize != -1) DropPages();
  const LONG size = averageSize == -1 ? m_settings.averageSize : averageSize;
  m_settings = PageTriggerSettings(kTriggerComments, kDefaultKindWord, pre, post, size,
                                   m_settings.rejection);
  // Set after the assignment above, which replaces the whole object and would wipe them.
  m_settings.commentChannels = channels;
  m_settings.commentText = text;
  m_settings.ReferOwn();
  // This marks the rebuild as due; the pages themselves come with the next Update.
  return Invalidate(kUpdateNow);
}

HRESULT PageDataBase::SetSettings(const PageTriggerSettings *settings) {
  if (!settings) return E_INVALIDARG;
  m_settings = *settings;
  return Invalidate(kUpdateNow);
}

HRESULT PageDataBase::GetSettings(PageTriggerSettings *out) const {
  if (!out) return E_INVALIDARG;
  *out = m_settings;
  return S_OK;
}

HRESULT PageDataBase::GetRejectionSettings(SweepRejectionSettings *out) const {
  if (!out) return E_INVALIDARG;
  *out = m_settings.rejection;
  // Normalises the caller's copy and leaves the stored settings as they are.
  out->Normalise();
  return S_OK;
}

// Without recheck the new limits are stored but the existing sub-pages keep their present state.
// The recheck is done for triggered and comment pages and can be cancelled through progress,
// giving E_FAIL with the settings already changed.
HRESULT PageDataBase::SetRejectionSettings(const SweepRejectionSettings *settings, SHORT recheck,
                                           IProgress *progress) {
  if (!settings) return E_INVALIDARG;
  Guard g(m_lock);
  Query();
  m_settings.rejection = *settings;
  m_settings.rejection.Normalise();
  if (recheck && TriggeredOrComment(m_settings.triggerSource)) {
    m_acceptanceChanged = false;
    return RecheckPages(0, -1, progress);
  }
  return S_OK;
}

HRESULT PageDataBase::OnTriggerSettings(double pre, double post, LONG averageSize) {
  if (m_settings.triggerSource != kTriggerBlocks) return S_OK;
  PageTriggerSettings copy(m_settings);
  copy.preTrigger = pre;
  copy.postTrigger = post;
  // An exponent of all ones marks infinity or NaN: infinity is 0x7FF0000000000000 and passes,
  // while 1.0 is 0x3FF0000000000000 and does not. An endless post time allows one sub-page per
  // page.
  const bool infinite =
      (std::bit_cast<uint64_t>(post) & 0x7FF0000000000000ULL) == 0x7FF0000000000000ULL;
  copy.averageSize = infinite ? 1 : averageSize;
  // While sampling, the change is parked in the sampling state, so that the settings used for the
  // pages being recorded do not shift midway.
  if (m_sampling)
    m_sampling->pending = std::make_unique<PageTriggerSettings>(copy);
  else
    m_settings = copy;
  return S_OK;
}

DWORD PageDataBase::GetChangeFlags() const {
  return (m_namesChanged ? kNamesChanged : 0) | (m_acceptanceChanged ? kAcceptanceChanged : 0) |
         (m_layoutChanged ? kLayoutChanged : 0);
}

HRESULT PageDataBase::Load(IBinInStream *in) {
  if (!in) return E_INVALIDARG;
  DWORD version = 0;
  in->ReadLong(&version);
  // Thrown before any setting is read, so the current settings are untouched by a stream that is
  // too new.
  if (version > kVersion) throw XZEL(kErrTooNew);
  m_settings.Read(in);
  return S_OK;
}

HRESULT PageDataBase::Save(IBinOutStream *out) {
  if (!out) return E_INVALIDARG;
  out->WriteLong(kVersion);
  // Sources from 0 up are channel indices, which may differ in another source. The name is
  // therefore saved with them, and ResolveTriggerName turns it back into an index.
  if (m_settings.triggerSource >= 0 && m_source) {
    ISetVirtualChans *chans = nullptr;
    if (SUCCEEDED(m_source->QueryInterface(__uuidof(ISetVirtualChans),
                                           reinterpret_cast<void **>(&chans))) &&
        chans) {
      IZELString *name = nullptr;
      // Emptied first, so a failed lookup saves no name rather than an outdated one.
      m_settings.triggerChannelName = ZEL::String();
      if (SUCCEEDED(chans->GetVirtualChannelName(GetTriggerSource(), &name)) && name)
        m_settings.triggerChannelName.Attach(name);
      chans->Release();
    }
  }
  m_settings.Write(out);
  return S_OK;
}

// Record count and total length describe the source for the layout. Both saving and loading pass
// them, and without a source the default values are used.
LayoutSource PageDataBase::SourceShape() {
  LayoutSource shape;
  if (!m_source) return shape;
  m_source->GetNumRecords(0, &shape.records);
  m_source->GetTotalLength64(0, &shape.totalTicks);
  return shape;
}

// Writes the presented list, so with a filter on it is the filtered pages that are stored.
HRESULT PageDataBase::SavePageLayout(IBinOutStream *out) {
  if (!out) return E_INVALIDARG;
  Guard g(m_lock);
  Query();
  std::vector<const PageInfo *> pages;
  for (ULONG i = 0; i < GetPresentedList().GetCount(); ++i)
    pages.push_back(&GetPresentedList().GetAt(i)->Info());
  const PageLayoutFlags flags{m_namesChanged, m_acceptanceChanged, m_layoutChanged};
  WritePageLayout(out, SourceShape(), flags, pages);
  return S_OK;
}

HRESULT PageDataBase::LoadPageLayout(IBinInStream *in) {
  if (!in) return E_INVALIDARG;
  Guard g(m_lock);
  // Set before reading, so even a failed load turns later kUpdateUnlessLoaded calls into no-ops.
  m_layoutLoaded = true;
  PageLayoutFlags flags{m_namesChanged, m_acceptanceChanged, m_layoutChanged};
  const HRESULT hr = ReadPageLayout(in, SourceShape(), m_settings, &m_services, &flags, &m_saved);
  if (hr == E_FAIL) {
    // Block pages are rebuilt at once from the settings, without saved counts; for other trigger
    // kinds the list stays as it was.
    if (m_settings.triggerSource == kTriggerBlocks) {
      ClearPages();
      Pagify(nullptr);
    }
    return E_FAIL;
  }
  m_namesChanged = flags.namesChanged;
  m_acceptanceChanged = flags.acceptanceChanged;
  m_layoutChanged = flags.layoutChanged;
  // Reading fills m_saved only. The next Update makes the pages, sized by the saved counts, and
  // then lays the saved layout over them.
  m_rebuildPending = true;
  return hr;
}

// ---- Pages

HRESULT PageDataBase::GetNumSubPages(LONG flags, LONG page, LONG *count, SHORT *several) {
  Guard g(m_lock);
  Query();
  if (count) *count = 0;
  if (several) *several = 0;
  Page *p = GetPresentedPage(page);
  if (!p) return E_FAIL;
  // Bit 0 of flags counts accepted sub-pages instead of all.
  const LONG n = (flags & 1) ? p->Info().GetNumAcceptedSubPages() : p->Info().NumSubPages();
  if (count) *count = n;
  // Tells a page that really has one sub-page from one that the filter cut down to one. If 1 of 8
  // sub-pages passed the filter, count is 1 and several is 1.
  if (several && n == 1 && !m_filterText.IsEmpty()) {
    const auto it = m_filterMap.find(MakePageId(page, -1));
    if (it != m_filterMap.end())
      if (Page *whole = m_pages.GetCount() > ULONG(PageOf(it->second))
                            ? m_pages.GetAt(ULONG(PageOf(it->second)))
                            : nullptr)
        *several = whole->Info().NumSubPages() > 1 ? 1 : 0;
  }
  return S_OK;
}

HRESULT PageDataBase::IsSubPageAccepted(PageId id, SHORT *accepted) {
  Guard g(m_lock);
  Query();
  Page *p = GetPresentedPage(PageOf(id));
  if (!p) return E_FAIL;
  const LONG k = SubPageOf(id);
  // A whole page (-1) and a sub-page index out of range both count as accepted.
  const bool ok = k < 0 || k >= p->Info().NumSubPages() || !p->Info().SubPage(k).rejected;
  if (accepted) *accepted = ok ? kTrue : kFalse;
  return S_OK;
}

HRESULT PageDataBase::SetSubPageAccepted(PageId id, SHORT accepted) {
  Guard g(m_lock);
  Query();
  m_acceptanceChanged = true;
  Page *p = GetPresentedPage(PageOf(id));
  if (!p) return E_FAIL;
  const LONG k = SubPageOf(id);
  if (k >= 0 && k < p->Info().NumSubPages()) {
    p->Info().SubPage(k).rejected = accepted ? kFalse : kTrue;
    // The channels were made with the old acceptance; releasing them makes the next access obtain
    // them anew.
    p->ReleaseChannels();
  }
  return S_OK;
}

// last is inclusive and -1 means up to the end. Of 5 pages, first 1 and last 2 give end 3 and
// check pages 1 and 2; a first of 7 lies beyond the list and falls back to page 4.
HRESULT PageDataBase::RecheckPages(LONG first, LONG last, IProgress *progress) {
  Guard g(m_lock);
  const LONG n = NumPresented();
  const LONG end = (last != -1 && last + 1 < n) ? last + 1 : n;
  const LONG start = end < first ? end - 1 : first;
  for (LONG i = std::max<LONG>(start, 0); i < end; ++i) {
    Page *p = GetPresentedPage(i);
    if (!p) continue;
    p->Info().RecheckSubPages();
    p->ReleaseChannels();
    // Progress here runs in percent of end. A non-zero answer stops the loop, and the pages done
    // so far keep their new state.
    if (progress && progress->SetPosition(LONG(i * 100.0 / end)) != 0) return E_FAIL;
  }
  return S_OK;
}

void PageDataBase::DropAllPageChannels() {
  Guard g(m_lock);
  for (LONG i = 0; i < NumPresented(); ++i) GetPresentedPage(i)->ReleaseChannels();
}

// Does nothing while the cached statistics exist, so whatever changes the pages has to drop them
// first.
void PageDataBase::BuildPageStatistics() {
  Query();
  Guard g(m_lock);
  if (m_statistics) return;
  auto stats = std::make_unique<PageStatistics>();
  const LONG source = m_settings.triggerSource;
  const bool triggered = HasTriggerWindow(source);
  // Triggered and comment pages share one window, so the settings give the extents directly. For
  // the others the widest page or sub-page decides: trigger tick 200 at a tick period of 0.5 makes
  // a pre time of 100.
  if (TriggeredOrComment(source)) {
    stats->maxPre = m_settings.preTrigger;
    stats->maxPost = m_settings.postTrigger;
  } else {
    for (LONG i = 0; i < NumPresented(); ++i) {
      const PageInfo &info = GetPresentedPage(i)->Info();
      double pre = info.GetPreTriggerTime(false), post = info.GetPostTriggerTime(true, false);
      stats->maxPre = std::max(stats->maxPre, pre);
      stats->maxPost = std::max(stats->maxPost, post);
      for (int k = 0; k < info.NumSubPages(); ++k) {
        const SubPageInfo &s = info.SubPage(k);
        pre = s.triggerTick * s.tickPeriod;
        post = s.ticksAfter * s.tickPeriod;
        if (triggered) {
          pre = std::min(pre, m_settings.preTrigger);
          post = std::min(post, m_settings.postTrigger);
        }
        stats->maxPre = std::max(stats->maxPre, pre);
        stats->maxPost = std::max(stats->maxPost, post);
      }
    }
  }
  m_tickTotal = 0;
  for (LONG i = 0; i < NumPresented(); ++i)
    m_tickTotal += GetPresentedPage(i)->Info().GetPageLengthTicks(false, false);
  for (LONG i = 0; i < NumPresented(); ++i) {
    const PageInfo &info = GetPresentedPage(i)->Info();
    // Page and sub-page names go into one registry, which SetPageName uses to keep a new name
    // unique among both.
    stats->registry.Register(info.Name());
    for (int k = 0; k < info.NumSubPages(); ++k) stats->registry.Register(info.SubPage(k).name);
  }
  m_statistics = std::move(stats);
}

HRESULT PageDataBase::GetPageExtents(double *pre, double *post) {
  BuildPageStatistics();
  Guard g(m_lock);
  // The lock is free between building and reading, so another thread may have dropped the
  // statistics; the extents are then 0.
  if (pre) *pre = m_statistics ? m_statistics->maxPre : 0.0;
  if (post) *post = m_statistics ? m_statistics->maxPost : 0.0;
  return S_OK;
}

// Puts the two ends in order and trims them to the pages. With three pages of 100 ticks, from page
// 0 tick 100 to page 2 tick 0 becomes page 1 tick 0 to page 1 tick 100. Without pages the result
// is S_FALSE.
HRESULT PageDataBase::ClampPositionRange(ULONGLONG *a, ULONGLONG *b) {
  if (!a || !b) return E_POINTER;
  Guard g(m_lock);
  Query();
  const LONG n = NumPresented();
  const auto length = [this](LONG page) {
    return GetPresentedPage(page)->Info().GetPageLengthTicks(false, false);
  };
  // Compared page first, then tick.
  const auto key = [](ULONGLONG p) { return std::make_pair(RecordOf(p), TickOf(p)); };
  if (key(*b) < key(*a)) std::swap(*a, *b);
  const ULONGLONG end = n == 0 ? 0 : PackPosition(n - 1, length(n - 1));
  if (!(key(*a) < key(end))) {
    *a = *b = end;
  } else {
    // A start at or past the end of its page means the start of the next page. An end at tick 0 is
    // moved back below in the same way, to the end of the page before.
    if (RecordOf(*a) >= 0 && RecordOf(*a) < n && TickOf(*a) >= length(RecordOf(*a)))
      *a = PackPosition(RecordOf(*a) + 1, 0);
    if (!(key(*a) < key(*b))) {
      *b = *a;
    } else if (RecordOf(*b) >= n) {
      *b = end;
    } else if (TickOf(*b) == 0 && RecordOf(*b) > 0) {
      *b = PackPosition(RecordOf(*b) - 1, length(RecordOf(*b) - 1));
    }
  }
  return n == 0 ? S_FALSE : S_OK;
}

// Sums the lengths of the pages before this one: after pages of 100 and 50 ticks, page 2 starts at
// 150. An index past the end gives the total length, and 0 or less gives 0.
LONGLONG PageDataBase::GetPageStartTick(LONG page) {
  Guard g(m_lock);
  LONGLONG tick = 0;
  for (LONG i = 1; i <= page; ++i) {
    Page *before = GetPresentedPage(i - 1);
    if (!before) return i == 1 ? 0 : tick;
    tick += before->Info().GetPageLengthTicks(false, false);
  }
  return tick;
}

void PageDataBase::RemovePage(LONG page) {
  Guard g(m_lock);
  if (page < 0 || ULONG(page) >= m_pages.GetCount()) return;
  Page *p = m_pages.GetAt(ULONG(page));
  // Read before the removal, which may free the page.
  const LONG n = p ? p->Info().NumSubPages() : 0;
  m_pages.RemoveAt(ULONG(page));
  // The following pages have moved down by one, so index page is now the first of them. Each
  // sub-page removed stands for one record: with 3 per page, removing page 1 moves the next page's
  // start from record 6 to 3.
  for (LONG i = NumPresented() - 1; i >= page; --i) {
    PageInfo &info = GetPresentedPage(i)->Info();
    info.SetPosition(PackPosition(RecordOf(info.Position()) - n, TickOf(info.Position())));
    for (int k = 0; k < info.NumSubPages(); ++k) info.SubPage(k).record -= n;
  }
  // Keeps the reference on the same page: with reference 5, removing page 2 makes it 4, while
  // removing page 5 itself leaves none.
  if (m_settings.referencePage == page && m_settings.referenceSubPage == -1) {
    m_settings.referencePage = -1;
  } else if (m_settings.referencePage > page) {
    --m_settings.referencePage;
  }
}

// ---- Where pages lie

HRESULT PageDataBase::GetTriggerPosition(PageId id, ULONGLONG *position, double *period) {
  Guard g(m_lock);
  Query();
  Page *p = GetPresentedPage(PageOf(id));
  if (!p) return E_FAIL;
  const PageInfo &info = p->Info();
  const LONG k = SubPageOf(id);
  LONG tick = 0;
  float fraction = 0.0f;
  double seconds = 0.0;
  // A page with a single sub-page is answered from that sub-page, even when asked for as a whole.
  if (k >= 0 || info.NumSubPages() == 1) {
    const LONG i = k >= 0 ? k : 0;
    if (i < info.NumSubPages()) {
      const SubPageInfo &s = info.SubPage(i);
      tick = s.triggerTick;
      fraction = s.triggerFraction;
      seconds = s.tickPeriod;
    }
  } else if (info.NumSubPages() > 1) {
    seconds = info.GetMinTickPeriod();
    const double pre = EventBased(m_settings.triggerSource) ? m_settings.preTrigger
                                                            : info.GetPreTriggerTime(false);
    const double c = pre / seconds;
    // Nearest whole tick plus a signed rest of at most half a tick: a pre time of 1.3 at period
    // 0.5 gives 2.6, so tick 3 and fraction -0.4.
    const double whole = std::floor(c + 0.5);
    tick = TicksOf(whole);
    fraction = float(c - whole);
  }
  // The low half is the tick, and the high half holds the raw bits of the float fraction, not a
  // record number. TickOf reads the tick; RecordOf has no meaning on this value.
  if (position) *position = ULONGLONG(std::bit_cast<DWORD>(fraction)) << 32 | DWORD(tick);
  if (period) *period = seconds;
  return S_OK;
}

HRESULT PageDataBase::GetPrePostTimes(DWORD flags, PageId id, double *pre, double *post,
                                      LONG *extra) {
  if (!pre || !post) return E_POINTER;
  const bool eventBased = EventBased(m_settings.triggerSource);
  // Without either of the top two bits, event-based pages and a missing page id are answered from
  // the settings, before the lock is taken, and S_FALSE says so.
  if (!(flags & 0xC0000000u) && (eventBased || id == kNoPage)) {
    *pre = m_settings.preTrigger;
    *post = m_settings.postTrigger;
    if (extra) *extra = 0;
    return S_FALSE;
  }
  Guard g(m_lock);
  Query();
  *pre = *post = 0.0;
  Page *p = GetPresentedPage(PageOf(id));
  if (!p) return E_FAIL;
  const PageInfo &info = p->Info();
  const LONG k = SubPageOf(id);
  if (k < 0) {
    *pre = info.GetPreTriggerTime(false);
    *post = info.GetPostTriggerTime(true, false);
  } else {
    info.GetSubPageExtent(k, true, false, pre, post);
  }
  if (eventBased) {
    // For event-based pages 0x40000000 asks for the measured pre time and 0x80000000 for the
    // measured post time. The setting replaces whichever was not asked for.
    if (!(flags & 0x40000000u)) *pre = m_settings.preTrigger;
    if (!(flags & 0x80000000u)) *post = m_settings.postTrigger;
  }
  return S_OK;
}

// S_FALSE comes with a real source record. S_OK comes for a whole page of several sub-pages, which
// has no single record, and then the page number itself is given.
HRESULT PageDataBase::GetSourceRecord(PageId id, LONG *record) {
  Guard g(m_lock);
  Query();
  LONG r = -1;
  HRESULT hr = E_FAIL;
  if (Page *p = GetPresentedPage(PageOf(id))) {
    const PageInfo &info = p->Info();
    const LONG k = SubPageOf(id);
    if (k >= 0) {
      r = info.GetSubPageRecord(k);
      hr = S_FALSE;
    } else if (info.NumSubPages() > 1) {
      r = PageOf(id);
      hr = S_OK;
    } else {
      r = info.GetSubPageRecord(0);
      hr = S_FALSE;
    }
  }
  if (record) *record = r;
  return hr;
}

HRESULT PageDataBase::FindPage(ULONGLONG position, ULONGLONG upper, PageId *out) {
  const LONG record = RecordOf(position);
  // Leaves *out as the caller set it.
  if (record < 0 || !out) return S_OK;
  Guard g(m_lock);
  Query();
  const LONG tick = TickOf(position);
  LONG page = -1, sub = -1;
  const LONG n = NumPresented();
  if (GetPagifyKind() == 0) {
    for (LONG i = 0; i < n && page < 0; ++i) {
      const PageInfo &info = GetPresentedPage(i)->Info();
      const LONG first = info.GetSubPageRecord(0);
      // Block pages hold consecutive records, so the first page that ends past the record is the
      // one. With 4 records per page, record 6 fails 0+4 and passes 4+4, giving page 1, sub-page
      // 2.
      if (first + info.NumSubPages() > record) {
        page = i;
        sub = info.NumSubPages() == 1 ? -1 : record - first;
      }
    }
  } else {
    // An upper position with record 0x7fffffff means no upper limit; the search then goes by
    // distance alone.
    const bool bounded = RecordOf(upper) != 0x7fffffff;
    // Offset from the trigger to the middle of the window: pre 1 and post 3 put it 1 after the
    // trigger.
    const double half = (m_settings.postTrigger - m_settings.preTrigger) / 2;
    LONGLONG best = -1;
    bool done = false;
    for (LONG i = 0; i < n && !done; ++i) {
      const PageInfo &info = GetPresentedPage(i)->Info();
      // While sampling comment or untriggered pages that still take sub-pages hold what
      // arrives after their last one.
      const bool filling = m_sampling && GetPagifyKind() == 2 && m_settings.averageSize > 1 &&
                           info.GetNumCompleteSubPages() < m_settings.averageSize;
      for (LONG k = 0; k < info.NumSubPages(); ++k) {
        const SubPageInfo &s = info.SubPage(k);
        // Sub-pages are taken to be in record order, so none after this one in the page can match.
        if (s.record > record) break;
        if (s.record < record && filling) {
          page = i;
          sub = info.NumSubPages() - 1;
          done = true;
          break;
        }
        if (s.record != record) continue;
        // The first trigger that lies between the two positions wins at once, ahead of any nearer
        // centre.
        if (bounded && s.triggerTick >= tick && s.triggerTick <= TickOf(upper)) {
          page = i;
          sub = k;
          done = true;
          break;
        }
        const LONGLONG centre =
            LONGLONG(s.triggerTick) + LONGLONG(qv::SaturatingRound<LONG>(half / s.tickPeriod, 0));
        const LONGLONG distance = centre > tick ? centre - tick : tick - centre;
        // Stops as soon as the distance grows, which relies on rising trigger ticks. For tick 250
        // and centres 100, 300 and 500 the distances are 150, 50 and 250, so the second is taken.
        // On a tie the earlier one stays.
        if (best < 0 || distance < best) {
          best = distance;
          page = i;
          sub = k;
        } else if (distance > best) {
          done = true;
          break;
        }
      }
    }
  }
  // A lone sub-page is reported as the whole page. If nothing was found the page is -1, and the
  // sub-page part that the caller passed in is kept.
  if (page >= 0 && GetPresentedPage(page)->Info().NumSubPages() == 1) sub = -1;
  *out = page < 0 ? MakePageId(-1, SubPageOf(*out)) : MakePageId(page, sub);
  return S_OK;
}

HRESULT PageDataBase::SourcePositionToPage(DWORD flags, ULONGLONG position, LONG endTick,
                                           LONG out[2], LONG *outEnd) {
  if (!out) return E_POINTER;
  Guard g(m_lock);
  PageId id = kNoPage;
  FindPage(position, PackPosition(RecordOf(position), endTick), &id);
  double pre = 0, post = 0, p = 0;
  GetPrePostTimes(0xc0000000u, id, &pre, &post, nullptr);
  ULONGLONG trigger = 0;
  GetTriggerPosition(id, &trigger, &p);
  // A page of several sub-pages has no single place for a source tick; S_FALSE leaves the outputs
  // unwritten.
  if (PageOf(id) >= 0 && SubPageOf(id) >= 0) return S_FALSE;
  const double t = TickOf(trigger);
  // Goes through the trigger, which both time scales share. With trigger tick 5000, period 0.5 and
  // pre 100, source tick 5200 is (200 * 0.5 + 100) / 0.5 = page tick 400. If no page was found, p
  // is still 0 and the result is 0 instead of a division by zero.
  const auto nearest = [&](LONG tick) {
    return p > 0 ? TicksOf(std::floor(((LONG(tick) - t) * p + pre) / p + 0.5)) : 0;
  };
  out[0] = nearest(TickOf(position));
  out[1] = PageOf(id);
  if (outEnd) {
    LONG end = nearest(endTick);
    if (Page *page = GetPresentedPage(PageOf(id)))
      end = std::min(end, page->Info().GetPageLengthTicks(false, false));
    *outEnd = end;
  }
  (void)flags;
  return S_OK;
}

HRESULT PageDataBase::PagePositionToSource(ULONGLONG position, LONG endTick, LONG out[2],
                                           LONG *outEnd) {
  if (!out) return E_POINTER;
  Guard g(m_lock);
  const LONG page = RecordOf(position);
  PageId id = MakePageId(page, -1);
  LONG count = 0;
  GetNumSubPages(0, page, &count, nullptr);
  // Pages of several sub-pages are answered for their first one, and S_FALSE marks that.
  const bool averaged = count != 1;
  if (averaged) id = MakePageId(page, 0);
  LONG record = -1;
  GetSourceRecord(id, &record);
  double pre = 0, post = 0, p = 0;
  GetPrePostTimes(0xc0000000u, id, &pre, &post, nullptr);
  ULONGLONG trigger = 0;
  GetTriggerPosition(id, &trigger, &p);
  const double t = TickOf(trigger);
  // The inverse of the step in SourcePositionToPage: page tick 400 gives ((400 + 5000) * 0.5 -
  // 100) / 0.5 = 5200.
  const auto nearest = [&](LONG tick) {
    return p > 0 ? TicksOf(std::floor(((tick + t) * p - pre) / p + 0.5)) : 0;
  };
  out[0] = nearest(TickOf(position));
  out[1] = record;
  if (outEnd) *outEnd = nearest(endTick);
  return averaged ? S_FALSE : S_OK;
}

// The pointer is borrowed. Use it under the lock and before anything calls ReleaseChannels on the
// page.
PageChannel *PageDataBase::ChannelOf(LONG page, LONG channel) {
  Page *p = GetPresentedPage(page);
  if (!p) return nullptr;
  IZELPageChannel *c = nullptr;
  if (p->ObtainChannel(channel, m_settings, true, &c) != S_OK || !c) return nullptr;
  c->Release();  // the page holds it
  return static_cast<PageChannel *>(c);
}

HRESULT PageDataBase::Convert(bool toTick, DWORD kind, LONG page, LONG channel, double value,
                              double *out) {
  Guard g(m_lock);
  Query();
  PageChannel *c = ChannelOf(page, channel);
  if (!c) return S_FALSE;
  return toTick ? c->SampleToTick(kind, value, out) : c->TickToSample(kind, value, out);
}

// ---- Names

ZEL::String PageDataBase::NameOf(LONG flags, PageId id, bool *isDefault) {
  Page *p = GetPresentedPage(PageOf(id));
  if (!p) {
    if (isDefault) *isDefault = false;
    return ZEL::String();
  }
  // d and k end up as the numbers in the full list, so the naming gets both the shown and the
  // original position of a filtered page.
  LONG d = PageOf(id), k = SubPageOf(id);
  if (!m_filterText.IsEmpty()) {
    const auto it = m_filterMap.find(id);
    if (it != m_filterMap.end()) {
      d = PageOf(it->second);
      k = SubPageOf(it->second);
    }
  }
  const PageInfo &info = p->Info();
  const LONG sub = SubPageOf(id);
  const ZEL::String &stored =
      sub < 0 || sub >= info.NumSubPages() ? info.Name() : info.SubPage(sub).name;
  return ShownPageName(stored, flags, PageOf(id), sub, d, k, info.NumSubPages(),
                       info.GetNumAcceptedSubPages(), isDefault);
}

HRESULT PageDataBase::GetPageName(LONG flags, PageId id, ZEL::String *out) {
  if (!out) return E_POINTER;
  Guard g(m_lock);
  Query();
  // A page that does not exist gives an empty name and S_OK; S_FALSE is kept for names that are
  // defaults.
  if (!GetPresentedPage(PageOf(id))) {
    *out = ZEL::String();
    return S_OK;
  }
  bool isDefault = false;
  *out = NameOf(flags, id, &isDefault);
  return isDefault ? S_FALSE : S_OK;
}

HRESULT PageDataBase::SetPageName(PageId id, const ZEL::String &name) {
  Guard g(m_lock);
  m_namesChanged = true;
  Page *p = GetPresentedPage(PageOf(id));
  if (!p) return S_OK;
  // Makes sure the registry used below exists; the lock held here keeps it in place.
  BuildPageStatistics();
  ZEL::String old;
  GetPageName(0, id, &old);
  if (old == name) return S_OK;
  PageNameRegistry &registry = m_statistics->registry;
  // The old name is given up first, so that it does not count as taken when the new one is made
  // unique.
  if (!old.IsEmpty()) registry.Unregister(old);
  const ZEL::String unique = registry.MakeUnique(name);
  registry.Register(unique);
  const LONG k = SubPageOf(id);
  if (k < 0)
    p->Info().SetName(unique);
  else if (k < p->Info().NumSubPages())
    p->Info().SubPage(k).name = unique;
  return S_OK;
}

HRESULT PageDataBase::FindPageByName(const ZEL::String &text, PageId start, PageId *out) {
  if (!out) return E_POINTER;
  Guard g(m_lock);
  Query();
  if (start == kNoPage) start = MakePageId(0, -1);
  const LONG n = LONG(m_pages.GetCount());
  for (LONG i = std::max<LONG>(PageOf(start), 0); i < n; ++i) {
    const LONG subPages = m_pages.GetAt(ULONG(i))->Info().NumSubPages();
    // The start itself is tested too. From page 2, sub-page 1 the order is 2/1, 2/2 and so on,
    // then page 3 by its own name (-1) before its sub-pages.
    for (LONG j = i == PageOf(start) ? SubPageOf(start) : -1; j < subPages; ++j) {
      const PageId id = MakePageId(i, j);
      if (NameContains(NameOf(0, id, nullptr), text)) {
        *out = id;
        return S_OK;
      }
    }
  }
  *out = kNoPage;
  return S_FALSE;
}

HRESULT PageDataBase::SetNameFilter(const ZEL::String &text) {
  Guard g(m_lock);
  Query();
  // With the text empty the presented list is m_pages, which ApplyNameFilter needs because NameOf
  // looks ids up there. Setting the text afterwards is what switches over to the filtered list.
  m_filterText = ZEL::String();
  ApplyNameFilter(text);
  m_filterText = text;
  return S_OK;
}

void PageDataBase::ApplyNameFilter(const ZEL::String &text) {
  // A pair argument: the id in the page list, then the id in the filtered list.
  const auto pair = [this](DWORD code, PageId inPages, PageId inFiltered) {
    // The array lives on the stack, so a sink has to copy the ids before it returns.
    const PageId ids[2] = {inPages, inFiltered};
    Notify(code, reinterpret_cast<LONG_PTR>(ids));
  };
  Notify(kEventFilterBegin);
  // Removals are announced while the old list and map still exist, since both are needed to work
  // out the ids.
  for (ULONG i = 0; i < m_filtered.GetCount(); ++i) {
    const PageId whole = MakePageId(LONG(i), -1);
    const auto it = m_filterMap.find(whole);
    pair(kEventFilterRemoved, it != m_filterMap.end() ? it->second : kNoPage, whole);
    for (int j = 0; j < m_filtered.GetAt(i)->Info().NumSubPages(); ++j) {
      const auto sub = m_filterMap.find(MakePageId(LONG(i), j));
      if (sub != m_filterMap.end()) pair(kEventFilterRemoved, sub->second, sub->first);
    }
  }
  ReleaseAllPages(m_filtered);
  m_filterMap.clear();
  Notify(kEventFilterCleared);
  if (!text.IsEmpty()) {
    for (ULONG i = 0; i < m_pages.GetCount(); ++i) {
      const PageInfo &info = m_pages.GetAt(i)->Info();
      Page *copy = nullptr;
      const LONG f = LONG(m_filtered.GetCount());
      const auto makeCopy = [&](bool withSubPages) {
        const Page *from = m_pages.GetAt(i);
        // Takes over the sequence value of the original, so the copy keeps its place in the full
        // recording.
        copy = new Page(this, m_source, m_settings, info.Position(), false, from->Sequence());
        copy->Info().SetName(info.Name());
        if (withSubPages)
          for (int j = 0; j < info.NumSubPages(); ++j) copy->Info().AppendSubPage(info.SubPage(j));
        m_filtered.Add(copy);
        m_filterMap[MakePageId(f, -1)] = MakePageId(LONG(i), -1);
        pair(kEventFilterAdded, MakePageId(LONG(i), -1), MakePageId(f, -1));
      };
      // A page whose own name matches starts with all its sub-pages. If some sub-pages match as
      // well, the first of them empties the copy and just the matching ones remain: with three
      // sub-pages and one match, one is left.
      if (NameContains(NameOf(0, MakePageId(LONG(i), -1), nullptr), text)) makeCopy(true);
      bool firstMatch = true;
      for (int j = 0; j < info.NumSubPages(); ++j) {
        if (!NameContains(NameOf(0, MakePageId(LONG(i), j), nullptr), text)) continue;
        if (!copy) makeCopy(false);
        if (firstMatch) {
          copy->Info().ClearSubPages();
          firstMatch = false;
        }
        // Index of the sub-page within the copy; the map leads from it back to j in the original.
        const LONG k = copy->Info().NumSubPages();
        copy->Info().AppendSubPage(info.SubPage(j));
        m_filterMap[MakePageId(f, k)] = MakePageId(LONG(i), j);
        pair(kEventFilterAdded, MakePageId(LONG(i), j), MakePageId(f, k));
      }
    }
  }
  Notify(kEventFilterEnd);
  if (text.IsEmpty()) Notify(kEventFilterOff);
}

}  // namespace ZELData

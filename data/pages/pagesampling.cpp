// Page data while its source samples: the online calls that grow pages as data arrives, and
// the pagify callbacks that the strategies make while sampling.
#include <algorithm>

#include "data/pages/pagedata.h"

namespace ZELData {

namespace {

constexpr DWORD kNotPaged = 0xC0000000u;  // record-start flags bits 30 and 31
// Online options: new ticks stay out of the page channels.
constexpr DWORD kKeepTicksOut = 0x1u;

// Each page channel of the state.
template <class F>
void ForEachChannel(SamplingState &state, F &&f) {
  // Slots are indexed by channel number and may be empty, so null entries are skipped. The cast
  // relies on MakePageChannels having put only PageChannel objects here.
  for (ULONG i = 0; i < state.channels.GetCount(); ++i)
    if (IZELPageChannel *c = state.channels.GetAt(i)) f(LONG(i), static_cast<PageChannel *>(c));
}

}  // namespace

// ---- The sampling face

template <class F>
void PageData::ForwardSampling(F &&call) {
  // Sinks that do not offer ITrevoDataSink are passed over. QueryInterface adds a reference, hence
  // the Release after the call.
  for (ULONG i = 0; i < SinkCount(); ++i) {
    IOnlineDataSinkBase *s = SinkAt(i);
    ITrevoDataSink *face = nullptr;
    if (!s ||
        FAILED(s->QueryInterface(__uuidof(ITrevoDataSink), reinterpret_cast<void **>(&face))) ||
        !face)
      continue;
    // The page data's own face is left out, or a forwarded call would come straight back here.
    if (face != &m_samplingFace) call(face);
    face->Release();
  }
}

PageData::SamplingFace::~SamplingFace() {
  if (m_message) m_message->Release();
}

// Interface queries go to the owner, so the face and the page data answer alike.
STDMETHODIMP PageData::SamplingFace::QueryInterface(REFIID iid, void **out) {
  return m_owner->QueryInterface(iid, out);
}

STDMETHODIMP PageData::SamplingFace::OnStateChange(HRESULT code, LONG_PTR value) {
  return m_owner->OnStateChange(code, value);
}

STDMETHODIMP PageData::SamplingFace::CanSample(ULONGLONG *needed, SHORT *ok) {
  if (needed) *needed = 0;
  IZELString *message = nullptr;
  SHORT allowed = kTrue;
  const HRESULT hr = m_owner->CanSample(&message, &allowed);
  if (ok) *ok = allowed;
  // The face takes over the message's reference and keeps it with its result until GetLastError
  // fetches it or a newer message replaces it.
  if (message) {
    if (m_message) m_message->Release();
    m_message = message;
    m_last = hr;
  }
  return hr;
}

STDMETHODIMP PageData::SamplingFace::OnSamplingStart(DWORD value) {
  // The online call locks m_lock again, so the lock has to be re-entrant. It stays held while the
  // sinks are called.
  Guard g(m_owner->m_lock);
  const HRESULT hr = m_owner->OnlineSamplingStart();
  m_owner->ForwardSampling([&](ITrevoDataSink *s) { s->OnSamplingStart(value); });
  return hr;
}

STDMETHODIMP PageData::SamplingFace::OnRecordStart(LONG flags, IUnknown *source, double tickRate,
                                                   const double start[2], ULONGLONG offset,
                                                   DWORD zeroTick, WORD newRecord) {
  Guard g(m_owner->m_lock);
  const HRESULT hr = m_owner->OnlineRecordStart(DWORD(flags));
  // Only S_OK is forwarded: S_FALSE means the record is not paged, and the sinks then hear nothing
  // of it.
  if (hr == S_OK)
    m_owner->ForwardSampling([&](ITrevoDataSink *s) {
      s->OnRecordStart(flags, source, tickRate, start, offset, zeroTick, newRecord);
    });
  return hr;
}

STDMETHODIMP PageData::SamplingFace::OnNewData(ULONGLONG ticks) {
  Guard g(m_owner->m_lock);
  // The count is capped to fit a LONG, while the sinks get the full value.
  const HRESULT hr = m_owner->OnlineNewData(LONG(std::min<ULONGLONG>(ticks, 0x7fffffff)));
  if (hr == S_OK) m_owner->ForwardSampling([&](ITrevoDataSink *s) { s->OnNewData(ticks); });
  return hr;
}

STDMETHODIMP PageData::SamplingFace::OnRecordEnd(HRESULT reason, LONG_PTR reserved) {
  Guard g(m_owner->m_lock);
  const HRESULT hr = m_owner->OnlineRecordEnd();
  if (hr == S_OK)
    m_owner->ForwardSampling([&](ITrevoDataSink *s) { s->OnRecordEnd(reason, reserved); });
  return hr;
}

STDMETHODIMP PageData::SamplingFace::OnSamplingStop(LONG value) {
  Guard g(m_owner->m_lock);
  // Here the sinks come first, while the sampling state still exists; OnlineSamplingStop then
  // drops it.
  m_owner->ForwardSampling([&](ITrevoDataSink *s) { s->OnSamplingStop(value); });
  return m_owner->OnlineSamplingStop();
}

STDMETHODIMP PageData::SamplingFace::OnEvent(HRESULT, ULONGLONG, ULONGLONG) { return S_OK; }

STDMETHODIMP PageData::SamplingFace::GetLastError(HRESULT *code, IZELString **message,
                                                  IZELString **caption) {
  if (code) *code = m_last;
  if (caption) *caption = nullptr;
  if (message) {
    *message = m_message;
    // The caller now owns the reference, so the member is cleared before the release below. A
    // second call yields no message and S_OK.
    m_message = nullptr;
  }
  if (m_message) m_message->Release();
  m_message = nullptr;
  m_last = S_OK;
  return S_OK;
}

// ---- The online calls

HRESULT PageData::OnlineSamplingStart() {
  Guard g(m_lock);
  // Data already there is paged before the new state replaces the old one.
  EnsurePaged(false);
  Notify(kEventSamplingStarts);
  m_sampling = std::make_shared<SamplingState>();
  m_sampling->strategy = ChoosePagify();
  // Makes the first record open a new page instead of continuing the last one.
  SetNewPageFlag(true);
  return S_OK;
}

// Shared gate of the record calls: true means the caller returns *result at once. none is the
// result when no sampling runs, S_FALSE for record start and new data but E_FAIL for record end.
bool PageData::OnlineRefused(HRESULT *result, HRESULT none) {
  if (m_recordStartFlags & kNotPaged) {
    *result = S_FALSE;
    return true;
  }
  if (EventBasedSource() && PagifyCancelled()) {
    *result = S_FALSE;
    return true;
  }
  ClearRebuildPending();
  if (!m_sampling) {
    *result = none;
    return true;
  }
  return false;
}

// Pending settings are taken over only at a record's start or end, never between its ticks. The
// flag then forces a new page, since the old one was filled under other settings.
void PageData::ApplyPendingSettings() {
  if (!m_sampling || !m_sampling->pending) return;
  MutableSettings() = *m_sampling->pending;
  m_sampling->pending.reset();
  SetNewPageFlag(true);
}

HRESULT PageData::OnlineRecordStart(DWORD flags) {
  Guard g(m_lock);
  // Kept for the whole record, so that new data and the record's end are refused as well when its
  // start was.
  m_recordStartFlags = flags & kNotPaged;
  HRESULT hr = S_OK;
  if (OnlineRefused(&hr, S_FALSE)) return hr;
  SamplingState &state = *m_sampling;
  state.averaging = Settings().averageSize > 1;
  ApplyPendingSettings();
  state.filling = EventBasedSource()
                      ? nullptr
                      : GetOpenLastPage(false, PresentedList(), Settings().averageSize);
  DWORD record = 0;
  if (Source()) {
    // The number of complete records serves as the index of the record now starting: with 4
    // complete, it is 4.
    Source()->GetNumCompleteRecords(0, &record);
    Source()->GetTickInterval(0x80000000u, record, &state.tickPeriod);
  }
  m_samplingRecord = LONG(record);
  // Must follow ApplyPendingSettings, which may set the flag; a page found open above is then not
  // continued.
  if (NewPageFlag() || !state.filling) state.filling = nullptr;
  SetNewPageFlag(false);
  state.recordLength = 0;
  state.ticksReceived = 0;
  // A continued page keeps its perPage from the earlier record.
  if (!state.filling) state.perPage = 0;
  // Stays true while the record runs; OnlineRecordEnd clears it.
  state.finished = true;
  if (state.strategy) state.strategy->BeginRecord(PackPosition(m_samplingRecord, 0), true);
  return S_OK;
}

// Pages what exists and then starts a fresh state inside the running record. Both tick counts
// begin at the current length, so with 500 ticks there and 620 reported next, OnlineNewData sees
// only 120 as new.
void PageData::RestartAtSamplingEnd() {
  Update(kUpdateNow | kUpdateWhileSampling);
  OnlineSamplingStart();
  SamplingState &state = *m_sampling;
  DWORD record = 0;
  LONG length = 0;
  if (Source()) {
    Source()->GetNumCompleteRecords(0, &record);
    Source()->GetRecordLength(0, record, &length);
    Source()->GetTickInterval(0x80000000u, record, &state.tickPeriod);
  }
  m_samplingRecord = LONG(record);
  state.recordLength = std::max<LONG>(length, 0);
  state.ticksReceived = state.recordLength;
  state.finished = true;
  if (state.strategy)
    state.strategy->BeginRecord(PackPosition(record, DWORD(state.recordLength)), true);
}

HRESULT PageData::OnlineNewData(LONG ticks) {
  Guard g(m_lock);
  HRESULT hr = S_OK;
  if (OnlineRefused(&hr, S_FALSE)) return hr;
  // The local reference keeps the state alive even if a call made below replaces or resets
  // m_sampling.
  std::shared_ptr<SamplingState> state = m_sampling;
  // ticks is the record's total so far, not an increment: 300 after 200 means 100 arrived.
  const LONG arrived = ticks - state->ticksReceived;
  state->ticksReceived = ticks;
  if (state->strategy)
    state->strategy->PagifyRecord(0x8, m_samplingRecord, 0, state->tickPeriod, &state->filling,
                                  nullptr, nullptr, &state->perPage);
  // Runs after the strategy, which may have changed filling through the pointer it was given.
  if (Settings().triggerSource == kTriggerBlocks && arrived > 0) AppendOnlineTicks(arrived, false);
  return S_OK;
}

void PageData::CloseFillingAtRecordEnd() {
  SamplingState &state = *m_sampling;
  Page *page = state.filling;
  if (!page || page->Info().NumSubPages() == 0) return;
  const PageInfo &info = page->Info();
  const int k = info.NumSubPages() - 1;
  // The sub-page's ticks are counted from its trigger: a record of 1000 ticks with the trigger at
  // 850 leaves 150.
  const LONG trigger =
      m_samplingRecord >= info.GetSubPageRecord(k) ? info.GetTriggerPosition(k).tick : 0;
  // With a length of 0 nothing is closed, but the marker is still reset.
  if (state.recordLength > 0) SubPageClosed(page, state.recordLength - trigger, -1);
  state.triggerMarker = -1;
}

HRESULT PageData::OnlineRecordEnd() {
  Guard g(m_lock);
  HRESULT hr = S_OK;
  if (OnlineRefused(&hr, E_FAIL)) return hr;
  std::shared_ptr<SamplingState> state = m_sampling;
  // EndRecord gets the address of filling and may change it, so filling is read only afterwards.
  if (state->filling && state->strategy) state->strategy->EndRecord(&state->filling);
  state->finished = false;
  ApplyPendingSettings();
  if (Page *page = state->filling) {
    // Comment-triggered pages stay open across records and are closed in OnlineSamplingStop.
    if (Settings().triggerSource != kTriggerComments) CloseFillingAtRecordEnd();
    page->Info().EndRecording();
  }
  // Looked up again because the steps above may have filled the page or changed the settings.
  // Event-based sources have no open page here, so their page completes with each record that gets
  // this far.
  Page *open = EventBasedSource() ? nullptr
                                  : GetOpenLastPage(false, PresentedList(), Settings().averageSize);
  if (open && IsAveraging())
    ForEachChannel(*state, [](LONG, PageChannel *c) { c->RecordingEnd(); });
  if (!open) OnlinePageComplete();
  return S_OK;
}

HRESULT PageData::OnlineSamplingStop() {
  Guard g(m_lock);
  // Must come before the reset, as closing works on *m_sampling.
  if (m_sampling && Settings().triggerSource == kTriggerComments && m_sampling->filling)
    CloseFillingAtRecordEnd();
  if (m_sampling) ForEachChannel(*m_sampling, [](LONG, PageChannel *c) { c->RecordingStopped(); });
  m_sampling.reset();
  return S_OK;
}

// ---- The callbacks while sampling

void PageData::AppendOnlineTicks(LONG ticks, bool gap) {
  Guard g(m_lock);
  if (!m_sampling || !IsAveraging()) return;
  std::shared_ptr<SamplingState> state = m_sampling;
  if (!(OnlineOptions() & kKeepTicksOut)) {
    Page *page = state->filling;
    ForEachChannel(*state, [&](LONG index, PageChannel *c) {
      // Read before appending, to tell whether these ticks are the channel's first. Only then, and
      // only up to the first sub-page, is the channel put into the page.
      const bool empty = c->SampleCount() == 0;
      bool added = false;
      c->AppendTicks(gap, ticks, &added);
      if (empty && added && page && page->Info().NumSubPages() <= 1) page->PutChannel(index, c);
    });
  }
  // Counted even when the options keep the ticks out of the channels.
  state->runningTicks += ticks;
}

HRESULT PageData::OnlinePageComplete() {
  if (!m_sampling) return E_FAIL;
  if (Pages().GetCount() != 0) {
    const LONG last = LONG(Pages().GetCount()) - 1;
    // Points to a local variable, so a receiver must copy the index during the call.
    Notify(kEventPageCompleted, reinterpret_cast<LONG_PTR>(&last));
  }
  ForEachChannel(*m_sampling, [](LONG, PageChannel *c) { c->RecordingStopped(); });
  return S_OK;
}

void PageData::SubPageOpened() {
  PageId id = NewestSubPageId();
  Notify(kEventSubPageStarted, reinterpret_cast<LONG_PTR>(&id));
  if (!m_sampling || !m_sampling->filling) return;
  PageInfo &info = m_sampling->filling->Info();
  // A page without sub-pages takes its record from its own position.
  info.SetOnlineRecord(info.NumSubPages() > 0 ? info.GetSubPageRecord(info.NumSubPages() - 1)
                                              : RecordOf(info.Position()));
  ForEachChannel(*m_sampling, [](LONG, PageChannel *c) { c->RecordingStart(); });
}

void PageData::MakePageChannels(bool averaged) {
  if (!m_sampling) {
    Notify(kEventPageChannelsMade);
    return;
  }
  SamplingState &state = *m_sampling;
  if (!state.filling) return;
  // The channels of the previous page leave the state before new ones are made for the page now
  // filling.
  state.channels.ReleaseRange(0, state.channels.GetCount());
  state.channels.SetSize(0);
  LONG channels = 0;
  if (Source()) Source()->GetNumChannels(0, &channels);
  PageInfo &info = state.filling->Info();
  if (info.OnlineRecord() < 0) info.SetOnlineRecord(m_samplingRecord);
  // Without a source the count is 0, so the loop never uses a null Source(). Channels lacking data
  // are skipped and get no PageChannel.
  for (LONG c = 0; c < channels; ++c) {
    SHORT has = 0;
    if (FAILED(Source()->HasChannelData(kPageKind, DWORD(m_samplingRecord), DWORD(c), &has)) ||
        !has)
      continue;
    // The id packs the kind into the high 32 bits and the channel number into the low ones.
    auto *made = new PageChannel(Source(), ULONGLONG(kPageKind) << 32 | DWORD(c), Settings(), info,
                                 averaged);
    state.channels.ElementAt(ULONG(c)) =
        static_cast<IUnknown *>(static_cast<IZELPageChannel *>(made));
  }
  state.runningTicks = 0;
}

void PageData::SubPageClosed(Page *page, LONG ticksAfter, LONG endTick) {
  if (!page) return;
  PageDataBase::SubPageClosed(page, ticksAfter, endTick);
  if (m_sampling && page == m_sampling->filling)
    ForEachChannel(*m_sampling, [&](LONG index, PageChannel *c) {
      // Only channels that the page does not hold itself are refreshed here.
      if (page->ChannelAt(index) != c) c->Refresh();
    });
  if (!m_sampling || Pages().GetCount() == 0) return;
  const LONG last = LONG(Pages().GetCount()) - 1;
  // Indexes of the last page and its last sub-page: 3 pages, the last with 5 sub-pages, give {2,
  // 4}.
  const LONG pair[2] = {last, Pages().GetAt(ULONG(last))->Info().NumSubPages() - 1};
  Notify(kEventSubPageClosed, reinterpret_cast<LONG_PTR>(pair));
}

LONG PageData::GetAvailableTicks(bool includeVirtual) {
  Guard g(m_lock);
  EnsurePaged(false);
  if (!Source()) return 0x7fffffff;
  DWORD record = 0;
  Source()->GetNumCompleteRecords(0, &record);
  // Starts at the largest value, which is also the answer when no channel reports a count.
  // Otherwise the smallest count wins: 900 and 850 give 850.
  LONG available = 0x7fffffff;
  const auto count = [&](DWORD kind, LONG channels, bool skipTrigger) {
    for (LONG c = 0; c < channels; ++c) {
      // The trigger's own channel does not limit the result, but only when the trigger is of this
      // kind.
      if (skipTrigger && c == Settings().triggerSource) continue;
      SHORT has = 0;
      if (kind == kPageKind &&
          (FAILED(Source()->HasChannelData(kind, record, DWORD(c), &has)) || !has))
        continue;
      LONG n = 0;
      // A channel whose query fails is left out instead of counting as 0.
      if (SUCCEEDED(Source()->GetSamplingNumSamples(kind, DWORD(c), &n)))
        available = std::min(available, n);
    }
  };
  LONG channels = 0;
  Source()->GetNumChannelsOfKind(0x40000000u, &channels);
  count(kPageKind, channels, Settings().triggerKind == 0x40000000u);
  if (includeVirtual) {
    LONG virtuals = 0;
    Source()->GetNumChannelsOfKind(4, &virtuals);
    count(0x80000004u, virtuals, false);
  }
  return available;
}

}  // namespace ZELData

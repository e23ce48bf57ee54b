// Page data while its source samples: the online calls that grow pages as data arrives, and
// the pagify callbacks that the strategies make while sampling.
#include <algorithm>

#include "data/pages/pagedata.h"

namespace ZELData {

namespace {

constexpr DWORD kNotPaged = 0xC0000000u;  // record-start flags bits 30 and 31

}  // namespace

HRESULT PageData::OnlineSamplingStart() {
  Guard g(m_lock);
  EnsurePaged(false);
  Notify(kEventSamplingStarts);
  m_sampling = std::make_shared<SamplingState>();
  m_sampling->strategy = ChoosePagify();
  SetNewPageFlag(true);
  return S_OK;
}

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

void PageData::ApplyPendingSettings() {
  if (!m_sampling || !m_sampling->pending) return;
  MutableSettings() = *m_sampling->pending;
  m_sampling->pending.reset();
  SetNewPageFlag(true);
}

HRESULT PageData::OnlineRecordStart(DWORD flags) {
  Guard g(m_lock);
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
    Source()->GetNumCompleteRecords(0, &record);
    Source()->GetTickInterval(0x80000000u, record, &state.tickPeriod);
  }
  m_samplingRecord = LONG(record);
  if (NewPageFlag() || !state.filling) state.filling = nullptr;
  SetNewPageFlag(false);
  state.recordLength = 0;
  state.ticksReceived = 0;
  if (!state.filling) state.perPage = 0;
  state.finished = true;
  if (state.strategy) state.strategy->BeginRecord(PackPosition(m_samplingRecord, 0), true);
  return S_OK;
}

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
  std::shared_ptr<SamplingState> state = m_sampling;
  const LONG arrived = ticks - state->ticksReceived;
  state->ticksReceived = ticks;
  if (state->strategy)
    state->strategy->PagifyRecord(0x8, m_samplingRecord, 0, state->tickPeriod, &state->filling,
                                  nullptr, nullptr, &state->perPage);
  if (Settings().triggerSource == kTriggerBlocks && arrived > 0) AppendOnlineTicks(arrived, false);
  return S_OK;
}

void PageData::CloseFillingAtRecordEnd() {
  SamplingState &state = *m_sampling;
  Page *page = state.filling;
  if (!page || page->Info().NumSubPages() == 0) return;
  const PageInfo &info = page->Info();
  const int k = info.NumSubPages() - 1;
  const LONG trigger =
      m_samplingRecord >= info.GetSubPageRecord(k) ? info.GetTriggerPosition(k).tick : 0;
  if (state.recordLength > 0) SubPageClosed(page, state.recordLength - trigger, -1);
  state.triggerMarker = -1;
}

HRESULT PageData::OnlineRecordEnd() {
  Guard g(m_lock);
  HRESULT hr = S_OK;
  if (OnlineRefused(&hr, E_FAIL)) return hr;
  std::shared_ptr<SamplingState> state = m_sampling;
  if (state->filling && state->strategy) state->strategy->EndRecord(&state->filling);
  state->finished = false;
  ApplyPendingSettings();
  if (Page *page = state->filling) {
    if (Settings().triggerSource != kTriggerComments) CloseFillingAtRecordEnd();
    page->Info().EndRecording();
  }
  Page *open = EventBasedSource() ? nullptr
                                  : GetOpenLastPage(false, PresentedList(), Settings().averageSize);
  if (!open) OnlinePageComplete();
  return S_OK;
}

HRESULT PageData::OnlineSamplingStop() {
  Guard g(m_lock);
  if (m_sampling && Settings().triggerSource == kTriggerComments && m_sampling->filling)
    CloseFillingAtRecordEnd();
  m_sampling.reset();
  return S_OK;
}

// ---- The callbacks while sampling

void PageData::AppendOnlineTicks(LONG ticks, bool) {
  if (!m_sampling || !IsAveraging()) return;
  // The page channels' own recording appends their samples; the state counts the ticks.
  m_sampling->runningTicks += ticks;
}

HRESULT PageData::OnlinePageComplete() {
  if (!m_sampling) return E_FAIL;
  if (Pages().GetCount() != 0) {
    const LONG last = LONG(Pages().GetCount()) - 1;
    Notify(kEventPageCompleted, reinterpret_cast<LONG_PTR>(&last));
  }
  return S_OK;
}

void PageData::SubPageOpened() {
  PageId id = NewestSubPageId();
  Notify(kEventSubPageStarted, reinterpret_cast<LONG_PTR>(&id));
  if (!m_sampling || !m_sampling->filling) return;
  PageInfo &info = m_sampling->filling->Info();
  info.SetOnlineRecord(info.NumSubPages() > 0 ? info.GetSubPageRecord(info.NumSubPages() - 1)
                                              : RecordOf(info.Position()));
}

void PageData::MakePageChannels(bool) {
  if (m_sampling) {
    if (!m_sampling->filling) return;
    m_sampling->runningTicks = 0;
  }
  Notify(kEventPageChannelsMade);
}

void PageData::SubPageClosed(Page *page, LONG ticksAfter, LONG endTick) {
  if (!page) return;
  PageDataBase::SubPageClosed(page, ticksAfter, endTick);
  if (!m_sampling || Pages().GetCount() == 0) return;
  const LONG last = LONG(Pages().GetCount()) - 1;
  const LONG pair[2] = {last, Pages().GetAt(ULONG(last))->Info().NumSubPages() - 1};
  Notify(kEventSubPageClosed, reinterpret_cast<LONG_PTR>(pair));
}

LONG PageData::GetAvailableTicks(bool includeVirtual) {
  Guard g(m_lock);
  EnsurePaged(false);
  if (!Source()) return 0x7fffffff;
  DWORD record = 0;
  Source()->GetNumCompleteRecords(0, &record);
  LONG available = 0x7fffffff;
  const auto count = [&](DWORD kind, LONG channels, bool skipTrigger) {
    for (LONG c = 0; c < channels; ++c) {
      if (skipTrigger && c == Settings().triggerSource) continue;
      SHORT has = 0;
      if (kind == kPageKind &&
          (FAILED(Source()->HasChannelData(kind, record, DWORD(c), &has)) || !has))
        continue;
      LONG n = 0;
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

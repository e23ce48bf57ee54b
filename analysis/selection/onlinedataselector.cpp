/*
 * Turns incoming sample counts and page events into a moving window, hands each finished window to
 * the document as its selection and then asks the data pad for a row. OnSamplingStart sets up page
 * tracking and OnRecordStart plans the window, so they must come before data. OnNewData, the page
 * events and OnRecordEnd all end in OnDataAdded, which tests, uses and moves the window held in
 * m_start and m_end. m_reposition, shared by these paths, says that the window still needs a new
 * place.
 */
#include "analysis/selection/onlinedataselector.h"

#include <algorithm>
#include <cmath>

#include "data/pages/pageinterfaces.h"
#include "framework/vekids.h"
#include "platform/com/unknwn.h"
#include "platform/kernel/systime.h"
#include "platform/vek/vek.h"
#include "utility/text/resstring.h"

namespace TrevoLib {

namespace {

// The largest LONG. A window parked here ends beyond the sampled length, so OnDataAdded holds it
// back until PageWindow gives it real ticks.
constexpr LONG kNoTick = 0x7FFFFFFF;
constexpr ULONGLONG kWholePage = 0xFFFFFFFF00000000ull;
constexpr ULONGLONG kNoPage = 0xFFFFFFFFFFFFFFFFull;

// The high half is all ones and the low half holds the page number: page 3 gives
// 0xFFFFFFFF00000003. Page -1 would give kNoPage.
ULONGLONG PageId(LONG page) { return kWholePage | DWORD(page); }

// ticks rounded up to the next multiple of step (unsigned).
LONG RoundUp(LONG ticks, LONG step) {
  // With step 1000, 2500 leaves a remainder of 500 and becomes 3000, while 3000 stays. A step of 0
  // returns ticks unchanged and avoids dividing by zero.
  const DWORD t = DWORD(ticks), s = DWORD(step);
  if (s == 0) return ticks;
  const DWORD r = t % s;
  return LONG(r == 0 ? t : t + (s - r));
}

LONG SubPagesPerPage(IZELPageData *pageData) {
  double pre = 0, post = 0;
  LONG size = 0;
  if (pageData) pageData->GetTriggerWindow(&pre, &post, &size);
  return size;
}

}  // namespace

OnlineDataSelector::OnlineDataSelector(IAutoTrevoDoc *document, IRecordData *data, bool active,
                                       double window)
    : m_window(window), m_document(document), m_recordData(data), m_active(active) {
  // Creating the selection may fail. m_selection then stays null, and each use tests for that.
  CComPtr<IGenericClassObject> cls;
  if (IVEKClassRegistry *registry = VEK::GetClassRegistry())
    registry->GetClassObject(VEKIds::Framework_20(), IID_IGenericClassObject,
                             reinterpret_cast<void **>(&cls.p));
  if (cls)
    cls->CreateInstance(nullptr, IID_IAutoTrevoSelection,
                        reinterpret_cast<void **>(&m_selection.p));
  // The local pointer gives its count back when the constructor ends, so the member relies on the
  // document to keep the history alive.
  CComPtr<IUndoHistory> history;
  if (document) document->QueryInterface(IID_IUndoHistory, reinterpret_cast<void **>(&history.p));
  m_undoHistory = history;
}

// Defined here because destroying the tracker releases an IZELPageData, which the header only
// forward declares.
OnlineDataSelector::~OnlineDataSelector() = default;

STDMETHODIMP OnlineDataSelector::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<qv::Via<IUnknown, IOnlineDataSink>, IOnlineDataSink,
                                ITrevoDataSink, IZELOnlineDataSelector>(this, iid, out);
}

STDMETHODIMP_(ULONG) OnlineDataSelector::Release() { return m_refs.Release(this); }

STDMETHODIMP OnlineDataSelector::GetSortOrder(LONG *order) {
  if (!order) return E_POINTER;
  *order = 200;
  return S_OK;
}

STDMETHODIMP OnlineDataSelector::CanSample(ULONGLONG *needed, SHORT *ok) {
  if (needed) *needed = 0;
  if (ok) *ok = SHORT(0xFFFF);
  return S_OK;
}

STDMETHODIMP OnlineDataSelector::GetLastError(HRESULT *code, IZELString **message,
                                              IZELString **caption) {
  if (code) *code = S_OK;
  if (message) *message = nullptr;
  if (caption) *caption = nullptr;
  return S_OK;
}

LONG OnlineDataSelector::Ticks(double seconds) const {
  // Rounds to the nearest tick and keeps the result from 1 to 0x7FFFFFFF: 0.5 s at 0.001 s per
  // tick gives 500. Zero, negative and NaN give 1, and infinity gives the maximum. As the result
  // is at least 1, m_stepTicks is 0 only until it is first computed.
  const double ticks = m_tickInterval > 0 ? seconds / m_tickInterval + 0.5 : 1.0;
  if (!(ticks >= 1) || !std::isfinite(ticks)) return ticks >= 1 ? 0x7FFFFFFF : 1;
  return LONG(std::min(ticks, 2147483647.0));
}

LONG OnlineDataSelector::CompleteRecords(IRecordData *data) const {
  // The number of complete records also serves as the index of the one in progress: with 3
  // complete, record 3 is being sampled. -1 means there is no data or the call failed.
  DWORD n = 0;
  if (!data || FAILED(data->GetNumCompleteRecords(0, &n))) return -1;
  return LONG(n);
}

void OnlineDataSelector::RequeryPageData() {
  if (!m_tracker) return;
  // Released first because the query writes straight into the raw pointer, which would otherwise
  // lose a count.
  m_tracker->pageData.Release();
  if (m_tracker->pageRecords)
    m_tracker->pageRecords->QueryInterface(IID_IZELPageData,
                                           reinterpret_cast<void **>(&m_tracker->pageData.p));
}

STDMETHODIMP OnlineDataSelector::OnSamplingStart(DWORD) {
  // An E_ABORT left from earlier rows would keep OnDataAdded from adding more.
  m_lastAddResult = S_OK;
  m_sampling = true;
  if (m_pageMode && m_document) {
    const DataKindRecord kind{VEKIds::DataSpacePages, 0};
    CComPtr<IRecordData> pages;
    if (SUCCEEDED(m_document->GetRecordDataOfKind(0, &kind, &pages.p)) && pages) {
      // m_recordData is a plain pointer, so m_pageRecords must hold the count for as long as the
      // page data is followed.
      m_pageRecords = pages;
      m_recordData = m_pageRecords;
    }
    auto tracker = std::make_unique<PageTracker>();
    tracker->pageRecords = m_recordData;
    tracker->window = m_window;
    tracker->step = m_step;
    tracker->nextPage = -1;
    tracker->latestPage = 0;
    tracker->newPage = true;
    m_tracker = std::move(tracker);
  }
  if (m_tracker) {
    RequeryPageData();
    if (m_tracker->pageData) {
      m_tracker->subPagesPerPage = SubPagesPerPage(m_tracker->pageData);
      // -1 means that the page to use next is not known yet. PageWindow or kEventPagesCleared
      // replaces it with the current page count.
      m_tracker->nextPage = -1;
      m_tracker->latestPage = -1;
    }
  }
  DropPending();
  return S_OK;
}

STDMETHODIMP OnlineDataSelector::OnRecordStart(LONG, IUnknown *, double tickRate, const double *,
                                               ULONGLONG, DWORD, WORD newRecord) {
  m_skipping = false;
  m_lastRefresh = GetTickCount();
  m_ticksReceived = 0;
  m_recordTicks = 0;
  // Must precede the calls to Ticks, which divide by this interval. A rate of 1000 gives 0.001 s;
  // a rate that is not positive and finite keeps the previous interval.
  if (tickRate > 0 && std::isfinite(tickRate)) m_tickInterval = 1.0 / tickRate;
  m_windowTicks = Ticks(m_window);
  m_keepRows = newRecord != 0;
  Replan();
  return S_OK;
}

void OnlineDataSelector::Replan() {
  m_reposition = true;
  // In time mode the step is at least the window, so windows cannot overlap: window 2 s with step
  // 1 s steps by 2 s.
  if (!m_pageMode && m_window > m_step) m_step = m_window;
  m_stepTicks = Ticks(m_step);
  // With a tracker m_reposition stays set, and the window gets its place from a page event or from
  // OnDataAdded.
  if (!m_tracker) PlaceAtCurrentData(CompleteRecords(m_recordData));
  LONG channels = 0;
  if (!m_document || FAILED(m_document->GetNumDisplayChannels(&channels))) channels = 0;
  const double band[2] = {32000.0, -32000.0};
  if (m_selection)
    for (LONG c = 0; c < channels; ++c) m_selection->AssignChannelRange(c, band);
}

void OnlineDataSelector::PlaceAtCurrentData(LONG record) {
  if (m_stepTicks == 0) return;
  m_start.record = m_end.record = record;
  // The window starts at the next multiple of the step: with 2500 ticks received, step 1000 and
  // window 400 it runs from 3000 to 3400.
  m_start.tick = RoundUp(m_ticksReceived, m_stepTicks);
  m_end.tick = LONG(DWORD(m_start.tick) + DWORD(m_windowTicks));
  m_reposition = false;
}

void OnlineDataSelector::HandSelection() {
  if (m_selection && m_document) m_document->ApplySelectionMessage(m_selection);
}

void OnlineDataSelector::ClearSelection() {
  if (!m_selection) return;
  // The flag stays on the selection until OnDataAdded sets the flags to 0 for the next window.
  m_selection->SetFlags(LONG(0x80000000));
  HandSelection();
}

STDMETHODIMP OnlineDataSelector::OnNewData(ULONGLONG ticks) {
  // Turns the running total into an increase: 1000 followed by 1500 adds 500. A total that has not
  // grown adds nothing.
  const ULONGLONG more = ticks > m_recordTicks ? ticks - m_recordTicks : 0;
  m_recordTicks = ticks;
  return OnDataAdded(LONG(std::min<ULONGLONG>(more, 0x7FFFFFFF)));
}

HRESULT OnlineDataSelector::OnDataAdded(LONG ticks) {
  m_ticksReceived += ticks;
  // Each call uses up one skip, so after kEventSkipFive the sixth call acts. The ticks are counted
  // above all the same, so a window is delayed, not lost.
  if (m_skipping) {
    m_skipCount -= 1;
    m_skipping = m_skipCount != 0;
    return S_OK;
  }
  // One large block can finish several windows. In time mode with window 400, step 1000 and 2500
  // ticks received, the windows from 0, 1000 and 2000 are used in turn, and the loop stops at 3000
  // to 3400. Returning S_FALSE leaves the window in place, so a later call tries it again.
  for (;;) {
    if (m_ticksReceived < m_end.tick) {
      if (!m_tracker) break;
      if (!m_active) return S_OK;
    }
    if (m_active) {
      LONG sampled = 0;
      if (!m_recordData || FAILED(m_recordData->GetSamplingCommonLength(0, &sampled)) ||
          m_end.tick > sampled)
        return S_FALSE;
      if (m_tracker) {
        if (m_start.record > m_end.record ||
            (m_start.record == m_end.record && m_start.tick > m_end.tick))
          return S_FALSE;
        // A page is used only when all its sub-pages are there and kEventLatestPage has reported
        // it or a later one.
        const LONG n = CompleteRecords(m_tracker->pageRecords);
        LONG count = 0;
        SHORT several = 0;
        if (m_tracker->pageData) m_tracker->pageData->GetNumSubPages(0, n, &count, &several);
        if (count != m_tracker->subPagesPerPage || m_tracker->latestPage < m_tracker->nextPage)
          return S_FALSE;
      }
      if (m_selection) {
        m_selection->SetFlags(0);
        DataSpaceId key{VEKIds::DataSpaceRecords, 0, 0};
        ULONGLONG tag = 0;
        if (m_tracker) {
          // With one sub-page per page, PageWindow has already translated the page into its source
          // record, so the range is given in the records space.
          key.id = m_tracker->subPagesPerPage == 1 ? VEKIds::DataSpaceRecords : VEKIds::DataSpacePages;
          tag = ULONGLONG(VEKIds::SpaceE5FDDFDD_0()) | (ULONGLONG(1) << 32);
        }
        m_selection->SetTag(tag);
        const TickPosition from{m_start.tick, m_start.record}, to{m_end.tick, m_end.record};
        m_selection->SetDataSpaceAndRange(&key, &from, &to);
        HandSelection();
      }
      // The row is made for the document's current selection, so HandSelection must come first.
      // The action must exist before the row is added, since it collects only rows added after it
      // is made.
      if (m_keepRows && m_dataPad && m_lastAddResult != E_ABORT) {
        if (!m_pendingAction && m_actionMaker && m_undoHistory) {
          const ZEL::String name = ZEL::GetResString(nullptr, kStringTimedAdd, false);
          m_actionMaker->MakeAction(name.AsInterface(), 0, &m_pendingAction.p);
        }
        m_lastAddResult = m_dataPad->AddRow();
      }
      if (m_tracker) {
        if (m_tracker->nextPage >= 0) m_tracker->nextPage += 1;
        m_tracker->newPage = true;
      }
      m_reposition = true;
    }
    if (m_reposition) {
      if (m_pageMode) {
        // In page mode m_reposition stays set, so the loop goes round again to test the next
        // page's window and leaves through S_FALSE if that page is not ready.
        m_start.tick = m_end.tick = kNoTick;
        if (m_tracker) PageWindow();
      } else {
        m_start.tick = LONG(DWORD(m_start.tick) + DWORD(m_stepTicks));
        m_end.tick = LONG(DWORD(m_end.tick) + DWORD(m_stepTicks));
        m_reposition = false;
      }
    }
    if (m_tracker && !m_reposition) break;
    if (!m_active) return S_OK;
  }
  if (m_active && m_dataPad) {
    const DWORD now = GetTickCount();
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to 0x1400 is
    // 5376 ms, which is over the limit.
    if (DWORD(now - m_lastRefresh) > kRefreshMs) {
      m_lastRefresh = now;
      m_dataPad->Refresh();
    }
  }
  return S_OK;
}

void OnlineDataSelector::PageWindow() {
  if (!m_tracker || !m_tracker->pageRecords) return;
  CComPtr<IZELPageData> pageData;
  m_tracker->pageRecords->QueryInterface(IID_IZELPageData,
                                         reinterpret_cast<void **>(&pageData.p));
  if (!pageData) return;
  // Taken before nextPage is settled below, so an unknown page asks for kNoPage.
  const ULONGLONG position = m_tracker->nextPage < 0 ? kNoPage : PageId(m_tracker->nextPage);
  const LONG n = CompleteRecords(m_tracker->pageRecords);
  if (m_tracker->nextPage == -1)
    m_tracker->nextPage = n;
  else if (n < m_tracker->nextPage)
    return;
  LONG record = m_tracker->nextPage;
  if (m_tracker->subPagesPerPage == 1) pageData->GetSourceRecord(position, &record);
  m_start.record = m_end.record = record;
  ULONGLONG trigger = 0;
  double spt = 0;
  pageData->GetTriggerPosition(position, &trigger, &spt);
  if (!(spt > 0) || !std::isfinite(spt)) spt = m_tickInterval > 0 ? m_tickInterval : 0.001;
  double timeBefore = 0, timeAfter = 0;
  LONG extra = 0;
  pageData->GetPrePostTimes(0, kNoPage, &timeBefore, &timeAfter, &extra);
  m_tracker->subPagesPerPage = SubPagesPerPage(pageData);
  // The trigger's tick: within a page of several sub-pages it lies the pre-trigger time after the
  // start; otherwise it is the low half of the trigger position.
  const double t = m_tracker->subPagesPerPage > 1 ? std::floor(timeBefore / spt + 0.5)
                                                  : double(LONG(DWORD(trigger)));
  // In page mode the window is the time before the trigger and the step the time after, each cut
  // to what the page holds. At 0.001 s per tick, trigger tick 1000, window 0.05 s of 0.1 s and
  // step 0.2 s of 0.15 s give 950 to 1150.
  const double before =
      std::min(std::trunc(timeBefore / spt + 0.5), std::floor(m_tracker->window / spt + 0.5));
  double after = std::floor(m_tracker->step / spt + 0.5);
  if (std::isfinite(timeAfter)) after = std::min(after, std::trunc(timeAfter / spt + 0.5));
  m_start.tick = LONG(std::max(0.0, t - before));
  m_end.tick = LONG(std::max(0.0, t + after));
}

void OnlineDataSelector::PlaceForPage(LONG page) {
  if (!m_reposition) return;
  CComPtr<IZELPageData> known;
  if (m_tracker && m_tracker->pageRecords)
    m_tracker->pageRecords->QueryInterface(IID_IZELPageData, reinterpret_cast<void **>(&known.p));
  if (known) {
    PageWindow();
  } else if (m_stepTicks != 0) {
    m_start.record = m_end.record = page;
    m_start.tick = RoundUp(m_ticksReceived, m_stepTicks);
    m_end.tick = LONG(DWORD(m_start.tick) + DWORD(m_windowTicks));
  }
  // Keeps later calls from moving this window before OnDataAdded has used it.
  m_reposition = false;
}

STDMETHODIMP OnlineDataSelector::OnRecordEnd(HRESULT, LONG_PTR) {
  // A remaining skip would swallow the last pass, which picks up a window that was still waiting
  // for its data.
  m_skipping = false;
  OnDataAdded(0);
  if (m_active && m_dataPad) m_dataPad->Refresh();
  return S_OK;
}

STDMETHODIMP OnlineDataSelector::OnSamplingStop(LONG) {
  m_sampling = false;
  // Runs before DropPending, which gives up the selector's count on the action.
  if (m_pendingAction && m_lastAddResult >= 0 && m_undoHistory)
    m_undoHistory->Execute(m_pendingAction);
  DropPending();
  return S_OK;
}

STDMETHODIMP OnlineDataSelector::OnEvent(HRESULT code, ULONGLONG data, ULONGLONG) {
  switch (code) {
    case kEventSkipOne:
      m_skipping = true;
      m_skipCount = 1;
      break;
    case kEventSkipFive:
      m_skipping = true;
      m_skipCount = 5;
      break;
    case kEventPageAdded: {
      if (!m_active || !m_tracker) break;
      const LONG n = CompleteRecords(m_tracker->pageRecords);
      // newPage lets the window be placed once per page, although each sub-page may raise this
      // event. It is set again when the window has been used.
      if (n >= 0 && m_tracker->pageData && m_tracker->newPage) {
        LONG count = 0;
        SHORT several = 0;
        m_tracker->pageData->GetNumSubPages(0, n, &count, &several);
        if (m_tracker->subPagesPerPage > 1 && count == 1) ClearSelection();
        if (m_tracker->nextPage >= 0) {
          PlaceForPage(m_tracker->nextPage);
          m_tracker->newPage = false;
        }
      }
      OnDataAdded(0);
      if (m_tracker && m_tracker->subPagesPerPage > 1) m_ticksReceived = 0;
      break;
    }
    case kEventPagesCleared:
      if (m_active && m_tracker && m_tracker->nextPage == -1)
        m_tracker->nextPage = CompleteRecords(m_tracker->pageRecords);
      break;
    case kEventLatestPage:
      if (!m_active || !m_tracker) break;
      m_tracker->latestPage = LONG(DWORD(data));
      OnDataAdded(0);
      if (m_tracker && m_tracker->subPagesPerPage == 1 && m_tracker->pageData) {
        const ULONGLONG preset = 0xC000000080000000ull;
        // The preset shows whether the call reported a source: the selection is cleared only if
        // the value changed.
        ULONGLONG source = preset;
        m_tracker->pageData->GetTriggerSource(&source);
        if (source != preset) ClearSelection();
      }
      break;
    default: break;
  }
  return S_OK;
}

STDMETHODIMP OnlineDataSelector::SetActive(SHORT active) {
  m_active = active != 0;
  if (m_active) {
    const LONG n = CompleteRecords(m_recordData);
    // Only a window still waiting for a place is moved; one already placed is kept.
    if (n >= 0 && m_reposition && m_stepTicks != 0) PlaceAtCurrentData(n);
  }
  DropPending();
  return S_OK;
}

STDMETHODIMP OnlineDataSelector::SetDataPad(IOnlineDataPad *pad) {
  // The maker belongs to the old pad. A null pad leaves both pointers empty, and OnDataAdded then
  // adds no rows.
  m_actionMaker.Release();
  m_dataPad = pad;
  if (pad)
    pad->QueryInterface(IID_IDataPadActionMaker, reinterpret_cast<void **>(&m_actionMaker.p));
  DropPending();
  return S_OK;
}

STDMETHODIMP OnlineDataSelector::SetTimes(DWORD, double window, double step, SHORT pageMode) {
  const LONG oldTicks = m_windowTicks;
  m_window = window;
  m_windowTicks = Ticks(window);
  // Only the end moves, by the change in length: going from 400 to 600 ticks turns 3000 to 3400
  // into 3000 to 3600.
  m_end.tick = LONG(DWORD(m_end.tick) + DWORD(m_windowTicks - oldTicks));
  m_step = step;
  if (!m_pageMode && m_window > m_step) m_step = m_window;
  m_stepTicks = Ticks(m_step);
  m_pageMode = pageMode != 0;
  if (m_tracker) RequeryPageData();
  // During a run the tracker must be rebuilt, since it holds its own copies of the times, and the
  // window is planned afresh.
  if (m_sampling) {
    OnSamplingStart(0);
    Replan();
  }
  return S_OK;
}

STDMETHODIMP OnlineDataSelector::RefreshPageData() {
  RequeryPageData();
  return S_OK;
}

STDMETHODIMP OnlineDataSelector::GetSettings(double *window, double *step, SHORT *pageMode,
                                             DWORD key[3], IOnlineDataPad **pad, SHORT *active) {
  if (window) *window = m_window;
  if (step) *step = m_step;
  if (pageMode) *pageMode = m_pageMode ? SHORT(-1) : 0;
  if (key) {
    key[0] = m_tracker && m_tracker->subPagesPerPage != 1 ? VEKIds::DataSpacePages : VEKIds::DataSpaceRecords;
    key[1] = key[2] = 0;
  }
  if (pad) {
    *pad = m_dataPad;
    // The caller receives its own count and must release it.
    if (*pad) (*pad)->AddRef();
  }
  if (active) *active = m_active ? SHORT(-1) : 0;
  return S_OK;
}

}  // namespace TrevoLib

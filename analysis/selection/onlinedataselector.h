// The selection that follows incoming data while a recording is sampled: a window steps
// through the record being sampled (time mode) or sits around the trigger of each new page
// (page mode); each window becomes the document's selection and, when timed adding is on and
// a data pad is set, a row of the data pad. The first row of a run has the data pad make the
// "Timed Add to Data Pad" action, which the undo history keeps at the run's end when the last
// add succeeded.
//
// The recording data calls it as a sampling sink (ITrevoDataSink; its record start gives the
// tick rate in ticks per second, its new-record flag says whether rows are added for the
// record); IZELOnlineDataSelector changes its settings.
//
// Threads: no lock; the sink calls and the selector calls must not overlap. Ownership: the
// data pad and its action maker are counted and released on a new pad, on SetDataPad(null)
// and at destruction; the document and its record data are not counted (the document's data
// object owns the selector).
#pragma once

#include <atomic>
#include <memory>

#include "data/recording/datainterfaces.h"
#include "messages/selection/selectionobject.h"
#include "platform/com/refcount.h"
#include "trevodoccore/autotrevodoc.h"
#include "trevodoccore/executor.h"

// The data pad's face for rows added while sampling: a row for the document's current
// selection, and a refresh of what it shows.
QV_DEFINE_IID(IOnlineDataPad, "{4021A445-7899-11D4-8110-00A0C9E26433}");
struct DECLSPEC_NOVTABLE IOnlineDataPad : public IUnknown {
  STDMETHOD(AddRow)() PURE;   // 3
  STDMETHOD(Refresh)() PURE;  // 4
};

// The data pad's face that makes its undoable actions.
QV_DEFINE_IID(IDataPadActionMaker, "{8D951881-E1C8-4ECC-8876-B36EE9AAF6FA}");
struct DECLSPEC_NOVTABLE IDataPadActionMaker : public IUnknown {
  // A new action (count 1) named name (null: "Add to Data Pad") collecting the rows added
  // from now on.
  STDMETHOD(MakeAction)(IZELString *name, DWORD reserved, IAction **action) PURE;  // 3
};

QV_DEFINE_IID(IZELOnlineDataSelector, "{3598FFD4-CBF2-4778-ACA4-4770718790C6}");
struct DECLSPEC_NOVTABLE IZELOnlineDataSelector : public IUnknown {
  STDMETHOD(SetActive)(SHORT active) PURE;                                             // 3
  STDMETHOD(SetDataPad)(IOnlineDataPad *pad) PURE;                                      // 4
  STDMETHOD(SetTimes)(DWORD reserved, double window, double step, SHORT pageMode) PURE;  // 5
  STDMETHOD(RefreshPageData)() PURE;                                                    // 6
  // Every place may be null.
  STDMETHOD(GetSettings)
  (double *window, double *step, SHORT *pageMode, DWORD key[3], IOnlineDataPad **pad,
   SHORT *active) PURE;  // 7
};

struct IZELPageData;

namespace TrevoLib {

inline constexpr HRESULT kEventSkipOne = HRESULT(0x80070003);
inline constexpr HRESULT kEventSkipFive = HRESULT(0x80070004);
inline constexpr HRESULT kEventPageAdded = HRESULT(0x80070065);
inline constexpr HRESULT kEventPagesCleared = HRESULT(0x80070066);
inline constexpr HRESULT kEventLatestPage = HRESULT(0x80070074);
inline constexpr UINT kStringTimedAdd = 25059;
inline constexpr DWORD kRefreshMs = 5000;

class OnlineDataSelector final : public IOnlineDataSink,
                                 public ITrevoDataSink,
                                 public IZELOnlineDataSelector {
 public:
  // document: the document's data object; data: its recording data. active and window: the
  // document's timed-add options.
  OnlineDataSelector(IAutoTrevoDoc *document, IRecordData *data, bool active, double window);
  ~OnlineDataSelector();

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return m_refs.AddRef(); }
  STDMETHODIMP_(ULONG) Release() override;

  // IOnlineDataSinkBase, IOnlineDataSink
  STDMETHODIMP OnStateChange(HRESULT, LONG_PTR) override { return S_OK; }
  STDMETHODIMP GetSortOrder(LONG *order) override;

  // ITrevoDataSink
  STDMETHODIMP CanSample(ULONGLONG *needed, SHORT *ok) override;
  STDMETHODIMP OnSamplingStart(DWORD value) override;
  STDMETHODIMP OnRecordStart(LONG id, IUnknown *source, double tickRate, const double start[2],
                             ULONGLONG offset, DWORD zeroTick, WORD newRecord) override;
  // ticks: the record's ticks so far, as the recording counts them; the selector follows
  // what is new since the last call.
  STDMETHODIMP OnNewData(ULONGLONG ticks) override;
  STDMETHODIMP OnRecordEnd(HRESULT reason, LONG_PTR reserved) override;
  STDMETHODIMP OnSamplingStop(LONG value) override;
  STDMETHODIMP OnEvent(HRESULT code, ULONGLONG data, ULONGLONG) override;
  STDMETHODIMP Unused10() override { return E_NOTIMPL; }
  STDMETHODIMP Unused11() override { return E_NOTIMPL; }
  STDMETHODIMP NameChannel(ULONGLONG, IZELString *, IZELString **) override { return S_OK; }
  STDMETHODIMP SetupChannels(IUnknown *) override { return S_OK; }
  STDMETHODIMP ConfigureChannel(ULONGLONG, SHORT, IUnitsConversion *, const LONGLONG *,
                                const LONGLONG *, DWORD, IUnknown *) override {
    return S_OK;
  }
  STDMETHODIMP GetLastError(HRESULT *code, IZELString **message, IZELString **caption) override;

  // IZELOnlineDataSelector
  STDMETHODIMP SetActive(SHORT active) override;
  STDMETHODIMP SetDataPad(IOnlineDataPad *pad) override;
  STDMETHODIMP SetTimes(DWORD reserved, double window, double step, SHORT pageMode) override;
  STDMETHODIMP RefreshPageData() override;
  STDMETHODIMP GetSettings(double *window, double *step, SHORT *pageMode, DWORD key[3],
                           IOnlineDataPad **pad, SHORT *active) override;

  // The data followed (the page data's in page mode).
  IRecordData *FollowedData() const { return m_recordData; }
  IAutoTrevoSelection *Selection() const { return m_selection; }

 private:
  struct Position {
    LONG tick = 0;
    LONG record = 0;
  };
  struct PageTracker {
    CComPtr<IZELPageData> pageData;
    IRecordData *pageRecords = nullptr;
    LONG subPagesPerPage = 0;
    double window = 0, step = 0;
    LONG nextPage = -1;
    LONG latestPage = -1;
    bool newPage = false;
  };

  // ticks: ticks more than before.
  HRESULT OnDataAdded(LONG ticks);
  void Replan();
  LONG Ticks(double seconds) const;
  void PlaceAtCurrentData(LONG record);
  void PlaceForPage(LONG page);
  void PageWindow();
  void RequeryPageData();
  LONG CompleteRecords(IRecordData *data) const;
  void HandSelection();
  void ClearSelection();
  void DropPending() { m_pendingAction.Release(); }

  qv::ObjectCount<ATL::CComMultiThreadModelNoCS, qv::DeleteAtZero<0>> m_refs;
  double m_window;
  double m_tickInterval = 1.0;
  CComPtr<IOnlineDataPad> m_dataPad;
  DWORD m_lastRefresh = 0;
  LONG m_skipCount = 0;
  IAutoTrevoDoc *m_document;
  IRecordData *m_recordData;
  CComPtr<IRecordData> m_pageRecords;  // the page data followed in page mode
  CComPtr<IAutoTrevoSelection> m_selection;
  IUndoHistory *m_undoHistory = nullptr;  // the document's, not counted
  CComPtr<IDataPadActionMaker> m_actionMaker;
  CComPtr<IAction> m_pendingAction;
  LONG m_ticksReceived = 0;
  ULONGLONG m_recordTicks = 0;  // the recording's count at its last OnNewData
  Position m_start, m_end;
  LONG m_windowTicks = 0;
  HRESULT m_lastAddResult = S_OK;
  bool m_keepRows = false;
  bool m_active;
  bool m_skipping = false;
  bool m_pageMode = false;
  double m_step = 0;
  LONG m_stepTicks = 0;
  std::unique_ptr<PageTracker> m_tracker;
  bool m_sampling = false;
  bool m_reposition = true;
};

}  // namespace TrevoLib

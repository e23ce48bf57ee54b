// The traces a page view shows: the current trace (a page or one of its sub-pages), a window of
// neighbour traces around it, traces kept or added, the selected trace (the current page's
// average while a sub-page is current), and the x-axis extent before and after the trigger.
// A trace id holds the page in the low half and the sub-page in the high half (-1: the whole
// page); (-1, -1) names none.
//
// Display numbering: [0, before) are the neighbours before the current, [before, before +
// after) those after it, then the stored traces in order (sorted by page, then sub-page).
#pragma once

#include <cstdint>
#include <vector>

#include "data/pages/tracefaces.h"

namespace VimbeData {

// What the trace set asks of the page data.
class TracePages {
 public:
  virtual ~TracePages() = default;
  virtual LONG NumPages() = 0;
  virtual LONG NumSubPages(LONG page) = 0;
  // Whether the page data reads the trace as an averaged page, and the record it is read from.
  virtual bool IsAveraged(TraceId id, DWORD *record) = 0;
  // 0 block mode, 1 event triggers, 2 others.
  virtual LONG PagifyKind() = 0;
  // Seconds before and after the trigger of the whole data.
  virtual void DataExtent(double *before, double *after) = 0;
  // The largest seconds before and after the trigger over every page.
  virtual void LargestExtent(double *before, double *after) = 0;
};

class TracesInfosWithAv {
 public:
  LONG window = 5;
  LONG before = 0;
  LONG after = 0;
  std::vector<TraceInfo> traces;
  LONG selected = -1;
  LONG current = -1;
  LONG firstCurrent = -1;
  TraceId latest = kNoTrace;

  // The stored index of an id, -1 for none.
  LONG Find(TraceId id) const;
  // Stores the trace (an id already stored is overwritten in place); its index. Indices at
  // or after it move up.
  LONG Insert(const TraceInfo &info);
  // Removes a stored trace; a removed current or selected leaves -1.
  void RemoveAt(LONG index);
  void Empty();
  TraceId CurrentId() const;
  LONG NumDisplayed() const { return before + after + LONG(traces.size()); }
  // The id at a display index; kNoTrace for none.
  TraceId IdAt(LONG index) const;
  // Tidies the set: options 0x4000000 keeps the current, 0x8000000 keeps the current,
  // selected and kept traces (else only kept ones).
  void Tidy(DWORD options);
  void SortAgain();
};

class TraceSet {
 public:
  // pages outlives the set.
  explicit TraceSet(TracePages *pages) : m_pages(pages) {}

  TracesInfosWithAv &Shown() { return m_shown; }
  const TracesInfosWithAv &Shown() const { return m_shown; }

  // Display flags of an id; E_INVALIDARG when it is not stored (the flags still given).
  HRESULT QueryTraceFlags(TraceId id, DWORD *flags) const;
  // Options: 0x1 keeps the neighbour window, 0x2 moves it along, 0x4 with (-1, -1) empties
  // the set (without it (-1, -1) is the last page). S_FALSE without pages.
  HRESULT SetCurrentTrace(TraceId id, DWORD options);
  // E_FAIL for the current trace without the current flag.
  HRESULT SetTraceShown(TraceId id, bool show, DWORD flags);
  // move: 0 first, 1 previous, 2 same, 3 next, 4 last; S_FALSE when nothing moves or there is
  // nothing to move along; E_INVALIDARG for another move.
  HRESULT MoveCurrentTrace(LONG move, DWORD options);
  void SetOverlayCount(LONG size);
  void KeepAllTraces();
  void ReleaseKeptTraces();
  DWORD GetKeepState() const;
  // A page event of the page data (its code and argument).
  void OnDataEvent(DWORD code, const void *data);

  // The x-axis extent: seconds before and after the trigger.
  void RecomputeExtent();
  double SecondsBefore() const { return m_before; }
  double SecondsAfter() const { return m_after; }
  bool ExtentStale() const { return m_stale; }
  // Raises the extent to before and after where they are larger.
  void RaiseExtent(double before, double after) {
    if (before > m_before) m_before = before;
    if (after > m_after) m_after = after;
  }
  void SetFollowLatest(bool on) { m_followLatest = on; }
  // Set whenever the shown traces change; the view clears it.
  bool Changed() const { return m_changed; }
  void ClearChanged() { m_changed = false; }
  // Marks the set changed and the extent stale.
  void Touch();

 private:
  bool InWindow(TraceId id) const;
  bool IsShown(TraceId id) const;
  void Window(TraceId id);
  // The trace of id with the averaged flag and record the page data gives.
  TraceInfo Describe(TraceId id, DWORD flags) const;
  // Makes id current as SetCurrentTrace does after its window step.
  void MakeCurrent(TraceId id, DWORD flags);
  void Select(LONG index);

  TracePages *m_pages;
  TracesInfosWithAv m_shown;
  double m_before = 0.0;
  double m_after = 0.0;
  bool m_stale = true;
  bool m_followLatest = false;
  bool m_changed = false;
};

}  // namespace VimbeData

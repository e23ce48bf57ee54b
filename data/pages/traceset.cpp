/*
 * Keeps the traces a page view shows as a list sorted by page and sub-page, with the current,
 * selected and first current trace held as indices into it. Neighbours of the current trace are
 * not stored: the counts before and after describe them relative to it, and IdAt works out their
 * ids. View commands edit the list and counts and end in Touch, which marks the time extent stale
 * until RecomputeExtent runs. Page events renumber the stored ids, so list order and indices must
 * be restored whenever ids change. Page counts, averaging and extents come from the TracePages
 * object.
 */
#include "data/pages/traceset.h"
#include "data/pages/pagedatabase.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace VimbeData {

namespace {

// A negative page also counts as a page id, so IndexOf then returns that negative page.
bool IsPageId(TraceId id) { return PageOf(id) < 0 || SubPageOf(id) < 0; }

// A whole page has sub-page -1 and so sorts ahead of its own sub-pages.
bool Less(const TraceInfo &a, const TraceInfo &b) {
  return a.page != b.page ? a.page < b.page : a.subPage < b.subPage;
}

// The id moved by offset: along pages for a page id, along the page's sub-pages otherwise.
TraceId Moved(TraceId id, LONG offset) {
  // The result is not checked against the page count, so it can name a page that does not exist.
  if (IsPageId(id)) return MakePageId(PageOf(id) + offset, -1);
  return MakePageId(PageOf(id), SubPageOf(id) + offset);
}

LONG IndexOf(TraceId id) { return IsPageId(id) ? PageOf(id) : SubPageOf(id); }

// IndexOf values can be compared only within one kind: two whole pages, or two sub-pages of the
// same page.
bool SameKind(TraceId a, TraceId b) {
  if (IsPageId(a) != IsPageId(b)) return false;
  return IsPageId(a) || PageOf(a) == PageOf(b);
}

// Option bits for Tidy. Without kKeepCurrent, Tidy leaves no trace current, even when kKeepShown
// is given.
constexpr DWORD kKeepCurrent = 0x4000000u;
constexpr DWORD kKeepShown = 0x8000000u;

}  // namespace

// ---- The set

LONG TracesInfosWithAv::Find(TraceId id) const {
  for (size_t i = 0; i < traces.size(); ++i)
    if (traces[i].Id() == id) return LONG(i);
  return -1;
}

// An id already in the list is overwritten whole, flags included, so a caller that wants the old
// flags merges them into info first. A new id needs the list sorted, because its place is found by
// binary search.
LONG TracesInfosWithAv::Insert(const TraceInfo &info) {
  const LONG found = Find(info.Id());
  if (found >= 0) {
    traces[size_t(found)] = info;
    return found;
  }
  const auto at = std::upper_bound(traces.begin(), traces.end(), info, Less);
  const LONG index = LONG(at - traces.begin());
  traces.insert(at, info);
  // Indices at or past the insertion point move up with their traces: current 2 becomes 3 after an
  // insertion at 1. An index of -1 stays unset.
  if (current >= index) ++current;
  if (selected >= index) ++selected;
  if (firstCurrent >= index) ++firstCurrent;
  return index;
}

void TracesInfosWithAv::RemoveAt(LONG index) {
  if (index < 0 || size_t(index) >= traces.size()) return;
  traces.erase(traces.begin() + index);
  // An index to the removed trace becomes -1 and later ones drop by one, so callers holding their
  // own copy of an index must look it up again.
  for (LONG *i : {&current, &selected, &firstCurrent}) {
    if (*i == index)
      *i = -1;
    else if (*i > index)
      --*i;
  }
}

// The window size and the latest trace are left as they are.
void TracesInfosWithAv::Empty() {
  before = after = 0;
  traces.clear();
  selected = current = firstCurrent = -1;
}

TraceId TracesInfosWithAv::CurrentId() const {
  return current >= 0 ? traces[size_t(current)].Id() : kNoTrace;
}

TraceId TracesInfosWithAv::IdAt(LONG index) const {
  if (index < 0 || index >= NumDisplayed()) return kNoTrace;
  // Display order is the earlier neighbours, the later neighbours, then the stored list, which
  // includes the current trace. With page 5 current, before 2 and after 1, indices 0 to 2 give
  // pages 3, 4 and 6; the + 1 steps over page 5.
  if (index < before + after) {
    const TraceId c = CurrentId();
    if (c == kNoTrace) return kNoTrace;
    return Moved(c, index < before ? index - before : index - before + 1);
  }
  return traces[size_t(index - before - after)].Id();
}

// Reduces the list to the kept traces, plus those the options spare. The window counts are not
// touched, so callers reset them or set a new current trace.
void TracesInfosWithAv::Tidy(DWORD options) {
  if (!(options & kKeepCurrent) && current >= 0) {
    TraceInfo &c = traces[size_t(current)];
    if (c.flags & kTraceKept) {
      // A kept trace outlives its time as current and stays as an ordinary stored one.
      c.flags &= ~(kTraceCurrent | kTraceAdded);
    } else {
      RemoveAt(current);
    }
  }
  const TraceId selectedId = selected >= 0 ? traces[size_t(selected)].Id() : kNoTrace;
  // Runs from the end so that a removal does not shift entries still to be visited.
  for (LONG i = LONG(traces.size()) - 1; i >= 0; --i) {
    const DWORD f = traces[size_t(i)].flags;
    bool keep = (f & kTraceKept) != 0;
    if (options & kKeepShown) keep = (f & (kTraceCurrent | kTraceSelected | kTraceKept)) != 0;
    if ((options & kKeepCurrent) && i == current) keep = true;
    if (!keep) RemoveAt(i);
  }
  if (options & kKeepShown) selected = Find(selectedId);
  for (TraceInfo &t : traces) t.flags &= ~kTraceAdded;
  if (!(options & kKeepCurrent)) current = -1;
}

// Used after ids were changed in place: the indices are turned into ids before the sort and found
// again after it, since positions may move.
void TracesInfosWithAv::SortAgain() {
  const TraceId c = CurrentId();
  const TraceId s = selected >= 0 ? traces[size_t(selected)].Id() : kNoTrace;
  const TraceId f = firstCurrent >= 0 ? traces[size_t(firstCurrent)].Id() : kNoTrace;
  std::stable_sort(traces.begin(), traces.end(), Less);
  current = c == kNoTrace ? -1 : Find(c);
  selected = s == kNoTrace ? -1 : Find(s);
  firstCurrent = f == kNoTrace ? -1 : Find(f);
}

// ---- Flags and the neighbour window

bool TraceSet::InWindow(TraceId id) const {
  const TraceId c = m_shown.CurrentId();
  if (c == kNoTrace || id == c || !SameKind(id, c)) return false;
  // Distance from the window's first trace: with index 5 current, before 2 and after 1, indices 3
  // to 6 give 0 to 3.
  const LONG position = IndexOf(id) - (IndexOf(c) - m_shown.before);
  return position >= 0 && position <= m_shown.before + m_shown.after;
}

// Covers only the current trace and its neighbours; other stored traces, such as kept ones, give
// false.
bool TraceSet::IsShown(TraceId id) const { return id == m_shown.CurrentId() || InWindow(id); }

// A neighbour that is not stored still gets its flags in out, although the result is E_INVALIDARG.
HRESULT TraceSet::QueryTraceFlags(TraceId id, DWORD *out) const {
  DWORD flags = InWindow(id) && m_shown.window >= 2 ? kTraceInWindow : 0;
  const LONG i = m_shown.Find(id);
  if (i >= 0) {
    flags |= m_shown.traces[size_t(i)].flags;
    if (i == m_shown.current) flags |= 0x109;
    if (i == m_shown.selected) flags |= kTraceSelected;
  }
  // Marks the ends of the run of shown traces. With pages 3 to 6 in the window around 5, page 3
  // gets kTraceRunFirst, page 6 gets kTraceRunLast, and page 4 keeps kTraceInWindow.
  if (flags & (kTraceCurrent | kTraceInWindow)) {
    const TraceId previous = IndexOf(id) > 0 ? Moved(id, -1) : id;
    const bool back = IsShown(previous), on = IsShown(Moved(id, 1));
    if (back && !on) {
      flags = (flags & ~kTraceInWindow) | kTraceRunLast;
    } else if (on && !back) {
      flags = (flags & ~kTraceInWindow) | kTraceRunFirst;
    } else if (!on && !back) {
      flags &= ~kTraceInWindow;
    }
  }
  if (!IsPageId(id) && !(flags & 0xFF01) && IsShown(MakePageId(PageOf(id), -1)) &&
      IsShown(MakePageId(PageOf(id) + 1, -1)))
    flags |= kTraceBetweenPages;
  if (out) *out = flags;
  return i >= 0 ? S_OK : E_INVALIDARG;
}

// Sets the counts relative to id, so id must be the current trace or be made current next. The
// window size includes the current trace: size 4 at index 5 of 10 spans 3 to 6, giving before 2
// and after 1.
void TraceSet::Window(TraceId id) {
  m_shown.before = m_shown.after = 0;
  const LONG count = IsPageId(id) ? m_pages->NumPages() : m_pages->NumSubPages(PageOf(id));
  const LONG c = IndexOf(id);
  LONG start = std::max<LONG>(0, c - m_shown.window / 2);
  LONG end = start + m_shown.window;
  // Near the end the window slides back to stay full: size 4 at index 9 of 10 spans 6 to 9, giving
  // before 3 and after 0.
  if (end > count) {
    end = count;
    start = std::max<LONG>(0, count - m_shown.window);
  }
  m_shown.before = std::max<LONG>(0, std::min(c, end) - start);
  m_shown.after = std::max<LONG>(0, end - c - 1);
}

TraceInfo TraceSet::Describe(TraceId id, DWORD flags) const {
  TraceInfo t{PageOf(id), SubPageOf(id), flags, 0xFFFFFFFFu};
  DWORD record = 0xFFFFFFFFu;
  if (m_pages->IsAveraged(id, &record)) t.flags |= kTraceAveraged;
  t.record = record;
  return t;
}

// Moves the selection to index, whose entry must already carry kTraceSelected. The previously
// selected trace is dropped unless kept or current, which can shift positions, so callers find
// their trace again afterwards.
void TraceSet::Select(LONG index) {
  const LONG old = m_shown.selected;
  if (old >= 0 && old != index) {
    TraceInfo &t = m_shown.traces[size_t(old)];
    t.flags &= ~kTraceSelected;
    m_shown.selected = -1;
    if (!(t.flags & kTraceKept) && old != m_shown.current) {
      m_shown.RemoveAt(old);
      if (index > old) --index;
    }
  }
  m_shown.selected = index;
}

void TraceSet::MakeCurrent(TraceId id, DWORD flags) {
  if (m_shown.current >= 0) {
    TraceInfo &old = m_shown.traces[size_t(m_shown.current)];
    old.flags &= ~kTraceCurrent;
    const LONG was = m_shown.current;
    m_shown.current = -1;
    // The former current trace leaves the list only if no other flag holds it there.
    if (old.flags == 0) m_shown.RemoveAt(was);
  }
  const LONG stored = m_shown.Find(id);
  // Insert replaces the whole entry, so flags such as kTraceKept are carried over here.
  if (stored >= 0) flags |= m_shown.traces[size_t(stored)].flags;
  TraceInfo t = Describe(id, flags | kTraceCurrent);
  const LONG index = m_shown.Insert(t);
  // Set before Select, which spares the current trace from removal.
  m_shown.current = index;
  if (t.flags & kTraceSelected) Select(m_shown.Find(id));
  m_shown.current = m_shown.Find(id);
  // Stays on the first trace made current until SetCurrentTrace resets it.
  if (m_shown.firstCurrent < 0) m_shown.firstCurrent = m_shown.current;
}

void TraceSet::Touch() {
  m_changed = true;
  m_stale = true;
}

// ---- The view's commands

HRESULT TraceSet::SetCurrentTrace(TraceId id, DWORD options) {
  if (id == kNoTrace) {
    if (options & 0x4) {
      m_shown.Empty();
      Touch();
      return S_OK;
    }
    // With no pages this gives page -1, which the next test turns into a cleared view and S_FALSE.
    id = MakePageId(m_pages->NumPages() - 1, -1);
  }
  if (PageOf(id) < 0) {
    m_shown.before = m_shown.after = 0;
    m_shown.Tidy(0);
    Touch();
    return S_FALSE;
  }
  const TraceId old = m_shown.CurrentId();
  // Option 0x2 keeps the stored traces and the window; without it only kept traces stay. Option
  // 0x1 alone shows the new trace without neighbours.
  if (!(options & 0x2)) {
    m_shown.Tidy(0);
    m_shown.before = m_shown.after = 0;
  }
  m_shown.firstCurrent = -1;
  if (!(options & 0x3)) Window(id);
  MakeCurrent(id, 0);
  // The window stays on the same traces while the current one moves inside it: pages 3 to 6 with 5
  // current have before 2 and after 1, and moving to 6 makes them 3 and 0.
  if ((options & 0x2) && old != kNoTrace && SameKind(old, id)) {
    const LONG moved = IndexOf(id) - IndexOf(old);
    m_shown.before += moved;
    m_shown.after -= moved;
  }
  Touch();
  return S_OK;
}

HRESULT TraceSet::SetTraceShown(TraceId id, bool show, DWORD flags) {
  // The current trace can be altered here only by a call that passes kTraceCurrent.
  if (id == m_shown.CurrentId() && !(flags & kTraceCurrent)) return E_FAIL;
  flags &= ~0xFF00u;
  DWORD record = 0xFFFFFFFFu;
  if (m_pages->IsAveraged(id, &record)) flags |= kTraceAveraged;
  const LONG stored = m_shown.Find(id);
  if (show) {
    if (stored >= 0) flags |= m_shown.traces[size_t(stored)].flags;
    TraceInfo t{PageOf(id), SubPageOf(id), flags, record};
    LONG index = m_shown.Insert(t);
    if (flags & kTraceSelected) {
      Select(index);
      index = m_shown.Find(id);
    }
    if (flags & kTraceCurrent) m_shown.current = index;
  } else if (stored >= 0) {
    TraceInfo &t = m_shown.traces[size_t(stored)];
    // Hiding a kept trace clears only kTraceAdded; it stays listed until it is no longer kept.
    if (t.flags & kTraceKept)
      t.flags &= ~kTraceAdded;
    else
      m_shown.RemoveAt(stored);
  }
  Touch();
  return S_OK;
}

HRESULT TraceSet::MoveCurrentTrace(LONG move, DWORD) {
  if (move < 0 || move > 4) return E_INVALIDARG;
  const TraceId old = m_shown.CurrentId();
  const bool pages = old == kNoTrace || IsPageId(old);
  const LONG count = pages ? m_pages->NumPages() : m_pages->NumSubPages(PageOf(old));
  if (count <= 0) return S_FALSE;
  // The neighbours a full window has: size 4 gives 3 among 10 pages but 1 among 2. With fewer than
  // that, the window is rebuilt around the target below.
  const LONG h = std::min(m_shown.window - 1, count - 1);
  if (m_shown.before + m_shown.after < h) m_shown.before = m_shown.after = 0;
  const bool windowed = m_shown.before + m_shown.after < h;
  // This clears the current trace, which is why its id was read beforehand.
  m_shown.Tidy(kKeepShown);
  const LONG at = old == kNoTrace ? -1 : IndexOf(old);
  if (m_followLatest && move == 4 && at == count - 2) move = 3;
  LONG target = 0;
  switch (move) {
    case 0:
      target = 0;
      break;
    case 1:
      // With no current trace, at is -1, and the clamp leads to the first one.
      target = std::max<LONG>(0, at - 1);
      break;
    case 2:
      target = std::max<LONG>(0, at);
      break;
    case 3:
      target = at < count - 1 ? at + 1 : at;
      break;
    case 4:
      target = count - 1;
      break;
    default:
      return E_INVALIDARG;
  }
  const TraceId id = pages ? MakePageId(target, -1) : MakePageId(PageOf(old), target);
  if (windowed) Window(id);
  MakeCurrent(id, 0);
  // A current sub-page of a divided page has the whole page selected beside it. Find runs again
  // because Select may have removed an earlier entry.
  if (!IsPageId(id) && m_pages->NumSubPages(PageOf(id)) > 1) {
    const TraceId average = MakePageId(PageOf(id), -1);
    const TraceInfo t = Describe(average, kTraceSelected);
    Select(m_shown.Insert(t));
    m_shown.selected = m_shown.Find(average);
  }
  Touch();
  return id == old ? S_FALSE : S_OK;
}

void TraceSet::SetOverlayCount(LONG size) {
  m_shown.window = size;
  const TraceId c = m_shown.CurrentId();
  if (c != kNoTrace) {
    m_shown.before = m_shown.after = 0;
    Window(c);
    // The subscript is valid because CurrentId returned a stored trace's id.
    m_shown.traces[size_t(m_shown.current)].flags |= kTraceCurrent;
  }
  Touch();
}

void TraceSet::KeepAllTraces() {
  // Neighbours known only through the window counts are not in the list, so they do not become
  // kept.
  for (TraceInfo &t : m_shown.traces)
    if (!(t.flags & (kTraceSelected | kTraceKept))) t.flags |= kTraceKept;
  Touch();
}

void TraceSet::ReleaseKeptTraces() {
  // Every trace stops being kept: those neither current, selected nor added go.
  for (TraceInfo &t : m_shown.traces) t.flags &= ~kTraceKept;
  for (LONG i = LONG(m_shown.traces.size()) - 1; i >= 0; --i)
    if (!(m_shown.traces[size_t(i)].flags &
          (kTraceCurrent | kTraceSelected | kTraceKept | kTraceAdded)))
      m_shown.RemoveAt(i);
  Touch();
}

// The two bits are independent: a kept current trace and an added one not yet kept set both. An
// empty list with a window size above 0 reports 0x40000000.
DWORD TraceSet::GetKeepState() const {
  DWORD state = 0;
  if (m_shown.traces.empty() && m_shown.window > 0) state |= 0x40000000u;
  for (const TraceInfo &t : m_shown.traces) {
    if (!(t.flags & (kTraceCurrent | kTraceAdded))) continue;
    state |= (t.flags & kTraceKept) ? 0x80000000u : 0x40000000u;
  }
  return state;
}

// ---- Page events

void TraceSet::OnDataEvent(DWORD code, const void *data) {
  // The code decides how data is read. Merge, split, removal and insertion events read it without
  // a null test, so they must supply it.
  const auto *ids = static_cast<const TraceId *>(data);
  const auto *pair = static_cast<const LONG *>(data);
  switch (code) {
    case ZELData::kEventSubPageStarted:
      m_shown.latest = ids ? ids[0] : kNoTrace;
      // Recomputes the extent at once and returns without Touch, so the set is not marked as
      // changed.
      RecomputeExtent();
      return;
    case ZELData::kEventSubPageClosed:
      m_shown.latest = kNoTrace;
      return;
    case ZELData::kEventPagesMerged: {
      // Pages first..last became one page of their sub-pages.
      const LONG first = pair[0], last = pair[1];
      // Merging pages 3 to 5 turns page 4 into sub-page 1 of page 3, and page 7 into page 5.
      for (TraceInfo &t : m_shown.traces) {
        if (t.page > last) {
          t.page -= last - first;
        } else if (t.page >= first && t.subPage < 0) {
          t.subPage = t.page - first;
          t.page = first;
        }
      }
      m_shown.SortAgain();
      m_shown.Tidy(0);
      m_shown.before = m_shown.after = 0;
      const TraceId id = MakePageId(first, -1);
      Window(id);
      MakeCurrent(id, 0);
      break;
    }
    case ZELData::kEventPageSplit: {
      // The page's sub-pages became n pages.
      const LONG page = pair[0], n = pair[1];
      const LONG whole = m_shown.Find(MakePageId(page, -1));
      // Must go before the renumbering, because sub-page 0 is about to take this same id.
      if (whole >= 0) m_shown.RemoveAt(whole);
      // Splitting page 3 into 3 pages turns its sub-page 2 into page 5, and page 4 into page 6.
      for (TraceInfo &t : m_shown.traces) {
        if (t.page == page && t.subPage >= 0) {
          t.page = page + t.subPage;
          t.subPage = -1;
        } else if (t.page > page) {
          t.page += n - 1;
        }
      }
      m_shown.SortAgain();
      break;
    }
    case ZELData::kEventSubPagesRemoved: {
      // Sub-pages of a page were removed; a page id counts as one page gone.
      const TraceId gone = ids[0];
      const LONG g = PageOf(gone), f = SubPageOf(gone);
      const LONG pages = m_pages->NumPages();
      // Read before the loop, which removes or renumbers the current entry.
      const bool wasCurrent = PageOf(m_shown.CurrentId()) == g;
      if (pages <= 0) {
        m_shown.Empty();
        break;
      }
      // Closing the gap by one keeps the order, so no new sort is needed.
      for (LONG i = LONG(m_shown.traces.size()) - 1; i >= 0; --i) {
        TraceInfo &t = m_shown.traces[size_t(i)];
        if (f < 0) {
          if (t.page == g) {
            m_shown.RemoveAt(i);
          } else if (t.page > g) {
            --t.page;
          }
        } else if (t.page == g && t.subPage == f) {
          m_shown.RemoveAt(i);
        } else if (t.page == g && t.subPage > f) {
          --t.subPage;
        }
      }
      if (wasCurrent && f < 0) {
        // The page that moved into the gap becomes current, or the new last one: removing page 9
        // of 10 selects page 8. NumPages must already reflect the removal.
        const TraceId id = MakePageId(std::min(g, pages - 1), -1);
        Window(id);
        MakeCurrent(id, 0);
      }
      break;
    }
    case ZELData::kEventPageInserted: {
      const TraceId at = ids[0];
      for (TraceInfo &t : m_shown.traces) {
        if (IsPageId(at)) {
          if (t.page >= PageOf(at)) ++t.page;
        } else if (t.page == PageOf(at) && t.subPage >= SubPageOf(at)) {
          ++t.subPage;
        }
      }
      m_shown.SortAgain();
      break;
    }
    case ZELData::kEventTraceRenumbered: {
      // A shown trace took a new id: it moves there with its flags, a current one stays
      // current, and the window follows the current trace.
      if (!ids) return;
      const LONG old = m_shown.Find(ids[0]);
      if (old < 0) return;
      // Describe decides afresh whether the new id is averaged.
      const DWORD flags = m_shown.traces[size_t(old)].flags & ~kTraceAveraged;
      // Remembered here because RemoveAt resets both indices to -1.
      const bool wasSelected = old == m_shown.selected, wasFirst = old == m_shown.firstCurrent;
      m_shown.RemoveAt(old);
      const LONG at = m_shown.Insert(Describe(ids[1], flags));
      if (flags & kTraceCurrent) m_shown.current = at;
      if (wasSelected) m_shown.selected = at;
      if (wasFirst) m_shown.firstCurrent = at;
      if (m_shown.current >= 0) Window(m_shown.CurrentId());
      break;
    }
    case ZELData::kEventRecordsChanged:
      for (TraceInfo &t : m_shown.traces) {
        DWORD record = 0xFFFFFFFFu;
        // Both the averaged flag and the record are looked up anew, so a trace no longer averaged
        // loses the flag.
        t.flags &= ~kTraceAveraged;
        if (m_pages->IsAveraged(t.Id(), &record)) t.flags |= kTraceAveraged;
        t.record = record;
      }
      break;
    case ZELData::kEventFilterCleared:
      m_shown.Tidy(0);
      m_shown.before = m_shown.after = 0;
      break;
    default:
      return;
  }
  Touch();
}

// ---- Extent

void TraceSet::RecomputeExtent() {
  // -DBL_MAX stands for no extent and ends as 0 for both sides.
  double before = -DBL_MAX, after = -DBL_MAX;
  double b = 0.0, a = 0.0;
  m_pages->DataExtent(&b, &a);
  if (m_pages->PagifyKind() != 0) {
    before = b;
    after = a;
  } else {
    const bool finite = std::isfinite(a);
    // Without a finite end, a span of at least one second is made up: b 0.2 gives a 0.8, b 2 gives
    // a 2, and b -3 gives a 4.
    if (!finite) a = std::fabs(b) + b < 1.0 ? 1.0 - b : std::fabs(b);
    double b2 = 0.0, a2 = 0.0;
    m_pages->LargestExtent(&b2, &a2);
    const LONG shown = m_shown.NumDisplayed();
    // The data's own extent widens that of the traces when its end is finite, when nothing is
    // shown, or when a lone trace is shown while following the latest. Otherwise the traces alone
    // decide, and the made-up end is not used.
    if (finite || shown == 0 || (m_followLatest && shown == 1)) {
      before = std::max(b2, b);
      after = std::max(a2, a);
    } else {
      before = b2;
      after = a2;
    }
  }
  m_before = m_after = 0.0;
  if (before != -DBL_MAX) {
    m_before = before;
    m_after = after;
  }
  m_stale = false;
}

}  // namespace VimbeData

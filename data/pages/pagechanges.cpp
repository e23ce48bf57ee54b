// Page data following changes of its source: data deleted, records inserted, a channel
// changed.
#include <algorithm>

#include "data/pages/pagedata.h"

namespace ZELData {

namespace {

constexpr DWORD kNotPaged = 0xC0000000u;  // record-start flags bits 30 and 31

// A half-open range of packed positions, the end not included: ranges that only touch, such as 10
// to 20 and 20 to 30, do not overlap.
struct Span {
  ULONGLONG first;
  ULONGLONG end;
  bool Overlaps(ULONGLONG a, ULONGLONG b) const { return first < b && a < end; }
  bool Inside(ULONGLONG a, ULONGLONG b) const { return a <= first && end <= b; }
};

}  // namespace

// Gives the position just after sub-page k. An end at or past the record's length becomes the
// start of the next record: trigger 900 plus 200 ticks in record 2 of length 1000 gives record 3,
// tick 0. Without a source the length stays at the largest LONG, so in practice the end stays
// within the record.
ULONGLONG PageData::PageEnd(const PageInfo &info, int k) {
  const SubPageInfo &sub = info.SubPage(k);
  const LONGLONG end = LONGLONG(sub.triggerTick) + info.GetPostTriggerTicks(k, true);
  LONG length = 0x7fffffff;
  if (Source()) Source()->GetRecordLength(0x80000000u, DWORD(sub.record), &length);
  if (end >= length) return PackPosition(sub.record + 1, 0);
  return PackPosition(sub.record, DWORD(std::max<LONGLONG>(end, 0)));
}

void PageData::RemoveDeletedPage(LONG page) {
  RemovePage(page);
  // The id names the index the page had before its removal. It is a local whose address is passed
  // on, so a listener must copy it rather than keep the pointer.
  PageId id = MakePageId(page, -1);
  Notify(kEventSubPagesRemoved, reinterpret_cast<LONG_PTR>(&id));
}

HRESULT PageData::DataDeleted(ULONGLONG a, ULONGLONG b, DWORD p, DWORD q) {
  if (b <= a) return S_FALSE;
  Guard g(m_lock);
  // Pages are left alone while sampling is still running; the deleted range is then not remembered
  // either.
  if (m_sampling && !m_sampling->finished) return S_FALSE;
  EnsurePaged(false);
  const LONG t = Settings().triggerSource;
  const bool cut = EventBasedSource() || t == kTriggerComments;
  if (cut && RecordOf(b) >= 1 && TickOf(b) == 0 && Source()) {
    LONG length = 0;
    Source()->GetRecordLength(0x80000000u, DWORD(RecordOf(b) - 1), &length);
    b = PackPosition(RecordOf(b) - 1, DWORD(std::max<LONG>(length, 0)));
  }
  // The range p to q is kept for the next RecordsInserted, which counts these records as inserted
  // again.
  m_deletedKept = true;
  m_deletedFirst = p;
  m_deletedEnd = q;
  if (cut) {
    if (m_sampling && (m_recordStartFlags & kNotPaged)) return S_FALSE;
    // Listeners are told before the pages are cleared. The reference page is then reset, since its
    // index would refer to a page that is gone.
    Notify(kEventPagesRemoved);
    PageDataBase::ClearPages();
    PageTriggerSettings &s = MutableSettings();
    s.referencePage = -1;
    s.referenceSubPage = -1;
    return S_OK;
  }
  if (t == kTriggerBlocks) {
    // Going from the last page to the first keeps the indexes still to be visited valid when a
    // page is removed or split. The sub-page loop below runs backwards for the same reason.
    for (LONG page = NumPresented() - 1; page >= 0; --page) {
      Page *pg = GetPresentedPage(page);
      PageInfo &info = pg->Info();
      const int n = info.NumSubPages();
      if (n == 0) continue;
      const Span whole{info.Position(), PageEnd(info, n - 1)};
      // A page wholly inside the deleted range goes, and so does a page with a single sub-page
      // that the range merely touches.
      if (whole.Inside(a, b) || (n == 1 && whole.Overlaps(a, b))) {
        RemoveDeletedPage(page);
        continue;
      }
      if (!whole.Overlaps(a, b)) continue;
      bool removed = false, partial = false, gone = false;
      for (int k = info.NumSubPages() - 1; k >= 0; --k) {
        const SubPageInfo &sub = info.SubPage(k);
        const Span span{PackPosition(sub.record, DWORD(sub.triggerTick)), PageEnd(info, k)};
        if (!span.Overlaps(a, b)) continue;
        // A sub-page that is only partly deleted is removed like the others; the flag just helps
        // decide whether the rest of the page is split.
        if (!span.Inside(a, b)) partial = true;
        // The last remaining sub-page is not taken out alone: the whole page goes with it, so no
        // empty page is left.
        if (info.NumSubPages() == 1) {
          RemoveDeletedPage(page);
          gone = true;
          break;
        }
        info.RemoveSubPage(k);
        removed = true;
        // The sub-page's block leaves the records: later pages move down by one.
        for (LONG later = page + 1; later < NumPresented(); ++later) {
          PageInfo &li = GetPresentedPage(later)->Info();
          li.SetPosition(PackPosition(RecordOf(li.Position()) - 1, TickOf(li.Position())));
          for (int j = 0; j < li.NumSubPages(); ++j) --li.SubPage(j).record;
        }
        PageTriggerSettings &s = MutableSettings();
        // The reference follows its sub-page: removing sub-page 2 turns a reference to 4 into 3,
        // and removing the referenced one clears it.
        if (s.referencePage == page && s.referenceSubPage == k) {
          s.referencePage = s.referenceSubPage = -1;
        } else if (s.referencePage == page && s.referenceSubPage > k) {
          --s.referenceSubPage;
        }
        PageId id = MakePageId(page, k);
        Notify(kEventSubPagesRemoved, reinterpret_cast<LONG_PTR>(&id));
      }
      if (gone) continue;
      if (partial && removed && info.NumSubPages() > 1) {
        SplitPage(page);
        continue;
      }
      // A surviving page that overlapped the range drops its channels, so that they are made anew
      // from the changed data.
      pg->ReleaseChannels();
    }
  }
  // Trigger sources not handled above change no pages, but the notice and the new statistics still
  // follow.
  Notify(kEventRecordsChanged);
  DropPageStatistics();
  BuildPageStatistics();
  return S_OK;
}

HRESULT PageData::RecordsInserted(ULONGLONG a, ULONGLONG b) {
  Guard g(m_lock);
  const LONG t = Settings().triggerSource;
  // Where pages depend on events or comments, new data can move every page after it, so everything
  // is updated afresh instead of being patched.
  if (EventBasedSource() || t == kTriggerComments) {
    m_deletedKept = false;
    const HRESULT hr = Update(kUpdateClear);
    Notify(kEventRecordsChanged);
    return hr;
  }
  EnsurePaged(false);
  // If records 4 to 6 were kept from a deletion and one more record is inserted, 2 + 1 = 3 records
  // go in, starting at record 4. Without a kept range, the count is b - a and the start is a.
  const LONG kept = m_deletedKept ? LONG(m_deletedEnd) - LONG(m_deletedFirst) : 0;
  const LONG inserted = kept + LONG(b - a);
  const LONG first = m_deletedKept ? LONG(m_deletedFirst) : LONG(DWORD(a));
  // The kept range is used once; otherwise the next insertion would count it again.
  m_deletedKept = false;
  HRESULT result = S_OK;
  if (inserted > 0 && t == kTriggerBlocks) {
    const ULONGLONG at = PackPosition(first, 0);
    // The first page whose last sub-page ends after the first inserted record's start.
    LONG index = NumPresented();
    for (LONG page = 0; page < NumPresented(); ++page) {
      PageInfo &info = GetPresentedPage(page)->Info();
      const int n = info.NumSubPages();
      if (n == 0 || PageEnd(info, n - 1) <= at) continue;
      // A page with sub-pages on both sides of the insertion point is split there, so that new
      // pages can stand between its halves. The list has then changed, and setting page to -1
      // makes the search start over at 0.
      if (n > 1 && RecordOf(info.Position()) < first && info.GetSubPageRecord(n - 1) >= first) {
        SplitPage(page);
        page = -1;
        continue;
      }
      index = page;
      break;
    }
    // The pages from the found one on take the inserted records' places.
    for (LONG page = index; page < NumPresented(); ++page) {
      PageInfo &info = GetPresentedPage(page)->Info();
      // The page start and its sub-pages' records must move together: with 3 records inserted at
      // 4, a page in record 5 moves to record 8.
      info.SetPosition(PackPosition(RecordOf(info.Position()) + inserted, TickOf(info.Position())));
      for (int j = 0; j < info.NumSubPages(); ++j) info.SubPage(j).record += inserted;
    }
    std::unique_ptr<PagifyStrategy> strategy = ChoosePagify();
    DWORD records = 0;
    if (Source()) Source()->GetNumRecords(0, &records);
    for (LONG i = 0; i < inserted && strategy; ++i) {
      const LONG record = first + i;
      // Records the source does not have get no page, even when the count asks for more.
      if (record >= LONG(records)) break;
      strategy->BeginRecord(PackPosition(record, 0), false);
      if (!strategy->HasTriggerSource()) {
        result = E_FAIL;
        break;
      }
      auto *page = new Page(this, Source(), Settings(), PackPosition(record, 0), false,
                            GetPageStartTick(index + i));
      PresentedList().InsertAt(ULONG(index + i), page);
      PageId id = MakePageId(index + i, -1);
      // The notice goes out before PagifyRecord has run on the page, so listeners should not rely
      // on its sub-pages yet.
      Notify(kEventPageInserted, reinterpret_cast<LONG_PTR>(&id));
      double period = 0.0;
      Source()->GetTickInterval(0x80000000u, DWORD(record), &period);
      // PagifyRecord gets the address of a separate pointer, so it can move on to another page
      // without changing the one made here.
      Page *current = page;
      strategy->PagifyRecord(0, record, 0, period, &current, nullptr, nullptr, nullptr);
    }
  }
  Notify(kEventRecordsChanged);
  DropPageStatistics();
  BuildPageStatistics();
  return result;
}

HRESULT PageData::ChannelChanged(ULONGLONG, ULONGLONG channelId) {
  Guard g(m_lock);
  // The low 32 bits are the channel number, and bit 2 of the next byte marks a virtual channel:
  // 0x400000003 is virtual channel 3.
  const DWORD index = DWORD(channelId);
  const bool virtualChannel = (BYTE(channelId >> 32) & 4) != 0;
  const bool virtualTrigger = (Settings().triggerKind & 4) != 0;
  // The number alone is not enough, as a virtual and an ordinary channel may share it. Only a
  // change to the trigger channel itself makes the pages' positions out of date.
  if (EventBasedSource() && DWORD(Settings().triggerSource) == index &&
      virtualChannel == virtualTrigger) {
    ClearPages();
    return S_OK;
  }
  // Otherwise the pages stay and only their channels are dropped, to be made again on the next
  // use. While a sampling state exists, even a finished one, the channels are kept.
  if (!m_sampling)
    for (LONG page = 0; page < LONG(Pages().GetCount()); ++page)
      Pages().GetAt(ULONG(page))->ReleaseChannels();
  return S_OK;
}

}  // namespace ZELData

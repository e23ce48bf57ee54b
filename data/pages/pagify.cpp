/*
 * Cuts records into pages and sub-pages at block starts, events or comments. BeginRecord opens the
 * walk over a record's triggers; PagifyRecord then takes them one by one, closes the sub-page
 * before each trigger and opens the next, and passes the changes on through the callbacks. The
 * caller's current page pointer carries an unfinished page from call to call, while g and h count
 * its complete sub-pages and its capacity. Online, PagifyRecord is called again as data arrives
 * and keeps its trigger source open; offline, the event and comment strategies drop theirs at the
 * end of the record.
 */
#include "data/pages/pagify.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>

#include "data/comments/comment.h"
#include "data/comments/commentiter.h"
#include "data/recording/eventinterfaces.h"
#include "data/recording/recordchannel.h"
#include "platform/base/saturate.h"
#include "storage/persist.h"

namespace ZELData {

namespace {

// Doubles as the limit of an unbounded scan and as the mark that a scan got to the end, so code
// below tests for it before treating it as a tick.
constexpr LONG kNoLimit = 0x7fffffff;
// PagifyRecord's flag for the record being sampled.
constexpr DWORD kOnline = 0x8;

// Ticks of a time taken from the settings: beyond the range saturates, NaN is no time.
LONG Nearest(double x) { return qv::SaturatingRound<LONG>(x, 0); }
// The two differ by up to a tick: 2.7 gives 3 from Nearest and 2 here.
LONG Truncated(double x) { return qv::SaturatingCast<LONG>(x, 0); }

// The upper half of position is the record, the lower half the first tick. A call that succeeds
// without giving an interface becomes E_FAIL, so callers need only look at the result or at out,
// which is null from the start.
HRESULT EventsFromRecordChannel(IRecordData *source, DWORD kind, LONG channel, ULONGLONG position,
                                IEnumEventEx **out) {
  *out = nullptr;
  IZELRecordChannel *rc = nullptr;
  HRESULT hr = source->GetRecordChannel(kind, DWORD(position >> 32), DWORD(channel), &rc);
  if (FAILED(hr) || !rc) return FAILED(hr) ? hr : E_FAIL;
  IEventContainer *events = nullptr;
  hr = rc->QueryInterface(__uuidof(IEventContainer), reinterpret_cast<void **>(&events));
  rc->Release();
  if (FAILED(hr) || !events) return E_FAIL;
  hr = events->MakeEventEnum(0x80000000u, LONG(DWORD(position)), kNoLimit, nullptr, out);
  events->Release();
  return hr;
}

// Atomic because it can be swapped while another thread loads it. The setter replaces null by the
// default, so a loaded maker is called without a test.
std::atomic<TriggerEventMaker> g_eventMaker{&EventsFromRecordChannel};

std::atomic<CommentTriggerMaker> g_commentMaker{&MakeCommentChansTriggers};

// The number of ticks after the trigger that a complete sub-page k of info has.
LONG FullTicksAfter(const PageInfo &info, int k) {
  // An extent of 0.5 after the trigger with a tick period of 0.001 gives 500 ticks; one that ends
  // before the trigger gives 0.
  double pre = 0.0, post = 0.0;
  info.GetSubPageExtent(k, false, false, &pre, &post);
  const double period = info.GetTickPeriod(k);
  // Written as a negation so that a NaN period is turned away as well as zero and negative ones.
  if (!(period > 0.0)) return 0;
  return std::max<LONG>(0, Nearest(std::min(post / period, double(kNoLimit))));
}

}  // namespace

// Gives back the maker that was active, so a caller can put it back later; null selects the
// default.
TriggerEventMaker SetTriggerEventMaker(TriggerEventMaker maker) {
  return g_eventMaker.exchange(maker ? maker : &EventsFromRecordChannel);
}

CommentTriggerMaker SetCommentTriggerMaker(CommentTriggerMaker maker) {
  return g_commentMaker.exchange(maker ? maker : &MakeCommentChansTriggers);
}

// Only source is counted. The settings and callbacks are kept as references and must outlive the
// strategy.
VimbePagifyBase::VimbePagifyBase(const PageTriggerSettings &settings, IRecordData *source,
                                 IPagifyCallbacks &callbacks, SamplingState *state)
    : m_settings(settings), m_source(source), m_callbacks(callbacks), m_state(state) {
  if (m_source) m_source->AddRef();
}

VimbePagifyBase::~VimbePagifyBase() {
  if (m_source) m_source->Release();
}

// Without a source or on failure the trigger counts as tick 0, so a block then starts at its first
// tick.
LONG VimbePagifyBase::TickOffset(LONG record) const {
  RecordTimeInfo info{};
  if (!m_source || FAILED(m_source->GetRecordTimeInfo(0, DWORD(record), 0, &info))) return 0;
  return info.timeZeroTick;
}

LONG VimbePagifyBase::RecordLength(LONG record) const {
  LONG length = 0;
  if (!m_source || FAILED(m_source->GetRecordLength(kDefaultKindWord, DWORD(record), &length)))
    return 0;
  return length;
}

// Without a progress object nothing can cancel. A total of zero reports 0 percent instead of
// dividing by it; 250 of 1000 ticks report 25.
bool VimbePagifyBase::Cancelled(IProgress *progress, LONG record, LONG tick) {
  if (!progress) return false;
  LONGLONG done = 0, total = 0;
  m_callbacks.GetProgressTicks(record, tick, &done, &total);
  const double share = total > 0 ? double(done) / double(total) * 100.0 : 0.0;
  return progress->SetPosition(LONG(share)) != 0;
}

void VimbePagifyBase::OpenSubPage(Page **current, LONG record, LONG tick, float fraction,
                                  double tickPeriod, PageSizeFeeder *feeder, LONG *subPagesPerPage,
                                  LONG *g, LONG *h, bool online) {
  if (!*current) {
    m_callbacks.NewPage(online, PackPosition(record, tick), current);
    *h = m_callbacks.GetSubPagesForNewPage(feeder);
    if (subPagesPerPage) *subPagesPerPage = *h;
    *g = 0;
  }
  // NewPage may leave no page, and then nothing is opened.
  if (*g < *h && *current) {
    // The page's channels are made just once, before its first sub-page, when the capacity h is
    // known.
    if ((*current)->Info().NumSubPages() == 0) m_callbacks.MakePageChannels(*h > 1);
    (*current)->AddSubPage(PackPosition(record, tick), fraction, tickPeriod, *h > 1);
    m_callbacks.SubPageOpened();
    if (online) {
      const double p = (*current)->Info().GetMinTickPeriod();
      const LONG pre = p > 0.0 ? Nearest(m_settings.preTrigger / p) : 0;
      const LONG post = p > 0.0 ? Truncated(m_settings.postTrigger / p) : 0;
      // The data wanted before the trigger; a negative post-trigger time ends the sub-page before
      // its trigger and takes its ticks off. 100 ticks before and 50 after give a lead of 100; 100
      // before and -20 after give 80. The sum is taken in 64 bits so that it cannot wrap.
      const LONG lead = LONG(std::max<LONGLONG>(LONGLONG(pre) + std::min<LONG>(0, post), INT_MIN));
      // The record starts too late to fill the lead, so the missing part goes in first as a gap: a
      // trigger at tick 30 with a lead of 100 appends 70 gap ticks, then 30 data ticks.
      if (tick < lead) {
        m_callbacks.AppendOnlineTicks(lead - tick, true);
        m_callbacks.AppendOnlineTicks(tick, false);
      } else {
        m_callbacks.AppendOnlineTicks(lead, false);
      }
    }
    if (m_state) m_state->pageFlag = m_state->subPageFlag = true;
  }
}

void VimbePagifyBase::CloseSubPage(Page **current, LONG ticksAfter, LONG endTick, LONG *g, LONG h,
                                   bool online) {
  // Comes first because it needs the page, which is dropped below once full. With h at 3 the third
  // close drops it, and the next OpenSubPage starts a new page.
  m_callbacks.SubPageClosed(*current, ticksAfter, endTick);
  if (m_state) m_state->subPageFlag = false;
  if (++*g >= h) {
    *current = nullptr;
    if (online) m_callbacks.OnlinePageComplete();
  }
}

// ---- Blocks

HRESULT PagifyBlock::PagifyRecord(DWORD flags, LONG record, LONG, double tickPeriod, Page **current,
                                  IProgress *, PageSizeFeeder *feeder, LONG *subPagesPerPage) {
  const bool online = (flags & kOnline) != 0;
  LONG g = *current ? (*current)->Info().GetNumCompleteSubPages() : 0;
  // The caller's count wins when given, since a page may have been made with another size than the
  // settings' average.
  LONG h = subPagesPerPage ? *subPagesPerPage : m_settings.averageSize;
  const LONG length = RecordLength(record);
  LONG grown = 0;
  if (m_state) {
    // The state remembers the length seen by the last call, so grown is only what was recorded
    // since then.
    grown = length - m_state->recordLength;
    m_state->recordLength = length;
  }
  if (!*current) {
    m_callbacks.NewPage(online, PackPosition(record, 0), current);
    h = m_callbacks.GetSubPagesForNewPage(feeder);
    if (subPagesPerPage) *subPagesPerPage = h;
    g = 0;
    m_callbacks.MakePageChannels(h > 1);
  }
  if (!*current) return 1;
  if (online) {
    PageInfo &info = (*current)->Info();
    // True for a new page without sub-pages and for one whose sub-pages are all complete;
    // otherwise the open sub-page just grows.
    if (info.GetNumCompleteSubPages() == info.NumSubPages()) {
      DWORD q = 0;
      // The count of complete records is also the zero-based index of the record after them, so
      // the sub-page is placed in that record and not in the record argument.
      m_source->GetNumCompleteRecords(0, &q);
      const LONG o = TickOffset(LONG(q));
      (*current)->AddSubPage(PackPosition(LONG(q), o), 0.0f, tickPeriod, h > 1);
      // The sub-page starts at the trigger tick, so ticks before it do not count: 150 new ticks
      // with the trigger at 50 extend it by 100.
      grown -= o;
      m_callbacks.SubPageOpened();
    }
    info.ExtendLastSubPage(grown);
    return 1;
  }
  if (g < h) {
    // A stored block has its final length, so its sub-page is added already closed: 1000 ticks
    // with the trigger at 200 give 800.
    const LONG offset = TickOffset(record);
    (*current)->AddClosedSubPage(PackPosition(record, offset), 0.0f, tickPeriod, 0, length - offset,
                                 ZEL::String(), -1);
    if (m_state) m_state->pageFlag = true;
    // g need not be stored, as the next call reads it from the page again.
    if (g + 1 >= h) *current = nullptr;
  }
  return 1;
}

// ---- Events

PagifyEvent::~PagifyEvent() { ReleaseTriggerSource(); }

HRESULT PagifyEvent::OpenTriggerSource(ULONGLONG position) {
  if (!m_source) return E_FAIL;
  if ((m_settings.triggerKind & 0xFFu) == 4) {
    ISetVirtualChans *chans = nullptr;
    if (SUCCEEDED(m_source->QueryInterface(__uuidof(ISetVirtualChans),
                                           reinterpret_cast<void **>(&chans))) &&
        chans) {
      IZELString *name = nullptr;
      ZEL::String text;
      const ULONGLONG id =
          ULONGLONG(m_settings.triggerKind) << 32 | DWORD(m_settings.triggerSource);
      if (SUCCEEDED(chans->GetVirtualChannelName(id, &name)) && name) text.Attach(name);
      // Starts as true, so a channel without a name is treated as listed and opened.
      SHORT listed = kTrue;
      if (!text.IsEmpty()) chans->GetListed(text.AsInterface(), &listed);
      chans->Release();
      // Leaves before the release below, which is what keeps the current enumerator.
      if (!listed) return S_FALSE;
    }
  }
  // The maker overwrites m_events, so an old reference must be given up first or it would leak.
  ReleaseTriggerSource();
  return g_eventMaker.load()(m_source, m_settings.triggerKind | 0x80000000u,
                             m_settings.triggerSource, position, &m_events);
}

HRESULT PagifyEvent::BeginRecord(ULONGLONG position, bool keep) {
  // The result is not needed: m_events tells whether there is an enumerator, be it new or kept.
  OpenTriggerSource(position);
  if (keep && m_state) {
    // The state holds a reference of its own. The new one is taken before the old one is released,
    // because both may be the same object.
    if (m_events) m_events->AddRef();
    if (m_state->events) m_state->events->Release();
    m_state->events = m_events;
  }
  if (!m_events) return 1;
  DWORD size = 0;
  const HRESULT hr = m_events->GetEventSize(&size);
  // A size the enumerator cannot have leaves the record without a trigger source.
  if (FAILED(hr) || size < sizeof(ZELEventBase) || size > 64000) {
    ReleaseTriggerSource();
    return 1;
  }
  m_itemSize = size;
  // Room for one event of the enumerator's own size, which may exceed ZELEventBase; NextTrigger
  // passes the same size and reads only the base part.
  m_buffer.assign(size, 0);
  return hr;
}

HRESULT PagifyEvent::NextTrigger(LONG limit, bool *found, LONG *tick, float *fraction,
                                 LONG *reached) {
  *found = false;
  *reached = kNoLimit;
  if (!m_events) return E_FAIL;
  LONG count = 0;
  const HRESULT hr = m_events->Next(m_itemSize, limit, m_buffer.data(), &count, reached);
  // The count alone decides whether there is an event; the result is handed on for the caller to
  // judge.
  if (count > 0) {
    const auto *e = reinterpret_cast<const ZELEventBase *>(m_buffer.data());
    *found = true;
    *tick = e->position;
    *fraction = e->fraction;
  }
  return hr;
}

void PagifyEvent::ReleaseTriggerSource() {
  if (m_events) m_events->Release();
  m_events = nullptr;
}

HRESULT PagifyEvent::PagifyRecord(DWORD flags, LONG record, LONG, double tickPeriod, Page **current,
                                  IProgress *progress, PageSizeFeeder *feeder,
                                  LONG *subPagesPerPage) {
  if (!HasTriggerSource()) return E_FAIL;
  const bool online = (flags & kOnline) != 0;
  LONG g = *current ? (*current)->Info().GetNumCompleteSubPages() : 0;
  LONG h = subPagesPerPage ? *subPagesPerPage : m_settings.averageSize;
  const LONG length = RecordLength(record);
  if (m_state) m_state->recordLength = length;
  HRESULT result = 1;
  for (;;) {
    // Online only ticks already sampled are searched, and the limit is asked for anew on each
    // pass.
    const LONG m = online ? m_callbacks.GetAvailableTicks(false) : kNoLimit;
    bool found = false;
    LONG j = 0, reached = kNoLimit;
    float fraction = 0.0f;
    result = NextTrigger(m, &found, &j, &fraction, &reached);
    if (!found) {
      if (m_state && *current && (*current)->Info().NumSubPages() > 0 &&
          !(*current)->Info().SubPage((*current)->Info().NumSubPages() - 1).closed) {
        PageInfo &info = (*current)->Info();
        const int k = info.NumSubPages() - 1;
        const LONG s = info.GetTriggerPosition(k).tick;
        const LONG x = info.GetPostTriggerTicks(k, true);
        const LONG d = FullTicksAfter(info, k);
        // Grows the open sub-page to just before where the scan got, but not beyond its full
        // length. With the trigger at 1000, 50 ticks held, a full length of 200 and the scan at
        // 1101, it adds the smaller of 50 and 150.
        LONGLONG add = std::min<LONGLONG>(LONGLONG(reached) - s - x - 1, LONGLONG(d) - x);
        if (reached == kNoLimit) add = std::min<LONGLONG>(add, LONGLONG(length) - s);
        if (add >= 0) {
          info.ExtendLastSubPage(LONG(add));
          if (online) {
            m_callbacks.AppendOnlineTicks(LONG(add), false);
            // No more triggers can follow here, so an averaged sub-page is filled up with a gap:
            // full length 200, 50 held and 50 added leave 100.
            if (reached == kNoLimit && m_callbacks.IsAveraging())
              m_callbacks.AppendOnlineTicks(LONG(std::max<LONGLONG>(0, d - add - x)), true);
          }
        }
      }
      break;
    }
    // Leaves at once, with the current page and the trigger source as they are.
    if (Cancelled(progress, record, j)) return E_FAIL;
    if (*current && (*current)->Info().NumSubPages() > 0) {
      PageInfo &info = (*current)->Info();
      const int k = info.NumSubPages() - 1;
      const LONG s = info.GetTriggerPosition(k).tick;
      const LONG x = info.GetPostTriggerTicks(k, true);
      const LONG d = FullTicksAfter(info, k);
      // With averaging the next trigger ends the sub-page, otherwise only the available data does.
      // For a trigger at 1000 with nothing held yet, a full length of 500 and the next trigger at
      // 1300, averaging gives 300 ticks; without it a stored record gives all 500 and the two
      // pages overlap.
      LONGLONG limit = m_settings.averageSize <= 1 ? m : j;
      // An unbounded limit is left whole, so that the full length decides in the minimum below.
      if (limit != kNoLimit) limit -= LONGLONG(s) + x;
      const LONG add = LONG(std::min<LONGLONG>(limit, LONGLONG(d) - x));
      if (online) {
        if (add >= 0) m_callbacks.AppendOnlineTicks(add, false);
        if (add > 0 && d - add - x > 0 && m_callbacks.IsAveraging())
          m_callbacks.AppendOnlineTicks(d - add - x, true);
      }
      // When more ticks are held than the limit allows, add is negative and x + add is the shorter
      // length.
      CloseSubPage(current, x + add, j, &g, h, online);
    }
    OpenSubPage(current, record, j, fraction, tickPeriod, feeder, subPagesPerPage, &g, &h, online);
  }
  // Offline a page never runs into the next record: its last sub-page ends with this one.
  if (!online) {
    // The page is given up even when not full: with h at 4 and three triggers in the record, it
    // ends with three sub-pages.
    if (g < h && *current && (*current)->Info().NumSubPages() > 0) {
      const PageInfo &info = (*current)->Info();
      const LONG s = info.GetTriggerPosition(info.NumSubPages() - 1).tick;
      m_callbacks.SubPageClosed(*current, length - s, -1);
      *current = nullptr;
      if (m_state) m_state->pageFlag = true;
    }
    // A further offline call fails until BeginRecord opens a source again; online the enumerator
    // stays for the next call.
    ReleaseTriggerSource();
  }
  return m_state ? result : 1;
}

// ---- Comments of one kind

namespace {

constexpr GUID kCommentKindA = qv::MakeGuid("{A211E67D-81FD-44F7-8E7D-D0FBBFF972E2}");
constexpr GUID kCommentKindB = qv::MakeGuid("{753DD95A-5486-4953-BBD0-F0EBD1A5DB77}");
// Event comments too, no ordinary ones, only the given kind, any channel.
constexpr DWORD kOneKindSelection = 0xe0000002u;

}  // namespace

// The id space fills the upper word and 1 the lower, so a space of 5 gives 0x50001. The static
// caches are shared by all objects, hence atomic.
LONG PagifyEventComment::CommentKind(LONG triggerSource) {
  static std::atomic<WORD> spaceA{0}, spaceB{0};
  if (triggerSource == kTriggerEventCommentsA)
    return LONG(DWORD(ZEL::CachedIdSpace(spaceA, kCommentKindA)) << 16) + 1;
  if (triggerSource == kTriggerEventCommentsB)
    return LONG(DWORD(ZEL::CachedIdSpace(spaceB, kCommentKindB)) << 16) + 1;
  return kTriggerBlocks;
}

// Needed besides the base destructor, which can only reach the base's own release and so would
// leave m_comments held.
PagifyEventComment::~PagifyEventComment() { ReleaseTriggerSource(); }

HRESULT PagifyEventComment::OpenTriggerSource(ULONGLONG position) {
  ReleaseTriggerSource();
  // Only the record is taken from position; the walk starts at m_nextTick, whatever tick position
  // holds.
  m_record = RecordOf(position);
  if (!m_source) return E_FAIL;
  ICommentContainer *container = nullptr;
  if (FAILED(m_source->QueryInterface(__uuidof(ICommentContainer),
                                      reinterpret_cast<void **>(&container))) ||
      !container)
    return E_FAIL;
  const HRESULT hr =
      container->MakeCommentEnum(kOneKindSelection, -2, PackPosition(m_record, m_nextTick),
                                 kNoLimit, CommentKind(m_settings.triggerSource), &m_comments);
  container->Release();
  return hr;
}

HRESULT PagifyEventComment::BeginRecord(ULONGLONG position, bool keep) {
  // Must be reset before the call below, which starts its walk at this tick.
  m_nextTick = 0;
  OpenTriggerSource(position);
  // The state keeps this object's event enumerator, which is always empty here.
  if (keep && m_state && m_state->events) {
    m_state->events->Release();
    m_state->events = nullptr;
  }
  return 1;
}

HRESULT PagifyEventComment::NextTrigger(LONG limit, bool *found, LONG *tick, float *fraction,
                                        LONG *reached) {
  *found = false;
  *reached = limit;
  // Moving to the next search tick: the walk starts again there.
  if (m_nextTick > 0 && FAILED(OpenTriggerSource(PackPosition(m_record, 0)))) return E_FAIL;
  if (!m_comments) return S_FALSE;
  IEnumTrevoCommentEx *walk = nullptr;
  if (FAILED(m_comments->QueryInterface(__uuidof(IEnumTrevoCommentEx),
                                        reinterpret_cast<void **>(&walk))) ||
      !walk)
    return E_FAIL;
  ITrevoComment *comment = nullptr;
  ULONG fetched = 0;
  HRESULT hr = walk->Next(1, kNoForwardTickLimit, &comment, &fetched);
  walk->Release();
  if (fetched == 1 && comment) {
    INT32 c = 0;
    comment->GetTick(&c);
    comment->Release();
    if (c < limit) {
      *found = true;
      *tick = c;
      *fraction = 0.0f;
      // Starting one past the comment keeps it from being found again; several comments on one
      // tick therefore give a single sub-page.
      m_nextTick = c + 1;
    } else {
      hr = S_FALSE;
    }
  }
  return hr;
}

void PagifyEventComment::ReleaseTriggerSource() {
  if (m_comments) m_comments->Release();
  // Cleared so that a second release, as from the destructor, does nothing.
  m_comments = nullptr;
}

// ---- Comments

HRESULT PagifyComment::BeginRecord(ULONGLONG position, bool) {
  // Only the record half of position is passed on. Without a source there is no walk, and
  // PagifyRecord's loop is skipped.
  m_comments =
      m_source ? g_commentMaker.load()(m_source, m_settings.commentChannels, LONG(position >> 32))
               : nullptr;
  return 0;
}

bool PagifyComment::IsFilteredOut(const ZEL::String &text) const {
  return m_settings.commentText.Length() != 0 && !NameContains(text, m_settings.commentText);
}

HRESULT PagifyComment::PagifyRecord(DWORD flags, LONG record, LONG, double tickPeriod,
                                    Page **current, IProgress *progress, PageSizeFeeder *feeder,
                                    LONG *subPagesPerPage) {
  const bool online = (flags & kOnline) != 0;
  LONG g = *current ? (*current)->Info().GetNumCompleteSubPages() : 0;
  LONG h = subPagesPerPage ? *subPagesPerPage : m_settings.averageSize;
  if (m_state) m_state->recordLength = RecordLength(record);
  const bool averaged = m_settings.averageSize > 1;
  LONG m = kNoLimit;
  HRESULT last = 1;
  while (m_comments) {
    m = online ? m_callbacks.GetAvailableTicks(false) : kNoLimit;
    LONG o = 0;
    ZEL::String text;
    // With averaging a comment beyond the available ticks has to wait, since it would end the open
    // sub-page; without it the next comment is taken at once.
    last = m_comments->Next(averaged ? m : kNoLimit, &o, &text);
    if (last != S_OK) break;
    // Skipped before anything is closed, so a filtered comment does not cut the open sub-page
    // short.
    if (IsFilteredOut(text)) continue;
    if (Cancelled(progress, record, o)) return E_FAIL;
    if (*current && (*current)->Info().NumSubPages() > 0) {
      PageInfo &info = (*current)->Info();
      const int k = info.NumSubPages() - 1;
      const LONG q = info.GetSubPageRecord(k);
      const LONG s = info.GetTriggerPosition(k).tick;
      if (!online && q != record) {
        // Already closed at the end of its own record.
        m_callbacks.SubPageClosed(*current, RecordLength(q) - s, -1);
      } else {
        LONG x = info.GetPostTriggerTicks(k, true);
        const LONG d = FullTicksAfter(info, k);
        // Three possible ends: the end of an older record, the new comment when averaging, or the
        // full post-trigger time. For a comment at 1000 these could be 1300 as the record's
        // length, 1200 as the next comment, or 1500 for 500 ticks after it.
        LONGLONG end = q != record ? RecordLength(q)
                       : averaged  ? o
                                   : LONGLONG(s) + info.GetPostTriggerTicks(k, false);
        if (end != kNoLimit) end -= LONGLONG(x) + s;
        const double period = info.GetTickPeriod(k);
        double pre = 0.0, post = 0.0;
        info.GetSubPageExtent(k, false, false, &pre, &post);
        const LONG pn = period > 0.0 ? std::min<LONG>(0, Nearest(pre / period)) : 0;
        LONG v = LONG(std::min<LONGLONG>(end, LONGLONG(d) - x));
        if (online) {
          bool overrun = false;
          if (v >= 0) {
            m_callbacks.AppendOnlineTicks(v, false);
          } else if (d > 0) {
            // The data already runs past the new comment: no gap is added.
            v = 0;
            // With the old comment at 1000, 400 ticks held and the new one at 1300, the sub-page
            // is cut to 300 ticks.
            x = std::min(d, o - s);
            info.CapLastSubPage(x);
            overrun = true;
          }
          if (!overrun && d - v - x + pn > 0 && m_callbacks.IsAveraging())
            m_callbacks.AppendOnlineTicks(d - v - x + pn, true);
        }
        CloseSubPage(current, v + x, o, &g, h, online);
      }
      // The offline branch above does not pass through CloseSubPage, so a full page is dropped
      // here; OpenSubPage adds nothing to a page with g at h.
      if (g >= h) *current = nullptr;
    }
    OpenSubPage(current, record, o, 0.0f, tickPeriod, feeder, subPagesPerPage, &g, &h, online);
  }
  if (*current && (*current)->Info().NumSubPages() > 0) {
    PageInfo &info = (*current)->Info();
    const int k = info.NumSubPages() - 1;
    if (online) {
      if (m_state && info.GetSubPageRecord(k) == record && !info.SubPage(k).closed) {
        const LONG s = info.GetTriggerPosition(k).tick;
        const LONG x = info.GetPostTriggerTicks(k, true);
        const LONG d = FullTicksAfter(info, k);
        const double period = info.GetTickPeriod(k);
        double pre = 0.0, post = 0.0;
        info.GetSubPageExtent(k, false, false, &pre, &post);
        const LONG lead = period > 0.0 ? std::min<LONG>(0, Truncated(pre / period)) : 0;
        // Grows up to the available ticks, at most to the full length: comment at 1000, 150 held,
        // 1200 available and a full length of 500 add 50.
        info.ExtendLastSubPage(LONG(std::min<LONGLONG>(LONGLONG(m) - s - x, LONGLONG(d) - x)));
        m_callbacks.AppendOnlineTicks(
            LONG(std::min<LONGLONG>(LONGLONG(m) + lead - s - x, LONGLONG(d) - x)), false);
      }
      return last == S_OK ? 1 : last;
    }
    m_callbacks.SubPageClosed(
        *current, RecordLength(info.GetSubPageRecord(k)) - info.GetTriggerPosition(k).tick, -1);
    if (m_state) m_state->pageFlag = true;
    // Unlike in PagifyEvent, a page with room stays current: with h at 4 and three comments here,
    // the next record's first comment becomes its fourth sub-page.
    if ((*current)->Info().GetNumCompleteSubPages() >= h) *current = nullptr;
  }
  if (!online) m_comments.reset();
  return 1;
}

HRESULT PagifyComment::EndRecord(Page **current) {
  // A page with a single sub-page is left as it is.
  if (!current || !*current || (*current)->Info().NumSubPages() <= 1) return 0;
  const PageInfo &info = (*current)->Info();
  const int k = info.NumSubPages() - 1;
  const LONG x = info.GetPostTriggerTicks(k, true);
  const LONG full = info.GetPostTriggerTicks(k, false);
  const LONG pre = info.GetPreTriggerTicks(k);
  // A negative pre value shortens the target: 500 and -100 give 400, so with 250 ticks held a gap
  // of 150 follows and the sub-page closes at 400.
  const LONG d = pre < 0 ? full + pre : full;
  if (d - x > 0) {
    m_callbacks.AppendOnlineTicks(d - x, true);
    m_callbacks.SubPageClosed(*current, d, -1);
  }
  return 0;
}

// Sources from 0 up are channels and share PagifyEvent with kTriggerEvents. Callers must be ready
// for null.
std::unique_ptr<PagifyStrategy> MakePagifyStrategy(const PageTriggerSettings &settings,
                                                   IRecordData *source, IPagifyCallbacks &callbacks,
                                                   SamplingState *state) {
  const LONG t = settings.triggerSource;
  if (t == kTriggerBlocks) return std::make_unique<PagifyBlock>(settings, source, callbacks, state);
  if (t >= 0 || t == kTriggerEvents)
    return std::make_unique<PagifyEvent>(settings, source, callbacks, state);
  if (t == kTriggerEventCommentsA || t == kTriggerEventCommentsB)
    return std::make_unique<PagifyEventComment>(settings, source, callbacks, state);
  if (t == kTriggerComments)
    return std::make_unique<PagifyComment>(settings, source, callbacks, state);
  return nullptr;
}

}  // namespace ZELData

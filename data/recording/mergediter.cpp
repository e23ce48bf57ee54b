/*
 * Merges several time-ordered sources by keeping one pending item for each: slot 0 of m_pending
 * holds the next comment, slot i + 1 the next event of m_events[i]. The constructor opens the
 * sources; Fill then tops up the empty slots, and Next hands out the pending item that comes first
 * in the walk and empties its slot. Comparing only the pending items is enough because each source
 * delivers in walk order. GetCurrentSource relies on the slot number left by the last successful
 * Next.
 */
#include "data/recording/mergediter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "data/recording/recordchannel.h"

namespace {

// The largest LONG, used both as a tick limit that cuts nothing off and as the start value of the
// forward search in Next.
constexpr LONG kEnd = 0x7FFFFFFF;
constexpr DWORD kAllChannelKinds = 0xC0000000;

// Tests the double at byte 8 by its exponent bits, which are all ones for NaN and infinity: 1.0 is
// 0x3FF0000000000000 and passes. The record must have at least 16 bytes.
bool FiniteValue(const BYTE *record) {
  uint64_t bits;
  std::memcpy(&bits, record + 8, 8);
  return (bits & 0x7FF0000000000000ull) != 0x7FF0000000000000ull;
}
LONG TickOf(const BYTE *record) {
  LONG t;
  std::memcpy(&t, record, 4);
  return t;
}

}  // namespace

MergedEventCommentIter::MergedEventCommentIter(DWORD sources, IRecordData *data, LONG record,
                                               ULONGLONG channel, LONG mode, bool forward,
                                               LONG rangeStart, LONG rangeEnd)
    : m_data(data),
      m_record(record),
      m_channel(channel),
      m_start(rangeStart),
      m_end(rangeEnd),
      m_forward(forward),
      m_mode(mode) {
  if (!data) {
    // Without data one empty slot remains, so Fill can still index slot 0 and Next reports the
    // end.
    m_pending.resize(1);
    return;
  }
  if (sources & kWithComments) {
    CComPtr<ICommentContainer> container;
    if (SUCCEEDED(
            data->QueryInterface(IID_ICommentContainer, reinterpret_cast<void **>(&container))) &&
        container) {
      const DWORD selection = mode == 2 ? 0xC0000002 : 0xC0000000;
      const LONG which = mode == 2 ? -2 : LONG(DWORD(channel));
      // The record number goes in the upper half and the tick in the lower: record 3, tick 100
      // gives 0x0000000300000064. A backward walk begins at the range end.
      const ULONGLONG base = ULONGLONG(DWORD(record)) << 32;
      CComPtr<IUnknown> made;
      if (forward)
        container->MakeCommentEnum(selection, which, base | DWORD(rangeStart), rangeEnd, 0, &made);
      else
        container->MakeCommentEnumReverse(selection, which, base | DWORD(rangeEnd), rangeStart, 0,
                                          &made);
      if (made)
        made->QueryInterface(IID_IEnumTrevoCommentEx, reinterpret_cast<void **>(&m_comments));
    }
  }
  if (sources & kWithEvents) {
    CComPtr<ISetVirtualChans> mappings;
    if (SUCCEEDED(
            data->QueryInterface(IID_ISetVirtualChans, reinterpret_cast<void **>(&mappings))) &&
        mappings) {
      std::vector<ULONGLONG> channels;
      if (mode == 2) {
        LONG n = 0;
        data->GetNumChannels(kAllChannelKinds, &n);
        for (LONG i = 0; i < n; ++i)
          channels.push_back(ULONGLONG(kAllChannelKinds) << 32 | DWORD(i));
      } else {
        channels.push_back(channel);
      }
      for (ULONGLONG source : channels) {
        for (LONG k = 0;; ++k) {
          VChanMapping mapping{};
          LONG count = 0;
          if (mappings->FindChannelMapping(LONG(DWORD(source)), k, &mapping, &count) != S_OK) break;
          if (mapping.type == kEventMapping) AddEventSource(source, mapping.channel);
          // With a count of 2, k runs over 0 and 1 and no third call is made.
          if (k + 1 >= count) break;
        }
      }
    }
  }
  // Sized from m_events, not from the channels searched, because AddEventSource may leave a source
  // out.
  m_pending.resize(1 + m_events.size());
}

MergedEventCommentIter::~MergedEventCommentIter() = default;

void MergedEventCommentIter::AddEventSource(ULONGLONG sourceChannel, ULONGLONG virtualChannel) {
  const DWORD kind = DWORD(virtualChannel >> 32), index = DWORD(virtualChannel);
  CComPtr<IZELRecordChannel> recordChannel;
  if (FAILED(m_data->GetRecordChannel(kind, DWORD(m_record), index, &recordChannel)) ||
      !recordChannel)
    return;
  CComPtr<IEventContainer> container;
  if (FAILED(recordChannel->QueryInterface(IID_IEventContainer,
                                           reinterpret_cast<void **>(&container))) ||
      !container)
    return;
  LONGLONG rate[2] = {1, 1};
  double offset = 0;
  m_data->GetSampleRateAndOffset(kind, DWORD(m_record), index, rate, &offset);
  LONG start = m_start;
  // Both parts must be nonzero: rate[1] divides here and f divides below.
  if (rate[0] && rate[1]) {
    // The start rounded up to a whole sample.
    const double f = double(rate[0]) / double(rate[1]);
    const double g = start * f + offset;
    if (g > std::floor(g)) start = LONG((std::floor(g) + 1 - offset) / f + 1);
  }
  // A backward walk is placed one tick past the range end and reads by skipping back from there.
  // kEnd is not raised, since adding 1 would overflow LONG.
  const LONG from = m_forward ? start : (m_end == kEnd ? m_end : m_end + 1);
  CComPtr<IEnumEventEx> events;
  if (FAILED(container->MakeEventEnum(0x80000000, from, kEnd, nullptr, &events)) || !events) return;
  EventIter it;
  events->GetEventSize(&it.size);
  // The lower bound covers the tick and the double at byte 8; the upper one keeps the 8-event
  // buffer within 512000 bytes.
  if (it.size < 16 || it.size > 64000) return;
  it.source = events;
  it.buffer.resize(size_t(it.size) * 8);
  m_events.push_back(std::move(it));
  m_eventChannels.push_back(sourceChannel);
}

bool MergedEventCommentIter::FillComment() {
  m_comment.Release();
  if (!m_comments) return false;
  ITrevoComment *comment = nullptr;
  ULONG got = 0;
  const LONG limit = m_forward ? kNoForwardTickLimit : kNoReverseTickLimit;
  if (m_comments->Next(1, limit, &comment, &got) != S_OK || !got || !comment) {
    if (comment) comment->Release();
    return false;
  }
  INT32 tick = -1;
  comment->GetRecordTick(&tick);
  // Comments arrive in walk order, so the first one beyond the range ends them for good; dropping
  // the enumerator keeps later calls from asking again.
  if (m_forward ? tick > m_end : tick < m_start) {
    comment->Release();
    m_comments.Release();
    return false;
  }
  // Takes over the reference that Next gave, without adding one.
  m_comment.Attach(comment);
  m_pending[0].assign(16, 0);
  std::memcpy(m_pending[0].data(), &tick, 4);
  return true;
}

bool MergedEventCommentIter::FillEvent(EventIter &it, std::vector<BYTE> &slot) {
  const size_t e = it.size;
  for (;;) {
    if (m_forward) {
      if (it.cursor >= it.count) {
        if (it.ended) return false;
        LONG n = 0, reached = 0;
        it.source->Next(ULONG(8 * e), m_end, it.buffer.data(), &n, &reached);
        // Keeps the cursor inside the buffer, which has room for 8 events, whatever count is
        // reported.
        it.count = std::clamp<LONG>(n, 0, 8);
        it.cursor = 0;
        if (!it.count) {
          it.ended = true;
          return false;
        }
        // A batch that reached the end is the last: asked again, the source hands out the
        // event at the end once more.
        if (reached >= m_end) it.ended = true;
      }
      const BYTE *rec = it.buffer.data() + size_t(it.cursor++) * e;
      const LONG tick = TickOf(rec);
      if (tick > m_end) {
        it.ended = true;
        return false;
      }
      if (!FiniteValue(rec) || tick < m_start) continue;
      slot.assign(rec, rec + e);
      return true;
    }
    if (it.cursor <= 0) {
      if (it.ended) return false;
      // The 8 events before the earliest held.
      LONG moved = 0;
      // The enumerator stands behind the batch read last, so it must skip back over that batch and
      // 8 more. With 11 earlier events, the first refill reads 8; the next asks for -16, moves -11
      // and leaves 11 - 8 = 3 to read. The third moves -3, finds 0 and ends.
      it.source->Skip(-(it.held + 8), &moved);
      const LONG before = -moved - it.held;
      LONG n = 0, reached = 0;
      if (before > 0)
        it.source->Next(ULONG(std::min<LONG>(before, 8) * e), kEnd, it.buffer.data(), &n, &reached);
      it.count = it.held = it.cursor = std::clamp<LONG>(n, 0, 8);
      if (!it.count) {
        it.ended = true;
        return false;
      }
    }
    // The batch is in ascending order, so it is consumed from its end.
    const BYTE *rec = it.buffer.data() + size_t(--it.cursor) * e;
    const LONG tick = TickOf(rec);
    if (tick < m_start) {
      it.ended = true;
      return false;
    }
    if (!FiniteValue(rec) || tick > m_end) continue;
    slot.assign(rec, rec + e);
    return true;
  }
}

void MergedEventCommentIter::Fill() {
  if (m_pending[0].empty()) FillComment();
  for (size_t i = 0; i < m_events.size(); ++i)
    if (m_pending[i + 1].empty()) FillEvent(m_events[i], m_pending[i + 1]);
}

// Reads ahead but consumes nothing, so repeated calls do not lose items.
bool MergedEventCommentIter::HasNext() {
  Fill();
  return std::any_of(m_pending.begin(), m_pending.end(), [](auto &p) { return !p.empty(); });
}

HRESULT MergedEventCommentIter::Next(Item *item) {
  if (!item) return E_POINTER;
  item->reset();
  Fill();
  LONG best = m_forward ? kEnd : -1;
  int winner = -1;
  bool any = false;
  for (size_t i = 0; i < m_pending.size(); ++i) {
    if (m_pending[i].empty()) continue;
    any = true;
    const LONG tick = TickOf(m_pending[i].data());
    // The strict comparison lets the lower slot keep a tie: ticks 40, 25, 25 give slot 1 forward
    // and slot 0 backward.
    if (m_forward ? tick < best : tick > best) {
      best = tick;
      winner = int(i);
    }
  }
  if (winner < 0) return any ? E_FAIL : 1;
  *item = std::make_shared<const std::vector<BYTE>>(std::move(m_pending[size_t(winner)]));
  // An empty slot is what makes Fill read this source's next item.
  m_pending[size_t(winner)].clear();
  m_last = DWORD(winner);
  return 0;
}

HRESULT MergedEventCommentIter::GetCurrentSource(IEnumEventEx **source, LONG *index) {
  // m_last is 0 both before the first item and after a comment. Slot 1 gives index 0, which also
  // fits EventChannels().
  if (m_events.empty() || m_last == 0 || m_last > m_events.size()) return E_FAIL;
  if (source) {
    *source = m_events[m_last - 1].source;
    (*source)->AddRef();
  }
  if (index) *index = LONG(m_last - 1);
  return S_OK;
}

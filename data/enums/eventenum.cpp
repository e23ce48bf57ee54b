/*
 * Copies event records out of block storage into the caller's buffer, rescaling the values and, on
 * request, turning sample positions into ticks. Searches and limits are kept in samples, so ticks
 * are converted on the way in and again on the way out. While there is a hit, it names the next
 * record to deliver; without one, Next and Skip look for an event from m_search onwards. Seek
 * drops the old hit and sets a new one, and Skip moves the hit by a number of events, across
 * blocks if needed.
 */
#include "data/enums/eventenum.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include "platform/com/refcount.h"

namespace ZELData {

namespace {

// The count starts at 0, so whoever creates an object has to AddRef it. m_storage is a plain
// pointer; m_owner is the reference held on the storage's owner for as long as it is used.
class RecordChannelEventEnum final : public IEnumEventEx, public IZELCloneable {
 public:
  RecordChannelEventEnum(SlotStoragePolicy *storage, DWORD flags, LONG start, LONG end,
                         const double *pair, LONG mode)
      : m_storage(storage),
        m_owner(storage->StorageOwner()),
        m_eventSize(storage->EventSize()),
        m_tag(storage->EventTag()),
        m_rate(storage->ChannelRate()),
        m_flags(flags),
        m_mode(mode),
        m_first(start) {
    if (pair) {
      m_scale = pair[0];
      m_offset = pair[1];
    }
    // OutPosition divides by the rate, so a rate with a zero part is replaced by 1:1 before the
    // first conversion below.
    if (!m_rate.numerator || !m_rate.denominator) m_rate = EnumRate{1, 1, 0.0};
    m_search = m_position = InSample(start);
    m_end = mode == kEventEnumRaw ? EndSample(end) : InSample(end);
  }
  RecordChannelEventEnum(const RecordChannelEventEnum &other)
      : IEnumEventEx(),
        IZELCloneable(),
        m_storage(other.m_storage),
        m_owner(other.m_owner),
        m_eventSize(other.m_eventSize),
        m_tag(other.m_tag),
        m_scale(other.m_scale),
        m_offset(other.m_offset),
        m_rate(other.m_rate),
        m_flags(other.m_flags),
        m_search(other.m_search),
        m_position(other.m_position),
        m_end(other.m_end),
        m_status(other.m_status),
        m_mode(other.m_mode),
        m_first(other.m_first),
        m_reported(other.m_reported) {
    m_hit.CopyFrom(other.m_hit);
  }

  STDMETHODIMP QueryInterface(REFIID iid, void **object) override {
    return qv::QueryInterfaceList<IEnumEventEx, IZELCloneable>(this, iid, object);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return m_ref.AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return m_ref.Release(this); }

  STDMETHODIMP Next(ULONG capacity, LONG end, void *buffer, LONG *count, LONG *reached) override;
  STDMETHODIMP Seek(LONG direction, LONG from, LONG to, LONG limit) override;
  STDMETHODIMP GetPosition(LONG *position) override {
    if (!position) return E_POINTER;
    *position = m_mode == kEventEnumValues ? m_first : OutPosition(m_search);
    return S_OK;
  }
  STDMETHODIMP Skip(LONG count, LONG *moved) override;
  STDMETHODIMP Clone(IEnumEventEx **clone) override {
    if (clone) *clone = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetEventSize(DWORD *size) override {
    if (!size) return E_POINTER;
    *size = m_eventSize;
    return S_OK;
  }
  STDMETHODIMP GetEventTag(DWORD *tag) override {
    if (!tag) return E_POINTER;
    *tag = m_tag;
    return S_OK;
  }
  STDMETHODIMP Reserved() override { return E_NOTIMPL; }
  STDMETHODIMP GetRate(EnumRate *rate) override {
    if (!rate) return E_POINTER;
    *rate = Ticks() ? EnumRate{1, 1, 0.0} : m_rate;
    return S_OK;
  }
  STDMETHODIMP Clone(IZELCloneable **clone) override {
    if (!clone) return E_POINTER;
    *clone = new RecordChannelEventEnum(*this);
    (*clone)->AddRef();
    return S_OK;
  }

 private:
  double R() const { return double(m_rate.numerator) / double(m_rate.denominator); }
  bool Ticks() const { return (m_flags & kEventPositionsInTicks) != 0; }
  // The negated test sends NaN to kEndPosition together with values that are too large, where a
  // plain cast would be undefined.
  static LONG Clamp(double v) {
    if (!(v < double(kEndPosition))) return kEndPosition;
    if (v < double(kLowestPosition)) return kLowestPosition;
    return LONG(v);
  }
  LONG InSample(LONG p) const {
    if (!Ticks() || p == kEndPosition) return p;
    return Clamp(R() * p + m_rate.origin);
  }
  // Rounds an end up where InSample truncates. At half a sample per tick and origin 0, tick 7 is
  // sample 3.5: InSample gives 3 and EndSample 4.
  LONG EndSample(LONG p) const {
    if (!Ticks() || p == kEndPosition) return p;
    const double s = R() * p + m_rate.origin;
    return Clamp(R() < 1 ? std::ceil(s + 0.5) : std::ceil(s));
  }
  LONG OutPosition(LONG s) const {
    if (!Ticks() || s == kEndPosition) return s;
    return Clamp((s - m_rate.origin) / R());
  }
  void CopyRecord(const BYTE *from, DWORD fromSize, BYTE *to) const;

  qv::ObjectCount<ATL::CComMultiThreadModelNoCS, qv::DeleteAtZero<0>> m_ref;
  SlotStoragePolicy *m_storage;
  CComPtr<IUnknown> m_owner;
  EventHit m_hit;
  DWORD m_eventSize;
  DWORD m_tag;
  double m_scale = 1.0;
  double m_offset = 0.0;
  EnumRate m_rate;
  DWORD m_flags;
  LONG m_search = 0;
  LONG m_position = 0;
  LONG m_end = kEndPosition;
  HRESULT m_status = S_FALSE;
  LONG m_mode;
  LONG m_first;
  LONG m_reported = kLowestPosition;
};

// Copies what fits of the stored record, fills the rest of the caller's slot with zeros, then
// writes the converted header over the start. Both sizes must hold at least a ZELEventBase.
void RecordChannelEventEnum::CopyRecord(const BYTE *from, DWORD fromSize, BYTE *to) const {
  std::memcpy(to, from, std::min(fromSize, m_eventSize));
  if (fromSize < m_eventSize) std::memset(to + fromSize, 0, m_eventSize - fromSize);
  ZELEventBase head;
  std::memcpy(&head, from, sizeof head);
  // With offset -2 and scale 0.5, a stored 10 is delivered as 4.
  head.value = (head.value + m_offset) * m_scale;
  if (Ticks()) {
    const double t = (head.position + double(head.fraction) - m_rate.origin) / R();
    // For positions from 0 up, the nearest tick goes into position and the signed remainder into
    // fraction: 7.5 samples at 2 per tick are 3.75 ticks, so position 4 and fraction -0.25.
    const LONG whole = Clamp(std::trunc(t + 0.5));
    head.position = whole;
    head.fraction = float(t - whole);
  }
  std::memcpy(to, &head, sizeof head);
}

STDMETHODIMP RecordChannelEventEnum::Next(ULONG capacity, LONG end, void *buffer, LONG *count,
                                          LONG *reached) {
  LONG copied = 0;
  auto report = [&](HRESULT hr) {
    if (count) *count = copied;
    if (reached) *reached = OutPosition(m_search);
    return hr;
  };
  const LONG requested = EndSample(end);
  const LONG effEnd = std::min(requested, m_end);
  if (effEnd < m_position) return report(S_FALSE);
  // capacity counts bytes and only whole records go out: 100 bytes at 24 per event hold four.
  const ULONG most = m_eventSize ? capacity / m_eventSize : 0;
  if (!buffer || !most) return report(S_FALSE);
  if (!m_hit.block) m_status = m_storage->FindEvent(m_search, kEndPosition, false, &m_hit);
  BYTE *out = static_cast<BYTE *>(buffer);
  bool atEnd = false, ended = !m_hit.block, growing = false;
  while (m_hit.block && ULONG(copied) < most) {
    BlockDataPodEventStlComp *block = m_hit.block;
    const DWORD n = block->EventCount();
    const DWORD e = block->EventSize();
    while (DWORD(m_hit.index) < n && ULONG(copied) < most) {
      const BYTE *rec = block->Records() + size_t(m_hit.index) * e;
      ZELEventBase head;
      std::memcpy(&head, rec, sizeof head);
      // An event exactly on effEnd still goes out; one a fraction later waits, with m_hit left on
      // it for the next call.
      if (head.position + double(head.fraction) > double(effEnd)) {
        atEnd = true;
        break;
      }
      CopyRecord(rec, e, out + size_t(copied) * m_eventSize);
      m_position = head.position;
      ++m_hit.index;
      ++copied;
    }
    if (atEnd || ULONG(copied) == most) break;
    // More records may be appended to this block, so the hit stays at its end and the next call
    // goes on from there.
    if (block->Growing()) {
      growing = true;
      m_status = S_OK;
      break;
    }
    m_status = m_storage->StepBlock(&m_hit, false);
    if (m_status != S_OK) {
      ended = true;
      break;
    }
  }
  // How far the search is settled: one past the last event if the buffer filled, as more may
  // follow before effEnd; otherwise effEnd, but not beyond the online limit while the storage
  // grows. With nothing copied and no block left it is kEndPosition.
  LONG next;
  if (ULONG(copied) == most)
    next = m_position == kEndPosition ? kEndPosition : m_position + 1;
  else if (atEnd)
    next = effEnd;
  else {
    next = effEnd;
    if (m_storage->GrowingOnline()) next = std::min(next, m_storage->OnlineLimit());
    if (!copied && ended && !growing) next = kEndPosition;
  }
  m_search = std::max(m_search, next);
  // An empty stretch is still S_OK when it was searched up to the requested end; otherwise the
  // storage's status is passed on.
  HRESULT hr = copied > 0 || (!ended && m_search == requested) ? S_OK : m_status;
  // Value mode reports end itself, but below m_end and never less than before: with end 100 and
  // m_end at 80 it reports 79, and a later call for 50 that stops here answers 79 again.
  if (m_mode == kEventEnumValues && atEnd && ULONG(copied) < most) {
    LONG shown = std::min(
        end, OutPosition(m_end) == kEndPosition ? kEndPosition - 1 : OutPosition(m_end) - 1);
    shown = std::max(shown, m_reported);
    m_reported = shown;
    if (count) *count = copied;
    if (reached) *reached = shown;
    return hr;
  }
  return report(hr);
}

STDMETHODIMP RecordChannelEventEnum::Seek(LONG direction, LONG from, LONG to, LONG limit) {
  m_hit.Reset();
  from = InSample(from);
  to = InSample(to);
  limit = InSample(limit);
  HRESULT hr;
  if (direction == 0)
    hr = m_storage->FindEvent(from, limit, false, &m_hit);
  else
    hr = m_storage->FindEvent(from == kEndPosition ? from : from + 1, to, true, &m_hit);
  m_status = hr;
  // A failed search leaves m_position and m_search as they were; m_status keeps the storage's own
  // code while the caller gets S_FALSE.
  if (hr != S_OK) return S_FALSE;
  m_position = m_hit.position;
  m_search = std::max(to, m_position);
  return S_OK;
}

STDMETHODIMP RecordChannelEventEnum::Skip(LONG count, LONG *moved) {
  LONG done = 0;
  auto answer = [&](HRESULT hr) {
    if (moved) *moved = done;
    return hr;
  };
  if (count == 0) return answer(S_OK);
  if (count < 0 && m_position < 1) return answer(S_OK);
  if (!m_hit.block) {
    if (m_storage->FindEvent(m_search, kEndPosition, false, &m_hit) != S_OK) {
      if (count > 0) {
        m_search = kEndPosition;
        return answer(S_FALSE);
      }
      if (m_storage->FindEvent(kEndPosition, kLowestPosition, true, &m_hit) != S_OK)
        return answer(S_FALSE);
      --done;  // the last event counts as one step back
    }
  }
  // Starting from past the last event with count -3, done is already -1 and left becomes -2.
  LONGLONG left = LONGLONG(count) - done;
  HRESULT hr = S_OK;
  while (left != 0 && m_hit.block) {
    const LONG n = LONG(m_hit.block->EventCount());
    if (left > 0) {
      const LONGLONG step = std::min<LONGLONG>(left, n - m_hit.index);
      m_hit.index += LONG(step);
      left -= step;
      done += LONG(step);
      if (m_hit.index >= n) {
        if (m_hit.block->Growing()) break;
        if (m_storage->StepBlock(&m_hit, false) != S_OK) {
          m_search = kEndPosition;
          return answer(S_FALSE);
        }
      }
    } else {
      const LONGLONG step = std::min<LONGLONG>(-left, m_hit.index);
      m_hit.index -= LONG(step);
      left += step;
      done -= LONG(step);
      if (left != 0) {
        // Kept aside so that a failed step back leaves the enumerator on the first record it could
        // reach.
        EventHit keep;
        keep.CopyFrom(m_hit);
        if (m_storage->StepBlock(&m_hit, true) != S_OK) {
          m_hit = std::move(keep);
          hr = S_FALSE;
          break;
        }
        // One past the end lets the next round count that record like the others: with left -2 and
        // five records, the index goes from 5 to 3.
        ++m_hit.index;  // the last record of the earlier block is one step back
      }
    }
  }
  // At the end of a growing block there is no record to read yet, so position and search stay as
  // they were.
  if (m_hit.block && DWORD(m_hit.index) < m_hit.block->EventCount()) {
    m_position = EventPosition(m_hit.Record());
    m_search = m_position;
  }
  return answer(left == 0 ? S_OK : (hr == S_OK ? S_FALSE : hr));
}

}  // namespace

HRESULT CreateEventEnum(SlotStoragePolicy *storage, DWORD flags, LONG start, LONG end,
                        const double *pair, LONG mode, IEnumEventEx **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (storage) storage->EnsureEventSize();
  if (!storage || !storage->Valid()) return E_INVALIDARG;
  auto *made = new RecordChannelEventEnum(storage, flags, start, end, pair, mode);
  made->AddRef();
  *out = made;
  return S_OK;
}

}  // namespace ZELData

// Event sources and an event channel for the event storage and enumerator tests. The source
// delivers seeded events of a chosen size E from a shared list; while "recording" it delivers only
// what has been made available so far. Knobs make it misbehave.
#pragma once

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "data/enums/eventenum.h"
#include "data/enums/eventstorage.h"

namespace eventtest {

using ZELData::kEndPosition;

// Feeds event storage and enumerators from a list that a test fills and can extend while sources
// are open. FakeEventChannel opens FakeSource objects over the shared EventList; each keeps its
// own cursor, and Next packs Event fields into raw records that ReadAll unpacks again. The list's
// lock guards the events during filling, seeking and delivery, while the call counters are atomic
// and span all sources of the list.
struct Event {
  LONG position;
  float fraction;
  double value;
};

// The events of a "calculation", shared by every source made from it.
struct EventList {
  // Bytes per record; at least 16, since Next writes position at 0, fraction at 4 and value at 8.
  DWORD eventSize = 24;
  DWORD tag = 7;
  std::vector<Event> events;      // ascending positions
  LONG available = kEndPosition;  // while recording: delivered below this position
  bool finished = true;
  // Misbehaviour.
  DWORD reportedSize = 0;  // nonzero: GetEventSize answers it
  // Compared with the shared zero-based call number: with 2, calls 0 and 1 succeed and every later
  // one fails, whichever source makes it.
  int failAfter = -1;      // Next fails from this call on
  bool overCount = false;  // claims more records than the room given
  std::atomic<int> nextCalls{0};
  std::atomic<int> opened{0};
  std::mutex lock;

  // Appends without sorting, so callers must add in ascending order. Sources hold an index, which
  // stays valid when the vector reallocates.
  void Add(LONG position, double value, float fraction = 0) {
    std::lock_guard guard(lock);
    events.push_back({position, fraction, value});
  }
};

class FakeSource final : public IEnumEventEx {
 public:
  FakeSource(std::shared_ptr<EventList> list, LONG from) : m_list(std::move(list)) {
    std::lock_guard guard(m_list->lock);
    SeekTo(from);
  }

  STDMETHODIMP QueryInterface(REFIID iid, void **object) override {
    return qv::QueryInterfaceList<IEnumEventEx>(this, iid, object);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_ref; }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG left = --m_ref;
    if (!left) delete this;
    return left;
  }
  // Capacity is in bytes and end is exclusive. A failing call sets count to 0 but leaves reached
  // and the cursor alone.
  STDMETHODIMP Next(ULONG capacity, LONG end, void *buffer, LONG *count, LONG *reached) override {
    const int call = m_list->nextCalls++;
    *count = 0;
    if (m_list->failAfter >= 0 && call >= m_list->failAfter) return E_FAIL;
    const DWORD e = m_list->eventSize;
    std::lock_guard guard(m_list->lock);
    const LONG limit = std::min(end, m_list->available);
    LONG n = 0;
    auto *out = static_cast<BYTE *>(buffer);
    // Only whole records are written: 60 bytes of room take two 24-byte events, as a third would
    // need 72.
    while (m_cursor < m_list->events.size() && ULONG(n + 1) * e <= capacity) {
      const Event &ev = m_list->events[m_cursor];
      if (ev.position >= limit) break;
      // Bytes past the first 16 keep this pattern, so larger records have known padding.
      std::memset(out + size_t(n) * e, 0xE5, e);
      std::memcpy(out + size_t(n) * e, &ev.position, 4);
      std::memcpy(out + size_t(n) * e + 4, &ev.fraction, 4);
      std::memcpy(out + size_t(n) * e + 8, &ev.value, 8);
      ++n;
      ++m_cursor;
    }
    *count = m_list->overCount ? n + 1000 : n;
    // An exhausted list reports the end only when finished; otherwise more events may come and
    // reached is the limit. With events at 10, 20 and 30 and room for two, reached is 30; with
    // ample room but available at 25, it is 25.
    const bool exhausted = m_cursor >= m_list->events.size();
    *reached = exhausted && m_list->finished ? kEndPosition
               : m_cursor < m_list->events.size() && ULONG(n + 1) * e > capacity
                   ? m_list->events[m_cursor].position
                   : limit;
    return S_OK;
  }
  STDMETHODIMP Seek(LONG, LONG from, LONG, LONG) override {
    std::lock_guard guard(m_list->lock);
    SeekTo(from);
    return S_OK;
  }
  STDMETHODIMP GetPosition(LONG *position) override {
    *position = m_cursor < m_list->events.size() ? m_list->events[m_cursor].position : kEndPosition;
    return S_OK;
  }
  STDMETHODIMP Skip(LONG, LONG *) override { return E_NOTIMPL; }
  STDMETHODIMP Clone(IEnumEventEx **clone) override {
    *clone = new FakeSource(*this);
    (*clone)->AddRef();
    return S_OK;
  }
  // A reportedSize changes only this answer; Next still writes records of eventSize.
  STDMETHODIMP GetEventSize(DWORD *size) override {
    *size = m_list->reportedSize ? m_list->reportedSize : m_list->eventSize;
    return S_OK;
  }
  STDMETHODIMP GetEventTag(DWORD *tag) override {
    *tag = m_list->tag;
    return S_OK;
  }
  STDMETHODIMP Reserved() override { return E_NOTIMPL; }
  STDMETHODIMP GetRate(EnumRate *) override { return E_NOTIMPL; }

 private:
  // Shares the list and copies the cursor, but the count starts at zero again, so Clone must add
  // the reference.
  FakeSource(const FakeSource &other)
      : IEnumEventEx(), m_list(other.m_list), m_cursor(other.m_cursor) {}
  // Stops at the first event at or after from, so it can also move backwards; past the last event
  // the cursor equals the size. The caller holds the lock, which is not recursive.
  void SeekTo(LONG from) {
    m_cursor = 0;
    while (m_cursor < m_list->events.size() && m_list->events[m_cursor].position < from) ++m_cursor;
  }
  std::atomic<ULONG> m_ref{0};
  std::shared_ptr<EventList> m_list;
  size_t m_cursor = 0;
};

// An event channel: the storage with the services a record channel gives it.
class FakeEventChannel final : public ZELData::SlotStoragePolicy, public IUnknown {
 public:
  explicit FakeEventChannel(std::shared_ptr<EventList> list, LONG ticks = 0,
                            EnumRate rate = {1, 1, 0.0})
      : m_list(std::move(list)), m_ticks(ticks), m_rate(rate) {}

  STDMETHODIMP QueryInterface(REFIID, void **object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_ref; }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG left = --m_ref;
    if (!left) delete this;
    return left;
  }

  LONG ChannelNumber() const override { return 3; }
  // Without a list every open fails, which lets a test exercise that path.
  HRESULT OpenEventSource(LONG firstSample, IEnumEventEx **source) override {
    if (!m_list) return E_FAIL;
    ++m_list->opened;
    *source = new FakeSource(m_list, firstSample);
    (*source)->AddRef();
    return S_OK;
  }
  IHeap *EventHeap() override { return m_heap ? m_heap : &StdHeap::Instance(); }
  bool IsSampling() const override { return m_sampling; }
  LONG TickCount() const override { return m_ticks.load(); }
  EnumRate ChannelRate() const override { return m_rate; }
  IUnknown *StorageOwner() override { return this; }

  void SetTicks(LONG ticks) { m_ticks = ticks; }
  void SetSampling(bool on) { m_sampling = on; }
  void SetHeap(IHeap *heap) { m_heap = heap; }

 private:
  ~FakeEventChannel() = default;
  // Starts at one, the creator's reference, which ChannelPtr gives back through Release; the
  // private destructor rules out a plain delete.
  std::atomic<ULONG> m_ref{1};
  std::shared_ptr<EventList> m_list;
  std::atomic<LONG> m_ticks;
  EnumRate m_rate;
  std::atomic<bool> m_sampling{false};
  // Not owned, so the heap must outlive its use here; null selects the standard heap.
  IHeap *m_heap = nullptr;
};

struct ChannelDeleter {
  void operator()(FakeEventChannel *c) const { c->Release(); }
};
using ChannelPtr = std::unique_ptr<FakeEventChannel, ChannelDeleter>;

inline ChannelPtr MakeChannel(std::shared_ptr<EventList> list, LONG ticks,
                              EnumRate rate = {1, 1, 0.0}) {
  return ChannelPtr(new FakeEventChannel(std::move(list), ticks, rate));
}

// Reads every record of an event enumerator (positions and values).
inline std::vector<Event> ReadAll(IEnumEventEx *e, LONG end = kEndPosition, ULONG room = 7) {
  DWORD size = 0;
  e->GetEventSize(&size);
  std::vector<BYTE> buffer(size_t(size) * room);
  std::vector<Event> out;
  // The bound ends the loop even if an enumerator keeps delivering without advancing.
  for (int guard = 0; guard < 1000000; ++guard) {
    LONG count = 0, reached = 0;
    HRESULT hr = e->Next(ULONG(buffer.size()), end, buffer.data(), &count, &reached);
    for (LONG i = 0; i < count; ++i) {
      Event ev;
      std::memcpy(&ev.position, &buffer[size_t(i) * size], 4);
      std::memcpy(&ev.fraction, &buffer[size_t(i) * size + 4], 4);
      std::memcpy(&ev.value, &buffer[size_t(i) * size + 8], 8);
      out.push_back(ev);
    }
    // Tested after the copy, so records that come with a result other than S_OK are kept.
    if (hr != S_OK || count == 0) break;
  }
  return out;
}

}  // namespace eventtest

// The event pixel enumerator (low, high and mean per column) over 10^6 events of 24 bytes
// into 1920 columns, against a plain scan of the same event records in the same run that
// computes the same extremes (each column joined to the event before it). Target: ratio
// within 2. The storage is loaded before timing; both sides read block memory only.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cfloat>
#include <random>
#include <vector>

#include "bench/paired.h"
#include "data/enums/eventenum.h"
#include "storage/heap.h"

namespace {

// Channel hands out a Source over its event list, and the storage policy it derives from holds
// those events in blocks. Loaded steps through the blocks once and keeps their record pointers and
// locks. The benchmark then times the event enumerator on the channel against a loop over those
// pointers, and the check wants equal lows and highs in each column; means are not compared.
constexpr LONG kColumns = 1920;
constexpr LONG kTicksPerColumn = 52000;
constexpr LONG kTicks = kColumns * kTicksPerColumn;
constexpr int kEvents = 1000000;

struct Record {
  LONG position;
  float fraction;
  double value;
  LONG extra[2];
};
// The baseline loop has the stride of 24 written out, while GetEventSize reports sizeof(Record),
// so the two must agree.
static_assert(sizeof(Record) == 24);

// The events of the calculation, delivered from a position up to an end.
class Source final : public IEnumEventEx {
 public:
  // Starts with no references, so whoever creates it must AddRef. The event list is borrowed: it
  // has to outlive the source and stay unchanged.
  Source(const std::vector<Record> &events, LONG from) : m_events(events) { Seek(0, from, 0, 0); }
  STDMETHODIMP QueryInterface(REFIID, void **object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_ref; }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG left = --m_ref;
    if (!left) delete this;
    return left;
  }
  // The capacity is in bytes and the end is exclusive; 100 bytes take at most four records.
  // Whether space, end or the list stops the loop, reached gives the position of the first event
  // not delivered, or kEndPosition when none is left.
  STDMETHODIMP Next(ULONG capacity, LONG end, void *buffer, LONG *count, LONG *reached) override {
    auto *out = static_cast<Record *>(buffer);
    LONG n = 0;
    while (m_at < m_events.size() && ULONG(n + 1) * sizeof(Record) <= capacity &&
           m_events[m_at].position < end)
      out[n++] = m_events[m_at++];
    *count = n;
    *reached = m_at < m_events.size() ? m_events[m_at].position : ZELData::kEndPosition;
    return S_OK;
  }
  STDMETHODIMP Seek(LONG, LONG from, LONG, LONG) override {
    // Finds the first event at or after from, which relies on positions in ascending order. Beyond
    // the last event m_at equals the list's size, and Next and GetPosition then report
    // kEndPosition.
    m_at = size_t(std::lower_bound(m_events.begin(), m_events.end(), from,
                                   [](const Record &r, LONG p) { return r.position < p; }) -
                  m_events.begin());
    return S_OK;
  }
  STDMETHODIMP GetPosition(LONG *position) override {
    *position = m_at < m_events.size() ? m_events[m_at].position : ZELData::kEndPosition;
    return S_OK;
  }
  STDMETHODIMP Skip(LONG, LONG *) override { return E_NOTIMPL; }
  STDMETHODIMP Clone(IEnumEventEx **) override { return E_NOTIMPL; }
  STDMETHODIMP GetEventSize(DWORD *size) override {
    *size = sizeof(Record);
    return S_OK;
  }
  STDMETHODIMP GetEventTag(DWORD *tag) override {
    *tag = 0;
    return S_OK;
  }
  STDMETHODIMP Reserved() override { return E_NOTIMPL; }
  STDMETHODIMP GetRate(EnumRate *) override { return E_NOTIMPL; }

 private:
  ULONG m_ref = 0;
  const std::vector<Record> &m_events;
  size_t m_at = 0;
};

class Channel final : public ZELData::SlotStoragePolicy, public IUnknown {
 public:
  STDMETHODIMP QueryInterface(REFIID, void **object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }  // lives as long as the program
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  LONG ChannelNumber() const override { return 0; }
  HRESULT OpenEventSource(LONG firstSample, IEnumEventEx **source) override {
    *source = new Source(events, firstSample);
    (*source)->AddRef();
    return S_OK;
  }
  IHeap *EventHeap() override { return &StdHeap::Instance(); }
  bool IsSampling() const override { return false; }
  LONG TickCount() const override { return kTicks; }
  EnumRate ChannelRate() const override { return {1, 1, 0.0}; }
  IUnknown *StorageOwner() override { return this; }
  std::vector<Record> events;
};

struct Events {
  Channel *channel = new Channel;
  std::vector<std::pair<const BYTE *, DWORD>> blocks;  // records and count, in order
  std::vector<ZELData::EventHit> held;                 // keeps the blocks locked
};

const Events &Loaded() {
  static Events *events = [] {
    auto *e = new Events;
    std::mt19937 rng(45);
    // Events lie 99.84 ticks apart and the jitter adds at most 49, so positions still rise
    // strictly and the last stays below kTicks, inside column 1919. Each column gets about 520
    // events, so none is empty. The product nears 10^14 and needs 64 bits.
    for (int i = 0; i < kEvents; ++i)
      e->channel->events.push_back(Record{LONG((LONGLONG(i) * kTicks) / kEvents + LONG(rng() % 50)),
                                          0.0f,
                                          double(rng() % 10000),
                                          {0, 0}});
    ZELData::EventHit hit;
    e->channel->FindEvent(0, ZELData::kEndPosition, false, &hit);
    while (hit.block) {
      e->blocks.emplace_back(hit.block->Records(), hit.block->EventCount());
      // StepBlock moves hit on, so a copy has to hold this block; the record pointer stored above
      // depends on it.
      ZELData::EventHit keep;
      keep.CopyFrom(hit);
      e->held.push_back(std::move(keep));
      if (e->channel->StepBlock(&hit, false) != S_OK) break;
    }
    return e;
  }();
  return *events;
}

void BM_EventPixels(benchmark::State &state) {
  const Events &events = Loaded();
  std::vector<TripleFloat> pixels(kColumns);
  std::vector<float> low(kColumns), high(kColumns);
  ULONG delivered = 0;
  qvbench::Paired(
      state,
      [&] {
        const LONGLONG tpp[2] = {kTicksPerColumn, 1};
        IEnumTripleFloatPixEx *e = nullptr;
        ZELData::CreateEventMinMaxPixEnum(events.channel, tpp, 0, kColumns, nullptr, false, &e);
        e->Next(kColumns, pixels.data(), &delivered);
        e->Release();
      },
      [&] {
        // The loop only narrows these by comparison, so they must be reset for each run.
        std::fill(low.begin(), low.end(), FLT_MAX);
        std::fill(high.begin(), high.end(), -FLT_MAX);
        // False until the first event, which has no predecessor and is joined to itself. After
        // that previous carries over column and block edges: if one column ends on 5 and the next
        // holds only a 9, that next column has low 5 and high 9.
        bool any = false;
        double previous = 0;
        for (auto [records, n] : events.blocks) {
          for (DWORD i = 0; i < n; ++i) {
            const BYTE *r = records + size_t(i) * 24;
            const LONG column = ZELData::EventPosition(r) / kTicksPerColumn;
            const double v = ZELData::EventValue(r);
            float &lo = low[size_t(column)];
            float &hi = high[size_t(column)];
            lo = std::min(lo, float(std::min(v, any ? previous : v)));
            hi = std::max(hi, float(std::max(v, any ? previous : v)));
            previous = v;
            any = true;
          }
        }
        benchmark::DoNotOptimize(low.data());
      },
      [&]() -> const char * {
        if (delivered != ULONG(kColumns)) return "too few pixels";
        // The values are whole numbers below 10000, which float holds exactly, so the extremes can
        // be compared without a tolerance.
        for (LONG c = 0; c < kColumns; ++c)
          if (pixels[size_t(c)].low != low[size_t(c)] || pixels[size_t(c)].high != high[size_t(c)])
            return "extremes differ";
        return nullptr;
      });
  state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_EventPixels)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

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
#include "data/enums/tests/event_fixtures.h"

namespace {

constexpr LONG kColumns = 1920;
constexpr LONG kTicksPerColumn = 52000;
constexpr LONG kTicks = kColumns * kTicksPerColumn;
constexpr int kEvents = 1000000;

struct Events {
  eventtest::ChannelPtr channel;
  std::vector<std::pair<const BYTE *, DWORD>> blocks;  // records and count, in order
  std::vector<ZELData::EventHit> held;                 // keeps the blocks locked
};

const Events &Loaded() {
  static Events *events = [] {
    auto *e = new Events;
    auto list = std::make_shared<eventtest::EventList>();
    list->eventSize = 24;
    std::mt19937 rng(45);
    for (int i = 0; i < kEvents; ++i)
      list->Add(LONG((LONGLONG(i) * kTicks) / kEvents + LONG(rng() % 50)), double(rng() % 10000));
    e->channel = eventtest::MakeChannel(list, kTicks);
    ZELData::EventHit hit;
    e->channel->FindEvent(0, ZELData::kEndPosition, false, &hit);
    while (hit.block) {
      e->blocks.emplace_back(hit.block->Records(), hit.block->EventCount());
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
        ZELData::CreateEventMinMaxPixEnum(events.channel.get(), tpp, 0, kColumns, nullptr, false,
                                          &e);
        e->Next(kColumns, pixels.data(), &delivered);
        e->Release();
      },
      [&] {
        std::fill(low.begin(), low.end(), FLT_MAX);
        std::fill(high.begin(), high.end(), -FLT_MAX);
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
        for (LONG c = 0; c < kColumns; ++c)
          if (pixels[size_t(c)].low != low[size_t(c)] || pixels[size_t(c)].high != high[size_t(c)])
            return "extremes differ";
        return nullptr;
      });
  state.SetItemsProcessed(state.iterations() * kEvents);
}
BENCHMARK(BM_EventPixels)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

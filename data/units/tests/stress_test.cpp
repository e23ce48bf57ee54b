// Threads create, copy, change and release equal and unequal conversions at once.
#include <random>
#include <thread>

#include "data/units/tests/units_fixtures.h"

using namespace unitstest;

namespace {

// Eight threads work on their own handles but meet in the shared cache, since five scales with the
// user part on or off give at most ten definitions. Random steps bind, copy, change, drop and
// convert. Afterwards the cache must be back at its starting size, and a last round checks one
// entry per definition.
TEST(UnitsStress, ThreadsShareAndChangeConversions) {
  // Definitions are built before the threads start so that string loading is not raced.
  PinnedLocale locale("en_US");
  Conv warm = Default();
  size_t atRest = UnitConvert::ClassObject::CachedCount();
  constexpr int kThreads = 8, kRounds = 3000, kKinds = 5;
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t, &wrong] {
      // Fixed seeds repeat each thread's steps from run to run, though not how the threads
      // interleave.
      std::mt19937 rng(unsigned(t) * 7919u + 1);
      std::vector<UnitConvHandle> held(16);
      for (int i = 0; i < kRounds; ++i) {
        UnitConvHandle &h = held[rng() % held.size()];
        int kind = int(rng() % kKinds);
        switch (rng() % 5) {
          case 0: {
            UnitScaleInfo s = {1.0 + kind, 0, 100, -100, 2, 1, 0};
            UnitConvHandle::Bind(h, s, String(u"V"), nullptr, String());
            break;
          }
          case 1:
            h = held[rng() % held.size()];
            break;
          case 2:
            if (!h.IsEmpty()) {
              IUnitsConversion *p = h.Get();
              // The change consumes a reference while h keeps its own, so the count is at least 2
              // and a copy is made.
              p->AddRef();
              Class().SetUserEnabled(0, INT16(rng() % 2 ? -1 : 0), &p);
              h.Adopt(p);
            }
            break;
          case 3:
            h = UnitConvHandle();
            break;
          case 4:
            if (!h.IsEmpty()) {
              double v = 0;
              h->Convert(kUnitsConvBaseOnly, 1, &v);
              // With offset 0, converting 1 gives the scale exactly; another result would mean
              // that the object changed under its holder.
              if (v != h.Data().base.scale) ++wrong;
            }
            break;
        }
      }
    });
  for (auto &th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
  // Each thread's handles died with it, so no entry may remain.
  EXPECT_EQ(UnitConvert::ClassObject::CachedCount(), atRest);

  // Held at rest: one cached object per distinct definition.
  std::vector<UnitConvHandle> held;
  for (int i = 0; i < 40; ++i) {
    UnitConvHandle h;
    UnitScaleInfo s = {1.0 + i % 4, 0, 100, -100, 2, 1, 0};
    UnitConvHandle::Bind(h, s, String(u"V"), nullptr, String());
    held.push_back(h);
  }
  // i % 4 gives the scales 1 to 4, hence four entries for forty handles.
  EXPECT_EQ(UnitConvert::ClassObject::CachedCount(), atRest + 4);
}

}  // namespace

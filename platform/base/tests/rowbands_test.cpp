#include "platform/base/rowbands.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace {

struct Calls {
  std::mutex lock;
  std::vector<int> hits;  // per row, how many calls covered it
  int calls = 0;
  bool elsewhere = false;  // a call ran on another thread
};

void Cover(Calls &c, int first, int end, int64_t width) {
  c.hits.assign(size_t(end > first ? end : first) + 1, 0);
  const std::thread::id self = std::this_thread::get_id();
  qv::ForRowBands(first, end, width, [&](int begin, int stop) {
    std::lock_guard<std::mutex> hold(c.lock);
    ++c.calls;
    c.elsewhere |= std::this_thread::get_id() != self;
    for (int y = begin; y < stop; ++y) ++c.hits[size_t(y)];
  });
}

TEST(RowBands, EveryRowOnceWhateverTheSplit) {
  struct Case {
    int first, end;
    int64_t width;
    bool split;  // more than one call
  } cases[] = {
      {0, 1, 1 << 24, false},  // one row however wide
      {3, 10, 100, false},     // too few pixels to split
      {5, 1100, 1936, true},   // a window's rows
      {0, 4000, 0, false},     // no width: one pixel a row
      {0, 300000, 1, true},
  };
  for (const Case &k : cases) {
    Calls c;
    Cover(c, k.first, k.end, k.width);
    for (int y = 0; y < int(c.hits.size()); ++y)
      ASSERT_EQ(c.hits[size_t(y)], y >= k.first && y < k.end ? 1 : 0) << k.end << " row " << y;
    EXPECT_EQ(c.calls > 1, k.split) << k.end;
    if (!k.split) EXPECT_FALSE(c.elsewhere);
  }
}

TEST(RowBands, NoRowsNoCall) {
  int calls = 0;
  qv::ForRowBands(7, 7, 1000, [&](int, int) { ++calls; });
  qv::ForRowBands(9, 2, 1000, [&](int, int) { ++calls; });
  EXPECT_EQ(calls, 0);
}

}  // namespace

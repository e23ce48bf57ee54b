// Units runs read from hand-built streams.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "data/recording/unitsruns.h"
#include "storage/tests/memory_streams.h"

namespace {

using namespace memstreams;

struct Read {
  explicit Read(const Bytes &bytes, UnitsRunArray &runs)
      : in(new std::stringbuf(std::string(bytes.begin(), bytes.end()),
                              std::ios::in | std::ios::binary),
           true) {
    try {
      ReadUnitsRuns(in, runs);
    } catch (const XZEL &e) {
      code = e.GetCode();
    }
  }
  ZEL::BinIStream in;
  HRESULT code = S_OK;
};

std::vector<DWORD> Values(const UnitsRunArray &runs) {
  std::vector<DWORD> v;
  for (const UnitsRun &r : runs) v.push_back(r.value);
  return v;
}

TEST(UnitsRuns, ReadsEachRunsConversionAndValue) {
  UnitConvHandle standard;
  UnitConvHandle::InitDefault(standard);
  UnitsRunArray runs;
  runs.Add(UnitsRun());
  Read r(Words({2, 0xFFFFFFFE, 0, 5, 0, 0xFFFFFFFF}), runs);
  EXPECT_EQ(r.code, S_OK);
  EXPECT_TRUE(r.in.Good());
  EXPECT_EQ(Values(runs), (std::vector<DWORD>{5, 0xFFFFFFFF}));
  for (const UnitsRun &run : runs) EXPECT_EQ(run.units.Get(), standard.Get());
}

TEST(UnitsRuns, BadAndShortStreams) {
  const struct {
    const char *what;
    Bytes bytes;
    HRESULT code;
    std::vector<DWORD> after;
  } cases[] = {
      {"pair not cancelling", Words({2, 0xFFFFFFFD, 0, 5}), HRESULT(0xA0048203), {9}},
      {"count far above the bytes", Words({0x7FFFFFFF, 0x80000001, 0, 5}), S_OK, {5, 0}},
      {"value cut short", Words({1, 0xFFFFFFFF, 0}), S_OK, {0}},
      {"empty", Words({0, 0}), S_OK, {}},
  };
  for (const auto &c : cases) {
    UnitsRunArray runs;
    UnitsRun kept;
    kept.value = 9;
    runs.Add(kept);
    Read r(c.bytes, runs);
    EXPECT_EQ(r.code, c.code) << c.what;
    EXPECT_EQ(Values(runs), c.after) << c.what;
  }
}

}  // namespace

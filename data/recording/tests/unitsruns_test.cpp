// Units runs read from hand-built streams.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "data/recording/unitsruns.h"
#include "data/testing/data_fixtures.h"
#include "storage/testing/memory_streams.h"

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

// ---- Applying runs to the channels of a data object

UnitConvHandle Scaled(double scale) {
  UnitScaleInfo base = {scale, 0, 100, -100, 2, 1, 0};
  UnitConvHandle units;
  UnitConvHandle::Bind(units, base, ZEL::String(u"V"), nullptr, ZEL::String());
  return units;
}

IUnitsConversion *UnitsAt(ZELData::TrevoMemData *data, DWORD record) {
  ZELData::RecordChannelBase *c = data->GetRecordChannel(ZELData::kSampledKind, record, 0);
  UnitConvHandle h;
  if (c) c->GetUnitsConversion(0, &h);
  return h.Get();
}

// A watcher that keeps the channel changes it is told.
class UnitsWatcher final : public datatest::SinkWith<IZELAspectData> {
 public:
  STDMETHODIMP OnDataChanged(ULONGLONG, ULONGLONG, DWORD, DWORD) override { return S_OK; }
  STDMETHODIMP OnRecordsChanged(IUnknown *, DWORD, DWORD) override { return S_OK; }
  STDMETHODIMP OnChannelRecalculated(IUnknown *, DWORD flags, ULONGLONG channelId, DWORD,
                                     ULONGLONG start, ULONGLONG end, DWORD, DWORD) override {
    told.push_back({flags, channelId, start, end});
    return S_OK;
  }
  struct Told {
    DWORD flags;
    ULONGLONG channel, start, end;
  };
  std::vector<Told> told;
};

TEST(UnitsRuns, RunsApplyInOrderWithTheirUndoList) {
  datatest::Data d(datatest::Lengths{{10}, {20}, {30}, {40}});
  const UnitConvHandle a = Scaled(2), b = Scaled(3);
  CComPtr<UnitsWatcher> watcher;
  watcher.Attach(new UnitsWatcher);
  ASSERT_EQ(d.Rd()->AddDataSink(0, static_cast<IOnlineDataSink *>(watcher.p)), S_OK);
  IUnitsConversion *before = UnitsAt(d.data, 0);

  // a from record 1, b from record 3 (the runs start in force with a).
  UnitsRunArray runs, undo;
  runs.Add(UnitsRun{a, 1});
  runs.Add(UnitsRun{b, 3});
  EXPECT_FALSE(d.data->ApplyUnitsRuns(runs, ZELData::kSampledKind * (1ull << 32), 1, 2, &undo));
  EXPECT_EQ(UnitsAt(d.data, 0), before);
  EXPECT_EQ(UnitsAt(d.data, 1), a.Get());
  EXPECT_EQ(UnitsAt(d.data, 2), a.Get());
  EXPECT_EQ(UnitsAt(d.data, 3), before);
  // One undo run for the two records of the same conversion.
  ASSERT_EQ(undo.GetCount(), 1u);
  EXPECT_EQ(undo[0].units.Get(), before);
  EXPECT_EQ(undo[0].value, 1u);
  // The first blocks mark where the units change: into record 1 and back at record 3.
  ZEL::Bitset mask;
  std::vector<bool> marked;
  for (DWORD block = 1; block < 4; ++block)
    marked.push_back(d.Td()->QueryChangedUnitsMask(0, block, &mask) == S_OK && mask.GetBit(0));
  EXPECT_EQ(marked, (std::vector<bool>{true, false, true}));
  ASSERT_EQ(watcher->told.size(), 1u);
  EXPECT_EQ(watcher->told[0].flags, 0x10000000u);
  EXPECT_EQ(watcher->told[0].start, ZELData::DataPosition(1, 0));
  EXPECT_EQ(watcher->told[0].end, ZELData::DataPosition(3, 30));

  // To the end and the default record: the last run in force becomes the data's units.
  EXPECT_TRUE(d.data->ApplyUnitsRuns(runs, 1ull << 32, 0, ZELData::kDefaultRecord, &undo));
  EXPECT_EQ(UnitsAt(d.data, 0), a.Get());
  EXPECT_EQ(UnitsAt(d.data, 3), b.Get());
  EXPECT_EQ(d.data->ChannelUnits()[0].Get(), b.Get());
  std::vector<DWORD> values;
  for (const UnitsRun &run : undo) values.push_back(run.value);
  EXPECT_EQ(values, (std::vector<DWORD>{0, 1, 3}));

  // The undo list puts back what the second application replaced.
  UnitsRunArray again;
  d.data->ApplyUnitsRuns(undo, 1ull << 32, 0, 3, &again);
  const IUnitsConversion *restored[] = {before, a.Get(), a.Get(), before};
  for (DWORD r = 0; r < 4; ++r) EXPECT_EQ(UnitsAt(d.data, r), restored[r]) << r;

  // The service: one run from the first record; S_OK when the data's units changed.
  EXPECT_EQ(d.data->ApplyChannelUnits(a.Get(), 1ull << 32, 2, 3), S_OK);
  EXPECT_EQ(d.data->ApplyChannelUnits(b.Get(), 1ull << 32, 0, 1), S_FALSE);
  EXPECT_EQ(UnitsAt(d.data, 1), b.Get());
  EXPECT_EQ(UnitsAt(d.data, 2), a.Get());
  EXPECT_EQ(d.data->ApplyChannelUnits(nullptr, 1ull << 32, 0, 1), E_POINTER);
  d.Rd()->RemoveDataSink(0, static_cast<IOnlineDataSink *>(watcher.p));
}

}  // namespace

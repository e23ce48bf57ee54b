// Sub-ranges of a data object: the copied range, its limits, and a save that loads back as
// the range it was made from.
#include "data/recording/subrange.h"

#include <gtest/gtest.h>

#include <vector>

#include "data/testing/calc_fixtures.h"
#include "data/testing/data_fixtures.h"
#include "platform/com/objbase.h"
#include "storage/testing/storage_bytes.h"

namespace {

using storagetest::MemoryStorage;
using namespace ZELData;
using datatest::Data;
using datatest::Lengths;

class NoCalc final : public calctest::OffLineDataBase<> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    // Answering just these two identities keeps the fake honest: a caller that asks for a richer
    // calculation interface gets a refusal and a null pointer.
    if (iid != IID_IUnknown && iid != IID_IOffLineData) {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    *out = static_cast<IOffLineData *>(this);
    // The pointer handed out carries its own reference, which the caller must release.
    AddRef();
    return S_OK;
  }
};

// Makes the range through the data object's own GetSubRange and then asks the result for its range
// interface. The return is null if either step fails, so callers assert on it before use.
CComPtr<ITrevoDataSubRange> SubRangeOf(TrevoMemData *data, ULONGLONG start, ULONGLONG end) {
  CComPtr<IUnknown> made;
  EXPECT_EQ(data->GetSubRange(0, start, end, &made.p), S_OK);
  CComPtr<ITrevoDataSubRange> range;
  if (made) made->QueryInterface(IID_ITrevoDataSubRange, reinterpret_cast<void **>(&range.p));
  return range;
}

std::vector<LONG> LengthsOf(IRecordData *data) {
  std::vector<LONG> out;
  DWORD n = 0;
  data->GetNumRecords(0, &n);
  for (DWORD r = 0; r < n; ++r) {
    LONG length = 0;
    data->GetRecordLength(0, r, &length);
    out.push_back(length);
  }
  return out;
}

TEST(SubRange, SavedRangeLoadsBackAsTheRangeItWasMadeFrom) {
  // Record 0 has 1000 ticks in blocks of 600 and 400, so a start at tick 700 falls inside its
  // second block. The copy takes 1000 - 700 = 300 ticks of record 0 and the first 300 of record 1.
  Data d(Lengths{{600, 400}, {1000}, {500}});
  d.data->SetChannelCount(1);
  CComPtr<ITrevoDataSubRange> range =
      SubRangeOf(d.data, DataPosition(0, 700), DataPosition(1, 300));
  ASSERT_TRUE(range);
  // Both begin with values other than the expected ones, so a getter that writes nothing is
  // noticed.
  ULONGLONG start = 1, end = 0;
  range->GetStart(&start);
  range->GetEnd(&end);
  // Limits are relative to the copy: its first tick is source tick 700, so the start is 0.
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(end, DataPosition(1, 300));
  SubRangeExtra extra;
  extra.words[0] = 0;
  range->GetExtra(&extra);
  EXPECT_EQ(extra.words[0], VEKIds::DataSpaceRecords);

  CComPtr<IRecordData> copy;
  EXPECT_EQ(range->GetData(&copy.p), S_OK);
  EXPECT_EQ(range->GetData(nullptr), S_OK);
  ASSERT_TRUE(copy);
  EXPECT_EQ(LengthsOf(copy), (std::vector<LONG>{300, 300}));

  CComPtr<IStorage> storage = MemoryStorage();
  ASSERT_EQ(range->Save(0, storage), S_OK);
  auto *loaded = new TrevoMemData();
  ASSERT_EQ(loaded->Load(storage), S_OK);
  EXPECT_EQ(LengthsOf(loaded), (std::vector<LONG>{300, 300}));
  EXPECT_EQ(loaded->ChannelCount(), 1);
  // The loaded record still knows how far into the source record it began.
  EXPECT_EQ(loaded->RecordAt(0)->startOffset, 700);
  EXPECT_EQ(loaded->RecordAt(1)->startTime[0], 100.0);
  double value = 0;
  EXPECT_TRUE(SUCCEEDED(static_cast<IRecordData *>(loaded)->GetValueAt(
      kSampledKind, DataPosition(1, 299), 0, nullptr, &value)));
  EXPECT_EQ(value, 1.5);
  // The object is held by a raw pointer, so the reference from new is dropped by hand.
  loaded->Release();
}

TEST(SubRange, WithCalculationsWholeRecordsAreCopiedAndLimited) {
  Data d(Lengths{{1000}, {1000}, {1000}});
  CComPtr<IOffLineData> calc;
  calc.Attach(new NoCalc);
  d.data->SetCalculation(false, 1, calc);
  CComPtr<ITrevoDataSubRange> range =
      SubRangeOf(d.data, DataPosition(1, 100), DataPosition(2, 200));
  ASSERT_TRUE(range);
  CComPtr<IRecordData> copy;
  range->GetData(&copy.p);
  // Cutting to the range would give 900 and 200 ticks; with a calculation set, records 1 and 2 are
  // copied whole.
  EXPECT_EQ(LengthsOf(copy), (std::vector<LONG>{1000, 1000}));
  ULONGLONG start = 0, end = 0;
  range->GetStart(&start);
  range->GetEnd(&end);
  // The limits carry the cut instead. Record numbers are counted from the copy's first record, so
  // (1, 100) becomes (0, 100) and (2, 200) becomes (1, 200).
  EXPECT_EQ(start, DataPosition(0, 100));
  EXPECT_EQ(end, DataPosition(1, 200));
}

TEST(SubRange, MissingRecordsAndSourcesWithoutServices) {
  Data d(Lengths{{100}});
  // A non-null start value shows that a failed call clears the pointer.
  IUnknown *out = reinterpret_cast<IUnknown *>(1);
  // Record 1 is the (absent) open record; record 5 does not exist.
  for (ULONGLONG end : {DataPosition(1, 0), DataPosition(5, 0)}) {
    EXPECT_EQ(d.data->GetSubRange(0, 0, end, &out), E_INVALIDARG);
    EXPECT_EQ(out, nullptr);
  }
  EXPECT_EQ(d.data->GetSubRange(0, 0, 0, nullptr), E_POINTER);

  // A copy of nothing: no data, no positions inside it, and nothing to save.
  CComPtr<ITrevoDataSubRange> bare;
  bare.Attach(new TrevoDataSubRange(nullptr, 0, 0, 0, nullptr));
  ULONGLONG end = 0;
  bare->GetEnd(&end);
  EXPECT_EQ(end, 0x7FFFFFFF7FFFFFFFull);
  IRecordData *data = reinterpret_cast<IRecordData *>(1);
  EXPECT_EQ(bare->GetData(&data), S_OK);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(bare->Save(0, MemoryStorage()), E_FAIL);

  SubRangeExtra given;
  given.words[1] = 7;
  CComPtr<ITrevoDataSubRange> marked;
  // Extra words passed to the constructor come back unchanged from GetExtra.
  marked.Attach(new TrevoDataSubRange(d.Rd(), 0, 0, DataPosition(0, 100), &given));
  SubRangeExtra back;
  marked->GetExtra(&back);
  EXPECT_EQ(back.words[1], 7u);
}

}  // namespace

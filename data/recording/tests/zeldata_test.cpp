// IZELData of the data object and the moves of data positions by time.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "data/recording/datapositions.h"
#include "platform/testing/kernel_env.h"
#include "data/testing/data_fixtures.h"
#include "data/testing/recording_builder.h"
#include "data/units/unitsconv.h"

namespace {

using namespace ZELData;
using datatest::Data;
using datatest::Lengths;

// QueryInterface hands back a reference that the returned smart pointer owns, so tests release
// nothing and may call through a temporary.
CComPtr<IZELData> ZelOf(const Data &d) {
  CComPtr<IZELData> zel;
  d.data->QueryInterface(IID_IZELData, reinterpret_cast<void **>(&zel));
  return zel;
}

// Gives the record channels 0 to count - 1, each with one block of the same number of samples. The
// value 2.5 is exact in float and in double, so tests may compare it for equality.
void PutCalculated(Record *record, DWORD count, DWORD samples) {
  for (DWORD i = 0; i < count; ++i) {
    CComPtr<RecordChannelBlockOwner> c;
    c.Attach(datatesting::ChannelOf({std::vector<float>(samples, 2.5f)}));
    record->PutChannel(kCalculatedKind, i, c);
  }
}

// The listed records get 2 and 4 calculated channels and the default record 6. The answer 4 shows
// that the largest count is taken, not the sum, and that the default record stays out of it.
TEST(ZelData, ChannelCountOfAKindIsTheLargestOverTheListedRecords) {
  Data d(Lengths{{100}, {100}});
  CComPtr<IZELData> zel = ZelOf(d);
  // The odd start value shows that the zero below is really written.
  DWORD n = 99;
  EXPECT_EQ(zel->GetNumChannels(kCalculatedKind, &n), S_OK);
  EXPECT_EQ(n, 0u);
  PutCalculated(d.data->RecordAt(0), 2, 10);
  PutCalculated(d.data->RecordAt(1), 4, 10);
  PutCalculated(&d.data->DefaultRecord(), 6, 10);
  EXPECT_EQ(zel->GetNumChannels(kCalculatedKind, &n), S_OK);
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(zel->GetNumChannels(kSampledKind, &n), S_OK);
  EXPECT_EQ(n, 1u);
  // The automatic flag asks the data's own count.
  LONG own = -1;
  d.Rd()->GetNumChannels(0, &own);
  EXPECT_EQ(zel->GetNumChannels(0x40000000 | kCalculatedKind, &n), S_OK);
  EXPECT_EQ(LONG(n), own);

  Data empty(Lengths{});
  EXPECT_EQ(ZelOf(empty)->GetNumChannels(kCalculatedKind, &n), S_OK);
  EXPECT_EQ(n, 0u);
}

TEST(ZelData, KindComesFromTheIdentifierAndFailuresMap) {
  Data d(Lengths{{100}});
  // 40 calculated samples against 100 sampled ones, so each count below tells which kind was read.
  PutCalculated(d.data->RecordAt(0), 1, 40);
  CComPtr<IZELData> zel = ZelOf(d);
  // An identifier holds the kind in its high 32 bits and the channel index in its low 32, so
  // sampled | 7 is sampled channel 7, which this record lacks.
  const ULONGLONG sampled = ULONGLONG(kSampledKind) << 32;
  const ULONGLONG calculated = ULONGLONG(kCalculatedKind) << 32;
  LONG n = 0;
  // The kind argument's low byte is replaced by the identifier's.
  EXPECT_EQ(zel->GetNumSamples(kSampledKind, calculated, 0, &n), S_OK);
  EXPECT_EQ(n, 40);
  EXPECT_EQ(zel->GetNumSamples(kCalculatedKind, sampled, 0, &n), S_OK);
  EXPECT_EQ(n, 100);
  DWORD format = 0x1234;
  EXPECT_EQ(zel->GetDataFormat(sampled, 0, &format), S_OK);
  EXPECT_EQ(format, kFormatFloat);
  // The marker has to survive: for a missing channel the call leaves the format unwritten.
  format = 0x1234;
  EXPECT_EQ(zel->GetDataFormat(sampled | 7, 0, &format), S_FALSE);
  EXPECT_EQ(format, 0x1234u);
  double value = 0;
  EXPECT_EQ(zel->GetValueAt(0, calculated, DataPosition(0, 3), nullptr, &value), S_OK);
  EXPECT_EQ(value, 2.5);

  // Without a channel the units definition is the identity with its defaults.
  UnitScaleInfo base{};
  UserScaleInfo user{};
  CComPtr<IZELString> baseUnit, userUnit;
  EXPECT_EQ(zel->GetUnitsDescription(0, sampled | 7, 0, &base, &baseUnit, &user, &userUnit),
            E_INVALIDARG);
  EXPECT_EQ(base.scale, 1.0);
  EXPECT_EQ(base.offset, 0.0);
  // The bit patterns of plus and minus infinity as floats, so the default range has no limits.
  EXPECT_EQ(std::bit_cast<uint32_t>(base.rangeMax), 0x7F800000u);
  EXPECT_EQ(std::bit_cast<uint32_t>(base.rangeMin), 0xFF800000u);
  EXPECT_EQ(base.decimals, 2);
  EXPECT_EQ(base.prefixIndex, 1);
  EXPECT_EQ(base.unitFlag, 0);
  EXPECT_EQ(user.gain, 1.0);
  EXPECT_EQ(user.offset, 0.0);
  EXPECT_EQ(user.decimals, 2);
  EXPECT_EQ(user.prefixIndex, 1);
  EXPECT_EQ(user.unitFlag, 0);
  EXPECT_EQ(user.enabled, 0);
  EXPECT_EQ(baseUnit.p, nullptr);
  EXPECT_EQ(userUnit.p, nullptr);
}

TEST(ZelData, ErrorTextIsWrittenAsABootLogLine) {
  Data d(Lengths{});
  ZEL::String text;
  qv::testing::ScopedDebugCapture debug;
  // Standard error is captured too, to show that the line goes to the debug output and nowhere
  // else.
  testing::internal::CaptureStderr();
  EXPECT_EQ(ZelOf(d)->GetErrorText(E_OUTOFMEMORY, 0, &text), S_OK);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  const std::string log = debug.Text();
  EXPECT_FALSE(text.IsEmpty());
  EXPECT_EQ(log, "ZELBOOTLOG: XZEL: " + text.ToUtf8() + "\n");
}

// Records of 1000, 500 and 800 ticks of 1 ms.
struct Move {
  ULONGLONG from;
  double seconds;
  HRESULT hr;
  ULONGLONG to;
  // Expected in both the stopped and the edge flag; -1 stands for true.
  SHORT flags;
};

TEST(DataPositions, OffsetByTimeJoinsRecordsAndStopsAtBothEnds) {
  Data d(Lengths{{1000}, {500}, {800}});
  // In the first move 0.2 s is 200 ticks: 100 finish record 0 and 100 lead into record 1. In the
  // second, 300 ticks back use up the 100 of record 1 and end 200 before tick 1000 of record 0.
  const Move moves[] = {
      {DataPosition(0, 900), 0.2, S_OK, DataPosition(1, 100), 0},
      {DataPosition(1, 100), -0.3, S_OK, DataPosition(0, 800), 0},
      {DataPosition(0, 0), 10.0, S_FALSE, DataPosition(2, 800), -1},
      {DataPosition(1, 100), -5.0, S_FALSE, DataPosition(0, 0), -1},
      {DataPosition(2, 800), 0.001, S_FALSE, DataPosition(2, 800), -1},
      // 0.4 ticks round to none.
      {DataPosition(1, 250), 0.0004, S_OK, DataPosition(1, 250), 0},
      {DataPosition(1, 250), -0.0004, S_OK, DataPosition(1, 250), 0},
      {DataPosition(1, 250), 0.0006, S_OK, DataPosition(1, 251), 0},
      // A record past the list is refused on the first pass, the position unchanged.
      {DataPosition(3, 0), 1.0, E_FAIL, DataPosition(3, 0), 0},
      {DataPosition(0x80000000u, 0), 1.0, E_FAIL, DataPosition(0x80000000u, 0), 0},
  };
  for (const Move &m : moves) {
    ULONGLONG at = m.from;
    // 7 is neither 0 nor -1, so the checks show that both flags are written even when the move is
    // refused.
    SHORT stopped = 7, edge = 7;
    EXPECT_EQ(OffsetPositionByTime(d.Rd(), 0, m.seconds, &at, &stopped, &edge), m.hr)
        << std::hex << m.from << " " << m.seconds;
    EXPECT_EQ(at, m.to) << std::hex << m.from << " " << m.seconds;
    EXPECT_EQ(stopped, m.flags);
    EXPECT_EQ(edge, m.flags);
  }
}

TEST(DataPositions, OffsetInRecordRefusesTinyIntervalsAndHugeSteps) {
  Data d(Lengths{{1000}, {10}});
  ULONGLONG at = DataPosition(0, 10);
  double moved = 1;
  EXPECT_EQ(OffsetPositionInRecord(d.Rd(), 0, 0.5, &moved, &at), S_OK);
  EXPECT_EQ(at, DataPosition(0, 510));
  EXPECT_DOUBLE_EQ(moved, 0.5);
  // 1000 ticks back from tick 510 stop at tick 0, and the distance reported is the 510 ticks
  // really moved.
  EXPECT_EQ(OffsetPositionInRecord(d.Rd(), 0, -1.0, &moved, &at), S_FALSE);
  EXPECT_EQ(at, DataPosition(0, 0));
  EXPECT_DOUBLE_EQ(moved, -0.51);
  // Reaching the end exactly while moving forward counts as a stop.
  EXPECT_EQ(OffsetPositionInRecord(d.Rd(), 0, 1.0, &moved, &at), S_FALSE);
  EXPECT_EQ(at, DataPosition(0, 1000));

  const ULONGLONG before = DataPosition(0, 10);
  at = before;
  // 3.0e6 s at 1 ms per tick is 3e9 ticks, more than a signed 32-bit tick can hold.
  EXPECT_EQ(OffsetPositionInRecord(d.Rd(), 0, 3.0e6, &moved, &at), E_INVALIDARG);
  EXPECT_EQ(at, before);
  EXPECT_EQ(moved, 0.0);
  EXPECT_EQ(OffsetPositionInRecord(d.Rd(), 0, NAN, &moved, &at), E_INVALIDARG);
  d.data->RecordAt(0)->tickInterval = Rational(1, 100000000);
  // The step asked for is a single tick here, so the interval of 1e-8 s is itself the reason for
  // the refusal.
  EXPECT_EQ(OffsetPositionInRecord(d.Rd(), 0, 1e-8, &moved, &at), E_INVALIDARG);
  EXPECT_EQ(at, before);
  // The data has records 0 and 1; record 2 is refused even for a move of no time.
  at = DataPosition(2, 0);
  EXPECT_EQ(OffsetPositionInRecord(d.Rd(), 0, 0.0, &moved, &at), E_INVALIDARG);
}

TEST(DataPositions, RecordExtent) {
  Data d(Lengths{{300}, {}});
  ULONGLONG start = 1, end = 1;
  GetRecordExtent(d.Rd(), 0, &start, &end);
  EXPECT_EQ(start, DataPosition(0, 0));
  EXPECT_EQ(end, DataPosition(0, 300));
  // A record without samples ends where it starts.
  GetRecordExtent(d.Rd(), 1, &start, &end);
  EXPECT_EQ(start, DataPosition(1, 0));
  EXPECT_EQ(end, start);
}

}  // namespace

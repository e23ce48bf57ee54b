// The cells of copied data: the time of a position, the text of a value cell and the units
// conversion of a channel.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <random>
#include <string>

#include "printing/clipboard/tests/counting_new.h"
#include "printing/clipboard/tests/recordings.h"
#include "printing/clipboard/valuetext.h"
#include "utility/text/stringstream.h"

namespace {

using namespace cliptest;

// A wide stream over a fixed buffer; the text is what was written into it.
class FixedBuf : public ZEL::WStreamBuf {
 public:
  // The put area spans the whole vector, which is not resized later, so the pointers stay valid.
  // No overflow handler is given, so characters beyond n fail instead of growing the buffer.
  explicit FixedBuf(size_t n) : m_buffer(n) { setp(m_buffer.data(), m_buffer.data() + n); }
  std::u16string Text() const { return std::u16string(pbase(), pptr()); }
  // Moves the write pointer back to the start; the old characters stay in memory but no longer
  // count as text.
  void Clear() { setp(m_buffer.data(), m_buffer.data() + m_buffer.size()); }

 private:
  std::vector<char16_t> m_buffer;
};

// The stream base is built before buf exists, so it starts with a null buffer and gets the real
// one in the body. That rdbuf call also clears the bad state a null buffer sets.
struct FixedStream : ZEL::WOStream {
  explicit FixedStream(size_t n = 4096) : ZEL::WOStream(nullptr), buf(n) {
    rdbuf(&buf);
    ZEL::ImbueWide(*this);
  }
  // Copies the text out and empties the buffer, so one stream can serve several comparisons.
  std::u16string Take() {
    std::u16string t = buf.Text();
    buf.Clear();
    return t;
  }
  FixedBuf buf;
};

// Formats a single value through a column of length one. The column reads from the address of v
// and is never advanced, so it must not outlive this call.
std::u16string Cell(float v, bool clip, const UnitConvHandle &units = UnitConvHandle()) {
  FixedStream out;
  TrevoClient::RecordPixIterWithChan column(&v, units);
  column.WriteValueText(out, clip);
  return out.Take();
}

// What the conversion's own value writer gives for the flag word of a cell.
std::u16string Reference(float v, const UnitConvData &units) {
  FixedStream out;
  units.FormatNumber(0x1002000, v, out, nullptr);
  return out.Take();
}

const UnitConvData &Default() { return UnitConvRep::GetDefaultPtr()->data; }

// ---------------------------------------------------------------------------------------
// The time of a position

TEST(PositionTime, DecimalPlacesFollowTheTickPeriod) {
  // In these cases the places are one more than the digits needed to reach the period: 1/1000 s
  // needs three and gets 4, 1/2 s needs one and gets 2, and periods of a second or longer get 1.
  const struct {
    ZELData::Rational period;
    LONG places;
  } cases[] = {{{1, 1000}, 4}, {{1, 100}, 3}, {{1, 2}, 2},
               {{1, 1}, 1},    {{10, 1}, 1},  {{1, 10000}, 5}};
  for (const auto &c : cases) {
    CComPtr<ZELData::TrevoMemData> data;
    data.Attach(MakeData({{{Ramp(10)}, c.period}}));
    ZEL::TimeHMS formatter;
    const ULONGLONG at = 3;
    const ULONG mode = ZEL::TimeHMS::kModeRecord;
    ASSERT_TRUE(SetupPositionTime(formatter, data, &at, &mode));
    EXPECT_EQ(formatter.decimals, c.places) << boost::rational_cast<double>(c.period);
    // Tick 3 counted from the record's start: 0.003 s at a period of 1/1000, 30 s at a period of
    // 10.
    EXPECT_DOUBLE_EQ(formatter.TotalSeconds(0), 3 * boost::rational_cast<double>(c.period));
  }
}

TEST(PositionTime, EachModeCountsFromItsOrigin) {
  // Record 0 starts at 100 s (its time-zero tick 0); record 1 at 200 s with its time-zero
  // tick at 5; offsets of one hour.
  CComPtr<ZELData::TrevoMemData> data;
  data.Attach(MakeData(
      {{{Ramp(10)}, {1, 1000}, 100.0, 3600.0, 0}, {{Ramp(10)}, {1, 1000}, 200.0, 3600.0, 5}}));
  const ULONG recordMode = ZEL::TimeHMS::kModeRecord, fileMode = ZEL::TimeHMS::kModeFile;
  const ULONG utcOfDay = ZEL::TimeHMS::kModeTimeOfDay | ZEL::TimeHMS::kUniversalTime;
  const ULONG localOfDay = ZEL::TimeHMS::kModeTimeOfDay;
  // Tick 7 of record 1 is two ticks after its time zero, so it lies at 200.002 s. Less the file's
  // start at 100 s that is 100.002; with the hour's offset added it is 3800.002. Tick 4 lies
  // before time zero and gives -0.001.
  const struct {
    ULONGLONG position;
    const ULONG *mode;
    double seconds;
    ULONG flags;
  } cases[] = {
      {ULONGLONG(1) << 32 | 5, &recordMode, 0.0, ZEL::TimeHMS::kElapsed},
      {ULONGLONG(1) << 32 | 4, &recordMode, -0.001, ZEL::TimeHMS::kElapsed},
      {0, &fileMode, 0.0, ZEL::TimeHMS::kElapsed},
      {ULONGLONG(1) << 32 | 7, &fileMode, 100.002, ZEL::TimeHMS::kElapsed},
      {ULONGLONG(1) << 32 | 7, &utcOfDay, 3800.002, 0},
  };
  for (const auto &c : cases) {
    ZEL::TimeHMS formatter;
    ASSERT_TRUE(SetupPositionTime(formatter, data, &c.position, c.mode));
    EXPECT_NEAR(formatter.TotalSeconds(0), c.seconds, 1e-9) << std::hex << c.position;
    // The time of day carries no elapsed flag; the record and file modes do.
    EXPECT_EQ(formatter.flags, c.flags);
    EXPECT_EQ(formatter.format, *c.mode);
  }
  // The local time of day leaves the offset out.
  ZEL::TimeHMS formatter;
  const ULONGLONG at = ULONGLONG(1) << 32 | 7;
  ASSERT_TRUE(SetupPositionTime(formatter, data, &at, &localOfDay));
  EXPECT_NEAR(formatter.TotalSeconds(0), 200.002, 1e-9);
}

TEST(PositionTime, TickZeroOfTheFirstRecordIsZeroWithOrWithoutAnOffset) {
  // NaN is the case without an offset. It must not leak into the sum, since a NaN result would
  // fail the exact comparison with 0.
  for (double offset : {double(NAN), 7200.0}) {
    CComPtr<ZELData::TrevoMemData> data;
    data.Attach(MakeData({{{Ramp(4)}, {1, 1000}, 50.0, offset, 0}}));
    ZEL::TimeHMS formatter;
    const ULONGLONG at = 0;
    const ULONG mode = ZEL::TimeHMS::kModeFile;
    ASSERT_TRUE(SetupPositionTime(formatter, data, &at, &mode));
    EXPECT_EQ(formatter.TotalSeconds(0), 0.0) << offset;
  }
}

TEST(PositionTime, ARecordTheDataLacksLeavesTheFormatterAsItWas) {
  CComPtr<ZELData::TrevoMemData> data;
  data.Attach(MakeData({{{Ramp(4)}}}));
  ZEL::TimeHMS formatter;
  // Values unlike a fresh formatter's, so that a reset to defaults would be noticed as well as a
  // partial set-up.
  formatter.format = 7;
  formatter.flags = 0x123;
  formatter.SetDecimalPlaces(2);
  formatter.Split(12.5);
  const ZEL::TimeHMS before = formatter;
  // Tick 0 of record 3, while the data has record 0 alone.
  const ULONGLONG at = ULONGLONG(3) << 32;
  const ULONG mode = ZEL::TimeHMS::kModeRecord;
  EXPECT_FALSE(SetupPositionTime(formatter, data, &at, &mode));
  EXPECT_EQ(formatter.format, before.format);
  EXPECT_EQ(formatter.flags, before.flags);
  EXPECT_EQ(formatter.decimals, before.decimals);
  EXPECT_EQ(formatter.TotalSeconds(0), before.TotalSeconds(0));
}

// ---------------------------------------------------------------------------------------
// Value cells

TEST(ValueCells, TextsInPlaceOfNumbersAndTheLimits) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The default conversion's limits are 32767 raw either way. The expected texts come from its own
  // writer, and the literal check at the end pins the upper one.
  const std::u16string upper = Reference(32767.0f, Default());
  const std::u16string lower = Reference(-32767.0f, Default());
  // Infinities and NaN keep their words whether or not clipping is on. A finite value at or past a
  // limit becomes NaN without clipping and the limit's text with it: -40000 reads as -32767 does,
  // while 32766.5 is still written as itself.
  const struct {
    float value;
    bool clip;
    std::u16string text;
  } cases[] = {
      {inf, false, u"Inf"},        {inf, true, u"Inf"},
      {-inf, false, u"-Inf"},      {-inf, true, u"-Inf"},
      {nan, false, u"NaN"},        {-nan, true, u"NaN"},
      {32767.0f, false, u"NaN"},   {32767.0f, true, upper},
      {-32767.0f, false, u"NaN"},  {-40000.0f, true, lower},
      {1e30f, true, upper},        {32766.5f, false, Reference(32766.5f, Default())},
      {0.0f, false, u"0"},         {32000.0f, true, u"10"},
      {1.0f, false, u"0.0003125"}, {-16000.0f, false, u"-5"},
  };
  for (const auto &c : cases) EXPECT_EQ(Cell(c.value, c.clip), c.text) << c.value << " " << c.clip;
  // Those are the default conversion's texts in volts (32000 raw is 10 V).
  EXPECT_EQ(upper, u"10.23969");
}

TEST(ValueCells, TheBytesAreUtf16AndNothingElse) {
  FixedStream out;
  const float values[] = {NAN, 1.0f, -std::numeric_limits<float>::infinity()};
  TrevoClient::RecordPixIterWithChan column(values, UnitConvHandle());
  // The test adds the tabs itself, as the column writes no separator.
  for (int i = 0; i < 3; ++i, column.Advance()) {
    column.WriteValueText(out, false);
    out.put(u'\t');
  }
  const std::u16string text = out.Take();
  const unsigned char expected[] = {'N', 0, 'a', 0, 'N', 0, '\t', 0,  //
                                    '0', 0, '.', 0, '0', 0, '0',  0, '0',  0,
                                    '3', 0, '1', 0, '2', 0, '5',  0, '\t', 0,  //
                                    '-', 0, 'I', 0, 'n', 0, 'f',  0, '\t', 0};
  // The length is asserted first so that memcmp cannot read past the text. The expected bytes have
  // the low byte of each character first.
  ASSERT_EQ(text.size() * 2, sizeof expected);
  EXPECT_EQ(std::memcmp(text.data(), expected, sizeof expected), 0);
  EXPECT_EQ(column.ReadPosition(), values + 3) << "only Advance moves the column";
}

TEST(ValueCells, NumbersAreTheConversionsOwnTextInTheShownUnits) {
  // User units with 10 decimals: 11 significant digits, which the stream keeps.
  UnitScaleInfo base{0.25, 0.0, 1000.0f, -1000.0f, 2, 1, 0};
  UserScaleInfo user{3.0, 0.5, 10, 1, 0, -1};
  UnitConvHandle units;
  UnitConvHandle::Bind(units, base, u"V", &user, u"N");
  // Without user units in force the loop would pass while checking base units alone.
  ASSERT_TRUE(units.Data().UserInForce(0x1002000));
  std::mt19937 random(7);
  std::uniform_real_distribution<float> magnitude(-30.0f, 30.0f);
  for (int i = 0; i < 2000; ++i) {
    // The exponent runs from -3 to 3, so sizes lie between 0.001 and 1000; even i gives a negative
    // value and odd i a positive one.
    const float v = std::copysign(std::pow(10.0f, magnitude(random) / 10.0f), float(i % 2) - 0.5f);
    for (const UnitConvHandle &h : {units, UnitConvHandle()}) {
      const UnitConvData &d = h.IsEmpty() ? Default() : h.Data();
      // Clipping would replace such a value by the limit's text, which the reference does not do.
      if (!d.InRange(v)) continue;
      ASSERT_EQ(Cell(v, true, h), Reference(v, d)) << v;
    }
  }
  FixedStream out;
  float v = 2.0f;
  // Set beforehand to show that the cell writer puts the stream back to general notation and sets
  // its own precision.
  out << std::fixed;
  TrevoClient::RecordPixIterWithChan(&v, units).WriteValueText(out, false);
  EXPECT_EQ(out.precision(), 11);
  EXPECT_EQ(out.flags() & std::ios_base::floatfield, std::ios_base::fmtflags(0));
}

// Values at rounding ties, next to them and at the edges of decades, in base units of 7 and
// 13 significant digits, against the conversion's own writer.
TEST(ValueCells, TiesAndDecadeEdgesRoundAsTheStreamDoes) {
  // Hand-picked ties, decade edges, very large and very small values and both zeros; the random
  // ones below are added to them.
  std::vector<float> values = {0.5f,       1.5f,          2.5f,       0.05f,      0.00015f,
                               1e-5f,      9.9999995e-5f, 1234567.5f, 1234568.5f, 999999.5f,
                               9999999.0f, 1e7f,          1e15f,      3e20f,      1e-30f,
                               123.456f,   -0.0f,         0.0f,       -2.5f,      65536.5f};
  std::mt19937 random(11);
  std::uniform_int_distribution<int> halves(-(1 << 24), 1 << 24);
  std::uniform_real_distribution<float> magnitude(-45.0f, 45.0f);
  for (int i = 0; i < 20000; ++i) {
    // From 2^23 upwards a float has no room for a half, so there the sum rounds to a whole number.
    const float half = float(halves(random)) + 0.5f;
    // Scales the tie by 10^-6 up to 10^2, which moves the rounding position through the digits.
    values.push_back(half * std::pow(10.0f, float(i % 9 - 6)));
    values.push_back(std::nextafter(half, 0.0f));
    // Exponents above about 38.5 overflow to infinity, which the range of 3e38 given below leaves
    // out.
    values.push_back(std::pow(10.0f, magnitude(random)));
  }
  // Two decimals give the 7 digits and twelve give the 13; the longer form also shows digits
  // beyond a float's own precision.
  for (const INT32 decimals : {2, 12}) {
    UnitScaleInfo base{1.0, 0.0, 3e38f, -3e38f, decimals, 1, 0};
    UnitConvHandle units;
    UnitConvHandle::Bind(units, base, u"V", nullptr, u"");
    for (const float v : values) {
      if (!units.Data().InRange(v)) continue;
      ASSERT_EQ(Cell(v, false, units), Reference(v, units.Data())) << v << " " << decimals;
    }
  }
}

// The stream's decimal point is the one of its locale.
struct CommaPoint : std::numpunct<char16_t> {
  char16_t do_decimal_point() const override { return u','; }
};

TEST(ValueCells, TheDecimalPointIsTheStreams) {
  FixedStream out;
  // The locale takes ownership of the facet, so it is not deleted here.
  out.imbue(std::locale(out.getloc(), new CommaPoint));
  float v = 1.0f;
  // The cell writer and the conversion's writer fill the same stream in turn, hence the same
  // number twice in the expected text.
  TrevoClient::RecordPixIterWithChan(&v, UnitConvHandle()).WriteValueText(out, false);
  UnitConvRep::GetDefaultPtr()->data.FormatNumber(0x1002000, v, out, nullptr);
  EXPECT_EQ(out.Take(), u"0,00031250,0003125");
}

TEST(ValueCells, NoAllocationAcrossManyCells) {
  std::vector<float> values(100000);
  // Mixes NaN, values beyond the limit of 30000 on both sides and ordinary numbers, so that words,
  // clipping and digits all take part in the count.
  for (size_t i = 0; i < values.size(); ++i)
    values[i] = i % 97 == 0 ? NAN : float(i % 70000) - 35000.0f + 0.25f * float(i % 4);
  UnitScaleInfo base{0.25, 0.0, 30000.0f, -30000.0f, 2, 1, 0};
  UnitConvHandle units;
  UnitConvHandle::Bind(units, base, u"V", nullptr, u"");
  FixedStream out(64);
  TrevoClient::RecordPixIterWithChan column(values.data(), units);
  column.WriteValueText(out, true);  // any first-use set-up of the stream happens here
  out.Take();
  cliptest::StartCounting();
  for (size_t i = 0; i < values.size(); ++i, column.Advance()) {
    column.WriteValueText(out, i % 2 == 0);
    // Clear is used instead of Take, because Take builds a string and could allocate while the
    // count runs.
    out.buf.Clear();
  }
  EXPECT_EQ(cliptest::StopCounting().count, 0);
}

// ---------------------------------------------------------------------------------------
// Units of a channel

TEST(ChannelUnits, TheRecordsConversionOrTheDefault) {
  CComPtr<ZELData::TrevoMemData> data;
  // Record 0 has one channel and record 1 has two, so channel 1 exists in record 1 alone.
  data.Attach(MakeData({{{Ramp(4)}}, {{Ramp(4), Ramp(4)}}}));
  UnitScaleInfo base{0.5, 0.0, 100.0f, -100.0f, 1, 1, 0};
  UnitConvHandle own;
  UnitConvHandle::Bind(own, base, u"mmHg", nullptr, u"");
  data->GetRecordChannel(0xC0000000, 1, 1)->SetUnitsConversion(0, own.Get());

  ChannelRecordIterator records(data, 0);
  UnitConvHandle out;
  // Starts with other units, so that the default found next must have been put there by the call.
  UnitConvHandle::Bind(out, base, u"stale", nullptr, u"");
  EXPECT_EQ(records.GetUnitsConversion(out, 1).Get(), UnitConvRep::GetDefaultPtr())
      << "no channel 1 in record 0";
  records.NextRecord();
  EXPECT_EQ(records.Position(), ULONGLONG(1) << 32);
  // Compared by content, since the text and scaling matter here and not which object holds them.
  EXPECT_EQ(records.GetUnitsConversion(out, 1).Data().IsEqual(own.Data()), true);
  EXPECT_EQ(records.GetUnitsConversion(out, 5).Get(), UnitConvRep::GetDefaultPtr());
  records.NextRecord();
  EXPECT_FALSE(records.GetUnitsConversion(out, 0).IsEmpty()) << "past the records";
}

}  // namespace

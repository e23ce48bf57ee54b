// The values of the functions on small recordings.
#include <gtest/gtest.h>

#include <cmath>

#include "analysis/datapad/tests/datapad_fixtures.h"

using namespace dptest;

namespace {

// Each test gets its own host, so a time format, document or failure switch set in one does not
// reach the next.
class DataPadValues : public ::testing::Test {
 protected:
  void SetUp() override { msgtest::EnsureRegistered(); }
  FakeHost host;
};

// Values that floats hold exactly; the expected statistics come from Python's statistics
// module (mean, stdev, median, linear_regression over t = i ms) on the same values.
const std::vector<float> kFixture = {3.25, -2.5, 7.25, 0.5,  4.0,  4.0, -1.75, 9.5,
                                     2.25, 6.75, -3.25, 1.0, 8.75, 0.25, 5.5,  -0.5};

}  // namespace

TEST_F(DataPadValues, StatisticsOfAFixtureAgreeWithPython) {
  CComPtr<CountingData> data = Recording({kFixture});
  struct Case {
    size_t cls;
    double expected;
  };
  // The 16 values add up to 45 and each lasts 0.001 s. The steepest rise is from -1.75 to 9.5,
  // 11250 per second; the steepest fall is from 6.75 to -3.25, -10000. The integrals differ in the
  // level taken off all 16 values: the minimum -3.25 gives 0.097, the first value 3.25 gives
  // -0.007, and the mean of first and last, 1.375, gives 0.023.
  const Case cases[] = {
      {kMean, 2.8125},
      {kMedian, 2.75},
      {kSD, 3.9806825210425076},
      {kSE, 0.9951706302606269},
      {kRMS, 4.771333670998079},
      {kMax, 9.5},
      {kMin, -3.25},
      {kMaxMinusMin, 12.75},
      {kThird, (9.5 - 3.25 - 3.25) / 3},
      {kAvSlope, 8.82352941176473},
      {kMaxSlope, (9.5 + 1.75) / 0.001},
      {kMinSlope, (-3.25 - 6.75) / 0.001},
      {kIntegral, 45 * 0.001},
      {kIntMin, (45 + 3.25 * 16) * 0.001},
      {kIntStart, (45 - 3.25 * 16) * 0.001},
      {kIntBaseline, (45 - (3.25 - 0.5) / 2 * 16) * 0.001},
      {kPoints, 16},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.cls);
    Cell cell(c.cls, data, &host);
    // The end is exclusive: ticks 0 to 15 are the 16 values.
    cell.Select(At(0, 0), At(0, 16));
    ASSERT_EQ(cell.Calc(), S_OK);
    ASSERT_EQ(cell.result.vt, VT_R8);
    // The tolerance is relative for large results and absolute below 1: about 1.1e-5 for 11250,
    // but 1e-9 for 0.045.
    EXPECT_NEAR(cell.Number(), c.expected, 1e-9 * std::max(1.0, std::fabs(c.expected)));
  }
  // Extremes keep their first occurrence; slopes name the later sample of the pair.
  const std::pair<size_t, const char *> times[] = {
      {kTimeAtMax, "0:7 48000000 2"},
      {kTimeAtMin, "0:10 48000000 2"},
      {kTimeAtMaxSlope, "0:7 48000000 0"},
      {kTimeAtMinSlope, "0:10 48000000 0"},
  };
  // The text begins with record and tick. The maximum 9.5 is at tick 7, which also ends the
  // steepest rise; the minimum at tick 10 ends the steepest fall.
  for (const auto &[cls, text] : times) {
    Cell cell(cls, data, &host);
    cell.Select(At(0, 0), At(0, 16));
    ASSERT_EQ(cell.Calc(), S_OK);
    EXPECT_EQ(cell.Text(), text);
  }
  // The maximum 5 occurs at ticks 1 and 3, and tick 1 has to win.
  CComPtr<CountingData> twoMaxima = Recording({{1, 5, 2, 5, 0}});
  Cell tmax(kTimeAtMax, twoMaxima, &host);
  tmax.Select(At(0, 0), At(0, 5));
  ASSERT_EQ(tmax.Calc(), S_OK);
  EXPECT_EQ(tmax.Text(), "0:1 48000000 2");
}

TEST_F(DataPadValues, MedianEvenAndOddAndOneValue) {
  // The third list is unsorted, so the median has to order the values before it averages the
  // middle two, 2 and 3. The last pair fixes the precision: averaged in float it is exactly 0.15f,
  // while an average in double is about 0.1500000022 and would fail the exact comparison below.
  const std::pair<std::vector<float>, double> medians[] = {
      {{1, 2, 3, 4}, 2.5}, {{1, 2, 3}, 2}, {{4, 1, 3, 2}, 2.5}, {{0.1f, 0.2f}, double(0.15f)}};
  for (const auto &[values, expected] : medians) {
    CComPtr<CountingData> data = Recording({values});
    Cell median(kMedian, data, &host);
    median.Select(At(0, 0), At(0, LONG(values.size())));
    ASSERT_EQ(median.Calc(), S_OK);
    EXPECT_EQ(median.Number(), expected);
  }
  // One value: SD and SE are 0; an active point gives the point's value and an integer count.
  CComPtr<CountingData> data = Recording({{7, 9, 11}});
  // Ticks 1 to 2 hold the single value 9. The sample deviation divides by n - 1, which is 0 here,
  // so this case needs an answer of its own.
  for (size_t cls : {kSD, kSE}) {
    Cell one(cls, data, &host);
    one.Select(At(0, 1), At(0, 2));
    ASSERT_EQ(one.Calc(), S_OK);
    EXPECT_EQ(one.Number(), 0);
  }
  // Equal start and end mean a point, not an empty range, so the sample at tick 1 is read.
  for (size_t cls : {kMean, kMedian, kMax, kMin}) {
    Cell point(cls, data, &host);
    point.Select(At(0, 1), At(0, 1));
    ASSERT_EQ(point.Calc(), S_OK);
    EXPECT_EQ(point.Number(), 9) << cls;
  }
  Cell points(kPoints2, data, &host);
  points.Select(At(0, 1), At(0, 1));
  ASSERT_EQ(points.Calc(), S_OK);
  // The count of a point is an integer 0, whereas kPoints gives a double for a range in the next
  // test. Code that reads the result has to look at vt first.
  EXPECT_EQ(points.result.vt, VT_I4);
  EXPECT_EQ(points.result.lVal, 0);
}

TEST_F(DataPadValues, NumberOfPointsAtAQuarterOfTheTickRate) {
  datatesting::RecordingBuilder builder;
  datatesting::ChannelShape quarter;
  // One sample lasts four ticks, so the 50 samples below need a record of 200 ticks.
  quarter.rate = {1, 4, 0};
  builder.Channels({quarter});
  datatesting::RecordShape shape;
  shape.channels = {{datatesting::Ramp(50)}};
  shape.units = {200};
  builder.Add(shape);
  CComPtr<CountingData> data;
  data.Attach(new CountingData());
  builder.AddTo(data.p);
  IdentityUnits(data);
  Cell points(kPoints, data, &host);
  points.Select(At(0, 0), At(0, 100));
  ASSERT_EQ(points.Calc(), S_OK);
  EXPECT_EQ(points.result.vt, VT_R8);
  // 100 ticks / 4 ticks per sample.
  EXPECT_EQ(points.Number(), 25);
  // Only the marker moved: the count stays in the cell.
  points.Mark(At(0, 3), 0);
  ASSERT_EQ(points.Calc(2), S_OK);
  EXPECT_EQ(points.Number(), 25);
  // Mean weights each sample by the ticks it lasts: ticks 0..99 read samples 0..24.
  Cell mean(kMean, data, &host);
  mean.Select(At(0, 0), At(0, 100));
  ASSERT_EQ(mean.Calc(), S_OK);
  // Samples 0 to 24 of the ramp average 12, since each lasts the same four ticks.
  EXPECT_DOUBLE_EQ(mean.Number(), 12);
  // Slopes step one sample: its time is the tick of that sample.
  Cell tmax(kTimeAtMaxSlope, data, &host);
  tmax.Select(At(0, 0), At(0, 100));
  ASSERT_EQ(tmax.Calc(), S_OK);
  // All steps of a ramp are equally steep, so the first one wins. It ends at sample 1, which is
  // tick 4 and not tick 1.
  EXPECT_EQ(tmax.Text(), "0:4 48000000 0");
  Cell slope(kAvSlope, data, &host);
  slope.Select(At(0, 0), At(0, 100));
  ASSERT_EQ(slope.Calc(), S_OK);
  // The ramp rises by 1 per sample and a sample lasts 4 ms, which makes 250 per second.
  EXPECT_NEAR(slope.Number(), 1 / 0.004, 1e-9);
  // A point inside the record gives the same 250, so its neighbours are also taken one sample
  // apart and not one tick.
  slope.Select(At(0, 40), At(0, 40));
  ASSERT_EQ(slope.Calc(), S_OK);
  EXPECT_NEAR(slope.Number(), 1 / 0.004, 1e-9);
}

TEST_F(DataPadValues, SlopesOfTwoSamplesAndOfAnActivePoint) {
  CComPtr<CountingData> data = Recording({{1.0f, 3.0f}});
  for (size_t cls : {kAvSlope, kMaxSlope, kMinSlope}) {
    Cell cell(cls, data, &host);
    cell.Select(At(0, 0), At(0, 2));
    ASSERT_EQ(cell.Calc(), S_OK);
    // One step only, (3 - 1) / 0.001 s, so average, largest and smallest slope agree.
    EXPECT_NEAR(cell.Number(), 2000, 1e-9);
    EXPECT_EQ(cell.Units(), "V/s");
  }
  Cell at(kTimeAtMaxSlope, data, &host);
  at.Select(At(0, 0), At(0, 2));
  ASSERT_EQ(at.Calc(), S_OK);
  EXPECT_EQ(at.Text(), "0:1 48000000 0");

  CComPtr<CountingData> ramp = Recording({datatesting::Ramp(10)});
  struct Point {
    LONG tick;
    const char *text;
    double slope;
  };
  // A null text means that the number is compared. Inside the ramp a point gives the full 1000 per
  // second; on the first tick, which has no earlier sample, it gives 500. Tick 10 is one past the
  // last sample, where the result is a text and the calculation still succeeds.
  const Point points[] = {{5, nullptr, 1000}, {0, nullptr, 500}, {10, "Undefined", 0}};
  for (const Point &p : points) {
    Cell cell(kAvSlope, ramp, &host);
    cell.Select(At(0, p.tick), At(0, p.tick));
    ASSERT_EQ(cell.Calc(), S_OK);
    if (p.text)
      EXPECT_EQ(cell.Text(), p.text);
    else
      EXPECT_NEAR(cell.Number(), p.slope, 1e-9);
  }
  // No selection: "Discontinuous"; a channel in no record: E_FAIL.
  Cell none(kAvSlope, ramp, &host);
  // A missing selection is shown to the user as a text with S_OK, while the missing channel below
  // is a failed calculation.
  EXPECT_EQ(none.Calc(), S_OK);
  EXPECT_EQ(none.Text(), "Discontinuous");
  Cell missing(kAvSlope, ramp, &host, 4);
  missing.channelArg = 4;
  missing.Select(At(0, 0), At(0, 5));
  EXPECT_EQ(missing.Calc(), E_FAIL);
}

TEST_F(DataPadValues, BlockInformation) {
  CComPtr<CountingData> khz = Recording({datatesting::Ramp(10)});
  CComPtr<CountingData> slow = Recording({datatesting::Ramp(10)}, {2, 1});
  CComPtr<CountingData> long1 = Recording({std::vector<float>(10000, 1.0f)}, {1, 10000});
  struct Case {
    IRecordData *data;
    size_t cls;
    VARTYPE vt;
    double value;
    const char *units;
  };
  // The rate is an integer when it comes out whole (1000) and a double otherwise: 2 s per tick
  // gives 0.5. 10000 samples of 1/10000 s last 1 s. The block number counts from 1, so record 0 is
  // 1.
  const Case cases[] = {
      {khz, kSampleInterval, VT_R8, 1, "ms"},
      {khz, kSamplingRate, VT_I4, 1000, "/s"},
      {slow, kSamplingRate, VT_R8, 0.5, "/s"},
      {long1, kBlockDuration, VT_R8, 1.0, "s"},
      {khz, kBlockNumber, VT_I4, 1, "<null>"},
      {khz, kSamplesInBlock, VT_I4, 10, "<null>"},
      {khz, kBlockRange, VT_R8, 32000, "V"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.cls);
    Cell cell(c.cls, c.data, &host);
    // Only ticks 2 to 4 are selected, yet the sample count and the duration are those of the whole
    // record.
    cell.Select(At(0, 2), At(0, 5));
    ASSERT_EQ(cell.Calc(), S_OK);
    ASSERT_EQ(cell.result.vt, c.vt);
    EXPECT_NEAR(c.vt == VT_I4 ? double(cell.result.lVal) : cell.result.dblVal, c.value, 1e-12);
    EXPECT_EQ(cell.Units(), c.units);
  }
  Cell start(kBlockStartTime, khz, &host);
  host.timeFormat = 0x40000002;
  start.Select(At(0, 2), At(0, 5));
  ASSERT_EQ(start.Calc(), S_OK);
  // The block starts at tick 0 although the selection starts at 2. The last number is 0x40000003,
  // the host's format 0x40000002 with the lowest bit set as well.
  EXPECT_EQ(start.Text(), "0:0 48000000 1073741827");
  EXPECT_EQ(start.Units(), "UT");
  host.timeFormatFails = true;
  EXPECT_EQ(start.Calc(), E_FAIL);
}

TEST_F(DataPadValues, RecordsWithoutTheChannelOrWithOtherUnits) {
  // Three records, the middle one without channel 0.
  datatesting::RecordingBuilder builder;
  datatesting::RecordShape a, gap, b;
  a.channels = {{{1, 2, 3}}};
  gap.channels = {};
  // The middle record still lasts three ticks; it only has no samples for the channel.
  gap.units = {3};
  b.channels = {{{4, 5, 6}}};
  builder.Add(a).Add(gap).Add(b);
  CComPtr<CountingData> data;
  data.Attach(new CountingData());
  builder.AddTo(data.p);
  IdentityUnits(data);
  Cell mean(kMean, data, &host), integral(kIntegral, data, &host),
      duration(kDuration, data, &host), blockNumber(kBlockNumber, data, &host);
  // The selection runs from the start of the first record to the end of the third, across the gap.
  for (Cell *c : {&mean, &integral, &duration, &blockNumber}) c->Select(At(0, 0), At(2, 3));
  ASSERT_EQ(mean.Calc(), S_OK);
  // Mean passes over the gap: (1 + 2 + 3 + 4 + 5 + 6) / 6. The functions below give a text instead
  // of a number for the same selection.
  EXPECT_DOUBLE_EQ(mean.Number(), 3.5);
  ASSERT_EQ(integral.Calc(), S_OK);
  EXPECT_EQ(integral.Text(), "Discontinuous");
  for (Cell *c : {&duration, &blockNumber}) {
    ASSERT_EQ(c->Calc(), S_OK);
    EXPECT_EQ(c->Text(), "Discontinuous");
  }

  // Two records whose units differ: Mean stops at the second, Maximum reads both.
  CComPtr<CountingData> two = Recording({{1, 2, 3}, {4, 5, 6}});
  SetUnits(two, 0, 0, Units(1, 0, 7));
  // Same scaling as the first record but another unit name, which is enough to make the units
  // differ.
  SetUnits(two, 1, 0, Units(1, 0, 7, u"g"));
  Cell m(kMean, two, &host), x(kMax, two, &host);
  m.Select(At(0, 0), At(1, 3));
  x.Select(At(0, 0), At(1, 3));
  int before = two->rangeReads;
  ASSERT_EQ(m.Calc(), S_OK);
  EXPECT_EQ(m.Text(), "Multiple Units");
  // One read for two records shows that the second is not read once its units are known to differ.
  EXPECT_EQ(two->rangeReads - before, 1);
  before = two->rangeReads;
  ASSERT_EQ(x.Calc(), S_OK);
  EXPECT_EQ(x.Text(), "Multiple Units");
  EXPECT_EQ(two->rangeReads - before, 2);
  // A marker move keeps the text.
  m.Mark(At(0, 1), 0);
  ASSERT_EQ(m.Calc(2), S_OK);
  EXPECT_EQ(m.Text(), "Multiple Units");
}

TEST_F(DataPadValues, PointValuesAndSelectionTimes) {
  CComPtr<CountingData> data = Recording({datatesting::Ramp(300)});
  struct Case {
    size_t cls;
    ULONGLONG start, end;
    const char *text;
    double value;
  };
  // The end is exclusive, so a selection of 100 to 200 ends at tick 199. A point is its own end:
  // 100 stays 100, and 0 does not step back before the record. The duration counts all 100 ticks,
  // 0.1 s.
  const Case cases[] = {
      {kStart, At(0, 100), At(0, 200), "0:100 48000000 0", 0},
      {kTime, At(0, 100), At(0, 200), "0:100 48000000 0", 0},
      {kEnd, At(0, 100), At(0, 200), "0:199 48000000 0", 0},
      {kEnd, At(0, 100), At(0, 100), "0:100 48000000 0", 0},
      {kEnd, At(0, 0), At(0, 0), "0:0 48000000 0", 0},
      {kDate, At(0, 100), At(0, 200), "0:100 00C00000 3", 0},
      {kValue, At(0, 100), At(0, 200), nullptr, 100},
      {kValueDelta, At(0, 100), At(0, 200), nullptr, 100},
      {kIntBaseline, At(0, 100), At(0, 200), nullptr, 0},
      {kIntStart, At(0, 50), At(0, 50), nullptr, 0},
      {kDuration, At(0, 100), At(0, 200), nullptr, 0.1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.cls);
    Cell cell(c.cls, data, &host);
    cell.Select(c.start, c.end);
    ASSERT_EQ(cell.Calc(), S_OK);
    if (c.text)
      EXPECT_EQ(cell.Text(), c.text);
    else
      EXPECT_NEAR(cell.Number(), c.value, 1e-9);
  }
  // Integral relative to Baseline uses the tick before the end: of a ramp it is
  // area - (100 + 199) / 2 * duration.
  Cell baseline(kIntBaseline, data, &host);
  baseline.Select(At(0, 100), At(0, 200));
  ASSERT_EQ(baseline.Calc(), S_OK);
  // The samples 100 to 199 add up to 14950, exactly the baseline's area, so the result is 0. A
  // baseline drawn to tick 200 would give 150 * 100 and a result of -0.05.
  EXPECT_NEAR(baseline.Number(), (14950 - 149.5 * 100) * 0.001, 1e-9);
  // Duration without a selected channel fails even for a valid range.
  Cell duration(kDuration, data, &host);
  const ZEL::Bitset none;
  duration.Face()->SetChannels(&none);
  duration.Select(At(0, 100), At(0, 200));
  EXPECT_EQ(duration.Calc(), E_FAIL);
  IZELString *name = reinterpret_cast<IZELString *>(1);
  // A function that uses channels but has none selected answers S_OK with a null name; one that
  // uses no channel answers S_FALSE.
  EXPECT_EQ(duration.function->GetChannelName(&name, 0), S_OK);
  EXPECT_EQ(name, nullptr);
  // A function of no channel names none.
  Cell time(kTime, data, &host);
  EXPECT_EQ(time.function->GetChannelName(&name, 0), S_FALSE);
  EXPECT_EQ(name, nullptr);
}

TEST_F(DataPadValues, CommentsFoundAtThePointNotAtTheEnd) {
  CComPtr<CountingData> data = Recording({datatesting::Ramp(100)});
  ASSERT_EQ(data->AddComment(0, At(0, 40), ZEL::String(u"Add 100 ml at 12 pm").AsInterface(), 0),
            S_OK);
  // Channel -1 puts the comment on all channels, so the search on channel 2 below finds it too.
  ASSERT_EQ(data->AddComment(-1, At(0, 60), ZEL::String(u"1,000 cells").AsInterface(), 0), S_OK);
  struct Case {
    size_t cls;
    LONG channel;
    ULONGLONG start, end;
    HRESULT status;
    const char *text;
    double value;
  };
  // A point finds the latest comment at or before it: from tick 50 the one at 40, from tick 70 the
  // one at 60. Before the first comment, or past the last sample at tick 100, the search fails. A
  // range looks only inside itself and excludes its end, so 10 to 40 misses the comment at 40 and
  // 10 to 41 finds it.
  const Case cases[] = {
      {kCommentFull, 0, At(0, 40), At(0, 40), S_OK, "Add 100 ml at 12 pm", 0},
      {kCommentNumbers, 0, At(0, 40), At(0, 40), S_OK, nullptr, 100},
      {kCommentFull, 0, At(0, 10), At(0, 40), E_FAIL, nullptr, 0},
      {kCommentFull, 0, At(0, 10), At(0, 41), S_OK, "Add 100 ml at 12 pm", 0},
      {kCommentFull, 0, At(0, 30), At(0, 30), E_FAIL, nullptr, 0},
      {kCommentNumbers, 2, At(0, 70), At(0, 70), S_OK, nullptr, 1},
      {kCommentFull, -1, At(0, 99), At(0, 99), S_OK, "1,000 cells", 0},
      {kCommentFull, 0, At(0, 100), At(0, 100), E_FAIL, nullptr, 0},
      {kCommentTime, 0, At(0, 50), At(0, 50), S_OK, "0:40 48000000 0", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.cls << " " << (c.end & 0xFFFF));
    Cell cell(c.cls, data, &host, c.channel);
    cell.channelArg = c.channel;
    cell.Select(c.start, c.end);
    ASSERT_EQ(cell.Calc(), c.status);
    // A failed calculation has no value to compare.
    if (c.status != S_OK) continue;
    if (c.text)
      EXPECT_EQ(cell.Text(), c.text);
    else
      EXPECT_NEAR(cell.Number(), c.value, 1e-12);
  }
  // A marker move searches again.
  Cell full(kCommentFull, data, &host);
  full.Select(At(0, 50), At(0, 50));
  ASSERT_EQ(full.Calc(), S_OK);
  ASSERT_EQ(data->AddComment(0, At(0, 45), ZEL::String(u"later").AsInterface(), 0), S_OK);
  // Kind 3 keeps the cached text even though a nearer comment now exists at tick 45; kind 2
  // searches again and finds it.
  ASSERT_EQ(full.Calc(3), S_OK);
  EXPECT_EQ(full.Text(), "Add 100 ml at 12 pm");
  ASSERT_EQ(full.Calc(2), S_OK);
  EXPECT_EQ(full.Text(), "later");
}

TEST(DataPadNumbers, TheFirstNumberOfAText) {
  struct Case {
    const char16_t *text;
    char16_t decimal;
    bool found;
    double value;
  };
  // A number may begin with the decimal separator, and a minus counts only directly before it, so
  // "a - b 7" is 7. There are no thousands separators: "1,000" is 1 when the separator is a
  // period, just as "3.5" is 3 when it is a comma.
  const Case cases[] = {
      {u"Add 100 ml at 12 pm", u'.', true, 100},
      {u"drop of -2.5 mV", u'.', true, -2.5},
      {u".75 of the dose", u'.', true, 0.75},
      {u"no digits here", u'.', false, 0},
      {u"1,000", u'.', true, 1},
      {u"a - b 7", u'.', true, 7},
      {u"3,5 ml", u',', true, 3.5},
      {u",25 ml", u',', true, 0.25},
      {u"-3,5", u',', true, -3.5},
      {u"3.5 ml", u',', true, 3},
  };
  for (const Case &c : cases) {
    // The value is compared only when a number was found, so nothing is required of it otherwise.
    double value = -1;
    EXPECT_EQ(datapad::ExtractFirstNumber(ZEL::String(c.text), c.decimal, &value), c.found)
        << ZEL::String(c.text).ToUtf8();
    if (c.found) EXPECT_EQ(value, c.value) << ZEL::String(c.text).ToUtf8();
  }
}

TEST_F(DataPadValues, FileName) {
  CComPtr<CountingData> data = Recording({{1}});
  Cell cell(kFilename, data, &host);
  // The host has no document yet, so there is no name to show.
  EXPECT_EQ(cell.Calc(), E_FAIL);
  NamedDocument document;
  host.document = &document;
  ASSERT_EQ(cell.Calc(), S_OK);
  EXPECT_EQ(cell.Text(), "Recording 1");
  // The name is asked for again in each calculation. An empty name is still a string result and
  // not a failure, unlike a missing document.
  document.name.clear();
  ASSERT_EQ(cell.Calc(), S_OK);
  EXPECT_EQ(cell.result.vt, VT_BSTR);
  EXPECT_EQ(cell.Text(), "");
}

TEST_F(DataPadValues, BlockNumberOfAPageIsItsSourceRecord) {
  std::vector<std::vector<float>> records(6, std::vector<float>(10, 1.0f));
  CComPtr<CountingData> source = Recording(records);
  CComPtr<PagedData> pages;
  pages.Attach(new PagedData(source, 5));
  Cell number(kBlockNumber, pages.p, &host);
  const SelectionDataKey pageKey{VEKIds::DataSpacePages, 0, 0};
  number.Select(At(2, 0), At(2, 4), pageKey);
  ASSERT_EQ(number.Calc(), S_OK);
  ASSERT_EQ(number.result.vt, VT_I4);
  // Page 2 shows source record 5, which counts as 6 from 1. The page's own number would have given
  // 3.
  EXPECT_EQ(number.result.lVal, 6);
  Cell samples(kSamplesInBlock, pages.p, &host);
  samples.Select(At(2, 0), At(2, 4), pageKey);
  ASSERT_EQ(samples.Calc(), S_OK);
  // The length also comes from the source record, not from the four ticks selected.
  EXPECT_EQ(samples.result.lVal, 10);
  // Page data without the page face: not located.
  Cell plain(kBlockNumber, source, &host);
  // The key says pages, but this data cannot map a page to its record. The calculation has to fail
  // instead of taking 2 for a record number.
  plain.Select(At(2, 0), At(2, 4), pageKey);
  EXPECT_EQ(plain.Calc(), E_FAIL);
}

namespace {

// Records of the longest length, each with the channel: more values than memory holds.
class EndlessRecords final : public ZELData::TrevoMemData {
 public:
  // Says yes for any record and channel; -1 is VARIANT_TRUE.
  STDMETHODIMP HasChannelData(DWORD, DWORD, DWORD, SHORT *has) override {
    *has = -1;
    return S_OK;
  }
  // The largest positive LONG, claimed without storing a single sample.
  STDMETHODIMP GetRecordLength(DWORD, DWORD, LONG *ticks) override {
    *ticks = 0x7FFFFFFF;
    return S_OK;
  }
};

}  // namespace

TEST_F(DataPadValues, MedianRefusesWhatItCannotHold) {
  CComPtr<EndlessRecords> data;
  data.Attach(new EndlessRecords());
  Cell median(kMedian, data, &host);
  median.Select(At(0, 0), At(60000, 0));  // 1.3e14 values, more than any address space holds
  EXPECT_EQ(median.Calc(), E_FAIL);
  // The calculation fails, yet the result still carries a text that tells the user why.
  EXPECT_EQ(median.Text(), "Selection too long");
}

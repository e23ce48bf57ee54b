// The recalculation protocol on a real recording: what each change kind rereads, the abort,
// the marker rule and the units texts.
#include <gtest/gtest.h>

#include "analysis/datapad/tests/datapad_fixtures.h"

using namespace dptest;

namespace {

class DataPadProtocol : public ::testing::Test {
 protected:
  void SetUp() override {
    msgtest::EnsureRegistered();
    data = Recording({datatesting::Ramp(1000)});
  }
  FakeHost host;
  CComPtr<CountingData> data;
};

}  // namespace

TEST_F(DataPadProtocol, ChangeKindsAndWhatTheyReread) {
  Cell mean(kMean, data, &host);
  Cell max(kMax, data, &host);
  mean.Select(At(0, 100), At(0, 200));
  max.Select(At(0, 100), At(0, 200));
  // reads: range reads of both functions; a selection change is read once and shared, a
  // data change (kinds 0 and 8) read by each.
  struct Step {
    const char *what;
    std::function<void()> change;
    LONG kind;
    int reads;
  };
  const Step steps[] = {
      {"first calculation", [] {}, 0, 2},
      {"marker moved", [&] { mean.Mark(At(0, 5), 0); max.Mark(At(0, 5), 0); }, 2, 0},
      {"marker moved again", [&] { mean.Mark(At(0, 6), 0); max.Mark(At(0, 6), 0); }, 2, 0},
      {"unknown kind 3", [] {}, 3, 0},
      {"kind 16", [] {}, 16, 0},
      {"selection kind without a change", [] {}, 1, 0},
      {"same selection again", [&] { mean.Select(At(0, 100), At(0, 200)); max.Select(At(0, 100), At(0, 200)); }, 2, 0},
      {"only the key's third word", [&] {
         SelectionDataKey k{VEKIds::DataSpaceRecords, 0, 9};
         mean.Select(At(0, 100), At(0, 200), k);
         max.Select(At(0, 100), At(0, 200), k);
       }, 2, 0},
      {"same data again", [&] { mean.Face()->SetData(data); max.Face()->SetData(data); }, 2, 0},
      {"data kind", [] {}, 8, 2},
      {"selection moved", [&] { mean.Select(At(0, 300), At(0, 400)); max.Select(At(0, 300), At(0, 400)); }, 2, 1},
      {"kind 0", [] {}, 0, 2},
  };
  for (const Step &step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    const int before = data->rangeReads;
    EXPECT_EQ(mean.Calc(step.kind), S_OK);
    EXPECT_EQ(max.Calc(step.kind), S_OK);
    EXPECT_EQ(data->rangeReads - before, step.reads);
    EXPECT_EQ(mean.function->GetResult(&mean.result), S_OK);
  }
  // The marker (tick 6, value 6) is subtracted from a cached reading.
  EXPECT_DOUBLE_EQ(mean.Number(), 349.5 - 6);
  EXPECT_DOUBLE_EQ(max.Number(), 399 - 6);

  // A channel change rereads without any dirty flag.
  const int before = data->rangeReads;
  max.channelArg = 1;
  EXPECT_EQ(max.Calc(3), E_FAIL);
  max.channelArg = 0;
  EXPECT_EQ(max.Calc(3), S_OK);
  EXPECT_EQ(data->rangeReads - before, 1);
}

TEST_F(DataPadProtocol, AnAbortTurnsAnyResultIntoEAbort) {
  Cell max(kMax, data, &host);
  max.Select(At(0, 0), At(0, 1000));
  data->onRangeRead = [&] { max.Face()->SetAbort(VARIANT_TRUE); };
  EXPECT_EQ(max.Calc(0), E_ABORT);
  VARIANT v;
  VariantInit(&v);
  EXPECT_EQ(max.function->GetResult(&v), E_ABORT);
  // The abort ends with the calculation: the next one reads again and succeeds.
  data->onRangeRead = nullptr;
  EXPECT_EQ(max.Calc(0), S_OK);
  EXPECT_DOUBLE_EQ(max.Number(), 999);
  // An abort asked before a calculation is cleared by it.
  max.Face()->SetAbort(VARIANT_TRUE);
  EXPECT_EQ(max.Calc(0), S_OK);
}

TEST_F(DataPadProtocol, WithoutDataOrSelection) {
  Cell mean(kMean, nullptr, &host);
  mean.Select(At(0, 0), At(0, 10));
  EXPECT_EQ(mean.Calc(0), E_FAIL);
  mean.Face()->SetData(data);
  mean.Select(datapad::kNoDataPosition, datapad::kNoDataPosition);
  EXPECT_EQ(mean.Calc(0), E_FAIL);
  IZELString *units = reinterpret_cast<IZELString *>(1);
  EXPECT_EQ(mean.function->GetUnitsText(&units), S_FALSE);
  EXPECT_EQ(units, nullptr);
  // Detach drops the data: calculating fails until data is set again.
  mean.Select(At(0, 0), At(0, 10));
  EXPECT_EQ(mean.Calc(0), S_OK);
  mean.function->Detach();
  EXPECT_EQ(mean.Calc(0), E_FAIL);
}

TEST_F(DataPadProtocol, MarkerRuleAndUnitsTexts) {
  SetUnits(data, 0, 0, Units(1, 0, 7));  // volts shown as mV
  Cell mean(kMean, data, &host);
  Cell tmax(kTimeAtMax, data, &host);
  Cell sd(kSD, data, &host);
  for (Cell *c : {&mean, &tmax, &sd}) c->Select(At(0, 10), At(0, 20));

  ASSERT_EQ(mean.Calc(), S_OK);
  EXPECT_EQ(mean.Units(), "mV");
  EXPECT_DOUBLE_EQ(mean.Number(), 14.5 * 1000);  // read in V, shown in mV

  struct Case {
    const char *what;
    LONG channel;
    SelectionDataKey key;
    const char *meanUnits;
    double meanValue;
    const char *timeText;
  };
  const Case cases[] = {
      {"same channel", 0, {}, "Δ(mV)", (14.5 - 4) * 1000, "0:19 49000000 2"},
      {"another channel", 3, {}, "mV", 14.5 * 1000, "0:19 49000000 2"},
      {"another qualifier",
       0,
       {VEKIds::DataSpaceRecords, 1, 0},
       "mV",
       14.5 * 1000,
       "0:19 48000000 2"},
      {"another extra word",
       0,
       {VEKIds::DataSpaceRecords, 0, 5},
       "Δ(mV)",
       (14.5 - 4) * 1000,
       "0:19 49000000 2"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    for (Cell *cell : {&mean, &tmax, &sd}) cell->Mark(At(0, 4), c.channel, c.key);
    ASSERT_EQ(mean.Calc(2), S_OK);
    EXPECT_EQ(mean.Units(), c.meanUnits);
    EXPECT_DOUBLE_EQ(mean.Number(), c.meanValue);
    ASSERT_EQ(tmax.Calc(2), S_OK);
    EXPECT_EQ(tmax.Text(), c.timeText);
    ASSERT_EQ(sd.Calc(2), S_OK);
    EXPECT_EQ(sd.Units(), "mV");  // not relative to the marker
  }

  // Units of time results by the display's format.
  struct Format {
    LONG format;
    const char *units;
  };
  const Format formats[] = {{2, ""}, {-2, "s"}, {0x40000003, "UT"}, {LONG(0xC0000003), "s UT"}};
  tmax.Mark(datapad::kNoDataPosition, 0);
  for (const Format &f : formats) {
    host.timeFormat = f.format;
    ASSERT_EQ(tmax.Calc(2), S_OK);
    EXPECT_EQ(tmax.Units(), f.units) << f.format;
  }
  host.formatFails = true;
  EXPECT_EQ(tmax.Calc(2), E_FAIL);
}

TEST_F(DataPadProtocol, AFailedResultCopyBecomesAnErrorVariant) {
  VARIANT bad;
  VariantInit(&bad);
  bad.vt = VARTYPE(0x7FFF);  // no type VariantCopy knows
  VARIANT out;
  VariantInit(&out);
  out.vt = VT_I4;
  const HRESULT hr = datapad::CopyResult(&out, &bad);
  EXPECT_TRUE(FAILED(hr));
  EXPECT_EQ(out.vt, VT_ERROR);
  EXPECT_EQ(out.scode, hr);
}

// The resampling data source: ratios and filter settings, the output interval, refused
// intervals, the plain source enumerator and the chained components.
#include <gtest/gtest.h>

#include "data/recording/resampling.h"
#include "data/testing/data_fixtures.h"

namespace {

using namespace datatest;

// One record whose channel 0 holds n samples at num/den samples per 1 ms tick.
TrevoMemData *DataAt(LONGLONG num, LONGLONG den, DWORD n) {
  auto *data = new TrevoMemData();
  CComPtr<Record> record = new Record(static_cast<ITrevoData2 *>(data));
  record->tickInterval = Rational(1, 1000);
  auto *block = new AllChan(0);
  block->length = LONG(n * den / num);
  block->flags = 0;
  record->TakeBlock(block);
  block->Release();
  record->length = LONG(n * den / num);
  std::vector<float> samples(n);
  for (DWORD i = 0; i < n; ++i) samples[i] = float(i);
  CComPtr<RecordChannelBlockOwner> channel;
  channel.Attach(datatesting::ChannelOf({samples}, RateRecord{num, den, 0}));
  record->PutSampledChannel(0, channel);
  data->AppendRecord(record);
  data->RebuildBlockIndex(false);
  return data;
}

TEST(Resampling, RatiosAndFilterSettings) {
  struct Case {
    double source, requested;
    LONG l;
    double h;
    DWORD filterMode;
    const char *settings;
  };
  const Case cases[] = {
      {1000, 400, 2, 5.0, 0, "5 2 0.15 82"},
      {44100, 1000, 10, 441.0, 0, "441 10 0.00170068 7060"},
      {1000, 1001, 511, 511 / 1.001, 0, nullptr},
      {1000, 400, 2, 5.0, 1, "5 2 0.075 36"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.requested);
    const ZEL::ResampleRatio r = ZEL::ComputeResampleRatio(c.source, c.requested);
    EXPECT_EQ(r.up, c.l);
    EXPECT_DOUBLE_EQ(r.down, c.h);
    EXPECT_LE(r.down, 511.0);
    if (c.settings) EXPECT_EQ(ZEL::ComputeResampleFilter(r, c.filterMode).Settings(r), c.settings);
  }
}

TEST(Resampling, SlotsIntervalsAndRefusals) {
  TrevoMemData *data = DataAt(1, 1, 100);  // 1000 samples per second
  auto *source = new ZEL::ResamplingDataSource(data, 0, 0, 0);
  LONGLONG interval[2] = {0, 0};
  EXPECT_EQ(source->SetResampleRatio(0, 2, 400, interval), S_OK);
  EXPECT_EQ(interval[0], 1);
  EXPECT_EQ(interval[1], 400);
  ASSERT_NE(source->Ratio(2), nullptr);
  EXPECT_TRUE(source->Ratio(2)->Resamples());
  EXPECT_EQ(source->Ratio(2)->rate, 400.0);
  EXPECT_FALSE(source->Ratio(0)->Resamples());  // made by growth
  EXPECT_EQ(source->Ratio(3), nullptr);

  EXPECT_EQ(source->SetResampleRatio(0, 1, 0, interval), S_OK);  // no new rate
  EXPECT_FALSE(source->Ratio(1)->Resamples());
  EXPECT_EQ(source->Ratio(1)->rate, 1000.0);
  EXPECT_EQ(interval[1], 1000);

  // A record that does not exist has no positive interval: refused, nothing set.
  {
    auto *missing = new ZEL::ResamplingDataSource(data, 3, 0, 0);
    EXPECT_EQ(missing->SetResampleRatio(0, 0, 400, interval), E_INVALIDARG);
    EXPECT_EQ(missing->Ratio(0), nullptr);
    EXPECT_EQ(interval[1], 1000);
    missing->Release();
  }

  // Plain slots read the source channel; a resampled one needs the resampler.
  IUnknown *e = nullptr;
  EXPECT_EQ(source->MakeFloatEnum(0, 1, &e), S_OK);
  ASSERT_NE(e, nullptr);
  CComPtr<IEnumFloatEx> floats;
  e->QueryInterface(IID_IEnumFloatEx, reinterpret_cast<void **>(&floats));
  float v[3] = {};
  ULONG got = 0;
  floats->Next(3, v, &got);
  EXPECT_EQ(got, 3u);
  EXPECT_EQ(v[2], 2.0f);
  e->Release();
  {
    // Beyond the array a slot reads the channel of its own number.
    auto *fresh = new ZEL::ResamplingDataSource(data, 0, 0, 0);
    EXPECT_EQ(fresh->MakeFloatEnum(0, 0, &e), S_OK);
    ASSERT_NE(e, nullptr);
    e->Release();
    fresh->Release();
  }
  EXPECT_EQ(source->MakeFloatEnum(0, 2, &e), E_FAIL);
  EXPECT_EQ(e, nullptr);
  EXPECT_EQ(source->MakeShortEnum(0, 1, &e), E_FAIL);  // no converter

  // Pass-through components: the chain is built and configured.
  static ZEL::ResampleRequest seen;
  ZEL::SetResamplerMaker([](IUnknown *input, const ZEL::ResampleRequest &request, IUnknown **out) {
    seen = request;
    input->AddRef();
    *out = input;
    return S_OK;
  });
  EXPECT_EQ(source->MakeFloatEnum(0, 2, &e), S_OK);
  EXPECT_EQ(seen.settings, "5 2 0.15 82");
  // The output interval is the source's, set last by slot 1 (1 ms): 400 x 0.001.
  EXPECT_EQ(seen.rateRatio[0], 2);
  EXPECT_EQ(seen.rateRatio[1], 5);
  e->Release();
  ZEL::SetResamplerMaker(nullptr);
  source->Release();
  data->Release();
}

// The samples of a sampled channel of a record, in order.
std::vector<float> SamplesOf(TrevoMemData *data, DWORD record, DWORD channel) {
  std::vector<float> all;
  auto *c = dynamic_cast<RecordChannelBlockOwner *>(
      data->RecordAt(record)->GetChannel(kSampledKind, channel));
  for (DWORD b = 0; c && b < c->Blocks().GetCount(); ++b) {
    IZELBlockDataCpp *block = c->Blocks().GetAt(b);
    DWORD n = 0;
    block->GetSampleCount(&n);
    block->Lock(0);
    for (DWORD i = 0; i < n; ++i) {
      double v = 0;
      block->GetSampleValue(0, i, nullptr, &v);
      all.push_back(float(v));
    }
    block->Unlock();
  }
  return all;
}

TEST(Resampling, ARecordIsWrittenAgainIntoANewDataObjectThroughItsSink) {
  // 20000 samples at 1000 per second; slot 0 keeps the rate, slot 1 asks for 400 per second
  // through a pass-through resampler.
  TrevoMemData *data = DataAt(1, 1, 20000);
  CComPtr<ZEL::ResamplingDataSource> source;
  source.Attach(new ZEL::ResamplingDataSource(data, 0, 0, 0));
  LONGLONG interval[2] = {0, 0};
  ASSERT_EQ(source->SetResampleRatio(0, 0, 0, interval), S_OK);
  ASSERT_EQ(source->SetResampleRatio(0, 1, 400, interval), S_OK);
  ZEL::SetResamplerMaker([](IUnknown *input, const ZEL::ResampleRequest &, IUnknown **out) {
    input->AddRef();
    *out = input;
    return S_OK;
  });

  auto *copy = new TrevoMemData();
  const LONGLONG tickRate[2] = {1000, 1};
  const RateRecord rates[] = {{1, 1, 0}, {2, 5, 0}};
  for (DWORD slot = 0; slot < 2; ++slot) {
    RecordChannelBlockOwner *channel = nullptr;
    RecordChannelFactory::MakeSampledChannel(&channel, static_cast<ITrevoData2 *>(copy), slot,
                                             LONG(kDefaultRecord), nullptr, nullptr, kFormatFloat,
                                             rates[slot], tickRate, 16000, 16000);
    copy->DefaultRecord().PutSampledChannel(slot, channel);
    channel->Release();
  }
  copy->DefaultRecord().tickInterval = Rational(1, 1000);
  const double start[2] = {0, 0};
  copy->OnSamplingStart(0);
  ASSERT_EQ(copy->OnRecordStart(0, static_cast<ITrevoDataSource *>(source.p), 1000.0, start, 0, 0,
                                0xFFFF),
            S_OK);
  for (int step = 0; step < 4; ++step) ASSERT_EQ(copy->OnNewData(5000), S_OK);
  EXPECT_EQ(copy->OnRecordEnd(S_OK, 0), S_OK);
  copy->OnSamplingStop(0);
  ZEL::SetResamplerMaker(nullptr);

  ASSERT_EQ(copy->RecordCount(), 1u);
  EXPECT_EQ(copy->RecordAt(0)->length, 20000);
  EXPECT_EQ(copy->RecordAt(0)->BlockCount(), 2u);
  EXPECT_EQ(SamplesOf(copy, 0, 0), SamplesOf(data, 0, 0));
  const std::vector<float> slow = SamplesOf(copy, 0, 1);
  ASSERT_EQ(slow.size(), 8000u);
  EXPECT_EQ(slow.back(), 7999.0f);
  copy->Release();
  data->Release();
}

}  // namespace

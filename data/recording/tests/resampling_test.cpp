// The resampling data source: ratios and filter settings, the output interval, refused
// intervals, the plain source enumerator and the chained components.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "data/recording/calccomponents.h"
#include "data/recording/resampling.h"
#include "data/testing/data_fixtures.h"
#include "framework/classobject.h"
#include "framework/vekcore.h"

namespace {

using namespace datatest;

// The core library loaded and started, and the registration list (the data's components among
// it) registered, once.
class Resampling : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    VEK::LoadFramework();
    if (IVEKFrameworkCore *core = VEK::GetFrameworkCore()) core->Start();
    VEK::RegisterClassObjects();
  }
  void SetUp() override {
    ASSERT_NE(VEK::GetClassRegistry(), nullptr) << "no core library beside the test program";
  }
  void TearDown() override { RegisterRealComponents(); }
  static void RegisterRealComponents() {
    IVEKClassRegistry *registry = VEK::GetClassRegistry();
    registry->RegisterClassObject(ZEL::SampleFormatConverterClass());
    registry->RegisterClassObject(ZEL::ResamplerClass(false));
    registry->RegisterClassObject(ZEL::ResamplerClass(true));
  }
};

// What a pass-through component was given.
struct Given {
  std::string settings;
  double interval = 0;
  DWORD kind = 0;
  LONGLONG ratio[2] = {0, 0};
  int made = 0;
};
Given g_given;

// A component that hands its input on unchanged and notes its settings.
class PassThrough final : public qv::HeapObject<ICalcComponent, ICalcComponentHost, ICalcRateRatio> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    if (m_input && (iid == IID_IEnumFloatEx || iid == IID_IEnumShortEx))
      return m_input->QueryInterface(iid, out);
    return qv::QueryInterfaceList<ICalcComponent, ICalcRateRatio>(this, iid, out);
  }
  STDMETHODIMP GetHost(ICalcComponentHost **host) override {
    *host = this;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP SetSettings(IZELString *text) override {
    g_given.settings = ZEL::String::FromInterface(text).ToUtf8();
    return S_OK;
  }
  STDMETHODIMP AttachEnum(IUnknown *input, double interval, DWORD kind) override {
    m_input = input;
    g_given.interval = interval;
    g_given.kind = kind;
    return S_OK;
  }
  STDMETHODIMP Start() override { return m_input ? S_OK : E_FAIL; }
  STDMETHODIMP SetRateRatio(LONGLONG n, LONGLONG d) override {
    g_given.ratio[0] = n;
    g_given.ratio[1] = d;
    return S_OK;
  }

 private:
  CComPtr<IUnknown> m_input;
};

// A class object under a component's id: a pass-through, or none (its creation fails).
class StandIn final : public VEKClassObjectBase<IGenericClassObject> {
 public:
  StandIn(DWORD id, bool makes) : VEKClassObjectBase(nullptr, "stand-in", id), m_makes(makes) {}
  STDMETHODIMP CreateInstance(IUnknown *, REFIID iid, void **object) override {
    *object = nullptr;
    if (!m_makes) return REGDB_E_CLASSNOTREG;
    ++g_given.made;
    CComPtr<ICalcComponent> made;
    made.Attach(static_cast<ICalcComponent *>(new PassThrough));
    return made->QueryInterface(iid, object);
  }

 private:
  bool m_makes;
};

void StandInFor(DWORD id, bool makes) {
  static std::vector<std::unique_ptr<StandIn>> kept;
  kept.push_back(std::make_unique<StandIn>(id, makes));
  VEK::GetClassRegistry()->RegisterClassObject(kept.back().get());
}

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

TEST_F(Resampling, RatiosAndFilterSettings) {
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

TEST_F(Resampling, SlotsIntervalsAndRefusals) {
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
  // Without a resampler class a resampled slot has no enumerator, and without a converter no
  // slot has a 16-bit one.
  StandInFor(ZEL::ResamplerClassId(false), false);
  StandInFor(ZEL::SampleFormatConverterClassId(), false);
  EXPECT_EQ(source->MakeFloatEnum(0, 2, &e), E_FAIL);
  EXPECT_EQ(e, nullptr);
  EXPECT_EQ(source->MakeShortEnum(0, 1, &e), E_FAIL);
  EXPECT_EQ(e, nullptr);

  // Pass-through components: the chain is built and configured through the class registry.
  StandInFor(ZEL::ResamplerClassId(false), true);
  g_given = Given();
  EXPECT_EQ(source->MakeFloatEnum(0, 2, &e), S_OK);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(g_given.made, 1);
  EXPECT_EQ(g_given.settings, "5 2 0.15 82");
  EXPECT_EQ(g_given.kind, 0x80000000u);
  // The output interval is the source's, set last by slot 1 (1 ms): 400 x 0.001.
  EXPECT_DOUBLE_EQ(g_given.interval, 0.001);
  EXPECT_EQ(g_given.ratio[0], 2);
  EXPECT_EQ(g_given.ratio[1], 5);
  e->Release();
  // A 16-bit enumerator goes through the converter; a slot at its own rate only through it.
  RegisterRealComponents();
  EXPECT_EQ(source->MakeShortEnum(0, 1, &e), S_OK);
  ASSERT_NE(e, nullptr);
  CComQIPtr<IEnumShortEx> shorts(e);
  ASSERT_NE(shorts, nullptr);
  SHORT s[3] = {};
  got = 0;
  EXPECT_EQ(shorts->Next(3, s, &got), S_OK);
  EXPECT_EQ(got, 3u);
  EXPECT_EQ(s[2], 2);
  shorts.Release();
  e->Release();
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

TEST_F(Resampling, ARecordIsWrittenAgainIntoANewDataObjectThroughItsSink) {
  // 20000 samples at 1000 per second; slot 0 keeps the rate, slot 1 asks for 400 per second
  // through the registry's resampler.
  TrevoMemData *data = DataAt(1, 1, 20000);
  CComPtr<ZEL::ResamplingDataSource> source;
  source.Attach(new ZEL::ResamplingDataSource(data, 0, 0, 0));
  LONGLONG interval[2] = {0, 0};
  ASSERT_EQ(source->SetResampleRatio(0, 0, 0, interval), S_OK);
  ASSERT_EQ(source->SetResampleRatio(0, 1, 400, interval), S_OK);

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

  ASSERT_EQ(copy->RecordCount(), 1u);
  EXPECT_EQ(copy->RecordAt(0)->length, 20000);
  EXPECT_EQ(copy->RecordAt(0)->BlockCount(), 2u);
  EXPECT_EQ(SamplesOf(copy, 0, 0), SamplesOf(data, 0, 0));
  const std::vector<float> slow = SamplesOf(copy, 0, 1);
  ASSERT_EQ(slow.size(), 8000u);
  // The ramp i resampled at 2/5: output j lies at input 2.5 j, and the filter keeps a ramp a
  // ramp away from the ends.
  for (size_t j : {size_t(100), size_t(4000), size_t(7900)})
    EXPECT_NEAR(slow[j], 2.5 * double(j), 0.05) << j;
  copy->Release();
  data->Release();
}

}  // namespace

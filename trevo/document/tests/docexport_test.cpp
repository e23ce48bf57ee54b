// The resampled export: what is refused before any file, the records, channels, names and
// comments the written file holds when reopened, a rate below the recording's through the
// resampling source, and a failed export that leaves the target as it was.
#include "trevo/document/docexport.h"

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <random>
#include <sstream>
#include <thread>
#include <tuple>

#include "data/recording/calccomponents.h"
#include "data/recording/resampling.h"
#include "framework/classobject.h"
#include "trevo/testing/docsave_fixtures.h"
#include "trevo/testing/records_fixture.h"

namespace {

using namespace savetest;

// Every h-th input sample (a rate ratio of 1/h), as a resampling calculation would give
// for a smooth signal: a component of the class registry standing in for the resampler.
class Decimator final : public qv::HeapObject<ICalcComponent, ICalcComponentHost, IEnumFloatEx> {
 public:
  // ICalcComponentHost is not in the list handed over here, so this method does not offer it; a
  // caller gets it from GetHost.
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<ICalcComponent, IEnumFloatEx>(this, iid, out);
  }
  // The object is its own host. The AddRef pays for the pointer handed out, which the caller
  // releases under the COM rules.
  STDMETHODIMP GetHost(ICalcComponentHost **host) override {
    *host = this;
    AddRef();
    return S_OK;
  }
  // "h l cutoff L": only h with l = 1 is taken.
  STDMETHODIMP SetSettings(IZELString *text) override {
    // "2 1 ..." gives h = 2 and l = 1, so every second sample is kept; whatever follows l is not
    // read. Text that does not parse, or another l, returns before m_step is set, so the old step
    // stays.
    std::istringstream in(ZEL::String::FromInterface(text).ToUtf8());
    double h = 0;
    LONG l = 0;
    if (!(in >> h >> l) || l != 1) return E_INVALIDARG;
    m_step = LONG(h);
    return S_OK;
  }
  // Assigning to the CComQIPtr queries the input for IEnumFloatEx, so an input without that
  // interface, or a null one, leaves m_input null and gives E_NOINTERFACE. The other two arguments
  // play no part.
  STDMETHODIMP AttachEnum(IUnknown *input, double, DWORD) override {
    m_input = input;
    return m_input ? S_OK : E_NOINTERFACE;
  }
  STDMETHODIMP Start() override { return m_input ? S_OK : E_FAIL; }
  // Needs an attached input. It reads count x m_step samples and keeps the first of each group:
  // count 4 at step 2 reads 8 and keeps inputs 0, 2, 4 and 6. A full read covers whole groups, so
  // the next call starts on a group again. If only 5 arrive, inputs 0, 2 and 4 are kept, and 3 of
  // 4 gives S_FALSE, the usual COM sign of the end.
  STDMETHODIMP Next(ULONG count, float *values, ULONG *delivered) override {
    std::vector<float> wide(size_t(count) * size_t(m_step));
    ULONG got = 0;
    m_input->Next(ULONG(wide.size()), wide.data(), &got);
    ULONG n = 0;
    for (ULONG i = 0; i < got; i += ULONG(m_step)) values[n++] = wide[i];
    if (delivered) *delivered = n;
    return n == count ? S_OK : S_FALSE;
  }
  // Whoever drives this component has to manage with Start and Next alone; cloning, skipping,
  // positions and rate queries are turned down.
  STDMETHODIMP Clone(IEnumExBase **) override { return E_NOTIMPL; }
  STDMETHODIMP Skip(LONG, LONG *) override { return E_NOTIMPL; }
  STDMETHODIMP GetPosition(LONG *) override { return E_NOTIMPL; }
  STDMETHODIMP HasData(VARIANT_BOOL *) override { return E_NOTIMPL; }
  STDMETHODIMP GetRate(EnumRate *) override { return E_NOTIMPL; }

 private:
  CComQIPtr<IEnumFloatEx> m_input;
  // A step of 1 passes the input through unchanged until SetSettings succeeds.
  LONG m_step = 1;
};

// A class object under the float resampler's id: the decimator, or none at all.
class ResamplerStandIn final : public VEKClassObjectBase<IGenericClassObject> {
 public:
  // Both variants carry the id of the float resampler, so what differs between them is only
  // whether CreateInstance makes an object.
  explicit ResamplerStandIn(bool makes)
      : VEKClassObjectBase(nullptr, "resampler stand-in", ZEL::ResamplerClassId(false)),
        m_makes(makes) {}
  // The out pointer is cleared first, so a refusal leaves null in it. Attach adds no reference,
  // and the one held by made goes when the function ends: after a successful QueryInterface the
  // caller's reference keeps the decimator alive, after a failed one nothing does.
  STDMETHODIMP CreateInstance(IUnknown *, REFIID iid, void **object) override {
    *object = nullptr;
    if (!m_makes) return REGDB_E_CLASSNOTREG;
    CComPtr<ICalcComponent> made;
    made.Attach(static_cast<ICalcComponent *>(new Decimator));
    return made->QueryInterface(iid, object);
  }

 private:
  bool m_makes;
};

// The float resampler of the class registry: the decimator, none, or the data's own.
enum class Resampler { kDecimator, kNone, kReal };
// Returns void because ASSERT_NE needs that; a failed assertion leaves this function only, not the
// test that called it. The choice outlasts the call, so a test that changes it relies on TearDown
// to put the real class back.
void UseResampler(Resampler which) {
  IVEKClassRegistry *registry = VEK::GetClassRegistry();
  ASSERT_NE(registry, nullptr);
  // Static, so that the objects outlive the call that gives their addresses to the registry.
  static ResamplerStandIn decimator(true), none(false);
  IVEKClassObject *object = which == Resampler::kDecimator ? &decimator
                            : which == Resampler::kNone    ? &none
                                                           : ZEL::ResamplerClass(false);
  registry->RegisterClassObject(object);
}

// Each value tells where it came from: Ramp(3, 10000) is 10000, 10001, 10002. With bases set far
// enough apart, one sample names its channel, its record and its index.
std::vector<float> Ramp(int n, float base) {
  std::vector<float> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) v[size_t(i)] = base + float(i);
  return v;
}

class ResampledExport : public SaveTest {
 protected:
  void SetUp() override {
    SaveTest::SetUp();
    data = new SaveData(&owner, nullptr);
    data->AddRef();
    // Two records of three channels at 1 ms.
    autotest::AddRecords(data, {{Ramp(1200, 0), Ramp(1200, 10000), Ramp(1200, 20000)},
                                {Ramp(300, 30000), Ramp(300, 40000), Ramp(300, 50000)}});
    // Channel -1 marks a comment on all channels. Each comment has its own tick and text, so a
    // test can see which one moved when channels are reordered or the tick changes.
    ISetTrevoData *writer = data;
    const struct {
      LONG channel;
      DWORD record, tick;
      const char16_t *text;
    } comments[] = {{0, 0, 1000, u"on 0"},
                    {1, 0, 20, u"on 1"},
                    {2, 0, 30, u"on 2"},
                    {-1, 0, 40, u"on all"},
                    {2, 1, 100, u"later"}};
    for (const auto &c : comments) {
      CComPtr<IZELString> text;
      ZEL::String(c.text).GetInterface(&text.p);
      ASSERT_EQ(writer->AddComment(c.channel, ZELData::DataPosition(c.record, c.tick), text, 0),
                S_OK);
    }
  }
  // The reopened file goes first, while the rest of the fixture is still up. The registry is
  // shared by the whole process, so the real resampler is put back for the tests that follow.
  void TearDown() override {
    exported.reset();
    UseResampler(Resampler::kReal);
    SaveTest::TearDown();
  }

  // The request is taken by value, so adding the flag does not touch the caller's copy. Tests that
  // need a request without the flag call Trevo::ExportResampledData directly.
  HRESULT Export(const std::string &name, Trevo::ResampledExportRequest request) {
    request.formatFlags |= Trevo::kExportDataOnly;
    return Trevo::ExportResampledData(*data, Path(name), request);
  }
  // The written file read back.
  SaveData &Reopen(const std::string &name) {
    // The new object replaces the one from an earlier call, so a reference returned before is dead
    // after the next Reopen or exported.reset(). The deleter detaches the data from its file
    // before giving up the reference taken by the AddRef below.
    exported.reset(new SaveData(&reader, nullptr), [](SaveData *d) {
      d->Detach();
      d->Release();
    });
    exported->AddRef();
    // The qualified name calls this base class's Open directly and passes by any override. The
    // result is not looked at here; callers notice a failed open by the record count.
    exported->TrevoDocCore::CoreQuorvaneDocument::Open(ofRead, Path(name).c_str());
    return *exported;
  }
  // The position given to GetValueAt counts the channel's own samples, not ticks: a channel with
  // 13334 samples over 40000 ticks is read at 0 to 13333. A channel whose sample count cannot be
  // had comes back empty.
  static std::vector<double> Values(SaveData &d, DWORD record, DWORD channel) {
    std::vector<double> values;
    LONG n = 0;
    IRecordData *r = &d;
    if (r->GetNumSamples(1, record, channel, &n) != S_OK) return values;
    for (LONG i = 0; i < n; ++i) {
      // A value that is not delivered stays NAN, which equals nothing, so the comparison in the
      // test fails instead of passing on a leftover number.
      double v = NAN;
      r->GetValueAt(1, ZELData::DataPosition(record, DWORD(i)), channel, nullptr, &v);
      values.push_back(v);
    }
    return values;
  }
  // The comments of the record as (channel, tick, text).
  static std::set<std::tuple<LONG, LONG, std::u16string>> Comments(SaveData &d, DWORD record) {
    std::set<std::tuple<LONG, LONG, std::u16string>> found;
    for (DWORD b = 0; b < d.BlockCount(); ++b) {
      ZELData::AllChan *block = d.BlockAt(b);
      if (!block || block->recordIndex != LONG(record) || !block->Comments()) continue;
      for (ULONG k = 0; k < block->Comments()->GetCount(); ++k) {
        ITrevoComment *c = block->Comments()->GetAt(k);
        INT32 tick = 0, channel = 0;
        CComPtr<IZELString> text;
        c->GetRecordTick(&tick);
        c->GetComment(nullptr, &channel, nullptr, &text.p);
        found.insert({channel, tick, ZEL::String::FromInterface(text).ToStdWString()});
      }
    }
    return found;
  }

  // Declared before exported, so it is destroyed after it: the reopened data is built with a
  // pointer to this document.
  DTrevoDocument reader;
  std::shared_ptr<SaveData> exported;
};

TEST_F(ResampledExport, BadRequestsAreRefusedBeforeAnyFile) {
  // Variables, because a request points to its rates instead of holding them. At 1e12 samples a
  // second the 1.2 s of record 0 would need 1.2e12 samples, far beyond 4294967295.
  const double nan = NAN, zero = 0, negative = -5, huge = 1e12;
  const double three[3] = {1000, 1000, 1000};
  const LONG list[2] = {0, 1};
  const struct {
    const char *name;
    Trevo::ResampledExportRequest request;
  } cases[] = {
      {"no channels", {0, -1, 0}},
      {"channel count -2", {0, -1, -2}},
      {"three rates for two channels", {0, -1, 2, list, 3, three}},
      {"a rate that is no number", {0, -1, -1, nullptr, 1, &nan}},
      {"a rate of 0", {0, -1, -1, nullptr, 1, &zero}},
      {"a negative rate", {0, -1, -1, nullptr, 1, &negative}},
      {"rates missing", {0, -1, -1, nullptr, 1, nullptr}},
      {"a record without a rate", {0, 7, -1}},
      {"an output longer than 32 bits", {0, -1, -1, nullptr, 1, &huge}},
  };
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // first export. Any other name found in the directory afterwards would be a file that a refused
  // request had begun.
  std::ofstream(dir / "kept.zeltvo") << "old";
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Export("kept.zeltvo", c.request), E_INVALIDARG);
    EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"kept.zeltvo"});
  }
}

TEST_F(ResampledExport, EveryRecordAndChannelAtItsOwnRateReopens) {
  CComPtr<IZELString> path;
  Path("all.zeltvo").GetInterface(&path.p);
  // Through the operation interface, as the document's message sends it.
  ASSERT_EQ(data->AutoInterface()->WriteResampledData(Trevo::kExportDataOnly, path, -1, -1, nullptr,
                                                      0, nullptr, 0),
            S_OK);
  EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"all.zeltvo"});
  // The channel count is 0 here, refused as in the table of bad requests; the code comes through
  // the interface unchanged.
  EXPECT_EQ(data->AutoInterface()->WriteResampledData(0, path, -1, 0, nullptr, 0, nullptr, 0),
            E_INVALIDARG);
  SaveData &back = Reopen("all.zeltvo");
  ASSERT_EQ(back.RecordCount(), 2u);
  for (DWORD r = 0; r < 2; ++r)
    for (DWORD c = 0; c < 3; ++c) {
      // The trace reads 12 for record 1, channel 2, whose ramp starts at 1 x 30000 + 2 x 10000 =
      // 50000.
      SCOPED_TRACE(r * 10 + c);
      std::vector<double> expected;  // whole numbers: exact in single precision
      for (float v : Ramp(r ? 300 : 1200, float(r * 30000 + c * 10000))) expected.push_back(v);
      EXPECT_EQ(Values(back, r, c), expected);
    }
  LONG ticks = 0;
  static_cast<IRecordData &>(back).GetRecordLength(1, 1, &ticks);
  EXPECT_EQ(ticks, 300);
  const std::set<std::tuple<LONG, LONG, std::u16string>> first{
      {0, 1000, u"on 0"}, {1, 20, u"on 1"}, {2, 30, u"on 2"}, {-1, 40, u"on all"}};
  EXPECT_EQ(Comments(back, 0), first);
  EXPECT_EQ(Comments(back, 1),
            (std::set<std::tuple<LONG, LONG, std::u16string>>{{2, 100, u"later"}}));
  // The document itself is untouched.
  EXPECT_FALSE(Dirty());
  EXPECT_EQ(data->RecordCount(), 2u);
}

TEST_F(ResampledExport, AListedChannelMovesWithItsCommentsAndOneRecordBecomesTheFirst) {
  // The list is in the order of the file: its channel 0 is the recording's channel 2, its channel
  // 1 the recording's 1. Sample 5 of those ramps is therefore 20005 and 10005.
  const LONG list[2] = {2, 1};
  ASSERT_EQ(Export("two.zeltvo", {0, 0, 2, list}), S_OK);
  SaveData &back = Reopen("two.zeltvo");
  ASSERT_EQ(back.RecordCount(), 1u);
  LONG channels = 0;
  static_cast<IRecordData &>(back).GetNumChannels(1, &channels);
  EXPECT_EQ(channels, 2);
  EXPECT_EQ(Values(back, 0, 0)[5], 20005.0);
  EXPECT_EQ(Values(back, 0, 1)[5], 10005.0);
  // Channel 2's comment moves to 0, 1's stays; 0's and all channels' stay where they were.
  const std::set<std::tuple<LONG, LONG, std::u16string>> expected{
      {0, 1000, u"on 0"}, {1, 20, u"on 1"}, {0, 30, u"on 2"}, {-1, 40, u"on all"}};
  EXPECT_EQ(Comments(back, 0), expected);

  // Record 1 alone is record 0 of its file; a list entry past the recording ends the list.
  const LONG beyond[3] = {1, 9, 0};
  ASSERT_EQ(Export("later.zeltvo", {0, 1, 3, beyond}), S_OK);
  SaveData &later = Reopen("later.zeltvo");
  ASSERT_EQ(later.RecordCount(), 1u);
  // Record 1's channel 1 has the ramp that starts at 40000.
  EXPECT_EQ(Values(later, 0, 0)[0], 40000.0);
  // The 0 that follows the 9 in the list is not taken up either, so channel 0 of the recording
  // appears nowhere in this file.
  EXPECT_TRUE(Values(later, 0, 1).empty());
  EXPECT_TRUE(Values(later, 0, 2).empty());
}

TEST_F(ResampledExport, HalfTheRateHalvesTheTicksAndTheCommentPositions) {
  UseResampler(Resampler::kDecimator);
  const double rate = 500;
  // A single rate holds for all channels; with 1 ms ticks, 500 a second is half the recording's
  // rate.
  ASSERT_EQ(Export("half.zeltvo", {0, 0, -1, nullptr, 1, &rate}), S_OK);
  SaveData &back = Reopen("half.zeltvo");
  ASSERT_EQ(back.RecordCount(), 1u);
  LONG ticks = 0;
  static_cast<IRecordData &>(back).GetRecordLength(1, 0, &ticks);
  EXPECT_EQ(ticks, 600);  // ceil(1200 x 0.5)
  double interval = 0;
  static_cast<IRecordData &>(back).GetTickInterval(1, 0, &interval);
  EXPECT_DOUBLE_EQ(interval, 0.002);
  const std::vector<double> values = Values(back, 0, 1);
  ASSERT_EQ(values.size(), 600u);
  // Output 1 is input 2 of the ramp that starts at 10000.
  EXPECT_EQ(values[1], 10002.0);
  const auto comments = Comments(back, 0);
  // Positions scale with the rate: tick 1000 becomes 1000 x 500 / 1000 = 500, and 30 becomes 15,
  // so a comment keeps its place in time.
  EXPECT_TRUE(comments.count({0, 500, u"on 0"}));
  EXPECT_TRUE(comments.count({2, 15, u"on 2"}));

  // Without a resampling calculation the export fails and leaves nothing.
  UseResampler(Resampler::kNone);
  EXPECT_EQ(Export("none.zeltvo", {0, 0, -1, nullptr, 1, &rate}), E_FAIL);
  EXPECT_FALSE(fs::exists(dir / "none.zeltvo"));
}

TEST_F(ResampledExport, TheRegistrysOwnResamplerWritesTheRecordingAtTheNewRate) {
  // The classes start-up registers: the export needs nothing from the test.
  VEK::RegisterClassObjects();
  const double rate = 500;
  ASSERT_EQ(Export("real.zeltvo", {0, 0, -1, nullptr, 1, &rate}), S_OK);
  SaveData &back = Reopen("real.zeltvo");
  ASSERT_EQ(back.RecordCount(), 1u);
  LONG ticks = 0;
  static_cast<IRecordData &>(back).GetRecordLength(1, 0, &ticks);
  EXPECT_EQ(ticks, 600);
  const std::vector<double> values = Values(back, 0, 1);
  ASSERT_EQ(values.size(), 600u);
  // Output j lies at input 2 j of the ramp 10000 + i; away from the ends the filter keeps it.
  for (size_t j : {size_t(20), size_t(300), size_t(580)})
    EXPECT_NEAR(values[j], 10000.0 + 2.0 * double(j), 0.05) << j;
}

// A recording whose channels run at 1, 1/2 and 1/3 samples a tick (1 ms) over several
// blocks of the written file.
class MixedRateExport : public ResampledExport {
 protected:
  static constexpr LONG kTicks = 40000;
  // Calls SaveTest::SetUp and not that of ResampledExport, which would build the two-record data
  // first. The inherited TearDown still applies.
  void SetUp() override {
    SaveTest::SetUp();
    data = new SaveData(&owner, nullptr);
    data->AddRef();
    using namespace ZELData;
    CComPtr<Record> record = new Record(data->Identity());
    record->tickInterval = Rational(1, 1000);
    // One block spans the whole record. The Release gives up this function's own reference once
    // TakeBlock has handed the block to the record.
    auto *block = new AllChan(0);
    block->length = kTicks;
    block->flags = 0;
    record->TakeBlock(block);
    block->Release();
    record->length = kTicks;
    for (LONGLONG c = 0; c < 3; ++c) {
      // Rounded up, so a last incomplete group of ticks still has its sample: 40000 ticks give
      // 40000, 20000 and 13334 samples for the three channels.
      const LONG samples = LONG((kTicks + c) / (c + 1));  // ceil(ticks / (c + 1))
      CComPtr<RecordChannelBlockOwner> channel;
      channel.Attach(datatesting::ChannelOf({Ramp(samples, float(c * 100000))},
                                            RateRecord{1, c + 1, 0}));
      record->PutSampledChannel(DWORD(c), channel);
    }
    data->AppendRecord(record);
    data->RebuildBlockIndex(false);
    CComPtr<IZELString> text;
    // The comment sits on the slowest channel at tick 39000, beyond that channel's 13334 samples,
    // so a position mistaken for a sample index would show.
    ZEL::String(u"late").GetInterface(&text.p);
    ASSERT_EQ(static_cast<ISetTrevoData *>(data)->AddComment(
                  2, ZELData::DataPosition(0, 39000), text, 0),
              S_OK);
  }
  // In seconds; 0 if the call delivers nothing, which none of the expected intervals equals.
  static double Interval(SaveData &d, DWORD channel) {
    double seconds = 0;
    static_cast<IRecordData &>(d).GetSampleInterval(1, 0, channel, &seconds);
    return seconds;
  }
  // The step is the distance between kept inputs: Ramped(3, 100000, 2) is 100000, 100002, 100004,
  // what the decimator makes of a ramp at half its rate.
  static std::vector<double> Ramped(LONG n, double base, LONG step = 1) {
    std::vector<double> v;
    for (LONG i = 0; i < n; ++i) v.push_back(base + double(i * step));
    return v;
  }
};

TEST_F(MixedRateExport, ChannelsKeepTheirOwnRatesAndReopenInPlaceAndAfterASave) {
  // The default request takes the whole recording, each channel at its own rate.
  ASSERT_EQ(Export("mixed.zeltvo", {}), S_OK);
  SaveData &back = Reopen("mixed.zeltvo");
  ASSERT_EQ(back.RecordCount(), 1u);
  LONG ticks = 0;
  static_cast<IRecordData &>(back).GetRecordLength(1, 0, &ticks);
  EXPECT_EQ(ticks, kTicks);
  double tick = 0;
  static_cast<IRecordData &>(back).GetTickInterval(1, 0, &tick);
  EXPECT_DOUBLE_EQ(tick, 0.001);
  for (DWORD c = 0; c < 3; ++c) {
    SCOPED_TRACE(c);
    EXPECT_DOUBLE_EQ(Interval(back, c), 0.001 * (c + 1));
    EXPECT_EQ(Values(back, 0, c), Ramped(LONG((kTicks + c) / (c + 1)), c * 100000.0));
  }
  EXPECT_TRUE(Comments(back, 0).count({2, 39000, u"late"}));

  // Saved again in place, the file reads the same.
  const std::vector<double> slowest = Values(back, 0, 2);
  exported.reset();
  Open("mixed.zeltvo");
  // Nothing has been edited since the file was opened, so the change mark is set by hand before
  // the commit.
  data->SetDirty(true);
  ASSERT_EQ(Commit(), S_OK);
  Drop();
  SaveData &again = Reopen("mixed.zeltvo");
  EXPECT_DOUBLE_EQ(Interval(again, 2), 0.003);
  EXPECT_EQ(Values(again, 0, 2), slowest);
}

TEST_F(MixedRateExport, RatesAskedPerChannelComeOutOnTheFastestOnesTick) {
  // Channel 0 at its own 1000 per second, channel 1 (500) halved to 250 through the
  // resampling calculation: the tick is 1 ms and channel 1 takes a sample every 4 ticks.
  UseResampler(Resampler::kDecimator);
  const double rates[2] = {1000, 250};
  // A count of 2 without a list means the first two channels, with one rate for each.
  ASSERT_EQ(Export("asked.zeltvo", {0, -1, 2, nullptr, 2, rates}), S_OK);
  SaveData &back = Reopen("asked.zeltvo");
  LONG ticks = 0;
  static_cast<IRecordData &>(back).GetRecordLength(1, 0, &ticks);
  EXPECT_EQ(ticks, kTicks);
  EXPECT_DOUBLE_EQ(Interval(back, 0), 0.001);
  EXPECT_DOUBLE_EQ(Interval(back, 1), 0.004);
  // 40000 ticks at one sample in 4 give 10000 samples. The values climb by 2 because channel 1's
  // own samples lie 2 ticks apart and every second one is kept.
  EXPECT_EQ(Values(back, 0, 1), Ramped(kTicks / 4, 100000.0, 2));

  // Both slowed down: the faster of them sets the tick; the comment follows it.
  const double slow[2] = {500, 250};
  ASSERT_EQ(Export("slow.zeltvo", {0, -1, 2, nullptr, 2, slow}), S_OK);
  SaveData &slowed = Reopen("slow.zeltvo");
  static_cast<IRecordData &>(slowed).GetRecordLength(1, 0, &ticks);
  // At 500 a second the tick is 2 ms, so the same 40 s take 20000 ticks.
  EXPECT_EQ(ticks, kTicks / 2);
  EXPECT_DOUBLE_EQ(Interval(slowed, 0), 0.002);
  EXPECT_DOUBLE_EQ(Interval(slowed, 1), 0.004);
  EXPECT_EQ(Values(slowed, 0, 0), Ramped(kTicks / 2, 0.0, 2));
  EXPECT_EQ(Values(slowed, 0, 1), Ramped(kTicks / 4, 100000.0, 2));
}

TEST_F(ResampledExport, AnEmptyRecordingGivesAFileWithTheSettingsOnly) {
  // The two-record data from SetUp gives way to data to which no record is added.
  Drop();
  data = new SaveData(&owner, nullptr);
  data->AddRef();
  ASSERT_EQ(Trevo::ExportResampledData(*data, Path("empty.zeltvo"), {0}), S_OK);
  CComPtr<IStorage> storage;
  ASSERT_EQ(ZELStgOpenStorage(Path("empty.zeltvo"), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE,
                              nullptr, 0, &storage.p),
            S_OK);
  CComPtr<IStorage> settings;
  EXPECT_EQ(storage->OpenStorage(u"Settings", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                                 &settings.p),
            S_OK);
  // Both storages are let go before Reopen opens the same file, which this handle shares with
  // readers only.
  storage.Release();
  settings.Release();
  EXPECT_EQ(Reopen("empty.zeltvo").RecordCount(), 0u);
}

TEST_F(ResampledExport, AFailedExportLeavesTheTargetAsItWasAndNoTemporary) {
  std::ofstream(dir / "kept.zeltvo") << "old";
  // The fault stands in for a full disk; its code has to come back unchanged as the result of the
  // export.
  data->writeFault = [] { return STG_E_MEDIUMFULL; };
  EXPECT_EQ(Trevo::ExportResampledData(*data, Path("kept.zeltvo"), {0}), STG_E_MEDIUMFULL);
  EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"kept.zeltvo"});
  std::ifstream in(dir / "kept.zeltvo");
  // The content is compared as well as the name, since a target overwritten in place would still
  // be listed.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");

  // The same export without the fault replaces it.
  data->writeFault = nullptr;
  ASSERT_EQ(Trevo::ExportResampledData(*data, Path("kept.zeltvo"), {0}), S_OK);
  EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"kept.zeltvo"});
  EXPECT_EQ(Reopen("kept.zeltvo").RecordCount(), 2u);
}

TEST_F(ResampledExport, AProcessKilledWhileExportingLeavesTheOldOrTheNewFile) {
  // The fixed seed gives the same delays on each run, though where a kill falls still depends on
  // the machine.
  std::mt19937 random(107);
  std::set<std::string> seen;
  for (int round = 0; round < 16; ++round) {
    std::ofstream(dir / "kept.zeltvo", std::ios::trunc) << "old";
    // In microseconds. The first 8 rounds kill within half a millisecond, to fall before a first
    // export is done; the others wait up to 20 ms, to fall in or between later ones.
    const int delay = int(random() % (round < 8 ? 500 : 20000));
    const pid_t child = fork();
    if (child == 0) {
      // Many exports in a row, so that the child is likely to be still busy when the signal comes.
      // _exit ends it without running the exit handlers and static destructors it inherited from
      // the test process.
      for (int i = 0; i < 100; ++i) Export("kept.zeltvo", {});
      _exit(0);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delay));
    // SIGKILL cannot be caught, so the child gets no chance to tidy up. A child that has already
    // finished stays a zombie until waitpid, so its id is still valid here.
    kill(child, SIGKILL);
    int status = 0;
    // Once the child is reaped nothing writes to the directory any more, so what is read below is
    // final.
    waitpid(child, &status, 0);
    std::ifstream in(dir / "kept.zeltvo");
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    if (bytes == "old") {
      seen.insert("old");
    } else {
      SCOPED_TRACE(round);
      // Anything other than "old" must be a complete export; a partly written target would not
      // open with both records.
      EXPECT_EQ(Reopen("kept.zeltvo").RecordCount(), 2u);
      // Lets go of the file before the next round truncates it.
      exported.reset();
      seen.insert("new");
    }
    // What the killed export left beside the target is only its own temporary.
    for (const std::string &name : FilesIn(dir))
      if (name != "kept.zeltvo") {
        EXPECT_EQ(name.rfind("TVO", 0), 0u) << name;
        // Removed so that the next round sees only leftovers of its own.
        fs::remove(dir / name);
      }
  }
  // Only "old" is required. Whether any export finished before its kill depends on the speed of
  // the machine, so "new" is recorded but not demanded.
  EXPECT_TRUE(seen.count("old")) << "no kill fell before the rename";
}

}  // namespace

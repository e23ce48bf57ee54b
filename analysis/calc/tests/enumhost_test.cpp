// The calculation host driven by a calculation kind over a real recording data object: the
// offline enumerator and its cached record, the sources' positions, record channels, automatic
// scaling, the change queries, the online relay and the lock shim.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>

#include "analysis/calc/enumhost.h"
#include "analysis/testing/calc_kinds.h"
#include "data/recording/calcvariables.h"
#include "data/testing/calcvariable_fakes.h"
#include "data/testing/recording_builder.h"
#include "framework/testing/messaging_fixtures.h"
#include "platform/testing/com_faces.h"

namespace {

using namespace calctest;
using ZELData::TrevoMemData;

// The high half is the kind, 2 for a calculated channel, and the low half the channel number. The
// recorded channel 1 would be 1ull << 32 | 1.
constexpr ULONGLONG kCalc1 = 2ull << 32 | 1;
// A record number for which the host does not reuse an earlier initialisation, as the cache test
// below shows.
constexpr DWORD kDefault = 0x7FFFFFFE;
// Packs a position with the record in the high half, so At(0, 10) is 10 and At(1, 0) is
// 0x100000000. The cast must come before the shift, because shifting a 32-bit value by 32 is
// undefined.
ULONGLONG At(DWORD record, DWORD tick) { return ULONGLONG(record) << 32 | tick; }

// Records of the given lengths; channel c runs at rates[c] samples per tick (a ramp from 0).
TrevoMemData *MakeData(const std::vector<DWORD> &lengths, const std::vector<LONGLONG> &rates = {1}) {
  datatesting::RecordingBuilder builder;
  std::vector<datatesting::ChannelShape> shapes;
  for (LONGLONG denominator : rates) {
    datatesting::ChannelShape shape;
    shape.rate = ZELData::RateRecord{1, denominator, 0};
    shapes.push_back(shape);
  }
  builder.Channels(shapes);
  for (DWORD length : lengths) {
    datatesting::RecordShape record;
    record.units = {length};
    // Each channel gets only the samples that its rate fits into the record: 1000 ticks at one
    // sample per four ticks make 250. The integer division drops a remainder.
    for (LONGLONG denominator : rates)
      record.channels.push_back({datatesting::Ramp(size_t(length / denominator))});
    builder.Add(std::move(record));
  }
  return builder.Make();
}

// Holds one calculation with its host over freshly built data. A test calls Make first, since
// until then the data, the calculation and the face pointers are null.
struct Host : ::testing::Test {
  static void SetUpTestSuite() { CalcEnums::InstallEnumHost(); }

  void Make(std::vector<CalcEnumSourceInfo> sources, DWORD implFlags = 0,
            std::vector<DWORD> lengths = {1000}, std::vector<LONGLONG> rates = {1}) {
    data = MakeData(lengths, rates);
    data->QueryInterface(IID_ITrevoSetCalcData, reinterpret_cast<void **>(&owner.p));
    calc.Attach(new GainCalc(stats, implFlags));
    // The output is as long as the first record, or empty when there are no records.
    calc->outputLength = lengths.empty() ? 0 : lengths[0];
    // A failed assertion returns from Make only, not from the test, and leaves the three faces
    // below unset.
    ASSERT_EQ(calc->SetUp(owner, kCalc1, sources), S_OK);
    host = calc->Face<ICalcEnumHost>();
    output = calc->Face<ICalculationOutput>();
    offline = calc->Face<IOffLineData>();
  }
  // Shuts the calculation down before letting go of its faces and the data. Tests also call it
  // between cases. Such a call must be followed by Make, because the raw data pointer keeps its
  // old value and would otherwise be released twice.
  void TearDown() override {
    if (calc) calc->Shutdown();
    host.Release();
    output.Release();
    offline.Release();
    calc.Release();
    owner.Release();
    if (data) data->Release();
  }
  // Asks the host for an enumerator at a packed position, with the sample to start from given
  // separately. On failure the result is null, and the optional answer receives the code.
  CComPtr<IUnknown> Enum(ULONGLONG position, LONGLONG start, DWORD flags = 0,
                         HRESULT *answer = nullptr) {
    CComPtr<IUnknown> e;
    const HRESULT hr = output->MakeDataEnum(flags, position, start, nullptr, &e.p);
    if (answer) *answer = hr;
    return e;
  }
  // Returns the values actually delivered, so the vector may be shorter than n. It is empty if the
  // enumerator has no float face. The enumerator itself must not be null.
  std::vector<float> Read(IUnknown *e, ULONG n) {
    CComPtr<IEnumFloatEx> values;
    e->QueryInterface(IID_IEnumFloatEx, reinterpret_cast<void **>(&values.p));
    std::vector<float> out(n);
    ULONG got = 0;
    if (values) values->Next(n, out.data(), &got);
    out.resize(got);
    return out;
  }

  // Shared by the test and the calculation: the test sets the answers and the gain here and reads
  // back the counts. Anything the calculation needs from the start must be set before Make.
  std::shared_ptr<GainStats> stats = std::make_shared<GainStats>();
  TrevoMemData *data = nullptr;
  CComPtr<ITrevoSetCalcData> owner;
  CComPtr<GainCalc> calc;
  CComPtr<ICalcEnumHost> host;
  CComPtr<ICalculationOutput> output;
  CComPtr<IOffLineData> offline;
};

// The fields are the channel, the kind of source (1 for a recorded channel) and the options that
// select how it is read.
const CalcEnumSourceInfo kChannel0{0, 1, 0x80000000};

TEST_F(Host, TheClassObjectAggregatesAndAnswersItsFacesInOrder) {
  CComPtr<IUnknown> inner;
  CComPtr<IUnknown> dummy;
  dummy.Attach(new GainCalc(stats));
  // COM allows only IUnknown to be requested when an outer object is given, so asking for
  // ICalculation at the same time is refused.
  EXPECT_EQ(CalcEnumHostClass()->CreateInstance(dummy, IID_ICalculation,
                                                reinterpret_cast<void **>(&inner.p)),
            E_INVALIDARG);
  ASSERT_EQ(CalcEnumHostClass()->CreateInstance(nullptr, IID_ICalculation,
                                                reinterpret_cast<void **>(&inner.p)),
            S_OK);
  for (const IID *iid : {&IID_ICalculation, &IID_IOffLineData, &IID_IOnlineDataSink,
                         &IID_ICalcEnumHost, &IID_IOnlineDataSource, &IID_ISimpleObserver,
                         &IID_ICalculationOutput, &IID_ICalculationSettings}) {
    CComPtr<IUnknown> face;
    EXPECT_EQ(inner->QueryInterface(*iid, reinterpret_cast<void **>(&face.p)), S_OK);
  }
  CComPtr<IUnknown> none;
  // The implementation face belongs to the outer object. A host created on its own has none to
  // offer.
  EXPECT_EQ(inner->QueryInterface(IID_ICalcImplementation, reinterpret_cast<void **>(&none.p)),
            E_NOINTERFACE);
  // Aggregated, the outer's faces come through every face of the host.
  CComPtr<ICalcEnumHost> face = static_cast<GainCalc *>(dummy.p)->Face<ICalcEnumHost>();
  ASSERT_NE(face, nullptr);
  CComPtr<ICalcImplementation> impl;
  EXPECT_EQ(face->QueryInterface(IID_ICalcImplementation, reinterpret_cast<void **>(&impl.p)),
            S_OK);
}

TEST_F(Host, TheDataReadsTheOutputThroughTheHost) {
  Make({kChannel0});
  ASSERT_EQ(owner->AttachCalculation(kCalc1, 0x40000000, offline), S_OK);
  CComPtr<IEnumFloatEx> values;
  ASSERT_EQ(static_cast<IRecordData *>(data)->MakeFloatEnum(2, 1, At(0, 10), 0x7FFFFFFF, nullptr,
                                                            &values.p),
            S_OK);
  float got[4] = {};
  ULONG n = 0;
  values->Next(4, got, &n);
  ASSERT_EQ(n, 4u);
  // The calculation doubles the ramp and adds one, so sample 10 reads 21 and sample 13 reads 27.
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(got[i], 2.0f * float(10 + i) + 1.0f);
  // The reader is dropped before the calculation is detached, so no enumerator is left in use.
  values.Release();
  owner->AttachCalculation(kCalc1, 0, nullptr);
}

TEST_F(Host, TheCachedRecordSkipsReinitialisationUntilForgotten) {
  Make({kChannel0});
  struct Step {
    const char *name;
    std::function<void(Host &)> between;
    bool reinitialised;
  };
  const Step steps[] = {
      {"nothing", [](Host &) {}, false},
      {"InvalidateA", [](Host &h) { h.offline->OnDataChanged(0x40000000, 0, 1, 0, 1); }, true},
      {"InvalidateB", [](Host &h) { h.offline->OnRecordsChanged(nullptr, 0, 1); }, true},
      {"SetSettings",
       [](Host &h) { h.calc->Face<ICalculation>()->SetSettings(nullptr, 5, 0); }, true},
  };
  for (const Step &step : steps) {
    Enum(At(0, 0), 0);  // initialises (or finds it so), released at once
    step.between(*this);
    // Taken after the step has run, so only an initialisation caused by the next request is
    // counted.
    const int before = stats->initialises;
    // The temporary enumerator lives until the end of this statement and is then released, which
    // frees the host for the next step. Samples 0 and 1 give 1 and 3.
    EXPECT_EQ(Read(Enum(At(0, 0), 0), 2), (std::vector<float>{1.0f, 3.0f})) << step.name;
    EXPECT_EQ(stats->initialises - before, step.reinitialised ? 1 : 0) << step.name;
  }
  // Of the steps only the last one sets settings, so exactly one notification is expected.
  EXPECT_EQ(calc->settingsNotify, (std::vector<VARIANT_BOOL>{VARIANT_TRUE}));
  // A reader that continued elsewhere is re-initialised; the default record always is.
  auto e = Enum(At(0, 0), 0);
  // Moves the enumerator on to sample 5, so a new request for sample 0 no longer finds it where it
  // has to start.
  Read(e, 5);
  e.Release();
  int before = stats->initialises;
  Enum(At(0, 0), 0);
  EXPECT_EQ(stats->initialises - before, 1);
  before = stats->initialises;
  Enum(At(kDefault, 0), 0);
  Enum(At(kDefault, 0), 0);
  // Both requests name the same position and read nothing in between, yet each one initialises.
  EXPECT_EQ(stats->initialises - before, 2);
}

TEST_F(Host, SourcesArePositionedByTheirRates) {
  struct Case {
    const char *name;
    DWORD implFlags;
    std::vector<LONGLONG> rates;  // channel c at 1/rates[c] samples per tick
    std::vector<LONG> positions;
    double interval;
  };
  // The request is for tick 100. At one sample per two ticks that is sample 50. At one per four it
  // would be 25, but the second source in the first case is handed 100 unchanged.
  const Case cases[] = {
      // Different rates: the second (bit 31) keeps the caller's tick; the first is converted
      // but, with two sources, does not set the working position.
      {"different rates", 0x40000000, {2, 4}, {50, 100}, 0.001},
      // One rate under bit 30: both converted, the first sets the working interval.
      {"one rate", 0x40000000, {2, 2}, {50, 50}, 0.002},
      // Without bit 30 the rates are not compared.
      {"not compared", 0, {2, 2}, {50, 100}, 0.001},
  };
  for (const Case &c : cases) {
    // Each case needs its own calculation, as the flags and rates are fixed when it is made. On
    // the first pass there is nothing to tear down.
    TearDown();
    stats = std::make_shared<GainStats>();
    Make({{0, 1, 0x80000000}, {1, 1 | 0x80000000, 0x80000000}}, c.implFlags, {1000}, c.rates);
    CComPtr<IZELRecordChannel> channel;  // takes the implementation flags
    offline->MakeRecordChannel(0, kCalc1, &channel.p);
    Enum(At(0, 100), 100);
    EXPECT_EQ(stats->count, 2) << c.name;
    EXPECT_EQ(stats->sourcePositions, c.positions) << c.name;
    // A tick lasts 0.001, so a working position at half the rate doubles the interval to 0.002.
    EXPECT_NEAR(stats->interval, c.interval, 1e-12) << c.name;
  }
}

TEST_F(Host, AMissingEventChannelAddsNoSlot) {
  // Neither channel 5 nor channel 6 is in the data, which has channel 0 only. What differs is the
  // options: those of channel 5 ask for events, those of channel 6 do not.
  Make({kChannel0, {5, 1, 0x01000000}, {6, 1, 0}});
  HRESULT hr = E_FAIL;
  Enum(At(0, 0), 0, 0, &hr);
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(stats->count, 2);  // the event source has no record channel; the value one a slot
  EXPECT_EQ(stats->sourcePositions.size(), 2u);
}

TEST_F(Host, WithoutSourcesEverythingIsPresentAndNothingIsUsed) {
  Make({});
  LONG can = 0;
  EXPECT_EQ(offline->CanMakeRecordChannel(0, kCalc1, &can), S_OK);
  // This is VARIANT_TRUE: with no source that could be missing, the channel can be made.
  EXPECT_EQ(can, -1);
  // Starts at a value that is not a valid result here, so the zero must have been written.
  LONG uses = 7;
  EXPECT_EQ(offline->DependsOn(1ull << 32, 0, 0, &uses), S_OK);
  EXPECT_EQ(uses, 0);
  auto *impl = static_cast<CalcEnums::EnumHost *>(host.p);
  LONG interest = 0;
  impl->GetChannelInterest(0, 0, 1, &interest);
  EXPECT_EQ(interest, LONG(0x80000000));
  LONG count = -1;
  // Asking for the first source of an empty list is no error. The count is still filled in, as 0,
  // and the source pointer may be null.
  EXPECT_EQ(host->GetSource(0, &count, nullptr), S_FALSE);
  EXPECT_EQ(count, 0);
}

TEST_F(Host, ChangeQueriesUseTheEffectiveKind) {
  Make({{0, 0x40000000, 0}, {3, 2, 0}});
  // An arbitrary answer that can be recognised below: a 9 must have come from the calculation and
  // not from the host.
  stats->sourceChangedAnswer = 9;
  struct Case {
    ULONGLONG channel;
    LONG calcFlag;
    DWORD tick;
    LONG result;
    int asked;
  };
  // A query reaches the calculation only if channel number and kind both match a source. The last
  // row asks for channel 3 as recorded while the source names it as calculated, so the host
  // answers 0 alone.
  const Case cases[] = {
      {1ull << 32 | 0, 0, 5, 9, 1},           // automatic kind: 1 when not calculated
      {2ull << 32 | 0, 1, 5, 9, 1},           // 2 when calculated
      {2ull << 32 | 0, 0, 5, 0, 0},           // no match
      {2ull << 32 | 3, 0, 0x40000000, 0x40000000, 0},  // a top bit: no question asked
      {1ull << 32 | 3, 0, 5, 0, 0},
  };
  for (const Case &c : cases) {
    const int before = stats->sourceChangedAsked;
    LONG result = -1;
    EXPECT_EQ(offline->DependsOn(c.channel, c.calcFlag, LONG(c.tick), &result), S_OK);
    EXPECT_EQ(result, c.result) << std::hex << c.channel;
    EXPECT_EQ(stats->sourceChangedAsked - before, c.asked) << std::hex << c.channel;
  }
  auto *impl = static_cast<CalcEnums::EnumHost *>(host.p);
  LONG interest = 0;
  impl->GetChannelInterest(0, 1, 2, &interest);
  EXPECT_EQ(interest, 100);
}

// Uses no fixture, because Make would set the calculation up and these answers apply only before
// that. The host class therefore has to be installed here as well.
TEST(HostBeforeInitialise, QueriesOfThePrimaryAnswerUnexpected) {
  CalcEnums::InstallEnumHost();
  auto stats = std::make_shared<GainStats>();
  CComPtr<GainCalc> calc;
  calc.Attach(new GainCalc(stats));
  auto host = calc->Face<ICalcEnumHost>();
  // The source is recorded channel 0, the one the query below asks about, so the query has to
  // consult an enumerator that does not exist yet.
  CalcEnumSourceInfo source{0, 1, 0x80000000};
  host->SetSources(1, &source, nullptr);
  auto offline = calc->Face<IOffLineData>();
  LONG result = 5;
  EXPECT_EQ(offline->DependsOn(1ull << 32, 0, 0, &result), E_UNEXPECTED);
  // The result is cleared even though the call fails, so a caller that ignores the code reads no
  // dependency.
  EXPECT_EQ(result, 0);
  EXPECT_EQ(offline->OnDataChanged(0, 0, 0, 0, 0), E_UNEXPECTED);
  EXPECT_EQ(offline->OnRecordsChanged(nullptr, 0, 0), E_UNEXPECTED);
  EXPECT_EQ(host->Start(nullptr, nullptr, 0), E_FAIL);
  CComPtr<IZELString> out;
  EXPECT_EQ(host->PrimaryRequest(&out.p, 0, 0), E_FAIL);
  VARIANT_BOOL isEvent = VARIANT_TRUE;
  EXPECT_EQ(host->IsEventOutput(&isEvent), E_UNEXPECTED);
  // Here too the output is reset on failure, from true to false.
  EXPECT_EQ(isEvent, VARIANT_FALSE);
  // Index 0 is the primary enumerator and index 1 the secondary; there is no third.
  EXPECT_EQ(host->GetEnum(2, nullptr), E_INVALIDARG);
  EXPECT_EQ(host->GetUnitsConversion(nullptr), E_FAIL);
  BYTE block[16];
  EXPECT_EQ(host->GetIdentity(block), S_FALSE);
}

TEST_F(Host, FailedInitialisationsAreReportedAndForgotten) {
  Make({kChannel0});
  stats->initialiseAnswer = E_OUTOFMEMORY;
  HRESULT hr = S_OK;
  // The failure code of the initialisation reaches the caller, and no half-prepared enumerator is
  // handed out.
  EXPECT_EQ(Enum(At(0, 0), 0, 0, &hr), nullptr);
  EXPECT_EQ(hr, E_OUTOFMEMORY);
  auto *impl = static_cast<CalcEnums::EnumHost *>(host.p);
  // A failed record must not stay marked as ready, or the next request for it would skip the
  // initialisation it still needs.
  EXPECT_EQ(impl->LastInitialisedRecord(), -1);
  // The lock was left: another thread gets the secondary, not a private clone.
  stats->initialiseAnswer = S_OK;
  std::thread([&] { EXPECT_NE(Enum(At(0, 0), 0), nullptr); }).join();
  // Record 0 is marked now, so the other thread's request did initialise the shared enumerator.
  EXPECT_EQ(impl->LastInitialisedRecord(), 0);
  // The primary's failure (bit 31) is the caller's too.
  stats->initialiseAnswer = E_FAIL;
  EXPECT_EQ(Enum(At(0, 0), 0, 0x80000000, &hr), nullptr);
  EXPECT_EQ(hr, E_FAIL);
}

TEST_F(Host, SourcesAreReadInTheElementTypeTheirOptionsNameOrTheirChannelsOwnBeforeAKind) {
  // Options 0 name no enumerator of a float channel: its slot stays empty while the output
  // kind is known; before it is, the channel's own element type (floats) is read.
  Make({{0, 1, 0}});
  // The two start positions differ on purpose. Were both the same, the second request could find
  // the record ready and skip the step that opens the source.
  const struct {
    DWORD kind;
    bool read;
    LONG at;
  } cases[] = {{kCalcChannelClassCode, false, 5}, {0, true, 6}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.kind);
    stats->kind = c.kind;
    CComPtr<IUnknown> e = Enum(At(0, c.at), c.at);
    ASSERT_NE(e, nullptr);
    // The recorded positions are read under the same lock that guards them in the shared
    // statistics, while the enumerator is still alive.
    std::lock_guard<std::mutex> hold(stats->recordLock);
    ASSERT_EQ(stats->sourcePositions.size(), 1u);
    // A position of -1 marks a slot that has no source enumerator behind it.
    EXPECT_EQ(stats->sourcePositions[0] != -1, c.read);
  }
}

TEST_F(Host, RecordChannelsFollowTheOutputKindAndRefuseAZeroRate) {
  Make({kChannel0}, 0x80000000);
  CComPtr<IZELRecordChannel> channel;
  EXPECT_EQ(offline->MakeRecordChannel(0, kCalc1, &channel.p), S_OK);
  ASSERT_NE(channel, nullptr);
  LONG samples = 0;
  channel->GetNumSamples(0, &samples);
  EXPECT_EQ(samples, 1000);  // ceil(1/1 * 1000 + 0 - 1e-8)
  float value = 0;
  channel->GetValueAtFloat(0, 3, nullptr, &value);
  // Sample 3 of the ramp gives 2 * 3 + 1 = 7.
  EXPECT_FLOAT_EQ(value, 7.0f);
  // The pointer is emptied before its address is passed again, since writing over a held reference
  // would lose it.
  channel.Release();

  // A half rate halves the length, rounded up.
  stats->rate = EnumRate{1, 2, 0.0};
  EXPECT_EQ(offline->MakeRecordChannel(0, kCalc1, &channel.p), S_OK);
  ASSERT_NE(channel, nullptr);
  channel->GetNumSamples(0, &samples);
  // One sample per two ticks gives 500 - 1e-8, which rounds up to 500. The small subtraction keeps
  // a rounding error just above a whole number from adding a sample.
  EXPECT_EQ(samples, 500);
  channel.Release();

  // The enumerator's kind not yet known: the first source's kind, a value channel.
  stats->kind = 0;
  stats->rate = EnumRate{1, 1, 0.0};
  EXPECT_EQ(offline->MakeRecordChannel(0, kCalc1, &channel.p), S_OK);
  DWORD code = 0, element = 0;
  ASSERT_NE(channel, nullptr);
  channel->GetTypeCodes(4, &code, &element);
  EXPECT_EQ(code, kCalcChannelClassCode);
  channel.Release();

  // A rate without a numerator or a denominator has no ratio: no channel.
  stats->kind = kCalcChannelClassCode;
  // Both halves of the ratio are tried: 0/1 would give an empty channel and 1/0 a division by
  // zero. Either is refused, and the output pointer stays null.
  for (EnumRate zero : {EnumRate{0, 1, 0.0}, EnumRate{1, 0, 0.0}}) {
    stats->rate = zero;
    EXPECT_EQ(offline->MakeRecordChannel(0, kCalc1, &channel.p), E_INVALIDARG);
    EXPECT_EQ(channel, nullptr);
  }
}

// A message handler that keeps the id and the data record of what it is offered.
class Target final : public MessageHandler {
 public:
  // Reads the record as a 4-byte signature, a 4-byte channel and two doubles at offsets 8 and 16,
  // so it relies on at least 24 bytes being there. Copying avoids any demand on alignment. A
  // message without data is kept with zeros.
  STDMETHODIMP_(int) HandleMessage(IMessage *message) override {
    DWORD id = 0;
    message->GetId(&id);
    const void *data = nullptr;
    message->GetData(&data);
    Seen seen{id, 0, 0, 0, 0};
    if (data) {
      const BYTE *b = static_cast<const BYTE *>(data);
      std::memcpy(&seen.signature, b, 4);
      std::memcpy(&seen.channel, b + 4, 4);
      std::memcpy(&seen.first, b + 8, 8);
      std::memcpy(&seen.second, b + 16, 8);
    }
    messages.push_back(seen);
    return 1;
  }
  struct Seen {
    DWORD id, signature;
    LONG channel;
    double first, second;
  };
  std::vector<Seen> messages;
};

TEST_F(Host, AutoScaleMeasuresClampsAndTellsTheTarget) {
  fwtest::EnsureFramework();
  struct Case {
    const char *name;
    float gain;
    ULONGLONG start, end;
    DWORD flags;
    HRESULT result;
    float top, bottom;  // NaN: not checked beyond its order
    size_t messages;
  };
  const float kAny = NAN;
  // An empty range measures nothing, so only the reset goes out and the default 10 to -10 is
  // returned, or 10 to 0 when bit 31 asks for a scale from zero.
  const Case cases[] = {
      {"ends at record 0 tick 0", 2.0f, At(0, 0), At(0, 0), 0, S_FALSE, 10.0f, -10.0f, 1},
      {"from zero, nothing", 2.0f, At(0, 0), At(0, 0), 0x80000000, S_FALSE, 10.0f, 0.0f, 1},
      {"a range", 2.0f, At(0, 0), At(0, 100), 0, S_OK, kAny, kAny, 2},
      {"beyond the limit", 1e30f, At(0, 1), At(0, 100), 0, S_OK, kAny, kAny, 2},
      {"an end past the records", 2.0f, At(0, 0), At(0x7FFFFFF0, 5), 0, S_OK, kAny, kAny, 2},
  };
  for (const Case &c : cases) {
    TearDown();
    stats = std::make_shared<GainStats>();
    // The gain has to be in place before the calculation is made and measured.
    stats->gain = c.gain;
    Make({kChannel0});
    CComPtr<Target> target(new Target);
    float top = 0, bottom = 0;
    EXPECT_EQ(host->AutoScale(target->AsHandler(), c.start, c.end, &top, &bottom, c.flags),
              c.result)
        << c.name;
    // The test stops if the count is wrong, because the entries are read by index below.
    ASSERT_EQ(target->messages.size(), c.messages) << c.name;
    const auto &reset = target->messages[0];
    EXPECT_EQ(reset.id, VEKIds::SetChannelDataRange);
    EXPECT_EQ(reset.signature, 0x331u);
    EXPECT_EQ(reset.channel, 1);
    EXPECT_EQ(reset.first, 32000.0);
    // The reset opens the channel to its full range of 32000 either way, or from 0 when scaling
    // from zero.
    EXPECT_EQ(reset.second, (c.flags & 0x80000000) ? 0.0 : -32000.0) << c.name;
    if (!std::isnan(c.top)) {
      EXPECT_EQ(top, c.top) << c.name;
      EXPECT_EQ(bottom, c.bottom) << c.name;
    } else {
      EXPECT_LE(bottom, top) << c.name;
      // A gain of 1e30 drives the output to about 1e32 over these ticks, so this holds only if the
      // result is limited. The factor 1.5 leaves room for a margin around the limit.
      EXPECT_LE(top, 1e24f * 1.5f) << c.name;
      EXPECT_EQ(target->messages[1].id, 0x800C007Au);
      EXPECT_EQ(target->messages[1].signature, 0x77332u);
    }
    if (c.gain > 1e20f) {
      EXPECT_LE(std::fabs(bottom), 1e24f * 1.5f);
    }
  }
}

TEST_F(Host, AutoScaleOverRecordsWithoutSourcesSendsOnlyTheReset) {
  fwtest::EnsureFramework();
  Make({{7, 1, 0}});  // a source the data does not have
  CComPtr<Target> target(new Target);
  float top = 0, bottom = 0;
  // The range covers 500 ticks, but with no readable source nothing is measured. The answer is the
  // same as for an empty range.
  EXPECT_EQ(host->AutoScale(target->AsHandler(), At(0, 0), At(0, 500), &top, &bottom, 0x80000000),
            S_FALSE);
  EXPECT_EQ(target->messages.size(), 1u);
  EXPECT_EQ(top, 10.0f);
  EXPECT_EQ(bottom, 0.0f);
}

// A record channel's live face that writes what it is told.
class FakeTarget final : public qv::HeapObject<ICalcOnlineTarget> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<ICalcOnlineTarget>(this, iid, out);
  }
  // Notes only whether an allocator came along, not which one. The remaining arguments leave no
  // trace in the log.
  STDMETHODIMP OnRecordStart(LONG record, IUnknown *, LONG_PTR, LONG_PTR, VARIANT_BOOL,
                             IUnknown *allocator, DWORD) override {
    log.push_back("start " + std::to_string(record) + (allocator ? " alloc" : ""));
    return S_OK;
  }
  STDMETHODIMP SetLength(LONGLONG total) override {
    log.push_back("length " + std::to_string(total));
    return S_OK;
  }
  STDMETHODIMP OnRecordEnd(DWORD *) override {
    log.push_back("end");
    return S_OK;
  }
  STDMETHODIMP Abort() override {
    log.push_back("abort");
    return S_OK;
  }
  std::vector<std::string> log;
};

TEST_F(Host, TheOnlineRelayFeedsTheTargetUntilStopped) {
  Make({kChannel0});
  auto *impl = static_cast<CalcEnums::EnumHost *>(host.p);
  auto source = calc->Face<IOnlineDataSource>();
  struct Case {
    const char *name;
    HRESULT event;
    HRESULT resetAnswer;
    std::vector<std::string> log;
    DWORD flags;
  };
  // The target starts at length 10 and each addition brings 5, giving 15 and then 20. After the
  // stop event the second addition is not passed on. A denied event repeats the length 15 and
  // sends an abort, yet later data still arrives.
  const Case cases[] = {
      {"normal", S_OK, S_OK, {"start 3 alloc", "length 15", "length 20", "end"}, 0},
      {"reset asks", S_OK, S_FALSE, {"start 3 alloc", "length 15", "length 20", "end"},
       0x20000000},
      {"stopped", HRESULT(0x80070003), S_OK, {"start 3 alloc", "length 15", "end"}, 0x20000000},
      {"denied", E_ACCESSDENIED, S_OK,
       {"start 3 alloc", "length 15", "length 15", "abort", "length 20", "end"}, 0},
  };
  for (const Case &c : cases) {
    CComPtr<FakeTarget> target;
    target.Attach(new FakeTarget);
    CComPtr<IUnknown> allocator;
    // The relay passes the allocator on as a plain IUnknown, so any COM object will do here.
    allocator.Attach(new FakeTarget);
    stats->resetAnswer = c.resetAnswer;
    source->SetOnlineTarget(0, static_cast<ICalcOnlineTarget *>(target.p), allocator, 10);
    impl->OnRecordStart(3, nullptr, 0, 0, 1);
    impl->OnDataAdded(5);
    if (c.event != S_OK) impl->OnSamplingEvent(c.event, 0);
    impl->OnDataAdded(5);
    // Starts at a value that none of the cases expects, so the relay must overwrite it. A stopped
    // record and a reset that answers S_FALSE both end with 0x20000000.
    DWORD flags = 7;
    impl->OnRecordEnd(S_OK, &flags, 0);
    EXPECT_EQ(target->log, c.log) << c.name;
    EXPECT_EQ(flags, c.flags) << c.name;
  }
}

TEST_F(Host, AVariableChangeRecomputesTheChannelAndShutdownClearsTheVariables) {
  Log log;
  CComPtr<IZELCalcVariables> variables;
  variables.Attach(CalcVariable::CalcVariablesImpl::Make());
  auto gain = MakeVariable("gain", &log);
  variables->Add(0, gain);
  // Must be set before Make, so that the calculation already offers its variables when the host is
  // set up.
  stats->variables = variables;
  Make({kChannel0});
  ASSERT_EQ(owner->AttachCalculation(kCalc1, 0x40000000, offline), S_OK);
  CComPtr<IZELCalcVariables> got;
  EXPECT_EQ(host->GetCalcVariables(&got.p), S_OK);
  EXPECT_EQ(got, variables);
  // The host has added itself to the variable exactly once, which is how a later change can reach
  // it.
  EXPECT_EQ(log, (Log{"add gain host"}));
  // The computed values stay until the variable says it changed.
  auto *rd = static_cast<IRecordData *>(data);
  float value = 0;
  rd->GetValueAtFloat(2, At(0, 4), 1, nullptr, &value);
  // Sample 4 with gain 2 gives 2 * 4 + 1 = 9.
  EXPECT_FLOAT_EQ(value, 9.0f);
  stats->gain = 3.0f;
  rd->GetValueAtFloat(2, At(0, 4), 1, nullptr, &value);
  // The gain is already 3, but nobody has been told, so the value computed earlier is returned.
  EXPECT_FLOAT_EQ(value, 9.0f);
  gain->Change();
  rd->GetValueAtFloat(2, At(0, 4), 1, nullptr, &value);
  // The change notice drops the computed values, and sample 4 is worked out again as 3 * 4 + 1 =
  // 13.
  EXPECT_FLOAT_EQ(value, 13.0f);
  // Emptied so that the next comparison sees only what the shutdown does.
  log.clear();
  host->Shutdown();
  EXPECT_EQ(log, (Log{"remove gain host"}));
  EXPECT_TRUE(NamesOf(variables).empty());
  EXPECT_EQ(host->GetCalcVariables(nullptr), S_FALSE);
  owner->AttachCalculation(kCalc1, 0, nullptr);
  // The statistics belong to the fixture and outlive this body, while the log that the variable
  // writes to does not. The last link between them is cut here.
  stats->variables = nullptr;
}

TEST_F(Host, DetachRemovesTheCalculationAndTellsTheOuter) {
  Make({kChannel0});
  ASSERT_EQ(owner->AttachCalculation(kCalc1, 0x40000000, offline), S_OK);
  EXPECT_EQ(calc->Face<ICalculation>()->Detach(), S_OK);
  EXPECT_EQ(calc->detached, 1);
  CComPtr<IOffLineData> found;
  data->FindCalculation(kCalc1, &found.p);
  EXPECT_EQ(found, nullptr);
  CComPtr<ICalcEnum> primary;
  // After the detach the call still succeeds but yields null, so a caller has to test the pointer
  // and not only the code.
  EXPECT_EQ(host->GetEnum(0, &primary.p), S_OK);
  EXPECT_EQ(primary, nullptr);
}

TEST_F(Host, TwoReaderThreadsEachReadTheWholeOutput) {
  // The record is long enough for both readers, who take samples 0 to 499 and 1000 to 1499. As the
  // ranges do not overlap, a value delivered to the wrong thread is noticed.
  Make({kChannel0}, 0, {4000});
  auto reader = [&](LONG offset, int *wrong) {
    for (int round = 0; round < 20; ++round) {
      HRESULT answer = E_FAIL;
      auto e = Enum(At(0, DWORD(offset)), offset, 0, &answer);
      // An assertion inside the lambda ends only this reader. The other one goes on, and both are
      // still joined.
      ASSERT_EQ(answer, S_OK) << "reader at " << offset << ", round " << round;
      ASSERT_NE(e, nullptr) << "reader at " << offset << ", round " << round;
      const auto values = Read(e, 500);
      if (values.size() != 500) ++*wrong;
      for (size_t i = 0; i < values.size(); ++i)
        if (values[i] != 2.0f * float(offset + LONG(i)) + 1.0f) {
          ++*wrong;
          break;
        }
    }
  };
  // Each thread writes to its own counter, and both are read only after the joins, so they need no
  // lock.
  int wrongA = 0, wrongB = 0;
  std::thread a(reader, 0, &wrongA), b(reader, 1000, &wrongB);
  a.join();
  b.join();
  EXPECT_EQ(wrongA, 0);
  EXPECT_EQ(wrongB, 0);
}

TEST_F(Host, TheShimAnswersItsFaceTable) {
  Make({kChannel0});
  auto e = Enum(At(0, 0), 0);
  ASSERT_NE(e, nullptr);
  auto *shim = static_cast<CalcEnums::CalcEnumShimLock *>(static_cast<ICalcEnum *>(e.p));
  ICalcEnum *primary = shim;
  // The first list must be answered with exactly these pointers, while the second names faces the
  // shim has to refuse for a value output.
  qv::testing::ExpectFaces(primary,
                           {QV_FACE(IUnknown, primary), QV_FACE(ICalcEnum, primary),
                            QV_FACE(IEnumFloatEx, static_cast<IEnumFloatEx *>(shim))},
                           {&IID_IEnumEventEx, &IID_IZELCalcVariables});
}

TEST_F(Host, TheShimAnswersTheValueFaceItself) {
  Make({kChannel0});
  auto e = Enum(At(0, 0), 0);
  ASSERT_NE(e, nullptr);
  CComPtr<IEnumFloatEx> values;
  ASSERT_EQ(e->QueryInterface(IID_IEnumFloatEx, reinterpret_cast<void **>(&values.p)), S_OK);
  // Index 1 is the enumerator that the shim wraps. Its own float face is fetched for comparison
  // with the one the shim gave out.
  CComPtr<ICalcEnum> secondary;
  host->GetEnum(1, &secondary.p);
  CComPtr<IEnumFloatEx> inner;
  secondary->QueryInterface(IID_IEnumFloatEx, reinterpret_cast<void **>(&inner.p));
  EXPECT_NE(values, inner);  // reading goes through the shim, under its lock
  CComPtr<IEnumEventEx> events;
  EXPECT_EQ(e->QueryInterface(IID_IEnumEventEx, reinterpret_cast<void **>(&events.p)),
            E_NOINTERFACE);
  VARIANT_BOOL isEvent = VARIANT_TRUE;
  // S_FALSE means the output is known and carries values. Once the calculation reports the event
  // kind, the same host answers S_OK, so the kind is not fixed at set-up.
  EXPECT_EQ(host->IsEventOutput(&isEvent), S_FALSE);
  stats->kind = ZELData::kEventChannelClassCode;
  EXPECT_EQ(host->IsEventOutput(&isEvent), S_OK);
  EXPECT_EQ(isEvent, VARIANT_TRUE);
}

}  // namespace

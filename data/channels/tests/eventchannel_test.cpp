// The event record channel: values held from event to event, counts while sampling, the
// enumerators it makes, range copies and the calculation it holds.
#include "data/channels/eventchannel.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <memory>

#include "data/recording/datainterfaces.h"
#include "data/testing/event_fixtures.h"
#include "platform/testing/com_faces.h"

namespace {

using namespace ZELData;
using eventtest::EventList;

// A calculation whose event data are the list's; counts its life.
class FakeCalculation final : public ICalculationOutput {
 public:
  // The count starts at zero, so whoever creates one must take a reference before anything
  // releases it. A gain of 0 stands for a calculation without scaling.
  FakeCalculation(std::shared_ptr<EventList> list, bool *alive, double gain = 0)
      : m_list(std::move(list)), m_alive(alive), m_gain(gain) {
    if (m_alive) *m_alive = true;
  }
  ~FakeCalculation() {
    // The flag is written from the destructor, so it must outlive the last reference, including
    // those held by a channel or an enumerator.
    if (m_alive) *m_alive = false;
  }
  STDMETHODIMP QueryInterface(REFIID iid, void **object) override {
    if (iid == IID_IUnknown || iid == IID_ICalculationOutput) {
      *object = static_cast<ICalculationOutput *>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_ref; }
  STDMETHODIMP_(ULONG) Release() override {
    // The new count is kept in a local because m_ref may not be read once the object has deleted
    // itself.
    const ULONG left = --m_ref;
    if (!left) delete this;
    return left;
  }
  STDMETHODIMP GetScaling(double pair[2]) override {
    // With a gain of 0 the pair is left untouched and S_FALSE says there is none; otherwise the
    // pair is gain first, then offset.
    if (m_gain == 0) return S_FALSE;
    pair[0] = m_gain;
    pair[1] = 0;
    return S_OK;
  }
  STDMETHODIMP MakeDataEnum(DWORD flags, ULONGLONG, LONGLONG firstSample, IUnknown *,
                            IUnknown **out) override {
    // Overwritten by each call, so a test sees the flags of the latest request only.
    lastFlags = flags;
    *out = new eventtest::FakeSource(m_list, LONG(firstSample));
    (*out)->AddRef();
    return S_OK;
  }
  DWORD lastFlags = 0;

 private:
  std::atomic<ULONG> m_ref{0};
  std::shared_ptr<EventList> m_list;
  bool *m_alive;
  double m_gain;
};

constexpr LONGLONG kTickRate[2] = {1, 1000};

// An event channel wired to a fake calculation over a list the test can fill later: channel and
// test share the list, so events added after construction are still seen.
struct Fixture {
  explicit Fixture(LONGLONG samples = 1000, RateRecord rate = {1, 1, 0})
      : list(std::make_shared<EventList>()) {
    RecordChannelCalcEvent *made = nullptr;
    EXPECT_EQ(RecordChannelFactory::MakeEventChannel(&made, nullptr, 5 | (2ull << 32), 0, nullptr,
                                                     rate, kTickRate, samples),
              S_OK);
    // Attach takes over the factory's reference without adding one, so the single release in the
    // destructor balances it.
    channel.Attach(made);
    calculation = new FakeCalculation(list, &alive);
    // The fixture's own reference keeps the fake readable (lastFlags) whatever the channel does
    // with its one.
    calculation->AddRef();
    channel->SetCalcSource(calculation);
  }
  ~Fixture() {
    // Released here rather than by the member's destructor: members go in reverse order, so alive
    // would end before channel, and a calculation dying with the channel would write to it too
    // late.
    channel.Release();
    calculation->Release();
  }
  std::shared_ptr<EventList> list;
  CComPtr<RecordChannelCalcEvent> channel;
  FakeCalculation *calculation;
  bool alive = false;
};

TEST(EventChannel, AnswersTheEventContainerBeforeTheChannelsOwn) {
  Fixture f;
  IZELRecordChannel *channel = f.channel;
  qv::testing::ExpectFaces(channel,
                           {QV_FACE(IUnknown, channel), QV_FACE(IZELRecordChannel, channel),
                            QV_FACE(IEventContainer, static_cast<IEventContainer *>(f.channel.p))},
                           {&IID_IBlockData});
}

// A value lasts from its event's tick until the next event: tick 19 still gives 1.5, tick 20 gives
// -2.0, and the end tick gives the last event's value.
TEST(EventChannel, ValuesHoldFromEventToEvent) {
  Fixture f;
  f.list->Add(10, 1.5);
  f.list->Add(20, -2.0);
  struct Case {
    LONG tick;
    double value;  // NaN: no event yet
  } cases[] = {{0, NAN},   {9, NAN},    {10, 1.5},         {19, 1.5},
               {20, -2.0}, {999, -2.0}, {kEndTick32, -2.0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.tick);
    double v = 0;
    float fv = 0;
    // Having no event yet is not a failure: the call still returns S_OK and only the NaN tells.
    EXPECT_EQ(f.channel->GetValueAt(0, c.tick, nullptr, &v), S_OK);
    EXPECT_EQ(f.channel->GetValueAtFloat(0, c.tick, nullptr, &fv), S_OK);
    if (std::isnan(c.value)) {
      // Compared as bits because a NaN equals nothing and isnan would accept any payload. The two
      // patterns are separate constants: narrowing the double one would give 0x7FC38000, not
      // 0x7FC87000.
      EXPECT_EQ(std::bit_cast<uint64_t>(v), 0x7FF8700000000000ull);
      EXPECT_EQ(std::bit_cast<uint32_t>(fv), 0x7FC87000u);
    } else {
      EXPECT_EQ(v, c.value);
      EXPECT_EQ(fv, float(c.value));
    }
  }
  // A caller's pair applies: (v + offset) x gain.
  const double pair[2] = {2.0, 0.5};
  double v = 0;
  // Tick 15 holds the 1.5 of the event at 10, so the result is (1.5 + 0.5) x 2 = 4.
  f.channel->GetValueAt(0, 15, pair, &v);
  EXPECT_EQ(v, 4.0);
  // The calculation was asked for events in ticks, from the slot start.
  EXPECT_EQ(f.calculation->lastFlags, 0x80000000u);
}

// The element type picks the enumerator: the event type gives the events themselves, 0 gives one
// float per sample with held values, and 1 is refused.
TEST(EventChannel, EnumeratorsByElementType) {
  Fixture f;
  for (LONG p : {5, 50, 500}) f.list->Add(p, double(p));
  CComPtr<IUnknown> raw, values, none;
  ASSERT_EQ(f.channel->MakeTypedEnum(0, kEventElementType, 0, 1000, nullptr, &raw.p), S_OK);
  CComPtr<IEnumEventEx> events;
  ASSERT_EQ(raw->QueryInterface(IID_IEnumEventEx, reinterpret_cast<void **>(&events.p)), S_OK);
  const auto read = eventtest::ReadAll(events);
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[1].position, 50);
  ASSERT_EQ(f.channel->MakeTypedEnum(0, 0, 0, 1000, nullptr, &values.p), S_OK);
  CComPtr<IEnumFloatEx> stream;
  ASSERT_EQ(values->QueryInterface(IID_IEnumFloatEx, reinterpret_cast<void **>(&stream.p)), S_OK);
  // Sixty values reach past the second event at 50, so the buffer shows the gap before 5, the held
  // stretch 5 to 49 and the change at 50.
  float buffer[60];
  ULONG got = 0;
  ASSERT_TRUE(SUCCEEDED(stream->Next(60, buffer, &got)));
  ASSERT_EQ(got, 60u);
  // The float stream marks the gap with another NaN than GetValueAtFloat does, so code that tests
  // for one pattern misses the other.
  EXPECT_EQ(std::bit_cast<uint32_t>(buffer[0]), 0x7F886000u);  // before the first event
  EXPECT_EQ(buffer[5], 5.0f);
  EXPECT_EQ(buffer[49], 5.0f);
  EXPECT_EQ(buffer[50], 50.0f);
  EXPECT_EQ(f.channel->MakeTypedEnum(0, 1, 0, 1000, nullptr, &none.p), E_INVALIDARG);
  CComPtr<IEnumFloatEx> backwards;
  EXPECT_EQ(f.channel->MakeFloatEnum(0, 10, 5, nullptr, &backwards.p), E_INVALIDARG);
  // The range of the values, and nothing from the channel's length on.
  double range[2] = {0, 0};
  // The event at 500 lies outside 0 to 100, so the maximum is 50.
  EXPECT_EQ(f.channel->GetDataRange(0, 0, 100, 0, nullptr, range), S_OK);
  EXPECT_EQ(range[0], 5.0);
  EXPECT_EQ(range[1], 50.0);
  EXPECT_EQ(f.channel->GetDataRange(0, 1000, 2000, 0, nullptr, range), S_FALSE);
  DWORD classCode = 0, element = 0;
  f.channel->GetTypeCodes(4 | 2, &classCode, &element);
  EXPECT_EQ(classCode, kEventChannelClassCode);
  EXPECT_EQ(element, kEventElementType);
}

// One size is too small and one too large. The four enumerator calls refuse both, while GetValueAt
// still succeeds and gives NaN, although the event at 5 comes before tick 10.
TEST(EventChannel, EventSizeOutOfRangeGivesNoEnumerators) {
  for (DWORD size : {8u, 64001u}) {
    SCOPED_TRACE(size);
    Fixture f;
    f.list->eventSize = size;
    f.list->Add(5, 1.0);
    CComPtr<IEnumEventEx> events;
    CComPtr<IEnumFloatEx> values;
    CComPtr<IEnumFloatPixEx> pixels;
    CComPtr<IEnumTripleFloatPixEx> ranges;
    const LONGLONG perPixel[2] = {10, 1};
    EXPECT_EQ(f.channel->MakeEventEnum(0, 0, 100, nullptr, &events.p), E_INVALIDARG);
    EXPECT_EQ(f.channel->MakeFloatEnum(0, 0, 100, nullptr, &values.p), E_INVALIDARG);
    EXPECT_EQ(f.channel->MakePixelEnum(0, perPixel, 0, 10, nullptr, 0, &pixels.p), E_INVALIDARG);
    EXPECT_EQ(f.channel->MakePixelRangeEnum(0, perPixel, 0, 10, nullptr, 0, &ranges.p),
              E_INVALIDARG);
    EXPECT_EQ(events, nullptr);
    EXPECT_EQ(values, nullptr);
    double v = 0;
    EXPECT_EQ(f.channel->GetValueAt(0, 10, nullptr, &v), S_OK);
    EXPECT_TRUE(std::isnan(v));
  }
}

// Follows one record in the order start, bind a source, pull, stop sampling, stop. The channel
// begins with length 0, so the counts come from the sampling alone.
TEST(EventChannel, CountsWhileSampling) {
  Fixture f(0);
  for (LONG p = 0; p <= 4000; p += 1000) f.list->Add(p, double(p));
  LONGLONG pulled = -1;
  EXPECT_EQ(f.channel->PullOnlineData(0, 100, &pulled), S_FALSE);  // no data source
  EXPECT_EQ(pulled, 0);
  // A null data source is accepted here, whereas a block-owning channel fails its start without
  // one. The start itself already asks the calculation for events, with 0x40000000 added to the
  // flags of an ordinary read.
  ASSERT_EQ(f.channel->OnRecordStart(0, nullptr, 0, 0, 0xFFFF, nullptr), S_OK);
  EXPECT_EQ(f.calculation->lastFlags, 0xC0000000u);
  CComPtr<IEnumEventEx> online;
  // The fake source also starts at count zero and Attach adds nothing, so the AddRef below makes
  // the one reference that the smart pointer releases.
  online.Attach(new eventtest::FakeSource(f.list, 0));
  online->AddRef();
  f.channel->SetDataSource(online);
  // The pull's target equals what is available, 4500, while the newest event in reach is at 4000;
  // the two numbers stay distinguishable in the checks.
  f.list->available = 4500;
  ASSERT_EQ(f.channel->PullOnlineData(0, 4500, &pulled), S_OK);
  EXPECT_EQ(pulled, 4500);  // a tick, not a sample count
  EXPECT_EQ(f.channel->LastAppended(), 4000);
  // The count is the larger of the reported end and one past the last event: 5000 wins over 4001,
  // 3000 loses to it, and kEndPosition leaves the events to decide.
  struct Case {
    LONG reported;
    LONGLONG count;
  } cases[] = {{5000, 5000}, {kEndPosition, 4001}, {3000, 4001}};
  for (const Case &c : cases) {
    f.channel->SetReportedEnd(c.reported);
    LONGLONG n = 0;
    EXPECT_EQ(f.channel->GetNumSamples64(0, &n), S_OK);
    EXPECT_EQ(n, c.count) << c.reported;
  }
  double v = 0;
  f.channel->GetValueAt(0, 4400, nullptr, &v);
  EXPECT_EQ(v, 4000.0);
  EXPECT_EQ(f.channel->StopSampling(), S_OK);
  EXPECT_EQ(f.channel->OnRecordStop(0, 0, 0), S_OK);
  EXPECT_EQ(f.channel->DataSource(), nullptr);
  LONGLONG n = 0;
  // After the stop the count is the 4500 pulled to, neither the 4001 of the events nor the 3000
  // reported last, and S_FALSE replaces the S_OK given while sampling.
  EXPECT_EQ(f.channel->GetNumSamples64(0, &n), S_FALSE);
  EXPECT_EQ(n, 4500);
}

// The rate is one sample per two ticks, so tick and sample numbers differ and a mix-up of the two
// would show.
TEST(EventChannel, RangeCopyKeepsTheCountAndLoadsAgain) {
  Fixture f(1000, RateRecord{1, 2, 0});
  f.list->Add(40, 3.0);
  CComPtr<IZELRecordChannelCpp> copy;
  ASSERT_EQ(f.channel->CopyRange(0, 100, 300, nullptr, 0, nullptr, 9, &copy.p), S_OK);
  auto *events = dynamic_cast<RecordChannelCalcEvent *>(copy.p);
  ASSERT_NE(events, nullptr);
  // The ticks are cut to 300 - 100 = 200, but the sample count stays the source's 1000 instead of
  // the 100 those ticks would cover.
  EXPECT_EQ(events->SampleCount(), 1000);
  EXPECT_EQ(events->TickCount(), 200);
  EXPECT_EQ(events->ChannelNumber(), 9);
  // The copy has no calculation of its own, and no owner to give it one.
  double v = 0;
  events->GetValueAt(0, 100, nullptr, &v);
  EXPECT_TRUE(std::isnan(v));
  CComPtr<IEventContainer> face;
  EXPECT_EQ(copy->QueryInterface(IID_IEventContainer, reinterpret_cast<void **>(&face.p)), S_OK);
  // The source still reads its own: tick 100 is sample 50.
  f.channel->GetValueAt(0, 100, nullptr, &v);
  EXPECT_EQ(v, 3.0);
}

TEST(EventChannel, HoldsItsCalculation) {
  auto list = std::make_shared<EventList>();
  list->Add(10, 7.0);
  // Declared before the channel and the enumerator, so the flags still exist when those release a
  // calculation, even if an assertion leaves the test early.
  bool firstAlive = false, secondAlive = false;
  RecordChannelCalcEvent *made = nullptr;
  ASSERT_EQ(RecordChannelFactory::MakeEventChannel(&made, nullptr, 1 | (2ull << 32), 0, nullptr,
                                                   RateRecord{1, 1, 0}, kTickRate, 100),
            S_OK);
  CComPtr<RecordChannelCalcEvent> channel;
  channel.Attach(made);
  {
    CComPtr<ICalculationOutput> first;
    // The assignment takes the first reference, and the end of this scope drops it, leaving the
    // channel's as the only one.
    first = new FakeCalculation(list, &firstAlive, 2.0);
    channel->SetCalcSource(first);
  }
  EXPECT_TRUE(firstAlive);  // the channel's reference keeps it
  CComPtr<IEnumEventEx> events;
  ASSERT_EQ(channel->MakeEventEnum(0, 0, 100, nullptr, &events.p), S_OK);
  ASSERT_TRUE(channel->StorageScaling().has_value());  // the calculation's scaling query
  EXPECT_EQ((*channel->StorageScaling())[0], 2.0);
  {
    CComPtr<ICalculationOutput> second;
    second = new FakeCalculation(list, &secondAlive);
    channel->SetCalcSource(second);
  }
  // The enumerator made earlier is still open, yet the first calculation dies on replacement: an
  // enumerator keeps the channel alive, not the calculation it was made from.
  EXPECT_FALSE(firstAlive);
  EXPECT_TRUE(secondAlive);
  // Reading still works after that, since the fake's events sit in the shared list and not in the
  // destroyed calculation.
  EXPECT_EQ(eventtest::ReadAll(events).size(), 1u);
  channel.Release();
  EXPECT_TRUE(secondAlive);  // the enumerator holds the channel
  // The last link goes here: the enumerator frees the channel, which in turn frees the second
  // calculation.
  events.Release();
  EXPECT_FALSE(secondAlive);
}

}  // namespace

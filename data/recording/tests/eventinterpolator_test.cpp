/*
 * Checks, bit for bit, how events with a position and a value become one float per tick. Open
 * builds a channel from an event list, puts a value stream over its event enumerator and may
 * choose a form by text; Read pulls floats from it and Repeat spells out the expected runs. Later
 * tests call the calculation interface directly, or feed the interpolator from ObjectSource, whose
 * items carry counted objects that must all be released. Reading moves the stream's position, so
 * the order of reads, skips and clones within a test matters.
 */
#include "data/recording/eventinterpolator.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "data/testing/event_fixtures.h"
#include "platform/testing/com_faces.h"
#include "utility/text/zelstring.h"

namespace {

using eventtest::EventList;
using eventtest::MakeChannel;

constexpr uint32_t kEmpty = EventEnums::kEmptyValueBits;

// Comparing bits tells NaN patterns apart and 0 from -0. Comparing floats would make a NaN unequal
// even to itself.
uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }
// Events hold doubles and the stream delivers floats, so an expected value is narrowed before its
// bits are taken.
uint32_t BitsOf(double v) { return Bits(float(v)); }

struct Stream {
  eventtest::ChannelPtr channel;
  IEnumFloatEx *values = nullptr;
  // The body runs before the members are destroyed, so the stream is released while its channel
  // still exists.
  ~Stream() {
    if (values) values->Release();
  }
};

// Fills a Stream passed in rather than returning one, because the ASSERT macros need a function
// that returns void.
void Open(Stream &s, std::vector<std::pair<LONG, double>> events, LONG start,
          const char16_t *form) {
  auto list = std::make_shared<EventList>();
  // Events go in as listed, including two at the same position, whose order decides which value
  // holds.
  for (auto [p, v] : events) list->Add(p, v);
  s.channel = MakeChannel(list, 1000);
  IEnumEventEx *source = nullptr;
  ASSERT_EQ(ZELData::CreateEventEnum(s.channel.get(), 0, start, ZELData::kEndPosition, nullptr,
                                     ZELData::kEventEnumValues, &source),
            S_OK);
  ASSERT_EQ(EventEnums::MakeEventValueStream(3, source, nullptr, start, &s.values), S_OK);
  // The value stream keeps what it needs of the source, so the creator's reference ends here.
  source->Release();
  // Without a form text Start is not called and the stream stays in its initial form, which holds
  // the last value.
  if (form) {
    ICalcEnum *calc = nullptr;
    ASSERT_EQ(s.values->QueryInterface(IID_ICalcEnum, reinterpret_cast<void **>(&calc)), S_OK);
    ZEL::String text(form);
    DWORD flags = 0;
    EXPECT_EQ(calc->Start(text.AsInterface(), &flags, 0), S_OK);
    EXPECT_EQ(flags, 0x20000000u);
    calc->Release();
  }
}

// Returns only as many values as Next reported, so a short read shows up as a shorter vector and
// not as zeros at the end.
std::vector<uint32_t> Read(IEnumFloatEx *e, ULONG n, HRESULT expect = S_OK) {
  std::vector<float> out(n);
  ULONG got = 0;
  EXPECT_EQ(e->Next(n, out.data(), &got), expect);
  std::vector<uint32_t> bits;
  for (ULONG i = 0; i < got; ++i) bits.push_back(Bits(out[i]));
  return bits;
}

// Turns runs into single values: {{2, a}, {3, b}} becomes a, a, b, b, b.
std::vector<uint32_t> Repeat(std::vector<std::pair<int, uint32_t>> runs) {
  std::vector<uint32_t> out;
  for (auto [n, v] : runs) out.insert(out.end(), size_t(n), v);
  return out;
}

TEST(EventInterpolator, HoldAndImpulseForms) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const uint32_t one = Bits(1.0f), zero = Bits(0.0f);
  // The stream opens at tick start and delivers count floats, so the expected values cover the
  // ticks from start up to, but not including, start + count.
  struct Case {
    const char *name;
    std::vector<std::pair<LONG, double>> events;
    LONG start;
    const char16_t *form;
    ULONG count;
    std::vector<uint32_t> expected;
  };
  // In the first case ticks 15 to 24 are read. The event at 10 lies before the start but still
  // gives 2.5 for ticks 15 to 19, then the event at 20 gives 4.0 for the other five. With form "2"
  // the same look back does not happen: the event at 2 is ignored from start 4, and ticks 4 and 5
  // are zero until the event at 6. A value that cannot be held replaces the one before it with the
  // empty value: 1e300 at tick 6 ends the 1.5.
  const Case cases[] = {
      {"hold from between two events",
       {{10, 2.5}, {20, 4.0}},
       15,
       nullptr,
       10,
       Repeat({{5, BitsOf(2.5)}, {5, BitsOf(4.0)}})},
      {"hold before the first event",
       {{10, 7.0}},
       0,
       nullptr,
       12,
       Repeat({{10, kEmpty}, {2, BitsOf(7.0)}})},
      {"impulses",
       {{10, 2.0}, {20, -3.0}},
       0,
       u"1",
       25,
       Repeat({{10, zero}, {1, one}, {9, zero}, {1, one}, {4, zero}})},
      {"no impulse for a NaN",
       {{3, nan}, {5, 1.0}},
       0,
       u" 1",
       7,
       Repeat({{5, zero}, {1, one}, {1, zero}})},
      {"an infinite value and one beyond float hold nothing",
       {{2, inf}, {4, 1.5}, {6, 1e300}, {8, 2.0}},
       0,
       nullptr,
       10,
       Repeat({{2, kEmpty}, {2, kEmpty}, {2, BitsOf(1.5)}, {2, kEmpty}, {2, BitsOf(2.0)}})},
      {"the last of equal positions decides",
       {{4, 1.0}, {4, 9.0}},
       0,
       nullptr,
       6,
       Repeat({{4, kEmpty}, {2, BitsOf(9.0)}})},
      {"another form holds without looking back",
       {{2, 5.0}, {6, 6.0}},
       4,
       u"2",
       4,
       Repeat({{2, zero}, {2, BitsOf(6.0)}})},
      {"text that is no number is the hold form",
       {{2, 5.0}},
       4,
       u"x1",
       2,
       Repeat({{2, BitsOf(5.0)}})},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Stream s;
    Open(s, c.events, c.start, c.form);
    EXPECT_EQ(Read(s.values, c.count), c.expected);
  }
}

// Running out of events does not end the stream: the last value goes on, and Read expects S_OK and
// full counts.
TEST(EventInterpolator, EndedEventsFillEveryLaterRequest) {
  Stream s;
  Open(s, {{1, 3.0}}, 0, nullptr);
  EXPECT_EQ(Read(s.values, 3), Repeat({{1, kEmpty}, {2, BitsOf(3.0)}}));
  EXPECT_EQ(Read(s.values, 4), Repeat({{4, BitsOf(3.0)}}));
  LONG position = 0;
  s.values->GetPosition(&position);
  // Filled ticks count as read: 3 + 4 = 7, although the last event is at 1.
  EXPECT_EQ(position, 7);
}

// From position 3 a skip of -5 stops at 0, so -3 is reported as moved and the next read starts
// with the empty tick again.
TEST(EventInterpolator, SkipRepositionsAndKeepsToZero) {
  Stream s;
  Open(s, {{1, 3.0}, {8, 4.0}}, 0, nullptr);
  Read(s.values, 3);
  LONG moved = 0;
  s.values->Skip(-5, &moved);
  EXPECT_EQ(moved, -3);
  EXPECT_EQ(Read(s.values, 2), Repeat({{1, kEmpty}, {1, BitsOf(3.0)}}));
  // Goes from 2 to 7 without delivering anything. The event at 1 must still hold at tick 7, just
  // before the one at 8 takes over.
  EXPECT_EQ(s.values->Skip(5, &moved), S_OK);
  EXPECT_EQ(moved, 5);
  EXPECT_EQ(Read(s.values, 2), Repeat({{1, BitsOf(3.0)}, {1, BitsOf(4.0)}}));
}

TEST(EventInterpolator, CalcEnumFace) {
  Stream s;
  Open(s, {{1, 3.0}}, 0, u"1");
  ICalcEnum *calc = nullptr;
  ASSERT_EQ(s.values->QueryInterface(IID_ICalcEnum, reinterpret_cast<void **>(&calc)), S_OK);
  IZELString *text = nullptr;
  // Gives back the form text that Start received, with a reference the caller releases.
  ASSERT_EQ(calc->HostRequest(&text, 0, 0), S_OK);
  EXPECT_EQ(ZEL::String::FromInterface(text), ZEL::String(u"1"));
  text->Release();
  DWORD value = 0;
  calc->GetFlags(&value);
  EXPECT_EQ(value, 0x20008000u);
  calc->GetOutputKind(&value);
  EXPECT_EQ(value, kCalcChannelClassCode);
  struct Filter {
    DWORD flags;
    DWORD in;
    DWORD out;
  };
  // The last argument of SourceChanged works both ways: io goes in as the second number and must
  // come out as the third.
  for (Filter f : {Filter{0x40000001, 5, 0x40000000}, Filter{0x30000007, 1, 0x30000001}}) {
    DWORD io = f.in;
    calc->SourceChanged(0, f.flags, &io);
    EXPECT_EQ(io, f.out);
  }
  double factor = 0;
  // The units are optional: a null pointer in their place still yields the factor.
  calc->GetUnitsAndFactor(&factor, nullptr);
  EXPECT_EQ(factor, 1.0);

  // Interfaces the stream lacks are asked of the calculation variables once set.
  void *found = nullptr;
  EXPECT_EQ(s.values->QueryInterface(IID_IZELCloneable, &found), E_NOINTERFACE);
  IZELSetCalcVariables *set = nullptr;
  ASSERT_EQ(calc->QueryInterface(IID_IZELSetCalcVariables, reinterpret_cast<void **>(&set)), S_OK);
  IEnumEventEx *events = nullptr;
  ZELData::CreateEventEnum(s.channel.get(), 0, 0, 100, nullptr, 0, &events);
  // The event enumerator serves as the variables object because it answers IID_IZELCloneable,
  // which the stream itself refused just before.
  set->SetCalcVariables(events);
  EXPECT_EQ(s.values->QueryInterface(IID_IZELCloneable, &found), S_OK);
  static_cast<IUnknown *>(found)->Release();
  // Takes the variables out again before the enumerator is released, so the clone below is made
  // from a stream without them.
  set->SetCalcVariables(nullptr);
  events->Release();
  set->Release();

  // A copy reads on by itself.
  ICalcEnum *copy = nullptr;
  // Made at position 0 with form "1" set. Both then read the same impulse at tick 1, so the copy
  // carries the form and reading it does not move the original.
  ASSERT_EQ(calc->Clone(0, &copy), S_OK);
  IEnumFloatEx *copyValues = nullptr;
  copy->QueryInterface(IID_IEnumFloatEx, reinterpret_cast<void **>(&copyValues));
  EXPECT_EQ(Read(copyValues, 3), Repeat({{1, Bits(0.0f)}, {1, Bits(1.0f)}, {1, Bits(0.0f)}}));
  EXPECT_EQ(Read(s.values, 3), Repeat({{1, Bits(0.0f)}, {1, Bits(1.0f)}, {1, Bits(0.0f)}}));
  copyValues->Release();
  copy->Release();
  calc->Release();

  // A source that is no event source.
  EventEnums::EventInterpolator *bare = new EventEnums::EventInterpolator;
  // The interpolator is offered itself as its source. It is a valid COM object but delivers no
  // events, so Initialise fails, and GetRate then has no source to ask.
  IUnknown *none[1] = {static_cast<ICalcEnum *>(bare)};
  EXPECT_EQ(bare->Initialise(0, 1, none, nullptr, 1.0, 0), E_FAIL);
  EnumRate rate{};
  EXPECT_EQ(bare->GetRate(&rate), S_FALSE);
  bare->Release();
}

}  // namespace

namespace {

// An event object whose value operation gives its value; counts the objects alive.
struct ValueObject final : public IObjectEventValue {
  // Counts itself in on creation and out on destruction. The reference count starts at 0, so
  // whoever creates one must call AddRef.
  ValueObject(double v, int *alive) : value(v), alive(alive) { ++*alive; }
  ~ValueObject() { --*alive; }
  STDMETHODIMP QueryInterface(REFIID, void **object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override {
    // Keeps the new count in a local, since the member is gone once the object has deleted itself.
    const ULONG left = --refs;
    if (!left) delete this;
    return left;
  }
  STDMETHODIMP Reserved() override { return E_NOTIMPL; }
  // Gives its value only if the item names this very object. A caller that pairs an item with the
  // wrong object gets -1 where 1.5 or 3.0 is expected.
  STDMETHODIMP GetValue(DWORD, const ObjectEventItem *item, double *out) override {
    *out = item && item->object == this ? value : -1;
    return S_OK;
  }
  double value;
  int *alive;
  ULONG refs = 0;
};

// Items at the given positions, each read with a new object.
class ObjectSource final : public IObjectEventSource {
 public:
  ObjectSource(std::vector<std::pair<LONG, double>> events, int *alive)
      : m_events(std::move(events)), m_alive(alive) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **object) override {
    if (iid == IID_IUnknown || iid == IID_IObjectEventSource) {
      *object = static_cast<IObjectEventSource *>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
  STDMETHODIMP_(ULONG) Release() override {
    const ULONG left = --m_refs;
    if (!left) delete this;
    return left;
  }
  // Delivers events before limit, at most capacity of them, and sets reached to the position up to
  // which nothing more is to come. With events at 2, 5 and 20 and limit 8, a capacity of 8 yields
  // two items and reached = 8; a capacity of 1 yields one item and reached = 5. With no event
  // left, reached is 0x7FFFFFFF.
  STDMETHODIMP Read(ULONG capacity, LONG limit, ObjectEventItem *items, LONG *count,
                    LONG *reached) override {
    LONG n = 0;
    while (m_next < m_events.size() && ULONG(n) < capacity && m_events[m_next].first < limit) {
      auto *object = new ValueObject(m_events[m_next].second, m_alive);
      // This reference travels with the item, and the reader has to release it.
      object->AddRef();
      items[n++] = {m_events[m_next].first, object};
      ++m_next;
    }
    *count = n;
    *reached = m_next < m_events.size() ? std::min(limit, m_events[m_next].first) : 0x7FFFFFFF;
    return S_OK;
  }
  // Direction 1 goes to the event at or before from, any other direction to the first one at or
  // after it. For events at 2, 5 and 20 and from = 3 the loop stops at 5; direction 1 then steps
  // back to 2.
  STDMETHODIMP Seek(LONG direction, LONG from, LONG, LONG) override {
    m_next = 0;
    while (m_next < m_events.size() && m_events[m_next].first < from) ++m_next;
    if (direction == 1) {
      if (m_next < m_events.size() && m_events[m_next].first == from) return S_OK;
      // Every event lies after from, so there is none to step back to.
      if (m_next == 0) return S_FALSE;
      // Also right when the loop ran off the end: from = 30 goes back to the last event.
      --m_next;
    }
    return m_next < m_events.size() ? S_OK : S_FALSE;
  }
  STDMETHODIMP GetPosition(LONG *position) override {
    *position = m_next < m_events.size() ? m_events[m_next].first : 0x7FFFFFFF;
    return S_OK;
  }
  STDMETHODIMP Reserved1() override { return E_NOTIMPL; }
  // The copy has its own event list and place but counts its objects in the same counter, so the
  // final check covers both sources.
  STDMETHODIMP Clone(IObjectEventSource **clone) override {
    auto *copy = new ObjectSource(m_events, m_alive);
    copy->m_next = m_next;
    copy->AddRef();
    *clone = copy;
    return S_OK;
  }
  STDMETHODIMP Reserved2() override { return E_NOTIMPL; }
  STDMETHODIMP GetRate(EnumRate *rate) override {
    *rate = EnumRate{1, 4, 0.5};
    return S_OK;
  }

 private:
  std::atomic<ULONG> m_refs{0};
  // Must be in ascending order of position, because Read and Seek stop at the first event that is
  // too far on.
  std::vector<std::pair<LONG, double>> m_events;
  // Index of the next event to deliver; equal to the size of the list once all are read.
  size_t m_next = 0;
  // Points at a counter in the test, which must outlive the source and its objects.
  int *m_alive;
};

TEST(EventInterpolator, ObjectEventSource) {
  int alive = 0;
  CComPtr<IObjectEventSource> source;
  source = new ObjectSource({{2, 1.5}, {5, 3.0}, {20, -1.0}}, &alive);
  auto *stream = new EventEnums::EventInterpolator;  // count 1
  IUnknown *sources[] = {source};
  ASSERT_EQ(stream->Initialise(0, 1, sources, nullptr, 1.0, 0), S_OK);
  // Sets the place to read from before the first Next. The eight values that follow are ticks 0 to
  // 7: two empty, 1.5 from tick 2 and 3.0 from tick 5.
  ASSERT_EQ(stream->SetPosition(0), S_OK);
  IEnumFloatEx *values = stream;
  const std::vector<uint32_t> bits = Read(values, 8);
  EXPECT_EQ(bits, (std::vector<uint32_t>{kEmpty, kEmpty, BitsOf(1.5), BitsOf(1.5), BitsOf(1.5),
                                         BitsOf(3.0), BitsOf(3.0), BitsOf(3.0)}));
  EnumRate rate{};
  EXPECT_EQ(stream->GetRate(&rate), S_OK);
  // The 4 comes from ObjectSource, so the rate was passed on from the source.
  EXPECT_EQ(rate.denominator, 4);
  // A copy reads on from the same place with its own source.
  IEnumExBase *copy = nullptr;
  ASSERT_EQ(values->Clone(&copy), S_OK);
  auto *copied = static_cast<IEnumFloatEx *>(copy);
  // Eight values are already read, so 14 more cover ticks 8 to 21, and the last one holds the
  // event at 20.
  EXPECT_EQ(Read(copied, 14).back(), BitsOf(-1.0));
  EXPECT_EQ(Read(values, 14).back(), BitsOf(-1.0));
  copied->Release();
  stream->Release();
  source.Release();
  EXPECT_EQ(alive, 0);  // every item's object was released
}

// The wrapper answers only its own interfaces; IID_IObjectEventSource yields the source's pointer,
// and what neither of them has is refused.
TEST(EventInterpolator, ObjectEventRecordsAnswerTheirFaceAndAskTheSourceTheRest) {
  int alive = 0;
  CComPtr<IObjectEventSource> source;
  source = new ObjectSource({{2, 1.5}}, &alive);
  CComPtr<IEnumEventEx> records;
  ASSERT_EQ(EventEnums::MakeObjectEventRecords(source, &records.p), S_OK);
  qv::testing::ExpectFaces(records,
                           {QV_FACE(IUnknown, records.p), QV_FACE(IEnumEventEx, records.p),
                            QV_MEMBER_FACE(IObjectEventSource, source.p)},
                           {&IID_IEnumFloatEx, &IID_ICalcEnum});
  // Starts as a valid pointer, so the null found afterwards was written by the failing call. It is
  // an uncounted copy, so nothing is lost when it is overwritten.
  IEnumEventEx *none = records;
  EXPECT_EQ(EventEnums::MakeObjectEventRecords(nullptr, &none), E_INVALIDARG);
  EXPECT_EQ(none, nullptr);
}

}  // namespace

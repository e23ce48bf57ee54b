// The data object's online input driven by the synthetic source and the fake clock: records
// filled across block borders and listed with their first data, comments made before the first
// data, the record-continuity event and failures of the source.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "data/channels/onlinestate.h"
#include "data/comments/comment.h"
#include "data/recording/blockposition.h"
#include "data/recording/datamessages.h"
#include "data/recording/eventinterfaces.h"
#include "data/recording/trevomemdata.h"
#include "data/testing/calc_fixtures.h"
#include "data/testing/recording_builder.h"
#include "data/testing/synthsource.h"
#include "platform/kernel/clock.h"

namespace {

using namespace ZELData;

// Puts a fake clock in place for as long as the object lives. The member is built before the
// constructor body runs, so the address handed over is that of a finished clock.
struct ClockScope {
  ClockScope() { qv::SetClock(&clock); }
  ~ClockScope() { qv::SetClock(nullptr); }
  qv::FakeClock clock{1000};
};

// The position in this list is the sampled channel's number. The raw input tests depend on channel
// 0 being 16-bit and channel 1 being float.
const std::vector<synth::Channel> kSignals = {
    {kFormat16Bit, 1000, synth::Wave::Ramp, 3},
    {kFormatFloat, 1000, synth::Wave::Sine, 5},
};

// Always eight upper-case digits, so 0x80070006 becomes "80070006" and log lines can be compared
// as plain text.
std::string Hex(HRESULT code) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", unsigned(code));
  return text;
}

// A sink of the sampling calls that writes each call it gets into a shared log. It serves as
// a data sink and as a calculation: with online set it answers the online sink faces (and
// makes a record channel for the default record, so that it computes while sampling).
class Sink final : public calctest::OffLineDataBase<IOnlineDataSink, ITrevoDataSink> {
 public:
  // The log is kept by reference, so it has to outlive every call made to the sink. Several sinks
  // share one log, which is how the tests see the order of calls between them.
  Sink(std::vector<std::string> &log, std::string name, LONG order = 0, bool online = true)
      : m_log(log), m_name(std::move(name)), m_order(order), m_online(online) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    if (iid == IID_IUnknown || iid == IID_IOffLineData)
      *out = static_cast<IOffLineData *>(this);
    else if (iid == IID_IOnlineDataSink && m_online)
      *out = static_cast<IOnlineDataSink *>(this);
    else if (iid == IID_ITrevoDataSink && m_online)
      *out = static_cast<ITrevoDataSink *>(this);
    else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  // Agreeing for the default record alone is what lets the data object treat the sink as a
  // calculation that computes during the run.
  STDMETHODIMP CanMakeRecordChannel(DWORD record, ULONGLONG, LONG *can) override {
    *can = record == kDefaultRecord ? 1 : 0;
    return S_OK;
  }
  STDMETHODIMP MakeRecordChannel(DWORD, ULONGLONG, IZELRecordChannel **out) override {
    *out = datatesting::ChannelOf({});
    return S_OK;
  }
  STDMETHODIMP OnStateChange(HRESULT code, LONG_PTR) override {
    return Write("state " + Hex(code));
  }
  STDMETHODIMP GetSortOrder(LONG *order) override {
    *order = m_order;
    return S_OK;
  }
  // Writes its line before answering, so the log shows who was asked even when the answer is no.
  // The SHORT made from 0xFFFF is -1, the COM value for true; a refusal gives 0, a needed amount
  // of 77 and a failure code, which the tests look for at the caller.
  STDMETHODIMP CanSample(ULONGLONG *needed, SHORT *ok) override {
    Write("can");
    *needed = refuse ? 77 : 0;
    *ok = refuse ? 0 : SHORT(0xFFFF);
    return refuse ? HRESULT(0x80041234) : S_OK;
  }
  STDMETHODIMP OnSamplingStart(DWORD value) override {
    return Write("start " + std::to_string(value));
  }
  // The rate is cut to a whole number for the log, so 1000.0 is written as "1000".
  STDMETHODIMP OnRecordStart(LONG id, IUnknown *, double rate, const double *, ULONGLONG, DWORD,
                             WORD) override {
    return Write("record " + std::to_string(id) + " " + std::to_string(LONG(rate)));
  }
  STDMETHODIMP OnNewData(ULONGLONG ticks) override {
    return Write("data " + std::to_string(ticks));
  }
  // changed: the record's end changed the channel's data, as the flags a calculation is given
  // say.
  STDMETHODIMP OnRecordEnd(HRESULT, LONG_PTR flags) override {
    // The second argument carries the address of a DWORD, or 0 when the caller wants no answer,
    // hence the test before writing.
    if (changed && flags) *reinterpret_cast<DWORD *>(flags) = 0x20000000;
    return Write("end");
  }
  STDMETHODIMP OnSamplingStop(LONG value) override {
    return Write("stop " + std::to_string(value));
  }
  // The second value is left out of the line; expected texts hold the code and the first value.
  STDMETHODIMP OnEvent(HRESULT code, ULONGLONG b, ULONGLONG) override {
    return Write("event " + Hex(code) + " " + std::to_string(b));
  }
  STDMETHODIMP Unused10() override { return E_NOTIMPL; }
  STDMETHODIMP Unused11() override { return E_NOTIMPL; }
  STDMETHODIMP NameChannel(ULONGLONG, IZELString *, IZELString **) override { return E_NOTIMPL; }
  STDMETHODIMP SetupChannels(IUnknown *) override { return E_NOTIMPL; }
  STDMETHODIMP ConfigureChannel(ULONGLONG, SHORT, IUnitsConversion *, const LONGLONG *,
                                const LONGLONG *, DWORD, IUnknown *) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP GetLastError(HRESULT *code, IZELString **, IZELString **) override {
    *code = S_OK;
    return S_OK;
  }
  bool refuse = false;
  bool changed = false;

 private:
  HRESULT Write(const std::string &line) {
    m_log.push_back(m_name + " " + line);
    return S_OK;
  }
  std::vector<std::string> &m_log;
  std::string m_name;
  LONG m_order;
  bool m_online;
};

// A data object whose default record has one sampled channel per signal, one sample per tick
// at 1000 ticks per second.
// Counts the calls of the first-record hook.
class HookedData : public TrevoMemData {
 public:
  void OnFirstRecordListed() override { ++firstListed; }
  int firstListed = 0;
};

// The data object starts with one reference that the destructor gives back. Each test makes its
// own source through Start and moves time by hand, so arrival of data does not depend on the real
// clock.
class OnlineInputTest : public ::testing::Test {
 protected:
  OnlineInputTest() {
    const LONGLONG tickRate[2] = {1000, 1};
    for (DWORD i = 0; i < kSignals.size(); ++i) {
      RecordChannelBlockOwner *channel = nullptr;
      RecordChannelFactory::MakeSampledChannel(&channel, Unknown(), i, LONG(kDefaultRecord),
                                               nullptr, nullptr, kSignals[i].format,
                                               RateRecord{1, 1, 0}, tickRate, 16000, 16000);
      data->DefaultRecord().PutSampledChannel(i, channel);
      // The default record holds its own reference after the call above, so the one from the
      // factory is dropped.
      channel->Release();
    }
    // Has to agree with the tick rate the channels were made with: 1000 ticks per second is an
    // interval of 1/1000.
    data->DefaultRecord().tickInterval = Rational(1, 1000);
  }
  ~OnlineInputTest() override { data->Release(); }
  // The data object has several interface bases, each with an IUnknown, so the conversion must
  // name one of them.
  IUnknown *Unknown() const { return static_cast<ITrevoData2 *>(data); }

  // Starts a record on a fresh source; the source's clock starts now.
  synth::Source *Start(double startTime = 0, WORD newRecord = 0xFFFF) {
    // Attach takes over the reference from new and releases the source of the previous record. A
    // new source begins its waves at sample 0, which is why every record can be checked against
    // the signal from index 0.
    source.Attach(new synth::Source(kSignals));
    const double start[2] = {startTime, std::nan("")};
    EXPECT_EQ(data->OnRecordStart(0, static_cast<ITrevoDataSource *>(source.p), 1000.0, start, 0, 0,
                                  newRecord),
              S_OK);
    return source;
  }
  // Lets ticks arrive in steps of at most step ms, announcing each.
  HRESULT Feed(DWORD ticks, DWORD step = 700) {
    HRESULT hr = S_OK;
    while (ticks > 0 && SUCCEEDED(hr)) {
      const DWORD n = std::min(ticks, step);
      // The clock has to move before the announcement, since the source holds no more samples than
      // its clock has reached.
      time.clock.Advance(n);
      hr = data->OnNewData(n);
      ticks -= n;
    }
    return hr;
  }
  // The samples channel holds in record, in order.
  std::vector<double> Samples(DWORD record, DWORD channel) {
    auto *c = dynamic_cast<RecordChannelBlockOwner *>(
        data->RecordAt(record)->GetChannel(kSampledKind, channel));
    std::vector<double> all;
    if (!c) return all;
    for (DWORD b = 0; b < c->Blocks().GetCount(); ++b) {
      const std::vector<double> part = synth::BlockSamples(c->Blocks().GetAt(b));
      all.insert(all.end(), part.begin(), part.end());
    }
    return all;
  }

  // Declared first and therefore destroyed last, so the fake clock is still in place while the
  // source goes.
  ClockScope time;
  HookedData *data = new HookedData();
  CComPtr<synth::Source> source;
};

TEST_F(OnlineInputTest, RecordsFillAcrossBlockBordersAndJoinTheListWithTheirFirstData) {
  // Lengths around the 16000-tick block: past four borders (and longer than a minute, when
  // memory is let go of), exactly one block, one past a border.
  const DWORD lengths[] = {70000, 16000, 20001};
  // 70000 ticks are four full blocks and 6000 more, and 20001 ticks are one full block and 4001.
  // Exactly 16000 must not leave an empty second block.
  const std::vector<std::vector<DWORD>> blocks = {
      {16000, 16000, 16000, 16000, 6000}, {16000}, {16000, 4001}};
  data->OnSamplingStart(0);
  for (DWORD r = 0; r < 3; ++r) {
    SCOPED_TRACE(r);
    Start(100.0 * r);
    // Announcing no ticks must not list the record; it joins with the first real data.
    EXPECT_EQ(data->OnNewData(0), S_OK);
    EXPECT_EQ(data->RecordCount(), r) << "listed before it has data";
    ASSERT_EQ(Feed(lengths[r]), S_OK);
    EXPECT_EQ(data->RecordCount(), r + 1);
    EXPECT_EQ(data->firstListed, 1) << "the hook runs once, for the first record listed";
    EXPECT_EQ(data->RecordAt(r)->length, LONG(lengths[r]));
    EXPECT_EQ(data->OnRecordEnd(S_OK, 0), S_OK);
    EXPECT_FALSE(data->SamplingRecord());
  }
  data->OnSamplingStop(0);

  ASSERT_EQ(data->RecordCount(), 3u);
  DWORD total = 0;
  // The total adds up the three records: 70000 + 16000 + 20001 = 106001.
  data->GetTotalTicks(&total);
  EXPECT_EQ(total, 70000u + 16000u + 20001u);
  DWORD block = 0;
  for (DWORD r = 0; r < 3; ++r) {
    SCOPED_TRACE(r);
    const Record *record = data->RecordAt(r);
    EXPECT_EQ(record->length, LONG(lengths[r]));
    EXPECT_EQ(record->startTime[0], 100.0 * r);
    ASSERT_EQ(record->BlockCount(), blocks[r].size());
    // The block number runs on across the records while b starts again, which checks the data
    // object's flat list against each record's own blocks. It ends at 5 + 1 + 2 = 8.
    for (DWORD b = 0; b < blocks[r].size(); ++b, ++block) {
      EXPECT_EQ(record->Block(b)->length, blocks[r][b]);
      EXPECT_EQ(data->BlockAt(block), record->Block(b));
      EXPECT_EQ(data->BlockAt(block)->recordIndex, LONG(r));
    }
    for (DWORD c = 0; c < kSignals.size(); ++c) {
      const std::vector<double> got = Samples(r, c);
      ASSERT_EQ(got.size(), lengths[r]) << "channel " << c;
      bool same = true;
      // Stops at the first difference, so a failure gives one message per channel instead of
      // thousands.
      for (DWORD i = 0; i < got.size() && same; ++i)
        same = got[i] == double(synth::Value(kSignals[c], i));
      EXPECT_TRUE(same) << "channel " << c;
    }
  }
  EXPECT_EQ(data->BlockCount(), block);
}

TEST_F(OnlineInputTest, CommentsMadeBeforeTheFirstDataLandInTheFirstBlock) {
  data->OnSamplingStart(0);
  Start();
  data->OnNewData(0);
  // Asks for the place being sampled now. No listed record exists yet, so no comment comes back
  // and the request waits in the pending list.
  ULONGLONG position = kLivePosition;
  EXPECT_FALSE(data->NewComment(ZEL::String::FromUtf8("early"), 0, &position, 0,
                                CommentFlags::kOrdinary | CommentFlags::kNumbered));
  ASSERT_EQ(data->PendingComments().size(), 1u);
  ASSERT_EQ(Feed(300), S_OK);
  // The first data lists the record and gives it a block, and with that the waiting comment is
  // moved out of the pending list.
  EXPECT_TRUE(data->PendingComments().empty());
  const CommentArray *comments = data->BlockAt(0)->Comments();
  ASSERT_TRUE(comments);
  EXPECT_EQ(comments->GetCount(), 1u);
  data->OnRecordEnd(S_OK, 0);
  data->OnSamplingStop(0);
}

TEST_F(OnlineInputTest, ContinuityEventEndsTheRecordAndSetsTheNextRunsFlag) {
  data->OnSamplingStart(0);
  Start();
  ASSERT_EQ(Feed(5000), S_OK);
  // The next run continues the last record: the open one ends now.
  EXPECT_EQ(data->OnEvent(HRESULT(0x80070002), 0, 0), S_OK);
  EXPECT_FALSE(data->SamplingRecord());
  // A value of 0 with this event clears the flag, and the open record is closed on the spot
  // without a call to OnRecordEnd.
  EXPECT_EQ(data->NewRecordFlag(), 0);
  EXPECT_EQ(data->RecordCount(), 1u);
  EXPECT_EQ(data->RecordAt(0)->length, 5000);
  // The same value again changes nothing; a new-record value sets the flag back.
  EXPECT_EQ(data->OnEvent(HRESULT(0x80070002), 0, 0), S_OK);
  EXPECT_EQ(data->OnEvent(HRESULT(0x80070002), 1, 0), S_OK);
  // The value 1 sets the flag to 0xFFFF. No record is made by it, so the count stays at 1.
  EXPECT_EQ(data->NewRecordFlag(), 0xFFFF);
  EXPECT_EQ(data->RecordCount(), 1u);
  data->OnSamplingStop(0);
}

TEST_F(OnlineInputTest, MonitoringThenRecordingListsOnlyTheRecordedPart) {
  data->OnSamplingStart(0);
  Start(10.0, 0);
  ASSERT_EQ(Feed(5000), S_OK);
  // Monitored data is never listed.
  EXPECT_EQ(data->RecordCount(), 0u);
  ASSERT_TRUE(data->SamplingRecord());
  EXPECT_FALSE(data->SamplingRecordListed());
  EXPECT_EQ(data->SamplingRecord()->length, 5000);
  // Recording starts: the record taking the next data is listed and reads on from the same
  // sources, 5 seconds after the run began.
  EXPECT_EQ(data->OnEvent(HRESULT(0x80070002), 1, 0), S_OK);
  // The monitored record is closed at once and its successor appears only with the next data, so
  // there is no sampling record in between.
  EXPECT_FALSE(data->SamplingRecord());
  ASSERT_EQ(Feed(3000), S_OK);
  ASSERT_EQ(data->RecordCount(), 1u);
  const Record *record = data->RecordAt(0);
  EXPECT_EQ(record->length, 3000);
  // The 5000 monitored ticks are counted in the offset. At 1000 ticks per second they are 5
  // seconds, which moves the start time from 10 to 15.
  EXPECT_EQ(record->startOffset, 5000);
  EXPECT_DOUBLE_EQ(record->startTime[0], 15.0);
  for (DWORD c = 0; c < kSignals.size(); ++c) {
    const std::vector<double> got = Samples(0, c);
    ASSERT_EQ(got.size(), 3000u) << "channel " << c;
    // No new source was made, so the first recorded sample is number 5000 of the wave and the last
    // is 5000 + 3000 - 1 = 7999. A 0 here would mean that the source had been read from its
    // beginning again.
    EXPECT_EQ(got.front(), double(synth::Value(kSignals[c], 5000))) << "channel " << c;
    EXPECT_EQ(got.back(), double(synth::Value(kSignals[c], 7999))) << "channel " << c;
  }
  EXPECT_EQ(data->OnRecordEnd(S_OK, 0), S_OK);
  data->OnSamplingStop(0);
  EXPECT_EQ(data->RecordCount(), 1u);
}

TEST_F(OnlineInputTest, RecordingThenMonitoringKeepsTheRecordAndTellsTheObservers) {
  std::vector<std::string> log;
  CComPtr<Sink> observer;
  observer.Attach(new Sink(log, "observer"));
  data->AddObserver(observer);
  data->OnSamplingStart(0);
  Start();
  ASSERT_EQ(Feed(4000), S_OK);
  EXPECT_EQ(data->OnEvent(HRESULT(0x80070002), 0, 0), S_OK);
  EXPECT_EQ(data->NewRecordFlag(), 0);
  ASSERT_EQ(Feed(2000), S_OK);
  ASSERT_TRUE(data->SamplingRecord());
  EXPECT_FALSE(data->SamplingRecordListed());
  // The monitored record counts its offset from the start of the run, after the 4000 ticks that
  // were recorded.
  EXPECT_EQ(data->SamplingRecord()->startOffset, 4000);
  EXPECT_EQ(data->SamplingRecord()->length, 2000);
  log.clear();
  EXPECT_EQ(data->OnRecordEnd(S_OK, 0), S_OK);
  // The log was cleared just before the end, so its last line is what the observers are told when
  // a record ends, here an unlisted one.
  EXPECT_EQ(log.back(), "observer state 80070006");
  data->OnSamplingStop(0);
  ASSERT_EQ(data->RecordCount(), 1u);
  EXPECT_EQ(data->RecordAt(0)->length, 4000);
  DWORD total = 0;
  data->GetTotalTicks(&total);
  // The 2000 monitored ticks are in no listed record and do not count.
  EXPECT_EQ(total, 4000u);
  // The log is a local of the test while the data object lives until the fixture goes, so the
  // observer has to leave first.
  data->RemoveObserver(observer);
}

TEST_F(OnlineInputTest, SourceFailureBecomesTheLastResultAndKeepsWhatArrived) {
  data->OnSamplingStart(0);
  Start()->Time().failAt = 17000;
  // In steps of 700 the 24th announcement ends at 16800 and the 25th at 17500, so the failure at
  // 17000 falls inside a step and after the first full block.
  const HRESULT hr = Feed(20000);
  EXPECT_EQ(hr, E_FAIL);
  EXPECT_EQ(data->LastSinkResult(), E_FAIL);
  data->OnRecordEnd(hr, 0);
  data->OnSamplingStop(0);
  ASSERT_EQ(data->RecordCount(), 1u);
  // Every block the data keeps holds ticks.
  for (DWORD b = 0; b < data->BlockCount(); ++b) EXPECT_GT(data->BlockAt(b)->length, 0u);
  // The full first block has to survive. How much of the second is kept is left open, as long as
  // it does not pass the point of failure.
  EXPECT_GE(data->RecordAt(0)->length, 16000);
  EXPECT_LE(data->RecordAt(0)->length, 17000);
  HRESULT code = 0;
  data->GetLastError(&code, nullptr, nullptr);
  EXPECT_EQ(code, E_FAIL);
  // Reading the last error clears it, so the second call finds S_OK.
  data->GetLastError(&code, nullptr, nullptr);
  EXPECT_EQ(code, S_OK);
}

TEST_F(OnlineInputTest, BadStartsAreRefused) {
  const double start[2] = {0, 0};
  EXPECT_EQ(data->OnRecordStart(0, nullptr, 1000.0, start, 0, 0, 0xFFFF), E_INVALIDARG);
  CComPtr<synth::Source> s;
  s.Attach(new synth::Source(kSignals));
  EXPECT_EQ(
      data->OnRecordStart(0, static_cast<ITrevoDataSource *>(s.p), 1000.0, nullptr, 0, 0, 0xFFFF),
      E_INVALIDARG);
  EXPECT_EQ(data->OnNewData(100), S_OK);  // no record: nothing to take
  EXPECT_EQ(data->OnRecordEnd(S_OK, 0), S_OK);
  // The refused starts left nothing behind: data and a record end after them are accepted and
  // ignored.
  EXPECT_EQ(data->RecordCount(), 0u);
}

// Sinks: a calculation computing while sampling (calculated channel 0) and two data sinks
// that report the orders 5 and 1.
class ForwardingTest : public OnlineInputTest {
 protected:
  ForwardingTest() {
    // The message sink is set for the whole process, so the destructor takes it out again before
    // the next test.
    SetDataMessageSink(calctest::RecordMessage);
    calc.Attach(new Sink(log, "calc"));
    late.Attach(new Sink(log, "late", 5));
    early.Attach(new Sink(log, "early", 1));
    EXPECT_EQ(data->AttachCalculation(calctest::Calc(0), 0, calc), S_OK);
    // The sink of order 5 is added before the one of order 1, so the lines "early" then "late" can
    // only come from the reported order, not from the order of adding.
    EXPECT_EQ(data->AddDataSink(0, static_cast<IOnlineDataSink *>(late.p)), S_OK);
    EXPECT_EQ(data->AddDataSink(0, static_cast<IOnlineDataSink *>(early.p)), S_OK);
  }
  ~ForwardingTest() override { SetDataMessageSink(nullptr); }
  // The log since the last call.
  std::vector<std::string> Take() {
    std::vector<std::string> taken;
    taken.swap(log);
    return taken;
  }
  std::vector<std::string> log;
  CComPtr<Sink> calc, late, early;
};

using Lines = std::vector<std::string>;

TEST_F(ForwardingTest, SamplingCallsReachTheCalculationThenTheDataSinksInTheirOrder) {
  data->OnSamplingStart(7);
  EXPECT_EQ(Take(), (Lines{"calc start 7", "early start 7", "late start 7"}));
  Start();
  EXPECT_EQ(Take(), (Lines{"calc record 0 1000", "early record 0 1000", "late record 0 1000"}));
  // The sinks are told the ticks of the record so far, only when ticks came.
  ASSERT_EQ(Feed(1500), S_OK);
  EXPECT_EQ(data->OnNewData(0), S_OK);
  // Each number is the record's length so far, not the size of the step: 700, 1400, 1500. The
  // empty announcement after them adds no line.
  EXPECT_EQ(Take(), (Lines{"calc data 700", "early data 700", "late data 700", "calc data 1400",
                           "early data 1400", "late data 1400", "calc data 1500", "early data 1500",
                           "late data 1500"}));
  data->OnEvent(HRESULT(0x80070042), 9, 0);
  EXPECT_EQ(Take(),
            (Lines{"calc event 80070042 9", "early event 80070042 9", "late event 80070042 9"}));
  data->OnRecordEnd(S_OK, 0);
  // The end has a fixed order. The data sinks alone hear 80070007, all hear 80070005, and then
  // each data sink gets a "data 0" directly before its own end. The calculation's end comes last,
  // after both data sinks are done.
  EXPECT_EQ(Take(),
            (Lines{"early event 80070007 0", "late event 80070007 0", "calc event 80070005 0",
                   "early event 80070005 0", "late event 80070005 0", "early data 0", "early end",
                   "late data 0", "late end", "calc end"}));
  data->OnSamplingStop(0);
  // The calculation is not told of the stop. The value 0 says that nothing was recalculated.
  EXPECT_EQ(Take(), (Lines{"early stop 0", "late stop 0"}));
  // Between runs nothing is passed on.
  data->OnEvent(HRESULT(0x80070042), 9, 0);
  EXPECT_TRUE(Take().empty());
}

TEST_F(ForwardingTest, NestedEndsArePassedOnOnlyForArrivedData) {
  data->OnSamplingStart(0);
  Start();
  Take();
  data->OnEvent(HRESULT(0x80070003), 0, 0);
  data->OnEvent(HRESULT(0x80070004), 0, 0);
  // Both events are dropped while the record has no ticks. After 100 ticks the same pair reaches
  // all three sinks.
  EXPECT_TRUE(Take().empty());
  ASSERT_EQ(Feed(100), S_OK);
  Take();
  data->OnEvent(HRESULT(0x80070003), 0, 0);
  data->OnEvent(HRESULT(0x80070004), 0, 0);
  EXPECT_EQ(Take(),
            (Lines{"calc event 80070003 0", "early event 80070003 0", "late event 80070003 0",
                   "calc event 80070004 0", "early event 80070004 0", "late event 80070004 0"}));
  data->OnRecordEnd(S_OK, 0);
  data->OnSamplingStop(0);
}

TEST_F(ForwardingTest, CanSampleStopsAtTheFirstRefusal) {
  struct Case {
    bool calcRefuses, earlyRefuses;
    Lines asked;
    SHORT ok;
    ULONGLONG needed;
    HRESULT result;
  };
  // Asking runs in the order calculation, early, late and ends at the first no. The refusing
  // sink's amount and failure code come back unchanged.
  const Case cases[] = {
      {false, false, {"calc can", "early can", "late can"}, SHORT(0xFFFF), 0, S_OK},
      {true, false, {"calc can"}, 0, 77, HRESULT(0x80041234)},
      {false, true, {"calc can", "early can"}, 0, 77, HRESULT(0x80041234)},
  };
  for (const Case &c : cases) {
    calc->refuse = c.calcRefuses;
    early->refuse = c.earlyRefuses;
    // Both start at 5, a value no case expects, so an answer that was never written would show.
    ULONGLONG needed = 5;
    SHORT ok = 5;
    EXPECT_EQ(data->CanSample(&needed, &ok), c.result);
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(needed, c.needed);
    EXPECT_EQ(Take(), c.asked);
  }
}

TEST_F(ForwardingTest, SinksJoinAndLeaveWhileSampling) {
  data->OnSamplingStart(0);
  Start();
  ASSERT_EQ(Feed(100), S_OK);
  // A removed data sink hears no more; a calculation attached now computes from here on and
  // one replaced leaves.
  data->RemoveDataSink(0, static_cast<IOnlineDataSink *>(late.p));
  CComPtr<Sink> second;
  second.Attach(new Sink(log, "second"));
  EXPECT_EQ(data->AttachCalculation(calctest::Calc(1), 0, second), S_OK);
  CComPtr<Sink> replacement;
  replacement.Attach(new Sink(log, "replacement"));
  EXPECT_EQ(data->AttachCalculation(calctest::Calc(0), 0, replacement), S_OK);
  // Throws away whatever joining and leaving wrote; the check below is about the data that
  // follows.
  Take();
  ASSERT_EQ(Feed(100), S_OK);
  // The newcomers hear 200, the length of the record, although they missed the first 100 ticks.
  // Calculations still come before data sinks, and here in the order they were attached: channel 1
  // before the replacement on channel 0.
  EXPECT_EQ(Take(), (Lines{"second data 200", "replacement data 200", "early data 200"}));
  data->OnRecordEnd(S_OK, 0);
  data->OnSamplingStop(0);
}

TEST_F(ForwardingTest, ASinkAttachedWhileSamplingIsBroughtUpToDateOnlyWhenAsked) {
  data->OnSamplingStart(3);
  // Armed but no record yet: told of the start alone.
  CComPtr<Sink> armed;
  armed.Attach(new Sink(log, "armed"));
  Take();
  // The flag 0x80000000 asks to be brought up to date. The sink is told a start of 0, not the 3
  // the run was started with.
  EXPECT_EQ(data->AddDataSink(0x80000000, static_cast<IOnlineDataSink *>(armed.p)), S_OK);
  EXPECT_EQ(Take(), (Lines{"armed start 0"}));
  Start();
  ASSERT_EQ(Feed(100), S_OK);
  CComPtr<Sink> quiet, caught;
  quiet.Attach(new Sink(log, "quiet"));
  caught.Attach(new Sink(log, "caught"));
  Take();
  EXPECT_EQ(data->AddDataSink(0, static_cast<IOnlineDataSink *>(quiet.p)), S_OK);
  // Without the flag, joining in the middle of a record is silent.
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(data->AddDataSink(0x80000000, static_cast<IOnlineDataSink *>(caught.p)), S_OK);
  // With a record open, catching up means the start and the record start. The 100 ticks already
  // there are not announced; they show in the next count, 100 + 50 = 150.
  EXPECT_EQ(Take(), (Lines{"caught start 0", "caught record 0 1000"}));
  // From then on it hears the data with the others.
  ASSERT_EQ(Feed(50), S_OK);
  const Lines heard = Take();
  EXPECT_NE(std::find(heard.begin(), heard.end(), "caught data 150"), heard.end());
  EXPECT_NE(std::find(heard.begin(), heard.end(), "armed data 150"), heard.end());
  data->OnRecordEnd(S_OK, 0);
  data->OnSamplingStop(0);
  // Between runs there is nothing to catch up on.
  CComPtr<Sink> after;
  after.Attach(new Sink(log, "after"));
  Take();
  EXPECT_EQ(data->AddDataSink(0x80000000, static_cast<IOnlineDataSink *>(after.p)), S_OK);
  EXPECT_TRUE(Take().empty());
}

TEST_F(ForwardingTest, CalculationsComputedAfterSamplingAreRecalculatedAtTheStop) {
  // A calculation without the online faces on channel 1: when the data held records as
  // sampling started, the stop recalculates and the sinks are told so.
  CComPtr<Sink> offline;
  offline.Attach(new Sink(log, "offline", 0, false));
  EXPECT_EQ(data->AttachCalculation(calctest::Calc(1), 0, offline), S_OK);
  // The rounds share one data object. The first starts with no records and leaves one behind, so
  // the second is the case with data held at the start.
  for (bool withData : {false, true}) {
    SCOPED_TRACE(withData);
    data->OnSamplingStart(0);
    Start();
    ASSERT_EQ(Feed(100), S_OK);
    data->OnRecordEnd(S_OK, 0);
    Take();
    data->OnSamplingStop(0);
    if (withData)
      EXPECT_EQ(Take(), (Lines{"calc event 80070001 0", "early event 80070001 0",
                               "late event 80070001 0", "early stop 65535", "late stop 65535"}));
    else
      EXPECT_EQ(Take(), (Lines{"early stop 0", "late stop 0"}));
  }
}

TEST_F(ForwardingTest, ACalculationChangedAtTheRecordEndHasItsDependantsRecalculated) {
  // Calculated channel 1 is computed from calculated channel 0 (the online calculation),
  // which reports changed data when the record ends.
  CComPtr<calctest::LinearCalc> dependant;
  dependant.Attach(new calctest::LinearCalc(data, calctest::kSource, {calctest::Calc(0)}));
  EXPECT_EQ(data->AttachCalculation(calctest::Calc(1), 0, dependant), S_OK);
  // Makes the calculation report changed data through the flags of its record end. The data object
  // held no records at the start, so the recalculation below comes from this report and not from
  // older data.
  calc->changed = true;
  data->OnSamplingStart(0);
  Start();
  ASSERT_EQ(Feed(100), S_OK);
  data->OnRecordEnd(S_OK, 0);
  Take();
  // Cleared right before the stop, so the single entry found afterwards was caused by the stop.
  dependant->changes.clear();
  data->OnSamplingStop(0);
  EXPECT_EQ(dependant->changes, std::vector<DWORD>{0x40000000});
  EXPECT_EQ(Take(), (Lines{"calc event 80070001 0", "early event 80070001 0",
                           "late event 80070001 0", "early stop 65535", "late stop 65535"}));
}

// ---- Channel setup from the source and the plain-text sink face

TEST_F(OnlineInputTest, ChannelsSetUpFromTheSourceSampleAtTheirOwnRates) {
  // Three different rates, with the fastest first. It sets the tick rate for all, and the others
  // get fewer than one sample per tick.
  const std::vector<synth::Channel> signals = {
      {kFormat16Bit, 2000, synth::Wave::Ramp, 1},
      {kFormatFloat, 1000, synth::Wave::Sine, 2},
      {kFormat16Bit, 500, synth::Wave::Noise, 3},
  };
  source.Attach(new synth::Source(signals));
  ASSERT_EQ(data->SetupChannels(static_cast<ITrevoDataSource *>(source.p)), S_OK);
  EXPECT_EQ(data->DefaultRecord().tickInterval, Rational(1, 2000));
  ASSERT_EQ(data->DefaultRecord().ChannelCount(kSampledKind), 3u);
  for (DWORD i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    RecordChannelBase *c = data->DefaultRecord().GetChannel(kSampledKind, i);
    ASSERT_TRUE(c);
    DWORD format = 0;
    c->GetDataFormat(0, &format);
    EXPECT_EQ(format, signals[i].format);
    double seconds = 0;
    data->RecordSampleInterval(kSampledKind, kDefaultRecord, i, &seconds);
    EXPECT_DOUBLE_EQ(seconds, 1.0 / signals[i].rate);
    EXPECT_EQ(data->channelNames[i], ZEL::String::FromUtf8("Synthetic " + std::to_string(i + 1)));
    EXPECT_TRUE(data->EnabledChannels().GetBit(i));
  }
  // Setup needs a source to read the channels from; a null one is answered like an object without
  // the right interface.
  EXPECT_EQ(data->SetupChannels(nullptr), E_NOINTERFACE);

  // A record at the data's own tick rate holds each channel's samples at its rate.
  IZELDataSink *sink = data;
  sink->OnSamplingStart(0);
  const double start[2] = {0, std::nan("")};
  ASSERT_EQ(sink->OnRecordStart(0, static_cast<ITrevoDataSource *>(source.p), start, 0, 0, 0xFFFF),
            S_OK);
  // At 2000 ticks per second, 100 ms of clock time are 200 ticks. Clock and announcement must stay
  // in this ratio; ten steps make one second, or 2000 ticks.
  for (int step = 0; step < 10; ++step) {
    time.clock.Advance(100);
    ASSERT_EQ(sink->OnNewData(200), S_OK);
  }
  sink->OnRecordEnd(S_OK, 0);
  sink->OnSamplingStop(0);
  ASSERT_EQ(data->RecordCount(), 1u);
  EXPECT_EQ(data->RecordAt(0)->length, 2000);
  for (DWORD c = 0; c < 3; ++c) {
    const std::vector<double> got = Samples(0, c);
    // The record lasts exactly one second, so the number of samples equals the rate: 2000, 1000
    // and 500.
    ASSERT_EQ(got.size(), size_t(signals[c].rate)) << "channel " << c;
    bool same = true;
    for (DWORD i = 0; i < got.size() && same; ++i)
      same = got[i] == double(synth::Value(signals[c], i));
    EXPECT_TRUE(same) << "channel " << c;
  }
}

TEST_F(OnlineInputTest, ConfiguringAChannelFollowsTheFastestAndRenewsItsCalculations) {
  IZELDataSink *sink = data;
  // A calculation of channel 0 whose default-record channel is dropped when 0 changes.
  CComPtr<calctest::LinearCalc> uses0;
  uses0.Attach(new calctest::LinearCalc(data, calctest::kSource, {calctest::kSource}));
  ASSERT_EQ(data->AttachCalculation(calctest::Calc(3), 0, uses0), S_OK);
  // An empty channel put in as the calculation's result. Its disappearance further down shows that
  // configuring channel 0 dropped what was computed from it.
  RecordChannelBlockOwner *held = datatesting::ChannelOf({});
  data->DefaultRecord().PutChannel(kCalculatedKind, 3, held);
  held->Release();

  // A faster channel 0 sets the tick rate; channel 1 keeps its 1000 samples per second.
  const UnitScaleInfo base = {0.001, 0, 10, -10, 3, 7, 0};
  ASSERT_EQ(sink->ConfigureChannel(0, 0xFFFF, 4000.0, &base, u"V", nullptr, u"", 0, nullptr), S_OK);
  EXPECT_EQ(data->DefaultRecord().tickInterval, Rational(1, 4000));
  double seconds = 0;
  data->RecordSampleInterval(kSampledKind, kDefaultRecord, 0, &seconds);
  EXPECT_DOUBLE_EQ(seconds, 1.0 / 4000);
  data->RecordSampleInterval(kSampledKind, kDefaultRecord, 1, &seconds);
  // The tick rate rose from 1000 to 4000, so channel 1 now has a sample every fourth tick; its
  // interval in seconds must not move.
  EXPECT_DOUBLE_EQ(seconds, 1.0 / 1000);
  ZEL::String unit;
  data->RecordUnitsText(kSampledKind, kDefaultRecord, 0, &unit);
  EXPECT_EQ(unit.ToStdWString(), u"V");
  EXPECT_EQ(data->DefaultRecord().GetChannel(kCalculatedKind, 3), nullptr);

  // Disabling empties the slot; bit 62 with kind 0 names the sampled channel.
  ASSERT_EQ(data->ConfigureChannel((1ull << 62) | 1, 0, nullptr, nullptr, nullptr, 0, nullptr),
            S_OK);
  // Channel 1 loses both its place in the default record and its enabled bit, and channel 0 keeps
  // its own.
  EXPECT_EQ(data->DefaultRecord().GetChannel(kSampledKind, 1), nullptr);
  EXPECT_FALSE(data->EnabledChannels().GetBit(1));
  EXPECT_TRUE(data->EnabledChannels().GetBit(0));
  // Rates and intervals that are not positive are refused.
  const LONGLONG zero[2] = {0, 1};
  EXPECT_EQ(data->ConfigureChannel(1ull << 32, 0xFFFF, nullptr, zero, nullptr, 0, nullptr),
            E_INVALIDARG);
  EXPECT_EQ(data->ConfigureChannel(1ull << 32, 0xFFFF, nullptr, nullptr, zero, 0, nullptr),
            E_INVALIDARG);
  EXPECT_EQ(sink->ConfigureChannel(0, 0xFFFF, -5.0, nullptr, nullptr, nullptr, nullptr, 0, nullptr),
            E_INVALIDARG);
  // A refused call changes nothing, so the interval set by the 4000 Hz channel still stands.
  EXPECT_EQ(data->DefaultRecord().tickInterval, Rational(1, 4000));
}

TEST_F(OnlineInputTest, PlainTextSinkNamesChannelsAndMakesComments) {
  IZELDataSink *sink = data;
  ZEL::String previous;
  // The upper half of the number is the kind and the lower half the index, so 1 in both names
  // sampled channel 1.
  ASSERT_EQ(sink->NameChannel(1ull << 32 | 1, u"Flow", previous.Out()), S_OK);
  EXPECT_EQ(data->channelNames[1], ZEL::String(u"Flow"));
  // Kind 4 is not taken by either call, but the answers differ: naming gives E_NOTIMPL, adding a
  // comment gives E_INVALIDARG.
  EXPECT_EQ(sink->NameChannel(4ull << 32 | 1, u"Virtual", nullptr), E_NOTIMPL);
  EXPECT_EQ(sink->Unused12(), E_NOTIMPL);
  EXPECT_EQ(static_cast<ITrevoDataSink *>(data)->Unused10(), E_NOTIMPL);

  data->OnSamplingStart(0);
  Start();
  ASSERT_EQ(Feed(1000), S_OK);
  data->OnRecordEnd(S_OK, 0);
  data->OnSamplingStop(0);
  CComPtr<IUnknown> comment;
  EXPECT_EQ(sink->AddComment(4ull << 32, u"no", 0, 0, &comment), E_INVALIDARG);
  EXPECT_EQ(sink->AddComment(0, u"no", 0, 0, nullptr), E_INVALIDARG);
  // Record 0, tick 300, which lies within the 1000 ticks recorded above.
  ASSERT_EQ(sink->AddComment(1ull << 32, u"here", DataPosition(0, 300), 0, &comment), S_OK);
  CComPtr<IZELComment> face;
  EXPECT_EQ(comment->QueryInterface(IID_IZELComment, reinterpret_cast<void **>(&face)), S_OK);
  const CommentArray *comments = data->BlockAt(0)->Comments();
  ASSERT_TRUE(comments);
  EXPECT_EQ(comments->GetCount(), 1u);
  // An object that is not a comment is refused, and the comment added before stays until it is
  // deleted itself.
  EXPECT_EQ(sink->DeleteComment(static_cast<ITrevoDataSource *>(source.p)), E_INVALIDARG);
  EXPECT_EQ(sink->DeleteComment(comment), S_OK);
  EXPECT_EQ(comments->GetCount(), 0u);
}

TEST_F(OnlineInputTest, BlockingEnumReadsTheRawInputNoFurtherThanAnnounced) {
  CComPtr<IEnumShortEx> raw;
  // No live source yet.
  EXPECT_EQ(data->MakeBlockingEnum(kRawInputKind, 0, 0, 0, 0, &raw.p), E_FAIL);
  data->OnSamplingStart(0);
  Start();
  EXPECT_EQ(data->MakeBlockingEnum(kSampledKind, 0, 0, 0, 0, &raw.p), E_FAIL);
  // The source has no raw enumerator for a float channel: its answer is the result.
  EXPECT_EQ(data->MakeBlockingEnum(kRawInputKind, 1, 0, 0, 0, &raw.p), E_INVALIDARG);
  ASSERT_EQ(data->MakeBlockingEnum(kRawInputKind, 0, 0, 0, 0, &raw.p), S_OK);
  ASSERT_TRUE(raw);
  CComPtr<IEnumShortEx> second;
  // While the first enumerator of channel 0 exists, another for the same channel is refused.
  EXPECT_EQ(data->MakeBlockingEnum(kRawInputKind, 0, 0, 0, 0, &second.p), E_FAIL);
  EXPECT_FALSE(second);
  SHORT values[400] = {};
  // Starts at 99 so that the 0 below proves the count is written even when nothing is read.
  ULONG got = 99;
  // Samples the source holds but the input has not announced are not read.
  time.clock.Advance(300);
  EXPECT_EQ(raw->Next(10, values, &got), S_FALSE);
  EXPECT_EQ(got, 0u);
  ASSERT_EQ(data->OnNewData(300), S_OK);
  // Asking for 400 with 300 announced gives those 300 and S_FALSE at once; the call does not wait
  // for the rest.
  EXPECT_EQ(raw->Next(400, values, &got), S_FALSE);
  ASSERT_EQ(got, 300u);
  for (ULONG i = 0; i < got; ++i)
    ASSERT_EQ(values[i], SHORT(synth::Value(kSignals[0], i))) << i;
  // Once the record holds data no further one is made.
  EXPECT_EQ(data->MakeBlockingEnum(kRawInputKind, 1, 0, 0, 0, &second.p), E_FAIL);
  EXPECT_EQ(data->MakeBlockingEnum(kRawInputKind, 0, 0, 0, 0, nullptr), E_POINTER);
  data->OnRecordEnd(S_OK, 0);
  data->OnSamplingStop(0);
}

TEST_F(OnlineInputTest, ARecordEndLetsItsRawInputListenersGo) {
  data->OnSamplingStart(0);
  Start();
  CComPtr<IEnumShortEx> first;
  ASSERT_EQ(data->MakeBlockingEnum(kRawInputKind, 0, 0, 0, 0, &first.p), S_OK);
  ASSERT_EQ(Feed(300), S_OK);
  EXPECT_EQ(data->OnRecordEnd(S_OK, 0), S_OK);
  SHORT values[1000] = {};
  ULONG got = 0;
  // What arrived before the record ended can still be read afterwards. The end cuts the listener
  // off from later data, not from its own.
  EXPECT_EQ(first->Next(1000, values, &got), S_FALSE);
  EXPECT_EQ(got, 300u);

  // The next record has a listener of its own; the first one hears nothing more.
  Start(1.0);
  CComPtr<IEnumShortEx> second;
  ASSERT_EQ(data->MakeBlockingEnum(kRawInputKind, 0, 0, 0, 0, &second.p), S_OK);
  ASSERT_EQ(Feed(200), S_OK);
  EXPECT_EQ(first->Next(1000, values, &got), S_FALSE);
  EXPECT_EQ(got, 0u);
  // The count is 200 and not 500, so the second listener starts with its own record and gets
  // nothing of the first.
  EXPECT_EQ(second->Next(1000, values, &got), S_FALSE);
  EXPECT_EQ(got, 200u);
  data->OnRecordEnd(S_OK, 0);
  data->OnSamplingStop(0);
}

TEST_F(OnlineInputTest, AnEndedRecordsBlocksAreClosed) {
  data->OnSamplingStart(0);
  Start();
  ASSERT_EQ(Feed(20001), S_OK);
  EXPECT_EQ(data->OnRecordEnd(S_OK, 0), S_OK);
  data->OnSamplingStop(0);
  for (DWORD c = 0; c < kSignals.size(); ++c) {
    auto *channel = dynamic_cast<RecordChannelBlockOwner *>(
        data->RecordAt(0)->GetChannel(kSampledKind, c));
    ASSERT_TRUE(channel);
    // 20001 ticks fill one block of 16000 and 4001 ticks of a second, so both a full block and a
    // partly filled one are checked.
    ASSERT_EQ(channel->Blocks().GetCount(), 2u);
    for (DWORD b = 0; b < 2; ++b) {
      VARIANT_BOOL open = VARIANT_TRUE;
      // S_FALSE stands for closed. The partly filled last block must give it too, although no
      // further data ever filled it up.
      EXPECT_EQ(channel->Blocks().GetAt(b)->IsOpen(&open), S_FALSE) << c << " " << b;
    }
  }
}

// A record split by the continuity event hands its channels' sources on to the next record,
// or lets them go when no next record comes: no ended record keeps the device's enumerators.
TEST_F(OnlineInputTest, EndedRecordsKeepNoHoldOnTheSource) {
  // The three ways on after the split: more data makes a next record, the run ends without one, or
  // sampling stops without any record end.
  enum class Then { Continue, EndRun, StopSampling };
  for (Then then : {Then::Continue, Then::EndRun, Then::StopSampling}) {
    SCOPED_TRACE(int(then));
    HookedData *fresh = new HookedData();
    // Every round needs a data object without records. The swap puts the new one into the fixture,
    // whose destructor releases the last, and the old one is released here.
    std::swap(fresh, data);
    fresh->Release();
    const LONGLONG tickRate[2] = {1000, 1};
    RecordChannelBlockOwner *made = nullptr;
    RecordChannelFactory::MakeSampledChannel(&made, Unknown(), 0, LONG(kDefaultRecord), nullptr,
                                             nullptr, kSignals[0].format, RateRecord{1, 1, 0},
                                             tickRate, 16000, 16000);
    data->DefaultRecord().PutSampledChannel(0, made);
    made->Release();
    data->DefaultRecord().tickInterval = Rational(1, 1000);

    data->OnSamplingStart(0);
    Start();
    ASSERT_EQ(Feed(1000), S_OK);
    // Recording stops; the run goes on monitored, reading from the same enumerators.
    EXPECT_EQ(data->OnEvent(HRESULT(0x80070002), 0, 0), S_OK);
    if (then == Then::Continue) {
      ASSERT_EQ(Feed(500), S_OK);
      ASSERT_TRUE(data->SamplingRecord());
      // The source now hangs on the channel of the monitored record, having been handed over by
      // the recorded one.
      EXPECT_TRUE(data->SamplingRecord()->GetChannel(kSampledKind, 0)->DataSource());
    }
    // Leaving out the record end in the third round makes the stop itself responsible for letting
    // the source go.
    if (then != Then::StopSampling) data->OnRecordEnd(S_OK, 0);
    data->OnSamplingStop(0);
    ASSERT_EQ(data->RecordCount(), 1u);
    EXPECT_FALSE(data->RecordAt(0)->GetChannel(kSampledKind, 0)->DataSource());
    source->AddRef();
    // Release returns the count that is left. A 1 is the fixture's own reference, so neither the
    // data object nor its records hold the source.
    EXPECT_EQ(source->Release(), 1u) << "the data still holds the run's source";
  }
}

TEST_F(OnlineInputTest, CommentsOfTheRecordBeingRecordedCanBeListed) {
  ICommentContainer *container = data;
  IUnknown *e = nullptr;
  data->OnSamplingStart(0);
  Start();
  ASSERT_EQ(Feed(500), S_OK);
  ULONGLONG position = BlockPos(0, 100);
  // With the record already listed, the comment is made at once and returned, unlike one made
  // before the first data.
  ASSERT_TRUE(data->NewComment(ZEL::String::FromUtf8("live"), 0, &position, 0,
                               CommentFlags::kOrdinary));
  ASSERT_EQ(container->MakeCommentEnum(2, -1, DataPosition(0, 0), 0x7FFFFFFF, 0, &e), S_OK);
  ASSERT_TRUE(e);
  CComPtr<IEnumTrevoCommentEx> comments;
  // The enumerator comes back as IUnknown with a reference, which Attach takes over without adding
  // another.
  comments.Attach(static_cast<IEnumTrevoCommentEx *>(e));
  CComPtr<ITrevoComment> found;
  ULONG got = 0;
  EXPECT_EQ(comments->Next(1, 0x7FFFFFFF, &found.p, &got), S_OK);
  EXPECT_EQ(got, 1u);
  ULONGLONG block = 0;
  EXPECT_EQ(data->ToBlockPosition(DataPosition(0, 100), &block, false), S_OK);
  EXPECT_EQ(block, BlockPos(0, 100));
  data->OnRecordEnd(S_OK, 0);

  // A run that continues the last record: before its data the next record, with data the
  // last one, stands for what is being sampled.
  Start(1.0, 0);
  // A value that is neither null nor a real object, so the check below proves that the call writes
  // null when it has nothing to list.
  e = reinterpret_cast<IUnknown *>(1);
  // The continuing run has no data yet, so record 1, the one to come, counts as being sampled. The
  // answer is S_FALSE without an enumerator, not an error.
  EXPECT_EQ(container->MakeCommentEnum(0, -1, DataPosition(1, 0), -1, 0, &e), S_FALSE);
  EXPECT_EQ(e, nullptr);
  EXPECT_EQ(data->ToBlockPosition(DataPosition(1, 5), &block, false), S_FALSE);
  // Block 0 belongs to the finished record and can still be listed. After the next 300 ticks the
  // same call answers S_FALSE.
  EXPECT_EQ(container->MakeCommentEnumAt(0, -1, 0, 0, -1, 0, &e), S_OK);
  if (e) e->Release();
  ASSERT_EQ(Feed(300), S_OK);
  e = reinterpret_cast<IUnknown *>(1);
  EXPECT_EQ(container->MakeCommentEnumAt(0, -1, 0, 0, -1, 0, &e), S_FALSE);
  EXPECT_EQ(e, nullptr);
  EXPECT_EQ(container->MakeCommentEnumReverse(0, -1, DataPosition(0, 3), -1, 0, &e), S_FALSE);
  data->OnRecordEnd(S_OK, 0);
  data->OnSamplingStop(0);
  // After the stop nothing is being sampled, and record 0 can be listed again.
  EXPECT_EQ(container->MakeCommentEnum(0, -1, DataPosition(0, 0), -1, 0, &e), S_OK);
  if (e) e->Release();
}

TEST(RecordCalculation, StartingAChannelCalculationNeedsItsChannel) {
  Record record(nullptr);
  // Without a channel in the slot the request itself is wrong. Once the slot is filled the answer
  // changes to E_FAIL, so the two causes can be told apart.
  EXPECT_EQ(record.StartChannelCalculation(calctest::Calc(2)), E_INVALIDARG);
  RecordChannelBlockOwner *channel = datatesting::ChannelOf({{1}});
  record.PutChannel(kCalculatedKind, 2, channel);
  channel->Release();
  // No calculation binds a channel while sampling yet.
  EXPECT_EQ(record.StartChannelCalculation(calctest::Calc(2)), E_FAIL);
}

}  // namespace

// The data object's online input driven by the synthetic source and the fake clock: records
// filled across block borders and listed with their first data, comments made before the first
// data, the record-continuity event and failures of the source.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "data/channels/onlinestate.h"
#include "data/comments/comment.h"
#include "data/recording/blockposition.h"
#include "data/recording/trevomemdata.h"
#include "data/tests/source/synthsource.h"
#include "platform/kernel/clock.h"

namespace {

using namespace ZELData;

struct ClockScope {
  ClockScope() { qv::SetClock(&clock); }
  ~ClockScope() { qv::SetClock(nullptr); }
  qv::FakeClock clock{1000};
};

const std::vector<synth::Channel> kSignals = {
    {kFormat16Bit, 1000, synth::Wave::Ramp, 3},
    {kFormatFloat, 1000, synth::Wave::Sine, 5},
};

// A data object whose default record has one sampled channel per signal, one sample per tick
// at 1000 ticks per second.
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
      channel->Release();
    }
    data->DefaultRecord().tickInterval = Rational(1, 1000);
  }
  ~OnlineInputTest() override { data->Release(); }
  IUnknown *Unknown() const { return static_cast<ITrevoData2 *>(data); }

  // Starts a record on a fresh source; the source's clock starts now.
  synth::Source *Start(double startTime = 0) {
    source.Attach(new synth::Source(kSignals));
    const double start[2] = {startTime, std::nan("")};
    EXPECT_EQ(data->OnRecordStart(0, static_cast<ITrevoDataSource *>(source.p), 1000.0, start, 0, 0,
                                  0xFFFF),
              S_OK);
    return source;
  }
  // Lets ticks arrive in steps of at most step ms, announcing each.
  HRESULT Feed(DWORD ticks, DWORD step = 700) {
    HRESULT hr = S_OK;
    while (ticks > 0 && SUCCEEDED(hr)) {
      const DWORD n = std::min(ticks, step);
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

  ClockScope time;
  TrevoMemData *data = new TrevoMemData();
  CComPtr<synth::Source> source;
};

TEST_F(OnlineInputTest, RecordsFillAcrossBlockBordersAndJoinTheListWithTheirFirstData) {
  // Lengths around the 16000-tick block: past four borders (and longer than a minute, when
  // memory is let go of), exactly one block, one past a border.
  const DWORD lengths[] = {70000, 16000, 20001};
  const std::vector<std::vector<DWORD>> blocks = {
      {16000, 16000, 16000, 16000, 6000}, {16000}, {16000, 4001}};
  data->OnSamplingStart(0);
  for (DWORD r = 0; r < 3; ++r) {
    SCOPED_TRACE(r);
    Start(100.0 * r);
    EXPECT_EQ(data->OnNewData(0), S_OK);
    EXPECT_EQ(data->RecordCount(), r) << "listed before it has data";
    ASSERT_EQ(Feed(lengths[r]), S_OK);
    EXPECT_EQ(data->RecordCount(), r + 1);
    EXPECT_EQ(data->RecordAt(r)->length, LONG(lengths[r]));
    EXPECT_EQ(data->OnRecordEnd(S_OK, 0), S_OK);
    EXPECT_FALSE(data->SamplingRecord());
  }
  data->OnSamplingStop(0);

  ASSERT_EQ(data->RecordCount(), 3u);
  DWORD total = 0;
  data->GetTotalTicks(&total);
  EXPECT_EQ(total, 70000u + 16000u + 20001u);
  DWORD block = 0;
  for (DWORD r = 0; r < 3; ++r) {
    SCOPED_TRACE(r);
    const Record *record = data->RecordAt(r);
    EXPECT_EQ(record->length, LONG(lengths[r]));
    EXPECT_EQ(record->startTime[0], 100.0 * r);
    ASSERT_EQ(record->BlockCount(), blocks[r].size());
    for (DWORD b = 0; b < blocks[r].size(); ++b, ++block) {
      EXPECT_EQ(record->Block(b)->length, blocks[r][b]);
      EXPECT_EQ(data->BlockAt(block), record->Block(b));
      EXPECT_EQ(data->BlockAt(block)->recordIndex, LONG(r));
    }
    for (DWORD c = 0; c < kSignals.size(); ++c) {
      const std::vector<double> got = Samples(r, c);
      ASSERT_EQ(got.size(), lengths[r]) << "channel " << c;
      bool same = true;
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
  ULONGLONG position = kLivePosition;
  EXPECT_FALSE(data->NewComment(ZEL::String::FromUtf8("early"), 0, &position, 0,
                                CommentFlags::kOrdinary | CommentFlags::kNumbered));
  ASSERT_EQ(data->PendingComments().size(), 1u);
  ASSERT_EQ(Feed(300), S_OK);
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
  EXPECT_EQ(data->NewRecordFlag(), 0);
  EXPECT_EQ(data->RecordCount(), 1u);
  EXPECT_EQ(data->RecordAt(0)->length, 5000);
  // The same value again changes nothing; a new-record value sets the flag back.
  EXPECT_EQ(data->OnEvent(HRESULT(0x80070002), 0, 0), S_OK);
  EXPECT_EQ(data->OnEvent(HRESULT(0x80070002), 1, 0), S_OK);
  EXPECT_EQ(data->NewRecordFlag(), 0xFFFF);
  EXPECT_EQ(data->RecordCount(), 1u);
  data->OnSamplingStop(0);
}

TEST_F(OnlineInputTest, SourceFailureBecomesTheLastResultAndKeepsWhatArrived) {
  data->OnSamplingStart(0);
  Start()->Time().failAt = 17000;
  const HRESULT hr = Feed(20000);
  EXPECT_EQ(hr, E_FAIL);
  EXPECT_EQ(data->LastSinkResult(), E_FAIL);
  data->OnRecordEnd(hr, 0);
  data->OnSamplingStop(0);
  ASSERT_EQ(data->RecordCount(), 1u);
  // Every block the data keeps holds ticks.
  for (DWORD b = 0; b < data->BlockCount(); ++b) EXPECT_GT(data->BlockAt(b)->length, 0u);
  EXPECT_GE(data->RecordAt(0)->length, 16000);
  EXPECT_LE(data->RecordAt(0)->length, 17000);
  HRESULT code = 0;
  data->GetLastError(&code, nullptr, nullptr);
  EXPECT_EQ(code, E_FAIL);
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
  EXPECT_EQ(data->RecordCount(), 0u);
}

}  // namespace

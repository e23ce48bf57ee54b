// The recording's comment source: the channels' events, walked record by record.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "data/recording/blockposition.h"
#include "data/testing/event_channel_fixture.h"
#include "views/drawing/commentsoverlay.h"
#include "views/testing/recording_fixture.h"

namespace {

using namespace ZELData;
using drawtest::Flat;
using eventtest::EventList;

using recordtest::TestEventChannel;

// Two channels, each mapped to a virtual channel whose record channel holds its events.
class EventData final : public TrevoMemData {
 public:
  std::vector<CComPtr<TestEventChannel>> eventChannels;
  DWORD virtualKind = 0;

  STDMETHODIMP GetNumChannels(DWORD kind, LONG *count) override {
    if (kind != 0xC0000000) return TrevoMemData::GetNumChannels(kind, count);
    *count = 2;
    return S_OK;
  }
  STDMETHODIMP GetRecordChannel(DWORD kind, DWORD record, DWORD channel,
                                IZELRecordChannel **out) override {
    if (kind != virtualKind || channel >= eventChannels.size())
      return TrevoMemData::GetRecordChannel(kind, record, channel, out);
    *out =
        static_cast<IZELRecordChannel *>(static_cast<RecordChannelBase *>(eventChannels[channel]));
    (*out)->AddRef();
    return S_OK;
  }
};

struct Events {
  Events() : data(new EventData), rec({{{Flat(1000)}}, {{Flat(1000)}}}, data) {
    const std::vector<std::vector<LONG>> ticks = {{100, 500, 600}, {100, 700}};
    for (size_t c = 0; c < ticks.size(); ++c) {
      auto list = std::make_shared<EventList>();
      for (LONG t : ticks[c]) list->Add(t, 1.0);
      ULONGLONG id = 0;
      IZELString *name = nullptr;
      EXPECT_EQ(data->AddVirtualChannel(0, 0, nullptr, &name, &id), S_OK);
      if (name) name->Release();
      data->virtualKind = DWORD(id >> 32);
      EXPECT_EQ(DWORD(id), c);
      data->eventChannels.emplace_back(new TestEventChannel(list, 1000));
      const VChanMapping mapping{id, MergedEventCommentIter::kEventMapping, 0};
      EXPECT_EQ(data->AddChannelMapping(0xC0000000ull << 32 | c, &mapping), S_OK);
    }
  }
  // (record, tick, channel) of every event from start to end.
  std::vector<std::array<LONG, 3>> Walk(ULONGLONG start, ULONGLONG end, LONG channel, DWORD flags) {
    TrevoDraw::RecordingCommentSource source(data);
    source.Begin(start, end, channel, flags);
    std::vector<std::array<LONG, 3>> out;
    TrevoDraw::EventMark mark;
    while (out.size() < 100 && source.NextEvent(mark)) {  // bounded: a repeat shows
      LONG ch = -1;
      for (LONG i = 0; i < 2; ++i)
        if (mark.channels.GetBit(ULONG(i))) ch = i;
      out.push_back({LONG(RecordOf(mark.recordPosition)), LONG(TickOf(mark.recordPosition)), ch});
    }
    return out;
  }
  EventData *data;
  drawtest::Recording rec;
};

TEST(RecordingCommentSource, WalksEventsAcrossRecordsInTimeOrder) {
  Events e;
  using Seen = std::vector<std::array<LONG, 3>>;
  // Every channel: record 0 from tick 500, record 1 up to tick 600, an event at the very end
  // walked once.
  EXPECT_EQ(e.Walk(DataPosition(0, 500), DataPosition(1, 600), -1, 0), (Seen{{0, 500, 0},
                                                                             {0, 600, 0},
                                                                             {0, 700, 1},
                                                                             {1, 100, 0},
                                                                             {1, 100, 1},
                                                                             {1, 500, 0},
                                                                             {1, 600, 0}}));
  // One channel without the include flag; with it, every channel again.
  EXPECT_EQ(e.Walk(DataPosition(0, 0), DataPosition(0, 999), 1, 0),
            (Seen{{0, 100, 1}, {0, 700, 1}}));
  EXPECT_EQ(e.Walk(DataPosition(1, 650), DataPosition(1, 999), 1, 1), (Seen{{1, 700, 1}}));
  // A range inside one record with no event in it, and a reversed range.
  EXPECT_EQ(e.Walk(DataPosition(0, 200), DataPosition(0, 400), -1, 0), Seen{});
  EXPECT_EQ(e.Walk(DataPosition(1, 0), DataPosition(0, 999), -1, 0), Seen{});
}

}  // namespace

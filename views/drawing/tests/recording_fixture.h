// Recordings for the drawing tests: records of float segments, a channel set per record, on
// a 96-dpi recording DC unless told otherwise.
#pragma once

#include <vector>

#include "data/recording/tests/channel_fixtures.h"
#include "data/recording/trevomemdata.h"

namespace drawtest {

using namespace ZELData;

struct RecordSpec {
  std::vector<std::vector<float>> segments;  // channel 0's samples, one run per segment
  bool channelSet = false;                   // the record's first segment names channel 0
  int tickMicroseconds = 1000;
};

// Segments of n ticks with value v each.
inline std::vector<float> Flat(size_t n, float v = 0) { return std::vector<float>(n, v); }

struct Recording {
  explicit Recording(const std::vector<RecordSpec> &records) : data(new TrevoMemData()) {
    for (const RecordSpec &spec : records) {
      CComPtr<Record> record = new Record(static_cast<ITrevoData2 *>(data));
      record->tickInterval = Rational(spec.tickMicroseconds, 1000000);
      bool first = true;
      for (const auto &samples : spec.segments) {
        auto *block = new AllChan(0);
        block->length = DWORD(samples.size());
        block->flags = 0;
        if (first && spec.channelSet) block->channels.SetBit(0, true);
        first = false;
        record->TakeBlock(block);
        block->Release();
        record->length += LONG(samples.size());
      }
      CComPtr<RecordChannelBlockOwner> channel;
      channel.Attach(channeltest::ChannelOf(spec.segments));
      record->PutSampledChannel(0, channel);
      data->AppendRecord(record);
    }
    data->RebuildBlockIndex(false);
  }
  ~Recording() { data->Release(); }
  Recording(const Recording &) = delete;
  Recording &operator=(const Recording &) = delete;
  TrevoMemData *data;
};

}  // namespace drawtest

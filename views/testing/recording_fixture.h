// Recordings for the drawing tests: records of float segments, a channel set per record, on
// a 96-dpi recording DC unless told otherwise.
#pragma once

#include <vector>

#include "data/recording/trevomemdata.h"
#include "data/testing/recording_builder.h"

namespace drawtest {

using namespace ZELData;

struct RecordSpec {
  std::vector<std::vector<float>> segments;  // channel 0's samples, one run per segment
  bool channelSet = false;                   // the record's first segment names channel 0
  int tickMicroseconds = 1000;
};

// Segments of n ticks with value v each.
inline std::vector<float> Flat(size_t n, float v = 0) { return std::vector<float>(n, v); }

// Channel 0 of a record: one float block per segment, at the tick rate.
inline RecordChannelBlockOwner *FloatChannel(const std::vector<std::vector<float>> &segments) {
  return datatesting::ChannelOf(segments);
}

struct Recording {
  // made: the data object to fill (its one reference passes to the fixture); null for a new one.
  explicit Recording(const std::vector<RecordSpec> &records, TrevoMemData *made = nullptr)
      : data(made ? made : new TrevoMemData()) {
    datatesting::RecordingBuilder builder;
    for (const RecordSpec &spec : records) {
      datatesting::RecordShape record;
      record.channels = {spec.segments};
      record.tickInterval = Rational(spec.tickMicroseconds, 1000000);
      record.channelSet = spec.channelSet;
      builder.Add(std::move(record));
    }
    builder.AddTo(data);
  }
  ~Recording() { data->Release(); }
  Recording(const Recording &) = delete;
  Recording &operator=(const Recording &) = delete;
  TrevoMemData *data;
};

}  // namespace drawtest

// Recordings for the drawing tests: records of float segments, a channel set per record, on
// a 96-dpi recording DC unless told otherwise.
#pragma once

#include <vector>

#include "data/recording/recordchannel.h"
#include "data/recording/trevomemdata.h"
#include "storage/heap.h"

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
  const RateRecord rate{1, 1, 0};
  const LONGLONG tickRate[2] = {1, 1};
  const DWORD first = segments.empty() ? 0 : DWORD(segments.front().size());
  const DWORD later = segments.size() > 1 ? DWORD(segments[1].size()) : kOnlineBlockLength;
  RecordChannelBlockOwner *channel = nullptr;
  RecordChannelFactory::MakeSampledChannel(&channel, nullptr, 3, 0, nullptr, nullptr, kFormatFloat,
                                           rate, tickRate, first, later);
  for (const auto &samples : segments) {
    IZELBlockDataCpp *block = nullptr, *same = nullptr;
    CreateBlockData(kFormatFloat, BlockHeader{0, 0, 0}, &block);
    block->AllocateInHeap(&StdHeap::Instance(), DWORD(samples.size()), &same);
    DWORD appended = 0;
    if (!samples.empty())
      block->AppendSamples(0, DWORD(samples.size()), sizeof(float), samples.data(), VARIANT_FALSE,
                           &appended);
    block->Unlock();
    channel->AppendBlock(block);
    block->Release();
  }
  return channel;
}

struct Recording {
  // made: the data object to fill (its one reference passes to the fixture); null for a new one.
  explicit Recording(const std::vector<RecordSpec> &records, TrevoMemData *made = nullptr)
      : data(made ? made : new TrevoMemData()) {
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
      channel.Attach(FloatChannel(spec.segments));
      record->PutSampledChannel(0, channel);
      data->AppendRecord(record);
    }
    data->RebuildBlockIndex(false);
    // The rebuild recomputes each record's changed-channel mask from its units; a record
    // marked as changing its channels keeps channel 0 in it.
    for (DWORD r = 0; r < DWORD(records.size()); ++r) {
      DWORD first = 0;
      if (records[r].channelSet && data->GetRecordFirstBlock(r, &first) == S_OK)
        if (ZELData::AllChan *block = data->BlockAt(first)) block->channels.SetBit(0, true);
    }
  }
  ~Recording() { data->Release(); }
  Recording(const Recording &) = delete;
  Recording &operator=(const Recording &) = delete;
  TrevoMemData *data;
};

}  // namespace drawtest

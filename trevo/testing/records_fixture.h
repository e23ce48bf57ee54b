// Records of known samples added to a document's recording, for the automation tests, the
// fuzz target and the benchmark.
#pragma once

#include <vector>

#include "data/recording/tests/channel_fixtures.h"
#include "trevo/document/docdatainfo.h"

namespace autotest {

// One float channel per entry of each record's list (every channel as long as the record's
// first); tick interval 1 ms.
inline void AddRecordsTo(ZELData::TrevoMemData *data, IUnknown *owner,
                         const std::vector<std::vector<std::vector<float>>> &records) {
  using namespace ZELData;
  for (const auto &channels : records) {
    CComPtr<Record> record = new Record(owner);
    record->tickInterval = Rational(1, 1000);
    const DWORD length = channels.empty() ? 0 : DWORD(channels[0].size());
    auto *block = new AllChan(0);
    block->length = length;
    block->flags = 0;
    record->TakeBlock(block);
    block->Release();
    record->length = LONG(length);
    for (size_t c = 0; c < channels.size(); ++c) {
      CComPtr<RecordChannelBlockOwner> channel;
      channel.Attach(channeltest::ChannelOf({channels[c]}));
      record->PutSampledChannel(DWORD(c), channel);
    }
    data->AppendRecord(record);
  }
  data->RebuildBlockIndex(false);
}

inline void AddRecords(DocDataInfo *data,
                       const std::vector<std::vector<std::vector<float>>> &records) {
  AddRecordsTo(data, data->Identity(), records);
}

}  // namespace autotest

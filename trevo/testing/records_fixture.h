// Records of known samples added to a document's recording, for the automation tests, the
// fuzz target and the benchmark.
#pragma once

#include <vector>

#include "data/testing/recording_builder.h"
#include "trevo/document/docdatainfo.h"

namespace autotest {

// One float channel per entry of each record's list (every channel as long as the record's
// first); tick interval 1 ms.
inline void AddRecordsTo(ZELData::TrevoMemData *data, IUnknown *owner,
                         const std::vector<std::vector<std::vector<float>>> &records) {
  datatesting::RecordingBuilder builder;
  for (const auto &channels : records) {
    datatesting::RecordShape record;
    for (const auto &samples : channels) record.channels.push_back({samples});
    builder.Add(std::move(record));
  }
  builder.AddTo(data, owner);
}

inline void AddRecords(DocDataInfo *data,
                       const std::vector<std::vector<std::vector<float>>> &records) {
  AddRecordsTo(data, data->Identity(), records);
}

}  // namespace autotest

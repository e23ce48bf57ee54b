// Recordings for the zoom view tests: one record of n ticks at 1 kHz whose channel k holds
// values[k] throughout (NaN: the record has no channel k).
#pragma once

#include <vector>

#include "views/testing/recording_fixture.h"

namespace zoomtest {

// One record whose channel k holds samples[k] (empty: no channel k); all as long as the first.
inline ZELData::TrevoMemData *MakeData(const std::vector<std::vector<float>> &samples) {
  auto *data = new ZELData::TrevoMemData();
  CComPtr<ZELData::Record> record = new ZELData::Record(static_cast<ITrevoData2 *>(data));
  record->tickInterval = ZELData::Rational(1, 1000);
  const size_t n = samples.empty() ? 0 : samples.front().size();
  auto *block = new ZELData::AllChan(0);
  block->length = DWORD(n);
  record->TakeBlock(block);
  block->Release();
  record->length = LONG(n);
  for (size_t k = 0; k < samples.size(); ++k) {
    if (samples[k].empty()) continue;
    CComPtr<ZELData::RecordChannelBlockOwner> channel;
    channel.Attach(drawtest::FloatChannel({samples[k]}));
    record->PutSampledChannel(DWORD(k), channel);
  }
  data->AppendRecord(record);
  data->RebuildBlockIndex(false);
  return data;
}

inline ZELData::TrevoMemData *MakeData(size_t n, const std::vector<float> &values) {
  std::vector<std::vector<float>> samples;
  for (float v : values) samples.push_back(v == v ? drawtest::Flat(n, v) : std::vector<float>{});
  return MakeData(samples);
}

}  // namespace zoomtest

// Recordings for the zoom view tests: one record of n ticks at 1 kHz whose channel k holds
// values[k] throughout (NaN: the record has no channel k).
#pragma once

#include <vector>

#include "views/drawing/tests/recording_fixture.h"

namespace zoomtest {

inline ZELData::TrevoMemData *MakeData(size_t n, const std::vector<float> &values) {
  auto *data = new ZELData::TrevoMemData();
  CComPtr<ZELData::Record> record = new ZELData::Record(static_cast<ITrevoData2 *>(data));
  record->tickInterval = ZELData::Rational(1, 1000);
  auto *block = new ZELData::AllChan(0);
  block->length = DWORD(n);
  record->TakeBlock(block);
  block->Release();
  record->length = LONG(n);
  for (size_t k = 0; k < values.size(); ++k) {
    if (values[k] != values[k]) continue;
    CComPtr<ZELData::RecordChannelBlockOwner> channel;
    channel.Attach(drawtest::FloatChannel({drawtest::Flat(n, values[k])}));
    record->PutSampledChannel(DWORD(k), channel);
  }
  data->AppendRecord(record);
  data->RebuildBlockIndex(false);
  return data;
}

}  // namespace zoomtest

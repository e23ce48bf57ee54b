// Data objects for the persistence tests: sampled records of known samples, and the samples
// read back from a record's blocks.
#pragma once

#include <vector>

#include "data/recording/trevomemdata.h"
#include "data/testing/recording_builder.h"

namespace ZELData {
namespace persisttest {

struct DataHolder {
  DataHolder() : data(new TrevoMemData()) {}
  ~DataHolder() { data->Release(); }
  TrevoMemData *data;
};

struct ChannelSpec {
  DWORD format;
  LONGLONG rateDivisor;  // ticks per sample
};

// A record of two blocks of 8 and 4 ticks with a channel of each layout; sample i of channel c
// is first + c * 100 + i.
inline CComPtr<Record> SampledRecord(IUnknown *owner, const std::vector<ChannelSpec> &channels,
                                     float first = 0) {
  const DWORD ticks[] = {8, 4};
  datatesting::RecordShape shape;
  shape.units.assign(std::begin(ticks), std::end(ticks));
  std::vector<datatesting::ChannelShape> layouts;
  for (DWORD c = 0; c < channels.size(); ++c) {
    const ChannelSpec &spec = channels[c];
    datatesting::ChannelShape layout;
    layout.format = spec.format;
    layout.rate = RateRecord{1, spec.rateDivisor, 0};
    layout.tickRate[1] = 1000;
    layout.numbered = true;
    layouts.push_back(layout);
    float next = first + float(c * 100);
    std::vector<std::vector<float>> blocks;
    for (DWORD t : ticks) {
      std::vector<float> samples(t / spec.rateDivisor);
      for (float &v : samples) v = next++;
      blocks.push_back(std::move(samples));
    }
    shape.channels.push_back(std::move(blocks));
  }
  return datatesting::RecordingBuilder().Channels(layouts).OwnChannels().RecordOf(owner, shape);
}

inline std::vector<double> SamplesOf(Record *record, DWORD channel) {
  std::vector<double> values;
  auto *owner = dynamic_cast<RecordChannelBlockOwner *>(record->GetChannel(kSampledKind, channel));
  if (!owner) return values;
  for (DWORD b = 0; b < owner->Blocks().GetCount(); ++b) {
    IZELBlockDataCpp *block = owner->Blocks().GetReferenced(b);
    IZELBlockDataCpp *locked = nullptr;
    VARIANT_BOOL inMemory = VARIANT_FALSE;
    block->HasMemory(&inMemory);
    // Either way the block comes back locked, without a further reference.
    if (inMemory && SUCCEEDED(block->Lock(0))) {
      locked = block;
    } else if (FAILED(block->LoadFromBacking(0, &locked))) {
      locked = nullptr;
    }
    if (locked) {
      DWORD n = 0;
      locked->GetSampleCount(&n);
      for (DWORD i = 0; i < n; ++i) {
        double v = 0;
        locked->GetSampleValue(0, i, nullptr, &v);
        values.push_back(v);
      }
      locked->Unlock();
    }
    block->Release();
  }
  return values;
}

}  // namespace persisttest
}  // namespace ZELData

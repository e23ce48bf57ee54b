// Data objects for the persistence tests: sampled records of known samples, and the samples
// read back from a record's blocks.
#pragma once

#include <vector>

#include "data/recording/trevomemdata.h"
#include "storage/heap.h"

namespace ZELData {
namespace persisttest {

struct DataHolder {
  DataHolder() : data(new TrevoMemData()) {}
  ~DataHolder() { data->Release(); }
  TrevoMemData *data;
};

// A block of the format holding the samples (one reference).
inline IZELBlockDataCpp *BlockOf(DWORD format, const std::vector<float> &samples) {
  IZELBlockDataCpp *block = nullptr;
  CreateBlockData(format, BlockHeader{0, 0, 0}, &block);
  IZELBlockDataCpp *same = nullptr;
  block->AllocateInHeap(&StdHeap::Instance(), DWORD(samples.size()), &same);
  DWORD appended = 0;
  if (format == kFormatFloat) {
    block->AppendSamples(0, DWORD(samples.size()), sizeof(float), samples.data(), VARIANT_FALSE,
                         &appended);
  } else {
    std::vector<short> shorts(samples.begin(), samples.end());
    block->AppendSamples(0, DWORD(shorts.size()), sizeof(short), shorts.data(), VARIANT_FALSE,
                         &appended);
  }
  block->Unlock();
  return block;
}

struct ChannelSpec {
  DWORD format;
  LONGLONG rateDivisor;  // ticks per sample
};

// A record of two blocks of 8 and 4 ticks with a channel of each layout; sample i of channel c
// is first + c * 100 + i.
inline CComPtr<Record> SampledRecord(IUnknown *owner, const std::vector<ChannelSpec> &channels,
                                     float first = 0) {
  CComPtr<Record> record = new Record(owner);
  record->tickInterval = Rational(1, 1000);
  const DWORD ticks[] = {8, 4};
  for (DWORD c = 0; c < channels.size(); ++c) {
    const ChannelSpec &layout = channels[c];
    const LONGLONG tickRate[2] = {1, 1000};
    RecordChannelBlockOwner *channel = nullptr;
    RecordChannelFactory::MakeSampledChannel(
        &channel, owner, c | (ULONGLONG(1) << 32), 0, nullptr, nullptr, layout.format,
        RateRecord{1, layout.rateDivisor, 0}, tickRate, DWORD(8 / layout.rateDivisor),
        DWORD(4 / layout.rateDivisor));
    float next = first + float(c * 100);
    for (DWORD t : ticks) {
      std::vector<float> samples(t / layout.rateDivisor);
      for (float &v : samples) v = next++;
      IZELBlockDataCpp *block = BlockOf(layout.format, samples);
      channel->AppendBlock(block);
      block->Release();
    }
    record->PutSampledChannel(c, channel);
    channel->Release();
  }
  for (DWORD t : ticks) {
    auto *block = new AllChan(0);
    block->length = t;
    record->TakeBlock(block);
    block->Release();
  }
  record->length = 12;
  return record;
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

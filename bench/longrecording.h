// A recording of 24 hours at 1 kHz in memory for the benchmarks of commands that walk a whole
// recording: one record with a 16-bit channel 0 of a noisy wave, whose 16000-sample stretches
// take 2048 distinct blocks in turn (65 MB of samples, past the caches). floats holds the
// distinct samples for the baselines.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "data/recording/trevomemdata.h"
#include "storage/heap.h"

namespace qvbench {

inline constexpr DWORD kDayBlock = 16000;
inline constexpr DWORD kDayDistinct = 2048;  // 2048 distinct 16-bit blocks: 65 MB, past the caches
inline constexpr LONGLONG kDayTicks = 24LL * 3600 * 1000;

struct DayRecording {
  ~DayRecording() { data->Release(); }
  ZELData::TrevoMemData *data = new ZELData::TrevoMemData();
  std::vector<float> floats = std::vector<float>(size_t(kDayBlock) * kDayDistinct);
  DayRecording() {
    using namespace ZELData;
    std::vector<int16_t> samples(floats.size());
    uint32_t z = 7;
    for (size_t i = 0; i < samples.size(); ++i) {
      z = z * 1664525u + 1013904223u;
      samples[i] = int16_t(3000.0 * std::sin(double(i) * 0.0079) + double(int(z >> 22) - 512));
      floats[i] = samples[i];
    }
    std::vector<CComPtr<IZELBlockDataCpp>> blocks;
    for (DWORD k = 0; k < kDayDistinct; ++k) {
      IZELBlockDataCpp *b = nullptr;
      CreateBlockData(kFormat16Bit, BlockHeader{0, 0, 0}, &b);
      IZELBlockDataCpp *same = nullptr;
      b->AllocateInHeap(&StdHeap::Instance(), kDayBlock, &same);
      DWORD appended = 0;
      b->AppendSamples(1, kDayBlock, 2, samples.data() + size_t(k) * kDayBlock, VARIANT_FALSE,
                       &appended);
      b->Unlock();
      blocks.emplace_back().Attach(b);
    }
    CComPtr<Record> record = new Record(static_cast<ITrevoData2 *>(data));
    record->tickInterval = Rational(1, 1000);
    const RateRecord rate{1, 1, 0};
    const LONGLONG tickRate[2] = {1, 1};
    RecordChannelBlockOwner *channel = nullptr;
    RecordChannelFactory::MakeSampledChannel(&channel, nullptr, 0, 0, nullptr, nullptr,
                                             kFormat16Bit, rate, tickRate, kDayBlock, kDayBlock);
    for (LONGLONG done = 0; done < kDayTicks; done += kDayBlock) {
      auto *span = new AllChan(0);
      span->length = kDayBlock;
      record->TakeBlock(span);
      span->Release();
      channel->AppendBlock(blocks[size_t(done / kDayBlock) % kDayDistinct]);
    }
    record->length = LONG(kDayTicks);
    record->PutSampledChannel(0, channel);
    channel->Release();
    data->AppendRecord(record);
    data->RebuildBlockIndex(false);
  }
};

inline DayRecording &Day() {
  static DayRecording day;
  return day;
}

}  // namespace qvbench

// Record channels over float blocks held in memory.
#pragma once

#include <vector>

#include "data/recording/recordchannel.h"
#include "storage/heap.h"

namespace channeltest {

// A float block holding the samples (one reference).
inline IZELBlockDataCpp *FloatBlock(const std::vector<float> &samples) {
  IZELBlockDataCpp *block = nullptr;
  CreateBlockData(ZELData::kFormatFloat, ZELData::BlockHeader{0, 0, 0}, &block);
  IZELBlockDataCpp *same = nullptr;
  block->AllocateInHeap(&StdHeap::Instance(), DWORD(samples.size()), &same);
  DWORD appended = 0;
  if (!samples.empty())
    block->AppendSamples(0, DWORD(samples.size()), sizeof(float), samples.data(), VARIANT_FALSE,
                         &appended);
  block->Unlock();
  return block;
}

// A sampled float channel (R = rate, tick rate 1/1) owning one block per run of samples.
inline ZELData::RecordChannelBlockOwner *ChannelOf(
    const std::vector<std::vector<float>> &blocks,
    const ZELData::RateRecord &rate = ZELData::RateRecord{1, 1, 0}) {
  const LONGLONG tickRate[2] = {1, 1};
  const DWORD first = blocks.empty() ? 0 : DWORD(blocks[0].size());
  const DWORD later = blocks.size() > 1 ? DWORD(blocks[1].size()) : ZELData::kOnlineBlockLength;
  ZELData::RecordChannelBlockOwner *channel = nullptr;
  ZELData::RecordChannelFactory::MakeSampledChannel(&channel, nullptr, 3, 0, nullptr, nullptr,
                                                    ZELData::kFormatFloat, rate, tickRate, first,
                                                    later);
  for (const auto &samples : blocks) {
    IZELBlockDataCpp *block = FloatBlock(samples);
    channel->AppendBlock(block);
    block->Release();
  }
  return channel;
}

}  // namespace channeltest

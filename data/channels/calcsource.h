// What the calculated kinds of record channel share about their calculation.
#pragma once

#include "data/recording/recordchannel.h"

namespace ZELData {

// own when set, else the owner's channel setup for the channel. Counted; null without either.
CComPtr<IUnknown> CalculationOf(const RecordChannelBase &channel, IUnknown *own);
// The owner's heap of kind 1 (ITrevoDataServices), or the process's sample heap.
CComPtr<IHeap> CalculationHeapOf(IUnknown *owner);
// The calculation's scaling query, starting from (1, 0): true with the pair when it gives one.
bool CalculationScaling(IUnknown *calculation, double pair[2]);

}  // namespace ZELData

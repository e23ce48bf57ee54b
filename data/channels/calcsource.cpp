/*
 * Finds what a calculated channel depends on by querying COM interfaces: its calculation, the heap
 * for its samples and its scaling.
 */
#include "data/channels/calcsource.h"

#include "data/recording/datainterfaces.h"

namespace ZELData {

CComPtr<IUnknown> CalculationOf(const RecordChannelBase &channel, IUnknown *own) {
  if (own) return own;
  CComPtr<IUnknown> setup;
  CComPtr<IRecordData> data;
  // The key has the kind code in the high 32 bits and the channel number in the low. Without an
  // owner or the interface the result is null.
  if (IUnknown *owner = channel.Owner();
      owner &&
      SUCCEEDED(owner->QueryInterface(IID_IRecordData, reinterpret_cast<void **>(&data.p))) && data)
    data->FindChannelSetup(ULONGLONG(channel.KindCode()) << 32 | channel.ChannelNumber(), &setup.p);
  return setup;
}

CComPtr<IHeap> CalculationHeapOf(IUnknown *owner) {
  CComPtr<IHeap> heap;
  CComPtr<ITrevoDataServices> services;
  if (owner &&
      SUCCEEDED(
          owner->QueryInterface(IID_ITrevoDataServices, reinterpret_cast<void **>(&services.p))) &&
      services)
    services->GetHeap(1, &heap.p);
  if (!heap) heap = SampleHeap();
  return heap;
}

bool CalculationScaling(IUnknown *source, double pair[2]) {
  CComPtr<ICalculationOutput> calculation;
  if (!source ||
      FAILED(source->QueryInterface(IID_ICalculationOutput,
                                    reinterpret_cast<void **>(&calculation.p))) ||
      !calculation)
    return false;
  // Identity scaling, in case the calculation answers S_OK without writing the pair.
  pair[0] = 1.0;
  pair[1] = 0.0;
  return calculation->GetScaling(pair) == S_OK;
}

}  // namespace ZELData

// The record channel of a calculated channel: float blocks of 16000 samples computed on first
// read from the channel's calculation and recomputed when the data they depend on changes.
// Recalculating only invalidates; a block is computed when it is next loaded.
//
// Threads: as the block owner. Blocks are created and computed under the creation mutex, so
// two readers never compute the same block twice.
#pragma once

#include "data/recording/recordchannel.h"

namespace ZELData {

class RecordChannelCalcFloat : public RecordChannelBlockOwner {
 public:
  // samples > 0 sizes the list to that many samples' blocks, all empty. The storage scaling is
  // the calculation's; the heap the owner's sample heap (the process's without an owner).
  RecordChannelCalcFloat(IUnknown *owner, ULONGLONG numberAndKind, LONG recordIndex,
                         const UnitConvHandle *units, const RateRecord &rate,
                         const LONGLONG tickRate[2], LONGLONG samples);
  // Shares the blocks; the calculation and the heap gain a reference.
  RecordChannelCalcFloat(const RecordChannelCalcFloat &other);
  // A channel over the blocks of a block owner (shared), asking its owner for the calculation.
  RecordChannelCalcFloat(const RecordChannelBlockOwner &blocks, IHeap *heap);

  HRESULT Clone(IZELRecordChannelCpp **out) override;
  // Binds the conversion, then recomputes the effective scaling.
  HRESULT SetUnitsConversion(DWORD reserved, IUnitsConversion *units) override;
  // Holds the object (a reference); a new object's scaling query gives the storage scaling.
  HRESULT SetCalcSource(IUnknown *calculation) override;
  bool IsCalculated() const override { return true; }
  // Flags 4 or 8: class code 0x801B0001; flag 2: the float element type.
  HRESULT GetTypeCodes(DWORD flags, DWORD *classCode, DWORD *elementType) const override;
  // The block owner's range copy (from tick 0 the blocks are shared, else the copy starts with
  // empty entries) as a calculated channel that asks its owner for the calculation.
  HRESULT CopyRange(DWORD reserved, LONG startTick, LONG endTick, IUnknown *newOwner,
                    LONGLONG recordStartTick, IHeap *allocator, DWORD newNumber,
                    IZELRecordChannelCpp **out) override;
  // The entry with a reference; a missing one below the list count (or block 0 past it) is
  // made empty first. Always S_OK.
  HRESULT GetBlock(DWORD index, IZELBlockDataCpp **block) override;
  // The block locked once for the caller, made and computed when it is missing or has no
  // memory; E_FAIL past the list.
  HRESULT GetLoadedBlock(DWORD index, IZELBlockDataCpp **block) override;
  // A new empty float block stored at index (the list holds the reference).
  IZELBlockDataCpp *NewBlockAt(DWORD index) override;
  void ComputeBlock(DWORD index, IZELBlockDataCpp *block) override { Compute(index, block); }
  // Fills block index's samples from the calculation; the block is left locked once on S_OK.
  // E_INVALIDARG for a zero rate; the calculation's answer when it gives no float data; E_FAIL
  // when the heap has no room (the block is left empty).
  HRESULT Compute(DWORD index, IZELBlockDataCpp *block);
  // The vector channel fills its blocks its own way.
  virtual HRESULT ComputeBlockData(ULONGLONG position, DWORD count, LONGLONG firstSample,
                                   IZELBlockDataCpp *block);
  // S_FALSE when a block of [start, end] is missing, without memory or shared; S_OK while
  // sampling (outputs untouched) or when none is; E_INVALIDARG for a range outside the list.
  HRESULT NeedsRecalculation(DWORD flags, LONG start, LONG end, LONG *firstBlock,
                             LONG *lastBlock) override;
  // Computes the blocks of [first, last] that are missing or without memory; with negative
  // flags a shared block is replaced by a freshly computed one, so that the range needs no
  // recalculation afterwards.
  HRESULT Recalculate(DWORD flags, LONG firstBlock, LONG lastBlock) override;
  // Calculated results are not stored with the record.
  HRESULT WriteBlockArray(DWORD, ZEL::BinOStream &) override { return E_NOTIMPL; }
  HRESULT ReadBlockArray(DWORD, ZEL::BinIStream &) override { return E_NOTIMPL; }
  HRESULT WriteBlocksPart(BlockSink *, DWORD, DWORD, ULONGLONG *) override { return E_NOTIMPL; }
  bool StoresBlocks() const override { return false; }

  // The calculation: the one set, else the owner's channel setup; counted, so that a
  // calculation replaced meanwhile stays alive for the caller. Null without either.
  CComPtr<IUnknown> GetCalcSource() const;
  // An empty float block (count 0, unset range) with one reference.
  static IZELBlockDataCpp *NewFloatBlock();
  IHeap *Heap() const { return m_heap; }

 private:
  void TakeStorageScaling();

  CComPtr<IUnknown> m_calculation;
  CComPtr<IHeap> m_heap;
};

namespace RecordChannelFactory {

// A calculated float channel (class code 0x801B0001) with one reference.
HRESULT MakeCalculatedChannel(RecordChannelCalcFloat **out, IUnknown *owner,
                              ULONGLONG numberAndKind, LONG recordIndex,
                              const UnitConvHandle *units, const RateRecord &rate,
                              const LONGLONG tickRate[2], LONGLONG samples);

}  // namespace RecordChannelFactory

}  // namespace ZELData

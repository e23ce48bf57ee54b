// ITrevoData2 of the recording data object: the block-index side of the data, addressed by
// block position (block index in the low half, tick within the block in the high half).
#include <algorithm>

#include "data/recording/trevomemdata.h"

namespace ZELData {

namespace {

constexpr DWORD kNoBlock = 0xFFFFFFFF;

DWORD BlockOf(ULONGLONG position) { return DWORD(position); }
LONG TickIn(ULONGLONG position) { return LONG(DWORD(position >> 32)); }
ULONGLONG BlockPos(DWORD block, LONG tick) { return (ULONGLONG(DWORD(tick)) << 32) | block; }

}  // namespace

STDMETHODIMP TrevoMemData::GetBlockCount(DWORD *count) {
  if (!count) return E_POINTER;
  *count = BlockCount();
  return S_OK;
}

STDMETHODIMP TrevoMemData::GetNumRecords(DWORD *count) {
  if (!count) return E_POINTER;
  *count = RecordCount();
  return S_OK;
}

STDMETHODIMP TrevoMemData::GetRecordCount(DWORD, DWORD *count) { return GetNumRecords(count); }

STDMETHODIMP TrevoMemData::GetNumChannels(LONG *count) {
  if (!count) return E_POINTER;
  *count = m_channelCount;
  return S_OK;
}

STDMETHODIMP TrevoMemData::GetTotalTicks(DWORD *ticks) {
  if (!ticks) return E_POINTER;
  *ticks = DWORD(m_totalTicks);
  return S_OK;
}

STDMETHODIMP TrevoMemData::GetTotalTicks64(DWORD, ULONGLONG *ticks) {
  if (!ticks) return E_POINTER;
  *ticks = m_totalTicks;
  return S_OK;
}

STDMETHODIMP TrevoMemData::TickToBlockPosition(DWORD tick, ULONGLONG *position) {
  return TickToBlockPosition64(LONGLONG(tick), position);
}

STDMETHODIMP TrevoMemData::TickToBlockPosition64(LONGLONG tick, ULONGLONG *position) {
  if (!position) return E_POINTER;
  if (m_blockIndex.empty()) {
    *position = BlockPos(kNoBlock, 0);
    return E_FAIL;
  }
  const ULONGLONG t = tick < 0 ? 0 : ULONGLONG(tick);
  // The last block whose start in the data is not after the tick.
  auto it = std::upper_bound(
      m_blockIndex.begin(), m_blockIndex.end(), t,
      [](ULONGLONG v, const CComPtr<AllChan> &b) { return v < b->startTickInData; });
  const DWORD b = it == m_blockIndex.begin() ? 0 : DWORD(it - m_blockIndex.begin()) - 1;
  *position = BlockPos(b, LONG(t - m_blockIndex[b]->startTickInData));
  return S_OK;
}

STDMETHODIMP TrevoMemData::BlockPositionToTick(ULONGLONG position, LONG *tick) {
  if (!tick) return E_POINTER;
  LONGLONG t = -1;
  const HRESULT hr = BlockPositionToTick64(position, &t);
  *tick = LONG(t);
  return hr;
}

STDMETHODIMP TrevoMemData::BlockPositionToTick64(ULONGLONG position, LONGLONG *tick) {
  if (!tick) return E_POINTER;
  const DWORD b = BlockOf(position);
  if (b > BlockCount()) {
    *tick = -1;
    return E_FAIL;
  }
  const LONGLONG start =
      b < BlockCount() ? LONGLONG(m_blockIndex[b]->startTickInData) : LONGLONG(m_totalTicks);
  *tick = start + TickIn(position);
  return S_OK;
}

STDMETHODIMP TrevoMemData::GetBlockLength(DWORD block, LONG *ticks) {
  if (!ticks) return E_POINTER;
  *ticks = 0;
  if (block >= BlockCount()) return E_FAIL;
  *ticks = LONG(m_blockIndex[block]->length);
  return S_OK;
}

STDMETHODIMP TrevoMemData::GetBlock(DWORD block, IAllChan **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (block >= BlockCount()) return E_FAIL;
  *out = m_blockIndex[block];
  (*out)->AddRef();
  return S_OK;
}

STDMETHODIMP TrevoMemData::GetBlock2(DWORD block, IAllChan **out) { return GetBlock(block, out); }

STDMETHODIMP TrevoMemData::QueryChannelName(DWORD channel, ZEL::String *name) {
  if (!name) return E_POINTER;
  if (channel < channelNames.GetCount()) {
    *name = channelNames.GetAt(channel);
    return S_OK;
  }
  *name = channel < 1000 ? DefaultChannelName(INT32(channel)) : ZEL::String();
  return E_FAIL;
}

STDMETHODIMP TrevoMemData::GetRecordFirstBlock(DWORD record, DWORD *block) {
  if (!block) return E_POINTER;
  if (record < RecordCount() && !IsOpenRecordIndex(record) && m_records[record]->BlockCount()) {
    *block = DWORD(m_records[record]->firstBlock);
    return S_OK;
  }
  *block = record == kDefaultRecord || IsOpenRecordIndex(record) ? kDefaultRecordBlock : kNoBlock;
  return S_FALSE;
}

STDMETHODIMP TrevoMemData::BlockPositionToDataPosition(ULONGLONG position,
                                                       ULONGLONG *dataPosition) {
  if (!dataPosition) return E_POINTER;
  const DWORD b = BlockOf(position);
  LockData();
  LockRecords();
  HRESULT hr = S_OK;
  if (b < BlockCount()) {
    const AllChan *block = m_blockIndex[b];
    *dataPosition = DataPosition(DWORD(block->recordIndex),
                                 DWORD(LONG(block->startTickInRecord) + TickIn(position)));
  } else if (b == BlockCount()) {
    *dataPosition = DataPosition(RecordCount(), DWORD(TickIn(position)));
    hr = S_FALSE;
  } else {
    hr = E_FAIL;
  }
  UnlockData();
  return hr;
}

STDMETHODIMP TrevoMemData::HasChannelInRecord(DWORD kind, DWORD record, DWORD channel, SHORT *has) {
  return HasChannelData(kind, record, channel, has);
}

STDMETHODIMP TrevoMemData::GetOpenRecordSampleCount(DWORD kind, DWORD channel, LONG *count) {
  if (!count) return E_POINTER;
  *count = 0;
  if (!m_openRecord) return S_FALSE;
  LockRecords();
  CComPtr<RecordChannelBase> c = m_openRecord->GetChannel(ResolveKind(kind, channel), channel);
  UnlockRecords();
  if (!c) return S_FALSE;
  return c->GetNumSamples(kind, count);
}

STDMETHODIMP TrevoMemData::GetOpenRecordLength(DWORD, LONG *ticks) {
  if (!ticks) return E_POINTER;
  *ticks = 0;
  if (!m_openRecord) return S_OK;
  LockRecords();
  LONG length = m_openRecord->length;
  for (DWORD kind : {kSampledKind, kCalculatedKind, kVirtualKind})
    for (DWORD i = 0; i < m_openRecord->ChannelCount(kind); ++i)
      if (RecordChannelBase *c = m_openRecord->GetChannel(kind, i)) {
        LONG held = 0;
        if (SUCCEEDED(c->GetNumSamples(kTickPositions, &held))) length = std::min(length, held);
      }
  UnlockRecords();
  *ticks = length;
  return S_OK;
}

STDMETHODIMP TrevoMemData::QueryChannelCalculation(ULONGLONG channelId,
                                                   IOffLineData **calculation) {
  if (!calculation) return E_POINTER;
  *calculation = nullptr;
  const DWORD index = DWORD(channelId);
  const bool virtualKind = (DWORD(channelId >> 32) & 0xFF) == kVirtualKind;
  const auto &list = m_calculations[virtualKind ? 1 : 0];
  if (index >= list.size()) return S_FALSE;
  if (list[index]) {
    *calculation = list[index];
    (*calculation)->AddRef();
  }
  return S_OK;
}

STDMETHODIMP TrevoMemData::Unsupported1(DWORD, DWORD, DWORD, DWORD, DWORD, LONG *value) {
  if (value) *value = 0;
  return E_FAIL;
}

STDMETHODIMP TrevoMemData::Unsupported2(DWORD, DWORD, DWORD, DWORD, DWORD, LONG *value) {
  if (value) *value = 0;
  return E_FAIL;
}

STDMETHODIMP TrevoMemData::Unsupported3(DWORD, DWORD, DWORD, DWORD, DWORD, LONG *value) {
  if (value) *value = 0;
  return E_NOTIMPL;
}

}  // namespace ZELData

// The event-comment enumerator of the data object: the comments of one channel and kind whose
// block positions lie in [start, end) of one record, block by block in position order. Before
// it reads a block it has the data's comment generators make that block's pending comments.
//
// Threads: it holds a reference on the data and takes the data lock while it reads a block's
// comment list. One caller at a time.
#pragma once

#include <vector>

#include "data/recording/trevomemdata.h"

namespace ZELData {

class EnumEventComment final : public qv::HeapObject<IEnumEventComment> {
 public:
  // start: a data position; the end is endTick of the start's record. Count 1.
  EnumEventComment(TrevoMemData *data, LONG channel, ULONGLONG start, LONG endTick, LONG kind);
  ~EnumEventComment() override;

  STDMETHODIMP QueryInterface(REFIID iid, void **object) override;
  STDMETHODIMP Next(ULONG count, ITrevoComment **comments, ULONG *fetched) override;
  STDMETHODIMP Skip(ULONG) override { return E_NOTIMPL; }
  STDMETHODIMP Reset() override;
  STDMETHODIMP Clone(IEnumEventComment **copy) override;

 private:
  // Moves to the first block from m_block on (up to the end block) that has comments.
  bool OpenBlock();

  TrevoMemData *m_data;
  LONG m_channel;
  ULONGLONG m_startData;
  LONG m_endTick;
  LONG m_kind;
  ULONGLONG m_start = 0;  // block positions
  ULONGLONG m_end = 0;
  bool m_valid = false;
  DWORD m_block = 0;
  ULONG m_index = 0;
  bool m_done = true;
  // The channels the data's comment generators serve, and the block last made up to date.
  std::vector<ULONGLONG> m_generated;
  DWORD m_generatedBlock = 0xFFFFFFFF;
};

}  // namespace ZELData

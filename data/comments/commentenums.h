// The comment enumerators of the recording data: EnumTrevoCommentCom over the comment array of
// one block, and TrevoComment::EnumImp over one record, forward or in reverse, with a comment
// filter, a tick limit per call and a cursor from which a later enumerator resumes.
//
// With event comments (flag 0x80000000) the record enumerator has the data's comment generators
// make the pending comments of each block before it reads the block.
//
// Threads: both take the data lock while they read the data's blocks (Next, Seek); Skip, Reset
// and Clone of the block enumerator take none. Each holds a reference on the data and on the
// block it reads, so neither can outlive what it walks. One caller at a time per enumerator.
#pragma once

#include <vector>

#include "data/recording/eventinterfaces.h"
#include "data/recording/trevomemdata.h"

namespace TrevoComment {

// Which comments an enumerator hands out. Flags: low byte the channel mode (0 the channel, 1
// the channel or all channels (-1), 2 any channel); 0x20000000 only the kind; 0x40000000 no
// ordinary comments; 0x80000000 event comments too.
struct CommentFilter {
  DWORD flags = 0;
  LONG channel = 0;
  LONG kind = 0;

  bool Passes(ITrevoComment *comment) const;
};

class EnumImp final : public qv::HeapObject<IEnumTrevoCommentEx, IEnumZELComment> {
 public:
  // Over record of data, not yet positioned (Seek places it). Count 1.
  EnumImp(ZELData::TrevoMemData *data, DWORD record, const CommentFilter &filter);

  STDMETHODIMP QueryInterface(REFIID iid, void **object) override;
  STDMETHODIMP Next(ULONG count, LONG tickLimit, ITrevoComment **comments, ULONG *fetched) override;
  STDMETHODIMP Next(ULONG count, LONG tickLimit, IZELComment **comments, ULONG *fetched) override;
  STDMETHODIMP Clone(IEnumTrevoCommentEx **copy) override;
  STDMETHODIMP Clone(IEnumZELComment **copy) override;
  STDMETHODIMP Seek(BOOL reverse, LONG startTick, LONG lowTick, LONG endTick) override;
  STDMETHODIMP GetCursor(LONG cursor[2]) override;

  // After a forward Seek from the cursor's tick: passes over the comments at that tick that the
  // cursor counts, so that the enumerator goes on after them.
  void SkipCounted(LONG cursorTick, LONG counted);

 private:
  EnumImp(const EnumImp &other);
  HRESULT SeekForward(LONG startTick, LONG endTick);
  HRESULT SeekReverse(LONG startTick, LONG lowTick);
  ULONG NextForward(ULONG count, LONG tickLimit, ITrevoComment **comments);
  ULONG NextReverse(ULONG count, LONG tickLimit, ITrevoComment **comments);
  void Hold(DWORD block);
  // Has the data make the block's pending generated comments (when any channel is generated).
  void Generate(DWORD block);
  void Finish();
  void Count(LONG tick, LONG firstCount);
  const CommentArray *HeldArray() const;

  CComPtr<IRecordData> m_keep;
  ZELData::TrevoMemData *m_data;
  DWORD m_record;
  CommentFilter m_filter;
  bool m_reverse = false;
  LONG m_length = 0;  // ticks of the record, 0x7FFFFFFF while it is sampled
  LONG m_endTick = 0x7FFFFFFF;
  DWORD m_endBlock = 0;  // exclusive
  LONG m_lowTick = 0;
  DWORD m_lowBlock = 0;
  DWORD m_block = 0;
  CComPtr<ZELData::AllChan> m_held;
  // Forward: the next comment's index; reverse: that index + 1. -1 once the walk is over.
  LONG m_index = -1;
  LONG m_cursor[2] = {0, 0};
  // The channels the data's comment generators serve, collected when event comments are taken.
  std::vector<ULONGLONG> m_generated;
};

// The reverse enumerator: the same class, placed by a reverse Seek (CreateReverse); its clone
// stays reverse.
using EnumImpRev = EnumImp;

// The factories behind ICommentContainer: a forward enumerator of start's record from start's
// tick to endTick; the same from a cursor (tick in the low half, count passed in the high
// half); a reverse one from start (clamped to the record's length) down to lowTick.
EnumImp *CreateForward(ZELData::TrevoMemData *data, const CommentFilter &filter, ULONGLONG start,
                       LONG endTick);
EnumImp *CreateResumed(ZELData::TrevoMemData *data, const CommentFilter &filter, DWORD record,
                       ULONGLONG cursor, LONG endTick);
EnumImp *CreateReverse(ZELData::TrevoMemData *data, const CommentFilter &filter, ULONGLONG start,
                       LONG lowTick);

}  // namespace TrevoComment

namespace ZELData {

class EnumTrevoCommentCom final : public qv::HeapObject<IEnumTrevoComment> {
 public:
  // Over the comments of block (which has a comment array) from its first. Count 1.
  EnumTrevoCommentCom(TrevoMemData *data, AllChan *block);

  STDMETHODIMP QueryInterface(REFIID iid, void **object) override;
  STDMETHODIMP Next(ULONG count, ITrevoComment **comments, ULONG *fetched) override;
  STDMETHODIMP Skip(ULONG count) override;
  STDMETHODIMP Reset() override;
  STDMETHODIMP Clone(IEnumTrevoComment **copy) override;

 private:
  CComPtr<IRecordData> m_keep;
  TrevoMemData *m_data;
  CComPtr<AllChan> m_block;
  ULONG m_index = 0;
};

}  // namespace ZELData

// Walks over the stored comments of a data: CommentRangeIter gives the ordinary comments of a
// range of record positions whose channel is in a channel set, with the comments on all
// channels; TrevoComment::CommentListIter the same over a range of blocks, straight from their
// comment arrays; CommentChansIter merges the comments of several channels of one record in
// position order; FindCommentByNumber finds an ordinary comment by its number.
//
// CommentRangeIter and FindCommentByNumber open one enumerator per record through the data's
// comment container (its MakeCommentEnum, asked up to one tick past the range's end) and read
// it a small batch at a time, holding no comment already passed; a container that gives no
// enumerator gives no comments. A change to the data's comments during a walk may show from
// its next batch on.
//
// Threads: the thread that owns the data; the enumerators lock the data while they read.
// CommentListIter takes no lock: its users run while no data is being changed.
#pragma once

#include <memory>
#include <vector>

#include "data/comments/comment.h"
#include "data/recording/commentarray.h"
#include "data/recording/datainterfaces.h"
#include "data/recording/eventinterfaces.h"
#include "utility/arrays/bitset.h"

namespace ZELData {
class TrevoMemData;
}

class CommentRangeIter {
 public:
  // data: any face of the record data (not counted; it must outlive the iterator). start and
  // end: record positions, both inclusive. channels is copied.
  CommentRangeIter(IUnknown *data, ULONGLONG start, ULONGLONG end, const ZEL::Bitset &channels);
  CommentRangeIter(const CommentRangeIter &) = delete;
  CommentRangeIter &operator=(const CommentRangeIter &) = delete;
  ~CommentRangeIter();

  // The next comment in record order, borrowed (the iterator holds it until the next call);
  // null at the end.
  ITrevoComment *Next();

 private:
  // Opens the current record's enumerator; false past the end record.
  bool OpenRecord();
  // The buffer with the enumerator's next batch; the enumerator is let go after its last.
  void FetchBatch();
  bool Wanted(ITrevoComment *comment) const;

  ICommentContainer *m_container = nullptr;
  ZEL::Bitset m_channels;
  ULONGLONG m_start;
  ULONGLONG m_end;
  LONG m_record;
  bool m_opened = false;
  CComPtr<IEnumTrevoCommentEx> m_items;  // the open record's enumerator while it has more
  std::vector<CComPtr<ITrevoComment>> m_buffer;
  size_t m_next = 0;  // the buffer's next comment; the one before it is the one handed out
};

// The ordinary comment with that number over every record of data, or null. Borrowed: the
// data keeps it alive.
ITrevoComment *FindCommentByNumber(IUnknown *data, LONG number);

namespace TrevoComment {

// The comments of blocks startBlock to endBlock of data, from startTick in the first to
// endTick in the last (both inclusive; the end compared unsigned), whose channel is in
// channels (or -1, with allChannels), in block and tick order.
class CommentListIter {
 public:
  CommentListIter(ZELData::TrevoMemData *data, DWORD startBlock, INT32 startTick,
                  DWORD endBlock, INT32 endTick, const ZEL::Bitset &channels,
                  bool allChannels = true);

  // True with Current() the next comment; the caller moves on with MoveOn() before it calls
  // Next again.
  bool Next();
  ITrevoComment *Current() const;
  void MoveOn() { ++m_index; }
  DWORD Block() const { return m_block; }

 private:
  bool Open(DWORD block);

  ZELData::TrevoMemData *m_data;
  DWORD m_startBlock;
  INT32 m_startTick;
  DWORD m_endBlock;
  INT32 m_endTick;
  DWORD m_block;
  ZEL::Bitset m_channels;
  const CommentArray *m_array = nullptr;
  ULONG m_index = 0;
  bool m_allChannels;
  bool m_started = false;
  bool m_over = false;
};

}  // namespace TrevoComment

// The comments of several channels of one record merged in record position order (equal
// positions: the lower channel first), for cutting pages at comments. Whoever makes one
// deletes it. Positions are record positions (record << 32 | tick).
struct ICommentChansIter {
  virtual ~ICommentChansIter() = default;
  // The earliest pending comment when its tick is not after limit's tick: S_OK, with a
  // reference; else S_FALSE and comment untouched.
  virtual HRESULT Next(ITrevoCommentEx **comment, ULONGLONG limit) = 0;
  // Drops the earliest pending comment when it is not after *position: S_OK, *position the
  // current position and *comment (when given) the comment dropped, with a reference; else
  // S_FALSE and *comment null.
  virtual HRESULT Skip(ITrevoCommentEx **comment, ULONGLONG *position) = 0;
  // Goes on from position: slots without a pending comment search from there, and the
  // earliest pending comment is dropped when it is not after it (S_OK; else S_FALSE).
  virtual HRESULT SeekTo(ULONGLONG position) = 0;
};

class CommentChansIter final : public ICommentChansIter {
 public:
  static constexpr int kSlots = 64;

  // data: any face of the record data (not counted; it must outlive the iterator).
  CommentChansIter(IUnknown *data, const ZEL::Bitset &channels);
  ~CommentChansIter() override;

  // The ordinary comments of record: one enumerator for a set of every channel, else one per
  // set channel below 64, channel 0's taking the comments on all channels too.
  void Setup(LONG record);

  HRESULT Next(ITrevoCommentEx **comment, ULONGLONG limit) override;
  HRESULT Skip(ITrevoCommentEx **comment, ULONGLONG *position) override;
  HRESULT SeekTo(ULONGLONG position) override;

  ULONGLONG CurrentPosition() const { return m_position; }
  // How many enumerators Setup opened.
  int Enumerators() const;

 private:
  struct Slot {
    CComPtr<IEnumTrevoCommentEx> items;
    CComPtr<ITrevoCommentEx> pending;
    ULONGLONG pendingPosition = 0;
    ULONGLONG start = 0;
  };
  void Refill();
  // The slot of the earliest pending comment, or -1.
  int Choose() const;
  // Drops the earliest pending comment when position is not before it.
  HRESULT Drop(ULONGLONG position, ITrevoCommentEx **dropped);

  ICommentContainer *m_container = nullptr;
  ZEL::Bitset m_channels;
  Slot m_slots[kSlots];
  bool m_oneForAll = false;
  int m_chosen = -1;
  ULONGLONG m_position = 0;
};

// The default comment walk of page cutting: a CommentChansIter over the channels of record.
struct IRecordData;
namespace ZELData {
class CommentTriggers;
}
std::unique_ptr<ZELData::CommentTriggers> MakeCommentChansTriggers(IRecordData *source,
                                                          const ZEL::Bitset &channels,
                                                          LONG record);

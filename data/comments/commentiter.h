// Walks over the stored comments of a data: CommentRangeIter gives the ordinary comments of a
// range of record positions whose channel is in a channel set, with the comments on all
// channels; FindCommentByNumber finds an ordinary comment by its number.
//
// Both open one enumerator per record through the data's comment container (its
// MakeCommentEnum, asked up to one tick past the range's end) and read it a small batch at a
// time, holding no comment already passed; while a container gives no enumerators
// (E_NOTIMPL) and the data is a TrevoMemData, a record's comments are read from its blocks'
// comment arrays in their place, all at once under its data lock.
//
// A change to the data's comments during a walk may show from its next batch on.
//
// Threads: the thread that owns the data; the enumerators lock the data while they read.
#pragma once

#include <vector>

#include "data/comments/comment.h"
#include "data/recording/datainterfaces.h"
#include "data/recording/eventinterfaces.h"
#include "utility/bitset.h"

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
  // Opens the current record: its enumerator, or the buffer filled with its comments when
  // the container gives none; false past the end record.
  bool OpenRecord();
  // The buffer with the enumerator's next batch; the enumerator is let go after its last.
  void FetchBatch();
  bool Wanted(ITrevoComment *comment) const;

  ICommentContainer *m_container = nullptr;
  ZELData::TrevoMemData *m_blocks = nullptr;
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

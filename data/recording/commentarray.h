// The comments of one all-channel block, in ascending tick order (signed); comments at one
// tick stay in the order they were added. The array holds one reference on each comment.
//
// The element face C answers GetTick(INT32 *) (tick within the block) and IsSame(C *) (S_OK
// when the other comment agrees in every compared field). CommentArray is the instance over
// the comment objects' face ITrevoComment, declared with those objects.
#pragma once

#include "utility/arrays/sortedinterfacearray.h"

struct ITrevoComment;

template <class C>
struct CommentTickLess {
  // A comment that cannot tell its tick orders at tick 0.
  static INT32 TickOf(C *comment) {
    INT32 tick = 0;
    if (FAILED(comment->GetTick(&tick))) return 0;
    return tick;
  }
  bool operator()(C *a, C *b) const { return TickOf(a) < TickOf(b); }
};

// The same object, or comments equal in number, channel, kind, block position and text (which
// the comment's own comparison checks).
template <class C>
bool CommentsAreEqual(C *a, C *b) {
  if (a == b) return true;
  if (!a || !b) return false;
  return a->IsSame(b) == S_OK;
}

template <class C>
struct CommentsEqualCO {
  bool operator()(C *a, C *b) const { return CommentsAreEqual(a, b); }
};

template <class C>
class CommentArrayOf : public SortedInterfaceArray<C, CommentTickLess<C>, CommentsEqualCO<C>> {
  using Base = SortedInterfaceArray<C, CommentTickLess<C>, CommentsEqualCO<C>>;

 public:
  explicit CommentArrayOf(ULONG capacity = 0) : Base(capacity) {}

  // The first index whose comment's tick is not below tick: where the run of comments at
  // tick begins (the count when every tick is below).
  ULONG LowerBound(INT32 tick) const {
    ULONG low = 0, high = this->GetCount();
    while (low < high) {
      const ULONG mid = low + (high - low) / 2;
      if (CommentTickLess<C>::TickOf(this->GetAt(mid)) < tick)
        low = mid + 1;
      else
        high = mid;
    }
    return low;
  }
  ULONG LowerBoundByRun(INT32 tick) const { return LowerBound(tick); }

  // The last index whose comment's tick is not after tick, so the last of a run at tick; -1
  // when every tick is after it (or the array is empty). A reverse walk starts here.
  LONG FindLastNotAfter(INT32 tick) const {
    ULONG low = 0, high = this->GetCount();
    while (low < high) {
      const ULONG mid = low + (high - low) / 2;
      if (CommentTickLess<C>::TickOf(this->GetAt(mid)) <= tick)
        low = mid + 1;
      else
        high = mid;
    }
    return LONG(low) - 1;
  }

  // Removes the comment at index and releases it; false past the count.
  bool RemoveAt(ULONG index) {
    if (index >= this->GetCount()) return false;
    Base::RemoveAt(index);
    return true;
  }
};

using CommentArray = CommentArrayOf<ITrevoComment>;

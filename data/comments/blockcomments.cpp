// The comment list operations of all-channel blocks (data/recording/blockcomments.h) over the
// comment objects and their stored form.
#include "data/recording/blockcomments.h"

#include "data/comments/commentstream.h"
#include "data/recording/allchan.h"

namespace ZELData::BlockComments {

void Read(ZEL::BinIStream &in, AllChan *block, CommentArray **comments) {
  ReadBlockComments(in, block, *comments);
}

void Write(ZEL::BinOStream &out, const CommentArray *comments) {
  WriteBlockComments(out, comments);
}

LONG Find(const CommentArray *comments, ITrevoComment *comment) {
  if (!comments) return -1;
  const ULONG index = comments->Find(comment);
  return index == CommentArray::kNotFound ? -1 : LONG(index);
}

// An index at or past the count, or a null list, returns false with nothing changed. The comment
// is detached while the list still holds it, so the pointer from GetAt is used before the entry
// goes.
bool RemoveAt(CommentArray *comments, DWORD index) {
  if (!comments || index >= comments->GetCount()) return false;
  comments->GetAt(index)->SetBlock(nullptr);
  return comments->RemoveAt(index);
}

// The list is created on the first add. The block is set before the insertion so that a comparison
// through IsBefore already reads the new block's index.
ULONG Add(CommentArray **comments, AllChan *block, ITrevoComment *comment) {
  if (!comments || !comment) return CommentArray::kNotFound;
  if (!*comments) *comments = new CommentArray(8);
  comment->SetBlock(block);
  return (*comments)->InsertSorted(comment);
}

// Copies the comments with first <= tick < end, moved by shift: with 100, 200 and shift 100, tick
// 150 arrives as 50. The mask drops only comments on a channel whose bit is clear; a negative
// channel passes.
void CloneInto(const CommentArray *from, AllChan *block, LONG first, LONGLONG end, LONG shift,
               const ZEL::Bitset *mask) {
  if (!from || !block) return;
  for (ULONG i = 0; i < from->GetCount(); ++i) {
    ITrevoComment *comment = from->GetAt(i);
    INT32 tick = 0;
    if (FAILED(comment->GetTick(&tick))) continue;
    if (tick < first) continue;
    // Stopping here relies on the list being in tick order.
    if (tick >= end) break;
    if (mask) {
      INT32 channel = -1;
      if (SUCCEEDED(comment->QueryChannel(&channel)) && channel >= 0 &&
          !mask->GetBit(ULONG(channel)))
        continue;
    }
    CComPtr<ITrevoComment> copy;
    if (FAILED(comment->CloneInto(block, INT32(tick - shift), &copy)) || !copy) continue;
    block->AddComment(copy);
  }
}

void DetachAll(CommentArray *comments) { DeleteBlockComments(comments); }

}  // namespace ZELData::BlockComments

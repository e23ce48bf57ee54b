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

bool RemoveAt(CommentArray *comments, DWORD index) {
  if (!comments || index >= comments->GetCount()) return false;
  comments->GetAt(index)->SetBlock(nullptr);
  return comments->RemoveAt(index);
}

void DetachAll(CommentArray *comments) { DeleteBlockComments(comments); }

}  // namespace ZELData::BlockComments

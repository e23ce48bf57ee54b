// Stand-in for the comment lists of all-channel blocks until the comment objects exist: no
// block holds a comment, and a stored list that is not empty cannot be read.
#include "data/recording/blockcomments.h"

#include "data/recording/recordchannel.h"
#include "utility/xzel.h"

namespace ZELData::BlockComments {

void Read(ZEL::BinIStream &in, AllChan *, CommentArray **comments) {
  const WORD count = in.GetShort();
  if (count != 0) throw XZEL(kErrChannelUnreadable);
  delete *comments;
  *comments = nullptr;
}

void Write(ZEL::BinOStream &out, const CommentArray *) { out.PutShort(0); }

LONG Find(const CommentArray *, ITrevoComment *) { return -1; }

bool RemoveAt(CommentArray *, DWORD) { return false; }

void DetachAll(CommentArray *comments) { delete comments; }

}  // namespace ZELData::BlockComments

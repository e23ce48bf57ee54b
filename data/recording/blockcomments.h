// The comment list of an all-channel block as the block reads, writes, searches and empties
// it. The comment objects give these operations (data/comments/blockcomments.cpp).
#pragma once

#include "data/recording/commentarray.h"
#include "storage/binstream.h"
#include "utility/arrays/bitset.h"

namespace ZELData {

class AllChan;

namespace BlockComments {

// Reads the block's u16 count and comments; *comments is replaced (null for none).
void Read(ZEL::BinIStream &in, AllChan *block, CommentArray **comments);
// The u16 count of the logged comments (flag bit 31), then each one's body.
void Write(ZEL::BinOStream &out, const CommentArray *comments);
// The index of the stored comment equal to comment, or -1.
LONG Find(const CommentArray *comments, ITrevoComment *comment);
// Detaches the comment at index from its block and releases it; false past the count.
bool RemoveAt(CommentArray *comments, DWORD index);
// Makes block the comment's owner and inserts it (with a reference) in tick order, creating
// the array (capacity 8) when there is none. The index, or CommentArray::kNotFound.
ULONG Add(CommentArray **comments, AllChan *block, ITrevoComment *comment);
// Clones into block, at tick - shift, each comment of from with first <= tick < end; with a
// mask, comments of one channel outside it are left out (comments of all channels stay).
void CloneInto(const CommentArray *from, AllChan *block, LONG first, LONGLONG end, LONG shift,
               const ZEL::Bitset *mask);
// Detaches every comment and deletes the array.
void DetachAll(CommentArray *comments);

}  // namespace BlockComments

}  // namespace ZELData

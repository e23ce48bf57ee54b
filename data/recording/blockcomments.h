// The comment list of an all-channel block as the block reads, writes, searches and empties
// it. The comment objects give these operations (data/comments/blockcomments.cpp).
#pragma once

#include "data/recording/commentarray.h"
#include "storage/binstream.h"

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
// Detaches every comment and deletes the array.
void DetachAll(CommentArray *comments);

}  // namespace BlockComments

}  // namespace ZELData

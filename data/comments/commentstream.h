// The stored form of comments: one comment's body (ZELTrevoComment::Load and Save, in
// commentstream.cpp) and a block's comment list, a u16 count of the stored comments (flag
// CommentFlags::kStored) followed by their bodies in array order.
//
// Body, format versions 10 and later: u32 object version (written as 2), the kind in the
// stream's class-id encoding, the number (u32; u16 below object version 2), i16 channel,
// i16 tick, the text as a counted string and, from object version 3 on, a second text.
// Format versions up to 9: u16 number, i16 channel, i16 tick, counted string; kind 0.
// Flags are not stored: a comment read back has its creation flags with kStored set, and
// without CommentFlags::kOrdinary when its kind is VEKIds::SpaceEA881A0C_26().
//
// Threads: the caller holds the data lock of the block. Exceptions: none but
// std::bad_alloc; failures are left in the stream's error state.
#pragma once

#include "data/comments/comment.h"
#include "data/recording/commentarray.h"
#include "storage/binstream.h"

// Reads a block's comment list into slot, the block's comment array. A count of 0 removes
// the array; otherwise a new array replaces it, each comment owned by block, made with
// CommentFlags::kDataMade and kept in tick order. Comments of a replaced array are detached.
// Once the stream fails no further comment is made: those read whole stay, the one being
// read is dropped, and a body the stream refused (a damaged string or class index) fails
// the stream. Numbering is the block reader's.
void ReadBlockComments(ZEL::BinIStream &in, IAllChan *block, CommentArray *&slot);

// An empty ordinary comment owned by block, for a log to Load into: empty texts, tick -1,
// kind 0, flags CommentFlags::kDataMade; *comment receives it with one reference.
HRESULT NewBlockComment(ITrevoComment **comment, IAllChan *block);

// Writes the list of comments (none when null). More than 65535 stored comments, or one
// that cannot be saved, fail the stream; the answer is the stream's status.
HRESULT WriteBlockComments(ZEL::BinOStream &out, const CommentArray *comments);

// Detaches every comment of comments and deletes the array; slot becomes null.
void DeleteBlockComments(CommentArray *&slot);

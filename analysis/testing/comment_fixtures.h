// Comments and event markers placed on a recording built by datatesting::RecordingBuilder,
// for the selection and find tests.
#pragma once

#include "data/comments/comment.h"
#include "data/recording/blockposition.h"
#include "data/testing/recording_builder.h"

namespace analysistest {

// A comment (ordinary false: an event marker) at tick of the block that starts the record:
// with one block a record, record r's block is block r.
inline void AddComment(ZELData::TrevoMemData *data, DWORD record, LONG tick, INT32 channel,
                       const char *text, bool ordinary = true) {
  const DWORD flags = ordinary ? (CommentFlags::kOrdinary | CommentFlags::kNumbered) : 0;
  CComPtr<ITrevoComment> c(new ZELTrevoComment(ZEL::String::FromUtf8(text), channel,
                                               ZELData::BlockPos(record, tick), 0, flags));
  ITrevoComment *list[1] = {c};
  data->AddNewComments(1, list);
}

}  // namespace analysistest

// What the trace view shows of a document besides its samples, read through the document's
// interfaces only: its selection, its marker and the comments of a span of its recording;
// and the selection message a drag sends.
//
// Positions are data positions (record << 32 | tick).
//
// Threads: GUI thread.
#pragma once

#include <vector>

#include "data/comments/comment.h"
#include "data/recording/datainterfaces.h"
#include "messages/selection/selectionobject.h"
#include "platform/com/atlbase.h"
#include "trevodoccore/autotrevodoc.h"

namespace TraceView {

struct SelectionMark {
  ULONGLONG start = 0;
  ULONGLONG end = 0;  // start == end: a point
  std::vector<bool> channels;
};

struct MarkerMark {
  ULONGLONG position = 0;
  LONG channel = -1;
};

struct CommentMark {
  ULONGLONG position = 0;
  LONG channel = -1;  // -1: all channels
  LONG number = 0;
};

class DocumentMarks {
 public:
  // doc: the document's automation face (null: no selection and no marker); data: its
  // recording (null: no comments).
  DocumentMarks(IAutoTrevoDoc *doc, IRecordData *data);

  // The selection of the recording's records over channels; false when there is none (or
  // it refers to other data).
  bool Selection(int channels, SelectionMark *out) const;
  // The marker when it is placed on the recording.
  bool Marker(MarkerMark *out) const;
  // The comments of [start, end), in order of position; at most limit of them, the last
  // ones when there are more.
  std::vector<CommentMark> Comments(ULONGLONG start, ULONGLONG end, size_t limit = 4096) const;
  // The comment of a number; false when no comment has it.
  bool FindComment(LONG number, CommentMark *out) const;

 private:
  // The comments of the block list at one block position (all channels); false when the data
  // offers no list or the list holds none there.
  bool BlockCommentsAt(ULONGLONG block, ULONGLONG position, std::vector<CommentMark> *tick) const;
  CComPtr<IAutoTrevoDoc> m_doc;
  CComPtr<IRecordData> m_data;
  CComPtr<ITrevoData2> m_comments;
};

// A new selection message (made by class id through the class registry) selecting channels
// [firstChannel, lastChannel] (in either order; lastChannel -1: to the last) of channels over
// [start, end] (ordered), with one reference; null when the program has no selection message
// class. Bands, where given, are the selected channels' value bands (top, bottom, in the
// samples' own values) as the view shows them; without one a channel keeps the full band.
struct ChannelBand {
  double top;
  double bottom;
};
CComPtr<IMessage> MakeSelectionMessage(int channels, ULONGLONG start, ULONGLONG end,
                                       int firstChannel = 0, int lastChannel = -1,
                                       const std::vector<ChannelBand> &bands = {});

// The value of a message of one unsigned value: its data record's first value, else the
// last 32-bit value of its persistent form. False when it has none.
bool MessageValue(IMessage *message, DWORD *value);

}  // namespace TraceView

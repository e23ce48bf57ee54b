/*
 * Answers what the trace view draws over the samples by asking the document and its recording
 * through COM, and turns a drag back into a selection message. The class asks the recording once
 * for its comment interface; Comments walks a span backwards with it, gathering each tick through
 * BlockCommentsAt, and FindComment searches what Comments returns. Comment lookups run in block
 * positions, whose halves are swapped against data positions, so values are converted on the way
 * in and out. A failed lookup ends in false, an empty list or a null message. MessageValue reads
 * one number from a message's record or, without a record, from what the message saves.
 */
#include "extensions/traceview/documentmarks.h"

#include <algorithm>

#include "data/recording/eventinterfaces.h"
#include "framework/messagerecord.h"
#include "framework/vekcore.h"
#include "framework/vekids.h"
#include "platform/com/refcount.h"
#include "platform/vek/binstreams.h"

namespace TraceView {

namespace {

// The low half is the tick and the high half the record: 0x0000000200000005 becomes tick 5 of
// record 2.
TickPosition TickOf(ULONGLONG position) {
  return {LONG(DWORD(position)), LONG(DWORD(position >> 32))};
}

ULONGLONG PositionOf(const TickPosition &p) {
  // The DWORD casts matter: a negative LONG offset widened directly would fill the upper 32 bits
  // with ones and overwrite the record.
  return (ULONGLONG(DWORD(p.block)) << 32) | DWORD(p.offset);
}

bool IsTrue(VARIANT_BOOL b) { return b != VARIANT_FALSE; }

// A block position holds the tick in its high half and the block in its low half; this
// orders them by block, then tick.
ULONGLONG InBlockOrder(ULONGLONG blockPosition) {
  // Tick 3 of block 7 is 0x0000000300000007 and becomes 0x0000000700000003, so a plain comparison
  // sees the block first. Unswapped block positions must not be compared with < or >=.
  return (blockPosition << 32) | (blockPosition >> 32);
}

// The block sits in the low half, as in every block position; through InBlockOrder this sorts
// after all lower block numbers.
constexpr ULONGLONG kPastTheBlocks = 0x7FFFFFFE;  // block 0x7FFFFFFE, tick 0

}  // namespace

DocumentMarks::DocumentMarks(IAutoTrevoDoc *doc, IRecordData *data) : m_doc(doc), m_data(data) {
  // When the recording does not offer this interface m_comments stays null, and Comments returns
  // an empty list.
  if (data) data->QueryInterface(IID_ITrevoData2, reinterpret_cast<void **>(&m_comments.p));
}

// out is written only after the range has been read, so a false return leaves the caller's mark as
// it was.
bool DocumentMarks::Selection(int channels, SelectionMark *out) const {
  if (!m_doc) return false;
  CComPtr<IAutoTrevoSelection> selection;
  if (FAILED(m_doc->GetSelection(&selection.p)) || !selection) return false;
  DataSpaceId space;
  // Only a data space that was read and differs rejects the selection; a selection that cannot
  // name its space is still accepted.
  if (SUCCEEDED(selection->GetDataSpace(&space)) && space.id != VEKIds::DataSpaceRecords) return false;
  VARIANT_BOOL has = VARIANT_FALSE;
  if (FAILED(selection->HasSelection(&has)) || !IsTrue(has)) return false;
  TickPosition start, end;
  // Compared with S_OK rather than tested with FAILED: a success code such as S_FALSE also means
  // there is no range to use.
  if (selection->GetRange(&start, &end) != S_OK) return false;
  out->start = PositionOf(start);
  out->end = PositionOf(end);
  if (out->end < out->start) std::swap(out->start, out->end);
  out->channels.assign(size_t(std::max(channels, 0)), false);
  for (int c = 0; c < channels; ++c) {
    VARIANT_BOOL selected = VARIANT_FALSE;
    // A channel whose state cannot be read stays unselected; the rest of the selection is still
    // reported.
    if (SUCCEEDED(selection->IsChannelSelected(c, &selected)))
      out->channels[size_t(c)] = IsTrue(selected);
  }
  return true;
}

bool DocumentMarks::Marker(MarkerMark *out) const {
  if (!m_doc) return false;
  TMarkerInfo info{kNoPosition, -1, 0, 0, 0, kMainDataKind, 0, 0};
  if (FAILED(m_doc->GetMarkerRecord(&info)) || !info.valid) return false;
  // A valid marker may still lie in another data space or carry no position; both count as no
  // marker here.
  if (info.kind.id != VEKIds::DataSpaceRecords || info.position == kNoPosition) return false;
  out->position = info.position;
  out->channel = info.channel;
  return true;
}

// Needs m_comments set, which Comments checks first, and an empty tick, since the result is
// whether tick holds anything afterwards. position is only copied into the marks.
bool DocumentMarks::BlockCommentsAt(ULONGLONG block, ULONGLONG position,
                                    std::vector<CommentMark> *tick) const {
  CComPtr<IUnknown> made;
  CComPtr<IEnumTrevoComment> list;
  // The list is requested by block number alone, the low half, so it can hold comments at other
  // ticks of that block. The comparison with the full block position below keeps those of one
  // tick.
  if (m_comments->EnumBlockComments(DWORD(block & 0xFFFFFFFFu), &made.p) != S_OK || !made ||
      FAILED(made->QueryInterface(IID_IEnumTrevoComment, reinterpret_cast<void **>(&list.p))) ||
      !list)
    return false;
  for (;;) {
    CComPtr<ITrevoComment> comment;
    ULONG fetched = 0;
    if (list->Next(1, &comment.p, &fetched) != S_OK || fetched != 1 || !comment) break;
    ULONGLONG at = 0;
    INT32 channel = -1, number = 0;
    if (SUCCEEDED(comment->GetComment(&at, &channel, &number, nullptr)) && at == block)
      tick->push_back({position, channel, number});
  }
  return !tick->empty();
}

// Each pass finds the last comment before to, collects its whole tick and moves to back to it.
// Marks therefore gather from last to first and are reversed at the end.
std::vector<CommentMark> DocumentMarks::Comments(ULONGLONG start, ULONGLONG end,
                                                 size_t limit) const {
  std::vector<CommentMark> marks;
  if (!m_comments || !m_data || end <= start) return marks;
  LONG channels = 0;
  // Without a channel count the one-by-one search below still tries channel -1.
  if (FAILED(m_data->GetNumChannels(0, &channels))) channels = 0;
  ULONGLONG from = 0, to = 0;
  if (FAILED(m_data->PositionToBlockPosition(start, &from))) return marks;
  // An end past the data takes its last block whole.
  if (FAILED(m_data->PositionToBlockPosition(end, &to))) to = kPastTheBlocks;
  // The data finds the last comment of a span: walk back from the end.
  while (marks.size() < limit && InBlockOrder(from) < InBlockOrder(to)) {
    CComPtr<ITrevoComment> comment;
    if (m_comments->FindComment(from, to, -1, 2, &comment.p) != S_OK || !comment) break;
    ULONGLONG block = 0;
    INT32 channel = -1, number = 0;
    // A comment at or after to would not move the walk back, and the loop could repeat forever;
    // stopping here guarantees that to shrinks with each pass.
    if (FAILED(comment->GetComment(&block, &channel, &number, nullptr)) ||
        InBlockOrder(block) >= InBlockOrder(to))
      break;
    ULONGLONG position = 0;
    // A comment whose position cannot be converted is skipped, but the walk still steps past it.
    if (SUCCEEDED(m_data->BlockPositionToPosition(&block, &position))) {
      // The walk steps back past the whole tick: the block's own list gives every comment at
      // it, of any channel.
      std::vector<CommentMark> tick;
      if (!BlockCommentsAt(block, position, &tick)) {
        // Without the list, the other channels' comments are asked for one at a time.
        tick.push_back({position, channel, number});
        // The tick is the high half, so adding 1 << 32 gives the next tick of the same block, and
        // [block, next) covers exactly one tick.
        const ULONGLONG next = block + (1ull << 32);
        // Starts at -1 to include comments that belong to all channels; the channel already found
        // is skipped so that it is not listed twice.
        for (LONG c = -1; c < channels; ++c) {
          CComPtr<ITrevoComment> other;
          ULONGLONG at = 0;
          INT32 otherChannel = -1, otherNumber = 0;
          if (c == channel || m_comments->FindComment(block, next, c, 0, &other.p) != S_OK ||
              !other || FAILED(other->GetComment(&at, &otherChannel, &otherNumber, nullptr)) ||
              at != block)
            continue;
          tick.push_back({position, otherChannel, otherNumber});
        }
      }
      // Descending here, because the final reverse turns the numbers of one tick ascending.
      std::sort(tick.begin(), tick.end(),
                [](const CommentMark &a, const CommentMark &b) { return a.number > b.number; });
      marks.insert(marks.end(), tick.begin(), tick.end());
    }
    // The span's end is exclusive, so the next search leaves this tick out.
    to = block;
  }
  // A whole tick is added at once and can overshoot the limit. The cut must come before the
  // reverse, while the earliest marks are at the back: with limit 2, ticks 30, 20, 20 numbered 7,
  // 6, 5 are cut to 7, 6 and returned as 6, 7.
  if (marks.size() > limit) marks.resize(limit);
  std::reverse(marks.begin(), marks.end());
  return marks;
}

// Lists the comments of the whole recording without a limit, so its cost grows with their number.
// If a number occurs twice, the earliest position wins.
bool DocumentMarks::FindComment(LONG number, CommentMark *out) const {
  ULONGLONG end = 0;
  if (!m_data || FAILED(m_data->GetEndPosition(0, &end))) return false;
  // One tick past the last record's end takes a comment at its very end.
  for (const CommentMark &c : Comments(0, end + 1, size_t(-1)))
    if (c.number == number) {
      *out = c;
      return true;
    }
  return false;
}

// Selects everything over the range first, then deselects channels outside the wanted ones and
// narrows the bands. message is filled only by the last step, so a failure on the way returns null
// and not a half-made selection.
CComPtr<IMessage> MakeSelectionMessage(int channels, ULONGLONG start, ULONGLONG end,
                                       int firstChannel, int lastChannel,
                                       const std::vector<ChannelBand> &bands) {
  CComPtr<IMessage> message;
  IVEKClassRegistry *registry = VEK::GetClassRegistry();
  CComPtr<IGenericClassObject> cls;
  if (!registry ||
      FAILED(registry->GetClassObject(VEKIds::Framework_20(), IID_IGenericClassObject,
                                      reinterpret_cast<void **>(&cls.p))) ||
      !cls)
    return message;
  CComPtr<IAutoTrevoSelection> selection;
  if (FAILED(cls->CreateInstance(nullptr, IID_IAutoTrevoSelection,
                                 reinterpret_cast<void **>(&selection.p))) ||
      !selection)
    return message;
  if (end < start) std::swap(start, end);
  const TickPosition a = TickOf(start), b = TickOf(end);
  if (FAILED(selection->SelectAllAndSetRange(channels, &a, &b))) return message;
  // The open end is resolved before the swap; otherwise -1 would be taken for the lower channel.
  // With 4 channels, (2, -1) gives 2 to 3 and (3, 1) gives 1 to 3.
  if (lastChannel < 0 || lastChannel >= channels) lastChannel = channels - 1;
  if (firstChannel > lastChannel) std::swap(firstChannel, lastChannel);
  for (int c = 0; c < channels; ++c)
    if ((c < firstChannel || c > lastChannel) && FAILED(selection->DeselectChannel(c)))
      return message;
  for (int c = firstChannel; c <= lastChannel && size_t(c) < bands.size(); ++c) {
    const double band[2] = {bands[size_t(c)].top, bands[size_t(c)].bottom};
    // Equal top and bottom count as no band given, and the channel keeps its full one.
    if (band[0] != band[1] && FAILED(selection->AssignChannelRangeAndSelect(c, band, VARIANT_TRUE)))
      return message;
  }
  selection->QueryInterface(IID_IMessage, reinterpret_cast<void **>(&message.p));
  return message;
}

namespace {

// Keeps the last 32-bit value written; everything else is taken and dropped.
class LastLongStream final
    : public qv::RefCounted<ATL::CComSingleThreadModel, qv::FixedCount<>, IBinOutStream> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IBinOutStream>(this, iid, out);
  }
  STDMETHODIMP GetStatus() override { return S_OK; }
  STDMETHODIMP GetPosition(DWORD *position) override {
    if (position) *position = m_position;
    return S_OK;
  }
  // Nothing written is stored, so there is nothing to go back to.
  STDMETHODIMP Seek(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP Restart() override { return E_NOTIMPL; }
  STDMETHODIMP WriteByte(BYTE) override { return Other(1); }
  STDMETHODIMP WriteShort(WORD) override { return Other(2); }
  STDMETHODIMP WriteLong(DWORD value) override {
    m_last = value;
    m_has = true;
    m_position += 4;
    return S_OK;
  }
  STDMETHODIMP WriteFloat(float) override { return Other(4); }
  STDMETHODIMP WriteDouble(double) override { return Other(8); }
  STDMETHODIMP WriteBytes(const void *data, DWORD n) override {
    // Four raw bytes count as a 32-bit value, read in the machine's own byte order.
    if (n == 4 && data) return WriteLong(*static_cast<const DWORD *>(data));
    return Other(n);
  }
  STDMETHODIMP WriteClassIndex(WORD) override { return Other(2); }
  STDMETHODIMP WriteClassId(DWORD) override { return Other(4); }
  // Objects and strings are not written out, so their size is unknown and the position does not
  // advance.
  STDMETHODIMP WriteObject(IPersistObject *) override { return Other(0); }
  STDMETHODIMP WriteSharedObject(IPersistObject *) override { return Other(0); }
  STDMETHODIMP WriteObjectUnknown(IUnknown *) override { return Other(0); }
  STDMETHODIMP WriteSharedObjectUnknown(IUnknown *) override { return Other(0); }
  STDMETHODIMP WriteString(IZELString *) override { return Other(0); }
  STDMETHODIMP WriteInt64(LONGLONG) override { return Other(8); }
  STDMETHODIMP Close() override { return S_OK; }

  bool Last(DWORD *value) const {
    if (m_has) *value = m_last;
    return m_has;
  }

 private:
  // Also forgets the value held, so Last answers only if the final write was a 32-bit value: a
  // short and then the long 7 give 7, the long 7 and then a short give nothing. Floats and class
  // ids come here too, although they are four bytes wide.
  HRESULT Other(DWORD n) {
    m_has = false;
    m_position += n;
    return S_OK;
  }
  DWORD m_last = 0;
  bool m_has = false;
  DWORD m_position = 0;
};

}  // namespace

bool MessageValue(IMessage *message, DWORD *value) {
  if (!message || !value) return false;
  // Lenient on purpose: the comments view sends the number in a record, the document's
  // show-comment message keeps it only in its persistent form, and a record with more after
  // the number has always been taken (a strict read would refuse it).
  if (Trevo::RecordReader(message).HasRecord()) return Trevo::ReadLeadingWord(message, value);
  // Lives on the stack, so the message must not keep a reference to it after Save returns.
  LastLongStream stream;
  if (FAILED(message->Save(&stream))) return false;
  return stream.Last(value);
}

}  // namespace TraceView

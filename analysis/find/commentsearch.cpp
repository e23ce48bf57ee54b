/*
 * Searches comments or event markers record by record, from the record holding the start to the
 * one holding the limit. For each record the comment container makes an enumerator over the ticks
 * that count there; its items are read in batches, and the first to pass the text and channel
 * filters ends the search. FindCommentFrom and FindEventMarkerFrom differ in the mask they pass
 * and in the text. PreviousPosition lets a backward search begin one tick before its start.
 */
#include "analysis/find/commentsearch.h"

#include <algorithm>

#include "analysis/find/findsettings.h"
#include "data/comments/comment.h"
#include "data/recording/eventinterfaces.h"
#include "platform/base/wcrt.h"

namespace Trevo {

namespace {

constexpr DWORD kAllKinds = 0xC0000000;
constexpr DWORD kAnyChannelMode = 2;
constexpr LONG kEndOfRecord = 0x7FFFFFFF;
constexpr ULONG kBatch = 16;

DWORD RecordOf(ULONGLONG p) { return DWORD(p >> 32); }
LONG TickOf(ULONGLONG p) { return LONG(DWORD(p)); }

bool ChannelPasses(LONG wanted, INT32 channel) {
  return wanted == -2 || channel == -1 || channel == wanted;
}

// A blank of the search text matches a blank or an underscore: saved searches store their
// blanks as underscores and read every underscore back as a blank.
bool SameLetter(char16_t own, char16_t wanted) {
  return own == wanted || (wanted == u' ' && own == u'_');
}

// buffer: reused for the lower-cased texts of one search.
bool TextPasses(ITrevoComment *comment, const std::u16string &text, std::u16string &buffer) {
  if (text.empty()) return true;
  ZEL::String own;
  comment->GetComment(nullptr, nullptr, nullptr, own.Out());
  buffer.assign(own.c_str(), own.length());
  // Lower-cases the comment's own text in place; the wanted text must arrive lower-cased, as
  // FindCommentFrom sees to.
  if (!buffer.empty()) CharLowerBuffW(buffer.data(), DWORD(buffer.size()));
  return std::search(buffer.begin(), buffer.end(), text.begin(), text.end(), SameLetter) !=
         buffer.end();
}

}  // namespace

HRESULT SearchCommentsOrMarkers(IRecordData *data, DWORD kindMask, LONG channel, LONG direction,
                                ULONGLONG from, ULONGLONG to, ULONGLONG *found,
                                const std::u16string &text) {
  // Tested before the null checks, so a start that is no position gives S_FALSE even without data.
  if (RecordOf(from) == 0x7FFFFFFF) return S_FALSE;
  if (!data || !found) return E_FAIL;
  CComPtr<ICommentContainer> comments;
  if (FAILED(data->QueryInterface(IID_ICommentContainer, reinterpret_cast<void **>(&comments.p))) ||
      !comments)
    return E_FAIL;
  const bool markers = (kindMask & 0x40000000) != 0;
  // A comment search drops the two top bits, so a mask of 0 becomes 2; a marker search with
  // kEventMarkerMask passes 0xC0000002.
  const DWORD selection = (markers ? kindMask : (kindMask & ~0xC0000000u)) | kAnyChannelMode;
  const bool backward = direction == 1;
  const LONG first = LONG(RecordOf(from)), last = LONG(RecordOf(to));
  std::u16string buffer;
  // Apart from refusing reversed ranges, this guarantees that the loop below reaches r == last and
  // ends.
  if (backward ? last > first : last < first) return E_FAIL;
  for (LONG r = first;; r += backward ? -1 : 1) {
    CComPtr<IUnknown> made;
    HRESULT hr;
    const ULONGLONG base = ULONGLONG(DWORD(r)) << 32;
    if (!backward) {
      const LONG startTick = r == first ? TickOf(from) : 0;
      // One is added so that the tick of to is itself covered. kEndOfRecord is passed as it is,
      // because adding one would overflow a LONG.
      const LONG endTick = r == last && TickOf(to) < kEndOfRecord ? TickOf(to) + 1 : kEndOfRecord;
      hr = comments->MakeCommentEnum(selection, 0, base | DWORD(startTick), endTick, 0, &made.p);
    } else {
      const LONG startTick = r == first ? TickOf(from) : kEndOfRecord;
      const LONG lowTick = r == last ? TickOf(to) : 0;
      hr = comments->MakeCommentEnumReverse(selection, 0, base | DWORD(startTick), lowTick, 0,
                                            &made.p);
    }
    CComPtr<IEnumTrevoCommentEx> items;
    if (SUCCEEDED(hr) && made)
      made->QueryInterface(IID_IEnumTrevoCommentEx, reinterpret_cast<void **>(&items.p));
    while (items) {
      ITrevoComment *batch[kBatch] = {};
      ULONG fetched = 0;
      const HRESULT step = items->Next(kBatch, backward ? kNoReverseTickLimit : kNoForwardTickLimit,
                                       batch, &fetched);
      bool hit = false;
      ULONGLONG at = 0;
      for (ULONG i = 0; i < fetched && i < kBatch; ++i) {
        CComPtr<ITrevoComment> c;
        c.Attach(batch[i]);
        // The loop runs on after a hit so that the remaining items of the batch are attached and
        // released; leaving it early would leak their references.
        if (hit || !c) continue;
        // If no channel is reported, -2 stays and the item passes just for a search over any
        // channel.
        INT32 ch = -2;
        c->QueryChannel(&ch);
        if (!markers && !TextPasses(c, text, buffer)) continue;
        if (!ChannelPasses(channel, ch)) continue;
        INT32 tick = 0;
        c->GetTick(&tick);
        hit = true;
        at = base | DWORD(tick);
      }
      if (hit) {
        *found = at;
        return S_OK;
      }
      if (step != S_OK || fetched < kBatch) break;
    }
    if (r == last) break;
  }
  return E_FAIL;
}

HRESULT FindCommentFrom(IRecordData *data, LONG channel, LONG direction, ULONGLONG from,
                        ULONGLONG to, ULONGLONG *found, const ZEL::String &text) {
  return SearchCommentsOrMarkers(data, 0, channel, direction, from, to, found,
                                 FindLowerCase(text.ToStdWString()));
}

HRESULT FindEventMarkerFrom(IRecordData *data, LONG channel, LONG direction, ULONGLONG from,
                            ULONGLONG to, ULONGLONG *found) {
  return SearchCommentsOrMarkers(data, kEventMarkerMask, channel, direction, from, to, found,
                                 std::u16string());
}

ULONGLONG PreviousPosition(ULONGLONG position, IRecordData *data) {
  const DWORD record = RecordOf(position);
  const LONG tick = TickOf(position);
  // Within a record the packed value can simply be lowered by one. From (2, 0), with record 1
  // being 100 ticks long, the result is (1, 100).
  if (tick > 0) return position - 1;
  if (record == 0) return 0;
  LONG length = 0;
  if (data) data->GetRecordLength(kAllKinds, record - 1, &length);
  return (ULONGLONG(record - 1) << 32) | DWORD(length);
}

}  // namespace Trevo

// The comment and event-marker search between two data positions (record << 32 | tick),
// through the record data's comment container.
//
// channel: -2 any channel; otherwise comments of that channel and of all channels (-1)
// count. direction 0 forward, 1 backward; the first record is searched from "from", the
// last up to "to", the records between whole. Results: S_OK with *found, S_FALSE without a
// search when "from" is no position, E_FAIL when nothing matched.
#pragma once

#include "data/recording/datainterfaces.h"
#include "utility/text/zelstring.h"

namespace Trevo {

inline constexpr DWORD kEventMarkerMask = 0xC0000000;

// text: what a comment must contain, compared lower-cased on both sides; empty matches all.
HRESULT FindCommentFrom(IRecordData *data, LONG channel, LONG direction, ULONGLONG from,
                        ULONGLONG to, ULONGLONG *found, const ZEL::String &text);
HRESULT FindEventMarkerFrom(IRecordData *data, LONG channel, LONG direction, ULONGLONG from,
                            ULONGLONG to, ULONGLONG *found);
// kindMask bit 30 set: event markers; clear: comments (text already lower-cased).
HRESULT SearchCommentsOrMarkers(IRecordData *data, DWORD kindMask, LONG channel, LONG direction,
                                ULONGLONG from, ULONGLONG to, ULONGLONG *found,
                                const std::u16string &text);
// One tick back: (0, 0) stays; tick 0 of record r > 0 is the end of record r - 1.
ULONGLONG PreviousPosition(ULONGLONG position, IRecordData *data);

}  // namespace Trevo

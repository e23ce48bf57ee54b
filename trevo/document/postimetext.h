// The time of a data position as display text: absolute (elapsed time, or calendar date and
// time of day), or relative to the document's aspect marker with the "d" and "t=" prefixes.
//
// Positions are of the block form: block (record) index in the low, tick in the high 32 bits.
// Threads: GUI thread, with the data's locks as its callers hold them.
#pragma once

#include "data/recording/datainterfaces.h"
#include "data/recording/trevomemdata.h"
#include "trevodoccore/autotrevodoc.h"
#include "utility/text/zelstring.h"

namespace Trevo {

// Flags the position text reads.
namespace PosText {
inline constexpr DWORD MarkerRelative = 0x1000000;
inline constexpr DWORD Absolute = 0x800000;
inline constexpr DWORD DateOnly = 0x400000;
inline constexpr DWORD Tag = 0x80000000;           // "t="
inline constexpr DWORD AbsolutePath = 0x40000000;  // clear in a marker result: "d" first
inline constexpr DWORD MarkerPath = 0x20000000;
}  // namespace PosText

// The text of a position of the data. timeFormat's low byte 0 takes the display's format.
// With MarkerRelative and a placed marker (its position record << 32 | tick) the time from the
// marker; "Marker not in block" (string 47) when the display counts from the start of the block
// and the two lie in different records. E_FAIL and an empty text when the data cannot give
// the position's time (a block beyond the data, a record without a start time).
HRESULT FormatPositionTimeText(ZELData::TrevoMemData *data, ULONGLONG position, DWORD flags,
                               DWORD timeFormat, DWORD displayFormat, const TMarkerInfo *marker,
                               ZEL::String *text);

// The text and the time value of a position (record << 32 | tick) of the data of a kind, through
// the data's services: with MarkerRelative, a placed marker in data of another kind than the
// data's own (IRecordData::GetDataTypeId) gives "Marker not in block" (as text, or a VT_BSTR).
// E_FAIL without the data or its services.
HRESULT FormatPositionTextOfKind(IRecordData *data, DWORD a, ULONGLONG position, DWORD flags,
                                 DWORD timeFormat, const TMarkerInfo &marker, ZEL::String *text);
HRESULT PositionTimeOfKind(IRecordData *data, DWORD a, ULONGLONG position, DWORD flags,
                           DWORD timeFormat, const TMarkerInfo &marker, VARIANT *out);

// The text of "Marker not in block", loaded once.
const ZEL::String &MarkerNotInBlockText();

}  // namespace Trevo

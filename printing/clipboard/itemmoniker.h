// The item texts that name a selection for links, their parsers, and the item texts of data
// pad ranges. A selection item is start "/" end "C" channel runs, then optionally the export
// options ("R" factor, "ST", "AS", "SC", "SS", "CR", "US" switches) and "BS" the link flag:
//   20240102T030405.25+10/20240102T030410+10C1-3,5R1ST1AS1SC1SS1CR0US0BS1
// Channel numbers are 1-based. A data pad item is "Datapad", optionally any text, "sheet",
// the sheet number and "!", then two cells joined by "-" ("B3-D10"; columns in bijective
// base 26, rows 1-based).
//
// The texts come from other programs: parsers allocate nothing in proportion to the numbers
// they read. A channel number above the channel bound fails the parse, as does a number that
// does not fit 32 bits. Nothing throws; threads: any.
#pragma once

#include "platform/com/objidl_moniker.h"
#include "printing/clipboard/textwriter.h"
#include "utility/arrays/bitset.h"
#include "utility/text/zelstring.h"
#include "utility/locale/zeltime.h"

namespace TrevoLib {

// The most channels an item text may name: the export's default limit, or the document's
// channel count when larger, never more than this.
inline constexpr ULONG kMaxItemChannels = 65536;
// Column letters beyond this many fail (seven would overflow 32 bits).
inline constexpr int kMaxColumnLetters = 6;

// The item text of a selection; options and link flag are written when given. E_INVALIDARG
// for a channel set without bound (a fill of ones).
HRESULT WriteSelectionItemText(const TimeDate &start, const TimeDate &end,
                               const ZEL::Bitset &channels, bool utc,
                               const Trevo::DataExportOptions *options, const bool *linkFlag,
                               ZEL::String &text);

// Reads the range and channels of a selection item. E_FAIL for an empty text, one holding
// "Datapad" or a channel number above the bound (channelCount, at least 1024, at most
// kMaxItemChannels); the timestamp reader's error for a bad timestamp. A text without "C"
// answers the end timestamp's result and leaves the channels alone.
HRESULT ParseSelectionItemText(const WCHAR *text, TimeDate *start, TimeDate *end,
                               ZEL::Bitset *channels, ULONG channelCount = 0);
// The same, and the options: reset to the second constructor's values over the options' own
// limit and the parsed channels, then the keys found in the text; a factor outside
// 1 .. 10,000,000 is clamped into it. The link flag is cleared, then read after "BS".
HRESULT ParseSelectionItemTextWithOptions(const WCHAR *text, TimeDate *start, TimeDate *end,
                                          ZEL::Bitset *channels,
                                          Trevo::DataExportOptions *options, bool *linkFlag,
                                          ULONG channelCount = 0);

// Reads a data pad range item; rows and columns come out 0-based. E_FAIL for a text without
// "Datapad", without "-" between the cells, a cell without its letters or row, or a number
// that does not fit.
HRESULT ParseDataPadItemText(const WCHAR *text, LONG *sheet, LONG *firstRow, LONG *lastRow,
                             LONG *firstColumn, LONG *lastColumn);

// The column of the upper-case letters at text (A = 1, AA = 27); count grows by one per
// letter. 0 when text starts with no letter, -1 for more than kMaxColumnLetters letters.
LONG ColumnLettersToNumber(const WCHAR *text, int *count);

// The container moniker composed with the relative one (one reference in *out); E_FAIL when
// either is null, else the composition's result.
HRESULT ComposeMonikers(IMoniker *relative, IMoniker *container, IMoniker **out);

// The item moniker ("!") of a selection, written with the clipboard's export options and
// the link flag; one reference in *out.
HRESULT MakeSelectionItemMoniker(const TimeDate &start, const TimeDate &end,
                                 const ZEL::Bitset &channels, bool utc, bool linkFlag,
                                 IMoniker **out);

}  // namespace TrevoLib

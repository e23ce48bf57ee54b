// The texts of the comment list: the cells of the comment table, the filter match, the lines
// of the copied text, the cell copy into a fixed buffer, and the two pieces of the printout's
// row layout that need no device (the page starts and the decimal anchor of a time).
//
// Threads: any; nothing here keeps state.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/wintypes.h"

namespace comments {

// The channel a comment reports: none, or all channels.
inline constexpr LONG kNoChannel = -2;
inline constexpr LONG kAllChannels = -1;
// The number of a comment without one.
inline constexpr LONG kUnnumbered = -1;

// The table's channel cell: empty for no channel, allText for all channels, else the
// channel + 1.
std::u16string ChannelCell(LONG channel, std::u16string_view allText);
// The channel as the copy and the printout show it: "*" for all channels, empty for no
// channel, else the channel + 1.
std::u16string ChannelMark(LONG channel);
// The printout's number cell: "*" for an unnumbered comment, else the number + 1.
std::u16string NumberMark(LONG number);

// A copy of text lower-cased by the user's locale.
std::u16string LowerCased(std::u16string_view text);
// Whether lowered (already lower-cased) occurs in text once text is lower-cased.
bool ContainsLowered(const char16_t *text, std::u16string_view lowered);

// Whether the filter occurs in the text, both lower-cased by the user's locale. An empty
// filter matches every text; no text matches no filter but the empty one.
bool FilterMatches(const char16_t *text, std::u16string_view filter);

// One row of the copy.
struct CopyRow {
  LONG channel;
  LONG number;
  std::u16string time;  // written only when times are shown
  std::u16string date;  // written only when dates are shown
  std::u16string text;
};
// Appends the row's line: channel mark, tab, number, tab, [time, tab], [date, tab], text,
// CR LF.
void AppendCopyLine(std::u16string &out, const CopyRow &row, bool showTimes, bool showDates);

// Copies text into buffer of size characters, cut to size - 1 and terminated; a null buffer
// or a size below 1 gets nothing. Answers the characters written without the terminator.
int CopyCell(char16_t *buffer, int size, const char16_t *text);

// The first printed row of each page: rows of rowHeight stacked on pages of pageLength, the
// first page starting firstOffset in. A row is never split: a row that does not fit in the
// room left starts a new page; when even the first row does not fit on the first page, page 0
// holds no row (-1). No rows, no pages.
std::vector<long> PageStarts(size_t rows, int rowHeight, int pageLength, int firstOffset);

// Where a time lines up in its column: the index of its decimal separator; without one, the
// end of its leading digits; without those, 0.
size_t DecimalAnchor(std::u16string_view text, char16_t separator);

}  // namespace comments

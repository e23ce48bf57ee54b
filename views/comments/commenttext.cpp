/*
 * Formats comment fields for the table, the copy and the printout, and does the filter's text
 * search and the printout's row arithmetic. Channels and numbers come in zero-based, with negative
 * values for the special cases, so the cell and mark functions test those first and add 1 only to
 * the rest. FilterMatches lowers its filter on each call; a caller with many rows can lower it
 * once and use ContainsLowered.
 */
#include "views/comments/commenttext.h"

#include "platform/base/utf16.h"
#include "platform/base/wcrt.h"

namespace comments {

namespace {

std::u16string Decimal(long long value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

// One code unit lowered as CharLowerBuffW lowers it.
inline char16_t LowerUnit(char16_t c) {
  // ASCII skips the system call, as this runs for each unit compared.
  if (c < 0x80) return qv::ToLowerAscii(c);
  CharLowerBuffW(&c, 1);
  return c;
}

}  // namespace

std::u16string LowerCased(std::u16string_view text) {
  std::u16string copy(text);
  if (!copy.empty()) CharLowerBuffW(copy.data(), DWORD(copy.size()));
  return copy;
}

bool ContainsLowered(const char16_t *text, std::u16string_view lowered) {
  if (lowered.empty()) return true;
  if (!text) return false;
  // Lower-casing works code unit by code unit, so each unit is lowered where it is compared,
  // without a lowered copy of the text.
  const char16_t first = lowered[0];
  for (const char16_t *p = text; *p; ++p) {
    // After a partial match the scan resumes one unit on: "aab" is found in "aaab" at index 1,
    // after index 0 fails at j = 2.
    if (LowerUnit(*p) != first) continue;
    size_t j = 1;
    while (j < lowered.size() && p[j] && LowerUnit(p[j]) == lowered[j]) ++j;
    if (j == lowered.size()) return true;
    if (!p[j]) return false;  // the text ended inside the filter: no later start fits
  }
  return false;
}

std::u16string ChannelCell(LONG channel, std::u16string_view allText) {
  if (channel == kNoChannel) return {};
  if (channel == kAllChannels) return std::u16string(allText);
  // Widened before the addition, so the largest LONG cannot overflow.
  return Decimal(static_cast<long long>(channel) + 1);
}

std::u16string ChannelMark(LONG channel) {
  if (channel == kNoChannel) return {};
  if (channel == kAllChannels) return u"*";
  return Decimal(static_cast<long long>(channel) + 1);
}

std::u16string NumberMark(LONG number) {
  if (number == kUnnumbered) return u"*";
  return Decimal(static_cast<long long>(number) + 1);
}

bool FilterMatches(const char16_t *text, std::u16string_view filter) {
  return ContainsLowered(text, LowerCased(filter));
}

void AppendCopyLine(std::u16string &out, const CopyRow &row, bool showTimes, bool showDates) {
  out += ChannelMark(row.channel);
  out += u'\t';
  out += Decimal(row.number);
  out += u'\t';
  if (showTimes) {
    out += row.time;
    out += u'\t';
  }
  if (showDates) {
    out += row.date;
    out += u'\t';
  }
  out += row.text;
  out += u"\r\n";
}

int CopyCell(char16_t *buffer, int size, const char16_t *text) {
  if (!buffer || size < 1) return 0;
  lstrcpynW(buffer, text ? text : u"", size);
  return lstrlenW(buffer);
}

// With 5 rows of height 10, pages of 25 and an offset of 8, the first page has room 17 and takes
// row 0; the later pages take two rows each, giving {0, 1, 3}.
std::vector<long> PageStarts(size_t rows, int rowHeight, int pageLength, int firstOffset) {
  std::vector<long> starts;
  if (rows == 0) return starts;
  long room = long(pageLength) - firstOffset;
  if (rowHeight > room) {
    // Not even one row on what is left of the first page.
    starts.push_back(-1);
    room = pageLength;
  }
  starts.push_back(0);
  room -= rowHeight;
  for (size_t row = 1; row < rows; ++row) {
    if (room < rowHeight) {
      starts.push_back(long(row));
      room = pageLength;
    }
    // A row taller than a page leaves room negative, so the next row starts a new page.
    room -= rowHeight;
  }
  return starts;
}

size_t DecimalAnchor(std::u16string_view text, char16_t separator) {
  // "1:02.5" with '.' gives 4; "75 s" has no separator and gives 2.
  const size_t point = text.find(separator);
  if (point != std::u16string_view::npos) return point;
  size_t digits = 0;
  while (digits < text.size() && text[digits] >= u'0' && text[digits] <= u'9') ++digits;
  return digits;
}

}  // namespace comments

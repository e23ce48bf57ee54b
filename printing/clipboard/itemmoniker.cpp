/*
 * Turns a selection of time span and channels into item text and back, reads data pad cell ranges,
 * and builds the item monikers that carry selection text. A selection reads as start, slash, end,
 * then C with 1-based channel runs, optionally followed by R with a factor, two-letter switches
 * and BS for the link flag. Writer and readers share no table, so a changed key or order has to be
 * made on both sides. The readers look for the first occurrence of a key, which makes the written
 * order part of the format.
 */
#include "printing/clipboard/itemmoniker.h"

#include <algorithm>
#include <climits>
#include <string>

namespace TrevoLib {

namespace {

using Text = std::u16string;

// std::to_string gives narrow characters; the iterator append widens them one by one, which is
// enough for digits and a minus sign.
void AppendNumber(Text &out, long long value) {
  const std::string digits = std::to_string(value);
  out.append(digits.begin(), digits.end());
}

// A decimal number at text[i] with an optional sign, as a stream reads it; false (i left
// where it was) for no digits. A value outside int32 comes out as one past its end, so
// that callers' range checks refuse it.
bool ReadNumber(const Text &text, size_t &i, long long &value) {
  // Works on a copy of the position, so a sign without digits leaves i in front of the sign.
  size_t at = i;
  bool negative = false;
  if (at < text.size() && (text[at] == u'-' || text[at] == u'+')) negative = text[at++] == u'-';
  const size_t first = at;
  // One past the int32 limit on either side: 2147483648, or 2147483649 before negation. Capping
  // after each digit also keeps v * 10 far from overflowing, so 99999999999 comes out as
  // 2147483648.
  const long long most = negative ? -(long long)INT_MIN + 1 : (long long)INT_MAX + 1;
  long long v = 0;
  while (at < text.size() && text[at] >= u'0' && text[at] <= u'9')
    v = std::min(most, v * 10 + (text[at++] - u'0'));
  if (at == first) return false;
  value = negative ? -v : v;
  i = at;
  return true;
}

// Digits only (rows, sheets): false for none or a value outside int32.
bool ReadUnsigned(const Text &text, size_t &i, long long &value) {
  // Checking for a digit first shuts out the sign that ReadNumber would accept.
  if (i >= text.size() || text[i] < u'0' || text[i] > u'9') return false;
  return ReadNumber(text, i, value);
}

// A larger channelCount raises the bound above the default limit, but not past kMaxItemChannels.
ULONG ChannelBound(ULONG channelCount) {
  return std::min<ULONG>(kMaxItemChannels,
                         std::max<ULONG>(Trevo::DataExportOptions::kDefaultChannelLimit,
                                         channelCount));
}

HRESULT Timestamp(const Text &text, TimeDate *time) {
  return ZEL::ParseTimestamp(text.c_str(), time);
}

}  // namespace

HRESULT WriteSelectionItemText(const TimeDate &start, const TimeDate &end,
                               const ZEL::Bitset &channels, bool utc,
                               const Trevo::DataExportOptions *options, const bool *linkFlag,
                               ZEL::String &text) {
  // Cleared before the check, so a refused empty channel set leaves an empty text and not the
  // caller's old one.
  text = ZEL::String();
  const ULONG last = channels.FindLast();
  if (last == ZEL::Bitset::kNone) return E_INVALIDARG;
  ZEL::String stamp;
  ZEL::FormatTimestamp(start, utc, stamp);
  Text out = stamp.ToStdWString();
  out += u'/';
  ZEL::FormatTimestamp(end, utc, stamp);
  out += stamp.ToStdWString();
  // The reader takes the first C in the text as the start of the channel list, so the timestamps
  // before it must not contain one. The C in SC and CR does no harm because those follow.
  out += u'C';
  bool open = false, firstRun = true;
  ULONG runFirst = 0, runLast = 0;
  // Gathers neighbouring channels into runs: bits 0, 1, 2 and 4 give 1-3,5. The pass at i == last
  // takes no channel and only closes a run that is still open.
  for (ULONG i = 0; i <= last; ++i) {
    if (i < last && channels.GetBit(i)) {
      if (!open) runFirst = i + 1;
      runLast = i + 1;
      open = true;
    } else if (open) {
      if (!firstRun) out += u',';
      AppendNumber(out, runFirst);
      if (runLast != runFirst) {
        out += u'-';
        AppendNumber(out, runLast);
      }
      open = false;
      firstRun = false;
    }
  }
  // R has to precede the switches, because the reader uses the first R it finds and CR contains
  // another.
  if (options) {
    out += u'R';
    AppendNumber(out, options->downsampleFactor);
    const std::pair<const char16_t *, bool> switches[] = {
        {u"ST", options->timeColumn},     {u"AS", options->alwaysSeconds},
        {u"SC", options->commentsColumn}, {u"SS", options->blockHeader},
        {u"CR", options->clipValues},     {u"US", options->ignoreRegionalSettings}};
    // The digit after each key keeps two neighbouring keys from forming a third one across their
    // border.
    for (const auto &[key, on] : switches) {
      out += key;
      out += on ? u'1' : u'0';
    }
  }
  if (linkFlag) {
    out += u"BS";
    out += *linkFlag ? u'1' : u'0';
  }
  text = ZEL::String::FromStdWString(out);
  return S_OK;
}

HRESULT ParseSelectionItemText(const WCHAR *given, TimeDate *start, TimeDate *end,
                               ZEL::Bitset *channels, ULONG channelCount) {
  if (!given || !*given) return E_FAIL;
  const Text text(given);
  // Data pad texts belong to ParseDataPadItemText and are refused here before any output is
  // written.
  if (text.find(u"Datapad") != Text::npos) return E_FAIL;
  const size_t slash = text.find(u'/');
  HRESULT hr = Timestamp(text.substr(0, slash), start);
  if (FAILED(hr)) return hr;
  const size_t key = text.find(u'C');
  Text endText;
  // The end time lies between the slash and the C; with slash at 1 and C at 3 it is one character
  // long. A C in front of the slash leaves it empty.
  if (slash != Text::npos && (key == Text::npos || key > slash))
    endText = text.substr(slash + 1, key == Text::npos ? Text::npos : key - slash - 1);
  hr = Timestamp(endText, end);
  // Text without a C can still succeed on its times alone. *channels then keeps what the caller
  // put there, so it should be initialised beforehand.
  if (FAILED(hr) || key == Text::npos) return hr;

  // The runs are checked against the bound before the set grows.
  const ULONG bound = ChannelBound(channelCount);
  // Collected in a local set, so a number over the bound fails without touching *channels, though
  // start and end are already written by then.
  ZEL::Bitset set;
  size_t i = key + 1;
  long long first = 0, lastNumber = 0;
  while (ReadNumber(text, i, first)) {
    if (first > static_cast<long long>(bound)) return E_FAIL;
    if (i < text.size() && text[i] == u'-') {
      ++i;
      // A dash with no number after it ends the list and drops that run; runs read earlier stay.
      if (!ReadNumber(text, i, lastNumber)) break;
      if (lastNumber > static_cast<long long>(bound)) return E_FAIL;
      // Numbers are 1-based and bits 0-based: 3-5 becomes SetRange(2, 5). Runs that start below 1
      // or go backwards are skipped, not refused.
      if (first >= 1 && lastNumber >= first) set.SetRange(ULONG(first - 1), ULONG(lastNumber));
    } else if (first >= 1) {
      set.SetBit(ULONG(first - 1), true);
    }
    // Anything but a comma ends the list, so in 1-3,5R10 reading stops at the R and the rest is
    // left for the options.
    if (i >= text.size() || text[i] != u',') break;
    ++i;
  }
  *channels = set;
  return S_OK;
}

// Reads the times and channels first, then rebuilds *options from its incoming channelLimit and
// the parsed channels. The caller must therefore set channelLimit before the call; other option
// values it passed in are replaced.
HRESULT ParseSelectionItemTextWithOptions(const WCHAR *given, TimeDate *start, TimeDate *end,
                                          ZEL::Bitset *channels,
                                          Trevo::DataExportOptions *options, bool *linkFlag,
                                          ULONG channelCount) {
  HRESULT hr = ParseSelectionItemText(given, start, end, channels, channelCount);
  if (FAILED(hr)) return hr;
  const Text text(given);
  *options = Trevo::DataExportOptions(options->channelLimit, *channels);
  // Finds the first occurrence of the key and reads the number right behind it. A missing key or
  // number returns false and the option keeps its default.
  auto valueAfter = [&text](const char16_t *key, long long &value) {
    size_t i = text.find(key);
    if (i == Text::npos) return false;
    i += std::char_traits<char16_t>::length(key);
    return ReadNumber(text, i, value);
  };
  // The factor is clamped while still a long long, before the cast to LONG: R0 gives 1 and an
  // oversized number gives the maximum.
  long long value = 0;
  if (valueAfter(u"R", value))
    options->downsampleFactor = LONG(std::clamp<long long>(
        value, 1, Trevo::DataExportOptions::kMaxDownsampleFactor));
  const std::pair<const char16_t *, bool *> switches[] = {
      {u"ST", &options->timeColumn},     {u"AS", &options->alwaysSeconds},
      {u"SC", &options->commentsColumn}, {u"SS", &options->blockHeader},
      {u"CR", &options->clipValues},     {u"US", &options->ignoreRegionalSettings}};
  for (const auto &[key, field] : switches)
    if (valueAfter(key, value)) *field = value != 0;
  // A null linkFlag skips the key; otherwise text without BS reports false.
  if (linkFlag) {
    *linkFlag = false;
    if (valueAfter(u"BS", value)) *linkFlag = value != 0;
  }
  return S_OK;
}

// Letters count from 1 with no zero digit: A is 1, Z is 26, AA is 27 and AB is 1 * 26 + 2 = 28. No
// letters gives 0 and too many give -1. The letter count is added to *count, so the caller has to
// start it at 0.
LONG ColumnLettersToNumber(const WCHAR *text, int *count) {
  LONG value = 0;
  int letters = 0;
  for (; text && *text >= u'A' && *text <= u'Z'; ++text) {
    if (++letters > kMaxColumnLetters) return -1;
    value = value * 26 + (*text - u'A' + 1);
    if (count) ++*count;
  }
  return value;
}

// Reads two cells joined by a dash, with an optional sheet number and exclamation mark before
// them. DatapadB2-D10 gives sheet 0, rows 1 to 9 and columns 1 to 3. The outputs are written only
// once both cells have been read, in the order given and without sorting.
HRESULT ParseDataPadItemText(const WCHAR *given, LONG *sheet, LONG *firstRow, LONG *lastRow,
                             LONG *firstColumn, LONG *lastColumn) {
  if (!given) return E_FAIL;
  const Text text(given);
  const size_t pad = text.find(u"Datapad");
  if (pad == Text::npos) return E_FAIL;
  size_t cells = pad + 7;
  long long sheetNumber = 0;
  const size_t sheetKey = text.find(u"sheet", cells);
  if (sheetKey != Text::npos) {
    const size_t bang = text.find(u'!', sheetKey);
    size_t i = sheetKey + 5;
    // The digits must run right up to the exclamation mark, so sheet2x! is refused. Unlike rows
    // and columns, the sheet number is passed on as written, without subtracting 1.
    if (bang == Text::npos || !ReadUnsigned(text, i, sheetNumber) || i != bang ||
        sheetNumber > INT_MAX)
      return E_FAIL;
    cells = bang + 1;
  }
  const size_t dash = text.find(u'-', cells);
  if (dash == Text::npos) return E_FAIL;
  LONG columns[2], rows[2];
  const size_t starts[2] = {cells, dash + 1};
  for (int c = 0; c < 2; ++c) {
    int letters = 0;
    columns[c] = ColumnLettersToNumber(text.c_str() + starts[c], &letters);
    size_t i = starts[c] + size_t(letters);
    long long row = 0;
    // The column test catches both 0 for no letters and -1 for too many. The INT_MAX test catches
    // the capped value from ReadNumber before it is narrowed to LONG.
    if (columns[c] < 1 || !ReadUnsigned(text, i, row) || row < 1 || row > INT_MAX)
      return E_FAIL;
    rows[c] = LONG(row);
  }
  *sheet = LONG(sheetNumber);
  *firstRow = rows[0] - 1;
  *lastRow = rows[1] - 1;
  *firstColumn = columns[0] - 1;
  *lastColumn = columns[1] - 1;
  return S_OK;
}

HRESULT ComposeMonikers(IMoniker *relative, IMoniker *container, IMoniker **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!relative || !container) return E_FAIL;
  // The container is the left part and relative is appended to its right. FALSE allows a generic
  // composite when the two have no special way to combine.
  return container->ComposeWith(relative, FALSE, out);
}

HRESULT MakeSelectionItemMoniker(const TimeDate &start, const TimeDate &end,
                                 const ZEL::Bitset &channels, bool utc, bool linkFlag,
                                 IMoniker **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  ZEL::String text;
  // Options and link flag are both passed, so the text always carries R, the switches and BS. An
  // empty channel set fails here and leaves *out null.
  HRESULT hr = WriteSelectionItemText(start, end, channels, utc,
                                      &Trevo::DataExportOptions::Clipboard(), &linkFlag, text);
  if (FAILED(hr)) return hr;
  return CreateItemMoniker(u"!", text.c_str(), out);
}

}  // namespace TrevoLib

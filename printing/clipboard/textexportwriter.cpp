/*
 * Turns a range of recorded data into tab-separated text, one line per call of WriteLine. The
 * constructor settles the exported channels, the clock and the first comment, then starts the
 * first record; each call then writes either a header line or a row, and moves on to the next
 * record when the current one ends. m_record and m_rowTick are the shared position, and
 * StartRecord derives the columns, clock and header count from them, so both must be set before it
 * runs. Comments and events are merged into the row whose step they fall in. RowCount and
 * EstimateLength work from the range alone and do not move this position.
 */
#include "printing/clipboard/textexportwriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <locale>

#include "data/comments/comment.h"
#include "data/recording/mergediter.h"
#include "printing/clipboard/valuetext.h"
#include "utility/locale/localedate.h"
#include "utility/locale/numberpunct.h"
#include "utility/text/resstring.h"
#include "utility/text/zelstring.h"
#include "views/printout/eventdatacommenttp.h"

namespace Trevo {

namespace {

constexpr DWORD kClockFormat = 2;
constexpr ULONG kClockFlags = 0x08000000;
constexpr double kClockHalfUnit = 0.51e-6;
// A comment that the text's annotations carry.
constexpr DWORD kAnnotatedComment = 0x10000000;
constexpr UINT kStringOutOfRange = 2;
// Raw value taken as full scale; the header's range, top and bottom values and the estimated cell
// widths are formatted from it.
constexpr double kFullScale = 32000.0;

// An unformatted write, so a field width or fill set on the stream has no effect on it.
void Put(ZEL::WOStream &out, const char16_t *text) {
  out.write(text, std::streamsize(std::char_traits<char16_t>::length(text)));
}
void Put(ZEL::WOStream &out, const ZEL::String &text) {
  out.write(text.c_str(), std::streamsize(text.length()));
}
// Both characters are written out, so the line end is the same on each platform.
void LineEnd(ZEL::WOStream &out) { Put(out, u"\r\n"); }

// The channel's conversion text of raw in fixed notation with its decimals, no unit.
void WriteScaleValue(ZEL::WOStream &out, const UnitConvData &units, float raw) {
  units.FormatFixed(raw, out);
}

// An empty handle stands for the default conversion. The reference is good for as long as a handle
// still holds the data.
const UnitConvData &DataOf(const UnitConvHandle &units) {
  return units.IsEmpty() ? UnitConvRep::GetDefaultPtr()->data : units.Data();
}

}  // namespace

// The origin and the universal flag are independent: origin 3 with the flag gives TimeOfDay(UT),
// and an origin outside 1 to 3 still gives a word.
void WriteTimeOrigin(ZEL::WOStream &out, DWORD timeFlags) {
  switch (timeFlags & kTimeOriginMask) {
    case 1:
      Put(out, u"StartOfFile");
      break;
    case 2:
      Put(out, u"StartOfBlock");
      break;
    case 3:
      Put(out, u"TimeOfDay");
      break;
    default:
      Put(out, u"UnknownOrigin");
  }
  if (timeFlags & kTimeUniversal) Put(out, u"(UT)");
}

// Start and end are positions with the record in the upper 32 bits and the tick in the lower ones,
// so 1 << 32 | 90 is tick 90 of record 1. A range without records leaves the writer done from the
// start.
TextExportWriter::TextExportWriter(IRecordData *data, ULONGLONG start, ULONGLONG end,
                                   const DataExportOptions &options, DWORD timeFlags)
    : m_data(data),
      m_timeFlags(timeFlags),
      m_rangeStart(start),
      m_rangeEnd(end),
      m_record(DWORD(start >> 32)),
      m_lastRecord(DWORD(end >> 32)),
      m_options(options) {
  m_clock.format = kClockFormat;
  m_clock.flags = kClockFlags;
  m_clock.SetDecimalPlaces(6);
  m_clock.halfUnit = kClockHalfUnit;
  // The factor is a divisor in RowCount and EstimateLength and the step of m_rowTick; zero would
  // divide by zero and a row would not advance.
  if (m_options.downsampleFactor < 1) m_options.downsampleFactor = 1;
  LONG channels = 0;
  if (!m_data || FAILED(m_data->GetNumChannels(kAllKinds, &channels))) channels = 0;
  const ULONG last = m_options.channels.FindLast();
  for (LONG c = 0; c < channels; ++c) {
    if (last != ZEL::Bitset::kNone && ULONG(c) >= last) break;
    // Channels are added in ascending order, which the binary searches in Exported and
    // ColumnNumber rely on.
    if (m_options.channels.GetBit(ULONG(c))) m_exported.push_back(DWORD(c));
  }
  if (m_options.alwaysSeconds) m_timeFlags = (m_timeFlags & ~0x20000000u) | 0x80000000u;
  // Origin 3 is the time of day: the header's date line shows it whatever origin the time column
  // uses, keeping just the universal flag.
  m_dateTimeFlags = (m_timeFlags & kTimeUniversal) | 3;
  m_dateFormatText = ZEL::ShortDatePicture();
  if (!m_dateFormatText.length()) m_dateFormatText = ZEL::String(u"TimeOfDay");
  if (m_data && (m_options.commentsColumn || m_options.eventMarkers)) {
    m_comments = std::make_unique<CommentRangeIter>(m_data.p, start, end, m_options.channels);
    // One comment is fetched ahead, so WriteAnnotations can compare its position with the row
    // before taking it.
    m_comment = m_comments->Next();
  }
  // The first record starts in its middle if the range does; WriteLine sets 0 for the later ones.
  m_rowTick = LONG(DWORD(start));
  DWORD records = NumRecords(m_data);
  // Covers data without records, a start beyond the last record and an end before the start.
  // Returning before StartRecord is fine because WriteLine does nothing once m_done is set.
  if (records == 0 || m_record >= records || m_record > m_lastRecord) {
    m_done = true;
    return;
  }
  // An end beyond the data is pulled back to the last record. RecordStop still compares with the
  // original end, so that record is then written to its full length.
  m_lastRecord = std::min(m_lastRecord, records - 1);
  StartRecord();
}

TextExportWriter::~TextExportWriter() = default;

// First tick no longer written. The range cuts just its own end record: an end at tick 90 gives 90
// in a record of 200 ticks and 50 in one of 50.
LONG TextExportWriter::RecordStop(DWORD record) const {
  const LONG length = RecordLength(m_data, record);
  if (record == DWORD(m_rangeEnd >> 32)) return std::min(length, LONG(DWORD(m_rangeEnd)));
  return length;
}

double TextExportWriter::TickInterval() const {
  double seconds = 0;
  // The negated test also catches NaN, so the interval is positive whatever the call returns; one
  // millisecond is the fallback.
  if (FAILED(m_data->GetTickInterval(kAllKinds, m_record, &seconds)) || !(seconds > 0))
    return 0.001;
  return seconds;
}

void TextExportWriter::StartRecord() {
  m_stopTick = RecordStop(m_record);
  m_tickInterval = TickInterval();
  // Fresh columns drop the enumerators, buffers and units of the record before.
  m_columns.assign(m_exported.size(), Column());
  for (size_t i = 0; i < m_exported.size(); ++i) {
    Column &column = m_columns[i];
    column.channel = m_exported[i];
    SHORT has = 0;
    // A channel without data here gets no enumerator; its column is finished from the start and
    // leaves empty cells, so the other columns keep their places.
    if (m_rowTick < m_stopTick &&
        SUCCEEDED(m_data->HasChannelData(kAllKinds, m_record, column.channel, &has)) && has) {
      IEnumFloatEx *values = nullptr;
      const ULONGLONG from = ULONGLONG(m_record) << 32 | DWORD(m_rowTick);
      if (SUCCEEDED(m_data->MakeFloatEnum(kAllKinds, column.channel, from, m_stopTick, nullptr,
                                          &values)) &&
          values)
        column.values.Attach(values);
    }
    UnitConvRep *rep = nullptr;
    m_data->GetUnitsConversion(kAllKinds, m_record, column.channel, &rep);
    if (rep) column.units.Adopt(rep);
    UnitConvHandle::InitDefault(column.units);
    column.cell.SetUnits(column.units);
    // Filling the buffer now shows at once whether the column has a value, so finished is right
    // before the first row.
    Refill(column);
    column.finished = column.count == 0;
  }
  // Set from the position for each record, so the steps added row by row do not carry over from
  // the record before.
  SetUpClock(m_rowTick);
  CountHeaderLines();
  // Each record begins with its header again; without the block header option WriteLine ignores
  // this number.
  m_headerLine = 1;
}

// Up to 16 values, one per downsample step: the first tick of each step.
void TextExportWriter::Refill(Column &column) {
  // A count of 0 after the call means the column has run out; the callers turn that into finished.
  column.count = column.at = 0;
  if (!column.values) return;
  const LONG skip = m_options.downsampleFactor - 1;
  if (skip == 0) {
    // Without downsampling a single call fetches the whole block; the count is capped so that it
    // cannot exceed the buffer.
    ULONG got = 0;
    if (SUCCEEDED(column.values->Next(16, column.buffer, &got)))
      column.count = std::min<ULONG>(got, 16);
    return;
  }
  // Reads one value and passes over the rest of its step: factor 4 takes ticks 0, 4, 8 and so on.
  // A failed or empty read keeps the values gathered so far.
  for (ULONG i = 0; i < 16; ++i) {
    ULONG got = 0;
    if (FAILED(column.values->Next(1, &column.buffer[i], &got)) || got == 0) break;
    ++column.count;
    if (skip > 0) {
      LONG skipped = 0;
      column.values->Skip(skip, &skipped);
    }
  }
}

void TextExportWriter::SetUpClock(LONG tick) {
  const ULONGLONG position = ULONGLONG(m_record) << 32 | DWORD(tick);
  const ULONG flags = m_timeFlags;
  // For a record the data lacks, the clock is left as it was.
  SetupPositionTime(m_clock, m_data, &position, &flags);
}

void TextExportWriter::CountHeaderLines() {
  // Six lines are common to all; UnitName, TopValue and BottomValue follow as soon as one column
  // with data has user units in force.
  m_headerLineCount = 6;
  for (const Column &column : m_columns)
    if (column.values && DataOf(column.units).UserInForce(0)) {
      m_headerLineCount = 9;
      return;
    }
}

// A negative channel belongs to no single column and passes; the test comes first because the cast
// would turn it into a huge number.
bool TextExportWriter::Exported(LONG channel) const {
  return channel < 0 || std::binary_search(m_exported.begin(), m_exported.end(), DWORD(channel));
}

// Place among the exported channels, counted from 1: with 0, 2 and 5 exported, channel 2 is number
// 2. The channel must be an exported one, which WriteAnnotation checks beforehand.
LONG TextExportWriter::ColumnNumber(LONG channel) const {
  return LONG(std::lower_bound(m_exported.begin(), m_exported.end(), DWORD(channel)) -
              m_exported.begin()) +
         1;
}

// Absolute ticks let the range span several records. The division drops a remainder, and a failed
// conversion or an end before the start gives 0.
LONGLONG TextExportWriter::RowCount() const {
  if (!m_data) return 0;
  LONGLONG from = 0, to = 0;
  if (FAILED(m_data->PositionToAbsoluteTick(m_rangeStart, &from)) ||
      FAILED(m_data->PositionToAbsoluteTick(m_rangeEnd, &to)) || to < from)
    return 0;
  return (to - from) / m_options.downsampleFactor;
}

// Adds up assumed widths per row and record without reading any values, and leaves the writing
// position alone.
LONGLONG TextExportWriter::EstimateLength() {
  if (!m_data) return 2;
  const LONGLONG f = m_options.downsampleFactor;
  LONGLONG total = 2;
  const DWORD first = DWORD(m_rangeStart >> 32);
  const DWORD records = NumRecords(m_data);
  const DWORD last = std::min<DWORD>(DWORD(m_rangeEnd >> 32), records ? records - 1 : 0);
  // The test of records matters for empty data, where last is 0 and the loop would otherwise visit
  // record 0.
  for (DWORD r = first; records && r <= last; ++r) {
    const LONG from = r == first ? LONG(DWORD(m_rangeStart)) : 0;
    const LONGLONG ticks = std::max<LONGLONG>(0, LONGLONG(RecordStop(r)) - from);
    // Rounded up, since a begun step has its row: 250 ticks by 100 give 3 rows, at ticks 0, 100
    // and 200.
    const LONGLONG rows = (ticks + f - 1) / f;
    LONGLONG widths = 0, without = 0;
    for (DWORD c : m_exported) {
      SHORT has = 0;
      if (FAILED(m_data->HasChannelData(kAllKinds, r, c, &has)) || !has) {
        ++without;
        continue;
      }
      UnitConvHandle units;
      UnitConvRep *rep = nullptr;
      m_data->GetUnitsConversion(kAllKinds, r, c, &rep);
      if (rep) units.Adopt(rep);
      UnitConvHandle::InitDefault(units);
      const UnitConvData &d = DataOf(units);
      // The wider of the texts at both ends of full scale, plus one for the tab; the unit is
      // included.
      const LONGLONG w =
          1 + std::max(d.FormatValueWithUnit(kUnitsConvPrefixed, -kFullScale).length(),
                       d.FormatValueWithUnit(kUnitsConvPrefixed, kFullScale).length());
      widths += w;
      total += w * rows;
    }
    total += 3 * without * rows + 2 * rows;
    if (m_options.timeColumn) total += 24 * rows + 1;
    // The size is 19, the 18 characters of a long date and the terminator, whose place covers a
    // separator.
    if (m_options.dateColumn) total += LONGLONG(sizeof "31st December 1999") * rows + 1;
    if (m_options.blockHeader) total += 8 * (8 + widths) + 45;
  }
  if (m_options.commentsColumn || m_options.eventMarkers) {
    total += 1;
    // A second iterator, because m_comments must stay where the writing has got to. Each comment
    // counts as 256 characters whatever its length.
    CommentRangeIter counting(m_data.p, m_rangeStart, m_rangeEnd, m_options.channels);
    while (counting.Next()) total += 256;
  }
  return total;
}

void TextExportWriter::WriteDateTime(ZEL::WOStream &out, LONG tick, bool withTime) {
  double time[2] = {};
  const ULONGLONG position = ULONGLONG(m_record) << 32 | DWORD(tick);
  // Any result but S_OK writes nothing, so a position without a time leaves its date cell empty.
  if (m_data->GetPositionTime(kAllKinds, 3, position, time) != S_OK) return;
  ZEL::WriteLocaleDate(out, time[0]);
  if (!withTime) return;
  out.put(u' ');
  // A clock of its own keeps m_clock, which holds the time of the current row, unchanged.
  ZEL::TimeHMS clock;
  clock.SetDecimalPlaces(6);
  clock.SetClockTime(m_dateTimeFlags, TimeDate{time[0], time[1]});
  clock.Write(out, clock.flags | 0x40000000);
}

void TextExportWriter::WriteChannelCells(ZEL::WOStream &out, int line) {
  for (const DWORD channel : m_exported) {
    // The label takes the first cell, so each channel's cell starts with a tab.
    out.put(u'\t');
    const Column *column = nullptr;
    for (const Column &c : m_columns)
      if (c.channel == channel) column = &c;
    const UnitConvData &units = DataOf(column ? column->units : UnitConvHandle());
    const bool active = units.UserInForce(0);
    switch (line) {
      case 5: {
        ZEL::String title;
        m_data->QueryChannelTitle(kAllKinds, channel, 0, &title);
        Put(out, title);
        break;
      }
      case 6:
        if (units.InRange(float(kFullScale))) {
          WriteScaleValue(out, units, float(kFullScale));
          out.put(u' ');
          Put(out, units.UnitText(kUnitsConvPrefixed));
        } else {
          // Static, so the resource is loaded once, at first need; the English text stands in when
          // it comes back empty.
          static const ZEL::String outOfRange = ZEL::GetResString(nullptr, kStringOutOfRange, true);
          Put(out, outOfRange.length() ? outOfRange : ZEL::String(u"Out of Range"));
        }
        break;
      case 7:
        if (active)
          Put(out, units.UnitText(kUnitsConvPrefixed));
        else
          out.put(u'*');
        break;
      case 8:
      case 9:
        if (active)
          WriteScaleValue(out, units, float(line == 8 ? kFullScale : -kFullScale));
        else
          out.put(u'*');
        break;
    }
  }
}

void TextExportWriter::WriteHeaderLine(ZEL::WOStream &out) {
  static const char16_t *const kLabels[] = {u"Interval=",   u"ExcelDateTime=", u"TimeFormat=",
                                            u"DateFormat=", u"ChannelTitle=",  u"Range=",
                                            u"UnitName=",   u"TopValue=",      u"BottomValue="};
  // Counts from 1, so the label is at n - 1; 7 to 9 come up when CountHeaderLines has found user
  // units.
  const int n = m_headerLine;
  Put(out, kLabels[n - 1]);
  switch (n) {
    case 1:
      out.put(u'\t');
      // Set anew because the stream may still hold another writer's format. Factor 10 at 0.001 s
      // per tick gives 0.01 s.
      out.precision(6);
      out.unsetf(std::ios_base::floatfield);
      out << double(m_options.downsampleFactor) * TickInterval();
      Put(out, u" s");
      break;
    case 2: {
      out.put(u'\t');
      double time[2] = {};
      const ULONGLONG position = ULONGLONG(m_record) << 32 | DWORD(m_rowTick);
      if (m_data->GetPositionTime(kAllKinds, 3, position, time) == S_OK) {
        double seconds = time[0];
        // The offset is added for universal time and skipped when not finite, as it would make the
        // whole number NaN.
        if ((m_timeFlags & kTimeUniversal) && std::isfinite(time[1])) seconds += time[1];
        out.precision(16);
        out.setf(std::ios_base::scientific, std::ios_base::floatfield);
        // 2209161600 seconds are 25569 days, the spreadsheet's number for 1 January 1970, so 0
        // seconds gives 25569 and each day adds 1.
        out << (seconds + 2209161600.0) / 86400.0;
        // Restores general notation before more is written to the caller's stream.
        out.precision(6);
        out.unsetf(std::ios_base::floatfield);
        out.put(u'\t');
        const DWORD saved = m_dateTimeFlags;
        WriteDateTime(out, m_rowTick, true);
        m_dateTimeFlags = saved;
      }
      break;
    }
    case 3:
      out.put(u'\t');
      WriteTimeOrigin(out, m_timeFlags);
      break;
    case 4:
      out.put(u'\t');
      if (m_options.dateColumn) Put(out, m_dateFormatText);
      break;
    default:
      WriteChannelCells(out, n);
  }
  LineEnd(out);
}

void TextExportWriter::CollectMarkers() {
  // Noted before the walk, so a record without events is not searched again for each row.
  m_markerRecord = LONG(m_record);
  m_markerIndex = 0;
  m_markers.clear();
  constexpr LONG kToEnd = 0x7FFFFFFF;
  // The range's own ticks bound its first and last record; the records between are taken whole.
  const LONG from = m_record == DWORD(m_rangeStart >> 32) ? LONG(DWORD(m_rangeStart)) : 0;
  const LONG to = m_record == DWORD(m_rangeEnd >> 32) ? LONG(DWORD(m_rangeEnd)) : kToEnd;
  MergedEventCommentIter events(MergedEventCommentIter::kWithEvents, m_data, LONG(m_record),
                                ULONGLONG(kAllKinds) << 32, 2, true, from, to);
  MergedEventCommentIter::Item item;
  // The loop also ends at an item under four bytes, since the tick is copied from its first four.
  while (events.HasNext() && events.Next(&item) == 0 && item && item->size() >= 4) {
    LONG tick = 0;
    std::memcpy(&tick, item->data(), 4);
    if (tick < from || tick > to) continue;
    // Stays -1 when the source is not found, and the event is then written with a star for all
    // channels.
    LONG channel = -1, index = -1;
    DWORD eventClass = 0;
    CComPtr<IEnumEventEx> source;
    if (events.GetCurrentSource(&source.p, &index) == S_OK && index >= 0 &&
        size_t(index) < events.EventChannels().size()) {
      channel = LONG(DWORD(events.EventChannels()[size_t(index)]));
      if (source) source->GetEventTag(&eventClass);
    }
    CComPtr<ITrevoComment> mark(new TrevoClient::EventDataCommentTP(
        m_data, item->data(), channel, ULONGLONG(m_record) << 32 | DWORD(tick), eventClass));
    IZELString *text = nullptr;
    mark->GetComment(nullptr, nullptr, nullptr, &text);
    ZEL::String value;
    if (text) value.Attach(text);
    m_markers.push_back({std::move(value), channel, tick});
  }
}

// Writes an annotation as #2 text or #* text, with a space behind it. A row's annotations share
// one cell: the tab goes before the first one written, and one for a channel not exported leaves
// first untouched.
void TextExportWriter::WriteAnnotation(ZEL::WOStream &out, LONG channel, const ZEL::String &text,
                                       bool &first, bool lineEmpty) {
  if (!Exported(channel)) return;
  if (first && !lineEmpty) out.put(u'\t');
  first = false;
  out.put(u'#');
  if (channel < 0)
    out.put(u'*');
  else
    out << ColumnNumber(channel);
  out.put(u' ');
  Put(out, text);
  out.put(u' ');
}

void TextExportWriter::WriteAnnotations(ZEL::WOStream &out, bool lineEmpty) {
  // Gathered when the first row of a record asks for them, and kept for its other rows.
  if (m_options.eventMarkers && m_markerRecord != LONG(m_record)) CollectMarkers();
  const bool events = m_options.eventMarkers;
  bool first = true;
  // Comments and events before the row in time order; at one tick the comment goes first.
  for (;;) {
    bool comment = false;
    INT32 at[2] = {};
    // Called after m_rowTick has moved on, so a row takes what lies in its own step: the row at
    // tick 20 with factor 10 takes ticks up to 29. Comments left from earlier records are taken
    // too.
    if (m_comment && SUCCEEDED(m_comment->GetTickAndBlock(at))) {
      const DWORD record = DWORD(at[1]);
      comment = record < m_record || (record == m_record && at[0] < m_rowTick);
    }
    const bool event =
        events && m_markerIndex < m_markers.size() && m_markers[m_markerIndex].tick < m_rowTick;
    // The event goes first if no comment is due, or if the due comment is in this record at a
    // later tick; a comment of an earlier record precedes it.
    if (event &&
        (!comment || (DWORD(at[1]) == m_record && at[0] > m_markers[m_markerIndex].tick))) {
      const Marker &marker = m_markers[m_markerIndex++];
      WriteAnnotation(out, marker.channel, marker.text, first, lineEmpty);
      continue;
    }
    if (!comment) break;
    DWORD flags = 0;
    m_comment->GetFlags(&flags);
    INT32 channel = -1;
    m_comment->QueryChannel(&channel);
    // Event markers take every comment the record's walk yields; the comment column those
    // flagged for it. A comment both would take is written once.
    if (m_options.eventMarkers || (m_options.commentsColumn && (flags & kAnnotatedComment))) {
      IZELString *text = nullptr;
      m_comment->GetComment(nullptr, nullptr, nullptr, &text);
      ZEL::String value;
      if (text) value.Attach(text);
      WriteAnnotation(out, channel, value, first, lineEmpty);
    }
    // Moves on even if the comment was not written, otherwise the loop would meet it again without
    // end.
    m_comment = m_comments->Next();
  }
}

// Writes one header line or one data row per call and does nothing once the range is done. A row
// ends by preparing the next one, so the order of the steps below matters.
void TextExportWriter::WriteLine(ZEL::WOStream &out) {
  if (m_done) return;
  if (m_options.blockHeader && m_headerLine != 0) {
    WriteHeaderLine(out);
    // After the last header line the number becomes 0, and the next call writes the first row.
    m_headerLine = m_headerLine >= m_headerLineCount ? 0 : m_headerLine + 1;
    return;
  }
  bool lineEmpty = true;
  // Puts a tab before each cell but the first, whichever of the columns comes first.
  auto separator = [&] {
    if (!lineEmpty) out.put(u'\t');
    lineEmpty = false;
  };
  if (m_options.timeColumn) {
    separator();
    m_clock.Write(out, m_clock.flags);
  }
  if (m_options.dateColumn) {
    separator();
    WriteDateTime(out, m_rowTick, false);
  }
  if (!m_columns.empty()) {
    // The cells are gathered and written at once.
    const size_t cellRoom = TrevoClient::RecordPixIterWithChan::kMaxValueText + 1;
    // Room for the longest cell and its tab in each column. The resize has to come before the
    // pointer into the row is taken.
    m_row.resize(m_columns.size() * cellRoom);
    const char16_t point = ZEL::GetNumberPunct(out.getloc()).decimalPoint;
    char16_t *at = m_row.data();
    for (Column &column : m_columns) {
      if (!lineEmpty) *at++ = u'\t';
      lineEmpty = false;
      // Its tab is already written, so a column that has run out leaves an empty cell and the
      // others stay aligned.
      if (column.finished) continue;
      // The cell reads straight from the buffer, so it must be formatted before Refill overwrites
      // the values.
      column.cell.SetReadPosition(&column.buffer[column.at]);
      at += column.cell.FormatValueText(at, m_options.clipValues, point);
      if (++column.at >= column.count) {
        // Refilled as soon as the last value is used, so the end of the record below is noticed
        // without an extra empty row.
        Refill(column);
        column.finished = column.count == 0;
      }
    }
    out.write(m_row.data(), std::streamsize(at - m_row.data()));
  }
  // Advanced before the annotations, which compare their ticks with the start of the next row.
  m_rowTick += m_options.downsampleFactor;
  if (m_options.commentsColumn || m_options.eventMarkers) WriteAnnotations(out, lineEmpty);
  LineEnd(out);
  m_clock.AddSeconds(double(m_options.downsampleFactor) * m_tickInterval);
  // The record ends at its stop tick or when no column has a value left. With no exported channels
  // any_of is false, so a record then gives a single row.
  const bool unfinished =
      std::any_of(m_columns.begin(), m_columns.end(), [](const Column &c) { return !c.finished; });
  if (unfinished && m_rowTick < m_stopTick) return;
  ++m_record;
  m_done = m_record > m_lastRecord;
  // Later records start at tick 0, and this has to be set before StartRecord reads it.
  m_rowTick = 0;
  if (!m_done) StartRecord();
}

}  // namespace Trevo

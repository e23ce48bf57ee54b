// The tab-separated text of copied data: per record an optional block header, then one row
// per downsample step with the time and date columns, a cell per exported channel and the
// comments and events of event channels that fall before the row. Lines end with CR LF.
//
// Threads: GUI thread. Nothing throws beyond what the target stream is set to throw.
#pragma once

#include <memory>
#include <vector>

#include "data/blocks/enuminterfaces.h"
#include "data/comments/commentiter.h"
#include "data/recording/datainterfaces.h"
#include "data/units/unitsconv.h"
#include "platform/com/atlbase.h"
#include "printing/clipboard/textwriter.h"
#include "printing/clipboard/valuetext.h"
#include "utility/locale/hmsdisplay.h"
#include "utility/text/widestream.h"

namespace Trevo {

// Time display flags: the origin in the low byte (0 unknown, 1 start of file, 2 start of
// block, 3 time of day) and bit 30 universal time.
inline constexpr DWORD kTimeOriginMask = 0xFF;
inline constexpr DWORD kTimeUniversal = 0x40000000;

// The origin name of the flags, then "(UT)" for universal time.
void WriteTimeOrigin(ZEL::WOStream &out, DWORD timeFlags);

class TextExportWriter {
 public:
  // Over [start, end] (record << 32 | tick) of data with the options' first channel set,
  // downsample factor and switches, in the document's time display flags.
  TextExportWriter(IRecordData *data, ULONGLONG start, ULONGLONG end,
                   const DataExportOptions &options, DWORD timeFlags);
  ~TextExportWriter();
  TextExportWriter(const TextExportWriter &) = delete;
  TextExportWriter &operator=(const TextExportWriter &) = delete;

  // Characters to allocate first: generous, the block grows when short.
  LONGLONG EstimateLength();
  // One header line or one data row; the writer is done after the last row of the last
  // record.
  void WriteLine(ZEL::WOStream &out);
  bool Done() const { return m_done; }
  // The data rows of the range (for progress).
  LONGLONG RowCount() const;

 private:
  struct Column {
    DWORD channel = 0;
    CComPtr<IEnumFloatEx> values;  // null: no data in this record
    float buffer[16] = {};
    ULONG count = 0, at = 0;
    bool finished = true;
    UnitConvHandle units;
    TrevoClient::RecordPixIterWithChan cell;  // over buffer, in units
  };
  void StartRecord();
  void Refill(Column &column);
  void SetUpClock(LONG tick);
  void CountHeaderLines();
  void WriteHeaderLine(ZEL::WOStream &out);
  void WriteChannelCells(ZEL::WOStream &out, int line);
  void WriteAnnotations(ZEL::WOStream &out, bool lineEmpty);
  void WriteAnnotation(ZEL::WOStream &out, LONG channel, const ZEL::String &text, bool &first,
                       bool lineEmpty);
  // The events of the current record's event channels inside the range, in time order.
  void CollectMarkers();
  void WriteDateTime(ZEL::WOStream &out, LONG tick, bool withTime);
  // The row's ticks in the current record: [first, stop).
  LONG RecordStop(DWORD record) const;
  bool Exported(LONG channel) const;
  LONG ColumnNumber(LONG channel) const;
  double TickInterval() const;

  CComPtr<IRecordData> m_data;
  ZEL::TimeHMS m_clock;
  DWORD m_timeFlags;
  DWORD m_dateTimeFlags;
  ZEL::String m_dateFormatText;
  ULONGLONG m_rangeStart, m_rangeEnd;
  DWORD m_record;
  DWORD m_lastRecord;
  LONG m_rowTick = 0;
  LONG m_stopTick = 0;
  double m_tickInterval = 0.001;  // the current record's
  int m_headerLine = 1;
  int m_headerLineCount = 6;
  bool m_done = false;
  DataExportOptions m_options;
  std::vector<DWORD> m_exported;  // the first set's channels the data has, ascending
  std::vector<Column> m_columns;
  std::vector<char16_t> m_row;  // a row's cells before they are written
  std::unique_ptr<CommentRangeIter> m_comments;
  ITrevoComment *m_comment = nullptr;  // the iterator's current one, borrowed
  struct Marker {
    ZEL::String text;
    LONG channel;  // -1: all channels
    LONG tick;
  };
  LONG m_markerRecord = -1;
  size_t m_markerIndex = 0;
  std::vector<Marker> m_markers;
};

}  // namespace Trevo

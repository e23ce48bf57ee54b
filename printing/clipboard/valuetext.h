// The cells of copied data as text: the time of a row's position, the text of one value in
// its channel's units, and the units conversion of a channel in the current record.
//
// Threads: GUI thread (clipboard rendering and text export). WriteValueText allocates
// nothing and takes no lock; the texts it writes in place of numbers exist from start-up.
#pragma once

#include <vector>

#include "data/recording/datainterfaces.h"
#include "data/units/unitsconv.h"
#include "platform/com/atlbase.h"
#include "utility/locale/hmsdisplay.h"
#include "utility/text/widestream.h"

// Sets the formatter to the time of a data position (record << 32 | tick): the record's
// time information (IRecordData slot 40), the decimals of its tick period when that is above
// 0, then the time of the position in the mode of *timeFormat. False, and the formatter left
// as it was, when the data gives no time information for the record.
bool SetupPositionTime(ZEL::TimeHMS &formatter, IRecordData *data, const ULONGLONG *position,
                       const ULONG *timeFormat);

namespace TrevoClient {

// One channel column of the copied rows: where the channel's values are read and the
// channel's units conversion in the current record.
class RecordPixIterWithChan {
 public:
  RecordPixIterWithChan() = default;
  RecordPixIterWithChan(const float *values, const UnitConvHandle &units)
      : m_at(values), m_units(units) {}

  // The next value is read from here (the caller owns the buffer).
  void SetReadPosition(const float *at) { m_at = at; }
  const float *ReadPosition() const { return m_at; }
  void Advance() { ++m_at; }
  // An empty handle counts as the default conversion.
  void SetUnits(const UnitConvHandle &units) { m_units = units; }
  const UnitConvHandle &Units() const { return m_units; }

  // Writes the current value's text with no separator: "NaN", "Inf" or "-Inf" for a value
  // that is not finite; a value at or beyond a limit of the conversion is the limit (clip)
  // or "NaN"; any other value is converted to the units the channel shows, with their
  // prefix, in general notation with max(7, decimals + 1) significant digits, which the
  // stream keeps. The read position stays.
  void WriteValueText(ZEL::WOStream &out, bool clip) const;
  // The same with the stream's decimal point looked up by the caller, once for many cells.
  void WriteValueText(ZEL::WOStream &out, bool clip, char16_t point) const;
  // The most characters of a value's text.
  static constexpr size_t kMaxValueText = 128;
  // The text WriteValueText writes, into to (room for kMaxValueText characters), with the
  // given decimal point; gives its length. No stream is touched.
  size_t FormatValueText(char16_t *to, bool clip, char16_t point) const;

 private:
  const float *m_at = nullptr;
  UnitConvHandle m_units;
};

}  // namespace TrevoClient

// The reader of the copied channels record by record: the data, its channel-kind word, the
// current position and one column per chosen channel.
class ChannelRecordIterator {
 public:
  ChannelRecordIterator(IRecordData *data, ULONGLONG position);

  IRecordData *Data() const { return m_data; }
  DWORD Kind() const { return m_kind; }
  ULONGLONG Position() const { return m_position; }
  // Moves to tick 0 of the next record.
  void NextRecord() { m_position = (ULONGLONG(DWORD(m_position >> 32) + 1)) << 32; }
  std::vector<TrevoClient::RecordPixIterWithChan> &Columns() { return m_columns; }

  // The channel's units conversion in the current record, made in out (what it held is
  // released); the default conversion when the data gives none. Never empty.
  UnitConvHandle &GetUnitsConversion(UnitConvHandle &out, DWORD channel) const;

 private:
  CComPtr<IRecordData> m_data;
  DWORD m_kind = 0xC0000000;
  ULONGLONG m_position;
  std::vector<TrevoClient::RecordPixIterWithChan> m_columns;
};

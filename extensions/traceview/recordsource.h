// The samples of one channel, read from the document's record data through its native
// enumerator: 16-bit channels as shorts, float channels as floats.
//
// The view lays a recording's records end to end along one sample axis, each record's first
// sample right after the last one of the record before (RecordLayout). The columns are read
// on a second axis, the stored axis, where every record starts on a block boundary so that
// its blocks are the data's own; RecordsChannelSource reads a channel over that axis, the
// space between one record's end and the next block boundary being a gap.
#pragma once

#include <memory>
#include <vector>

#include "data/enums/enumfamily.h"
#include "data/recording/datainterfaces.h"
#include "extensions/traceview/columns.h"
#include "platform/com/atlbase.h"

namespace TraceView {

// The element types MakeTypedEnum takes: a channel's own 16-bit samples (IEnumShortEx, 12-
// and 16-bit channels only), or floats (IEnumFloatEx).
inline constexpr DWORD kShortElements = 0x00800000;
inline constexpr DWORD kFloatElements = 0x80000000;

template <class T>
class RecordChannelSource final : public ChannelSource<T> {
 public:
  using Enum = std::conditional_t<std::is_same_v<T, int16_t>, IEnumShortEx, IEnumFloatEx>;
  // The channel's enumerator at the record's start; null when the channel has no samples of
  // this type.
  static CComPtr<Enum> Open(IRecordData *data, DWORD record, DWORD channel, LONG tick);

  RecordChannelSource(IRecordData *data, DWORD record, DWORD channel);
  int64_t Length() override { return m_length; }
  int64_t ReadBlock(int64_t block, T *buffer) override;
  // The data's range of the block's samples (from the blocks' stored ranges where whole
  // blocks of the data are covered), in the channel's own sample values.
  bool StoredRange(int64_t block, Column<T> *range) override;

 private:
  CComPtr<IRecordData> m_data;
  DWORD m_record;
  DWORD m_channel;
  int64_t m_length = 0;
  CComPtr<Enum> m_enum;
  int64_t m_next = -1;  // the block the enumerator stands at
};

extern template class RecordChannelSource<int16_t>;
extern template class RecordChannelSource<float>;

// Where each record of a recording lies on the view's sample axis: record r covers
// [Start(r), Start(r) + Length(r)), right after record r - 1; and on the stored axis,
// [BlockStart(r), BlockStart(r) + Length(r)), starting on a block boundary.
class RecordLayout {
 public:
  RecordLayout() = default;
  // lengths: the records' lengths in ticks (negative counts as 0).
  explicit RecordLayout(const std::vector<int64_t> &lengths);
  // The records of data (none without data), with their times.
  static RecordLayout Of(IRecordData *data);

  size_t Records() const { return m_starts.size(); }
  int64_t Start(size_t record) const { return m_starts[record]; }
  int64_t Length(size_t record) const { return m_lengths[record]; }
  int64_t BlockStart(size_t record) const { return m_blockStarts[record]; }
  // The end of the last record (0 without records).
  int64_t Total() const;
  // The stored axis' sample of a sample of the view's axis (of the record that holds it; a
  // record's end is the next record's start). Samples outside the records keep their
  // distance from the first record's start or the last record's end.
  int64_t Stored(int64_t sample) const;
  // As Stored, rounded down to a multiple of cell (which divides kBlockSamples) of its record.
  int64_t StoredCell(int64_t sample, int64_t cell) const;
  // The record whose blocks on the stored axis hold sample (0 before the first).
  size_t RecordAtStored(int64_t sample) const;
  // The seconds from the start of the data at a record's tick 0, and its seconds per tick.
  // A record whose start time is unknown or lies before the end of the record before starts
  // at that end (as without times: 1 second a tick from 0).
  double Seconds(size_t record) const { return m_seconds[record]; }
  double Interval(size_t record) const { return m_intervals[record]; }
  // Sets the records' times from their start times (seconds from an origin) and intervals,
  // by the rule above.
  void SetTimes(const std::vector<double> &starts, const std::vector<double> &intervals);
  // The sample of a data position (record << 32 | tick); -1 for a record that does not
  // exist. Ticks are clamped into their record.
  int64_t SampleOf(ULONGLONG position) const;
  // The data position of a sample: in a record, its record and tick; in the gap after a
  // record, that record's end; before the first, its start. kNone without records.
  ULONGLONG PositionOf(int64_t sample) const;
  // The record whose span or following gap holds sample (0 before the first).
  size_t RecordAt(int64_t sample) const;

  static constexpr ULONGLONG kNone = 0x7FFFFFFF7FFFFFFFull;

 private:
  std::vector<int64_t> m_starts;
  std::vector<int64_t> m_blockStarts;
  std::vector<int64_t> m_lengths;
  std::vector<double> m_seconds;
  std::vector<double> m_intervals;
};

// The stored axis' bounds of pixels [0, width) of grid (a grid of the view's axis) into
// bounds (width + 1 of them); true when the grid is stepped, its columns then starting on a
// cell of their own record, so that they are made of whole cells.
bool StoredBounds(const RecordLayout &layout, const PixelGrid &grid, int width,
                  std::vector<int64_t> *bounds);

// One channel over all records of a layout, on its stored axis.
template <class T>
class RecordsChannelSource final : public ChannelSource<T> {
 public:
  RecordsChannelSource(IRecordData *data, const RecordLayout &layout, DWORD channel);
  int64_t Length() override { return m_length; }
  int64_t ReadBlock(int64_t block, T *buffer) override;
  bool StoredRange(int64_t block, Column<T> *range) override;
  // True when every record that holds the channel gives it as T.
  bool Readable() const { return m_readable; }

 private:
  // The record and its own block of a block of the axis; false for a gap block.
  bool Locate(int64_t block, size_t *record, int64_t *own) const;

  RecordLayout m_layout;
  std::vector<std::unique_ptr<RecordChannelSource<T>>> m_records;
  int64_t m_length = 0;
  bool m_readable = true;
};

extern template class RecordsChannelSource<int16_t>;
extern template class RecordsChannelSource<float>;

}  // namespace TraceView

/*
 * Feeds a recording's samples to the column cache in blocks, for one record or for all records as
 * one channel. RecordLayout keeps two numberings: samples counted back to back, which views use,
 * and stored samples, where each record starts on a whole block so that no block mixes two
 * records. StoredBounds turns a pixel grid into stored bounds, and RecordsChannelSource takes
 * block numbers of that same numbering and passes them to the record's own source. Both must
 * therefore work from the same layout.
 */
#include "extensions/traceview/recordsource.h"

#include <algorithm>
#include <cmath>

namespace TraceView {

template <class T>
CComPtr<typename RecordChannelSource<T>::Enum> RecordChannelSource<T>::Open(IRecordData *data,
                                                                            DWORD record,
                                                                            DWORD channel,
                                                                            LONG tick) {
  CComPtr<Enum> result;
  if (!data) return result;
  LONG ticks = 0;
  data->GetRecordLength(0, record, &ticks);
  const ULONGLONG start = (ULONGLONG(record) << 32) | DWORD(tick);
  // The template type selects the element type requested, which has to match the pointer type
  // ReadBlock passes to Next.
  const DWORD type = std::is_same_v<T, int16_t> ? kShortElements : kFloatElements;
  CComPtr<IUnknown> made;
  if (SUCCEEDED(data->MakeTypedEnum(0, channel, type, start, ticks, nullptr, &made.p)) && made)
    made->QueryInterface(qv::IidOf<Enum>(), reinterpret_cast<void **>(&result.p));
  return result;
}

template <class T>
RecordChannelSource<T>::RecordChannelSource(IRecordData *data, DWORD record, DWORD channel)
    : m_data(data), m_record(record), m_channel(channel) {
  // A failed or non-positive count leaves m_length as initialised.
  LONG count = 0;
  if (data && SUCCEEDED(data->GetNumSamples(0, record, channel, &count)) && count > 0)
    m_length = count;
}

// Keeps the enumerator between calls, so blocks read in order continue where the last one ended.
// Reading blocks 0, 1, 2 opens it once; asking for block 5 next reopens it at sample 80000.
template <class T>
int64_t RecordChannelSource<T>::ReadBlock(int64_t block, T *buffer) {
  if (block < 0 || block * kBlockSamples >= m_length) return 0;
  if (!m_enum || m_next != block) {
    m_enum = Open(m_data, m_record, m_channel, LONG(block * kBlockSamples));
    m_next = block;
  }
  if (!m_enum) return 0;
  // The last block may be short: with 35000 samples, block 2 wants 3000.
  const int64_t want = std::min(kBlockSamples, m_length - block * kBlockSamples);
  int64_t got = 0;
  // One call may deliver less than was asked for. What it delivered is counted before its result
  // is tested, so the samples of a final partial delivery are kept.
  while (got < want) {
    ULONG delivered = 0;
    HRESULT hr = m_enum->Next(
        ULONG(want - got),
        reinterpret_cast<std::conditional_t<std::is_same_v<T, int16_t>, SHORT, float> *>(buffer +
                                                                                         got),
        &delivered);
    got += delivered;
    if (FAILED(hr) || hr == S_FALSE || delivered == 0) break;
  }
  // After a short read the enumerator's place does not match a block start. -1 equals no valid
  // block, so the next read opens a new one.
  m_next = got == want ? block + 1 : -1;
  return got;
}

template <class T>
bool RecordChannelSource<T>::StoredRange(int64_t block, Column<T> *range) {
  // Float blocks may hold gaps, which a stored range does not leave out.
  if constexpr (!std::is_same_v<T, int16_t>) {
    return false;
  } else {
    if (!m_data || block < 0 || block * kBlockSamples >= m_length) return false;
    const ULONGLONG record = ULONGLONG(m_record) << 32;
    const int64_t end = std::min(m_length, (block + 1) * kBlockSamples);
    // The maximum comes first and the minimum second, the reverse of Column. The test below is
    // written as a negation so that NaN fails it too, and it checks the limits before the casts to
    // int16_t; a value such as 12.5 is refused because the cast changes it.
    double pair[2] = {0, 0};
    if (m_data->GetDataRange(0, m_channel, record | DWORD(block * kBlockSamples),
                             record | DWORD(end), 0, nullptr, nullptr, pair) != S_OK)
      return false;
    // The range's values are the channel's own samples; anything else is not trusted.
    if (!(pair[0] >= -32768 && pair[0] <= 32767 && pair[1] >= -32768 && pair[1] <= 32767 &&
          pair[1] <= pair[0]) ||
        pair[0] != double(int16_t(pair[0])) || pair[1] != double(int16_t(pair[1])))
      return false;
    *range = {int16_t(pair[1]), int16_t(pair[0])};
    return true;
  }
}

// The member templates are defined in this source file, so other files can link only against the
// types instantiated here.
template class RecordChannelSource<int16_t>;
template class RecordChannelSource<float>;

// ---- RecordLayout

RecordLayout::RecordLayout(const std::vector<int64_t> &lengths) {
  // at counts samples back to back, stored counts whole blocks. Lengths 20000 and 5000 give starts
  // 0 and 20000, but block starts 0 and 32000.
  int64_t at = 0, stored = 0;
  for (int64_t length : lengths) {
    // A negative length becomes an empty record instead of being dropped, so that indexes stay
    // equal to record numbers.
    length = std::max<int64_t>(0, length);
    m_starts.push_back(at);
    m_blockStarts.push_back(stored);
    m_lengths.push_back(length);
    at += length;
    stored += (length + kBlockSamples - 1) / kBlockSamples * kBlockSamples;
  }
  SetTimes({}, {});
}

// Times never run backwards: a start that is missing, not finite or before the previous record's
// end is moved to that end. If a record ends at 1.0 s, a following start of 0.5 becomes 1.0, while
// 3.0 stays and leaves a gap. Missing or unusable intervals count as 1.
void RecordLayout::SetTimes(const std::vector<double> &starts,
                            const std::vector<double> &intervals) {
  m_seconds.assign(m_starts.size(), 0);
  m_intervals.assign(m_starts.size(), 1);
  double end = 0;
  for (size_t r = 0; r < m_starts.size(); ++r) {
    if (r < intervals.size() && std::isfinite(intervals[r]) && intervals[r] > 0)
      m_intervals[r] = intervals[r];
    const double start = r < starts.size() ? starts[r] : NAN;
    m_seconds[r] = std::isfinite(start) && start >= end ? start : end;
    end = m_seconds[r] + double(m_lengths[r]) * m_intervals[r];
  }
}

RecordLayout RecordLayout::Of(IRecordData *data) {
  std::vector<int64_t> lengths;
  std::vector<double> starts, intervals;
  DWORD records = 0;
  if (data && SUCCEEDED(data->GetNumRecords(0, &records)))
    for (DWORD r = 0; r < records && r < 0x7FFFFFFE; ++r) {
      LONG ticks = 0;
      // An unreadable record still takes its place, with no samples, so later records keep their
      // numbers.
      if (FAILED(data->GetRecordLength(0, r, &ticks))) ticks = 0;
      lengths.push_back(ticks);
      // The time of tick 0 from the time of the first record's tick 0.
      RecordTimeInfo info{};
      double interval = NAN, start = NAN;
      if (SUCCEEDED(data->GetRecordTimeInfo(0, r, 0, &info))) {
        interval = info.tickInterval;
        // For example, start time 10, zero tick 5, interval 0.1 and origin 2 give 10 - 0.5 - 2 =
        // 7.5.
        start = info.startTime - double(info.timeZeroTick) * interval - info.dataOrigin;
      } else if (FAILED(data->GetTickInterval(0, r, &interval))) {
        // Resets whatever the failed call may have written; SetTimes replaces NaN with its
        // default.
        interval = NAN;
      }
      starts.push_back(start);
      intervals.push_back(interval);
    }
  RecordLayout layout(lengths);
  layout.SetTimes(starts, intervals);
  return layout;
}

int64_t RecordLayout::Total() const {
  return m_starts.empty() ? 0 : m_starts.back() + m_lengths.back();
}

// Returns -1 for a record that does not exist. A tick past the record's end is held at the end,
// which is the same sample number as the next record's start.
int64_t RecordLayout::SampleOf(ULONGLONG position) const {
  const ULONGLONG record = position >> 32;
  if (record >= m_starts.size()) return -1;
  const int64_t tick = std::clamp<int64_t>(int64_t(DWORD(position)), 0, m_lengths[record]);
  return m_starts[record] + tick;
}

// With lengths 20000 and 5000, sample 20100 is sample 100 of record 1 and is stored at 32100.
// Samples before the first or past the last record keep their distance from it, so they remain
// gaps.
int64_t RecordLayout::Stored(int64_t sample) const {
  if (m_starts.empty()) return sample;
  const size_t r = RecordAt(sample);
  return m_blockStarts[r] + (sample - m_starts[r]);
}

// Rounds within the record, because summary cells count from the record's block start and not from
// the running sample number. With lengths 20000 and 5000 and cell 400, sample 20450 is 450 into
// record 1 and gives 32400.
int64_t RecordLayout::StoredCell(int64_t sample, int64_t cell) const {
  if (m_starts.empty() || cell <= 1) return Stored(sample);
  const size_t r = RecordAt(sample);
  const int64_t own = sample - m_starts[r];
  // Negative offsets round down as well, not toward zero: -1 with cell 40 gives -40.
  const int64_t down = own >= 0 ? own / cell * cell : -((-own + cell - 1) / cell * cell);
  return m_blockStarts[r] + down;
}

size_t RecordLayout::RecordAtStored(int64_t sample) const {
  auto it = std::upper_bound(m_blockStarts.begin(), m_blockStarts.end(), sample);
  return it == m_blockStarts.begin() ? 0 : size_t(it - m_blockStarts.begin()) - 1;
}

// Empty records share their start with the next one, and upper_bound passes all equal starts, so
// the last of them is taken. Lengths 100, 0, 50 put sample 100 in record 2.
size_t RecordLayout::RecordAt(int64_t sample) const {
  auto it = std::upper_bound(m_starts.begin(), m_starts.end(), sample);
  return it == m_starts.begin() ? 0 : size_t(it - m_starts.begin()) - 1;
}

// A sample on the border between two records belongs to the later one: with lengths 20000 and
// 5000, sample 20000 is tick 0 of record 1. Samples outside the recording are held at its first or
// last position.
ULONGLONG RecordLayout::PositionOf(int64_t sample) const {
  if (m_starts.empty()) return kNone;
  const size_t r = RecordAt(sample);
  const int64_t tick = std::clamp<int64_t>(sample - m_starts[r], 0, m_lengths[r]);
  return (ULONGLONG(r) << 32) | DWORD(tick);
}

bool StoredBounds(const RecordLayout &layout, const PixelGrid &grid, int width,
                  std::vector<int64_t> *bounds) {
  // Compares without dividing, so fractions count: 513 / 2 samples per pixel is above the limit of
  // 256. The caller must pass the returned flag on with the bounds, as only stepped bounds lie on
  // cells.
  const bool stepped = grid.num > kRawLimit * grid.den;
  const int64_t cell = stepped ? GridCell(grid) : 1;
  // One more bound than pixels, since each pixel ends where the next begins.
  bounds->resize(size_t(std::max(width, 0)) + 1);
  for (int p = 0; p <= width; ++p) (*bounds)[size_t(p)] = layout.StoredCell(grid.First(p), cell);
  return stepped;
}

// ---- RecordsChannelSource

template <class T>
RecordsChannelSource<T>::RecordsChannelSource(IRecordData *data, const RecordLayout &layout,
                                              DWORD channel)
    : m_layout(layout) {
  for (size_t r = 0; r < layout.Records(); ++r) {
    auto source = std::make_unique<RecordChannelSource<T>>(data, DWORD(r), channel);
    if (source->Length() > 0) {
      // Opened only as a trial and released at once: one record with samples but no enumerator
      // marks the whole channel unreadable.
      if (!RecordChannelSource<T>::Open(data, DWORD(r), channel, 0)) m_readable = false;
      // Ends up as the stored end of the last record with samples, so it includes the padding
      // between records.
      m_length = layout.BlockStart(r) + std::min(source->Length(), layout.Length(r));
    }
    // Added even when empty, so that m_records can be indexed by record number.
    m_records.push_back(std::move(source));
  }
}

// Finds the record and its own block for a stored block: with lengths 20000 and 5000, block 2 is
// block 0 of record 1. Blocks past a record's length are refused, and the outputs are then left
// unset.
template <class T>
bool RecordsChannelSource<T>::Locate(int64_t block, size_t *record, int64_t *own) const {
  if (block < 0 || m_records.empty()) return false;
  const size_t r = m_layout.RecordAtStored(block * kBlockSamples);
  const int64_t local = block - m_layout.BlockStart(r) / kBlockSamples;
  if (local < 0 || local * kBlockSamples >= m_layout.Length(r)) return false;
  *record = r;
  *own = local;
  return true;
}

template <class T>
int64_t RecordsChannelSource<T>::ReadBlock(int64_t block, T *buffer) {
  size_t r = 0;
  int64_t own = 0;
  if (!Locate(block, &r, &own)) return 0;
  // The record's samples past its length in ticks are left out.
  const int64_t room = std::min(kBlockSamples, m_layout.Length(r) - own * kBlockSamples);
  return std::min(room, m_records[r]->ReadBlock(own, buffer));
}

template <class T>
bool RecordsChannelSource<T>::StoredRange(int64_t block, Column<T> *range) {
  size_t r = 0;
  int64_t own = 0;
  if (!Locate(block, &r, &own)) {
    *range = EmptyColumn<T>();
    // A block outside the records is known to be all gaps, so true with an empty column answers it
    // without reading samples.
    return true;
  }
  // The record's stored range could include samples past its length in ticks, which ReadBlock
  // leaves out, so the two would disagree.
  if (m_records[r]->Length() > m_layout.Length(r)) return false;
  return m_records[r]->StoredRange(own, range);
}

template class RecordsChannelSource<int16_t>;
template class RecordsChannelSource<float>;

}  // namespace TraceView

// Pixel columns of one channel: the minimum and maximum of every sample a pixel covers, read
// no further than the window needs.
//
// A channel's samples come from a ChannelSource in blocks of kBlockSamples. Up to
// kRawLimit samples per pixel a column is reduced from the samples themselves. Beyond that
// the zoom is stepped to whole cells and the columns are combined from summaries: per block,
// the minimum and maximum of each cell of kFineCell and kCoarseCell samples (made when the
// block is first read), and, for a pixel of whole blocks, the block's stored range. The
// summaries live in a cache of a fixed number of blocks, set by the window's width, never by
// the recording's length.
//
// Float samples that are not finite (NaN, infinity) are gaps: they are never part of a
// column; a column without any sample is empty (min > max). Positions before the first
// sample or past the last are gaps too.
//
// Threads: one thread per cache. Nothing here throws except std::bad_alloc.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <type_traits>
#include <vector>

namespace TraceView {

inline constexpr int64_t kBlockSamples = 16000;
inline constexpr int64_t kFineCell = 40;     // 400 cells a block
inline constexpr int64_t kCoarseCell = 400;  // 40 cells a block
inline constexpr int64_t kRawLimit = 256;    // samples per pixel read as samples
static_assert(kBlockSamples % kFineCell == 0 && kBlockSamples % kCoarseCell == 0);

template <class T>
struct Column {
  T min;
  T max;
  bool Empty() const { return !(min <= max); }
};

template <class T>
constexpr Column<T> EmptyColumn() {
  if constexpr (std::is_floating_point_v<T>)
    return {std::numeric_limits<T>::infinity(), -std::numeric_limits<T>::infinity()};
  else
    return {std::numeric_limits<T>::max(), std::numeric_limits<T>::min()};
}

template <class T>
inline void Widen(Column<T> &c, const Column<T> &other) {
  if (other.min < c.min) c.min = other.min;
  if (other.max > c.max) c.max = other.max;
}

// The samples of one channel, in blocks: block b holds samples [b * kBlockSamples, ...).
template <class T>
class ChannelSource {
 public:
  virtual ~ChannelSource() = default;
  virtual int64_t Length() = 0;
  // The block's samples (kBlockSamples, fewer in the last block) into buffer; the count
  // read. The buffer has room for kBlockSamples.
  virtual int64_t ReadBlock(int64_t block, T *buffer) = 0;
  // The block's stored range, when the data keeps one (an empty column for a block of gaps).
  virtual bool StoredRange(int64_t, Column<T> *) { return false; }
};

// The min and max of samples [first, end) of values, gaps left out. Integer samples go
// through two 16-byte vectors of lanes held in registers; floating ones sixteen lanes at a
// time, which the compiler turns into vector code.
template <class T>
Column<T> Reduce(const T *values, int64_t first, int64_t end) {
  const Column<T> none = EmptyColumn<T>();
  if constexpr (std::is_integral_v<T>) {
    typedef T Lanes __attribute__((vector_size(16)));
    constexpr int kLanes = int(sizeof(Lanes) / sizeof(T));
    auto load = [&](int64_t at) {
      Lanes v;
      __builtin_memcpy(&v, values + at, sizeof v);
      return v;
    };
    Lanes lo0, hi0;
    for (int j = 0; j < kLanes; ++j) lo0[j] = none.min, hi0[j] = none.max;
    Lanes lo1 = lo0, hi1 = hi0;
    int64_t i = first;
    for (; i + 2 * kLanes <= end; i += 2 * kLanes) {
      const Lanes a = load(i), b = load(i + kLanes);
      lo0 = a < lo0 ? a : lo0;
      hi0 = a > hi0 ? a : hi0;
      lo1 = b < lo1 ? b : lo1;
      hi1 = b > hi1 ? b : hi1;
    }
    if (i + kLanes <= end) {
      const Lanes a = load(i);
      lo0 = a < lo0 ? a : lo0;
      hi0 = a > hi0 ? a : hi0;
      i += kLanes;
    }
    lo0 = lo1 < lo0 ? lo1 : lo0;
    hi0 = hi1 > hi0 ? hi1 : hi0;
    Column<T> c = none;
    for (int j = 0; j < kLanes; ++j) {
      c.min = lo0[j] < c.min ? lo0[j] : c.min;
      c.max = hi0[j] > c.max ? hi0[j] : c.max;
    }
    for (; i < end; ++i) {
      c.min = values[i] < c.min ? values[i] : c.min;
      c.max = values[i] > c.max ? values[i] : c.max;
    }
    return c;
  }
  constexpr int kLanes = 16;
  auto finite = [](T v) {
    if constexpr (std::is_floating_point_v<T>)
      return std::fabs(v) <= std::numeric_limits<T>::max();  // NaN and infinity are gaps
    else
      return true;
  };
  T lo[kLanes], hi[kLanes];
  for (int j = 0; j < kLanes; ++j) lo[j] = none.min, hi[j] = none.max;
  int64_t i = first;
  for (; i + kLanes <= end; i += kLanes)
    for (int j = 0; j < kLanes; ++j) {
      const T v = values[i + j];
      const bool ok = finite(v);
      lo[j] = ok && v < lo[j] ? v : lo[j];
      hi[j] = ok && v > hi[j] ? v : hi[j];
    }
  for (; i < end; ++i) {
    const T v = values[i];
    if (!finite(v)) continue;
    lo[0] = v < lo[0] ? v : lo[0];
    hi[0] = v > hi[0] ? v : hi[0];
  }
  Column<T> c = none;
  for (int j = 0; j < kLanes; ++j) {
    c.min = lo[j] < c.min ? lo[j] : c.min;
    c.max = hi[j] > c.max ? hi[j] : c.max;
  }
  return c;
}

// How the pixels of a view map to samples: pixel p covers
// [origin + p * step, origin + (p + 1) * step) when stepped (step whole), else
// [origin + floor(p * num / den), origin + floor((p + 1) * num / den)).
struct PixelGrid {
  int64_t origin = 0;
  int64_t num = 1;
  int64_t den = 1;
  int64_t First(int64_t p) const { return origin + Floor(p * num, den); }
  static int64_t Floor(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
};

// The grid a redraw uses for samplesPerPixel (num / den >= 1) and the first sample wanted
// at pixel 0: exact up to kRawLimit samples per pixel, else stepped to whole cells (or whole
// blocks) with its origin on a cell boundary.
PixelGrid ChooseGrid(int64_t firstSample, int64_t num, int64_t den);

// The cell a stepped grid is made of (1 for an exact grid).
int64_t GridCell(const PixelGrid &grid);

template <class T>
class ColumnCache {
 public:
  // capacityBlocks: the blocks whose coarse cells are kept (at least 2); fine cells are kept
  // for a tenth of them, as a fine-stepped zoom shows no more. See BlocksForWidth.
  ColumnCache(ChannelSource<T> &source, int64_t capacityBlocks);

  // The blocks of summaries a view of width pixels needs at its coarsest stepped zoom.
  static int64_t BlocksForWidth(int pixels) { return int64_t(pixels) + 2; }

  // Columns of pixels [0, count) of the grid.
  void Columns(const PixelGrid &grid, int count, Column<T> *out);
  // Columns of the samples [bounds[p], bounds[p + 1]) for p in [0, count); stepped: the
  // bounds lie on cells of a stepped grid, so that the columns come from the summaries.
  void Columns(const int64_t *bounds, int count, bool stepped, Column<T> *out);

  // Samples read from the source so far, and the bytes the cache holds.
  int64_t SamplesRead() const { return m_samplesRead; }
  size_t BytesHeld() const;

 private:
  struct Fine {
    int64_t block = -1;
    Column<T> cells[kBlockSamples / kFineCell];
  };
  struct Coarse {
    int64_t block = -1;
    Column<T> whole;
    Column<T> cells[kBlockSamples / kCoarseCell];
  };
  // Both summaries of the block, made from its samples.
  void Summarise(int64_t block);
  const Fine &FineOf(int64_t block);
  const Coarse &CoarseOf(int64_t block);
  const T *Samples(int64_t block, int64_t *count);
  Column<T> WholeBlock(int64_t block);
  template <class Bound>
  void RawColumns(Bound bound, int count, Column<T> *out);
  Column<T> Range(int64_t first, int64_t end);
  Column<T> InBlock(int64_t block, int64_t lo, int64_t hi);

  ChannelSource<T> &m_source;
  int64_t m_length;
  std::vector<Fine> m_fine;      // block b in slot b % size
  std::vector<Coarse> m_coarse;  // likewise
  const Fine *m_lastFine = nullptr;  // the slots FineOf and CoarseOf gave last
  const Coarse *m_lastCoarse = nullptr;
  int64_t m_samplesRead = 0;
  std::unique_ptr<T[]> m_buffer;
  int64_t m_bufferBlock = -1;
  int64_t m_bufferCount = 0;
};

extern template class ColumnCache<int16_t>;
extern template class ColumnCache<float>;

}  // namespace TraceView

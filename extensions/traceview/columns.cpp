/*
 * Reduces runs of samples to one minimum and maximum per pixel column, for drawing a long channel
 * at any zoom. Up to the raw limit of samples per pixel, columns are reduced straight from the
 * samples; above it they are put together from summaries of each block at a fine and a coarse cell
 * size. Summaries are made on first use and stay in fixed slots until another block needs the
 * slot. A single one-block sample buffer serves both paths, so work that stays within a block
 * reads the source once. The grid chosen for a zoom should be the one the columns are asked with,
 * since its alignment to cells is what lets the summaries answer without samples.
 */
#include "extensions/traceview/columns.h"

#include <algorithm>
#include <type_traits>

namespace TraceView {

// A ratio below one sample per pixel, or a denominator that is not positive, becomes 1:1. Coarser
// zooms are rounded to a whole number of cells per pixel. Were the raw limit 64 and the cell 16,
// 70 samples per pixel would round to 4 cells, but k is raised to 5, giving 80.
PixelGrid ChooseGrid(int64_t firstSample, int64_t num, int64_t den) {
  if (den <= 0 || num < den) num = den = 1;
  if (num <= kRawLimit * den) return {firstSample, num, den};
  const double spp = double(num) / double(den);
  int64_t cell = spp >= double(kBlockSamples) ? kBlockSamples
                 : spp >= 4.0 * kCoarseCell   ? kCoarseCell
                                              : kFineCell;
  // Above the raw limit still, so that the columns come from the summaries.
  int64_t k = std::max<int64_t>(kRawLimit / cell + 1, int64_t(spp / double(cell) + 0.5));
  // The origin moves down to a cell boundary too; otherwise every column would start and end
  // inside a cell.
  return {PixelGrid::Floor(firstSample, cell) * cell, k * cell, 1};
}

int64_t GridCell(const PixelGrid &grid) {
  if (grid.den != 1 || grid.num <= kRawLimit) return 1;
  // Largest first, so the result is the biggest cell that divides both the step and the origin.
  for (int64_t cell : {kBlockSamples, kCoarseCell, kFineCell})
    if (grid.num % cell == 0 && grid.origin % cell == 0) return cell;
  return 1;
}

// A capacity of 100 blocks gives 100 coarse slots but only 12 fine ones. Neither count falls below
// two, so the modulo that picks a slot never divides by zero.
template <class T>
ColumnCache<T>::ColumnCache(ChannelSource<T> &source, int64_t capacityBlocks)
    : m_source(source),
      m_length(std::max<int64_t>(0, source.Length())),
      m_fine(size_t(std::max<int64_t>(2, capacityBlocks / 10 + 2))),
      m_coarse(size_t(std::max<int64_t>(2, capacityBlocks))),
      m_buffer(new T[kBlockSamples]) {}

template <class T>
size_t ColumnCache<T>::BytesHeld() const {
  // Slots count in full whether or not they have been filled.
  return m_fine.size() * sizeof(Fine) + m_coarse.size() * sizeof(Coarse) +
         kBlockSamples * sizeof(T);
}

// The pointer is to the shared buffer, so a call for another block overwrites what it points to.
// Only the first count values belong to the block.
template <class T>
const T *ColumnCache<T>::Samples(int64_t block, int64_t *count) {
  if (m_bufferBlock != block) {
    // A negative result counts as no samples, and the block is still remembered, so it is not read
    // again while it stays in the buffer.
    m_bufferCount =
        std::clamp<int64_t>(m_source.ReadBlock(block, m_buffer.get()), 0, kBlockSamples);
    m_bufferBlock = block;
    m_samplesRead += m_bufferCount;
  }
  *count = m_bufferCount;
  return m_buffer.get();
}

template <class T>
void ColumnCache<T>::Summarise(int64_t block) {
  // Both levels are filled from one read, replacing whatever blocks held these slots.
  Fine &fine = m_fine[size_t(block % int64_t(m_fine.size()))];
  Coarse &coarse = m_coarse[size_t(block % int64_t(m_coarse.size()))];
  int64_t count = 0;
  const T *values = Samples(block, &count);
  constexpr int64_t perCoarse = kCoarseCell / kFineCell;
  for (int64_t i = 0; i < kBlockSamples / kFineCell; ++i) {
    // In a short block, cells past the last sample get an empty range and the cell holding the end
    // covers just the samples there.
    int64_t a = std::min(i * kFineCell, count), b = std::min(a + kFineCell, count);
    fine.cells[i] = Reduce(values, a, b);
  }
  coarse.whole = EmptyColumn<T>();
  for (int64_t i = 0; i < kBlockSamples / kCoarseCell; ++i) {
    Column<T> c = EmptyColumn<T>();
    for (int64_t j = 0; j < perCoarse; ++j) Widen(c, fine.cells[i * perCoarse + j]);
    coarse.cells[i] = c;
    Widen(coarse.whole, c);
  }
  fine.block = coarse.block = block;
}

// The slot last asked is asked again first: a block serves many pixels in a row, and its
// slot's number is a division away.
template <class T>
const typename ColumnCache<T>::Fine &ColumnCache<T>::FineOf(int64_t block) {
  // The block is compared again because Summarise, called for either level, may have refilled this
  // slot. With 12 fine slots, blocks 3 and 15 share one.
  if (m_lastFine && m_lastFine->block == block) return *m_lastFine;
  Fine &fine = m_fine[size_t(block % int64_t(m_fine.size()))];
  if (fine.block != block) Summarise(block);
  m_lastFine = &fine;
  return fine;
}

template <class T>
const typename ColumnCache<T>::Coarse &ColumnCache<T>::CoarseOf(int64_t block) {
  if (m_lastCoarse && m_lastCoarse->block == block) return *m_lastCoarse;
  Coarse &coarse = m_coarse[size_t(block % int64_t(m_coarse.size()))];
  if (coarse.block != block) Summarise(block);
  m_lastCoarse = &coarse;
  return coarse;
}

template <class T>
Column<T> ColumnCache<T>::WholeBlock(int64_t block) {
  // A range the source already stores spares reading and summarising the block.
  Column<T> c;
  if (m_source.StoredRange(block, &c)) return c;
  return CoarseOf(block).whole;
}

// [lo, hi) of the block's samples: whole coarse cells, then whole fine cells at the edges,
// then the samples left over.
template <class T>
Column<T> ColumnCache<T>::InBlock(int64_t block, int64_t lo, int64_t hi) {
  const int64_t blockLen = std::min(kBlockSamples, m_length - block * kBlockSamples);
  if (lo == 0 && hi == blockLen) return WholeBlock(block);
  // A span of a few whole fine cells that are not whole coarse cells, as the zooms stepped by
  // fine cells give: those fine cells, which the levels below would read too.
  constexpr int64_t kDirectCells = 4 * kCoarseCell / kFineCell;
  const bool coarseEnds = lo % kCoarseCell == 0 && (hi % kCoarseCell == 0 || hi == blockLen);
  if (!coarseEnds && lo % kFineCell == 0 && (hi % kFineCell == 0 || hi == blockLen) &&
      hi - lo < kDirectCells * kFineCell) {
    const Column<T> *cells = FineOf(block).cells;
    T low = EmptyColumn<T>().min, high = EmptyColumn<T>().max;
    // The end rounds up so that a partly filled last cell is included; it holds nothing beyond the
    // block's end.
    for (int64_t i = lo / kFineCell, end = (hi + kFineCell - 1) / kFineCell; i < end; ++i) {
      low = cells[i].min < low ? cells[i].min : low;
      high = cells[i].max > high ? cells[i].max : high;
    }
    return {low, high};
  }
  Column<T> result = EmptyColumn<T>();
  // Remainders still to cover, per level.
  int64_t spans[4][2] = {{lo, hi}};
  int spanCount = 1;
  // Each level with its cell size as a constant, so that its divisions are multiplications.
  auto level = [&](auto cellSize) {
    constexpr int64_t cell = decltype(cellSize)::value;
    // Four are enough: the coarse level starts from one span and the fine level from at most two,
    // each leaving two remainders.
    int64_t next[4][2];
    int nextCount = 0;
    for (int s = 0; s < spanCount; ++s) {
      int64_t a = spans[s][0], b = spans[s][1];
      if (a >= b) continue;
      int64_t i0 = (a + cell - 1) / cell;
      // The start rounds up and the end down, to cells wholly inside the span. With cells of 16,
      // [10, 50) uses cells 1 and 2 and leaves [10, 16) and [48, 50).
      int64_t i1 = b == blockLen ? (blockLen + cell - 1) / cell : b / cell;
      if (i0 >= i1) {
        next[nextCount][0] = a;
        next[nextCount][1] = b;
        ++nextCount;
        continue;
      }
      const Column<T> *cells;
      if constexpr (cell == kCoarseCell)
        cells = CoarseOf(block).cells;
      else
        cells = FineOf(block).cells;
      T low = result.min, high = result.max;
      for (int64_t i = i0; i < i1; ++i) {
        low = cells[i].min < low ? cells[i].min : low;
        high = cells[i].max > high ? cells[i].max : high;
      }
      result = {low, high};
      next[nextCount][0] = a;
      next[nextCount][1] = i0 * cell;
      ++nextCount;
      // At the block's end i1 was rounded up and can pass b; the minimum makes that remainder
      // empty.
      next[nextCount][0] = std::min(i1 * cell, b);
      next[nextCount][1] = b;
      ++nextCount;
    }
    // A level leaves at most one remainder at each end of the original span.
    spanCount = 0;
    for (int s = 0; s < nextCount; ++s)
      if (next[s][0] < next[s][1]) {
        spans[spanCount][0] = next[s][0];
        spans[spanCount][1] = next[s][1];
        ++spanCount;
      }
  };
  level(std::integral_constant<int64_t, kCoarseCell>{});
  level(std::integral_constant<int64_t, kFineCell>{});
  for (int s = 0; s < spanCount; ++s) {
    int64_t count = 0;
    const T *values = Samples(block, &count);
    // The source may deliver fewer samples than its length promised, so both ends are held to what
    // was read.
    Widen(result, Reduce(values, std::min(spans[s][0], count), std::min(spans[s][1], count)));
  }
  return result;
}

// Parts outside the recording are cut off, and a range with nothing left gives the empty column.
template <class T>
Column<T> ColumnCache<T>::Range(int64_t first, int64_t end) {
  first = std::max<int64_t>(first, 0);
  end = std::min(end, m_length);
  Column<T> result = EmptyColumn<T>();
  while (first < end) {
    int64_t block = first / kBlockSamples;
    int64_t blockStart = block * kBlockSamples;
    int64_t stop = std::min(end, blockStart + kBlockSamples);
    Widen(result, InBlock(block, first - blockStart, stop - blockStart));
    first = stop;
  }
  return result;
}

template <class T>
template <class Bound>
void ColumnCache<T>::RawColumns(Bound bound, int count, Column<T> *out) {
  // Each bound is asked once, as the end of one column and the start of the next, so neighbours
  // neither overlap nor leave a gap.
  int64_t a = bound(0);
  for (int p = 0; p < count; ++p) {
    int64_t b = bound(p + 1);
    int64_t first = std::max<int64_t>(a, 0), end = std::min(b, m_length);
    Column<T> c = EmptyColumn<T>();
    while (first < end) {
      int64_t block = first / kBlockSamples, blockStart = block * kBlockSamples;
      int64_t n = 0;
      const T *values = Samples(block, &n);
      int64_t stop = std::min(end, blockStart + kBlockSamples);
      Widen(c, Reduce(values, std::min(first - blockStart, n), std::min(stop - blockStart, n)));
      first = stop;
    }
    out[p] = c;
    a = b;
  }
}

template <class T>
void ColumnCache<T>::Columns(const PixelGrid &grid, int count, Column<T> *out) {
  if (count <= 0) return;
  // The same test as in ChooseGrid, so a grid it left unrounded is read from samples.
  if (grid.num <= kRawLimit * grid.den) {
    RawColumns([&grid](int64_t p) { return grid.First(p); }, count, out);
    return;
  }
  int64_t a = grid.First(0);
  for (int p = 0; p < count; ++p) {
    int64_t b = grid.First(p + 1);
    out[p] = Range(a, b);
    a = b;
  }
}

// Column p covers bounds[p] up to bounds[p + 1], so bounds must hold count + 1 entries. Pass
// stepped when the bounds follow cells; the result is built from summaries then.
template <class T>
void ColumnCache<T>::Columns(const int64_t *bounds, int count, bool stepped, Column<T> *out) {
  if (count <= 0) return;
  if (!stepped) {
    RawColumns([bounds](int64_t p) { return bounds[p]; }, count, out);
    return;
  }
  for (int p = 0; p < count; ++p) out[p] = Range(bounds[p], bounds[p + 1]);
}

// The templates are defined here, out of sight of other sources, so each sample type in use must
// be instantiated here to link.
template class ColumnCache<int16_t>;
template class ColumnCache<float>;

}  // namespace TraceView

/*
 * Answers what range of values a channel takes over each column of a view, by widening over
 * summaries kept at several cell sizes. A block's samples are reduced to fine, coarse and mid
 * cells and to a tree of whole-block ranges; a query goes from the largest cells down and lists
 * the blocks it lacked. DocumentSummaries shares one set per document data, gets a few missing
 * blocks on the calling thread and queues more to workers, which also prepare nearby blocks ahead.
 * In a channel, m_read guards the source and the sample buffer, m_lock the tables; where both are
 * held, m_read is taken first.
 */
#include "extensions/traceview/summaries.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>

#include "data/blocks/blockdata.h"

namespace TraceView {

namespace {

constexpr int64_t kFinePerBlock = kBlockSamples / kFineCell;
constexpr int64_t kCoarsePerBlock = kBlockSamples / kCoarseCell;
constexpr int64_t kMidPerBlock = kBlockSamples / kMidCell;

// Rounds up for a >= 0 and b > 0: CeilDiv(9, 4) is 12 / 4 = 3, CeilDiv(8, 4) is 11 / 4 = 2.
int64_t CeilDiv(int64_t a, int64_t b) { return (a + b - 1) / b; }

// Drops a repeat only right after its twin, as when neighbouring columns lack the same block;
// DocumentSummaries::Columns sorts the sample blocks and removes the rest.
template <class T>
void Add(std::vector<T> &list, T v) {
  if (list.empty() || list.back() != v) list.push_back(v);
}

}  // namespace

// One query's pass over the summaries, under m_lock.
template <class T>
struct ChannelSummary<T>::Query {
  ChannelSummary &s;
  Missing *missing;
  bool exact = true;
  Column<T> out = EmptyColumn<T>();

  // Whole cells of one of a block's levels over [lo, hi) (samples of the channel), the rest
  // from the level below.
  void Cells(int64_t block, int64_t lo, int64_t hi, int64_t cell) {
    if (lo >= hi) return;
    const int64_t blockStart = block * kBlockSamples;
    const int64_t blockEnd = std::min(s.m_length, blockStart + kBlockSamples);
    if (cell == kFineCell) {
      const int32_t slot = s.m_fineSlot[size_t(block)];
      if (slot < 0) {
        // Summarised, but its finest cells were let go: the cells above hold them.
        exact = false;
        Add(missing->samples, block);
        // Widened to whole coarse cells, the span leaves no rest for the fine level; without the
        // rounding the two levels would call each other without end. With coarse cells of 64
        // samples, [70, 100) becomes [64, 128).
        Cells(block, lo - (lo - blockStart) % kCoarseCell,
              std::min(blockEnd, CeilDiv(hi - blockStart, kCoarseCell) * kCoarseCell + blockStart),
              kCoarseCell);
        return;
      }
      const Column<T> *cells = s.m_fine.data() + size_t(slot) * kFinePerBlock;
      // A bound inside a fine cell takes in the whole cell, so a column can reach up to kFineCell
      // - 1 samples past it. This still counts as exact.
      for (int64_t i = (lo - blockStart) / kFineCell, e = CeilDiv(hi - blockStart, kFineCell); i < e; ++i)
        Widen(out, cells[i]);
      return;
    }
    const Column<T> *cells = cell == kCoarseCell
                                 ? s.m_coarse.data() + size_t(block) * kCoarsePerBlock
                                 : s.m_mid.data() + size_t(block) * kMidPerBlock;
    const int64_t below = cell / kLevelFactor;
    // Cells wholly inside the span: with cells of 64, [70, 300) takes cells 2 and 3, that is [128,
    // 256), and leaves [70, 128) and [256, 300) to the level below.
    const int64_t i0 = CeilDiv(lo - blockStart, cell);
    // At the block's end the last cell may be cut short by the end of the channel. It holds no
    // sample past hi, so it counts as whole.
    const int64_t i1 = hi == blockEnd ? CeilDiv(blockEnd - blockStart, cell) : (hi - blockStart) / cell;
    if (i0 >= i1) {
      Cells(block, lo, hi, below);
      return;
    }
    Cells(block, lo, blockStart + i0 * cell, below);
    for (int64_t i = i0; i < i1; ++i) Widen(out, cells[i]);
    Cells(block, std::min(hi, blockStart + i1 * cell), hi, below);
  }

  // [lo, hi) inside one block.
  void InBlock(int64_t block, int64_t lo, int64_t hi) {
    if (lo >= hi) return;
    if (!s.m_summarised[size_t(block)]) {
      exact = false;
      Add(missing->samples, block);
      // The range of the whole block stands in until its samples are read; it may be wider than
      // the part asked for.
      if (s.m_blockKnown[0][size_t(block)]) Widen(out, s.m_blockLevels[0][size_t(block)]);
      return;
    }
    Cells(block, lo, hi, kMidCell);
  }

  // Whole blocks [b0, b1) from the block levels, level k and below.
  void Blocks(int64_t b0, int64_t b1, size_t k) {
    if (b0 >= b1) return;
    if (k == 0) {
      for (int64_t b = b0; b < b1; ++b) {
        if (s.m_blockKnown[0][size_t(b)]) {
          Widen(out, s.m_blockLevels[0][size_t(b)]);
        } else {
          exact = false;
          Add(missing->ranges, b);
        }
      }
      return;
    }
    int64_t span = 1;
    for (size_t i = 0; i < k; ++i) span *= kLevelFactor;
    const int64_t i0 = CeilDiv(b0, span);
    // The last entry of a level may cover fewer blocks than span, and is whole when b1 is the
    // channel's end. With a factor of 4 and 10 blocks, Blocks(3, 10, 1) takes entries 1 and 2
    // (blocks 4 to 9) and gets block 3 from level 0.
    const int64_t i1 = b1 == s.m_blocks ? CeilDiv(b1, span) : b1 / span;
    if (i0 >= i1) {
      Blocks(b0, b1, k - 1);
      return;
    }
    Blocks(b0, i0 * span, k - 1);
    for (int64_t i = i0; i < i1; ++i) {
      if (s.m_blockKnown[k][size_t(i)])
        Widen(out, s.m_blockLevels[k][size_t(i)]);
      else
        Blocks(i * span, std::min(b1, (i + 1) * span), k - 1);
    }
    Blocks(std::min(b1, i1 * span), b1, k - 1);
  }

  // Splits a column into a part of its first block, whole blocks, and a part of its last. Counted
  // in blocks, [0.5, 3.25) gives b0 = 1 and b1 = 3: InBlock for blocks 0 and 3, Blocks(1, 3)
  // between. Bounds are clamped to the channel, and an empty span leaves out as it is.
  void Span(int64_t a, int64_t b) {
    a = std::max<int64_t>(a, 0);
    b = std::min(b, s.m_length);
    if (a >= b) return;
    const int64_t first = a / kBlockSamples, last = (b - 1) / kBlockSamples;
    const int64_t b0 = a % kBlockSamples ? first + 1 : first;
    const int64_t b1 = b == s.m_length || b % kBlockSamples == 0 ? last + 1 : last;
    if (b0 > last || b1 <= first || b0 >= b1) {
      // No whole block: at most two parts of blocks.
      const int64_t split = std::min(b, (first + 1) * kBlockSamples);
      InBlock(first, a, split);
      if (split < b) InBlock(last, split, b);
      return;
    }
    if (b0 > first) InBlock(first, a, b0 * kBlockSamples);
    Blocks(b0, b1, s.m_blockLevels.size() - 1);
    if (b1 <= last) InBlock(last, b1 * kBlockSamples, b);
  }
};

template <class T>
ChannelSummary<T>::ChannelSummary(std::unique_ptr<ChannelSource<T>> source)
    : m_source(std::move(source)), m_buffer(new T[kBlockSamples]) {
  Layout();
}

template <class T>
void ChannelSummary<T>::Layout() {
  // Runs from the constructor and from Grow. resize leaves existing entries alone, so a grown
  // channel keeps its summaries and just the new blocks start out empty, unknown and without a
  // slot.
  m_length = std::max<int64_t>(0, m_source->Length());
  m_blocks = CeilDiv(m_length, kBlockSamples);
  const size_t n = size_t(m_blocks);
  m_summarised.resize(n, 0);
  m_fineSlot.resize(n, -1);
  m_queued.resize(n, 0);
  m_keepLoaded.resize(n, 0);
  m_coarse.resize(n * kCoarsePerBlock, EmptyColumn<T>());
  m_mid.resize(n * kMidPerBlock, EmptyColumn<T>());
  const size_t slots = size_t(std::min<int64_t>(kFineBlocks, std::max<int64_t>(m_blocks, 1)));
  if (m_slotBlock.size() < slots) {
    m_slotBlock.resize(slots, -1);
    m_fine.resize(slots * kFinePerBlock, EmptyColumn<T>());
  }
  // Levels are added until one entry covers everything: with a factor of 4, 20 blocks need 20, 5,
  // 2 and 1 entries, so four levels.
  size_t levels = 1;
  for (int64_t count = std::max<int64_t>(m_blocks, 1); count > 1; count = CeilDiv(count, kLevelFactor))
    ++levels;
  m_blockLevels.resize(std::max(levels, m_blockLevels.size()));
  m_blockKnown.resize(m_blockLevels.size());
  int64_t count = m_blocks;
  for (size_t k = 0; k < m_blockLevels.size(); ++k) {
    m_blockLevels[k].resize(size_t(count), EmptyColumn<T>());
    m_blockKnown[k].resize(size_t(count), 0);
    count = CeilDiv(count, kLevelFactor);
  }
}

template <class T>
size_t ChannelSummary<T>::BytesHeld() const {
  size_t bytes = (m_coarse.size() + m_mid.size() + m_fine.size()) * sizeof(Column<T>) +
                 m_summarised.size() * (2 + sizeof(int32_t)) + m_slotBlock.size() * 8 +
                 kBlockSamples * sizeof(T);
  for (size_t k = 0; k < m_blockLevels.size(); ++k)
    bytes += m_blockLevels[k].size() * (sizeof(Column<T>) + 1);
  return bytes;
}

// Rebuilds the entry above block at each level from all its children instead of widening it, since
// Forget can also take a range away. An entry is known only when all children that exist are
// known. The caller holds m_lock.
template <class T>
void ChannelSummary<T>::Propagate(int64_t block) {
  int64_t index = block;
  for (size_t k = 1; k < m_blockLevels.size(); ++k) {
    index /= kLevelFactor;
    const std::vector<Column<T>> &below = m_blockLevels[k - 1];
    const std::vector<uint8_t> &known = m_blockKnown[k - 1];
    Column<T> c = EmptyColumn<T>();
    bool all = true;
    for (int64_t i = index * kLevelFactor, e = std::min<int64_t>(int64_t(below.size()), i + kLevelFactor);
         i < e; ++i) {
      all = all && known[size_t(i)];
      Widen(c, below[size_t(i)]);
    }
    m_blockLevels[k][size_t(index)] = c;
    m_blockKnown[k][size_t(index)] = all;
  }
}

template <class T>
void ChannelSummary<T>::SetBlockRange(int64_t block, const Column<T> &range) {
  m_blockLevels[0][size_t(block)] = range;
  m_blockKnown[0][size_t(block)] = 1;
  Propagate(block);
}

// The coarse and mid cells stay in place, but they are not used while m_summarised is 0, and
// Summarise rewrites them before setting it. The slot is released on both sides, since m_slotBlock
// and m_fineSlot must point at each other.
template <class T>
void ChannelSummary<T>::Forget(int64_t block) {
  m_summarised[size_t(block)] = 0;
  m_blockLevels[0][size_t(block)] = EmptyColumn<T>();
  m_blockKnown[0][size_t(block)] = 0;
  const int32_t slot = m_fineSlot[size_t(block)];
  if (slot >= 0) m_slotBlock[size_t(slot)] = -1;
  m_fineSlot[size_t(block)] = -1;
  Propagate(block);
}

// Column p covers [bounds[p], bounds[p + 1]), so bounds holds count + 1 values. One lock over the
// whole call shows all columns the same state. No samples are read; the caller gets what was
// lacking in missing.
template <class T>
bool ChannelSummary<T>::Columns(const int64_t *bounds, int count, Column<T> *out, Missing *missing) {
  std::lock_guard<std::mutex> lock(m_lock);
  Query q{*this, missing};
  for (int p = 0; p < count; ++p) {
    q.out = EmptyColumn<T>();
    q.Span(bounds[p], bounds[p + 1]);
    out[p] = q.out;
  }
  return q.exact;
}

// False means that the source has no range for the block and its samples have to be read; a block
// outside the channel gives true, there being nothing to get. The source is asked under m_read
// alone, so queries go on meanwhile.
template <class T>
bool ChannelSummary<T>::FetchRange(int64_t block) {
  Column<T> range;
  bool kept;
  {
    std::lock_guard<std::mutex> read(m_read);
    if (block < 0 || block >= m_blocks) return true;
    kept = m_source->StoredRange(block, &range);
  }
  if (!kept) return false;
  std::lock_guard<std::mutex> lock(m_lock);
  if (!m_blockKnown[0][size_t(block)]) SetBlockRange(block, range);
  return true;
}

// m_read is held to the end because m_buffer is shared by all reads of the channel. m_lock is
// taken just to look at the tables before the read and to fill them after it, so a slow read does
// not hold up queries.
template <class T>
void ChannelSummary<T>::Summarise(int64_t block, bool fine) {
  std::lock_guard<std::mutex> read(m_read);
  bool keep, done;
  {
    std::lock_guard<std::mutex> lock(m_lock);
    if (block < 0 || block >= m_blocks) return;
    m_queued[size_t(block)] = 0;
    keep = m_keepLoaded[size_t(block)] != 0;
    m_keepLoaded[size_t(block)] = 0;
    // A block can have two tasks, as when a want overtakes work ahead. The second finds it done
    // and returns, unless its samples are still to be kept loaded.
    done = m_summarised[size_t(block)] && (!fine || m_fineSlot[size_t(block)] >= 0);
  }
  if (done && !keep) return;
  int64_t n;
  {
    // Summarised, the samples are not wanted again, unless read ahead: the data lets go of
    // those it loaded.
    std::optional<ZELData::ReadOnce> once;
    if (!keep) once.emplace();
    n = std::clamp<int64_t>(m_source->ReadBlock(block, m_buffer.get()), 0, kBlockSamples);
  }
  m_samplesRead += n;
  if (keep) m_samplesKept += n;
  if (done) return;
  Column<T> cells[kFinePerBlock];
  // Cells past the samples read get the empty span [n, n). With cells of 16 and n = 40, cell 2
  // takes [32, 40) and cell 3 [40, 40).
  for (int64_t i = 0; i < kFinePerBlock; ++i)
    cells[i] = Reduce(m_buffer.get(), std::min(i * kFineCell, n), std::min((i + 1) * kFineCell, n));
  std::lock_guard<std::mutex> lock(m_lock);
  if (fine) {
    int32_t slot = m_fineSlot[size_t(block)];
    if (slot < 0) {
      // The next slot in turn whose block is not kept, else the next in turn.
      const size_t slots = m_slotBlock.size();
      // With 4 slots and m_nextSlot 2, slots 2, 3, 0 and 1 are tried. If 2 and 3 hold blocks of
      // the KeepFine span and 0 does not, 0 is taken and the next search starts at 1. If all are
      // kept, 2 is reused. The block that loses its slot stays summarised in its larger cells.
      size_t pick = m_nextSlot;
      for (size_t i = 0; i < slots; ++i) {
        const int64_t held = m_slotBlock[(m_nextSlot + i) % slots];
        if (held < m_keepFrom || held >= m_keepTo) {
          pick = (m_nextSlot + i) % slots;
          break;
        }
      }
      slot = int32_t(pick);
      m_nextSlot = (pick + 1) % slots;
      if (m_slotBlock[size_t(slot)] >= 0) m_fineSlot[size_t(m_slotBlock[size_t(slot)])] = -1;
      m_slotBlock[size_t(slot)] = block;
      m_fineSlot[size_t(block)] = slot;
    }
    std::copy(cells, cells + kFinePerBlock, m_fine.data() + size_t(slot) * kFinePerBlock);
  }
  // The block was read again just for its fine cells; its larger cells and its range are already
  // there.
  if (m_summarised[size_t(block)]) return;
  Column<T> whole = EmptyColumn<T>();
  for (int64_t i = 0; i < kMidPerBlock; ++i) {
    Column<T> mid = EmptyColumn<T>();
    for (int64_t j = 0; j < kLevelFactor; ++j) {
      // c counts the block's coarse cells: with a factor of 4, i = 1 and j = 2 give coarse cell 6,
      // made of fine cells 24 to 27. This needs each cell size to be kLevelFactor times the one
      // below.
      const int64_t c = i * kLevelFactor + j;
      Column<T> coarse = EmptyColumn<T>();
      for (int64_t f = 0; f < kLevelFactor; ++f) Widen(coarse, cells[c * kLevelFactor + f]);
      m_coarse[size_t(block * kCoarsePerBlock + c)] = coarse;
      Widen(mid, coarse);
    }
    m_mid[size_t(block * kMidPerBlock + i)] = mid;
    Widen(whole, mid);
  }
  m_summarised[size_t(block)] = 1;
  SetBlockRange(block, whole);
}

// Rounds outward to blocks: from 1.5 to 3.2 blocks keeps blocks 1, 2 and 3. It loads and frees
// nothing, but steers which slot Summarise gives up.
template <class T>
void ChannelSummary<T>::KeepFine(int64_t from, int64_t to) {
  std::lock_guard<std::mutex> lock(m_lock);
  m_keepFrom = std::max<int64_t>(from, 0) / kBlockSamples;
  m_keepTo = CeilDiv(std::max<int64_t>(to, 0), kBlockSamples);
}

// Appends to out in ascending order. With fine, a summarised block without a slot counts too, as
// after its slot went to another block or after Load.
template <class T>
void ChannelSummary<T>::Unsummarised(int64_t from, int64_t to, bool fine,
                                     std::vector<int64_t> *out) {
  std::lock_guard<std::mutex> lock(m_lock);
  const int64_t b1 = std::min(m_blocks, CeilDiv(std::max<int64_t>(to, 0), kBlockSamples));
  for (int64_t b = std::max<int64_t>(from, 0) / kBlockSamples; b < b1; ++b)
    if (!m_summarised[size_t(b)] || (fine && m_fineSlot[size_t(b)] < 0)) out->push_back(b);
}

template <class T>
void ChannelSummary<T>::Grow(std::unique_ptr<ChannelSource<T>> source) {
  std::lock_guard<std::mutex> read(m_read);
  std::lock_guard<std::mutex> lock(m_lock);
  const int64_t oldLength = m_length;
  m_source = std::move(source);
  if (std::max<int64_t>(0, m_source->Length()) <= oldLength) return;
  Layout();
  // The block that held the old end has more samples now.
  if (oldLength % kBlockSamples) Forget(oldLength / kBlockSamples);
  // Entries over the old end were known from fewer blocks. Rebuilding them makes them unknown
  // until the new blocks are in, and also fills the levels that Layout may have added on top.
  for (int64_t b = oldLength / kBlockSamples; b < m_blocks; ++b) Propagate(b);
}

// Carries out one queued task. kAheadRead drops what it reads: its use is that, without ReadOnce,
// the data keeps the samples loaded. kRange goes on to Summarise when the data has no range.
// kAhead alone makes no fine cells and so takes no slot.
template <class T>
void ChannelSummary<T>::Complete(int64_t block, BlockWork work) {
  if (work == BlockWork::kAheadRead) {
    std::lock_guard<std::mutex> read(m_read);
    {
      std::lock_guard<std::mutex> lock(m_lock);
      if (block < 0 || block >= m_blocks) return;
      m_queued[size_t(block)] = 0;
    }
    const int64_t n =
        std::clamp<int64_t>(m_source->ReadBlock(block, m_buffer.get()), 0, kBlockSamples);
    m_samplesRead += n;
    m_samplesKept += n;
    return;
  }
  if (work == BlockWork::kRange && FetchRange(block)) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (block >= 0 && block < m_blocks) m_queued[size_t(block)] = 0;
    return;
  }
  Summarise(block, work != BlockWork::kAhead);
}

// True tells the caller to post a task. m_queued is 0 for none, 1 for work ahead and 2 for a want,
// so a want passes over queued work ahead and gets a task of its own, while equal or lesser work
// is refused. A refused kAheadRead leaves a mark in m_keepLoaded, so that Summarise reads the
// block without ReadOnce.
template <class T>
bool ChannelSummary<T>::Queue(int64_t block, BlockWork work) {
  std::lock_guard<std::mutex> lock(m_lock);
  if (block < 0 || block >= m_blocks) return false;
  const uint8_t level = IsAhead(work) ? 1 : 2;
  if (m_queued[size_t(block)] >= level) {
    if (work == BlockWork::kAheadRead) m_keepLoaded[size_t(block)] = 1;
    return false;
  }
  m_queued[size_t(block)] = level;
  return true;
}

namespace {

template <class V>
void Put(std::string *out, const V &v) {
  out->append(reinterpret_cast<const char *>(&v), sizeof v);
}

// On failure at and v stay untouched. memcpy is needed because at may not be aligned for V: the
// single kind byte that Save writes first shifts what follows.
template <class V>
bool Take(const char *&at, const char *end, V *v, size_t count = 1) {
  const size_t n = sizeof(V) * count;
  if (size_t(end - at) < n) return false;
  std::memcpy(v, at, n);
  at += n;
  return true;
}

}  // namespace

// The kind byte is 2 for int16_t and 4 | 0x80 = 0x84 for float. Fine cells are not written, nor
// are ranges known without samples; the block levels are left out because Load works them out from
// the mid cells.
template <class T>
void ChannelSummary<T>::Save(std::string *out) {
  std::lock_guard<std::mutex> lock(m_lock);
  Put(out, uint8_t(sizeof(T) | (std::is_floating_point_v<T> ? 0x80 : 0)));
  Put(out, m_length);
  uint32_t count = 0;
  for (uint8_t done : m_summarised) count += done ? 1 : 0;
  Put(out, count);
  for (int64_t b = 0; b < m_blocks; ++b) {
    if (!m_summarised[size_t(b)]) continue;
    Put(out, uint32_t(b));
    out->append(reinterpret_cast<const char *>(m_coarse.data() + size_t(b * kCoarsePerBlock)),
                sizeof(Column<T>) * kCoarsePerBlock);
    out->append(reinterpret_cast<const char *>(m_mid.data() + size_t(b * kMidPerBlock)),
                sizeof(Column<T>) * kMidPerBlock);
  }
}

// Moves at past this channel's part, so that the next channel reads on from there. Without apply
// it makes the same checks but stores nothing. Block numbers must ascend, as Save writes them,
// which rules out duplicates.
template <class T>
bool ChannelSummary<T>::Load(const char *&at, const char *end, bool apply) {
  uint8_t kind = 0;
  int64_t length = 0;
  uint32_t count = 0;
  if (!Take(at, end, &kind) || kind != uint8_t(sizeof(T) | (std::is_floating_point_v<T> ? 0x80 : 0)) ||
      !Take(at, end, &length) || length != m_length || !Take(at, end, &count) ||
      int64_t(count) > m_blocks)
    return false;
  std::lock_guard<std::mutex> lock(m_lock);
  int64_t last = -1;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t block = 0;
    if (!Take(at, end, &block) || int64_t(block) <= last || int64_t(block) >= m_blocks) return false;
    last = block;
    Column<T> *coarse = m_coarse.data() + size_t(block * kCoarsePerBlock);
    Column<T> *mid = m_mid.data() + size_t(block * kMidPerBlock);
    if (!apply) {
      const size_t n = sizeof(Column<T>) * (kCoarsePerBlock + kMidPerBlock);
      if (size_t(end - at) < n) return false;
      at += n;
      continue;
    }
    if (!Take(at, end, coarse, kCoarsePerBlock) || !Take(at, end, mid, kMidPerBlock)) return false;
    Column<T> whole = EmptyColumn<T>();
    for (int64_t m = 0; m < kMidPerBlock; ++m) Widen(whole, mid[m]);
    // The block still has no fine slot, so a query that needs fine cells answers from the coarse
    // ones, reports itself inexact and asks for the samples.
    m_summarised[size_t(block)] = 1;
    SetBlockRange(int64_t(block), whole);
  }
  return true;
}

template class ChannelSummary<int16_t>;
template class ChannelSummary<float>;

// ---- DocumentSummaries

namespace {

std::mutex g_registryLock;
// Weak pointers, so that the registry keeps no summaries alive; For erases the expired entries on
// each call.
std::map<IRecordData *, std::weak_ptr<DocumentSummaries>> g_registry;

}  // namespace

// The lock is held through construction, so two callers with the same data and layout share one
// object. If the layout does not match, a new object takes the entry and the old one lives on with
// its holders. key matters just for a new object.
std::shared_ptr<DocumentSummaries> DocumentSummaries::For(IRecordData *data,
                                                          const RecordLayout &layout,
                                                          const SummaryKey *key) {
  std::lock_guard<std::mutex> lock(g_registryLock);
  for (auto it = g_registry.begin(); it != g_registry.end();)
    it = it->second.expired() ? g_registry.erase(it) : std::next(it);
  if (auto it = g_registry.find(data); it != g_registry.end())
    if (auto shared = it->second.lock(); shared && shared->Matches(data, layout)) {
      shared->Grow(data, layout);
      return shared;
    }
  auto made = std::make_shared<DocumentSummaries>(data, layout, key);
  g_registry[data] = made;
  return made;
}

DocumentSummaries::DocumentSummaries(IRecordData *data, const RecordLayout &layout,
                                     const SummaryKey *key)
    : m_data(data) {
  for (size_t r = 0; r < layout.Records(); ++r) {
    m_blockStarts.push_back(layout.BlockStart(r));
    m_lengths.push_back(layout.Length(r));
  }
  LONG count = 0;
  if (data) data->GetNumChannels(0, &count);
  for (LONG c = 0; c < count; ++c) {
    Channel ch;
    // Exactly one of ch.shorts and ch.floats is set. The other methods test ch.shorts and
    // otherwise use ch.floats without a check.
    auto shorts = std::make_unique<RecordsChannelSource<int16_t>>(data, layout, DWORD(c));
    if (shorts->Readable())
      ch.shorts = std::make_unique<ChannelSummary<int16_t>>(std::move(shorts));
    else
      ch.floats = std::make_unique<ChannelSummary<float>>(
          std::make_unique<RecordsChannelSource<float>>(data, layout, DWORD(c)));
    m_channels.push_back(std::move(ch));
  }
  m_ahead.assign(m_channels.size(), AheadSpans{});
  if (key && !m_channels.empty()) {
    m_key = *key;
    m_persist = true;
    std::string body;
    // Loaded before the workers start, so no task can run on a half-loaded channel.
    m_fromCache = ReadSummaryCache(m_key, &body) && Load(body);
  }
  // Half the hardware threads, but not more than the channels, since a channel has one worker at a
  // time. With 8 threads and 3 channels that is at most 3. hardware_concurrency may return 0,
  // which becomes 1.
  const size_t workers = std::clamp<size_t>(std::thread::hardware_concurrency() / 2, 1,
                                            std::clamp<size_t>(m_channels.size(), 1, kMaxWorkers));
  // Sized before the first worker starts and not resized later, since Work keeps a pointer into it
  // while the lock is released.
  m_queues.resize(m_channels.size());
  for (size_t w = 0; w < workers; ++w) m_workers.emplace_back([this] { Work(); });
}

DocumentSummaries::~DocumentSummaries() {
  {
    // Set under the lock, so a worker between its test of m_stop and its wait cannot miss the
    // wake-up. Each worker finishes its present task; tasks still queued are dropped.
    std::lock_guard<std::mutex> lock(m_queueLock);
    m_stop = true;
  }
  m_wake.notify_all();
  for (std::thread &w : m_workers) w.join();
  // Kept for the next time when something was made, of the file as it was when taken.
  SummaryKey now;
  if (m_persist && SamplesRead() > 0 && SummaryKeyOf(m_key.path, &now) && now == m_key)
    WriteSummaryCache(m_key, Save());
}

namespace {
struct CacheLayout {
  uint32_t blockSamples, coarseCell, midCell, channels;
};
}  // namespace

std::string DocumentSummaries::Save() {
  std::string body;
  Put(&body, CacheLayout{uint32_t(kBlockSamples), uint32_t(kCoarseCell), uint32_t(kMidCell),
                         uint32_t(m_channels.size())});
  for (Channel &ch : m_channels) ch.shorts ? ch.shorts->Save(&body) : ch.floats->Save(&body);
  return body;
}

// All or nothing: every channel is checked before any is taken.
bool DocumentSummaries::Load(const std::string &body) {
  // The first pass walks the body to its last byte without storing, the second stores. Bytes left
  // over make it fail as well.
  for (bool apply : {false, true}) {
    const char *at = body.data(), *end = at + body.size();
    CacheLayout layout;
    if (!Take(at, end, &layout) || layout.blockSamples != kBlockSamples ||
        layout.coarseCell != kCoarseCell || layout.midCell != kMidCell ||
        layout.channels != m_channels.size())
      return false;
    for (Channel &ch : m_channels)
      if (!(ch.shorts ? ch.shorts->Load(at, end, apply) : ch.floats->Load(at, end, apply)))
        return false;
    if (at != end) return false;
  }
  return true;
}

// The same records, each as long as before or longer, the last only.
bool DocumentSummaries::Matches(IRecordData *data, const RecordLayout &layout) const {
  if (data != m_data || layout.Records() != m_blockStarts.size()) return false;
  LONG count = 0;
  if (data) data->GetNumChannels(0, &count);
  if (size_t(count) != m_channels.size()) return false;
  for (size_t r = 0; r < layout.Records(); ++r) {
    if (layout.BlockStart(r) != m_blockStarts[r]) return false;
    const bool last = r + 1 == layout.Records();
    // If the records had 100 and 50 ticks, 100 and 80 match, but 120 and 50 or 100 and 40 do not.
    if (last ? layout.Length(r) < m_lengths[r] : layout.Length(r) != m_lengths[r]) return false;
  }
  return true;
}

// For calls this after Matches, so the last record can only be as long as before or longer. Each
// channel stays with shorts or floats as first chosen.
void DocumentSummaries::Grow(IRecordData *data, const RecordLayout &layout) {
  if (layout.Records() == 0 || layout.Length(layout.Records() - 1) == m_lengths.back()) return;
  m_persist = false;  // no longer the file's data
  m_lengths.back() = layout.Length(layout.Records() - 1);
  for (size_t c = 0; c < m_channels.size(); ++c) {
    Channel &ch = m_channels[c];
    if (ch.shorts)
      ch.shorts->Grow(std::make_unique<RecordsChannelSource<int16_t>>(data, layout, DWORD(c)));
    else
      ch.floats->Grow(std::make_unique<RecordsChannelSource<float>>(data, layout, DWORD(c)));
  }
}

// True means that out is exact. Otherwise it holds the best ranges at hand, and m_generation rises
// as the workers finish wanted tasks. A channel without a summary gives true and leaves out
// untouched.
template <class T>
bool DocumentSummaries::Columns(int channel, const int64_t *bounds, int count, Column<T> *out) {
  ChannelSummary<T> *summary;
  if constexpr (std::is_same_v<T, int16_t>)
    summary = Shorts(channel);
  else
    summary = Floats(channel);
  if (!summary) return true;
  Queried();
  std::vector<Task> wanted, ahead;
  // A single column (a value under the pointer) is no span shown.
  if (count > 1) Ahead(channel, summary, bounds[0], bounds[count], count, &ahead);
  typename ChannelSummary<T>::Missing missing;  // of this call: channels ask at once
  if (summary->Columns(bounds, count, out, &missing)) {
    Post(channel, wanted, ahead);
    return true;
  }
  // Ranges the data keeps first: they need no samples. Many are left to the workers.
  bool again = false;
  if (int64_t(missing.ranges.size()) <= kSyncRanges) {
    for (int64_t b : missing.ranges) {
      if (summary->FetchRange(b))
        again = true;
      else
        Add(missing.samples, b);
    }
  } else {
    for (int64_t b : missing.ranges)
      if (summary->Queue(b, BlockWork::kRange)) wanted.push_back({channel, b, BlockWork::kRange});
  }
  // Add drops direct repeats only, and blocks without a stored range were appended out of order.
  // 7, 2, 7 becomes 2, 7, so the limit below counts each block once.
  std::sort(missing.samples.begin(), missing.samples.end());
  missing.samples.erase(std::unique(missing.samples.begin(), missing.samples.end()),
                        missing.samples.end());
  if (int64_t(missing.samples.size()) <= kSyncBlocks) {
    for (int64_t b : missing.samples) summary->Summarise(b);
    again = again || !missing.samples.empty();
    missing.samples.clear();
  }
  for (int64_t b : missing.samples)
    if (summary->Queue(b, BlockWork::kSummary)) wanted.push_back({channel, b, BlockWork::kSummary});
  Post(channel, wanted, ahead);
  if (!again) return false;
  // The second query uses what was just fetched. Its own list is dropped, since blocks not fetched
  // here went through Queue above.
  typename ChannelSummary<T>::Missing rest;
  return summary->Columns(bounds, count, out, &rest);
}

// A span not shown before: the blocks its step in needs are summarised ahead, from the middle out.
template <class T>
void DocumentSummaries::Ahead(int channel, ChannelSummary<T> *summary, int64_t lo, int64_t hi,
                              int count, std::vector<Task> *tasks) {
  AheadSpans &shown = m_ahead[size_t(channel)];
  // The middle half, where the steps in go, and a block either side for their rounding.
  const int64_t halfLo = lo + (hi - lo) / 4 - kBlockSamples;
  const int64_t halfHi = hi - (hi - lo) / 4 + kBlockSamples;
  // The step in takes cells from inside blocks only when its columns are narrower than a
  // block; of whole blocks, it needs their ranges only.
  const bool coarse = (hi - lo) < 2 * kBlockSamples * int64_t(count) &&
                      (halfLo < shown.lo || halfHi > shown.hi);
  const bool fine =
      (hi - lo) <= kFineBlocks * kBlockSamples && (lo < shown.fineLo || hi > shown.fineHi);
  const int64_t readLo = halfLo, readHi = halfHi;
  const bool read =
      (hi - lo) <= 2 * kRawLimit * count && (readLo < shown.readLo || readHi > shown.readHi);
  if (coarse || fine) {
    if (coarse) shown.lo = halfLo, shown.hi = halfHi;
    if (fine) {
      shown.fineLo = lo, shown.fineHi = hi;
      summary->KeepFine(lo, hi);
    }
    std::vector<int64_t> blocks;
    if (fine)
      summary->Unsummarised(lo, hi, true, &blocks);
    else
      summary->Unsummarised(halfLo, halfHi, false, &blocks);
    const int64_t middle = (lo + hi) / 2 / kBlockSamples;
    // Around middle block 5, blocks 3 to 7 come out as 5, 4, 6, 3, 7; the stable sort keeps the
    // lower of two equally distant blocks first.
    std::stable_sort(blocks.begin(), blocks.end(), [&](int64_t a, int64_t b) {
      return std::llabs(a - middle) < std::llabs(b - middle);
    });
    const BlockWork work = fine ? BlockWork::kAheadFine : BlockWork::kAhead;
    for (int64_t b : blocks)
      if (summary->Queue(b, work)) tasks->push_back({channel, b, work});
  }
  // Comes after the summaries are queued: Queue then refuses the read of such a block but marks
  // its samples to be kept, and one read serves both. The other way round, the summary ahead would
  // be refused.
  if (read) {
    shown.readLo = readLo, shown.readHi = readHi;
    QueueReads(
        channel, summary, readLo, readHi, [](int64_t) { return false; }, tasks);
  }
}

// The blocks of samples [from, to), but those skip leaves out, to be read ahead.
template <class T, class Skip>
void DocumentSummaries::QueueReads(int channel, ChannelSummary<T> *summary, int64_t from,
                                   int64_t to, Skip skip, std::vector<Task> *tasks) {
  const int64_t end = (std::min(to, summary->Length()) + kBlockSamples - 1) / kBlockSamples;
  for (int64_t b = std::max<int64_t>(from, 0) / kBlockSamples; b < end; ++b)
    if (!skip(b) && summary->Queue(b, BlockWork::kAheadRead))
      tasks->push_back({channel, b, BlockWork::kAheadRead});
}

void DocumentSummaries::ReadAround(int channel, int64_t lo, int64_t hi, int count) {
  if (channel < 0 || channel >= Channels() || count <= 1 || hi <= lo) return;
  Queried();
  if (2 * (hi - lo) > kRawLimit * count) return;  // the step out is made of summaries
  // Twice the span around the same middle: [100, 200) becomes [50, 250), cut at 0.
  const int64_t outLo = std::max<int64_t>(lo - (hi - lo) / 2, 0), outHi = hi + (hi - lo) / 2;
  AheadSpans &shown = m_ahead[size_t(channel)];
  if (outLo >= shown.readLo && outHi <= shown.readHi) return;
  // Left out: the blocks the view has just read, and those read ahead last time.
  auto done = [&](int64_t b) {
    const int64_t from = b * kBlockSamples, to = from + kBlockSamples;
    return (to > lo && from < hi) || (from >= shown.readLo && to <= shown.readHi);
  };
  const Channel &ch = m_channels[size_t(channel)];
  std::vector<Task> wanted, ahead;
  if (ch.shorts)
    QueueReads(channel, ch.shorts.get(), outLo, outHi, done, &ahead);
  else
    QueueReads(channel, ch.floats.get(), outLo, outHi, done, &ahead);
  // Set after QueueReads, because done looks at the old span through shown; set earlier, it would
  // leave out the new blocks too.
  shown.readLo = outLo, shown.readHi = outHi;
  Post(channel, wanted, ahead);
}

template bool DocumentSummaries::Columns(int, const int64_t *, int, Column<int16_t> *);
template bool DocumentSummaries::Columns(int, const int64_t *, int, Column<float> *);

void DocumentSummaries::Post(int channel, std::vector<Task> &wanted, std::vector<Task> &ahead) {
  if (wanted.empty() && ahead.empty()) return;
  {
    std::lock_guard<std::mutex> lock(m_queueLock);
    // Wants stand before work ahead in a queue, so while wanted is above 0 the front task is a
    // want. Work relies on this when it takes the front.
    ChannelQueue &queue = m_queues[size_t(channel)];
    // The newest wants go first, in order.
    queue.tasks.insert(queue.tasks.begin(), wanted.begin(), wanted.end());
    queue.tasks.insert(queue.tasks.end(), ahead.begin(), ahead.end());
    queue.wanted += int64_t(wanted.size());
    m_wanting += int64_t(wanted.size());  // before a worker can take one
  }
  // One worker at a time serves a channel.
  m_wake.notify_one();
}

// The caller holds m_queueLock. busy is tested too because a task under way has already left its
// queue.
bool DocumentSummaries::AllDone() const {
  return std::all_of(m_queues.begin(), m_queues.end(),
                     [](const ChannelQueue &q) { return q.tasks.empty() && !q.busy; });
}

void DocumentSummaries::Work() {
  std::unique_lock<std::mutex> lock(m_queueLock);
  for (;;) {
    if (m_stop) return;
    // Wanted work first, of the channel with the most; else work ahead.
    ChannelQueue *pick = nullptr;
    for (ChannelQueue &q : m_queues)
      if (!q.busy && !q.tasks.empty() && (!pick || q.wanted > pick->wanted)) pick = &q;
    if (!pick) {
      m_wake.wait(lock);
      continue;
    }
    // pick has the most wants of the free channels, so 0 means that they have just work ahead. It
    // waits for kAheadDelay after the last query: with a delay of 200 ms and 150 ms gone by, it
    // sleeps up to 50 ms more, then looks at everything anew.
    if (pick->wanted == 0) {
      const auto last = std::chrono::steady_clock::time_point(
          std::chrono::steady_clock::duration(m_lastQuery.load()));
      const auto quiet = std::chrono::steady_clock::now() - last;
      if (quiet < kAheadDelay) {
        m_wake.wait_for(lock, kAheadDelay - quiet);
        continue;
      }
    }
    const Task task = pick->tasks.front();
    pick->tasks.pop_front();
    if (!IsAhead(task.work)) --pick->wanted;
    pick->busy = true;
    // Another channel's work for another worker.
    const bool more = std::any_of(m_queues.begin(), m_queues.end(),
                                  [](const ChannelQueue &q) { return !q.busy && !q.tasks.empty(); });
    // Released during the work, so that callers can post and other workers run; busy keeps those
    // off this channel.
    lock.unlock();
    if (more) m_wake.notify_one();
    Channel &ch = m_channels[size_t(task.channel)];
    if (ch.shorts)
      ch.shorts->Complete(task.block, task.work);
    else
      ch.floats->Complete(task.block, task.work);
    // Work ahead gives no query more than it had when it asked.
    if (!IsAhead(task.work)) {
      // Raised after Complete has stored the result, so that a query made on seeing the new value
      // can find it.
      ++m_generation;
      --m_wanting;
    }
    lock.lock();
    // Tasks posted to this channel while it was busy are seen in this worker's next round, so they
    // need no further wake-up.
    pick->busy = false;
    if (AllDone()) m_idle.notify_all();
  }
}

// Waits for work ahead as well, and so also through its kAheadDelay pause.
void DocumentSummaries::Wait() {
  std::unique_lock<std::mutex> lock(m_queueLock);
  m_idle.wait(lock, [&] { return m_stop || AllDone(); });
}

size_t DocumentSummaries::BytesHeld() const {
  size_t bytes = 0;
  for (const Channel &ch : m_channels) bytes += ch.shorts ? ch.shorts->BytesHeld() : ch.floats->BytesHeld();
  return bytes;
}

// Counts reads ahead and repeated reads of a block too. The destructor writes no cache when this
// is 0, as when the loaded summaries were enough.
int64_t DocumentSummaries::SamplesRead() const {
  int64_t n = 0;
  for (const Channel &ch : m_channels) n += ch.shorts ? ch.shorts->SamplesRead() : ch.floats->SamplesRead();
  return n;
}

int64_t DocumentSummaries::SamplesKept() const {
  int64_t n = 0;
  for (const Channel &ch : m_channels)
    n += ch.shorts ? ch.shorts->SamplesKept() : ch.floats->SamplesKept();
  return n;
}

}  // namespace TraceView

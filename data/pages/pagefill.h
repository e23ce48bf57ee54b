// The samples of a page channel: the NaN markers, the addressing of its 16,000-sample blocks,
// and the running mean that adds one accepted sub-page's run of samples to a block.
#pragma once

#include <bit>
#include <cstdint>

#include "data/blocks/blockdata.h"
#include "data/blocks/enuminterfaces.h"

namespace ZELData {

// No data at this sample (a gap), kept as its bits.
inline constexpr uint64_t kGapBits = 0x7FF8600000000000ULL;
// A failed or out-of-range read: the blocks' no-value marker (the unset f32 value,
// kUnsetFloatBits, is theirs too).
inline constexpr uint64_t kFailedReadBits = kNoValueDoubleBits;
inline double GapValue() { return std::bit_cast<double>(kGapBits); }
inline double FailedReadValue() { return std::bit_cast<double>(kFailedReadBits); }

inline constexpr LONG kBlockSamples = 16000;

// Block 0 holds samples [0, first); block i > 0 holds [first + (i - 1) * block, first + i *
// block), both ends limited to count.
struct BlockSpan {
  LONGLONG first;
  LONGLONG end;
};
BlockSpan BlockRange(LONG index, LONG firstBlock, LONG blockSamples, LONGLONG count);
// The block holding sample (0 or more).
LONG BlockForSample(LONGLONG sample, LONG firstBlock, LONG blockSamples);

// Adds one run of sub-page k (counted from 0 among the accepted ones) to out[0, count): a gap
// run (values null) writes the gap NaN; a data run takes values from the enumerator, the
// first sub-page's as they are, later ones as the running mean (a NaN place stays NaN); when
// the enumerator ends early the rest is gap. *written: the places written. E_FAIL for a null
// out or a negative count.
HRESULT AccumulateSubPage(LONG k, LONG count, IEnumFloatEx *values, double *out, LONG *written);

}  // namespace ZELData

namespace ZELData {

class PageInfo;

// What the fill asks of the continuous data for one channel.
class PageFillSource {
 public:
  virtual ~PageFillSource() = default;
  // The record's length in ticks.
  virtual LONG RecordLength(LONG record) = 0;
  // Seconds per sample of the channel in the record.
  virtual double SamplePeriod(LONG record) = 0;
  // The channel's values over the whole record, with one reference.
  virtual HRESULT MakeValueEnum(LONG record, IEnumFloatEx **out) = 0;
};

// Writes samples [f0, f0 + n) of the page (output sample period g) into out: the running
// mean of its accepted sub-pages, gaps where a sub-page has no data. *count: the samples
// the block records (0 when no sub-page is accepted, with S_FALSE). E_FAIL for a null out or
// a negative n; a value enumerator that cannot be made ends the fill with its result.
HRESULT FillPageSamples(const PageInfo &page, PageFillSource *source, double g, LONG f0, LONG n,
                        double *out, LONG *count);

}  // namespace ZELData

// Per-pixel reduction of 10^8 in-memory 16-bit samples (6250 blocks of 16000) into 1920
// columns: the block pixel enumerators (min/max, joined and plain, and mean) against a plain
// vectorised min/max/sum scan of the same block memory into the same columns in the same run.
// Target: ratio within 2; the baseline's bytes_per_second should be near memory speed. Beside
// them the stepped road at one sample per pixel.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "bench/paired.h"
#include "data/enums/enumfamily.h"
#include "data/recording/recordchannel.h"
#include "storage/heap.h"

namespace {

// Channel16 fills blocks once, appends them to a channel and keeps raw pointers into the same
// memory. The paired benchmarks time a channel enumerator against a plain loop over those
// pointers, so both read the same samples. The checks compare the results for exact equality, so a
// fast but wrong enumerator fails. BM_PlainScan times the loop with no enumerator beside it.
constexpr LONGLONG kSamples = 100000000;
constexpr DWORD kBlock = 16000;
constexpr LONG kColumns = 1920;

struct Data {
  ZELData::RecordChannelBlockOwner *channel = nullptr;
  // Start of each block's samples in channel order: sample i is blocks[i / kBlock][i % kBlock].
  // The pointers are borrowed and stay good while the channel holds the blocks.
  std::vector<const int16_t *> blocks;
};

const Data &Channel16() {
  // Filled on the first call and then shared. The benchmarks call this before Paired, which keeps
  // the fill out of the measured work.
  static Data data = [] {
    Data d;
    const ZELData::RateRecord rate{1, 1, 0};
    const LONGLONG tickRate[2] = {1, 1};
    ZELData::RecordChannelFactory::MakeSampledChannel(&d.channel, nullptr, 3, 0, nullptr, nullptr,
                                                      ZELData::kFormat16Bit, rate, tickRate, kBlock,
                                                      kBlock);
    std::mt19937 rng(7);
    std::vector<int16_t> samples(kBlock);
    double phase = 0;
    for (LONGLONG done = 0; done < kSamples; done += kBlock) {
      for (auto &s : samples) {
        // The phase runs on from block to block, so block edges leave no jump in the wave. With
        // the noise a sample stays within 10000 either way, which fits 16 bits.
        phase += 0.001;
        s = int16_t(9000.0 * std::sin(phase) + double(int(rng() % 2001) - 1000));
      }
      IZELBlockDataCpp *block = nullptr;
      CreateBlockData(ZELData::kFormat16Bit, ZELData::BlockHeader{0, 0, 0}, &block);
      IZELBlockDataCpp *same = nullptr;
      block->AllocateInHeap(&StdHeap::Instance(), kBlock, &same);
      DWORD appended = 0;
      block->AppendSamples(1, kBlock, 2, samples.data(), VARIANT_FALSE, &appended);
      void *first = nullptr, *end = nullptr;
      block->GetDataBounds(0, &first, &end);
      d.blocks.push_back(static_cast<const int16_t *>(first));
      block->Unlock();
      d.channel->AppendBlock(block);
      block->Release();
    }
    // Blocks stay resident: the heap never discards.
    return d;
  }();
  return data;
}

// The plain scan's result for one pixel column. Sum and count are kept apart in 64 bits so that
// the mean is divided once, in the check.
struct Column {
  int low, high;
  long long sum;
  LONGLONG count;
};

// One column's run within one block: a plain loop the compiler vectorises (O3, AVX2 clone).
__attribute__((target_clones("avx2", "default"), optimize("O3"))) void ScanRun(const int16_t *p,
                                                                               size_t n, int *low,
                                                                               int *high,
                                                                               long long *sum) {
  // The extremes so far come in through low and high, so a column cut by a block edge carries on.
  // They fit 16 bits because Baseline starts them at 32767 and -32768.
  int16_t lo = int16_t(*low), hi = int16_t(*high);
  // An int is wide enough because a run never leaves its block: 16000 samples of magnitude 32768
  // come to 524288000. Much longer runs could overflow it.
  int s = 0;
  for (size_t i = 0; i < n; ++i) {
    const int16_t v = p[i];
    lo = v < lo ? v : lo;
    hi = v > hi ? v : hi;
    s += v;
  }
  *low = lo;
  *high = hi;
  *sum += s;
}

// Walks the samples once, cutting at the column's end or the block's end, whichever comes first.
// Column 0 ends at sample 52083, so it takes blocks 0 to 2 whole and 4083 samples of block 3.
void Baseline(const Data &d, std::vector<Column> &columns) {
  const double spp = double(kSamples) / kColumns;
  LONGLONG sample = 0;
  for (LONG c = 0; c < kColumns; ++c) {
    Column &col = columns[size_t(c)];
    col = Column{32767, -32768, 0, 0};
    // Computed afresh from the column number, so the fraction in 52083.33 samples per pixel does
    // not add up to a drift: the first ends are 52083 and 104166. The minimum keeps rounding from
    // passing the last sample.
    const LONGLONG end = std::min<LONGLONG>(kSamples, LONGLONG(double(c + 1) * spp));
    while (sample < end) {
      const LONGLONG b = sample / kBlock, offset = sample % kBlock;
      const LONGLONG n = std::min<LONGLONG>(end - sample, kBlock - offset);
      ScanRun(d.blocks[size_t(b)] + offset, size_t(n), &col.low, &col.high, &col.sum);
      sample += n;
      col.count += n;
    }
  }
}

const LONGLONG kTicksPerPixel[2] = {kSamples, kColumns};

void BM_PixelRange(benchmark::State &state) {
  const Data &d = Channel16();
  const DWORD mode = DWORD(state.range(0));
  std::vector<Column> columns(kColumns);
  std::vector<TripleFloat> pixels(kColumns);
  ULONG delivered = 0;
  qvbench::Paired(
      state,
      [&] {
        IEnumTripleFloatPixEx *e = nullptr;
        d.channel->MakePixelRangeEnum(0, kTicksPerPixel, 0, INT64_MAX, nullptr, mode, &e);
        // Cleared on each run, so that when no enumerator is made the check reports too few pixels
        // and does not see an earlier run's count.
        delivered = 0;
        if (e) {
          e->Next(kColumns, pixels.data(), &delivered);
          e->Release();
        }
      },
      [&] { Baseline(d, columns); },
      [&]() -> const char * {
        if (delivered != ULONG(kColumns)) return "too few pixels";
        for (size_t c = 0; c < size_t(kColumns); ++c) {
          const Column &col = columns[c];
          if (pixels[c].mean != float(double(col.sum) / double(col.count))) return "mean differs";
          // The scan's extremes cover just the column's own samples, so they are compared in mode
          // 5 alone; mode 3 is checked by count and mean.
          if (mode == 5 && (pixels[c].low != float(col.low) || pixels[c].high != float(col.high)))
            return "range differs";
        }
        return nullptr;
      });
  state.SetBytesProcessed(int64_t(state.iterations()) * kSamples * 2);
}
BENCHMARK(BM_PixelRange)
    ->Arg(3)
    ->Arg(5)
    ->ArgName("mode")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The baseline is the same full scan as for the ranges, so it also finds extremes that this
// enumerator does not deliver.
void BM_PixelMean(benchmark::State &state) {
  const Data &d = Channel16();
  std::vector<Column> columns(kColumns);
  std::vector<float> pixels(kColumns);
  ULONG delivered = 0;
  qvbench::Paired(
      state,
      [&] {
        IEnumFloatPixEx *e = nullptr;
        d.channel->MakePixelEnum(0, kTicksPerPixel, 0, INT64_MAX, nullptr, 0, &e);
        delivered = 0;
        if (e) {
          e->Next(kColumns, pixels.data(), &delivered);
          e->Release();
        }
      },
      [&] { Baseline(d, columns); },
      [&]() -> const char * {
        if (delivered != ULONG(kColumns)) return "too few pixels";
        for (size_t c = 0; c < size_t(kColumns); ++c)
          if (pixels[c] != float(double(columns[c].sum) / double(columns[c].count)))
            return "mean differs";
        return nullptr;
      });
  state.SetBytesProcessed(int64_t(state.iterations()) * kSamples * 2);
}
BENCHMARK(BM_PixelMean)->UseManualTime()->Unit(benchmark::kMillisecond);

// The stepped road at one sample per pixel: 10^6 pixels against a plain conversion of the
// same samples to float.
void BM_SteppedOnePerPixel(benchmark::State &state) {
  const Data &d = Channel16();
  // A million pixels span 62.5 blocks, so the enumerator crosses block edges and stops in the
  // middle of a block.
  constexpr LONG kPixels = 1000000;
  const LONGLONG one[2] = {1, 1};
  std::vector<float> pixels(kPixels), plain(kPixels);
  ULONG delivered = 0;
  qvbench::Paired(
      state,
      [&] {
        IEnumFloatPixEx *e = nullptr;
        d.channel->MakePixelEnum(0, one, 0, INT64_MAX, nullptr, 0, &e);
        delivered = 0;
        if (e) {
          e->Next(kPixels, pixels.data(), &delivered);
          e->Release();
        }
      },
      [&] {
        for (LONG i = 0; i < kPixels; ++i)
          plain[size_t(i)] = float(d.blocks[size_t(i / kBlock)][i % kBlock]);
        benchmark::DoNotOptimize(plain.data());
      },
      [&]() -> const char * {
        if (delivered != ULONG(kPixels)) return "too few pixels";
        return pixels == plain ? nullptr : "pixels differ";
      });
  state.SetBytesProcessed(int64_t(state.iterations()) * kPixels * 2);
}
BENCHMARK(BM_SteppedOnePerPixel)->UseManualTime()->Unit(benchmark::kMillisecond);

// The baseline alone, for its speed in bytes per second.
void BM_PlainScan(benchmark::State &state) {
  const Data &d = Channel16();
  std::vector<Column> columns(kColumns);
  for (auto _ : state) {
    Baseline(d, columns);
    benchmark::DoNotOptimize(columns.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kSamples * 2);
}
BENCHMARK(BM_PlainScan)->Unit(benchmark::kMillisecond);

}  // namespace

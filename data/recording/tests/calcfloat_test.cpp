// The calculated float channel: blocks computed on first read from a calculation, missing
// values, the recalculation check and the recalculation of shared blocks, copies.
#include "data/channels/calcfloat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <numeric>

#include "data/testing/calc_fixtures.h"
#include "data/testing/data_fixtures.h"
#include "data/testing/recording_builder.h"

namespace {

using namespace ZELData;
using calctest::kSource;
using calctest::LinearCalc;
using datatest::Data;
using datatest::Lengths;

// The same number 1 is the slot the later tests use when they hand a calculation to the data with
// SetCalculation.
constexpr ULONGLONG kCalculated = calctest::Calc(1);

// One record of 40000 ticks whose sampled channel 0 holds 0, 1, 2, ... and a calculated
// channel 1 of y = 2x + 1 over it.
struct Fixture {
  // The lengths 16000 + 16000 + 8000 make up the 40000 ticks, so sample n falls in block n /
  // 16000. limit is passed on to the calculation, which delivers no sample from that index on.
  explicit Fixture(ULONG limit = 0xFFFFFFFF, LONGLONG samples = 40000)
      : d(Lengths{{16000, 16000, 8000}}) {
    std::vector<std::vector<float>> ramp(3);
    // x runs on across the three blocks, so sample n holds exactly n. Values up to 2 * 39999 + 1 =
    // 79999 are exact in a float, which lets the tests compare with EXPECT_EQ.
    float x = 0;
    for (auto &block : ramp) {
      block.resize(&block == &ramp[2] ? 8000 : 16000);
      for (float &v : block) v = x++;
    }
    CComPtr<RecordChannelBlockOwner> source;
    // Attach takes over a reference without adding one; an assignment here would leave one count
    // too many.
    source.Attach(datatesting::ChannelOf(ramp));
    d.data->RecordAt(0)->PutSampledChannel(0, source);
    calc.Attach(new LinearCalc(d.Rd(), kSource, {kSource}, limit));
    const LONGLONG tickRate[2] = {1, 1};
    EXPECT_EQ(RecordChannelFactory::MakeCalculatedChannel(&channel.p, d.Unknown(), kCalculated, 0,
                                                          nullptr, RateRecord{1, 1, 0}, tickRate,
                                                          samples),
              S_OK);
    // With the calculation set directly on the channel, reads do not depend on one being attached
    // to the owning data.
    channel->SetCalcSource(static_cast<IOffLineData *>(calc.p));
  }
  // The result code is dropped. A read that fails without writing gives 0, which no sample of 2x +
  // 1 from index 0 on can equal, so it still fails the comparison.
  float ValueAt(LONG sample) {
    float value = 0;
    channel->GetValueAtFloat(0, sample, nullptr, &value);
    return value;
  }
  // Declared first, so the data is built before the calculation and channel that use it and
  // destroyed after both are released.
  Data d;
  CComPtr<LinearCalc> calc;
  CComPtr<RecordChannelCalcFloat> channel;
};

TEST(CalcFloat, ListIsSizedToTheSampleCount) {
  const LONGLONG tickRate[2] = {1, 1};
  // The entry count is samples / 16000 rounded up: 16001 needs a second block for its one extra
  // sample, and 0 needs none.
  for (auto [samples, entries] : {std::pair{16001, 2u}, {16000, 1u}, {0, 0u}}) {
    CComPtr<RecordChannelCalcFloat> c;
    RecordChannelFactory::MakeCalculatedChannel(&c.p, nullptr, kCalculated, 0, nullptr,
                                                RateRecord{1, 1, 0}, tickRate, samples);
    EXPECT_EQ(c->Blocks().GetCount(), entries) << samples;
    // In the 0 case the list is empty, so GetAt has to answer null past the end as well as for a
    // block not yet computed.
    EXPECT_EQ(c->Blocks().GetAt(0), nullptr);
    DWORD code = 0, element = 0;
    c->GetTypeCodes(4 | 2, &code, &element);
    EXPECT_EQ(code, kCalcChannelClassCode);
    EXPECT_EQ(element, kFloatElementType);
    EXPECT_TRUE(c->IsCalculated());
  }
  CComPtr<RecordChannelCalcFloat> c;
  // A zero in the second rate field is refused, where the same call with 1 succeeds.
  EXPECT_EQ(RecordChannelFactory::MakeCalculatedChannel(&c.p, nullptr, kCalculated, 0, nullptr,
                                                        RateRecord{1, 0, 0}, tickRate, 10),
            E_INVALIDARG);
}

TEST(CalcFloat, BlocksAreComputedOnFirstRead) {
  Fixture f;
  EXPECT_TRUE(f.calc->positions.empty());
  // 16005 / 16000 = 1, so this read needs block 1 alone and leaves block 0 null.
  EXPECT_EQ(f.ValueAt(16005), 2 * 16005 + 1.0f);
  // Block 1 only, asked from its first sample's tick.
  ASSERT_EQ(f.calc->positions.size(), 1u);
  EXPECT_EQ(f.calc->positions[0], DataPosition(0, 16000));
  EXPECT_EQ(f.calc->firsts[0], 16000);
  EXPECT_EQ(f.channel->Blocks().GetAt(0), nullptr);
  // Sample 39999 brings in block 2, the second computation; 16100 lies in block 1, already loaded,
  // so the count stays at 2.
  EXPECT_EQ(f.ValueAt(39999), 2 * 39999 + 1.0f);
  EXPECT_EQ(f.ValueAt(16100), 2 * 16100 + 1.0f);
  EXPECT_EQ(f.calc->positions.size(), 2u);  // loaded blocks are not computed again

  // A whole-channel read walks every block.
  CComPtr<IEnumFloatEx> values;
  ASSERT_EQ(f.channel->MakeFloatEnum(0, 0, 40000, nullptr, &values), S_OK);
  std::vector<float> all(40000);
  ULONG delivered = 0;
  values->Next(40000, all.data(), &delivered);
  EXPECT_EQ(delivered, 40000u);
  // The indices sit on both sides of the first block border, at the start of block 2 and at both
  // ends of the channel.
  for (ULONG i : {0u, 15999u, 16000u, 32000u, 39999u}) EXPECT_EQ(all[i], 2.0f * i + 1) << i;

  // Discarded memory is computed again at the next read.
  f.channel->DiscardBlockMemory();
  // Only the growth from here is checked, since the whole-channel read above has already added to
  // the count.
  const size_t before = f.calc->positions.size();
  EXPECT_EQ(f.ValueAt(5), 11.0f);
  EXPECT_EQ(f.calc->positions.size(), before + 1);
}

TEST(CalcFloat, UndeliveredSamplesHaveNoValue) {
  // Ten samples are delivered, 0 to 9, with the values 1 to 19.
  Fixture f(10);
  EXPECT_EQ(f.ValueAt(9), 19.0f);
  IZELBlockDataCpp *block = nullptr;
  ASSERT_EQ(f.channel->GetLoadedBlock(0, &block), S_OK);
  void *begin = nullptr, *end = nullptr;
  ASSERT_TRUE(SUCCEEDED(block->GetDataBounds(0, &begin, &end)));
  // Read as integers so that the unset pattern is matched bit for bit, whatever it compares as in
  // floating point.
  const auto *samples = static_cast<const uint32_t *>(begin);
  ASSERT_EQ(static_cast<const uint32_t *>(end) - samples, 16000);
  EXPECT_EQ(samples[9], std::bit_cast<uint32_t>(19.0f));
  EXPECT_EQ(std::count(samples + 10, samples + 16000, kUnsetFloatBits), 15990);
  DWORD count = 0;
  // The sample count includes the unset samples, while the range below covers the delivered ones
  // only: 2 * 0 + 1 = 1 to 2 * 9 + 1 = 19.
  block->GetSampleCount(&count);
  EXPECT_EQ(count, 16000u);
  BlockRange range{};
  block->GetRange(&range);
  EXPECT_EQ(range.minimum, 1.0f);
  EXPECT_EQ(range.maximum, 19.0f);
  block->Unlock();

  // Without a calculation nothing is computed.
  f.channel->SetCalcSource(nullptr);
  f.calc.Release();
  f.channel->DiscardBlockMemory();
  EXPECT_TRUE(FAILED(f.channel->GetLoadedBlock(1, &block)));
}

TEST(CalcFloat, RecalculationCheckAndSharedBlocks) {
  Fixture f;
  // Starting at -5 proves that the check writes both indices even when it answers S_FALSE. Ticks 0
  // to 39999 span blocks 0 to 39999 / 16000 = 2.
  LONG first = -5, last = -5;
  // Nothing computed yet.
  EXPECT_EQ(f.channel->NeedsRecalculation(0, 0, 39999, &first, &last), S_FALSE);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 2);
  EXPECT_EQ(f.channel->NeedsRecalculation(0, -5, 100, &first, &last), E_INVALIDARG);
  EXPECT_EQ(f.channel->Recalculate(0, 0, 2), S_OK);
  EXPECT_EQ(f.channel->NeedsRecalculation(0, 0, 39999, &first, &last), S_OK);
  // Three computations, one per block: the checks before and after Recalculate compute nothing
  // themselves.
  EXPECT_EQ(f.calc->positions.size(), 3u);
  f.channel->DiscardBlockMemory();
  EXPECT_EQ(f.channel->NeedsRecalculation(kTickPositions, 0, 100, &first, &last), S_FALSE);
  EXPECT_EQ(f.channel->Recalculate(0, 0, 2), S_OK);

  // A copy shares the blocks: both sides need recalculation.
  CComPtr<IZELRecordChannelCpp> copy;
  ASSERT_EQ(f.channel->Clone(&copy), S_OK);
  EXPECT_EQ(f.channel->NeedsRecalculation(0, 0, 39999, &first, &last), S_FALSE);
  EXPECT_EQ(copy->NeedsRecalculation(0, 0, 39999, &first, &last), S_FALSE);
  // Kept as a bare address for comparison only; it is not dereferenced after the blocks are
  // replaced.
  IZELBlockDataCpp *shared = f.channel->Blocks().GetAt(1);
  // Plain flags keep a shared block; negative flags replace it with a fresh one.
  EXPECT_EQ(f.channel->Recalculate(0, 0, 2), S_OK);
  EXPECT_EQ(f.channel->Blocks().GetAt(1), shared);
  EXPECT_EQ(f.channel->Recalculate(0x80000000, 0, 2), S_OK);
  EXPECT_NE(f.channel->Blocks().GetAt(1), shared);
  EXPECT_EQ(f.channel->NeedsRecalculation(0, 0, 39999, &first, &last), S_OK);
  // The copy is left as sole holder of the old blocks, so replacing them on one side settles both.
  EXPECT_EQ(copy->NeedsRecalculation(0, 0, 39999, &first, &last), S_OK);
  EXPECT_EQ(f.ValueAt(20000), 40001.0f);

  // A negative first block, a negative last block, and a first block after the last.
  for (auto [a, b] : {std::pair{-1, 2}, {0, -1}, {2, 1}})
    EXPECT_EQ(f.channel->Recalculate(0, a, b), E_INVALIDARG);
}

TEST(CalcFloat, RangeCopiesFromTickZeroShareAndOthersStartEmpty) {
  Fixture f;
  f.channel->Recalculate(0, 0, 2);
  CComPtr<IZELRecordChannelCpp> head, middle;
  ASSERT_EQ(f.channel->CopyRange(0, 0, 20000, nullptr, 0, nullptr, 1, &head), S_OK);
  // static_cast checks nothing at run time: it relies on the range copy being the same channel
  // class as its source.
  auto *h = static_cast<RecordChannelCalcFloat *>(static_cast<RecordChannelBase *>(head.p));
  EXPECT_TRUE(h->IsCalculated());
  EXPECT_EQ(h->Blocks().GetAt(0), f.channel->Blocks().GetAt(0));

  // Sample 0 of this copy is tick 100 of the source, so the source's block borders do not line up
  // with its own and no block can be shared.
  ASSERT_EQ(f.channel->CopyRange(0, 100, 300, nullptr, 100, nullptr, 1, &middle), S_OK);
  auto *m = static_cast<RecordChannelCalcFloat *>(static_cast<RecordChannelBase *>(middle.p));
  EXPECT_EQ(m->SampleCount(), 200);
  ASSERT_EQ(m->Blocks().GetCount(), 1u);
  EXPECT_EQ(m->Blocks().GetAt(0), nullptr);
  // It asks its owner for the calculation: none is attached there, so nothing is computed.
  IZELBlockDataCpp *block = nullptr;
  EXPECT_TRUE(FAILED(m->GetLoadedBlock(0, &block)));
  f.d.data->SetCalculation(false, 1, f.calc);
  const size_t before = f.calc->positions.size();
  float value = 0;
  EXPECT_TRUE(SUCCEEDED(m->GetValueAtFloat(0, 0, nullptr, &value)));
  EXPECT_EQ(f.calc->positions.size(), before + 1);
  // The copy is computed from its own tick 0, giving 2 * 0 + 1 = 1 and not the 201 found at tick
  // 100 of the source.
  EXPECT_EQ(f.calc->positions.back(), DataPosition(0, 0));
  EXPECT_EQ(value, 1.0f);
}

TEST(CalcFloat, CalculationStaysAliveWhileHeld) {
  Fixture f;
  // The channel holds the only reference to the calculation it was given.
  f.calc.Release();
  EXPECT_EQ(f.ValueAt(3), 7.0f);

  // One found through the owner is handed out counted: the data may replace it meanwhile.
  f.channel->SetCalcSource(nullptr);
  CComPtr<LinearCalc> owned;
  owned.Attach(new LinearCalc(f.d.Rd(), kSource, {kSource}));
  f.d.data->SetCalculation(false, 1, owned);
  CComPtr<IUnknown> held = f.channel->GetCalcSource();
  // The cast goes through IOffLineData, the interface the calculation is handed out by, so that
  // the two addresses can be compared.
  ASSERT_EQ(held.p, static_cast<IUnknown *>(static_cast<IOffLineData *>(owned.p)));
  f.d.data->SetCalculation(false, 1, nullptr);
  // owned becomes null on Release, so the object is watched through an uncounted pointer. It stays
  // valid only because held keeps the last reference, the one counted below.
  LinearCalc *raw = owned;
  owned.Release();
  EXPECT_EQ(raw->RefCount(), 1u);
  CComPtr<ICalculationOutput> calculation;
  EXPECT_EQ(held->QueryInterface(IID_ICalculationOutput, reinterpret_cast<void **>(&calculation)),
            S_OK);
  EXPECT_EQ(f.channel->GetCalcSource().p, nullptr);
}

}  // namespace

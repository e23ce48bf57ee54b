// IRecordData of the data object and the block-position basics of ITrevoData2: the record
// channel lookup, lengths, pixels, the auto-scale range, positions and times.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "data/comments/comment.h"
#include "data/recording/trevomemdata.h"
#include "data/testing/calc_fixtures.h"
#include "data/testing/data_fixtures.h"
#include "data/testing/recording_builder.h"
#include "framework/uiservices/progressclass.h"

namespace {

using namespace ZELData;
using datatest::Data;
using datatest::Lengths;

constexpr DWORD kNoFlags = 0;

// Answers E_NOINTERFACE to QueryInterface for whatever it is asked, without writing the out
// pointer. That makes it serve two tests: as a calculation whose mere presence on a channel
// changes the lookup, and as an object that AddDataSink and RemoveDataSink must refuse because it
// offers no sink interface.
class FakeCalculation final : public calctest::OffLineDataBase<> {
 public:
  STDMETHODIMP QueryInterface(REFIID, void **) override { return E_NOINTERFACE; }
  STDMETHODIMP OnDataChanged(DWORD, ULONGLONG, ULONGLONG, DWORD, DWORD) override { return S_OK; }
  STDMETHODIMP OnRecordsChanged(IUnknown *, DWORD, DWORD) override { return S_OK; }
};

// Every channel put in place here has its own sample count, so the count that comes back tells
// which record and which kind was reached: 100 for the sampled channel of record 0, 7 for the
// default record, 3 for the open one, 40 for the calculated channel.
TEST(RecordData, LookupReachesDefaultOpenAndAutomaticKinds) {
  // The outer list of Lengths holds the records, the inner list the block lengths in ticks; this
  // is one record with one block of 100.
  Data d(Lengths{{100}});
  // The default record holds a channel 1 of 7 samples; the open record a channel 0 of 3.
  CComPtr<RecordChannelBlockOwner> fallback, opened, calculated;
  fallback.Attach(datatesting::ChannelOf({std::vector<float>(7, 0.f)}));
  d.data->DefaultRecord().PutSampledChannel(1, fallback);
  // The interval is kept as a ratio of seconds, so 1/200 reads back below as 0.005.
  d.data->DefaultRecord().tickInterval = Rational(1, 200);
  LONG n = -1;
  EXPECT_EQ(d.Rd()->GetNumSamples(kSampledKind, kDefaultRecord, 1, &n), S_OK);
  EXPECT_EQ(n, 7);
  double interval = 0;
  EXPECT_EQ(d.Rd()->GetTickInterval(kNoFlags, kDefaultRecord, &interval), S_OK);
  EXPECT_DOUBLE_EQ(interval, 0.005);
  // The default record has a channel 1 but no channel 0. A missing channel is S_FALSE and also
  // writes 0, so the 7 left in n by the earlier call doesn't survive.
  EXPECT_EQ(d.Rd()->GetNumSamples(kSampledKind, kDefaultRecord, 0, &n), S_FALSE);
  EXPECT_EQ(n, 0);

  // Lengths beyond the list: S_FALSE without an open record, the open record's with one.
  LONG length = -1;
  EXPECT_EQ(d.Rd()->GetRecordLength(kNoFlags, 5, &length), S_FALSE);
  EXPECT_EQ(length, 0);
  // Built from a raw pointer, CComPtr adds a reference of its own, whereas the channels go in by
  // Attach, which takes over the reference ChannelOf hands out. Mixing the two up would leak the
  // object or free it too early.
  CComPtr<Record> open = new Record(d.Unknown());
  open->length = 3;
  opened.Attach(datatesting::ChannelOf({std::vector<float>(3, 0.f)}));
  open->PutSampledChannel(0, opened);
  d.data->SetOpenRecord(open);
  // There is one record in the list, so the open record would be number 1, yet number 5 reaches it
  // too: any of the numbers tried past the list falls through to the open record once it is set.
  EXPECT_EQ(d.Rd()->GetRecordLength(kNoFlags, 5, &length), S_OK);
  EXPECT_EQ(length, 3);
  EXPECT_EQ(d.Rd()->GetNumSamples(kSampledKind, 1, 0, &n), S_OK);
  EXPECT_EQ(n, 3);

  // The channel set of the open record is its own, not the default record's.
  ZEL::Bitset set;
  EXPECT_EQ(d.Rd()->GetRecordChannelSet(kSampledKind, 1, &set), S_OK);
  EXPECT_TRUE(set.GetBit(0));
  EXPECT_FALSE(set.GetBit(1));
  EXPECT_EQ(d.Rd()->GetRecordChannelSet(kSampledKind, kDefaultRecord, &set), S_OK);
  EXPECT_FALSE(set.GetBit(0));
  EXPECT_TRUE(set.GetBit(1));

  // Kind 0: the calculated channel where the channel has a calculation.
  calculated.Attach(datatesting::ChannelOf({std::vector<float>(40, 0.f)}));
  // Record 0 now has both a sampled channel 0 of 100 samples and a calculated one of 40. Without a
  // calculation on the channel, kind 0 still answers with the sampled 100; storing calculated
  // samples is not enough to switch it.
  Record *first = d.data->RecordAt(0);
  first->PutChannel(kCalculatedKind, 0, calculated);
  EXPECT_EQ(d.Rd()->GetNumSamples(0, 0, 0, &n), S_OK);
  EXPECT_EQ(n, 100);
  CComPtr<FakeCalculation> calculation;
  calculation.Attach(new FakeCalculation);
  d.data->SetCalculation(false, 0, calculation);
  // Once the calculation is set, kind 0 and kind 0x40000000 both pick the calculated channel,
  // while the explicit kSampledKind below still gets the 100 raw samples.
  for (DWORD kind : {DWORD(0), DWORD(0x40000000)}) {
    EXPECT_EQ(d.Rd()->GetNumSamples(kind, 0, 0, &n), S_OK);
    EXPECT_EQ(n, 40) << kind;
  }
  EXPECT_EQ(d.Rd()->GetNumSamples(kSampledKind, 0, 0, &n), S_OK);
  EXPECT_EQ(n, 100);
  CComPtr<IZELRecordChannel> handed;
  EXPECT_EQ(d.Rd()->GetRecordChannel(0, 0, 0, &handed), S_OK);
  // The cast brings the owner to the same interface type before comparing, since an object with
  // several bases can have a different address for each. The check is on identity: the stored
  // channel itself is handed out, not a copy.
  EXPECT_EQ(handed.p, static_cast<IZELRecordChannel *>(calculated.p));
  CComPtr<IUnknown> setup;
  EXPECT_EQ(d.Rd()->FindChannelSetup(0, &setup), S_OK);
  // The setup found for a channel is the calculation object itself; channel 9, which has none,
  // answers S_FALSE.
  EXPECT_EQ(setup.p, static_cast<IUnknown *>(calculation.p));
  EXPECT_EQ(d.Rd()->FindChannelSetup(9, &setup), S_FALSE);
  d.data->SetOpenRecord(nullptr);
}

TEST(RecordData, FallbacksWithoutAChannel) {
  Data d(Lengths{{100, 20}});
  struct Case {
    double in, out;
  } cases[] = {{12.5, 12.5}, {0, 0}, {2147483647.0, 120}};
  // Without a channel, samples and ticks count one to one in both directions, fractions included:
  // 12.5 stays 12.5. The result is held to the record length, so 2147483647 becomes 100 + 20 =
  // 120.
  for (const Case &c : cases) {
    double out = -1;
    EXPECT_EQ(d.Rd()->SampleToTick(kSampledKind, 0, 9, c.in, &out), S_FALSE);
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(d.Rd()->TickToSample(kSampledKind, 0, 9, c.in, &out), S_FALSE);
    EXPECT_EQ(out, c.out);
  }
  double value = 0;
  EXPECT_EQ(d.Rd()->GetValueAt(kSampledKind, DataPosition(0, 5), 9, nullptr, &value), S_FALSE);
  // The missing value is a NaN with a fixed bit pattern. It is compared as bits because a NaN is
  // unequal even to itself, so EXPECT_EQ on the double would fail.
  EXPECT_EQ(std::bit_cast<uint64_t>(value), 0x7FF8700000000000ull);
  float f = 0;
  EXPECT_EQ(d.Rd()->GetValueAtFloat(kSampledKind, DataPosition(0, 5), 9, nullptr, &f), S_FALSE);
  // The float has its own pattern and is not the double's NaN narrowed: converting that one would
  // give 0x7FC38000. Code that converts between the two entries would break this check.
  EXPECT_EQ(std::bit_cast<uint32_t>(f), 0x7F887000u);
  LONGLONG rate[2] = {0, 0};
  double offset = -1;
  EXPECT_EQ(d.Rd()->GetSampleRateAndOffset(kSampledKind, 0, 9, rate, &offset), S_FALSE);
  // The rate falls back to 1/1 with offset 0, in line with the one-to-one conversions above, so a
  // caller may still divide by either part.
  EXPECT_EQ(rate[0], 1);
  EXPECT_EQ(rate[1], 1);
  EXPECT_EQ(offset, 0.0);
  CComPtr<IEnumFloatEx> floats;
  EXPECT_EQ(d.Rd()->MakeFloatEnum(kSampledKind, 9, 0, 10, nullptr, &floats), E_INVALIDARG);
  const LONGLONG zoom[2] = {1, 1};
  CComPtr<IUnknown> lines;
  EXPECT_EQ(d.Rd()->MakePolyLineEnum(kSampledKind, 9, zoom, 0, 10, nullptr, 0, &lines),
            E_INVALIDARG);
  IEnumFloatPixEx *pixels = nullptr;
  // Here the pixel factory differs from the float and polyline ones: the missing channel is
  // S_FALSE, not E_INVALIDARG. The same factory does use E_INVALIDARG for a zoom that can't be
  // inverted, as the next test shows.
  EXPECT_EQ(d.Rd()->MakePixelEnum(kSampledKind, 9, zoom, 0, 10, nullptr, 0, &pixels), S_FALSE);
  CComPtr<IUnitName> unit;
  EXPECT_EQ(d.Rd()->GetUnitName(kSampledKind, 0, 9, &unit), E_FAIL);
  double seconds = 0;
  EXPECT_EQ(d.Rd()->GetTickInterval(kNoFlags, 7, &seconds), E_FAIL);
  LONGLONG ratio[2] = {5, 5};
  EXPECT_EQ(d.Rd()->GetTickIntervalRatio(kNoFlags, 7, ratio), E_FAIL);
  // The failed call overwrites the preset 5/5 with 0/1, a zero interval whose denominator can
  // still be divided by.
  EXPECT_EQ(ratio[0], 0);
  EXPECT_EQ(ratio[1], 1);
  // With a channel: the sample interval is the tick interval over the channel's rate.
  EXPECT_EQ(d.Rd()->GetSampleInterval(kSampledKind, 0, 0, &seconds), S_OK);
  EXPECT_DOUBLE_EQ(seconds, 0.001);
  // Even with no channel 9 the call gives the bare tick interval, which equals the result for
  // channel 0 because that channel has one sample per tick. Only the return code tells the two
  // apart.
  EXPECT_EQ(d.Rd()->GetSampleInterval(kSampledKind, 0, 9, &seconds), S_FALSE);
  EXPECT_DOUBLE_EQ(seconds, 0.001);
}

// A zoom is ticks per pixel as numerator and denominator. A listed record counts a partly filled
// last pixel: 1000 / 3 = 333.3 gives 334, and 1/2 tick per pixel gives 2000. The zoom 0/1 is
// S_FALSE, but 0/7 and 3/0 are E_INVALIDARG.
TEST(RecordData, PixelsOfRecordsAndZoomsWithoutInverse) {
  Data d(Lengths{{1000}});
  struct Case {
    DWORD record;
    LONGLONG zoom[2];
    HRESULT hr;
    LONGLONG pixels;
  } cases[] = {
      {0, {3, 1}, S_OK, 334},       {0, {1, 2}, S_OK, 2000},
      {0, {0, 1}, S_FALSE, 0},      {0, {0, 7}, E_INVALIDARG, 0},  // no inverse
      {0, {3, 0}, E_INVALIDARG, 0}, {1, {3, 1}, S_FALSE, 0},       // no open record
  };
  for (const Case &c : cases) {
    LONGLONG pixels = -1;
    EXPECT_EQ(d.Rd()->GetNumPixels(kNoFlags, c.record, c.zoom, &pixels), c.hr) << c.zoom[0];
    EXPECT_EQ(pixels, c.pixels) << c.zoom[0];
  }
  // The open record counts whole pixels only.
  CComPtr<Record> open = new Record(d.Unknown());
  open->length = 1000;
  // Same length and zoom as the first case, but the open record gives 333 where the listed one
  // gave 334: its last tick doesn't fill a pixel and is left out.
  d.data->SetOpenRecord(open);
  const LONGLONG three[2] = {3, 1};
  LONGLONG pixels = 0;
  EXPECT_EQ(d.Rd()->GetNumPixels(kNoFlags, 1, three, &pixels), S_OK);
  EXPECT_EQ(pixels, 333);
  d.data->SetOpenRecord(nullptr);

  LONG ticks = -1;
  // 100 pixels of 3 ticks are 300 ticks. The 500 pixels below would be 1500 and are cut to the
  // record's 1000. An unknown record fails and sets the result to 0, not leaving the 1000 from the
  // call before.
  EXPECT_EQ(d.Rd()->PixelsToTicks(kNoFlags, 0, three, 100, &ticks), S_OK);
  EXPECT_EQ(ticks, 300);
  EXPECT_EQ(d.Rd()->PixelsToTicks(kNoFlags, 0, three, 500, &ticks), S_OK);
  EXPECT_EQ(ticks, 1000);
  EXPECT_EQ(d.Rd()->PixelsToTicks(kNoFlags, 4, three, 5, &ticks), E_INVALIDARG);
  EXPECT_EQ(ticks, 0);
  // A zoom without inverse is refused by the pixel enumerator factories too.
  const LONGLONG zero[2] = {0, 4};
  IEnumFloatPixEx *e = nullptr;
  EXPECT_EQ(d.Rd()->MakePixelEnum(kSampledKind, 0, zero, 0, 10, nullptr, 0, &e), E_INVALIDARG);
  IEnumTripleFloatPixEx *triple = nullptr;
  EXPECT_EQ(d.Rd()->MakePixelRangeEnum(kSampledKind, 0, zero, 0, 10, nullptr, 0, &triple),
            E_INVALIDARG);
}

// A 16-bit channel holding the values.
RecordChannelBlockOwner *ShortChannel(const std::vector<SHORT> &samples) {
  // The block is created, given heap memory for the samples, filled and unlocked before the
  // channel sees it. The channel comes back as a raw pointer holding one reference, which the
  // caller must take with Attach.
  IZELBlockDataCpp *block = nullptr;
  CreateBlockData(kFormat16Bit, BlockHeader{0, 0, 0}, &block);
  IZELBlockDataCpp *same = nullptr;
  block->AllocateInHeap(&StdHeap::Instance(), DWORD(samples.size()), &same);
  DWORD appended = 0;
  block->AppendSamples(0, DWORD(samples.size()), sizeof(SHORT), samples.data(), VARIANT_FALSE,
                       &appended);
  block->Unlock();
  const LONGLONG tickRate[2] = {1, 1};
  RecordChannelBlockOwner *channel = nullptr;
  RecordChannelFactory::MakeSampledChannel(&channel, nullptr, 5, 0, nullptr, nullptr, kFormat16Bit,
                                           RateRecord{1, 1, 0}, tickRate, DWORD(samples.size()),
                                           kOnlineBlockLength);
  channel->AppendBlock(block);
  // Gives back the reference from CreateBlockData. From here on the block lives by what the
  // channel holds, so block must not be used after this line.
  block->Release();
  return channel;
}

// IRecordData writes the range as maximum first, then minimum, the reverse of GetDataRange on
// ITrevoData2, which is tested further down. Swapping the two expectations would go unnoticed on
// flat data, which is why the widened and default ranges matter here.
TEST(RecordData, AutoScaleRange) {
  Data d(Lengths{{100}});
  CComPtr<RecordChannelBlockOwner> flat;
  flat.Attach(ShortChannel(std::vector<SHORT>(100, 1000)));
  d.data->RecordAt(0)->PutSampledChannel(1, flat);
  // The end of a range is exclusive, so tick 100 takes in all 100 samples, 0 to 99.
  const ULONGLONG end = DataPosition(0, 100);
  double range[2] = {0, 0};
  // A flat integer channel keeps a span of 640 raw units about its value.
  EXPECT_EQ(d.Rd()->GetDataRange(kSampledKind | 0x10000, 1, 0, end, 0, nullptr, nullptr, range),
            S_OK);
  // The widening is centred on the value: 1000 + 320 = 1320 and 1000 - 320 = 680. Flag 0x10000
  // asks for it; the same call without the flag returns the bare 1000 and 1000.
  EXPECT_EQ(range[0], 1320);
  EXPECT_EQ(range[1], 680);
  EXPECT_EQ(d.Rd()->GetDataRange(kSampledKind, 1, 0, end, 0, nullptr, nullptr, range), S_OK);
  EXPECT_EQ(range[0], 1000);
  EXPECT_EQ(range[1], 1000);
  // Float channels are not widened.
  EXPECT_EQ(d.Rd()->GetDataRange(kSampledKind | 0x10000, 0, 0, end, 0, nullptr, nullptr, range),
            S_OK);
  EXPECT_EQ(range[0], 1.5);
  EXPECT_EQ(range[1], 1.5);
  // No data: the default ranges.
  EXPECT_EQ(d.Rd()->GetDataRange(kSampledKind, 7, 0, end, 0, nullptr, nullptr, range), S_FALSE);
  // Channel 7 is absent. S_FALSE comes with a range that can still be drawn: 32000 to -32000, or
  // 10 to -10 when flag 0x1000 is set. A start position in an invalid record is an error instead.
  EXPECT_EQ(range[0], 32000);
  EXPECT_EQ(range[1], -32000);
  EXPECT_EQ(d.Rd()->GetDataRange(kSampledKind | 0x1000, 7, 0, end, 0, nullptr, nullptr, range),
            S_FALSE);
  EXPECT_EQ(range[0], 10);
  EXPECT_EQ(range[1], -10);
  EXPECT_EQ(d.Rd()->GetDataRange(kSampledKind, 1, DataPosition(0x7FFFFFFF, 0), end, 0, nullptr,
                                 nullptr, range),
            E_INVALIDARG);
}

// A progress reporter that keeps what it was made with and cancels once limit steps were
// asked for.
struct MadeProgress {
  // The record is global because the maker is installed as a plain function pointer and can carry
  // no state of its own. A steps value still at -1 means no reporter was made; the limit of 1 <<
  // 30 stands for a user who doesn't cancel.
  long steps = -1;
  std::u16string caption, message;
  bool cancellable = false;
  int stepCalls = 0;
  int limit = 1 << 30;
} g_made;

// Plays a user who presses Cancel. S_FALSE from Step or StepBy is the signal to stop, and both
// feed the same counter; moving the position or changing texts counts as nothing.
class CancellingProgress final : public qv::HeapObject<IProgress> {
 public:
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IProgress>(this, iid, out);
  }
  STDMETHODIMP Step() override { return Ask(); }
  STDMETHODIMP SetPosition(LONG) override { return S_OK; }
  STDMETHODIMP SetMessage(IZELString *) override { return S_OK; }
  STDMETHODIMP StepBy(double) override { return Ask(); }
  STDMETHODIMP SetButtonText(IZELString *) override { return S_OK; }

 private:
  // The counter goes up before the comparison, so exactly limit calls succeed: with limit 2 the
  // first and second return S_OK and the third S_FALSE, and with limit 0 the very first call
  // cancels.
  static HRESULT Ask() { return ++g_made.stepCalls > g_made.limit ? S_FALSE : S_OK; }
};

HRESULT MakeCancellingProgress(long steps, const WCHAR *caption, const WCHAR *message,
                               bool cancellable, const WCHAR *, IProgress **out) {
  g_made.steps = steps;
  // The texts are copied, so they can be checked after the caller's strings are gone. A null text
  // becomes an empty one because building a std::u16string from a null pointer is undefined.
  g_made.caption = caption ? caption : u"";
  g_made.message = message ? message : u"";
  g_made.cancellable = cancellable;
  *out = new CancellingProgress();  // made with its one reference
  return S_OK;
}

// Clears g_made before installing the maker, so the counts of one case can't leak into the next,
// and takes the maker out again in the destructor, which also runs when a test leaves early.
struct ProgressMakerScope {
  explicit ProgressMakerScope(int limit) {
    g_made = MadeProgress{};
    g_made.limit = limit;
    VEK::SetProgressMaker(&MakeCancellingProgress);
  }
  ~ProgressMakerScope() { VEK::SetProgressMaker(nullptr); }
};

// The three blocks have different values, so the resulting range shows how many of them were
// walked before the cancel. Channel 1 is used because channel 0 is filled by the fixture.
TEST(RecordData, AutoScaleShowsItsProgressAndStopsWhenCancelled) {
  // Three blocks of 16000 samples: 1, then 5, then -3.
  Data d(Lengths{{16000, 16000, 16000}});
  CComPtr<RecordChannelBlockOwner> steps;
  steps.Attach(datatesting::ChannelOf(
      {std::vector<float>(16000, 1.f), std::vector<float>(16000, 5.f),
       std::vector<float>(16000, -3.f)}));
  d.data->RecordAt(0)->PutSampledChannel(1, steps);
  const ULONGLONG end = DataPosition(0, 48000);
  struct Case {
    int limit;  // steps allowed before the user cancels
    HRESULT result;
    double maximum, minimum;
  } cases[] = {
      {1 << 30, S_OK, 5, -3},
      // Cancelled after two blocks: the range of what was walked, answered as S_FALSE.
      {2, S_FALSE, 5, 1},
      // Cancelled before any block: nothing found, the default range.
      {0, S_FALSE, 32000, -32000},
  };
  // With limit 2 the blocks of 1 and 5 are read and the third request cancels, giving 5 and 1
  // without the -3. With limit 0 nothing is read, so permission must be asked before a block is
  // walked, not after.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.limit);
    ProgressMakerScope scope(c.limit);
    double range[2] = {0, 0};
    EXPECT_EQ(d.Rd()->GetDataRange(kSampledKind, 1, 0, end, 0, nullptr, nullptr, range), c.result);
    EXPECT_EQ(range[0], c.maximum);
    EXPECT_EQ(range[1], c.minimum);
    // One step for every 16000 ticks, rounded, and one more; the default texts.
    EXPECT_EQ(g_made.steps, 4);
    EXPECT_EQ(g_made.caption, u"Auto Scale");
    EXPECT_EQ(g_made.message, u"Click Cancel to set scale using data processed so far.");
    EXPECT_TRUE(g_made.cancellable);
  }
  // The caller's texts replace the defaults; a range from tick 8000 of the record counts its
  // ticks from there.
  ProgressMakerScope scope(1 << 30);
  const ZEL::String title(u"Scale it"), message(u"Wait");
  double range[2] = {0, 0};
  EXPECT_EQ(d.Rd()->GetDataRange(kSampledKind, 1, DataPosition(0, 8000), DataPosition(0, 24000),
                                 0, title.AsInterface(), message.AsInterface(), range),
            S_OK);
  // The range covers 24000 - 8000 = 16000 ticks, so 1 + 1 = 2 steps. Counted from the start of the
  // record it would be 24000 / 16000 = 1.5, rounded to 2, and 3 steps in all.
  EXPECT_EQ(g_made.steps, 2);
  EXPECT_EQ(g_made.caption, u"Scale it");
  EXPECT_EQ(g_made.message, u"Wait");
}

// The two records make it visible that one instant has two names: the end of record 0 is (0, 100)
// and the start of record 1 is (1, 0). A start prefers the later name and an end the earlier one,
// so a range doesn't touch a record it takes no ticks from.
TEST(RecordData, ClampAndNormalizeRanges) {
  Data d(Lengths{{100}, {50}});
  struct Case {
    ULONGLONG start, end, wantStart, wantEnd;
  } cases[] = {
      {DataPosition(0, 10), DataPosition(1, 20), DataPosition(0, 10), DataPosition(1, 20)},
      {DataPosition(1, 20), DataPosition(0, 10), DataPosition(0, 10), DataPosition(1, 20)},
      // A start after the data end: both at (last record, its length).
      {DataPosition(1, 60), DataPosition(3, 0), DataPosition(1, 50), DataPosition(1, 50)},
      // A start at a record's end moves to the next record; an end at tick 0 moves back.
      {DataPosition(0, 100), DataPosition(1, 30), DataPosition(1, 0), DataPosition(1, 30)},
      {DataPosition(0, 5), DataPosition(1, 0), DataPosition(0, 5), DataPosition(0, 100)},
      {DataPosition(0, 5), DataPosition(9, 9), DataPosition(0, 5), DataPosition(1, 50)},
  };
  for (const Case &c : cases) {
    ULONGLONG s = c.start, e = c.end;
    EXPECT_EQ(d.Rd()->ClampRange(&s, &e), S_OK);
    EXPECT_EQ(s, c.wantStart) << std::hex << c.start << " " << c.end;
    EXPECT_EQ(e, c.wantEnd) << std::hex << c.start << " " << c.end;
  }
  // Both positions name the boundary between the records, in reversed order. After ordering, the
  // start moves on to (1, 0), and the end stays there. Moving the end back to (0, 100), as for a
  // longer range, would put it before the start.
  ULONGLONG a = DataPosition(1, 0), b = DataPosition(0, 100);
  EXPECT_EQ(d.Rd()->NormalizeRange(&a, &b), S_OK);
  EXPECT_EQ(a, DataPosition(1, 0));
  EXPECT_EQ(b, DataPosition(1, 0));

  Data empty(Lengths{});
  ULONGLONG s = DataPosition(2, 3), e = DataPosition(4, 5);
  // Data without records has nothing to clamp to: S_FALSE, with both positions set to 0.
  EXPECT_EQ(empty.Rd()->ClampRange(&s, &e), S_FALSE);
  EXPECT_EQ(s, 0u);
  EXPECT_EQ(e, 0u);

  SHORT inside = 0;
  // The answer is a COM boolean, so true is -1. An empty range at a record's end counts as inside.
  // The range from record 0 into record 1 is answered with 0 and S_OK, whereas a reversed range is
  // an error.
  EXPECT_EQ(d.Rd()->IsRangeInData(DataPosition(0, 100), DataPosition(0, 100), &inside), S_OK);
  EXPECT_EQ(inside, -1);
  EXPECT_EQ(d.Rd()->IsRangeInData(DataPosition(0, 100), DataPosition(1, 10), &inside), S_OK);
  EXPECT_EQ(inside, 0);
  EXPECT_EQ(d.Rd()->IsRangeInData(DataPosition(1, 10), DataPosition(0, 10), &inside), E_FAIL);
}

// Absolute ticks run through all records without gaps, whatever their start times. Record 0 has
// 100 + 50 = 150 ticks, so tick 149 is its last and 150 is tick 0 of record 1. Tick 1000 is not
// clamped: 1000 - 150 = 850 in a record of 200.
TEST(RecordData, AbsoluteTicksAndBlockPositions) {
  Data d(Lengths{{100, 50}, {200}});
  ULONGLONG p = 0;
  struct Case {
    LONGLONG tick;
    HRESULT hr;
    ULONGLONG position;
  } cases[] = {
      {0, S_OK, DataPosition(0, 0)},
      {149, S_OK, DataPosition(0, 149)},
      {150, S_OK, DataPosition(1, 0)},
      {1000, S_OK, DataPosition(1, 850)},  // beyond the end: the last record
      {-1, E_INVALIDARG, DataPosition(0x7FFFFFFF, 0)},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(d.Rd()->AbsoluteTickToPosition(c.tick, &p), c.hr) << c.tick;
    EXPECT_EQ(p, c.position) << c.tick;
  }
  LONGLONG tick = 0;
  EXPECT_EQ(d.Rd()->PositionToAbsoluteTick(DataPosition(1, 5), &tick), S_OK);
  // 150 ticks of record 0 plus 5. Record 2 is just past the last one and is refused here even at
  // tick 0, with -1 written as the tick.
  EXPECT_EQ(tick, 155);
  EXPECT_EQ(d.Rd()->PositionToAbsoluteTick(DataPosition(2, 0), &tick), E_FAIL);
  EXPECT_EQ(tick, -1);

  // Data position (1, 5) is block 2 tick 5; (0, 120) block 1 tick 20; block index low half.
  ULONGLONG block = 0;
  EXPECT_EQ(d.Rd()->PositionToBlockPosition(DataPosition(0, 120), &block), S_OK);
  EXPECT_EQ(block, (ULONGLONG(20) << 32) | 1);
  ULONGLONG back = 0;
  EXPECT_EQ(d.Rd()->BlockPositionToPosition(&block, &back), S_OK);
  EXPECT_EQ(back, DataPosition(0, 120));
  EXPECT_EQ(d.Rd()->PositionToBlockPosition(DataPosition(2, 0), &block), S_OK);
  // The position just past the last record is accepted at tick 0 and becomes block 3, one past the
  // three blocks, so an exclusive end survives the conversion. Any tick beyond it, such as 4, is
  // refused and writes an all-ones block with tick 0.
  EXPECT_EQ(block, 3u);
  EXPECT_EQ(d.Rd()->PositionToBlockPosition(DataPosition(2, 4), &block), E_INVALIDARG);
  EXPECT_EQ(block, 0xFFFFFFFFu);
  EXPECT_EQ(d.Rd()->PositionToBlockPosition(DataPosition(0x80000000, 0), &block), E_FAIL);
  const ULONGLONG past = 9;
  EXPECT_EQ(d.Rd()->BlockPositionToPosition(&past, &back), E_FAIL);

  // ITrevoData2: blocks of 100, 50 and 200 ticks.
  EXPECT_EQ(d.Td()->TickToBlockPosition(149, &block), S_OK);
  EXPECT_EQ(block, (ULONGLONG(49) << 32) | 1);
  EXPECT_EQ(d.Td()->TickToBlockPosition(1000, &block), S_OK);
  // As with AbsoluteTickToPosition, a tick past the end lands in the last block unclamped: 1000 -
  // 100 - 50 = 850 in a block of 200.
  EXPECT_EQ(block, (ULONGLONG(850) << 32) | 2);
  LONG t = 0;
  EXPECT_EQ(d.Td()->BlockPositionToTick((ULONGLONG(7) << 32) | 2, &t), S_OK);
  // The tick counts from the start of the data, not of the record: 100 + 50 + 7 = 157, although
  // block 2 begins record 1.
  EXPECT_EQ(t, 157);
  EXPECT_EQ(d.Td()->BlockPositionToTick(4, &t), E_FAIL);
  EXPECT_EQ(t, -1);
  Data empty(Lengths{});
  EXPECT_EQ(empty.Td()->TickToBlockPosition(0, &block), E_FAIL);
  EXPECT_EQ(block, 0xFFFFFFFFu);
}

TEST(RecordData, TimesOfRecordsAndPositions) {
  Data d(Lengths{{100}, {50}});
  // Moves the zero of record 1 to its tick 10. The fixture starts that record at 100 s, and that
  // start time belongs to the zero tick, so the tick before it lies earlier than 100 s.
  d.data->RecordAt(1)->timeZeroTick = 10;
  RecordTimeInfo info{};
  EXPECT_EQ(d.Rd()->GetRecordTimeInfo(kNoFlags, 1, 0, &info), S_OK);
  EXPECT_DOUBLE_EQ(info.tickInterval, 0.001);
  EXPECT_EQ(info.startTime, 100.0);
  EXPECT_EQ(info.dataOrigin, 0.0);
  EXPECT_EQ(info.timeZeroTick, 10);
  EXPECT_EQ(std::bit_cast<uint64_t>(info.dataOriginSecond), 0x7FF8700000000000ull);
  EXPECT_EQ(d.Rd()->GetRecordTimeInfo(kNoFlags, 9, 0, &info), E_INVALIDARG);
  // A failed call resets the struct: the 100.0 left by the call above is gone, and the second half
  // of the start time holds the NaN pattern again.
  EXPECT_EQ(info.startTime, 0.0);
  EXPECT_EQ(std::bit_cast<uint64_t>(info.startTimeSecond), 0x7FF8700000000000ull);
  EXPECT_EQ(d.Rd()->GetRecordTimeInfo(kNoFlags, kDefaultRecord, 0, &info), S_OK);

  struct Case {
    DWORD base;
    HRESULT hr;
    double time;
  } cases[] = {{1, S_OK, 100.02}, {2, S_OK, 0.02}, {3, S_OK, 100.02}, {4, E_INVALIDARG, 0}};
  // Tick 30 is 20 ticks after the zero tick, so 0.02 s. Base 2 gives that relative time; bases 1
  // and 3 add the record's start time for 100.02. Any time written with the failing base is not
  // looked at.
  for (const Case &c : cases) {
    double time[2] = {0, 0};
    EXPECT_EQ(d.Rd()->GetPositionTime(kNoFlags, c.base, DataPosition(1, 30), time), c.hr);
    if (c.hr == S_OK) EXPECT_NEAR(time[0], c.time, 1e-9) << c.base;
  }
  double time[2];
  EXPECT_EQ(d.Rd()->GetPositionTime(kNoFlags, 2, DataPosition(2, 0), time), S_FALSE);

  BYTE id[12];
  // Filled with a non-zero byte first, so the check also proves that all 12 bytes are written, the
  // zeros included.
  std::fill(std::begin(id), std::end(id), BYTE(0xCC));
  EXPECT_EQ(d.Rd()->GetDataTypeId(kNoFlags, id), S_OK);
  const BYTE want[12] = {0x00, 0x00, 0x1E, 0x80, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_TRUE(std::equal(std::begin(id), std::end(id), std::begin(want)));
}

// Counts the data notifications it gets and accepts the others without a trace, so the test can
// tell an attached sink from a detached one.
class FakeSink final : public datatest::SinkWith<IZELAspectData> {
 public:
  STDMETHODIMP OnDataChanged(ULONGLONG, ULONGLONG, DWORD, DWORD) override {
    ++changes;
    return S_OK;
  }
  STDMETHODIMP OnRecordsChanged(IUnknown *, DWORD, DWORD) override { return S_OK; }
  STDMETHODIMP OnChannelRecalculated(IUnknown *, DWORD, ULONGLONG, DWORD, ULONGLONG, ULONGLONG,
                                     DWORD, DWORD) override {
    return S_OK;
  }
  int changes = 0;
};

TEST(RecordData, DataSinksAttachAndDetach) {
  Data d(Lengths{{10}});
  CComPtr<FakeCalculation> notSink;
  notSink.Attach(new FakeCalculation);
  EXPECT_EQ(d.Rd()->AddDataSink(kNoFlags, notSink), E_INVALIDARG);
  EXPECT_EQ(d.Rd()->AddDataSink(kNoFlags, nullptr), E_INVALIDARG);
  CComPtr<FakeSink> sink;
  sink.Attach(new FakeSink);
  // The IUnknown is reached by way of IOnlineDataSink, and the same pointer goes to both
  // AddDataSink and RemoveDataSink, so the removal names exactly what was added.
  IUnknown *unknown = static_cast<IOnlineDataSink *>(sink.p);
  EXPECT_EQ(d.Rd()->AddDataSink(kNoFlags, unknown), S_OK);
  d.data->NotifyDataChanged(0, 1, 0, 1);
  EXPECT_EQ(sink->changes, 1);
  EXPECT_EQ(d.Rd()->RemoveDataSink(kNoFlags, unknown), S_OK);
  d.data->NotifyDataChanged(0, 1, 0, 1);
  // The second notification leaves the count at 1, which shows the removal took effect and didn't
  // merely return S_OK.
  EXPECT_EQ(sink->changes, 1);
  EXPECT_EQ(d.Rd()->RemoveDataSink(kNoFlags, notSink), E_INVALIDARG);
}

// Even the failing calls have defined results: titles fall back to a default name or to empty,
// block numbers to a marker, and the unsupported entries to 0. Callers may read the out value
// without looking at the return code.
TEST(TrevoData2, TitlesFirstBlocksAndUnsupportedEntries) {
  Data d(Lengths{{10}});
  d.data->GrowChannelCount(3);
  d.data->channelNames.SetAt(2, ZEL::String::FromUtf8("Pressure"));
  ZEL::String text;
  EXPECT_EQ(d.Td()->QueryChannelTitle(kSampledKind, 2, 0x80000000, &text), S_OK);
  // Flag 0x80000000 adds the channel prefix, which counts from one: channel index 2 shows as Ch3.
  // Channel 1 has no stored name, so the same flag yields just the default name.
  EXPECT_TRUE(text == ZEL::String::FromUtf8("Ch3: Pressure"));
  EXPECT_EQ(d.Rd()->QueryChannelTitle(kSampledKind, 1, 0x80000000, &text), S_OK);
  EXPECT_TRUE(text == DefaultChannelName(1));
  EXPECT_EQ(d.Td()->QueryChannelTitle(kSampledKind, 5, 0, &text), E_INVALIDARG);
  // Channel 5 lies outside the three channels. The call fails but still supplies the default name,
  // while a virtual channel and the name lookup for 1200 leave the text empty.
  EXPECT_TRUE(text == DefaultChannelName(5));
  EXPECT_EQ(d.Td()->QueryChannelTitle(kVirtualKind, 0, 0, &text), E_INVALIDARG);
  EXPECT_TRUE(text.IsEmpty());
  EXPECT_EQ(d.Td()->QueryChannelName(1200, &text), E_FAIL);
  EXPECT_TRUE(text.IsEmpty());

  DWORD block = 0;
  EXPECT_EQ(d.Td()->GetRecordFirstBlock(0, &block), S_OK);
  EXPECT_EQ(block, 0u);
  EXPECT_EQ(d.Td()->GetRecordFirstBlock(kDefaultRecord, &block), S_FALSE);
  EXPECT_EQ(block, kDefaultRecordBlock);
  EXPECT_EQ(d.Td()->GetRecordFirstBlock(3, &block), S_FALSE);
  EXPECT_EQ(block, 0xFFFFFFFFu);
  CComPtr<Record> open = new Record(d.Unknown());
  d.data->SetOpenRecord(open);
  // Number 1 now means the open record, which has no block in the list yet. It is reported with
  // the default record's block, where the unknown record above gave all ones.
  EXPECT_EQ(d.Td()->GetRecordFirstBlock(1, &block), S_FALSE);
  EXPECT_EQ(block, kDefaultRecordBlock);
  d.data->SetOpenRecord(nullptr);

  LONG value = 5;
  EXPECT_EQ(d.Td()->Unsupported1(0, 0, 0, 0, 0, &value), E_FAIL);
  EXPECT_EQ(value, 0);
  value = 5;
  EXPECT_EQ(d.Td()->Unsupported2(0, 0, 0, 0, 0, &value), E_FAIL);
  EXPECT_EQ(value, 0);
  value = 5;
  EXPECT_EQ(d.Td()->Unsupported3(0, 0, 0, 0, 0, &value), E_NOTIMPL);
  EXPECT_EQ(value, 0);
}

// The tick sits in the high half and the block in the low half, so the raw numbers don't sort by
// time: Bp(0, 99) is larger than Bp(1, 0), though it comes first in the data. Block positions have
// to be compared by their parts.
ULONGLONG Bp(DWORD block, LONG tick) { return (ULONGLONG(DWORD(tick)) << 32) | block; }

TEST(TrevoData2, BlocksOfUnequalLengthsWithinARecord) {
  Data d(Lengths{{100, 50, 200}});
  ULONGLONG block = 0;
  struct Case {
    DWORD tick;
    ULONGLONG want;
  } cases[] = {{0, Bp(0, 0)},    {149, Bp(1, 49)},  {150, Bp(2, 0)},
               {200, Bp(2, 50)}, {349, Bp(2, 199)}, {900, Bp(2, 200)}};
  // Both interfaces must agree. The block lengths are taken off in turn: 149 - 100 = 49 in block
  // 1, and 150 - 100 - 50 = 0 in block 2. Tick 900 is held to the block's end at 200, unlike the
  // absolute tick conversions, which let it run over.
  for (const Case &c : cases) {
    EXPECT_EQ(d.Rd()->PositionToBlockPosition(DataPosition(0, c.tick), &block), S_OK);
    EXPECT_EQ(block, c.want) << c.tick;
    EXPECT_EQ(d.Td()->RecordTickToBlockPosition(0, LONG(c.tick), &block), S_OK);
    EXPECT_EQ(block, c.want) << c.tick;
  }
  // Record 3 doesn't exist. At tick 0 it is answered with S_FALSE and block 3, which is also the
  // number of blocks in this data; with any distance into it, such as 5, the call fails.
  EXPECT_EQ(d.Td()->RecordTickToBlockPosition(3, 0, &block), S_FALSE);
  EXPECT_EQ(block, 3u);
  EXPECT_EQ(d.Td()->RecordTickToBlockPosition(3, 5, &block), E_FAIL);
}

TEST(TrevoData2, StepsAndRangesStayInTheirRecord) {
  Data d(Lengths{{100, 50}, {200}});
  struct Step {
    ULONGLONG from;
    bool next;
    HRESULT hr;
    ULONGLONG to;
  } steps[] = {
      {Bp(0, 99), true, S_OK, Bp(1, 0)},  {Bp(1, 49), true, E_FAIL, Bp(1, 49)},
      {Bp(2, 5), true, S_OK, Bp(2, 6)},   {Bp(2, 199), true, E_FAIL, Bp(2, 199)},
      {Bp(1, 0), false, S_OK, Bp(0, 99)}, {Bp(2, 0), false, E_FAIL, Bp(2, 0)},
      {Bp(3, 0), true, E_FAIL, Bp(3, 0)},
  };
  // A step may cross blocks but not records: (0, 99) goes on to (1, 0), while (1, 49) is the last
  // tick of record 0 and stays. On failure the position is left as it was, so a loop can stop on
  // E_FAIL and keep a valid position.
  for (const Step &s : steps) {
    ULONGLONG p = s.from;
    EXPECT_EQ(s.next ? d.Td()->NextTick(&p) : d.Td()->PreviousTick(&p), s.hr) << std::hex << s.from;
    EXPECT_EQ(p, s.to) << std::hex << s.from;
  }

  struct Range {
    ULONGLONG start, end, wantStart, wantEnd;
    HRESULT hr;
  } ranges[] = {
      {Bp(0, 5), Bp(2, 0), Bp(0, 5), Bp(1, 50), S_OK},  // block 2 starts a record
      {Bp(0, 5), Bp(1, 0), Bp(0, 5), Bp(1, 0), S_OK},   // block 1 continues one
      {Bp(0, 5), Bp(3, 0), Bp(0, 5), Bp(2, 200), S_OK},
      {Bp(1, 30), Bp(0, 100), Bp(1, 0), Bp(1, 30), S_OK},
      {Bp(0, 5), Bp(4, 0), Bp(0, 5), Bp(4, 0), E_FAIL},
      {Bp(5, 0), Bp(6, 0), Bp(5, 0), Bp(6, 0), E_FAIL},
  };
  // Block 3 is accepted as an exclusive end and turned into the end of block 2. The reversed pair
  // is swapped first; its start (0, 100) is then the end of block 0 and becomes (1, 0). In the
  // failing cases both positions keep their input.
  for (const Range &r : ranges) {
    ULONGLONG a = r.start, b = r.end;
    EXPECT_EQ(d.Td()->NormalizeBlockRange(&a, &b), r.hr) << std::hex << r.start << " " << r.end;
    EXPECT_EQ(a, r.wantStart) << std::hex << r.start << " " << r.end;
    EXPECT_EQ(b, r.wantEnd) << std::hex << r.start << " " << r.end;
  }

  struct Move {
    ULONGLONG from;
    LONG ticks;
    ULONGLONG to;
    bool stopped;
  } moves[] = {
      {Bp(0, 90), 20, Bp(1, 10), false},  {Bp(0, 90), 70, Bp(1, 50), true},
      {Bp(1, 10), -20, Bp(0, 90), false}, {Bp(1, 10), -200, Bp(0, 0), true},
      {Bp(2, 10), 0, Bp(2, 10), false},
  };
  // From (0, 90), 20 ticks reach 110, which is block 1 tick 10. 70 ticks would reach 160, past the
  // record's 150, so the move stops at (1, 50). The remaining count is pinned down only for moves
  // that weren't stopped.
  for (const Move &m : moves) {
    ULONGLONG p = m.from;
    LONG remaining = 0;
    SHORT stopped = 0;
    EXPECT_EQ(d.Td()->MoveTicks(m.ticks, &p, &remaining, &stopped), S_OK);
    EXPECT_EQ(p, m.to) << m.ticks;
    EXPECT_EQ(stopped != 0, m.stopped) << m.ticks;
    if (!m.stopped) EXPECT_EQ(remaining, 0);
  }
}

// The time is spent in ticks of data, so the pause between two records costs nothing: from tick
// 10, 200 ticks give 210, and 210 - 150 = 60 in the next record. Backwards, 100 ticks from tick 60
// leave 40, which is 150 - 40 = 110, or block 1 tick 10.
TEST(TrevoData2, MoveByTimeAcrossRecordsAndOffTheEnds) {
  Data d(Lengths{{100, 50}, {200}});  // 1 ms ticks
  struct Case {
    DWORD flags;
    ULONGLONG from;
    double seconds;
    ULONGLONG to;
    bool stopped, edge;
  } cases[] = {
      {0, Bp(0, 10), 0.2, Bp(2, 60), false, false},   // on at tick 0 of the next record
      {0, Bp(2, 60), 1.0, Bp(2, 200), true, true},    // off the end of the last record
      {0, Bp(2, 60), -0.1, Bp(1, 10), false, false},  // back into the previous record
      {0, Bp(0, 10), -1.0, Bp(0, 0), true, true},     // off the start
      {1, Bp(0, 10), 0.2, Bp(1, 50), true, true},     // within its record only
      {1, Bp(2, 10), 0.005, Bp(2, 15), false, false},
  };
  for (const Case &c : cases) {
    ULONGLONG p = c.from;
    SHORT stopped = 0, edge = 0;
    EXPECT_EQ(d.Td()->MoveByTime(c.flags, c.seconds, &p, &stopped, &edge), S_OK) << c.seconds;
    EXPECT_EQ(p, c.to) << std::hex << c.from << " " << c.seconds;
    EXPECT_EQ(stopped != 0, c.stopped) << c.seconds;
    EXPECT_EQ(edge != 0, c.edge) << c.seconds;
  }
}

TEST(TrevoData2, DatesOfPositions) {
  Data d(Lengths{{100}});
  double date = 0;
  EXPECT_EQ(d.Td()->GetOleDate(Bp(0, 0), FALSE, &date), S_OK);
  // OLE dates count days from 1899-12-30, which puts 1970-01-01, the start time 0 of this record,
  // at day 25569.
  EXPECT_EQ(date, 25569.0);
  // The live position has no time while the block state's start time is 0.
  EXPECT_EQ(d.Td()->GetOleDate(Bp(0xFFFFFFFF, 0xFFFF), FALSE, &date), E_FAIL);
  // The cases sit on the edges of the calendar: the last second of a day and the first of the
  // next, the leap day of 2000, and 1 March 2100, which directly follows 28 February because 2100
  // is not a leap year.
  struct Case {
    double start;
    LONG month, day, year;
  } cases[] = {{86399, 1, 1, 1970},
               {86400, 1, 2, 1970},
               {951782400, 2, 29, 2000},
               {4107542400.0, 3, 1, 2100}};
  for (const Case &c : cases) {
    d.data->RecordAt(0)->startTime[0] = c.start;
    // A record's start time is set directly in these tests, and the block index is rebuilt before
    // any block position is turned into a date or time. Keep this order when adding cases.
    d.data->RebuildBlockIndex(false);
    LONG month = 0, day = 0, year = 0;
    EXPECT_EQ(d.Td()->GetDate(Bp(0, 0), FALSE, &month, &day, &year), S_OK);
    EXPECT_EQ(month, c.month) << c.start;
    EXPECT_EQ(day, c.day) << c.start;
    EXPECT_EQ(year, c.year) << c.start;
  }
  // The offset counts only when asked for.
  d.data->RecordAt(0)->startTime[0] = 86399;
  d.data->RecordAt(0)->startTime[1] = 3600;
  d.data->RebuildBlockIndex(false);
  LONG month = 0, day = 0, year = 0;
  EXPECT_EQ(d.Td()->GetDate(Bp(0, 0), TRUE, &month, &day, &year), S_OK);
  // 86399 + 3600 = 89999 seconds, which is 00:59:59 on 2 January. Without the offset it would
  // still be the first.
  EXPECT_EQ(day, 2);
  EXPECT_EQ(d.Td()->GetOleDate(Bp(5, 0), FALSE, &date), E_FAIL);
}

TEST(TrevoData2, TimesAndPositions) {
  Data d(Lengths{{100, 50}, {200}});  // records at 0 s and 100 s, 1 ms ticks
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double time;
    BOOL exclusive;
    HRESULT hr;
    ULONGLONG position;
  } cases[] = {
      {100.05, FALSE, S_OK, Bp(2, 50)}, {0.12, FALSE, S_OK, Bp(1, 20)},
      {0.15, FALSE, S_OK, Bp(1, 50)},   {0.15, TRUE, E_FAIL, 0},
      {50.0, FALSE, E_FAIL, 0},         {-1.0, FALSE, E_FAIL, 0},
  };
  // A record's end counts as a position when the end is inclusive: 0.15 s is (1, 50), but with
  // exclusive set it fails. 50 s falls in the pause between the records and -1 s before the data;
  // neither is moved to the nearest record.
  for (const Case &c : cases) {
    // A NaN as second part means the time carries no offset.
    const double time[2] = {c.time, nan};
    ULONGLONG p = 0;
    EXPECT_EQ(d.Td()->TimeToBlockPosition(time, &p, c.exclusive), c.hr) << c.time;
    if (c.hr == S_OK) {
      EXPECT_EQ(p, c.position) << c.time;
      double back[2] = {0, 0};
      EXPECT_EQ(d.Td()->BlockPositionToTime(p, back), S_OK);
      EXPECT_NEAR(back[0], c.time, 1e-9);
    }
  }
  // A time-zone offset counts on both sides.
  const double withOffset[2] = {100.0, 1.05};
  d.data->RecordAt(1)->startTime[1] = 1.0;
  d.data->RebuildBlockIndex(false);
  ULONGLONG p = 0;
  EXPECT_EQ(d.Td()->TimeToBlockPosition(withOffset, &p, FALSE), S_OK);
  // The sought time is 100.0 + 1.05 = 101.05 s and the record starts at 100.0 + 1.0 = 101.0 s, so
  // the difference is 0.05 s, or 50 ticks. Ignoring either offset would miss the tick.
  EXPECT_EQ(p, Bp(2, 50));
  d.data->RecordAt(1)->startTime[1] = nan;
  d.data->RebuildBlockIndex(false);

  const double late[2] = {100.05, nan}, early[2] = {0.12, nan};
  ULONGLONG a = 0, b = 0;
  // The later time is passed first; the positions come back in order, with the earlier one in a.
  // Both times must fall inside a record, or the call fails as it does below for 50 s.
  EXPECT_EQ(d.Rd()->TimesToPositions(kNoFlags, late, early, &a, &b), S_OK);
  EXPECT_EQ(a, DataPosition(0, 120));
  EXPECT_EQ(b, DataPosition(1, 50));
  double ta = 0, tb = 0;
  EXPECT_EQ(d.Rd()->PositionsToTimes(kNoFlags, a, b, &ta, &tb), S_OK);
  EXPECT_NEAR(ta, 0.12, 1e-9);
  EXPECT_NEAR(tb, 100.05, 1e-9);
  const double gap[2] = {50.0, nan};
  EXPECT_EQ(d.Rd()->TimesToPositions(kNoFlags, gap, early, &a, &b), E_FAIL);

  // A range ending at a record's start begins in the record before, exclusive of its end.
  const double recordStart[2] = {100.0, nan}, inFirst[2] = {0.05, nan};
  EXPECT_EQ(d.Td()->TimeRangeToBlockRange(recordStart, inFirst, &a, &b, 0), S_OK);
  EXPECT_EQ(a, Bp(0, 50));
  // The time 100 s stays the start of block 2 and is not moved back to the end of block 1,
  // although it serves as the end of the range. The arguments are again reversed and are sorted by
  // the call.
  EXPECT_EQ(b, Bp(2, 0));
  EXPECT_EQ(d.Td()->TimeRangeToBlockRange(gap, inFirst, &a, &b, 0), E_FAIL);
  EXPECT_EQ(a, Bp(0xFFFFFFFF, 0));

  // The range of the primary face comes back as (minimum, maximum).
  float range[2] = {0, 0};
  EXPECT_EQ(d.Td()->GetDataRange(kSampledKind, Bp(0, 0), Bp(1, 50), 0, 0, nullptr, nullptr, range),
            S_OK);
  EXPECT_EQ(range[0], 1.5f);
  EXPECT_EQ(range[1], 1.5f);
}

// A comment at tick of block on channel (-1 all), with flags.
void Comment(Data &d, DWORD block, INT32 tick, INT32 channel, DWORD flags, const char *text) {
  // Comment objects start with no reference.
  CComPtr<ZELTrevoComment> c =
      new ZELTrevoComment(ZEL::String::FromUtf8(text), channel, Bp(block, tick), 0, flags);
  d.data->BlockAt(block)->AddComment(c);
}

ZEL::String TextOf(ITrevoComment *c) {
  ZEL::String text;
  // A null comment gives an empty text, so callers need not test the pointer first.
  if (c) c->GetComment(nullptr, nullptr, nullptr, ZEL::String::OutParam(text));
  return text;
}

TEST(TrevoData2, FindCommentTakesTheLastOfTheRangeByChannelMode) {
  Data d(Lengths{{100, 50}});
  Comment(d, 0, 10, 2, 0x10, "a");
  Comment(d, 0, 40, -1, 0, "all");
  Comment(d, 1, 5, 3, 0x80000000, "b");
  Comment(d, 1, 30, 2, 0, "end");
  struct Case {
    ULONGLONG start, end;
    LONG channel;
    DWORD mode;
    const char *want;  // null: none
  } cases[] = {
      {Bp(0, 0), Bp(1, 50), 2, 0, "end"},
      {Bp(0, 0), Bp(1, 30), 2, 0, "a"},  // the end tick itself is outside
      {Bp(0, 0), Bp(1, 30), 2, 1, "all"},
      {Bp(0, 0), Bp(1, 30), 9, 2, "b"},
      {Bp(0, 0), Bp(1, 30), 3, 0, "b"},  // whatever its flags
      {Bp(0, 11), Bp(1, 0), 2, 0, nullptr},
      {Bp(0, 10), Bp(1, 0), 2, 0, "a"},
      {Bp(0, 0), Bp(7, 0), 2, 0, "end"},
  };
  // Mode 0 takes the channel's own comments and skips those for all channels: "a" wins although
  // "all" is later. Mode 1 lets "all" in, and mode 2 ignores the channel, so 9 still finds "b".
  // The start tick is included: (0, 10) finds "a", (0, 11) doesn't.
  for (const Case &c : cases) {
    CComPtr<ITrevoComment> found;
    EXPECT_EQ(d.Td()->FindComment(c.start, c.end, c.channel, c.mode, &found),
              c.want ? S_OK : S_FALSE);
    EXPECT_TRUE(c.want ? TextOf(found) == ZEL::String::FromUtf8(c.want) : !found)
        << std::hex << c.start << " " << c.end << " " << c.mode;
  }
}

// Until the channels' enumerators exist, a range the data holds gets the channel's own answer;
// empty, reversed and outside ranges are answered here.
TEST(TrevoData2, FloatEnumeratorRangesAnsweredByTheData) {
  Data d(Lengths{{100, 50}, {200}});
  struct Case {
    ULONGLONG start, end;
    bool empty;
  } cases[] = {
      {Bp(0, 10), Bp(1, 20), false},
      {Bp(1, 0), Bp(2, 30), false},
      {Bp(2, 10), Bp(0, 5), true},
      {Bp(3, 10), Bp(3, 20), true},
  };
  // A reversed range is empty here and is not swapped, in contrast to NormalizeBlockRange. The
  // test looks just at S_FALSE, which marks an empty range; what else the channel may answer for a
  // range within the data is left open.
  for (const Case &c : cases) {
    IEnumFloatEx *e = nullptr;
    const HRESULT hr =
        d.Td()->MakeFloatEnum(kSampledKind | kTickPositions, c.start, c.end, 0, 0, &e);
    EXPECT_EQ(hr == S_FALSE, c.empty) << std::hex << c.start;
    if (e) e->Release();
  }
  Data empty(Lengths{});
  IEnumFloatEx *e = nullptr;
  EXPECT_EQ(empty.Td()->MakeFloatEnum(kSampledKind, Bp(0, 0), Bp(0, 0), 0, 0, &e), S_FALSE);
  EXPECT_EQ(e, nullptr);
}

}  // namespace

namespace {

// The samples an enumerator delivers until it runs dry.
ULONG Drain(IEnumFloatEx *e) {
  // The count is taken from got and not from the return code, so a short last buffer is included:
  // 150 samples arrive as 64 + 64 + 22. The loop ends on a failure or on an empty buffer, and a
  // null enumerator gives 0.
  ULONG total = 0, got = 0;
  float buffer[64];
  while (e && SUCCEEDED(e->Next(64, buffer, &got)) && got) total += got;
  return total;
}

TEST(TrevoData2, TimePartsOfPositions) {
  Data d(Lengths{{100, 50}, {30}});
  constexpr LONG kRecordMode = 2;
  constexpr LONG kWhole = LONG(0x80000000);
  struct Case {
    ULONGLONG position;
    DWORD format;
    LONG mode;
    HRESULT hr;
    LONG hours, minutes;
    double seconds;
  } cases[] = {
      {Bp(1, 20), 0, kRecordMode, S_OK, 0, 0, 0.12},
      {Bp(2, 5), 0, kRecordMode | kWhole, S_OK, 0, 0, 0.005},
      {Bp(2, 5), 0x800000, kWhole, S_OK, 0, 0, 100.005},  // absolute: record 1 starts at 100 s
      {Bp(2, 5), 0x800000, kRecordMode, E_FAIL, 0, 0, 0},
      {Bp(3, 0), 0, kRecordMode, E_FAIL, 0, 0, 0},
  };
  // Tick 20 of block 1 is tick 120 of its record, 0.12 s. With kWhole the time stays in seconds:
  // 100.005 is not split into a minute and 40 seconds. The outputs start at 9, so the failing
  // cases show that they are set to 0.
  for (const Case &c : cases) {
    LONG hours = 9, minutes = 9;
    double seconds = 9;
    EXPECT_EQ(d.Td()->GetTimeParts(c.position, c.format, c.mode, &hours, &minutes, &seconds), c.hr)
        << std::hex << c.position;
    EXPECT_EQ(hours, c.hours);
    EXPECT_EQ(minutes, c.minutes);
    EXPECT_NEAR(seconds, c.seconds, 1e-9) << std::hex << c.position << " " << c.mode;
  }
}

TEST(TrevoData2, FormattedTimes) {
  Data d(Lengths{{100, 50}});
  ZEL::String text = ZEL::String::FromUtf8("kept");
  // On failure FormatTime leaves the text untouched, where GetTimeParts clears its outputs. The
  // second call fails because block 2 is just past the two blocks of this data.
  EXPECT_EQ(d.Td()->FormatTime(Bp(1, 20), 0x1000000, 2, &text), E_FAIL);
  EXPECT_TRUE(text == ZEL::String::FromUtf8("kept"));
  EXPECT_EQ(d.Td()->FormatTime(Bp(2, 0), 0, 2, &text), E_FAIL);
  ASSERT_EQ(d.Td()->FormatTime(Bp(1, 20), 0, 2, &text), S_OK);
  const std::string plain = text.ToUtf8();
  EXPECT_NE(plain.find("12"), std::string::npos) << plain;
  // Searching backwards from position 0 can match only at the very start, so this tests for the
  // prefix "t=". It is absent by default and put in front by flag 0x80000000 below.
  EXPECT_NE(plain.rfind("t=", 0), 0u) << plain;
  ASSERT_EQ(d.Td()->FormatTime(Bp(1, 20), 0x80000000, 2, &text), S_OK);
  EXPECT_EQ(text.ToUtf8().rfind("t=", 0), 0u) << text.ToUtf8();
}

// The time from one position to another: within a record for mode 2, across records with
// their start times (record 1 starts at 100 s) otherwise.
TEST(TrevoData2, TimeDifferencesBetweenPositions) {
  Data d(Lengths{{100, 50}, {30}});
  struct Case {
    ULONGLONG a, b;
    LONG mode;
    bool ok;
    double seconds;  // signed
  } cases[] = {
      {Bp(0, 30), Bp(1, 20), 2, true, 0.09},  // two blocks of one record
      {Bp(1, 20), Bp(0, 30), 2, true, -0.09},
      {Bp(0, 30), Bp(2, 5), 2, false, 0},  // two records
      {Bp(0, 30), Bp(2, 5), 1, true, 99.975},
      {Bp(2, 5), Bp(0, 30), LONG(0x40000001), true, -99.975},
      {Bp(0, 30), Bp(3, 0), 1, false, 0},  // past the blocks
      {Bp(3, 0), Bp(0, 30), 2, false, 0},
  };
  // Within a record, ticks are subtracted: 120 - 30 = 90 ticks, 0.09 s. Across records the start
  // times count: 100.005 - 0.03 = 99.975 s. The order of the arguments gives the sign.
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.a << " " << c.b << " " << c.mode);
    ZEL::TimeHMS f;
    // An arbitrary mark: if the call fails, it must still be there, which proves the struct was
    // not written at all. On success it is replaced by the mode.
    f.format = 0x77;
    EXPECT_EQ(d.data->FormatTimeDifference(c.a, c.b, f, c.mode), c.ok);
    if (!c.ok) {
      EXPECT_EQ(f.format, 0x77u);  // nothing set
      continue;
    }
    EXPECT_EQ(f.format, ULONG(c.mode));
    EXPECT_EQ(f.negative, c.seconds < 0);
    EXPECT_NEAR(f.TotalSeconds(0), c.seconds, 1e-9);
  }
}

TEST(TrevoData2, FormattedDatesAndClockTimes) {
  // Record 1 starts at 2023-11-14 22:13:20 UTC: its tick 5 shows the clock time 1:40.005
  // past the minute, on that date.
  Data d(Lengths{{100, 50}, {30}});
  d.data->RecordAt(1)->startTime[0] = 1700000000.0;
  ASSERT_TRUE(d.data->RebuildBlockIndex(false));
  ZEL::String dateOnly, full;
  // Flag 0x800000 asks for absolute time, and 0x400000 cuts the text down to the date. The full
  // text must begin with that same date and a space, which ties the two forms together without
  // fixing the date layout.
  ASSERT_EQ(d.Td()->FormatTime(Bp(2, 5), 0x800000 | 0x400000, 0, &dateOnly), S_OK);
  ASSERT_EQ(d.Td()->FormatTime(Bp(2, 5), 0x800000, 0, &full), S_OK);
  const std::string date = dateOnly.ToUtf8();
  const std::string both = full.ToUtf8();
  EXPECT_NE(date.find("2023"), std::string::npos) << date;
  EXPECT_EQ(date.find(':'), std::string::npos) << date;
  ASSERT_EQ(both.rfind(date + " ", 0), 0u) << both;
  // The search begins behind the date and leaves the hour out, so the check holds for a 12-hour
  // and a 24-hour clock alike.
  EXPECT_NE(both.find(":13:20.005", date.size()), std::string::npos) << both;
  // Shown to the whole second, the date turns with the clock: 23:59:59.47 keeps its day,
  // 23:59:59.495 rounds up into the next.
  d.data->RecordAt(1)->startTime[0] = 1700006399.47;
  ASSERT_TRUE(d.data->RebuildBlockIndex(false));
  ZEL::String before, after;
  ASSERT_EQ(d.Td()->FormatTime(Bp(2, 0), 0x800000 | 0x400000, 0, &before), S_OK);
  ASSERT_EQ(d.Td()->FormatTime(Bp(2, 25), 0x800000 | 0x400000, 0, &after), S_OK);
  // The new start is 6399 s, or 1:46:39, after the first one, which takes 22:13:20 to 23:59:59 on
  // the same day. Hence the date must equal the earlier text, and 25 ticks later it must differ.
  EXPECT_EQ(before.ToUtf8(), date);
  EXPECT_NE(after.ToUtf8(), date);
  EXPECT_NE(after.ToUtf8().find("2023"), std::string::npos) << after.ToUtf8();
  // Without an absolute time there is no text.
  d.data->RecordAt(1)->startTime[0] = NAN;
  // The rebuild accepts a record without a start time; the failure shows up when an absolute time
  // is asked for, and the text passed in is kept.
  ASSERT_TRUE(d.data->RebuildBlockIndex(false));
  ZEL::String kept = ZEL::String::FromUtf8("kept");
  EXPECT_EQ(d.Td()->FormatTime(Bp(2, 5), 0x800000, 0, &kept), E_FAIL);
  EXPECT_EQ(kept.ToUtf8(), "kept");
}

TEST(TrevoData2, FloatEnumeratorsFromABlockAndToTheLiveEnd) {
  Data d(Lengths{{100, 50}, {30}});
  CComPtr<IEnumFloatEx> e;
  // From a block to the end of its record.
  ASSERT_EQ(d.Td()->MakeFloatEnumFromBlock(kSampledKind | kTickPositions, 1, 9, 0, 0, &e), S_OK);
  // Block 1 has 50 samples up to the end of its record. From block 0 the enumerator runs on across
  // the block boundary, 100 + 50 = 150, but not into record 1 with its 30.
  EXPECT_EQ(Drain(e), 50u);
  // The & of CComPtr hands out the inner pointer without releasing what it holds, so the
  // enumerator has to go before the variable is filled again.
  e.Release();
  ASSERT_EQ(d.Td()->MakeFloatEnumFromBlock(kSampledKind | kTickPositions, 0, 9, 0, 0, &e), S_OK);
  EXPECT_EQ(Drain(e), 150u);
  e.Release();

  // An end past the data is refused unless the data is sampling.
  EXPECT_EQ(
      d.Td()->MakeRangeFloatEnum(kSampledKind | kTickPositions, Bp(2, 10), Bp(7, 0), 0, 0, &e),
      S_FALSE);
  EXPECT_FALSE(e);
  d.data->online.sampling = 1;
  ASSERT_EQ(
      d.Td()->MakeRangeFloatEnum(kSampledKind | kTickPositions, Bp(2, 10), Bp(7, 0), 0, 0, &e),
      S_OK);
  // While sampling, the end in block 7 is taken as the live end of the data: 30 - 10 = 20 samples.
  // Before the flag was set, the same range gave S_FALSE and no enumerator.
  EXPECT_EQ(Drain(e), 20u);
  e.Release();
  // Inside the data it is the plain range.
  ASSERT_EQ(
      d.Td()->MakeRangeFloatEnum(kSampledKind | kTickPositions, Bp(0, 10), Bp(0, 40), 0, 0, &e),
      S_OK);
  EXPECT_EQ(Drain(e), 30u);
}

TEST(TrevoData2, ChangedUnitsMasksAndBlockCommentLists) {
  Data d(Lengths{{100, 50}, {30}});
  ZEL::Bitset mask;
  EXPECT_EQ(d.Td()->QueryChangedUnitsMask(0, 0, &mask), S_FALSE);  // the data's first block
  EXPECT_EQ(d.Td()->QueryChangedUnitsMask(0, 1, &mask), S_FALSE);  // continues its record
  // Block 2 opens record 1, so there is an earlier record to compare units with. Block 0 has none
  // and block 1 continues its record, hence S_FALSE for both; block 3 is out of range.
  EXPECT_EQ(d.Td()->QueryChangedUnitsMask(0, 2, &mask), S_OK);
  EXPECT_EQ(d.Td()->QueryChangedUnitsMask(0, 3, &mask), E_INVALIDARG);
  EXPECT_EQ(d.Td()->QueryChangedUnitsMask(0, kDefaultRecordBlock, &mask), S_OK);
  EXPECT_EQ(mask.FindLast(), 0u);
  Data empty(Lengths{});
  // The default record's block answers S_OK as long as the data has records, and S_FALSE when it
  // is empty.
  EXPECT_EQ(empty.Td()->QueryChangedUnitsMask(0, kDefaultRecordBlock, &mask), S_FALSE);

  IUnknown *e = nullptr;
  EXPECT_EQ(d.Td()->EnumBlockComments(3, &e), E_FAIL);
  // An existing block without comments is S_FALSE with a null enumerator, so callers must check
  // the pointer before using it; a block past the end is an error.
  EXPECT_EQ(d.Td()->EnumBlockComments(0, &e), S_FALSE);
  EXPECT_EQ(e, nullptr);
}

}  // namespace

// The record writer and the calculation variables of the data object: buffers, blocks and
// records written block by block, the saved form of written data, and the variable collection.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "data/blocks/blockdata.h"
#include "data/recording/calcvariables.h"
#include "data/recording/memdatashim.h"
#include "data/recording/trevomemdata.h"
#include "platform/com/objbase.h"
#include "storage/testing/storage_bytes.h"
#include "utility/text/zelstring.h"

namespace {

using storagetest::MemoryStorage;
using storagetest::StreamBytes;
using namespace ZELData;

// Writes records through the ISetTrevoData interface of a data object and reads them back through
// its record interfaces. A record is begun, its channels are configured, buffers are fetched and
// filled, each block is committed, and the record is ended; Configure and WriteBlock do the usual
// part of this. The saving tests write the data to a memory storage, load it into a second object
// and compare values as well as stream bytes. The last tests cover the named calculation variables
// that the same data object holds, and the read-only view of them through a shim.
constexpr DWORD kMode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
// Both 32-bit halves hold the largest positive signed value. Saving from 0 up to it takes in all
// the records these tests write.
constexpr ULONGLONG kWholeData = 0x7FFFFFFF7FFFFFFFull;

// Owns one reference to the data object; Writer lends the same object as its writer interface
// without adding a reference.
struct Holder {
  Holder() : data(new TrevoMemData()) {}
  ~Holder() { data->Release(); }
  ISetTrevoData *Writer() const { return data; }
  TrevoMemData *data;
};

// The first element comes back as the record's startTime[0].
const double kStart[2] = {1000.0, 0.0};

// Channel 0 floats, channel 2 shorts, at 1 ms a tick.
void Configure(ISetTrevoData *w) {
  // The interval in seconds becomes a rational tick, 0.001 to 1/1000, and the last argument is
  // rounded to the tick of time zero, 0.4 to 0.
  ASSERT_EQ(w->BeginRecord(0.001, kStart, 0.4), S_OK);
  // The first argument switches the channel on; 0 there takes it out again.
  ASSERT_EQ(w->ConfigureChannel(1, kFormatFloat, 0, nullptr, 0.001), S_OK);
  ASSERT_EQ(w->ConfigureChannel(1, kFormat16Bit, 2, nullptr, 0.001), S_OK);
}

// One block of n samples: channel 0 holds base + i / 4, channel 2 holds base + i.
void WriteBlock(ISetTrevoData *w, DWORD n, int base) {
  float *floats = nullptr;
  SHORT *shorts = nullptr;
  DWORD got = 0;
  ASSERT_EQ(w->GetFloatBuffer(0, n, &floats, &got), S_OK);
  ASSERT_EQ(got, n);
  // Quarters are exact in a float, so the tests can compare with plain equality: with base 0,
  // sample 99 is exactly 24.75.
  for (DWORD i = 0; i < n; ++i) floats[i] = float(base) + float(i) / 4;
  ASSERT_EQ(w->GetShortBuffer(2, n, &shorts, &got), S_OK);
  ASSERT_EQ(got, n);
  for (DWORD i = 0; i < n; ++i) shorts[i] = SHORT(base + int(i));
  // No length is passed: the block takes it from the buffers fetched since the last commit, here n
  // ticks for both channels.
  ASSERT_EQ(w->CommitBlock(), S_OK);
}

// Reads a channel sample by sample, with positions counted in the channel's own samples rather
// than in ticks. A channel whose sample count can't be had gives an empty vector, which the
// callers' size checks catch.
std::vector<double> Values(TrevoMemData *data, DWORD record, DWORD channel) {
  std::vector<double> values;
  LONG n = 0;
  if (data->GetNumSamples(kSampledKind, record, channel, &n) != S_OK) return values;
  for (LONG i = 0; i < n; ++i) {
    // NaN equals nothing, itself included, so a value that was never written fails any comparison.
    double v = NAN;
    static_cast<IRecordData *>(data)->GetValueAt(kSampledKind, DataPosition(record, DWORD(i)),
                                                 channel, nullptr, &v);
    values.push_back(v);
  }
  return values;
}

TEST(SetTrevoData, BuffersAreCappedAndTyped) {
  Holder h;
  Configure(h.Writer());
  float *floats = nullptr;
  SHORT *shorts = nullptr;
  DWORD got = 7;
  // A request above the cap still succeeds but yields 16000 samples, so a writer must fill got
  // samples and not the number it asked for.
  EXPECT_EQ(h.Writer()->GetFloatBuffer(0, 20000, &floats, &got), S_OK);
  EXPECT_EQ(got, 16000u);
  EXPECT_NE(floats, nullptr);
  // A channel of another format, or one never configured, gets no buffer.
  struct Case {
    DWORD channel;
    bool asShort;
  };
  // Channel 0 holds floats and channel 2 shorts, so the first two cases ask for the wrong type;
  // channels 1 and 5 were never configured.
  for (const Case c : {Case{0, true}, Case{2, false}, Case{1, false}, Case{5, true}}) {
    SCOPED_TRACE(c.channel);
    // Count and pointer are set to junk again for each case, so each refusal has to clear both
    // itself.
    got = 7;
    void *buffer = reinterpret_cast<void *>(1);
    const HRESULT hr =
        c.asShort
            ? h.Writer()->GetShortBuffer(c.channel, 10, reinterpret_cast<SHORT **>(&buffer), &got)
            : h.Writer()->GetFloatBuffer(c.channel, 10, reinterpret_cast<float **>(&buffer), &got);
    EXPECT_EQ(hr, E_FAIL);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(got, 0u);
  }
  // The count is required even though channel 2 and its type are right.
  EXPECT_EQ(h.Writer()->GetShortBuffer(2, 3, &shorts, nullptr), E_POINTER);
}

TEST(SetTrevoData, RefusesBadArguments) {
  Holder h;
  ISetTrevoData *w = h.Writer();
  EXPECT_EQ(w->EndRecord(), E_FAIL);    // nothing begun
  EXPECT_EQ(w->CommitBlock(), E_FAIL);  // no block being written
  // An interval must be finite and above zero, both for a record and for a channel being switched
  // on.
  for (double interval : {0.0, -0.001, double(NAN), double(INFINITY)}) {
    EXPECT_EQ(w->BeginRecord(interval, kStart, 0), E_INVALIDARG);
    EXPECT_EQ(w->ConfigureChannel(1, kFormatFloat, 0, nullptr, interval), E_INVALIDARG);
  }
  EXPECT_EQ(w->BeginRecord(0.001, nullptr, 0), E_INVALIDARG);
  EXPECT_EQ(w->BeginRecord(0.001, kStart, double(NAN)), E_INVALIDARG);
  EXPECT_EQ(w->ConfigureChannel(1, 0x12345678, 0, nullptr, 0.001), E_INVALIDARG);
  // Channel number 64 is already out of range.
  EXPECT_EQ(w->ConfigureChannel(1, kFormatFloat, 64, nullptr, 0.001), E_INVALIDARG);
  // The refused calls must leave neither a block nor a record behind.
  EXPECT_EQ(h.data->BlockCount(), 0u);
  EXPECT_EQ(h.data->RecordCount(), 0u);
}

TEST(SetTrevoData, TwoBlocksMakeOneRecord) {
  Holder h;
  ISetTrevoData *w = h.Writer();
  Configure(w);
  WriteBlock(w, 100, 0);
  // A record open for the writer takes comments in the blocks it already has.
  EXPECT_EQ(w->AddComment(-1, DataPosition(0, 5), nullptr, 0), S_OK);
  WriteBlock(w, 50, 1000);
  ASSERT_EQ(w->EndRecord(), S_OK);
  ASSERT_TRUE(h.data->BlockAt(0)->Comments());
  // Tick 5 lies in the first block, ticks 0 to 99, so the comment is stored there.
  EXPECT_EQ(h.data->BlockAt(0)->Comments()->GetCount(), 1u);

  ASSERT_EQ(h.data->RecordCount(), 1u);
  ASSERT_EQ(h.data->BlockCount(), 2u);
  EXPECT_EQ(h.data->TotalTicks(), 150u);
  LONG ticks = 0;
  EXPECT_EQ(h.data->GetRecordLength(kSampledKind, 0, &ticks), S_OK);
  EXPECT_EQ(ticks, 150);
  // The first block is continued by the second.
  SHORT continued = 0;
  EXPECT_EQ(h.data->IsBlockContinued(0, &continued), S_OK);
  EXPECT_TRUE(continued);
  // The last block of a record answers S_FALSE, since nothing follows it.
  EXPECT_EQ(h.data->IsBlockContinued(1, &continued), S_FALSE);
  // The top flag bit is the stored form of the same fact: set on a block that another continues,
  // clear on the last one.
  EXPECT_EQ(h.data->BlockAt(0)->flags & 0x80000000u, 0x80000000u);
  EXPECT_EQ(h.data->BlockAt(1)->flags & 0x80000000u, 0u);
  // The second block starts where the 100 ticks of the first end.
  EXPECT_EQ(h.data->BlockAt(1)->startTickInRecord, 100);
  DWORD record = 9;
  EXPECT_EQ(h.data->GetBlockRecord(1, &record), S_OK);
  EXPECT_EQ(record, 0u);
  Record *r = h.data->RecordAt(0);
  EXPECT_EQ(r->tickInterval, Rational(1, 1000));
  EXPECT_EQ(r->startTime[0], 1000.0);
  EXPECT_EQ(r->timeZeroTick, 0);  // 0.4 rounded
  // The channel set of the record: 0 and 2, no channel 1.
  EXPECT_NE(r->GetChannel(kSampledKind, 0), nullptr);
  EXPECT_EQ(r->GetChannel(kSampledKind, 1), nullptr);
  EXPECT_NE(r->GetChannel(kSampledKind, 2), nullptr);
  // The count covers the highest channel number, so channel 2 alone calls for at least 3, though
  // channel 1 is absent.
  EXPECT_GE(h.data->ChannelCount(), 3);

  const std::vector<double> floats = Values(h.data, 0, 0);
  const std::vector<double> shorts = Values(h.data, 0, 2);
  ASSERT_EQ(floats.size(), 150u);
  ASSERT_EQ(shorts.size(), 150u);
  // Sample 99 is the last of the first block and sample 100 the first of the second, so these two
  // lines check the seam: 24.75, then 1000.
  EXPECT_EQ(floats[99], 99.0 / 4);
  EXPECT_EQ(floats[100], 1000.0);
  EXPECT_EQ(floats[149], 1000.0 + 49.0 / 4);
  EXPECT_EQ(shorts[149], 1049.0);
  // The mask has a bit for each channel that was configured, so the gap at channel 1 shows here
  // too.
  EXPECT_TRUE(h.data->OnlineChannelMask().GetBit(0));
  EXPECT_FALSE(h.data->OnlineChannelMask().GetBit(1));
}

TEST(SetTrevoData, DisabledChannelLosesItsEntry) {
  Holder h;
  ISetTrevoData *w = h.Writer();
  Configure(w);
  // An interval of 0 is accepted here because the channel is being switched off; with 1 as the
  // first argument it would be refused.
  ASSERT_EQ(w->ConfigureChannel(0, kFormatFloat, 0, nullptr, 0), S_OK);
  ASSERT_EQ(w->ConfigureChannel(0, kFormatFloat, 40, nullptr, 0), S_OK);  // past the entries
  float *floats = nullptr;
  DWORD got = 0;
  EXPECT_EQ(w->GetFloatBuffer(0, 10, &floats, &got), E_FAIL);
  SHORT *shorts = nullptr;
  // The other channel keeps its entry, and a block can be committed with its buffer alone.
  ASSERT_EQ(w->GetShortBuffer(2, 10, &shorts, &got), S_OK);
  ASSERT_EQ(w->CommitBlock(), S_OK);
  ASSERT_EQ(w->EndRecord(), S_OK);
  EXPECT_EQ(h.data->RecordAt(0)->GetChannel(kSampledKind, 0), nullptr);
  EXPECT_NE(h.data->RecordAt(0)->GetChannel(kSampledKind, 2), nullptr);
  EXPECT_FALSE(h.data->OnlineChannelMask().GetBit(0));
}

TEST(SetTrevoData, ChannelWithoutBufferInABlockGetsNoSamplesThere) {
  Holder h;
  ISetTrevoData *w = h.Writer();
  Configure(w);
  WriteBlock(w, 100, 0);
  float *floats = nullptr;
  DWORD got = 0;
  // Only channel 0 asks for a buffer in this block, and its 50 samples set the block's length.
  ASSERT_EQ(w->GetFloatBuffer(0, 50, &floats, &got), S_OK);
  for (DWORD i = 0; i < got; ++i) floats[i] = 7.0f;
  ASSERT_EQ(w->CommitBlock(), S_OK);
  ASSERT_EQ(w->EndRecord(), S_OK);
  // Channel 0 gets 100 + 50 samples. Channel 2 stays at 100, with no filler for the second block,
  // and its last value is still the 99 of the first.
  EXPECT_EQ(Values(h.data, 0, 0).size(), 150u);
  const std::vector<double> shorts = Values(h.data, 0, 2);
  ASSERT_EQ(shorts.size(), 100u);
  EXPECT_EQ(shorts[99], 99.0);
}

TEST(SetTrevoData, SavedDataLoadsEqualAndSavesTheSameBytes) {
  Holder source;
  ISetTrevoData *w = source.Writer();
  Configure(w);
  WriteBlock(w, 100, 0);
  WriteBlock(w, 50, 1000);
  // A new record closes the one before it.
  const double later[2] = {2000.0, 0.0};
  ASSERT_EQ(w->BeginRecord(0.002, later, 3.6), S_OK);
  // The channels are not configured again: their setup carries over from the record before, and
  // both buffers are still to be had.
  WriteBlock(w, 20, -50);
  ASSERT_EQ(w->EndRecord(), S_OK);
  ZEL::String text = ZEL::String::FromUtf8("mark");
  // Comments can also be added after the record has ended. The position counts ticks within the
  // record, so tick 120 falls into the second block, ticks 100 to 149.
  EXPECT_EQ(w->AddComment(-1, DataPosition(0, 120), text.AsInterface(), 0), S_OK);
  EXPECT_EQ(w->AddComment(2, DataPosition(1, 4), nullptr, 0), S_OK);
  // Record 5 does not exist, so the comment is refused.
  EXPECT_EQ(w->AddComment(0, DataPosition(5, 0), nullptr, 0), E_INVALIDARG);
  ASSERT_EQ(source.data->RecordCount(), 2u);
  ASSERT_EQ(source.data->BlockCount(), 3u);
  // 3.6 is rounded to tick 4, and 0.002 seconds become 1/500.
  EXPECT_EQ(source.data->RecordAt(1)->timeZeroTick, 4);
  EXPECT_EQ(source.data->RecordAt(1)->tickInterval, Rational(1, 500));

  CComPtr<IStorage> storage = MemoryStorage();
  ASSERT_EQ(source.data->Save(0, storage, 0, kWholeData), S_OK);
  const std::string blocks = StreamBytes(storage, u"Blocks_0");
  const std::string map = StreamBytes(storage, u"Map");
  Holder copy;
  ASSERT_EQ(copy.data->Load(storage), S_OK);
  ASSERT_EQ(copy.data->RecordCount(), 2u);
  ASSERT_EQ(copy.data->BlockCount(), 3u);
  // 100 + 50 ticks of the first record and 20 of the second.
  EXPECT_EQ(copy.data->TotalTicks(), 170u);
  for (DWORD r = 0; r < 2; ++r) {
    SCOPED_TRACE(r);
    Record *a = source.data->RecordAt(r);
    Record *b = copy.data->RecordAt(r);
    EXPECT_EQ(b->length, a->length);
    EXPECT_EQ(b->tickInterval, a->tickInterval);
    EXPECT_EQ(b->startTime[0], a->startTime[0]);
    EXPECT_EQ(b->timeZeroTick, a->timeZeroTick);
    for (DWORD c : {0u, 2u}) {
      const std::vector<double> values = Values(source.data, r, c);
      // The size is checked as well, since two empty vectors would also compare equal.
      EXPECT_EQ(values.size(), size_t(a->length));
      EXPECT_EQ(Values(copy.data, r, c), values);
    }
  }
  for (DWORD b = 0; b < 3; ++b) {
    SCOPED_TRACE(b);
    const CommentArray *mine = source.data->BlockAt(b)->Comments();
    const CommentArray *theirs = copy.data->BlockAt(b)->Comments();
    // A block without comments may have no array at all, which counts the same as an empty one.
    const ULONG n = mine ? mine->GetCount() : 0;
    ASSERT_EQ(theirs ? theirs->GetCount() : 0, n);
    for (ULONG i = 0; i < n; ++i) {
      // The two ticks start out different, so they can't match by both being left unwritten.
      INT32 t1 = -1, t2 = -2;
      mine->GetAt(i)->GetTick(&t1);
      theirs->GetAt(i)->GetTick(&t2);
      EXPECT_EQ(t1, t2);
    }
  }
  EXPECT_EQ(source.data->BlockAt(1)->Comments()->GetCount(), 1u);  // tick 120 is in block 1

  CComPtr<IStorage> again = MemoryStorage();
  // The loaded copy must save to the same bytes, so whatever Save writes has to survive Load
  // unchanged.
  ASSERT_EQ(copy.data->Save(0, again, 0, kWholeData), S_OK);
  EXPECT_EQ(StreamBytes(again, u"Blocks_0"), blocks);
  EXPECT_EQ(StreamBytes(again, u"Map"), map);
}

TEST(SetTrevoData, ChannelsAtTheirOwnRatesRoundTrip) {
  // Channel 0 a sample a tick, channel 2 one every third tick: blocks of 90 ticks take 30 of
  // its samples each, the last block (45 ticks) 15.
  Holder source;
  ISetTrevoData *w = source.Writer();
  Configure(w);
  // 2 samples in 6 ticks is the same rate as 1 in 3. The call comes after Configure, because
  // configuring a channel puts it back to the tick rate.
  ASSERT_EQ(source.data->SetWriterSampleRate(2, 2, 6), S_OK);
  for (const DWORD ticks : {90u, 90u, 45u}) {
    float *floats = nullptr;
    SHORT *shorts = nullptr;
    DWORD got = 0;
    // Counts the ticks of the blocks committed so far, 0, 90 and then 180, so each block carries
    // on the ramp of the one before.
    const LONG done = LONG(source.data->TotalTicks());
    ASSERT_EQ(w->GetFloatBuffer(0, ticks, &floats, &got), S_OK);
    for (DWORD i = 0; i < got; ++i) floats[i] = float(done + LONG(i));
    ASSERT_EQ(w->GetShortBuffer(2, ticks / 3, &shorts, &got), S_OK);
    // The slow channel falls by one a sample: the blocks hold 0 to -29, -30 to -59 and -60 to -74.
    for (DWORD i = 0; i < got; ++i) shorts[i] = SHORT(-(done / 3 + LONG(i)));
    // The buffers hold different numbers of samples, so the block's length is given in ticks. This
    // has to come after a buffer was fetched and before the commit, as the call fails when no
    // block is being written.
    ASSERT_EQ(source.data->SetWriteBlockLength(LONG(ticks)), S_OK);
    ASSERT_EQ(w->CommitBlock(), S_OK);
  }
  // A channel configured again writes at the tick rate.
  const double later[2] = {2000.0, 0.0};
  ASSERT_EQ(w->BeginRecord(0.001, later, 0), S_OK);
  ASSERT_EQ(w->ConfigureChannel(1, kFormat16Bit, 2, nullptr, 0.001), S_OK);
  WriteBlock(w, 20, 5);
  ASSERT_EQ(w->EndRecord(), S_OK);
  EXPECT_EQ(source.data->SetWriteBlockLength(5), E_FAIL);  // no block being written

  CComPtr<IStorage> storage = MemoryStorage();
  ASSERT_EQ(source.data->Save(0, storage, 0, kWholeData), S_OK);
  const std::string blocks = StreamBytes(storage, u"Blocks_0");
  const std::string map = StreamBytes(storage, u"Map");
  Holder copy;
  ASSERT_EQ(copy.data->Load(storage), S_OK);
  // The same checks run on the data as written and as loaded, so a difference points to saving or
  // loading.
  for (TrevoMemData *d : {source.data, copy.data}) {
    SCOPED_TRACE(d == copy.data ? "loaded" : "written");
    ASSERT_EQ(d->RecordCount(), 2u);
    // 90 + 90 + 45 ticks.
    EXPECT_EQ(d->RecordAt(0)->length, 225);
    double seconds = 0;
    d->RecordSampleInterval(kSampledKind, 0, 2, &seconds);
    // One sample every third tick of 1 ms; in the second record the channel is back at one sample
    // a tick.
    EXPECT_DOUBLE_EQ(seconds, 0.003);
    d->RecordSampleInterval(kSampledKind, 1, 2, &seconds);
    EXPECT_DOUBLE_EQ(seconds, 0.001);
    std::vector<double> ramp, down;
    for (int i = 0; i < 225; ++i) ramp.push_back(i);
    // 225 ticks at a third of the rate make 75 samples.
    for (int i = 0; i < 75; ++i) down.push_back(-i);
    EXPECT_EQ(Values(d, 0, 0), ramp);
    EXPECT_EQ(Values(d, 0, 2), down);
    EXPECT_EQ(Values(d, 1, 2).size(), 20u);
    // Tick 200 of the slow channel is its sample 66.
    double value = 0;
    // With kTickPositions the position is a tick and not a sample index: 200 / 3 rounds down to
    // sample 66, whose value is -66.
    static_cast<IRecordData *>(d)->GetValueAt(kSampledKind | kTickPositions, DataPosition(0, 200),
                                              2, nullptr, &value);
    EXPECT_EQ(value, -66.0);
  }
  CComPtr<IStorage> again = MemoryStorage();
  ASSERT_EQ(copy.data->Save(0, again, 0, kWholeData), S_OK);
  EXPECT_EQ(StreamBytes(again, u"Map"), map);
  EXPECT_EQ(StreamBytes(again, u"Blocks_0"), blocks);

  // Refused are a channel out of range, a zero numerator, a zero denominator, a negative rate and,
  // with 3/2, more than one sample a tick.
  const struct {
    DWORD channel;
    LONGLONG numerator, denominator;
  } refused[] = {{64, 1, 2}, {0, 0, 1}, {0, 1, 0}, {0, -1, 2}, {0, 3, 2}};
  for (const auto &r : refused)
    EXPECT_EQ(source.data->SetWriterSampleRate(r.channel, r.numerator, r.denominator),
              E_INVALIDARG);
  EXPECT_EQ(source.data->SetWriteBlockLength(-1), E_INVALIDARG);
}

// 64-bit FNV-1a of a stream's bytes, to pin a saved form.
ULONGLONG Fingerprint(const std::string &bytes) {
  ULONGLONG h = 0xcbf29ce484222325ull;
  // The byte is mixed in before the multiplication, as FNV-1a requires, and the product wraps at
  // 64 bits. Reading as unsigned char keeps bytes above 127 from being sign-extended.
  for (unsigned char c : bytes) h = (h ^ c) * 0x100000001b3ull;
  return h;
}

TEST(SetTrevoData, OneRateDataKeepsItsSavedForm) {
  // Records whose channels all run at the tick rate save byte for byte as they always have.
  Holder source;
  ISetTrevoData *w = source.Writer();
  Configure(w);
  WriteBlock(w, 100, 0);
  WriteBlock(w, 50, 1000);
  const double later[2] = {2000.0, 0.0};
  ASSERT_EQ(w->BeginRecord(0.002, later, 3.6), S_OK);
  WriteBlock(w, 20, -50);
  ASSERT_EQ(w->EndRecord(), S_OK);
  CComPtr<IStorage> storage = MemoryStorage();
  ASSERT_EQ(source.data->Save(0, storage, 0, kWholeData), S_OK);
  const std::string blocks = StreamBytes(storage, u"Blocks_0");
  const std::string map = StreamBytes(storage, u"Map");
  // The sizes are checked beside the fingerprints because they tell more when they fail: a wrong
  // size means bytes added or lost, a wrong fingerprint alone means changed content.
  EXPECT_EQ(blocks.size(), 375u);
  EXPECT_EQ(map.size(), 1495u);
  // These numbers belong to exactly the samples, times and blocks written above, so changing that
  // input changes them as well as a change of the format does.
  EXPECT_EQ(Fingerprint(blocks), 11766226999780463324ull);
  EXPECT_EQ(Fingerprint(map), 9883065110206016649ull);
}

// ---- Calculation variables

class Variable final : public qv::HeapObject<IZELCalcVariable> {
 public:
  explicit Variable(const char *name) : m_name(ZEL::String::FromUtf8(name)) {}
  // Answers to just two interfaces and clears the out pointer for all others, as COM asks.
  STDMETHODIMP QueryInterface(REFIID iid, void **object) override {
    if (iid != IID_IUnknown && iid != IID_IZELCalcVariable) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    *object = static_cast<IZELCalcVariable *>(this);
    AddRef();
    return S_OK;
  }
  STDMETHODIMP GetName(DWORD, IZELString **name) override {
    m_name.GetInterface(name);
    return S_OK;
  }
  STDMETHODIMP VariableReserved() override { return E_NOTIMPL; }
  // Observers are accepted but not kept, so none is ever notified.
  STDMETHODIMP AddObserver(DWORD, ISimpleObserver *) override { return S_OK; }
  STDMETHODIMP RemoveObserver(DWORD, ISimpleObserver *) override { return S_OK; }

 private:
  ZEL::String m_name;
};

// Attach takes over the reference that comes with the new object, so the returned pointer is its
// only owner.
CComPtr<IZELCalcVariable> MakeVariable(const char *name) {
  CComPtr<IZELCalcVariable> v;
  v.Attach(new Variable(name));
  return v;
}

// Lists the names in the order in which the collection enumerates them, which is what the ordering
// checks rely on.
std::vector<std::string> NamesOf(IZELCalcVariables *collection) {
  std::vector<std::string> names;
  CComPtr<IEnumIZELCalcVariable> walk;
  collection->EnumVariables(0, &walk.p);
  IZELCalcVariable *v = nullptr;
  // Asking for one item at a time allows a null count; the walk ends at the first result other
  // than S_OK.
  while (walk->Next(1, &v, nullptr) == S_OK) {
    names.push_back(CalcVariable::NameOf(v).ToUtf8());
    // Next hands out a reference with each item, which has to be given back once the name is read.
    v->Release();
  }
  return names;
}

TEST(CalcVariables, OrderedByNameAndHeldOnce) {
  Holder h;
  IZELCalcVariablesAccess *access = h.data;
  ZEL::String gain = ZEL::String::FromUtf8("gain");
  CComPtr<IZELCalcVariable> found;
  // With no variable added yet, a search fails with E_FAIL. Once there is a collection, an unknown
  // name gives S_FALSE instead, as checked further down.
  EXPECT_EQ(access->FindVariable(0, gain.AsInterface(), &found.p), E_FAIL);
  CComPtr<IZELCalcVariables> none;
  EXPECT_EQ(access->GetCalcVariables(0, 0, &none.p), S_OK);
  // Having no collection is not an error: the call succeeds and gives null, and it also accepts a
  // null out pointer.
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(access->GetCalcVariables(0, 0, nullptr), S_OK);

  // Kept in a variable so that the search below can be checked for this very object and not just
  // for its name.
  CComPtr<IZELCalcVariable> upper = MakeVariable("GAIN");
  for (const char *name : {"offset", "Gain", "ab", "a"})
    ASSERT_EQ(access->AddVariable(0, 0, MakeVariable(name)), S_OK);
  ASSERT_EQ(access->AddVariable(0, 0, upper), S_OK);  // replaces "Gain"
  EXPECT_EQ(access->AddVariable(0, 0, nullptr), E_INVALIDARG);
  CComPtr<IZELCalcVariables> all;
  ASSERT_EQ(access->GetCalcVariables(0, 0, &all.p), S_OK);
  // The order ignores case: by character codes "GAIN" would come first, ahead of "a".
  EXPECT_EQ(NamesOf(all), (std::vector<std::string>{"a", "ab", "GAIN", "offset"}));
  EXPECT_EQ(access->FindVariable(0, gain.AsInterface(), &found.p), S_OK);
  EXPECT_EQ(found, upper);
  // Emptied first, because passing &found.p below bypasses the smart pointer, and a reference
  // still held there would be lost.
  found.Release();
  // The start of a name is not enough; the whole name has to match.
  ZEL::String missing = ZEL::String::FromUtf8("gai");
  EXPECT_EQ(access->FindVariable(0, missing.AsInterface(), &found.p), S_FALSE);
  EXPECT_EQ(found, nullptr);

  // Adding from another collection merges by name; the data's copy holds its own collection.
  CComPtr<IZELCalcVariables> other;
  other.Attach(CalcVariable::CalcVariablesImpl::Make());
  other->Add(0, MakeVariable("b"));
  other->Add(0, MakeVariable("OFFSET"));
  EXPECT_EQ(access->AddVariablesFrom(0, 0, other), S_OK);
  // The pointer fetched earlier shows the new names, so it is the data's live collection and no
  // snapshot. "OFFSET" took the place of "offset", and "b" was added.
  EXPECT_EQ(NamesOf(all), (std::vector<std::string>{"a", "ab", "b", "GAIN", "OFFSET"}));
  // Adding a collection to itself must come to an end and leave its five entries as they are.
  EXPECT_EQ(all->AddFrom(0, all), S_OK);
  EXPECT_EQ(NamesOf(all).size(), 5u);

  auto *copy = new TrevoMemData(*h.data, 256, 0, nullptr, nullptr, nullptr);
  CComPtr<IZELCalcVariables> copied;
  copy->GetCalcVariables(0, 0, &copied.p);
  ASSERT_NE(copied, nullptr);
  EXPECT_NE(copied, all);
  // Changes the source's collection after the copy was made; "z" must not show up in the copy's
  // list.
  all->Add(0, MakeVariable("z"));
  EXPECT_EQ(NamesOf(copied), (std::vector<std::string>{"a", "ab", "b", "GAIN", "OFFSET"}));
  copy->Release();
}

TEST(CalcVariables, ShimReadsTheSourceCollection) {
  Holder h;
  h.data->AddVariable(0, 0, MakeVariable("k"));
  CComPtr<IRecordData> shim;
  ASSERT_EQ(TrevoData::TrevoMemDataShim::Make(h.data, &shim.p), S_OK);
  CComPtr<IZELCalcVariablesAccess> access;
  ASSERT_EQ(shim->QueryInterface(IID_IZELCalcVariablesAccess, reinterpret_cast<void **>(&access)),
            S_OK);
  CComPtr<IZELCalcVariables> theirs, mine;
  EXPECT_EQ(access->GetCalcVariables(0, 0, &theirs.p), S_OK);
  h.data->GetCalcVariables(0, 0, &mine.p);
  // Compares pointers: the shim passes on the source's own collection rather than a copy.
  EXPECT_EQ(theirs, mine);
  // The search through the shim ignores case as well: "K" finds "k".
  ZEL::String k = ZEL::String::FromUtf8("K");
  CComPtr<IZELCalcVariable> found;
  EXPECT_EQ(access->FindVariable(0, k.AsInterface(), &found.p), S_OK);
  EXPECT_NE(found, nullptr);
  // Through the shim variables can be read but not added, either singly or from another
  // collection.
  EXPECT_EQ(access->AddVariable(0, 0, MakeVariable("m")), E_NOTIMPL);
  EXPECT_EQ(access->AddVariablesFrom(0, 0, mine), E_NOTIMPL);
}

}  // namespace

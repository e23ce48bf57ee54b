// The calculation bookkeeping of the data object: attaching with the dependency check,
// computing levels and priorities, dependants, deferred and lazy recalculation.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include <vector>
#include "storage/heap.h"

#include "data/channels/calcfloat.h"
#include "data/recording/datamessages.h"
#include "data/testing/calc_fixtures.h"
#include "data/testing/data_fixtures.h"
#include "data/testing/recording_builder.h"

namespace {

using namespace ZELData;
using calctest::Calc;
using calctest::kSource;
using calctest::LinearCalc;
using datatest::Data;
using datatest::Lengths;

// Child data that generates comments from the channels it names.
class FakeGenerator final : public qv::HeapObject<ITrevoDataChildData, IDynamicCommentGenerator> {
 public:
  // The object has two interface bases, so each id needs its own cast. IUnknown is answered
  // through the same base as ITrevoDataChildData, which keeps one identity for the object.
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    if (iid == IID_IUnknown || iid == IID_ITrevoDataChildData)
      *out = static_cast<ITrevoDataChildData *>(this);
    else if (iid == IID_IDynamicCommentGenerator)
      *out = static_cast<IDynamicCommentGenerator *>(this);
    else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  STDMETHODIMP GetId(LONG *value) override {
    *value = id;
    return S_OK;
  }
  STDMETHODIMP OnDataChanged(ULONGLONG, ULONGLONG, DWORD, DWORD) override { return S_OK; }
  STDMETHODIMP OnRecordsChanged(IUnknown *, DWORD, DWORD) override { return S_OK; }
  STDMETHODIMP OnChannelRecalculated(IUnknown *, DWORD flags, ULONGLONG channelId, DWORD,
                                     ULONGLONG, ULONGLONG, DWORD, DWORD) override {
    // Calls are kept in the order they arrive, so a test can check the sequence as well as the
    // set.
    recalculated.emplace_back(flags, channelId);
    return S_OK;
  }
  STDMETHODIMP OnCalculationChanged(ULONGLONG, ULONGLONG channelId) override {
    told.push_back(channelId);
    return S_OK;
  }
  STDMETHODIMP GetNeededChannels(LONG, LONG, ZEL::Bitset *calculated, ZEL::Bitset *) override {
    // Marks the wanted channels in the calculated set; the second set is left as it was.
    for (DWORD i : needs) calculated->SetBit(i, true);
    return S_OK;
  }
  STDMETHODIMP MakeComments(LONG, LONG, ULONGLONG, DWORD, LONG, LONG) override { return E_NOTIMPL; }
  // Tests change this after AddChildData and then call RebuildChannelLevels, so that the levels
  // take it into account.
  std::vector<DWORD> needs;
  LONG id = 0;
  std::vector<std::pair<DWORD, ULONGLONG>> recalculated;
  std::vector<ULONGLONG> told;
};

// One record of 1000 ticks, with messages sent to a recorder. The sink is global, so the
// destructor takes it out again before the next test.
struct Fixture {
  Fixture() : d(Lengths{{1000}}) { SetDataMessageSink(calctest::RecordMessage); }
  ~Fixture() { SetDataMessageSink(nullptr); }
  CComPtr<LinearCalc> Make(std::vector<ULONGLONG> uses, DWORD flags = 0) {
    CComPtr<LinearCalc> c;
    // Attach takes over the first reference, so the returned pointer is the sole owner until the
    // data object is given the calculation.
    c.Attach(new LinearCalc(d.Rd(), kSource, std::move(uses), 0xFFFFFFFF, flags));
    return c;
  }
  HRESULT Attach(DWORD index, IOffLineData *calculation) {
    return d.data->AttachCalculation(Calc(index), 0, calculation);
  }
  CComPtr<IOffLineData> Find(DWORD index) {
    CComPtr<IOffLineData> found;
    d.data->FindCalculation(Calc(index), &found);
    // Null stands for an empty index as well as for one beyond the array; tests that need to tell
    // them apart call FindCalculation themselves.
    return found;
  }
  // (index, level) in level order.
  std::vector<std::pair<DWORD, LONG>> Levels() {
    std::vector<std::pair<DWORD, LONG>> out;
    // The cast keeps the low 32 bits of the channel id, which hold the index.
    for (const auto &l : d.data->ChannelLevels()) out.emplace_back(DWORD(l.channelId), l.level);
    return out;
  }
  Data d;
};

using LevelList = std::vector<std::pair<DWORD, LONG>>;

// Channel 1 is computed from channel 0. Replacing the calculation of 0 by one that uses 1 would
// close the loop 0, 1, 0, so the attach returns S_FALSE and shows a message.
TEST(CalcData, CircularDependencyIsRefusedAndTheOldCalculationStays) {
  Fixture f;
  auto oldA = f.Make({kSource}), b = f.Make({Calc(0)}), newA = f.Make({Calc(1)});
  EXPECT_EQ(f.Attach(0, oldA), S_OK);
  EXPECT_EQ(f.Attach(1, b), S_OK);
  // Clears what attaching has recorded, so that entries found below can come only from the refused
  // attempt.
  oldA->changes.clear();
  EXPECT_EQ(f.Attach(0, newA), S_FALSE);
  EXPECT_EQ(f.Find(0).p, static_cast<IOffLineData *>(oldA.p));
  EXPECT_EQ(calctest::g_shown.count, 1);
  EXPECT_EQ(calctest::g_shown.text,
            u"Unable to set Channel Calculation due to a circular dependency.");
  EXPECT_EQ(calctest::g_shown.style, 0x2010u);
  EXPECT_EQ(calctest::g_shown.id, 0x800B001Du);
  // Nothing was recalculated; the levels are those of the old calculations.
  EXPECT_TRUE(newA->changes.empty());
  EXPECT_TRUE(oldA->changes.empty());
  EXPECT_EQ(f.Levels(), (LevelList{{0, 1}, {1, 2}}));
  // A calculation of a channel on itself is refused too.
  auto self = f.Make({Calc(2)});
  EXPECT_EQ(f.Attach(2, self), S_FALSE);
  EXPECT_EQ(f.Find(2).p, nullptr);
  LONG count = 0;
  f.d.data->GetCalculationCount(kCalculatedKind, &count);
  // The refused attach at index 2 has not grown the array either.
  EXPECT_EQ(count, 2);
  // The recorded message is shared by the tests, so it is emptied for those that follow.
  calctest::g_shown = {};
}

// A channel's level is one above the highest level among the calculated channels it uses; one that
// uses just sampled data has level 1. Here C gets 1, B gets 2 and A gets 3.
TEST(CalcData, LevelsPrioritiesAndDependants) {
  Fixture f;
  // A (0) from B (1) from C (2) from the sampled channel; D (3) from the sampled channel.
  auto a = f.Make({Calc(1)}), b = f.Make({Calc(2)}), c = f.Make({kSource}), d = f.Make({kSource});
  for (auto [index, calculation] : {std::pair{2u, c.p}, {1u, b.p}, {0u, a.p}, {3u, d.p}})
    ASSERT_EQ(f.Attach(index, calculation), S_OK);
  // Within a level, equal priorities leave the channels in index order, so 2 stands before 3.
  EXPECT_EQ(f.Levels(), (LevelList{{2, 1}, {3, 1}, {1, 2}, {0, 3}}));

  // A channel that a comment generator needs comes first in its level ...
  CComPtr<FakeGenerator> generator;
  generator.Attach(new FakeGenerator);
  generator->needs = {3};
  f.d.data->AddChildData(generator);
  f.d.data->RebuildChannelLevels();
  EXPECT_EQ(f.Levels(), (LevelList{{3, 1}, {2, 1}, {1, 2}, {0, 3}}));
  // ... and lends its priority to the channels it is computed from.
  generator->needs = {0};
  // Channel 0 needs 1, and 1 needs 2, so the priority passes down to channel 2, which now comes
  // before 3 again.
  f.d.data->RebuildChannelLevels();
  EXPECT_EQ(f.Levels(), (LevelList{{2, 1}, {3, 1}, {1, 2}, {0, 3}}));
  // The largest LONG marks a channel a generator needs, directly or through others. The smallest
  // marks one that none needs.
  EXPECT_EQ(f.d.data->ChannelLevels()[0].priority, 0x7FFFFFFF);
  EXPECT_EQ(f.d.data->ChannelLevels()[1].priority, LONG(0x80000000));
  // Generators are told of every change of a calculation.
  EXPECT_EQ(f.Attach(3, nullptr), S_OK);
  // Just one entry: the generator was added after the four attaches, so it hears only of this
  // removal.
  EXPECT_EQ(generator->told, std::vector<ULONGLONG>{Calc(3)});

  ZEL::Bitset calculated, virtuals;
  // Follows the chain to its end: B uses C and A uses B, so both are dependants of C. C itself is
  // not among them.
  EXPECT_EQ(f.d.data->GetDependentChannels(Calc(2), 0, &calculated, &virtuals), S_OK);
  EXPECT_TRUE(calculated.GetBit(0));
  EXPECT_TRUE(calculated.GetBit(1));
  EXPECT_FALSE(calculated.GetBit(2));
  // FindLast gives one past the highest set bit: bits 0 and 1 give 2, and an empty set gives 0.
  EXPECT_EQ(calculated.FindLast(), 2u);
  EXPECT_EQ(virtuals.FindLast(), 0u);
  // The dependence bits name direct users only.
  const ZEL::Bitset *direct = f.d.data->DependenceOf(Calc(2), false);
  ASSERT_NE(direct, nullptr);
  EXPECT_TRUE(direct->GetBit(1));
  EXPECT_FALSE(direct->GetBit(0));
}

// D is reached through B and again through C, and the list must hold both visits. A reader of the
// list cannot take its channel ids as unique.
TEST(CalcData, DependenceListKeepsChannelsReachedTwice) {
  Fixture f;
  // B (1) and C (2) from A (0); D (3) from B and C.
  auto a = f.Make({kSource}), b = f.Make({Calc(0)}), c = f.Make({Calc(0)}),
       d = f.Make({Calc(1), Calc(2)});
  for (auto [index, calculation] : {std::pair{0u, a.p}, {1u, b.p}, {2u, c.p}, {3u, d.p}})
    ASSERT_EQ(f.Attach(index, calculation), S_OK);
  TrevoMemData::DependenceList list;
  EXPECT_TRUE(f.d.data->FindDependentChannels(Calc(0), Calc(0), 0x40000000, list));
  std::vector<ULONGLONG> ids;
  for (const auto &entry : list) {
    ids.push_back(entry.channelId);
    EXPECT_EQ(entry.flags, 0x40000000);
    // The range runs from the first position to the largest one, which stands for the whole data.
    EXPECT_EQ(entry.start, 0u);
    EXPECT_EQ(entry.end, 0x7FFFFFFF7FFFFFFFull);
  }
  // The walk goes deep first: B and its user D, then C and D again.
  EXPECT_EQ(ids, (std::vector<ULONGLONG>{Calc(1), Calc(3), Calc(2), Calc(3)}));
  // D is one above B and C, so it gets level 3 although two paths lead to it.
  EXPECT_EQ(f.Levels(), (LevelList{{0, 1}, {1, 2}, {2, 2}, {3, 3}}));
}

// While updates are deferred, a change is just noted. Otherwise the channel and its dependants
// lose their computed blocks, and the values are made again when somebody reads them.
TEST(CalcData, RecalculationIsDeferredOrInvalidatesTheChain) {
  Fixture f;
  auto a = f.Make({Calc(1)}), b = f.Make({Calc(2)}), c = f.Make({kSource}), d = f.Make({kSource});
  for (auto [index, calculation] : {std::pair{2u, c.p}, {1u, b.p}, {0u, a.p}, {3u, d.p}})
    ASSERT_EQ(f.Attach(index, calculation), S_OK);
  // B's computed record channel in the record.
  const LONGLONG tickRate[2] = {1, 1};
  CComPtr<RecordChannelCalcFloat> channel;
  RecordChannelFactory::MakeCalculatedChannel(&channel.p, f.d.Unknown(), Calc(1), 0, nullptr,
                                              RateRecord{1, 1, 0}, tickRate, 1000);
  f.d.data->RecordAt(0)->PutChannel(kCalculatedKind, 1, channel);
  // Computes the block first. The S_OK below then means that nothing is out of date, so the
  // S_FALSE later on can come only from the recalculation under test.
  ASSERT_EQ(channel->Recalculate(0, 0, 0), S_OK);
  LONG first = 0, last = 0;
  ASSERT_EQ(channel->NeedsRecalculation(0, 0, 999, &first, &last), S_OK);
  // Attaching has already told the calculations of changes; those entries would hide the ones
  // checked below.
  for (auto *calculation : {a.p, b.p, c.p, d.p}) calculation->changes.clear();

  // Nonzero holds updates back: ChannelChanged answers S_FALSE, sets the pending bit, and neither
  // tells the calculation nor drops the computed block.
  f.d.data->deferredUpdates = 1;
  EXPECT_EQ(f.d.data->ChannelChanged(0, Calc(2)), S_FALSE);
  EXPECT_TRUE(f.d.data->PendingRecalculations(false).GetBit(2));
  EXPECT_TRUE(c->changes.empty());
  EXPECT_EQ(channel->NeedsRecalculation(0, 0, 999, &first, &last), S_OK);

  f.d.data->deferredUpdates = 0;
  CComPtr<FakeGenerator> child;
  child.Attach(new FakeGenerator);
  f.d.data->AddChildData(child);
  std::vector<ULONGLONG> recalculated;
  EXPECT_EQ(f.d.data->RecalculateChannel(Calc(2), &recalculated), S_OK);
  // The source comes first here and then its users along the chain, while the child data below
  // hear of the source last.
  EXPECT_EQ(recalculated, (std::vector<ULONGLONG>{Calc(2), Calc(1), Calc(0)}));
  // Child data hear of every channel dropped, the source last.
  using Told = std::vector<std::pair<DWORD, ULONGLONG>>;
  EXPECT_EQ(child->recalculated,
            (Told{{0x20000000, Calc(1)}, {0x20000000, Calc(0)}, {0x20000000, Calc(2)}}));
  for (auto *calculation : {a.p, b.p, c.p})
    EXPECT_EQ(calculation->changes, std::vector<DWORD>{0x20000000});
  // D is computed from the sampled channel and not from C, so it must be left alone.
  EXPECT_TRUE(d->changes.empty());
  // Nothing is computed: B's blocks are only dropped, and computed again when read.
  EXPECT_EQ(channel->NeedsRecalculation(0, 0, 999, &first, &last), S_FALSE);
  double value = 0;
  EXPECT_TRUE(SUCCEEDED(channel->GetValueAt(0, 10, nullptr, &value)));
  // The expected value is 4. Reading it makes the dropped block again without an explicit
  // recalculation.
  EXPECT_EQ(value, 2 * 1.5 + 1);

  // Index 9 has no calculation, which is an error rather than a change without effect.
  EXPECT_EQ(f.d.data->ChannelChanged(0, Calc(9)), E_FAIL);
}

// Covers how the array of calculations grows and shrinks, and how the flags of its members are
// combined.
TEST(CalcData, ArraysFlagsAndKinds) {
  Fixture f;
  auto one = f.Make({kSource}, 0x00010003), three = f.Make({kSource}, 0x00020001);
  // The answer for no calculation at all; the same value must come back once the last one is
  // removed.
  EXPECT_EQ(f.d.data->CombinedCalcFlags(), 0xFFFFu);
  // Removing from an index that holds nothing changes nothing, and S_FALSE says so.
  EXPECT_EQ(f.Attach(5, nullptr), S_FALSE);
  ASSERT_EQ(f.Attach(1, one), S_OK);
  ASSERT_EQ(f.Attach(3, three), S_OK);
  // The high words 1 and 2 join to 3, while the low words 3 and 1 leave 1.
  EXPECT_EQ(f.d.data->CombinedCalcFlags(), 0x00030001u);
  LONG count = 0, channels = 0;
  f.d.Rd()->GetNumChannels(0, &channels);
  // The count is one past the highest index in use, 3, so the empty indexes 0 and 2 are counted.
  EXPECT_EQ(channels, 4);
  // Bit 62 with kind byte 0 is kind 2.
  CComPtr<IOffLineData> found;
  EXPECT_EQ(f.d.data->FindCalculation((1ull << 62) | 1, &found), S_OK);
  EXPECT_EQ(found.p, static_cast<IOffLineData *>(one.p));
  found.Release();
  // An empty index inside the array succeeds with null, while index 4, beyond its end, gives
  // S_FALSE.
  EXPECT_EQ(f.d.data->FindCalculation(Calc(0), &found), S_OK);
  EXPECT_EQ(found.p, nullptr);
  EXPECT_EQ(f.d.data->FindCalculation(Calc(4), &found), S_FALSE);

  // Removing the last one shrinks the array past every trailing empty index.
  ASSERT_EQ(f.Attach(3, nullptr), S_OK);
  f.d.data->GetCalculationCount(kCalculatedKind, &count);
  // With index 3 gone, index 2 is empty too, so the array ends after index 1.
  EXPECT_EQ(count, 2);
  EXPECT_EQ(f.d.data->CombinedCalcFlags(), 0x00010003u);
  ASSERT_EQ(f.Attach(1, nullptr), S_OK);
  f.d.data->GetCalculationCount(kCalculatedKind, &count);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(f.d.data->CombinedCalcFlags(), 0xFFFFu);
  EXPECT_TRUE(f.d.data->ChannelLevels().empty());
}

TEST(CalcData, GeneralServices) {
  Fixture f;
  CComPtr<ITrevoDataServices> services;
  ASSERT_EQ(f.d.data->QueryInterface(IID_ITrevoDataServices, reinterpret_cast<void **>(&services)),
            S_OK);
  for (DWORD code : {kFormat12Bit, kFormat16Bit, kFormatFloat, kFormatDouble, 0x80020002u, 0u}) {
    IZELBlockDataCpp *block = nullptr;
    const bool known = code != 0x80020002u && code != 0;
    EXPECT_EQ(services->NewBlock(code, 0, &block), known ? S_OK : S_FALSE) << std::hex << code;
    EXPECT_EQ(block != nullptr, known);
    if (!block) continue;
    // Starts at 9 so that the zero checked below must have been written by the call.
    DWORD format = 0, count = 9;
    block->GetFormatCode(&format);
    block->GetSampleCount(&count);
    // Double blocks report the float format code.
    if (code != kFormatDouble) EXPECT_EQ(format, code);
    EXPECT_EQ(count, 0u);
    // NewBlock gives the caller a reference, and the loop uses a plain pointer, so it is released
    // by hand.
    block->Release();
  }
  for (DWORD kind : {0u, 1u, 2u, 3u, 4u}) {
    CComPtr<IHeap> heap;
    // Kinds 1 to 3 name a heap; the values on either side of them must give S_FALSE and null.
    EXPECT_EQ(services->GetHeap(kind, &heap), kind >= 1 && kind <= 3 ? S_OK : S_FALSE) << kind;
    EXPECT_EQ(heap.p != nullptr, kind >= 1 && kind <= 3);
  }
  CComPtr<IRecordData> fresh;
  ASSERT_EQ(services->NewDataObject(&fresh), S_OK);
  // A value other than 0 to begin with, so a call that writes nothing would fail the check.
  DWORD records = 9;
  fresh->GetNumRecords(0, &records);
  EXPECT_EQ(records, 0u);
  // Poly-lines over a float enumerator of the data.
  CComPtr<IEnumFloatEx> samples;
  ASSERT_EQ(f.d.Rd()->MakeFloatEnum(kSampledKind, 0, 0, 1000, nullptr, &samples), S_OK);
  CComPtr<IUnknown> line;
  const double scale[2] = {1.0, 0.0};
  EXPECT_EQ(services->MakePolyLineEnum(samples, 4.0, 0, scale, &line), S_OK);
  EXPECT_NE(line.p, nullptr);
  // A detached comment of the data's own flags, unnumbered and in no block.
  CComPtr<ITrevoComment> comment;
  ZEL::String body(u"note");
  // The position is record 5, tick 3, and the comment must return it unchanged.
  ASSERT_EQ(services->MakeComment(body.AsInterface(), 2, 0x0000000500000003ull, 1, &comment), S_OK);
  DWORD flags = 0;
  INT32 number = 9, channel = 0;
  ULONGLONG position = 0;
  comment->GetFlags(&flags);
  comment->GetComment(&position, &channel, &number, nullptr);
  EXPECT_EQ(flags, 0xF7F40000u);
  EXPECT_EQ(number, 0);
  EXPECT_EQ(channel, 2);
  EXPECT_EQ(position, 0x0000000500000003ull);
  CComPtr<IAllChan> holder;
  EXPECT_EQ(comment->GetBlock(&holder), S_FALSE);
}

// Child data are looked up by the id they report themselves, so the two fakes get different ones.
TEST(CalcData, ChildDataFoundAndRemovedByTheirIds) {
  Fixture f;
  CComPtr<FakeGenerator> a, b;
  a.Attach(new FakeGenerator);
  b.Attach(new FakeGenerator);
  a->id = 7;
  b->id = 8;
  b->needs = {0};
  ASSERT_EQ(f.d.data->AddChildData(a), S_OK);
  ASSERT_EQ(f.d.data->AddChildData(b), S_OK);
  CComPtr<ITrevoDataChildData> found;
  EXPECT_EQ(f.d.data->FindChildData(8, &found), S_OK);
  EXPECT_EQ(found.p, static_cast<ITrevoDataChildData *>(b.p));
  // Emptied before the pointer is passed out again: CComPtr's address-of operator expects a null
  // pointer, and the old reference would be lost.
  found.Release();
  EXPECT_EQ(f.d.data->FindChildData(9, &found), S_FALSE);
  // A failed search must also leave a null pointer, not just return S_FALSE.
  EXPECT_EQ(found.p, nullptr);
  // Removing one also drops it as a comment generator: its channel loses its priority.
  auto c = f.Make({kSource});
  ASSERT_EQ(f.Attach(0, c), S_OK);
  // Generator b needs channel 0, so the channel has the high priority until b is removed.
  EXPECT_EQ(f.d.data->ChannelLevels().at(0).priority, 0x7FFFFFFF);
  EXPECT_EQ(f.d.data->RemoveChildData(8), S_OK);
  // The second removal finds nothing, which shows that the first one took the entry out.
  EXPECT_EQ(f.d.data->RemoveChildData(8), S_FALSE);
  // The levels hold priorities worked out earlier, so they are rebuilt before the check.
  f.d.data->RebuildChannelLevels();
  EXPECT_EQ(f.d.data->ChannelLevels().at(0).priority, LONG(0x80000000));
  // The other child must still be there.
  EXPECT_EQ(f.d.data->FindChildData(7, &found), S_OK);
}

// A calculation with given recalculation flags that records the records it is asked about.
class FlaggedCalc final : public calctest::OffLineDataBase<> {
 public:
  explicit FlaggedCalc(DWORD flags) : m_flags(flags) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IOffLineData>(this, iid, out);
  }
  STDMETHODIMP GetRecalcFlags(DWORD *flags) override {
    *flags = m_flags;
    return S_OK;
  }
  STDMETHODIMP CanMakeRecordChannel(DWORD record, ULONGLONG, LONG *can) override {
    asked.push_back(record);
    *can = 0;
    return S_OK;
  }
  STDMETHODIMP OnDataChanged(DWORD, ULONGLONG, ULONGLONG, DWORD, DWORD) override {
    ++told;
    return S_OK;
  }
  std::vector<DWORD> asked;
  int told = 0;

 private:
  DWORD m_flags;
};

// Records what the recalculation after a change of data asks for.
class WatchedData : public TrevoMemData {
 public:
  struct Call {
    ULONGLONG source;
    LONG flags;
    // A copy of the list, so it can still be read after the call has returned.
    DependenceList list;
    ULONGLONG start, end;
    bool quiet;
  };
  void RecalculateChannels(ULONGLONG source, LONG flags, const DependenceList &list,
                           ULONGLONG start, ULONGLONG end, bool noNotification) override {
    calls.push_back({source, flags, list, start, end, noNotification});
    TrevoMemData::RecalculateChannels(source, flags, list, start, end, noNotification);
  }
  std::vector<Call> calls;
};

// The recalculation flags decide the range: 0x10000000 widens it to whole records, 0x20000000
// extends the end to the end of its record, and 0 leaves it as changed.
TEST(CalcData, DependentChannelsAreRemadeOverTheRangeTheirCalculationAsksFor) {
  CComPtr<WatchedData> data;
  data.Attach(new WatchedData);
  datatesting::RecordingBuilder builder;
  for (DWORD length : {1000u, 500u, 800u}) {
    datatesting::RecordShape record;
    record.channels.resize(1);
    record.channels[0].emplace_back(length, 1.0f);
    builder.Add(std::move(record));
  }
  builder.AddTo(data);
  // Without calculations nothing is recalculated.
  data->RecalcDependentChannels(DataPosition(0, 300), DataPosition(1, 200));
  EXPECT_TRUE(data->calls.empty());

  CComPtr<FlaggedCalc> whole, rest, plain;
  whole.Attach(new FlaggedCalc(0x10000000));
  rest.Attach(new FlaggedCalc(0x20000000));
  plain.Attach(new FlaggedCalc(0));
  ASSERT_EQ(data->AttachCalculation(Calc(0), 0, whole), S_OK);
  ASSERT_EQ(data->AttachCalculation(Calc(1), 0, rest), S_OK);
  ASSERT_EQ(data->AttachCalculation(Calc(2), 0, plain), S_OK);
  // Attaching has already told the calculations and asked them about records, so both notes are
  // cleared before the ranges are tried.
  for (FlaggedCalc *c : {whole.p, rest.p, plain.p}) {
    c->told = 0;
    c->asked.clear();
  }

  using Range = std::pair<ULONGLONG, ULONGLONG>;
  struct Case {
    ULONGLONG start, end;
    Range whole, rest, plain;
  } cases[] = {
      // Whole records from the first touched record's start; the rest of the end's record.
      {DataPosition(0, 300), DataPosition(1, 200),
       {DataPosition(0, 0), DataPosition(1, 500)},
       {DataPosition(0, 300), DataPosition(1, 500)},
       {DataPosition(0, 300), DataPosition(1, 200)}},
      // A start past the records becomes the end of the records.
      {DataPosition(5, 10), DataPosition(6, 0),
       {DataPosition(3, 0), DataPosition(6, 0)},
       {DataPosition(3, 0), DataPosition(6, 0)},
       {DataPosition(3, 0), DataPosition(6, 0)}},
  };
  for (const Case &c : cases) {
    data->calls.clear();
    // The results come through the overridden method, so one call here should leave one entry in
    // the list of calls.
    data->RecalcDependentChannels(c.start, c.end);
    ASSERT_EQ(data->calls.size(), 1u);
    const WatchedData::Call &call = data->calls[0];
    EXPECT_EQ(call.source, kNoChannelId);
    EXPECT_EQ(call.flags, 0x40000000);
    EXPECT_TRUE(call.quiet);
    // Gathering the ranges by channel makes the comparison independent of the order in the list.
    std::map<ULONGLONG, Range> got;
    for (const auto &entry : call.list) {
      EXPECT_EQ(entry.flags, 0x40000000);
      got[entry.channelId] = {entry.start, entry.end};
    }
    EXPECT_EQ(got, (std::map<ULONGLONG, Range>{{Calc(0), c.whole}, {Calc(1), c.rest},
                                                {Calc(2), c.plain}}));
    // The call as a whole spans its entries, from the earliest start to the latest end: in the
    // first case from record 0, tick 0 to record 1, tick 500.
    EXPECT_EQ(call.start, std::min({c.whole.first, c.rest.first, c.plain.first}));
    EXPECT_EQ(call.end, std::max({c.whole.second, c.rest.second, c.plain.second}));
  }
  // The first case remade the channels of records 0 and 1, the second reached the end and
  // renewed the default record's; no calculation was told.
  EXPECT_EQ(whole->asked, (std::vector<DWORD>{0, 1, kDefaultRecord}));
  EXPECT_EQ(plain->asked, (std::vector<DWORD>{0, 1, kDefaultRecord}));
  for (FlaggedCalc *c : {whole.p, rest.p, plain.p}) EXPECT_EQ(c->told, 0);
}

}  // namespace

namespace {

// A calculation of the source channel that asks for the given recalculation flags.
class RangeCalc final : public calctest::OffLineDataBase<> {
 public:
  explicit RangeCalc(DWORD flags) : m_flags(flags) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IOffLineData>(this, iid, out);
  }
  // Answers 0 for channels other than the source, so the calculations do not depend on one
  // another.
  STDMETHODIMP DependsOn(ULONGLONG channel, LONG, LONG, LONG *uses) override {
    *uses = channel == kSource ? 0x40000000 : 0;
    return S_OK;
  }
  STDMETHODIMP GetRecalcFlags(DWORD *flags) override {
    *flags = m_flags;
    return S_OK;
  }

 private:
  DWORD m_flags;
};

// After a change of data every computed channel is recalculated at once, quietly, over the
// changed range; calculations that ask for it get the range widened to whole records.
TEST(CalcData, DependentChannelsRecalculateOverTheChangeOrItsWholeRecords) {
  auto *data = new WatchedData();
  datatesting::RecordingBuilder builder;
  for (DWORD length : {1000u, 500u, 800u}) {
    datatesting::RecordShape record;
    record.units = {length};
    record.channels.resize(1);
    record.channels[0].emplace_back(length, 1.5f);
    builder.Add(std::move(record));
  }
  builder.AddTo(data);
  // This change lies across two records and would give work if a calculation were attached.
  data->RecalcDependentChannels(DataPosition(0, 900), DataPosition(1, 100));
  EXPECT_TRUE(data->calls.empty()) << "no channel levels, nothing to do";

  // The position in this array is the channel index, and it also picks the expected values in from
  // and to.
  const DWORD asked[] = {0, 0x10000000, 0x20000000};
  for (DWORD i = 0; i < 3; ++i) {
    CComPtr<IOffLineData> calc;
    calc.Attach(new RangeCalc(asked[i]));
    ASSERT_EQ(data->AttachCalculation(Calc(i), 0, calc), S_OK);
  }
  struct Case {
    ULONGLONG start, end;
    ULONGLONG from[3], to[3];
  };
  const Case cases[] = {
      // Inside records 0 and 1: as changed; from the start of record 0; to the end of record 1.
      {DataPosition(0, 900), DataPosition(1, 100),
       {DataPosition(0, 900), DataPosition(0, 0), DataPosition(0, 900)},
       {DataPosition(1, 100), DataPosition(1, 500), DataPosition(1, 500)}},
      // A start past the records moves to (record count, 0); an end there is kept.
      {DataPosition(5, 7), DataPosition(5, 0),
       {DataPosition(3, 0), DataPosition(3, 0), DataPosition(3, 0)},
       {DataPosition(5, 0), DataPosition(5, 0), DataPosition(5, 0)}},
  };
  for (const Case &c : cases) {
    // Adds the start position to a failure message, as the checks are the same for both cases.
    SCOPED_TRACE(c.start);
    data->calls.clear();
    data->RecalcDependentChannels(c.start, c.end);
    ASSERT_EQ(data->calls.size(), 1u);
    const WatchedData::Call &call = data->calls[0];
    EXPECT_EQ(call.source, 0xC000000080000000ull);
    EXPECT_EQ(call.flags, 0x40000000);
    EXPECT_TRUE(call.quiet);
    ASSERT_EQ(call.list.size(), 3u);
    // Begins with the extremes the wrong way round, so the first entry replaces both.
    ULONGLONG least = ~0ull, greatest = 0;
    for (const auto &entry : call.list) {
      const DWORD i = DWORD(entry.channelId);
      // Stops the test before a wrong index is used to read the expected arrays.
      ASSERT_LT(i, 3u);
      EXPECT_EQ(entry.channelId, Calc(i));
      EXPECT_EQ(entry.flags, 0x40000000);
      EXPECT_EQ(entry.start, c.from[i]) << "channel " << i;
      EXPECT_EQ(entry.end, c.to[i]) << "channel " << i;
      least = std::min(least, entry.start);
      greatest = std::max(greatest, entry.end);
    }
    // Compared with the entries of the same call, so this checks that the span fits its list and
    // not just fixed numbers.
    EXPECT_EQ(call.start, least);
    EXPECT_EQ(call.end, greatest);
  }
  // The object was made with new and is held by a plain pointer, so its first reference is given
  // back here.
  data->Release();
}

}  // namespace

// The selection object: its operations, its binary form by version, and the message that
// carries a whole selection.
#include <cmath>
#include <limits>

#include "data/units/unitname.h"
#include "data/units/unitsconv.h"
#include "messages/selection/selectionmessage.h"
#include "messages/selection/selectionobject.h"
#include "messages/testing/messages_fixtures.h"
#include "messages/testing/selection_fixtures.h"

namespace {

using msgtest::Bytes;
using seltest::EntryBytes;
using seltest::Fill;

using seltest::Selection;

// Runs one yes/no query and checks that its two answers agree: S_OK goes with VARIANT_TRUE and
// S_FALSE with VARIANT_FALSE. The start value 7 is neither of the two, so a query that leaves the
// output unwritten is caught.
bool Yes(HRESULT (COMTrevoSelectionBase::*query)(VARIANT_BOOL *), COMTrevoSelectionBase &s) {
  VARIANT_BOOL v = 7;
  HRESULT hr = (s.*query)(&v);
  EXPECT_EQ(hr, v ? S_OK : S_FALSE);
  EXPECT_TRUE(v == VARIANT_TRUE || v == VARIANT_FALSE);
  return v == VARIANT_TRUE;
}

TEST(SelectionObject, NewSelectionHasNothing) {
  Selection s;
  EXPECT_FALSE(Yes(&COMTrevoSelectionBase::HasSelection, s));
  EXPECT_FALSE(Yes(&COMTrevoSelectionBase::HasPosition, s));
  // Both positions start out set, so the check below shows that GetRange overwrites them with
  // unset ones even when it answers S_FALSE.
  TickPosition a{1, 1}, b{1, 1};
  EXPECT_EQ(s.GetRange(&a, &b), S_FALSE);
  EXPECT_TRUE(a.IsUnset() && b.IsUnset());
  EXPECT_EQ(s.GetRange(nullptr, &b), E_INVALIDARG);
  DWORD first = 0;
  EXPECT_EQ(s.GetFirstSelectedChannel(&first), S_FALSE);
  EXPECT_EQ(first, 0xFFFFFFFFu);
  DataSpaceId space;
  s.GetDataSpace(&space);
  EXPECT_EQ(space.id, VEKIds::DataSpaceRecords);
  EXPECT_EQ(s.State().channels.GetCapacity(), 32u);
  for (HRESULT hr : {s.BeginUpdate(), s.EndUpdate(1), s.GetDurationSeconds(nullptr)})
    EXPECT_EQ(hr, E_NOTIMPL);
}

TEST(SelectionObject, ChannelsBandsAndFlags) {
  Selection s;
  // Marking channel 5 in an empty selection makes entries 0 to 5, so the count becomes 6 and the
  // five before it stay unselected.
  ASSERT_EQ(s.MarkChannelSelected(5, VARIANT_TRUE), S_OK);
  ASSERT_EQ(s.State().channels.GetCount(), 6u);
  VARIANT_BOOL v;
  EXPECT_EQ(s.IsChannelSelected(4, &v), S_FALSE);
  EXPECT_EQ(s.IsChannelSelected(5, &v), S_OK);
  EXPECT_EQ(s.IsChannelSelected(6, &v), S_FALSE);  // the count itself
  EXPECT_EQ(s.IsChannelSelected(-1, &v), S_FALSE);
  double band[2] = {1, 1};
  EXPECT_EQ(s.QueryChannelRange(5, band), S_OK);
  EXPECT_EQ(band[0], 0.0);  // marking leaves the band alone
  // Queries treat a channel outside the entries as not selected, but calls that change a channel
  // fail on a negative number. Deselecting one past the end succeeds, as there is nothing to undo.
  EXPECT_EQ(s.MarkChannelSelected(-1, VARIANT_TRUE), E_FAIL);
  EXPECT_EQ(s.DeselectChannel(-1), E_FAIL);
  EXPECT_EQ(s.DeselectChannel(99), S_OK);

  const double flat[2] = {7, 7}, tall[2] = {100, -200};
  // A band whose top equals its bottom leaves the channel unselected, while the 100 to -200 band
  // further down selects channel 3.
  EXPECT_EQ(s.AssignChannelRange(2, flat), S_OK);
  EXPECT_EQ(s.IsChannelSelected(2, &v), S_FALSE);
  // A null band stands for the full one, 32000 down to -32000.
  EXPECT_EQ(s.AssignChannelRange(1, nullptr), S_OK);
  EXPECT_EQ(s.QueryChannelRange(1, band), S_OK);
  EXPECT_EQ(band[0], 32000.0);
  EXPECT_EQ(band[1], -32000.0);
  EXPECT_EQ(s.AssignChannelRange(3, tall), S_OK);
  LONG count = 0, last = 0;
  s.GetSelectedChannelCount(&count);
  s.GetLastSelectedChannel(&last);
  // Channels 1, 3 and 5 are selected. Channel 2 has an entry but is not counted, because its band
  // was flat.
  EXPECT_EQ(count, 3);
  EXPECT_EQ(last, 5);

  // The flag changes what the query answers, not what is stored: the value range checked further
  // down still comes from 100 and -200.
  s.SetFlags(COMTrevoSelectionBase::kFullRangeFlag);
  EXPECT_EQ(s.QueryChannelRange(3, band), S_OK);
  EXPECT_EQ(band[0], 32000.0);
  // With every flag bit set the selection answers as if it had nothing selected. The entries are
  // untouched, so setting the flags back to 0 brings channel 3 back.
  s.SetFlags(-1);
  EXPECT_FALSE(Yes(&COMTrevoSelectionBase::HasSelection, s));
  EXPECT_EQ(s.IsChannelSelected(3, &v), S_FALSE);
  EXPECT_EQ(s.QueryChannelRange(3, band), S_FALSE);
  s.SetFlags(0);
  EXPECT_EQ(s.IsChannelSelected(3, &v), S_OK);

  EXPECT_EQ(s.QueryChannelValueRangeUnlocked(0, 3, band), S_FALSE);  // scale never filled
  // Without a usable scale the outputs are still written, as an unbounded band, so a caller must
  // look at the result code before using them.
  EXPECT_EQ(band[0], std::numeric_limits<double>::infinity());
  EXPECT_EQ(band[1], -std::numeric_limits<double>::infinity());
  s.S().channels[3].unitsScale = 0.5;
  s.S().channels[3].unitsOffset = 10;
  EXPECT_EQ(s.QueryChannelValueRange(0, 3, band), S_OK);
  // The offset is added before scaling: (100 + 10) * 0.5 = 55 and (-200 + 10) * 0.5 = -95.
  EXPECT_EQ(band[0], 55.0);
  EXPECT_EQ(band[1], -95.0);

  CComPtr<IZELBitset> set;
  ASSERT_EQ(s.QueryChannelSet(&set.p), S_OK);
  ULONG words[2] = {}, fill = 1;
  set->GetWords(2, words, &fill);
  // 0x2A is binary 101010, one bit for each of the selected channels 1, 3 and 5.
  EXPECT_EQ(words[0], 0x2Au);

  // Ten entries are made first to show that SelectAllChannels drops the surplus ones, which
  // SetCount alone does not do. The four that remain all get the full band.
  ASSERT_TRUE(s.S().channels.SetCount(10));
  EXPECT_EQ(s.SelectAllChannels(4), S_OK);
  ASSERT_EQ(s.State().channels.GetCount(), 4u);
  for (DWORD i = 0; i < 4; ++i) EXPECT_EQ(s.State().channels[i].rangeTop, 32000.0) << i;
}

TEST(SelectionObject, RangeResetEqualityAndCopies) {
  Selection s;
  // The second number, the block, decides the order: early lies in block 2 and late in block 9,
  // although its offset 8 is greater than 3. They are passed in the wrong order below and come
  // back swapped.
  const TickPosition late{3, 9}, early{8, 2};
  EXPECT_EQ(s.SetRange(&late, nullptr), E_INVALIDARG);
  EXPECT_EQ(s.SelectAllAndSetRange(2, &late, &early), S_OK);
  TickPosition a, b;
  EXPECT_EQ(s.GetRange(&a, &b), S_OK);
  EXPECT_EQ(a, early);
  EXPECT_EQ(b, late);
  EXPECT_TRUE(Yes(&COMTrevoSelectionBase::IsRangeSelection, s));
  EXPECT_FALSE(Yes(&COMTrevoSelectionBase::IsPointSelection, s));
  EXPECT_TRUE(Yes(&COMTrevoSelectionBase::HasPosition, s));
  s.SetTag(0x0102030405060708u);
  s.S().channels[1].unitName = u"mV";

  VARIANT_BOOL eq = 0;
  EXPECT_EQ(s.IsEqual(&s, &eq), S_OK);
  EXPECT_EQ(eq, VARIANT_TRUE);
  Selection t;
  EXPECT_EQ(t.CopyFrom(&s), S_OK);
  EXPECT_EQ(t.State().channels.GetCount(), 2u);
  // A new selection has room for 32 entries, but after the copy the capacity is exactly the 2 that
  // were copied. The unit name is shared with the source, not duplicated.
  EXPECT_EQ(t.State().channels.GetCapacity(), 2u);
  EXPECT_TRUE(t.State().channels[1].unitName.SharesWith(s.State().channels[1].unitName));
  ULONGLONG tag = 0;
  t.GetTag(&tag);
  EXPECT_EQ(tag, 0x0102030405060708u);
  t.IsEqual(&s, &eq);
  EXPECT_EQ(eq, VARIANT_TRUE);
  // An unselected entry's band still counts.
  ASSERT_TRUE(s.S().channels.SetCount(3));
  // Both sides grow to three entries, so the counts match and the band of entry 2 is the one
  // difference left for IsEqual to find.
  ASSERT_TRUE(t.S().channels.SetCount(3));
  t.S().channels[2].rangeTop = 1;
  t.IsEqual(&s, &eq);
  EXPECT_EQ(eq, VARIANT_FALSE);

  const DataSpaceId pages{VEKIds::DataSpacePages, 4, 9};
  s.SetDataSpaceAndRange(&pages, &late, &late);
  // Reset drops the entries and the range but keeps the data space and the tag, so a caller that
  // wants those gone has to set them itself.
  s.Reset();
  EXPECT_EQ(s.State().channels.GetCount(), 0u);
  EXPECT_TRUE(s.State().range.start.IsUnset());
  DataSpaceId space;
  s.GetDataSpace(&space);
  EXPECT_EQ(space.id, VEKIds::DataSpacePages);
  s.GetTag(&tag);
  EXPECT_EQ(tag, 0x0102030405060708u);
  // Copying a selection without a position leaves a reset one.
  EXPECT_EQ(t.CopyFrom(&s), S_OK);
  EXPECT_EQ(t.State().channels.GetCount(), 0u);
}

// A conversion freed with its last reference (not kept by the units class object); it starts
// with one reference, which Make hands over.
class TestConversion final : public UnitConvRep {
 public:
  TestConversion(double scale, const ZEL::String &unit) {
    data.base.scale = data.base.prefixedScale = scale;
    data.base.offset = 0;
    data.base.unit.unit = unit;
  }
  // Because the object deletes itself, it must be created with new, as Make does. An instance on
  // the stack would be deleted wrongly.
  STDMETHODIMP Dispose() override {
    delete this;
    return S_OK;
  }
  static CComPtr<IUnitsConversion> Make(double scale, const ZEL::String &unit) {
    CComPtr<IUnitsConversion> made;
    // Attach takes over the reference the object starts with. A plain assignment would add a
    // second one, and the count would never reach zero.
    made.Attach(new TestConversion(scale, unit));
    return made;
  }
};

TEST(SelectionObject, ChannelEnumeratorWalksEveryEntry) {
  Selection s;
  const double band[2] = {10, -20};
  s.AssignChannelRange(1, band);
  // Marking with VARIANT_FALSE still makes entry 2. The enumerator thus has three entries to walk:
  // 0 made on the way, 1 selected and 2 unselected.
  s.MarkChannelSelected(2, VARIANT_FALSE);
  CComPtr<IEnumSelectedChannels> e;
  ASSERT_EQ(s.EnumChannels(&e.p), S_OK);
  ChannelSelectionInfo items[4] = {};
  ULONG got = 9;
  EXPECT_EQ(e->Next(2, nullptr, &got), E_POINTER);
  EXPECT_EQ(e->Next(2, items, nullptr), E_POINTER);
  EXPECT_EQ(e->Next(1, items, nullptr), S_OK);  // one item needs no count
  // Getting channel 0 here shows that the two refused calls above did not move the position.
  EXPECT_EQ(DWORD(items[0].channel), 0u);
  CComPtr<IEnumSelectedChannels> copy;
  ASSERT_EQ(e->Clone(&copy.p), S_OK);
  // Four items are asked for and two are left, so the call fills those two, reports 2 and answers
  // S_FALSE.
  EXPECT_EQ(e->Next(4, items, &got), S_FALSE);
  EXPECT_EQ(got, 2u);
  EXPECT_EQ(double(items[0].top), 10.0);
  EXPECT_EQ(double(items[0].bottom), -20.0);
  EXPECT_EQ(SHORT(items[0].selected), VARIANT_TRUE);
  EXPECT_EQ(DWORD(items[1].channel), 2u);
  EXPECT_EQ(SHORT(items[1].selected), 0);
  // The clone was taken after one item, so skipping two brings it exactly to the end and still
  // counts as success. One more step is S_FALSE.
  EXPECT_EQ(copy->Skip(2), S_OK);  // the clone kept its own place
  EXPECT_EQ(copy->Skip(1), S_FALSE);
  copy->Reset();
  EXPECT_EQ(copy->Next(3, items, &got), S_OK);
  EXPECT_EQ(e->Clone(nullptr), E_POINTER);
}

TEST(SelectionObject, ValueRangesThroughUnitsConversions) {
  Selection s;
  CComPtr<IUnitsConversion> volts = TestConversion::Make(0.5, u"V");
  CComPtr<IUnitsConversion> amps = TestConversion::Make(2, u"A");
  const double band[2] = {8, -4};
  // A negative channel and a missing conversion are both refused before an entry is made, as the
  // count of 0 shows.
  EXPECT_EQ(s.AssignChannelValueRange(0, -1, band, VARIANT_TRUE, volts), E_FAIL);
  EXPECT_EQ(s.AssignChannelValueRange(0, 1, band, VARIANT_TRUE, nullptr), E_FAIL);
  EXPECT_EQ(s.State().channels.GetCount(), 0u);

  // Values in units go back to the normalised scale: 8 V at 0.5 V per step is 16.
  ASSERT_EQ(s.AssignChannelValueRange(0, 1, band, VARIANT_TRUE, volts), S_OK);
  const ChannelInfo &e = s.State().channels[1];
  EXPECT_EQ(e.rangeTop, 16.0);
  EXPECT_EQ(e.rangeBottom, -8.0);
  EXPECT_EQ(e.unitsScale, 0.5);
  EXPECT_EQ(e.unitName, ZEL::String(u"V"));
  double out[2] = {};
  // Reading converts back with the scale stored in the entry: 16 * 0.5 = 8 and -8 * 0.5 = -4.
  EXPECT_EQ(s.QueryChannelValueRange(0, 1, out), S_OK);
  EXPECT_EQ(out[0], 8.0);
  EXPECT_EQ(out[1], -4.0);
  // Flag bit 0 stores the band as given; no band stores the full one.
  ASSERT_EQ(s.AssignChannelValueRange(1, 2, band, VARIANT_TRUE, volts), S_OK);
  EXPECT_EQ(s.State().channels[2].rangeTop, 8.0);
  ASSERT_EQ(s.AssignChannelValueRange(0, 3, nullptr, VARIANT_FALSE, volts), S_OK);
  EXPECT_EQ(s.State().channels[3].rangeTop, 32000.0);
  EXPECT_EQ(s.State().channels[3].selected, 0);
  // Going back to the normalised scale means dividing by the conversion's scale. With a scale of 0
  // the call still succeeds and stores 0, not an infinity.
  CComPtr<IUnitsConversion> flat = TestConversion::Make(0, u"V");
  ASSERT_EQ(s.AssignChannelValueRange(0, 4, band, VARIANT_TRUE, flat), S_OK);
  EXPECT_EQ(s.State().channels[4].rangeTop, 0.0);

  // A target in other units converts only with bit 27; the same unit is left alone.
  const DWORD wide = DWORD(COMTrevoSelectionBase::kFullRangeFlag);
  // Without the flag the target conversion is ignored, and the band comes back in the entry's own
  // unit, V.
  EXPECT_EQ(s.QueryChannelValueRangeIn(0, 1, amps, out), S_OK);
  EXPECT_EQ(out[0], 8.0);
  EXPECT_EQ(s.QueryChannelValueRangeIn(wide, 1, volts, out), S_OK);
  EXPECT_EQ(out[0], 8.0);
  EXPECT_EQ(s.QueryChannelValueRangeIn(wide, 1, amps, out), S_OK);
  EXPECT_EQ(out[0], 16.0);
  EXPECT_EQ(out[1], -8.0);
  EXPECT_EQ(s.QueryChannelValueRangeIn(wide, 3, amps, out), S_FALSE);  // not selected
  // Flags that hide the selection hide it from this query too, although channel 1 is still stored
  // as selected.
  s.SetFlags(-1);
  EXPECT_EQ(s.QueryChannelValueRangeIn(wide, 1, amps, out), S_FALSE);
}

TEST(SelectionObject, EqualityWalksTheEnumerators) {
  Selection s, t;
  const TickPosition a{1, 2}, b{1, 9};
  s.SelectAllAndSetRange(3, &a, &b);
  t.SelectAllAndSetRange(3, &a, &b);
  VARIANT_BOOL eq = 0;
  t.IsEqual(&s, &eq);
  EXPECT_EQ(eq, VARIANT_TRUE);
  // The lists now differ in length and agree on the first three entries. The comparison is made in
  // both directions because a walk that stopped at the end of the shorter list would call them
  // equal.
  ASSERT_TRUE(t.S().channels.SetCount(4));  // one more, unselected entry
  t.IsEqual(&s, &eq);
  EXPECT_EQ(eq, VARIANT_FALSE);
  s.IsEqual(&t, &eq);
  EXPECT_EQ(eq, VARIANT_FALSE);
}

// The form of a selection, versions 2 to 5.
struct FormBytes {
  // The defaults describe the selection built in EmptyAndOneSelectedEntryWriteTheirBytes, so Get
  // can serve both as the expected output and as input. Tests change single fields to make older
  // or broken forms.
  WORD version = 5;
  DWORD space = VEKIds::DataSpacePages, word = 6, flags = 0x10;
  // Together these make the 64-bit tag: 0x80000007 is the low half, 0x1234 the next 16 bits and
  // 0xABCD the top 16, which gives 0xABCD123480000007.
  DWORD tagId = 0x80000007, first = 0x1234, second = 0xABCD;
  DWORD n = 4, check = 0u - 4;

  // The caller supplies the entries with their indexes already in front, and the terminator is
  // added here. An empty string gives a form that ends right after the positions.
  std::string Get(const std::string &entries) const {
    Bytes b;
    b.u16(version);
    // Each version adds fields to those of the one before, so the tests are on "at least". The
    // order of these lines is the order in the stream.
    if (version >= 3) b.u32(space).u32(word);
    if (version >= 4) b.u32(flags);
    if (version >= 5) b.u32(tagId).u32(first).u32(second);
    b.u32(n).u32(check);
    // Tick then record, u32 each, in streams of every format version.
    b.u32(5).u32(1).u32(7).u32(2);
    return b.s + entries + Bytes().u32(0xFFFFFFFF).s;
  }
};

std::string Entry2() { return Bytes().u32(2).s + EntryBytes{}.Get(); }

// The stream is opened and read inside the callable, and the outcome comes back as the HRESULT
// that the tests compare.
HRESULT LoadForm(COMTrevoSelectionBase &s, const std::string &body, DWORD format = 21) {
  return qv::ComBoundary([&] {
    BinInStreamImpl in(bstest::InBuf(msgtest::Stream(Bytes{body}, format)));
    return s.LoadSelection(&in);
  });
}

std::string SavedForm(COMTrevoSelectionBase &s) {
  std::stringbuf buf(std::ios::in | std::ios::out | std::ios::binary);
  {
    // The inner scope destroys the output stream before the buffer is read, so nothing it may
    // still hold is missing from the result. The 16 bytes cut off below come ahead of the
    // selection's own form, which starts with its version.
    BinOutStreamImpl out(&buf, false, false, 0);
    EXPECT_EQ(s.SaveSelection(&out), S_OK);
  }
  return buf.str().substr(16);
}

class SelectionForm : public msgtest::MessageTest {};

TEST_F(SelectionForm, EmptyAndOneSelectedEntryWriteTheirBytes) {
  Selection empty;
  Bytes e;
  // After the version and the data space come seven zeros: the word, the flags, the three parts of
  // the tag, the count and its negation, which for 0 is also 0.
  e.u16(5).u32(0x801E0000).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0);
  // Unset positions are written as 0x7FFFFFFF in all four numbers, and with no entries the
  // terminator follows at once.
  e.u32(0x7FFFFFFF).u32(0x7FFFFFFF).u32(0x7FFFFFFF).u32(0x7FFFFFFF).u32(0xFFFFFFFF);
  EXPECT_EQ(SavedForm(empty), e.s);

  Selection s;
  // Four entries exist and one is filled, so the form has a count of 4 but a single entry, with
  // index 2.
  ASSERT_TRUE(s.S().channels.SetCount(4));
  Fill(s.S().channels[2], 100);
  const DataSpaceId space{VEKIds::DataSpacePages, 6, 0x55};
  const TickPosition start{5, 1}, end{7, 2};
  s.SetDataSpaceAndRange(&space, &start, &end);
  s.SetFlags(0x10);
  s.SetTag(0xABCD123480000007u);
  const std::string saved = SavedForm(s);
  EXPECT_EQ(saved, FormBytes{}.Get(Entry2()));

  Selection back;
  ASSERT_EQ(LoadForm(back, saved), S_OK);
  ASSERT_EQ(back.State().channels.GetCount(), 4u);
  EXPECT_EQ(back.State().channels[2].selected, -1);
  EXPECT_EQ(back.State().channels[2].unitName.ToStdWString(), u"mV");
  // Entry 3 was not stored. Loading makes it from the count and gives it its channel number.
  EXPECT_EQ(back.State().channels[3].channel, 3u);
  EXPECT_TRUE(std::isnan(back.State().channels[0].unitsScale));
  DataSpaceId read;
  back.GetDataSpace(&read);
  EXPECT_EQ(read.word, 6u);
  EXPECT_EQ(read.flags, 0u);  // the flags word does not travel
  // Saving what was loaded gives the same bytes again, so nothing that the form carries is lost on
  // the way.
  EXPECT_EQ(SavedForm(back), saved);
}

TEST_F(SelectionForm, VersionsAndPositionWidths) {
  // Versions 2 to 5 are accepted, and a field the version does not carry keeps the value it had
  // before the load. The rows with formats 17 and 15 use the same u32 positions as format 21,
  // unlike SelectionMessage, whose blocks are u16 at format 17.
  struct Case {
    WORD version;
    DWORD format;
    HRESULT expected;
    DWORD space, word;
    LONG flags;
    ULONGLONG tag;
  } cases[] = {
      {1, 21, ZEL_E_OLDVERSION, VEKIds::DataSpaceRecords, 0, 3, 0},
      {6, 21, HRESULT(0xA0048205), VEKIds::DataSpaceRecords, 0, 3, 0},
      {2, 21, S_OK, VEKIds::DataSpaceRecords, 0, 3, 0},  // data space and flags stay
      {3, 21, S_OK, VEKIds::DataSpacePages, 6, 3, 0},
      {4, 21, S_OK, VEKIds::DataSpacePages, 6, 0x10, 0},
      {5, 21, S_OK, VEKIds::DataSpacePages, 6, 0x10, 0xABCD123480000007u},
      {5, 17, S_OK, VEKIds::DataSpacePages, 6, 0x10, 0xABCD123480000007u},
      {3, 15, S_OK, VEKIds::DataSpacePages, 6, 3, 0},
  };
  for (const Case &c : cases) {
    Selection s;
    // The flags start as 3, a value the form never holds, so a kept value can be told from the
    // 0x10 that is read from version 4 on.
    s.SetFlags(3);
    FormBytes f;
    f.version = c.version;
    EXPECT_EQ(LoadForm(s, f.Get(Entry2()), c.format), c.expected) << c.version << "/" << c.format;
    DataSpaceId space;
    s.GetDataSpace(&space);
    LONG flags = 0;
    ULONGLONG tag = 0;
    s.GetFlags(&flags);
    s.GetTag(&tag);
    EXPECT_EQ(space.id, c.space) << c.version;
    EXPECT_EQ(space.word, c.word) << c.version;
    EXPECT_EQ(flags, c.flags) << c.version;
    EXPECT_EQ(tag, c.tag) << c.version;
    if (c.expected != S_OK) continue;
    EXPECT_EQ(s.State().range.start, (TickPosition{5, 1})) << c.format;
    EXPECT_EQ(s.State().range.end, (TickPosition{7, 2})) << c.format;
    EXPECT_EQ(s.State().channels[2].rangeTop, 100.0);
  }
}

TEST_F(SelectionForm, BadStreamsLeaveTheSelectionAsItWas) {
  FormBytes bad, huge, twoEntries;
  bad.check = 0;
  huge.n = kMaxSelectionEntries + 1;
  // The negation is made to cancel, so the check on the sum passes and the limit alone has to
  // refuse this count.
  huge.check = 0u - huge.n;
  EntryBytes v0, v3;
  v0.version = 0;
  v3.version = 3;
  const std::string good = FormBytes{}.Get(Entry2());
  // With a count of 4 the valid indexes are 0 to 3, so index 4 is refused. The last row cuts 20
  // bytes: the 4 of the terminator and 16 from the end of the entry.
  struct Case {
    const char *name;
    std::string body;
    HRESULT expected;
  } cases[] = {
      {"count check does not cancel", bad.Get(Entry2()), ZEL_E_BADCOUNT},
      {"count above the limit", huge.Get(""), ZEL_E_BADCOUNT},
      {"index at the count", FormBytes{}.Get(Bytes().u32(4).s + EntryBytes{}.Get()),
       ZEL_E_BADCOUNT},
      {"entry version 0", FormBytes{}.Get(Bytes().u32(1).s + v0.Get()), ZEL_E_OLDVERSION},
      {"entry version 3", FormBytes{}.Get(Bytes().u32(1).s + v3.Get()), HRESULT(0xA0048205)},
      {"no terminator", good.substr(0, good.size() - 4), E_FAIL},
      {"ends inside an entry", good.substr(0, good.size() - 20), E_FAIL},
  };
  for (const Case &c : cases) {
    Selection s;
    // The selection starts with one entry, no position and flags of 0. Since the row without a
    // terminator fails only after all else has been read, a load must not apply anything until the
    // terminator has been seen.
    s.AssignChannelRange(0, nullptr);
    EXPECT_EQ(LoadForm(s, c.body), c.expected) << c.name;
    EXPECT_EQ(s.State().channels.GetCount(), 1u) << c.name;
    EXPECT_TRUE(s.State().range.start.IsUnset()) << c.name;
    LONG flags = 1;
    s.GetFlags(&flags);
    // The bodies carry flags of 0x10, so a 0 here shows that the fields read before the failure
    // were not applied either.
    EXPECT_EQ(flags, 0) << c.name;
  }
  // Loading does not reset: entries beyond the stored count stay.
  Selection s;
  // This makes seven entries, while the form has a count of 4. Entries 4 to 6 are outside the
  // form, so a caller that wants just the stored ones has to reset the selection first.
  s.AssignChannelRange(6, nullptr);
  ASSERT_EQ(LoadForm(s, good), S_OK);
  EXPECT_EQ(s.State().channels.GetCount(), 7u);
  EXPECT_EQ(s.State().channels[6].selected, -1);
}

class SelectionMessages2 : public msgtest::MessageTest {};

TEST_F(SelectionMessages2, FormClassObjectFacesAndCopies) {
  CComPtr<IAutoTrevoSelection> sel;
  sel.Attach(SelectionMessage2::Create(0x100021));
  ASSERT_EQ(sel->AssignChannelRange(0, nullptr), S_OK);
  CComPtr<IMessage> m;
  ASSERT_EQ(sel->QueryInterface(IID_IMessage, reinterpret_cast<void **>(&m.p)), S_OK);
  CComPtr<IAutoTrevoSelection> again;
  ASSERT_EQ(m->QueryInterface(IID_IAutoTrevoSelection, reinterpret_cast<void **>(&again.p)), S_OK);
  // The message and the selection are two interfaces of one object: going to IMessage and back
  // gives the same pointer.
  EXPECT_EQ(again.p, sel.p);
  DWORD id = 0, flags = 0;
  m->GetId(&id);
  m->GetFlags(&flags);
  EXPECT_EQ(id, VEKIds::SetSelection);
  EXPECT_EQ(flags, 0x100021u);

  Bytes head;
  head.u16(1).u32(0x800C0068).u32(0x100021).u32(0);
  Selection plain;
  // The plain selection gets the same change as the message, so its saved form is what must follow
  // the 14-byte id form in the saved message.
  plain.AssignChannelRange(0, nullptr);
  const std::string body = SavedForm(plain);
  EXPECT_EQ(msgtest::Saved(m, 4096), head.s + body);

  // Clones are whole messages of their own.
  CComPtr<IAutoTrevoSelection> clone;
  ASSERT_EQ(sel->Clone(&clone.p), S_OK);
  // The original is reset after cloning, so the clone can only answer S_OK if it has entries of
  // its own.
  sel->Reset();
  VARIANT_BOOL v;
  EXPECT_EQ(clone->IsChannelSelected(0, &v), S_OK);
  CComPtr<IMessage> cm;
  ASSERT_EQ(clone->QueryInterface(IID_IMessage, reinterpret_cast<void **>(&cm.p)), S_OK);
  cm->GetFlags(&flags);
  EXPECT_EQ(flags, 0x100021u);

  // The class object: default and reading states, then a failed load leaves the message.
  IPersistClassObject *c = SelectionMessage2PersistClass();
  DWORD classId = 0;
  c->GetClassId(&classId);
  // The extra parentheses keep the comma between the template arguments from splitting the macro's
  // arguments.
  EXPECT_EQ(classId, (VEKDynamicId<GUID_VEKFrameworkSpace, 20>()));
  CComPtr<IMessage> fresh;
  ASSERT_EQ(c->CreateInstance(nullptr, IID_IMessage, reinterpret_cast<void **>(&fresh.p)), S_OK);
  fresh->GetId(&id);
  fresh->GetFlags(&flags);
  EXPECT_EQ(id, VEKIds::SetSelection);
  // An object made by the class object has the default flags 0x100020, not the 0x100021 that was
  // passed to Create above.
  EXPECT_EQ(flags, 0x100020u);
  CComPtr<IPersistObject> read;
  std::string stream = msgtest::Stream(Bytes{head.s + body});
  HRESULT hr = qv::ComBoundary([&] {
    BinInStreamImpl in(bstest::InBuf(stream));
    return c->CreateFromStream(0, &in, &read.p);
  });
  ASSERT_EQ(hr, S_OK);
  EXPECT_EQ(msgtest::Saved(read, 4096), head.s + body);
  // Cutting the last 4 bytes removes the terminator. The load fails, and the message must still
  // save in full afterwards.
  EXPECT_EQ(msgtest::LoadFrom(read, stream.substr(0, stream.size() - 4)), E_FAIL);
  EXPECT_EQ(msgtest::Saved(read, 4096), head.s + body);
}

}  // namespace

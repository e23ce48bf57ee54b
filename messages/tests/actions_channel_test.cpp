// The channel setting actions through the real undo history.
#include <gtest/gtest.h>

#include "messages/actions/actionschannel.h"
#include "messages/tests/action_fixtures.h"

namespace {

using namespace acttest;

// The tests recognise the returned conversion by its address, not by its scale, so the caller
// keeps this handle alive for as long as it compares against it.
UnitConvHandle Scaled(double scale) {
  UnitScaleInfo base = {scale, 0, 100, -100, 2, 1, 0};
  UnitConvHandle units;
  UnitConvHandle::Bind(units, base, ZEL::String(u"V"), nullptr, ZEL::String());
  return units;
}

// Returns a bare pointer meant for identity checks: the local handle drops its reference on
// return. Null means the record has no such channel.
IUnitsConversion *UnitsOf(TrevoMemData *data, DWORD record, DWORD channel) {
  RecordChannelBase *c = data->GetRecordChannel(1, record, channel);
  if (!c) return nullptr;
  UnitConvHandle h;
  c->GetUnitsConversion(0, &h);
  return h.Get();  // still held by the record channel
}

TEST(ChannelActions, SetUnitsOverRecordsAndTheDefaultRecord) {
  FakeDocument doc(MakeRecording({4, 4, 4}, 2));
  History history;
  const UnitConvHandle units = Scaled(2.5);
  // These are addresses taken before any action runs, so undo passes only if it puts the same
  // conversion objects back; an equal scale in a new object would fail.
  IUnitsConversion *before[3];
  for (DWORD r = 0; r < 3; ++r) before[r] = UnitsOf(doc.data, r, 1);
  struct Case {
    DWORD first, last;
    size_t runs;
    std::vector<bool> changed;
  };
  // Records 1 to 2 make one run and leave record 0 alone. The second range ends far past the three
  // records, makes two runs and changes all three.
  for (const Case &c :
       {Case{1, 2, 1, {false, true, true}}, Case{0, 0x7FFFFFFE, 2, {true, true, true}}}) {
    SCOPED_TRACE(c.first);
    // The shift binds tighter than the or, so the channel argument is 0x100000001. The description
    // counts channels from one, hence "channel 2" for index 1.
    CComPtr<SetUserUnitsInData> set(
        new SetUserUnitsInData(&doc, &units, ULONGLONG(1) << 32 | 1, c.first, c.last));
    // The runs are read before Execute, so the constructor has already worked them out.
    EXPECT_EQ(set->NewRuns().GetCount(), c.runs);
    EXPECT_EQ(NameOf(set), u"Set Units");
    EXPECT_EQ(DescriptionOf(set), u"Set user units on channel 2");
    ASSERT_EQ(history.Execute(set), S_OK);
    EXPECT_TRUE(history.lastModified);
    for (DWORD r = 0; r < 3; ++r)
      EXPECT_EQ(UnitsOf(doc.data, r, 1) == units.Get(), bool(c.changed[r])) << r;
    // The other channel keeps its own.
    EXPECT_NE(UnitsOf(doc.data, 0, 0), units.Get());
    // Both cases share one document, so this undo also restores the state the next case starts
    // from.
    ASSERT_EQ(history.Undo(), S_OK);
    for (DWORD r = 0; r < 3; ++r) EXPECT_EQ(UnitsOf(doc.data, r, 1), before[r]) << r;
  }
}

TEST(ChannelActions, RenameAndItsDescription) {
  FakeDocument doc(MakeRecording({4}, 2));
  History history;
  CComPtr<IAction> rename(new SetChannelName(&doc, ZEL::String(u"Pressure"), ZEL::String(), 1));
  EXPECT_EQ(NameOf(rename), u"Set Channel Title");
  ASSERT_EQ(history.Execute(rename), S_OK);
  EXPECT_EQ(doc.names[1], u"Pressure");
  // The document already holds 'Pressure' here, so the old name 'B' has to come from what the
  // action kept.
  EXPECT_EQ(DescriptionOf(rename), u"Change Channel 2 name from 'B' to 'Pressure'");
  ASSERT_EQ(history.Undo(), S_OK);
  EXPECT_EQ(doc.names[1], u"B");
  // To its current name: the description fails.
  CComPtr<IAction> same(new SetChannelName(&doc, ZEL::String(u"A"), ZEL::String(), 0));
  // Renaming to the same name still executes with S_OK; the description alone reports the failure.
  ASSERT_EQ(history.Execute(same), S_OK);
  HRESULT hr = S_OK;
  EXPECT_TRUE(DescriptionOf(same, &hr).empty());
  EXPECT_EQ(hr, E_FAIL);
}

TEST(ChannelActions, DisplayCountLeavesTheChangeFlagClear) {
  FakeDocument doc(MakeRecording({4}, 2));
  History history;
  CComPtr<IAction> count(new SetNumDisplayChannels(&doc, 5));
  // The text is asked for before Execute, while the document still shows 2 channels.
  EXPECT_EQ(DescriptionOf(count), u"Change number of channels from 2 to 5");
  ASSERT_EQ(history.Execute(count), S_OK);
  EXPECT_FALSE(history.lastModified);
  EXPECT_EQ(doc.displayChannels, 5);
  ASSERT_EQ(history.Undo(), S_OK);
  EXPECT_FALSE(history.lastModified);
  EXPECT_EQ(doc.displayChannels, 2);
}

}  // namespace

// The Units Conversion dialog's preview and block, and the messages that apply conversions.
#include <gtest/gtest.h>

#include "analysis/units/unitsrequest.h"
#include "data/recording/record.h"
#include "data/testing/calc_fixtures.h"
#include "data/units/unitsconv.h"
#include "framework/vekids.h"
#include "messages/channelmessages.h"
#include "trevo/commands/unitshandlers.h"
#include "trevo/document/settingsdocument.h"
#include "trevo/testing/handler_fixtures.h"
#include "trevo/testing/host_fixtures.h"

namespace {

using namespace trevotest;

// Packs a position into 64 bits, the record in the upper half and the tick in the lower: Pos(1, 2)
// is 0x100000002. The record is widened before the shift, because a 32-bit value cannot be shifted
// by 32.
ULONGLONG Pos(DWORD record, DWORD tick) { return ULONGLONG(record) << 32 | tick; }

TEST(UnitsPreview, AtMost200000SamplesOfOneRecord) {
  EnsureFramework();
  DTrevoDocument doc;
  doc.InitDoc();
  AddRecords(&doc, {Ramp(300000), Ramp(10)});
  std::vector<float> samples;
  // The range asks for 300000 samples and the read stops at 200000. That still counts as a normal
  // preview; the state does not tell that it was cut.
  EXPECT_EQ(Trevo::ReadUnitsPreview(doc.DataInfo(), 0, Pos(0, 0), Pos(0, 300000), &samples),
            Trevo::kUnitsPreview);
  ASSERT_EQ(samples.size(), 200000u);
  // Sample n of the ramp has the value n, so this shows that the samples are taken one after
  // another from the start of the range and that the cut falls at its end.
  EXPECT_EQ(samples[199999], 199999.0f);
  EXPECT_EQ(Trevo::ReadUnitsPreview(doc.DataInfo(), 0, Pos(0, 5), Pos(0, 9), &samples),
            Trevo::kUnitsPreview);
  // The end tick is not part of the range: 5 to 9 gives four samples.
  EXPECT_EQ(samples, (std::vector<float>{5, 6, 7, 8}));
  // The second row settles which answer wins: channel 1 has no data and the range also spans two
  // records, and the missing data is reported. An empty range, 5 to 5, counts as no selection.
  struct Case {
    DWORD channel;
    ULONGLONG start, end;
    LONG state;
  } cases[] = {{0, Pos(0, 5), Pos(1, 2), Trevo::kUnitsSeveralRecords},
               {1, Pos(0, 5), Pos(1, 2), Trevo::kUnitsNoData},
               {1, Pos(0, 5), Pos(0, 9), Trevo::kUnitsNoData},
               {0, Pos(0, 5), Pos(0, 5), Trevo::kUnitsNoSelection}};
  for (const Case &c : cases) {
    EXPECT_EQ(Trevo::ReadUnitsPreview(doc.DataInfo(), c.channel, c.start, c.end, &samples),
              c.state);
    // The vector still holds four samples from the read above when the first case runs, so a read
    // that gives no preview has to empty it.
    EXPECT_TRUE(samples.empty());
  }
}

// The dialog starts from a copy of the conversion of the first selected record with data,
// or of the channel settings' without a selection, or the default.
TEST(UnitsRequest, TheDocumentsParametersGoToTheDialogAndTheResultsBack) {
  Trevo::UnitsDialogParams params;
  params.channel = 3;
  params.channelKind = 2;
  // Record 5, tick 700, in the packed form; the request gets the two halves as separate fields.
  params.selectionStart = ULONGLONG(5) << 32 | 700;
  params.preview = {1, 2, 3};
  params.hasData = true;
  params.colour = RGB(1, 2, 3);
  params.action = 1;
  params.dataState = Trevo::kUnitsPreview;
  UnitConvData d;
  d.userGain = 4;
  // Attach takes over the reference the new object starts with, so none is added and none is left
  // over.
  params.conversion.Attach(static_cast<IUnitsConversion *>(new UnitConvRep(d)));
  UnitsConversionRequest request;
  Trevo::FillUnitsRequest(params, nullptr, request);
  EXPECT_EQ(request.channel, 3);
  EXPECT_TRUE(request.IsCalculated());
  EXPECT_EQ(request.firstRecord, 5);
  EXPECT_EQ(request.firstTick, 700);
  // Taken from the three preview samples, not from the length of a selection.
  EXPECT_EQ(request.sampleCount, 3);
  EXPECT_TRUE(request.selectedBlocksAllowed);
  // Action 1 and the selected-blocks mode stand for each other. On the way back the new-data mode
  // becomes action 2.
  EXPECT_EQ(request.mode, UnitsConversionRequest::kSelectedBlocks);
  EXPECT_EQ(request.dataState, UnitsConversionRequest::kDataPresent);
  EXPECT_EQ(request.definition.userGain, 4.0);
  // What the dialog answers: the new definition and mode.
  request.mode = UnitsConversionRequest::kNewDataOnly;
  request.definition.userGain = 9;
  // A yes from the dialog may be -1; the parameters hold it as 1, as checked below.
  request.definition.userEnabled = -1;
  request.definition.userDecimals = 3;
  Trevo::ReadUnitsRequest(request, params);
  EXPECT_EQ(params.action, 2);
  EXPECT_EQ(params.enabled, 1u);
  EXPECT_EQ(params.decimals, 3u);
  // The answer arrives as a conversion object in the parameters. Its gain of 9 instead of 4 shows
  // that the one attached at the start was replaced.
  UnitConvRep *chosen = UnitConvRep::Of(params.conversion);
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(chosen->data.userGain, 9.0);
}

TEST(UnitsCurrentConversion, TheFirstSelectedRecordsOrTheDefault) {
  EnsureFramework();
  DTrevoDocument doc;
  doc.InitDoc();
  AddRecords(&doc, {Ramp(10), Ramp(10)});
  ZELData::TrevoMemData *data = doc.DataInfo();
  // Different gains make it visible which record a conversion came from.
  const double gains[2] = {3, 5};
  for (DWORD r = 0; r < 2; ++r) {
    UnitConvData d;
    d.userEnabled = 1;
    d.userGain = gains[r];
    CComPtr<UnitConvRep> rep;
    rep.Attach(new UnitConvRep(d));
    data->RecordAt(r)->GetChannel(ZELData::kSampledKind, 0)->SetUnitsConversion(0, rep);
  }
  // Gives -1 for a missing conversion or one of another class, a value no gain in this test has.
  auto gainOf = [](IUnknown *conversion) {
    void *rep = nullptr;
    if (!conversion || FAILED(conversion->QueryInterface(IID_UnitConvRepIdentity, &rep)) || !rep)
      return -1.0;
    return static_cast<UnitConvRep *>(rep)->data.userGain;
  };
  // Both ranges end in record 1; what differs is the first record. The one starting in record 0
  // has to give gain 3, the other gain 5.
  const ULONGLONG both[2] = {Pos(0, 2), Pos(1, 4)}, second[2] = {Pos(1, 0), Pos(1, 4)};
  CComPtr<IUnknown> first = Trevo::CurrentUnitsConversion(data, nullptr, 0, both);
  EXPECT_EQ(gainOf(first), 3.0);
  EXPECT_EQ(gainOf(Trevo::CurrentUnitsConversion(data, nullptr, 0, second)), 5.0);
  // A copy: the record's own conversion is not handed out.
  UnitConvHandle own;
  data->RecordAt(0)->GetChannel(ZELData::kSampledKind, 0)->GetUnitsConversion(0, &own);
  EXPECT_NE(static_cast<IUnknown *>(own.Get()), first.p);
  // No record with data for the channel, and no settings: the default.
  EXPECT_EQ(gainOf(Trevo::CurrentUnitsConversion(data, nullptr, 7, both)), UnitConvData().userGain);
  EXPECT_EQ(gainOf(Trevo::CurrentUnitsConversion(data, nullptr, 0, nullptr)),
            UnitConvData().userGain);

  // A calculated channel starts from its calculation's user units when it keeps some, with
  // or without a selection; else as a recorded channel does.
  CComPtr<IRecordData> records;
  data->QueryInterface(IID_IRecordData, reinterpret_cast<void **>(&records.p));
  CComPtr<calctest::LinearCalc> calc;
  calc.Attach(new calctest::LinearCalc(records, calctest::kSource, {}, 0xFFFFFFFF, 0x40000000));
  ASSERT_EQ(data->AttachCalculation(calctest::Calc(0), 0x300, calc), S_OK);
  // Channel 0 is now the calculated one: its records give their own (default) conversion.
  const double recorded = gainOf(Trevo::CurrentUnitsConversion(data, nullptr, 0, both, false));
  EXPECT_EQ(recorded, UnitConvData().userGain);
  // With the flag set but no units in the calculation, the search falls back to the way of a
  // recorded channel.
  EXPECT_EQ(gainOf(Trevo::CurrentUnitsConversion(data, nullptr, 0, both, true)), recorded)
      << "no units kept yet";
  UnitConvData kept;
  kept.userEnabled = 1;
  kept.userGain = 9;
  CComPtr<UnitConvRep> units;
  units.Attach(new UnitConvRep(kept));
  // Set after the calculation was attached, so the units have to be asked for at the time of the
  // call, not remembered from attaching.
  calc->units = units.p;
  CComPtr<IUnknown> fromCalc = Trevo::CurrentUnitsConversion(data, nullptr, 0, both, true);
  EXPECT_EQ(gainOf(fromCalc), 9.0);
  EXPECT_NE(fromCalc.p, static_cast<IUnknown *>(static_cast<IUnitsConversion *>(units.p)))
      << "a copy";
  // The calculation's units do not depend on records, so they are found even with a null
  // selection, where a recorded channel would get the default.
  EXPECT_EQ(gainOf(Trevo::CurrentUnitsConversion(data, nullptr, 0, nullptr, true)), 9.0);
  EXPECT_EQ(gainOf(Trevo::CurrentUnitsConversion(data, nullptr, 0, both, false)), recorded)
      << "a recorded channel's way";
  // The calculation was built on this document's records, so it is taken off while the document
  // still exists.
  data->AttachCalculation(calctest::Calc(0), 0, nullptr);
}

struct Seam : trevotest::FakeHost {
  void SetUnitsConversion(DocDataInfo &, LONG mode, DWORD channel, IUnknown *c) override {
    // Notes whether a conversion came along instead of keeping the object, so that whole lists can
    // be compared by value.
    applied.push_back({mode, channel, c != nullptr});
  }
  bool ChannelCalculation(DocDataInfo &, DWORD, DWORD *flags, DWORD *kind) override {
    *flags = calcFlags;
    *kind = 7;
    return hasCalc;
  }
  int RunUnitsDialog(DocDataInfo &, Trevo::UnitsDialogParams &p, IMessageHandler *) override {
    // Copied before the answer is written, so seen shows what the dialog was given.
    seen.push_back(p);
    // The choice goes back through the parameters. In these tests action 0 leads to a
    // DataOperationMode0 message and action 1 to DataOperationMode1, unless the channel's
    // calculation takes the units itself.
    p.action = action;
    return 0;
  }
  int MessageBox(const ZEL::String &text, UINT) override {
    boxes.push_back(text.ToStdWString());
    return IDOK;
  }
  ZEL::String LoadText(UINT id) override {
    // One string id has a text and the others are empty, so a box reading "no units" proves which
    // string was asked for.
    return id == Trevo::kStringNoUnitsForCalculation ? u"no units" : u"";
  }
  struct Applied {
    LONG mode;
    DWORD channel;
    bool conversion;
    bool operator==(const Applied &) const = default;
  };
  std::vector<Applied> applied;
  std::vector<Trevo::UnitsDialogParams> seen;
  std::vector<std::u16string> boxes;
  bool hasCalc = false;
  DWORD calcFlags = 0;
  LONG action = 0;
};

class UnitsTest : public CaughtDocTest {
 protected:
  void SetUp() override {
    CaughtDocTest::SetUp();
    AddRecords(doc, {Ramp(1000)});
  }
  void Dialog(DWORD channel) {
    RecordBuilder b;
    b.U32(channel);
    Send(VEKIds::OpenUnitsConversionDialog, reinterpret_cast<const Record *>(b.Data()));
  }
  // The ids of the messages the last block collected.
  std::vector<DWORD> BlockContents() {
    // Searches from the newest message back, because a test may open the dialog several times and
    // wants the block of the last one.
    for (auto it = catcher->caught.rbegin(); it != catcher->caught.rend(); ++it) {
      if (it->id != VEKIds::ModalCommandBlock) continue;
      CComPtr<IMessageContainer> block;
      CComPtr<IUnknown> items;
      CComPtr<IEnumUnknown> each;
      it->message->QueryInterface(IID_IMessageContainer, reinterpret_cast<void **>(&block.p));
      // An unreadable block gives an empty list, the same as no block at all; the tests compare
      // with lists that have an entry, so either one fails them.
      if (!block || FAILED(block->EnumMessages(&items.p)) ||
          FAILED(items->QueryInterface(IID_IEnumUnknown, reinterpret_cast<void **>(&each.p))))
        return {};
      std::vector<DWORD> ids;
      // Next writes straight into the raw pointer, so the item is released after each step;
      // otherwise its reference would be overwritten and lost.
      for (CComPtr<IUnknown> item; each->Next(1, &item.p, nullptr) == S_OK; item.Release()) {
        CComPtr<IMessage> m;
        DWORD id = 0;
        // An item that is no message is listed with id 0 instead of being skipped, so it still
        // shows up in the comparison.
        if (SUCCEEDED(item->QueryInterface(IID_IMessage, reinterpret_cast<void **>(&m.p))))
          m->GetId(&id);
        ids.push_back(id);
      }
      return ids;
    }
    return {};
  }
  Seam &S() { return seam.services; }
  Installed<Seam> seam;
};

TEST_F(UnitsTest, EachMessageAppliesItsMode) {
  struct Case {
    DWORD id;
    LONG mode;
  } cases[] = {{VEKIds::DataOperationMode0, 0},
               {VEKIds::DataOperationMode1, 1},
               {VEKIds::Space87D10240_2(), 2}};
  for (const Case &c : cases) {
    CComPtr<IMessage> m((new ZELTarnivox::SetUnitsConversionMsg(c.id, 0, 3))->AsMessage());
    doc->AsHandler()->HandleMessage(m);
  }
  Send(VEKIds::DataOperationMode0);  // a message of another class: nothing
  EXPECT_EQ(S().applied, (std::vector<Seam::Applied>{{0, 3, true}, {1, 3, true}, {2, 3, true}}));
}

TEST_F(UnitsTest, TheDialogsChoiceIsReplayedFromItsBlockAndAgainWithoutTheDialog) {
  // These positions are written tick first, then record: ticks 100 to 400 of record 0, hence the
  // 300 preview samples below.
  const TickPosition a{100, 0}, b{400, 0};
  doc->DataInfo()->SelectionObject()->SelectAllAndSetRange(1, &a, &b);
  S().action = 1;
  Dialog(0);
  ASSERT_EQ(S().seen.size(), 1u);
  EXPECT_EQ(S().seen[0].dataState, Trevo::kUnitsPreview);
  EXPECT_EQ(S().seen[0].preview.size(), 300u);
  EXPECT_TRUE(S().seen[0].hasData);
  EXPECT_NE(S().seen[0].conversion, nullptr) << "the dialog starts from the record's conversion";
  EXPECT_EQ(BlockContents(), std::vector<DWORD>{VEKIds::DataOperationMode1});
  // Applied once: the dialog's choice reaches the host through the message in the block, with mode
  // 1 for channel 0.
  EXPECT_EQ(S().applied, (std::vector<Seam::Applied>{{1, 0, true}}));

  CComPtr<IMessage> recorded;
  for (const auto &c : catcher->caught)
    if (c.id == VEKIds::ModalCommandBlock) recorded = c.message;
  // Marks the document as running a recorded step. The block is then handled again, and its
  // message applies the conversion a second time without asking the user.
  doc->SetMacroFlags(1);
  doc->AsHandler()->HandleMessage(recorded);
  EXPECT_EQ(S().applied.size(), 2u);
  Dialog(0);
  EXPECT_EQ(S().seen.size(), 1u) << "no dialog while a recorded step runs";
}

// Without a selection the dialog starts from the channel's conversion in the channel
// settings (where "All and new data" puts it), so that it opens on what the channel shows.
TEST_F(UnitsTest, WithoutASelectionTheDialogStartsFromTheChannelSettings) {
  // The settings are reached through a general pointer, and the cast gives null for another class;
  // the assertion stops the test before that null is used.
  auto *settings = dynamic_cast<Trevo::SettingsDocument *>(doc->DataInfo()->Settings().get());
  ASSERT_NE(settings, nullptr);
  UnitConvData d;
  d.userEnabled = true;
  d.userGain = 7;
  CComPtr<IUnitsConversion> units;
  units.Attach(static_cast<IUnitsConversion *>(new UnitConvRep(d)));
  // Put in the channel settings alone; the record keeps its own conversion, so a gain of 7 in the
  // dialog can come from nowhere else.
  settings->Rep().SetUnitsConversion(0, 0, units);
  Dialog(0);
  ASSERT_EQ(S().seen.size(), 1u);
  UnitConvRep *shown = UnitConvRep::Of(S().seen[0].conversion);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->data.userGain, 7.0);
  EXPECT_TRUE(shown->data.userEnabled);
}

TEST_F(UnitsTest, ACalculationDecidesWhetherTheChannelTakesUserUnits) {
  S().hasCalc = true;
  S().calcFlags = 0;  // neither bit: refused
  Dialog(2);
  // The refusal comes before the dialog: the user sees the box, and no parameters are handed over.
  EXPECT_EQ(S().boxes, std::vector<std::u16string>{u"no units"});
  EXPECT_TRUE(S().seen.empty());

  S().calcFlags = 0x40000000;
  S().action = 1;
  Dialog(2);
  ASSERT_EQ(S().seen.size(), 1u);
  EXPECT_EQ(S().seen[0].channelKind, 2u);
  EXPECT_FALSE(S().seen[0].rawChannel);
  // The user's choice is action 1, as for a recorded channel, but here it becomes a message to the
  // calculation. The host's SetUnitsConversion is therefore not called.
  EXPECT_EQ(BlockContents(), std::vector<DWORD>{VEKIds::SetCalcUserUnits})
      << "never a units-conversion message";
  EXPECT_TRUE(S().applied.empty());

  S().calcFlags = 0x80000000;  // treated as raw
  S().action = 0;
  Dialog(2);
  // With this flag the channel goes the way of a recorded one again, and action 0 becomes the
  // ordinary message.
  EXPECT_EQ(BlockContents(), std::vector<DWORD>{VEKIds::DataOperationMode0});
}

TEST_F(UnitsTest, AnUnreadableUserUnitsTextStopsTheMessage) {
  RecordBuilder b;
  b.U32(0).U32(1).Text(u"not a conversion").Text(u"").Text(u"").U32(2);
  // The handler is called directly instead of through Send, so that its own result can be checked;
  // 0 is its answer when the first text cannot be read as a conversion.
  EXPECT_EQ(doc->OnSetCalcUserUnits(b.Message(VEKIds::SetCalcUserUnits)), 0);
}

}  // namespace

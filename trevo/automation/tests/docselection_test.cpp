// The document's own selection on a real document: a selection message applied to it is
// announced once on each road (Document+45, Document+0, OnSelectionChange), the legacy
// message is converted through the recording, and the scroll position takes its midpoint.
#include <algorithm>

#include "analysis/selection/documentselection.h"
#include "messages/selection/automationselection.h"
#include "messages/selection/selectionmessage.h"
#include "trevo/commands/handlershared.h"
#include "trevo/testing/auto_fixtures.h"
#include "trevo/testing/handler_fixtures.h"

using namespace autotest;
using namespace ZEL;

namespace {

// The fixture builds a document with two records of 10 and 6 ticks and logs the ids of the events
// its data raises, so a test can count announcements as well as read the resulting state.
class DocSelectionTest : public AutoTest {
 protected:
  void SetUp() override {
    AutoTest::SetUp();
    doc = MakeDocument();
    ASSERT_NE(doc, nullptr);
    trevotest::AddRecords(doc, {datatesting::Ramp(10), datatesting::Ramp(6)});
    // The listener goes in after the records are added, so whatever adding them raises is not in
    // ids.
    doc->DataInfo()->SetEventListener(
        [this](DWORD id, const std::vector<ULONG_PTR> &) { ids.push_back(id); });
  }
  int Count(DWORD id) const { return int(std::count(ids.begin(), ids.end(), id)); }

  DTrevoDocument *doc = nullptr;
  std::vector<DWORD> ids;
};

TEST_F(DocSelectionTest, AnAppliedSelectionMessageIsAnnouncedOnceOnEachRoad) {
  IAutoTrevoSelection *own = doc->DataInfo()->SelectionObject();
  ASSERT_NE(dynamic_cast<COMTrevoDocumentSelection *>(own), nullptr);
  CComPtr<IUnknown> shim;
  EXPECT_EQ(doc->DataInfo()->AutoInterface()->GetSelectionShim(&shim.p), S_OK);
  EXPECT_NE(shim.p, nullptr);

  CComPtr<IZELTrevoDocument> automation = AutomationOf(doc);
  CComPtr<IConnectionPointContainer> container;
  automation->QueryInterface(IID_IConnectionPointContainer,
                             reinterpret_cast<void **>(&container.p));
  CComPtr<IConnectionPoint> point;
  container->FindConnectionPoint(IID_IQuorvaneDocEvents, &point.p);
  CComPtr<Sink> sink = Held<Sink>();
  DWORD cookie = 0;
  ASSERT_EQ(point->Advise(sink, &cookie), S_OK);

  CComPtr<IAutoTrevoSelection> selection;
  // Assigning to p directly takes no extra reference: the smart pointer adopts the one it is
  // handed and releases it at the end of the test.
  selection.p = SelectionMessage2::Create(0x100020);
  // Record 0 has 10 ticks, so tick 4 of record 1 is absolute tick 10 + 4 = 14. The range crosses
  // the record boundary, which makes the midpoint check at the end depend on record lengths.
  const TickPosition start{2, 0}, end{4, 1};  // tick, record
  selection->SetRange(&start, &end);
  selection->AssignChannelRange(0, nullptr);
  CComPtr<IMessage> message;
  // The selection object is itself the message: the document gets the same object through its
  // IMessage face.
  selection->QueryInterface(IID_IMessage, reinterpret_cast<void **>(&message.p));
  EXPECT_EQ(doc->DataInfo()->HandleDocumentMessage(message, 0, 0), 1);

  // Comparing with exactly 1 catches a doubled announcement as well as a missing one.
  EXPECT_EQ(Count(COMTrevoDocumentSelection::AboutToChangeEvent()), 1);
  EXPECT_EQ(Count(COMTrevoDocumentSelection::ChangedEvent()), 1);
  int changes = 0;
  for (const Sink::Seen &s : sink->seen) changes += s.id == 6;
  EXPECT_EQ(changes, 1) << "OnSelectionChange";
  // The connection point holds a reference to the sink until the subscription is ended with this
  // cookie.
  point->Unadvise(cookie);

  // Absolute ticks 2 and 14: the midpoint is tick 8 of record 0.
  EXPECT_EQ(Trevo::SelectionScrollPosition(own, 0), ULONGLONG(8));
}

TEST_F(DocSelectionTest, AScriptFillsASelectionObjectByNameAndAssignsItToTheDocument) {
  CComPtr<IDispatch> object;
  object.p = static_cast<IZELTrevoSelection *>(new COMTrevoSelection());
  // The raw assignment to p above takes no reference, so this call supplies the one the smart
  // pointer gives back when it is destroyed.
  object.p->AddRef();
  // The arguments put the record before the tick: record 0 tick 2 to record 1 tick 3. TickPosition
  // has them the other way round, hence {2, 0} and {3, 1} below.
  ASSERT_EQ(CallByName(object, u"SetSelectionRange", {I4(0), I4(2), I4(1), I4(3)}), S_OK);
  VARIANT top, bottom, select;
  top.vt = bottom.vt = VT_R8;
  // The band is given as fractions and stored as raw values with a factor of 32000: 0.5 becomes
  // 16000 and -0.25 becomes -8000.
  top.dblVal = 0.5;
  bottom.dblVal = -0.25;
  select.vt = VT_BOOL;
  select.boolVal = VARIANT_TRUE;
  ASSERT_EQ(CallByName(object, u"SetChannelRange", {I4(0), top, bottom, select}), S_OK);

  CComPtr<IZELTrevoDocument> automation = AutomationOf(doc);
  VARIANT value;
  value.vt = VT_DISPATCH;
  value.pdispVal = object;
  // The variant received a bare pointer copy, so it needs a reference of its own beside the one
  // that object holds.
  object.p->AddRef();
  ASSERT_EQ(CallByName(automation, u"SelectionObject", {value}, nullptr, DISPATCH_PROPERTYPUT),
            S_OK);

  // The values are read from the document's own selection, not from the script's object, so they
  // show that the assignment carried the contents over.
  IAutoTrevoSelection *own = doc->DataInfo()->SelectionObject();
  TickPosition start, end;
  own->GetRange(&start, &end);
  EXPECT_EQ(start, (TickPosition{2, 0}));
  EXPECT_EQ(end, (TickPosition{3, 1}));
  double band[2] = {};
  EXPECT_EQ(own->QueryChannelRange(0, band), S_OK);
  EXPECT_EQ(band[0], 16000);
  EXPECT_EQ(band[1], -8000);
}

TEST_F(DocSelectionTest, ALegacyMessageIsConvertedThroughTheRecording) {
  CComPtr<SelectionMessage> old;
  old.Attach(new SelectionMessage());
  old->AddRef();
  // Entry 0 keeps its defaults and entry 1 is filled in, so the checks on channel 1 also show that
  // entries keep their index.
  old->Entries().SetCount(2);
  old->Entries()[1].selected = -1;
  old->Entries()[1].rangeTop = 16000;
  old->Entries()[1].rangeBottom = -16000;
  old->Entries()[1].unitName = ZEL::String(u"mV");
  // Blocks 1 and 0 (the second record and the first): given swapped, stored ordered.
  old->start = {3, 1};
  // The end lies in the earlier block, so the conversion has to exchange the two points: {5, 0}
  // becomes the start and {3, 1} the end.
  old->end = {5, 0};
  CComPtr<IRecordData> records;
  doc->DataInfo()->AutoInterface()->GetRecordData(&records.p);
  CComPtr<SelectionMessage2> converted;
  converted.Attach(new SelectionMessage2(*old, records));
  converted->AddRef();
  TickPosition start, end;
  converted->GetRange(&start, &end);
  EXPECT_EQ(start.block, 0);
  EXPECT_EQ(start.offset, 5);
  EXPECT_EQ(end.block, 1);
  EXPECT_EQ(end.offset, 3);
  DWORD id = 0;
  converted->GetId(&id);
  EXPECT_EQ(id, VEKIds::SetSelection);
  // This has to be an assertion that stops the test, because the lines below index channel 1.
  ASSERT_EQ(converted->State().channels.GetCount(), 2u);
  EXPECT_EQ(converted->State().channels[1].unitName, ZEL::String(u"mV")) << "the entries' units";
  EXPECT_EQ(converted->State().channels[1].rangeTop, 16000);

  CComPtr<SelectionMessage2> empty;
  // The same filled message is used again, so the zero count comes from the null record data and
  // not from an empty source.
  empty.Attach(new SelectionMessage2(*old, nullptr));
  empty->AddRef();
  EXPECT_EQ(empty->State().channels.GetCount(), 0u) << "without record data nothing is copied";
}

}  // namespace

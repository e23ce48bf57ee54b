// The data object's comment operations: appending through the undoable action, adding
// straight into the data, the device-event sink it registers, and the "SetCommentText"
// message changing a text once.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "data/comments/commentiter.h"
#include "data/recording/blockposition.h"
#include "framework/vekcore.h"
#include "framework/vekids.h"
#include "trevo/document/commentlimits.h"
#include "trevo/testing/doc_fixtures.h"
#include "trevo/testing/records_fixture.h"
#include "views/comments/deviceeventsink.h"

namespace {

DWORD DocEvent(WORD n) { return VEKMakeId(VEK::IdSpaceOf(GUID_VEKDocumentSpace), n); }

class CommentsTest : public trevotest::DocTest {
 protected:
  void SetUp() override {
    DocTest::SetUp();
    data = doc->DataInfo();
    face = data->AutoInterface();
  }
  void AddTwoRecords() {
    autotest::AddRecords(data, {{std::vector<float>(100, 1.f), std::vector<float>(100, 2.f)},
                                {std::vector<float>(50, 3.f), std::vector<float>(50, 4.f)}});
  }
  LONG LastNumber() {
    LONG n = -1;
    data->GetLastCommentNumber(&n);
    return n;
  }
  std::u16string TextOf(LONG number) {
    ITrevoComment *c = FindCommentByNumber(data->Identity(), number);
    if (!c) return u"<none>";
    CComPtr<IZELString> text;
    c->GetComment(nullptr, nullptr, nullptr, &text.p);
    return ZEL::String::FromInterface(text).ToStdWString();
  }
  LONG ChannelOf(LONG number) {
    ITrevoComment *c = FindCommentByNumber(data->Identity(), number);
    INT32 channel = -99;
    if (c) c->QueryChannel(&channel);
    return channel;
  }
  ULONGLONG PositionOf(LONG number) {
    ITrevoComment *c = FindCommentByNumber(data->Identity(), number);
    ULONGLONG at = 0;
    if (c) c->GetBlockPosition(&at);
    return at;
  }
  DocDataInfo *data = nullptr;
  IAutoTrevoDoc *face = nullptr;
};

TEST_F(CommentsTest, AppendCommentRunsTheUndoableActionOnlyForAPositionInTheData) {
  const ZEL::String text(u"note");
  // No records: the end of the data is no place, and that is no failure.
  EXPECT_EQ(face->AppendComment(-1, Trevo::kEndPosition, text.AsInterface(), 0), S_OK);
  EXPECT_EQ(data->UndoCount(), 0);
  AddTwoRecords();
  const struct {
    ULONGLONG position;
    bool added;
    ULONGLONG placed;  // block position of the comment made
  } cases[] = {
      {Trevo::kEndPosition, true, (49ull << 32) | 1},  // block 1, its last tick
      {(40ull << 32) | 0, true, 40ull << 32},          // block 0, tick 40
      {(50ull << 32) | 1, true, (49ull << 32) | 1},    // block 1's end: its last tick
      {(51ull << 32) | 1, false, 0},                   // past the second block
      {(0ull << 32) | 7, false, 0},                    // no block 7
  };
  LONG expected = 0;
  int undo = 0;
  for (const auto &c : cases) {
    EXPECT_EQ(face->AppendComment(2, c.position, text.AsInterface(), 0), S_OK) << c.position;
    if (c.added) {
      ++expected;
      ++undo;
      EXPECT_EQ(PositionOf(expected), c.placed) << c.position;
      EXPECT_EQ(ChannelOf(expected), 2);
    }
    EXPECT_EQ(LastNumber(), expected) << c.position;
    EXPECT_EQ(data->UndoCount(), undo) << c.position;
  }
  EXPECT_EQ(TextOf(1), u"note");
  // The step undoes like any edit.
  EXPECT_EQ(data->Undo(), S_OK);
  EXPECT_EQ(TextOf(3), u"<none>");
}

TEST_F(CommentsTest, AddCommentExGoesStraightIntoTheDataOrThroughTheUndoHistory) {
  AddTwoRecords();
  const ZEL::String text(u"device");
  EXPECT_EQ(face->AddCommentEx(kCommentStraightIntoData, -1, 7ull, text.AsInterface(), 0,
                               Trevo::kCommentFlags),
            E_INVALIDARG);  // block 7 does not exist
  EXPECT_EQ(LastNumber(), 0);
  // The event's list is read while it is raised.
  std::vector<DWORD> ids;
  std::vector<ITrevoComment *> told;
  data->SetEventListener([&](DWORD id, const std::vector<ULONG_PTR> &args) {
    ids.push_back(id);
    if (id == DocEvent(10) && args.size() == 3 && args[2] == 0)
      told.assign(reinterpret_cast<ITrevoComment *const *>(args[1]),
                  reinterpret_cast<ITrevoComment *const *>(args[1]) + args[0]);
  });
  EXPECT_EQ(face->AddCommentEx(kCommentStraightIntoData, 1, 20ull << 32, text.AsInterface(), 0,
                               Trevo::kCommentFlags),
            S_OK);
  EXPECT_EQ(LastNumber(), 1);
  EXPECT_EQ(data->UndoCount(), 0);  // no undo step
  EXPECT_EQ(ids, std::vector<DWORD>{DocEvent(10)});
  EXPECT_EQ(told, std::vector<ITrevoComment *>{FindCommentByNumber(data->Identity(), 1)});
  // Without the option the undoable action runs.
  EXPECT_EQ(face->AddCommentEx(0, 1, 30ull << 32, text.AsInterface(), 0, Trevo::kCommentFlags),
            S_OK);
  EXPECT_EQ(LastNumber(), 2);
  EXPECT_EQ(data->UndoCount(), 1);
  data->SetEventListener(nullptr);  // its captures end with this body
}

// The live marker: any record lets it take a comment; before the first record only a direct
// comment while sampling is accepted (the data holds it until the record opens).
TEST_F(CommentsTest, AddCommentExAtTheLiveMarkerDependsOnRecordsSamplingAndDirectness) {
  const ZEL::String text(u"live");
  const struct {
    bool records, sampling, direct;
    HRESULT answer;
    LONG numbered;  // comments numbered afterwards
  } cases[] = {
      {false, false, false, E_INVALIDARG, 0}, {false, false, true, E_INVALIDARG, 0},
      {false, true, false, E_INVALIDARG, 0},  {false, true, true, S_OK, 0},
      {true, false, false, S_OK, 1},          {true, false, true, S_OK, 1},
  };
  for (const auto &c : cases) {
    TearDown();
    SetUp();
    if (c.records) AddTwoRecords();
    data->online.sampling = c.sampling ? 1 : 0;
    const DWORD options = c.direct ? kCommentStraightIntoData : 0;
    const std::string what = std::to_string(c.records) + std::to_string(c.sampling) +
                             std::to_string(c.direct);
    EXPECT_EQ(face->AddCommentEx(options, -1, ZELData::kLivePosition, text.AsInterface(), 0,
                                 Trevo::kCommentFlags),
              c.answer)
        << what;
    EXPECT_EQ(LastNumber(), c.numbered) << what;
    EXPECT_EQ(data->UndoCount(), c.answer == S_OK && !c.direct ? 1 : 0) << what;
    if (c.numbered) EXPECT_EQ(PositionOf(1), (49ull << 32) | 1) << what;  // the last tick
    data->online.sampling = 0;
  }
}

// A device event reaching the sink the data object registered becomes a comment on all
// channels when its channel is beyond the document's, with no undo step.
TEST_F(CommentsTest, TheRegisteredDeviceSinkAddsTheDevicesRemarks) {
  AddTwoRecords();
  IOnlineDataEventSink *sink = data->DeviceEventSink();
  ASSERT_NE(sink, nullptr);
  CComPtr<IOnlineDataSink> online;
  ASSERT_EQ(sink->QueryInterface(IID_IOnlineDataSink, reinterpret_cast<void **>(&online.p)), S_OK);
  LONG order = 0;
  online->GetSortOrder(&order);
  EXPECT_EQ(order, comments::kDeviceSinkOrder);

  class Remark final : public qv::ImmortalObject<IDeviceEvent> {
   public:
    STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
      return qv::QueryInterfaceList<IDeviceEvent>(this, iid, out);
    }
    STDMETHODIMP Reserved3() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved4() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved5() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved6() override { return E_NOTIMPL; }
    STDMETHODIMP GetText(IZELString **out) override {
      ZEL::String(u"from the device").GetInterface(out);
      return S_OK;
    }
    STDMETHODIMP Reserved8() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved9() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved10() override { return E_NOTIMPL; }
    STDMETHODIMP GetStatus() override { return -1; }
    STDMETHODIMP GetChannel(LONG *out) override {
      *out = channel;
      return S_OK;
    }
    STDMETHODIMP Reserved13() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved14() override { return E_NOTIMPL; }
    STDMETHODIMP GetPosition(ULONGLONG *out) override {
      *out = (1ull << 32) | 10;  // record 1, tick 10
      return S_OK;
    }
    LONG channel = 99;
  } remark;
  EXPECT_EQ(sink->OnEvent(comments::kDeviceEventId, &remark), S_OK);
  remark.channel = 1;
  EXPECT_EQ(sink->OnEvent(comments::kDeviceEventId, &remark), S_OK);
  EXPECT_EQ(LastNumber(), 2);
  EXPECT_EQ(ChannelOf(1), -1);
  EXPECT_EQ(ChannelOf(2), 1);
  EXPECT_EQ(TextOf(1), u"from the device");
  EXPECT_EQ(PositionOf(1), (10ull << 32) | 1);  // block 1, tick 10
  EXPECT_EQ(data->UndoCount(), 0);
}

// "SetCommentText" (0x800C004E: number, text) changes the text once: the document's own row
// when no view took the message, nothing more when one did.
TEST_F(CommentsTest, SetCommentTextAppliesOnce) {
  AddTwoRecords();
  const ZEL::String text(u"first");
  ASSERT_EQ(face->AppendComment(0, 5ull << 32, text.AsInterface(), 0), S_OK);
  ASSERT_EQ(data->UndoCount(), 1);
  auto send = [&](DWORD number, const char16_t *said) {
    const ZEL::String held(said);
    const WCHAR *chars = held.c_str();
    BYTE record[16];
    const DWORD signature = 0x74;
    std::memcpy(record, &signature, 4);
    std::memcpy(record + 4, &number, 4);
    std::memcpy(record + 8, &chars, sizeof chars);
    CComPtr<IMessage> m;
    VEKMessageMaker::Get()->MakeMessage(VEKIds::SetCommentText, 0, 0, nullptr, record, &m.p);
    return data->HandleDocumentMessage(m, 0, 0);
  };
  EXPECT_EQ(send(1, u"second"), 1);
  EXPECT_EQ(TextOf(1), u"second");
  EXPECT_EQ(data->UndoCount(), 2);  // one step
  EXPECT_EQ(send(42, u"lost"), 1);  // no comment of that number: nothing
  EXPECT_EQ(data->UndoCount(), 2);
  // A view that takes the message has changed the text; the document leaves it.
  std::vector<std::string> offered;
  CComPtr<trevotest::Child> view = new trevotest::Child(&offered, "view", 1);
  doc->AsHandler()->AddHandler(view);
  EXPECT_EQ(send(1, u"third"), 1);
  EXPECT_EQ(offered, std::vector<std::string>{"view"});
  EXPECT_EQ(TextOf(1), u"second");
  EXPECT_EQ(data->UndoCount(), 2);
  doc->AsHandler()->RemoveHandler(view);
  EXPECT_EQ(data->Undo(), S_OK);
  EXPECT_EQ(TextOf(1), u"first");
}

}  // namespace

namespace {

// The event-comment store's notices become document events: +30 around a batch, +25 with
// what was added, +26 after a removal.
TEST_F(CommentsTest, EventCommentNoticesBecomeDocumentEvents) {
  AddTwoRecords();
  events.clear();
  ASSERT_EQ(data->BeginEventComments(7), S_OK);
  ASSERT_EQ(data->AddEventComment(0, 1, 10ull, 3, 0, 0, nullptr), S_OK);
  ASSERT_EQ(data->AddEventComment(0, 0, 20ull, 3, 0, 0, nullptr), S_OK);
  ASSERT_EQ(data->EndEventComments(7), S_OK);
  ASSERT_EQ(EventIds(), (std::vector<DWORD>{DocEvent(30), DocEvent(25), DocEvent(30)}));
  EXPECT_EQ(events[0].args, (std::vector<ULONG_PTR>{1, 7}));
  ASSERT_EQ(events[1].args.size(), 2u);
  EXPECT_EQ(events[1].args[0], 2u);
  EXPECT_EQ(events[2].args, (std::vector<ULONG_PTR>{0, 7}));
  events.clear();
  ASSERT_EQ(data->DeleteEventCommentsOfKind(3, 0, 0), S_OK);
  EXPECT_EQ(EventIds(), std::vector<DWORD>{DocEvent(26)});
  // So does the first record listed while sampling: Document+24, no arguments.
  events.clear();
  data->OnFirstRecordListed();
  ASSERT_EQ(EventIds(), std::vector<DWORD>{DocEvent(24)});
  EXPECT_TRUE(events[0].args.empty());
}

}  // namespace

namespace {

// MoveComment (to a data position): bit 30 moves at once, bit 29 keeps Document+35 back;
// without bit 30 the move is an undoable step.
TEST_F(CommentsTest, MoveCommentMovesAtOnceOrAsAnUndoableStep) {
  AddTwoRecords();
  const ZEL::String text(u"moved");
  ASSERT_EQ(face->AppendComment(0, 5ull << 32, text.AsInterface(), 0), S_OK);
  ITrevoComment *comment = FindCommentByNumber(data->Identity(), 1);
  ASSERT_NE(comment, nullptr);
  const LONG steps = data->UndoCount();
  events.clear();
  EXPECT_EQ(face->MoveComment(0x60000000, comment, (1ull << 32) | 7), S_OK);
  EXPECT_EQ(PositionOf(1), (7ull << 32) | 1);  // record 1 is block 1
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(face->MoveComment(0x40000000, comment, 9), S_OK);
  EXPECT_EQ(PositionOf(1), 9ull << 32);
  ASSERT_EQ(EventIds(), std::vector<DWORD>{DocEvent(35)});
  EXPECT_EQ(events[0].args, (std::vector<ULONG_PTR>{ULONG_PTR(comment), (1ull << 32) | 7, 9, 0}));
  EXPECT_EQ(data->UndoCount(), steps);  // neither was an undo step
  EXPECT_EQ(face->MoveComment(0, comment, 3), S_OK);
  EXPECT_EQ(PositionOf(1), 3ull << 32);
  EXPECT_EQ(data->UndoCount(), steps + 1);
  EXPECT_EQ(data->Undo(), S_OK);
  EXPECT_EQ(PositionOf(1), 9ull << 32);
}

}  // namespace

namespace {

// The core document's comment operations, asked through the data object's IAutoTrevoDoc
// face, over the data object's own actions: one undo step each, the text changed once, and
// the selection cleared with its stored message.
TEST_F(CommentsTest, TheCoreOperationsRunTheDataObjectsActions) {
  AddTwoRecords();
  const ZEL::String text(u"first");
  for (ULONGLONG at : {5ull << 32, 20ull << 32, 30ull << 32})
    ASSERT_EQ(face->AppendComment(0, at, text.AsInterface(), 0), S_OK);
  ASSERT_EQ(data->UndoCount(), 3);

  ITrevoComment *second = FindCommentByNumber(data->Identity(), 2);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(face->SetCommentText(second, ZEL::String(u"changed").AsInterface()), S_OK);
  EXPECT_EQ(TextOf(2), u"changed");
  EXPECT_EQ(data->UndoCount(), 4) << "one step: the text is not changed a second time";

  ITrevoComment *both[] = {FindCommentByNumber(data->Identity(), 1), second};
  EXPECT_EQ(face->DeleteComments(2, both), S_OK);
  EXPECT_EQ(TextOf(1), u"<none>");
  EXPECT_EQ(TextOf(2), u"<none>");
  EXPECT_EQ(TextOf(3), u"first");
  EXPECT_EQ(data->UndoCount(), 5);
  EXPECT_EQ(face->DeleteComments(0, nullptr), S_OK);  // still one step
  EXPECT_EQ(data->UndoCount(), 6);
  EXPECT_EQ(data->Undo(), S_OK);
  EXPECT_EQ(data->Undo(), S_OK);
  EXPECT_EQ(TextOf(2), u"changed");
  EXPECT_EQ(TextOf(1), u"first");

  IAutoTrevoSelection *selection = data->SelectionObject();
  ASSERT_NE(selection, nullptr);
  const TickPosition a{1, 0}, b{9, 0};
  selection->SelectAllAndSetRange(2, &a, &b);
  data->SetSelection(1, 9);
  ISettingsRegistrar *registrar = data->SettingsRegistrar();
  ASSERT_NE(registrar, nullptr);
  CComPtr<ISettingsRegistrarKey> key;
  ASSERT_EQ(VEK::GetKeyFactory()->CreateKey(VEKIds::SetSelection, 0, &key.p), S_OK);
  registrar->SetInt32(key, 1);
  EXPECT_EQ(face->ClearSelection(), S_OK);
  VARIANT_BOOL has = VARIANT_TRUE;
  selection->HasSelection(&has);
  EXPECT_EQ(has, VARIANT_FALSE);
  ULONGLONG s = 0, e = 0;
  EXPECT_FALSE(data->GetSelection(&s, &e));
  EXPECT_EQ(registrar->HasKey(key), S_FALSE);
}

}  // namespace

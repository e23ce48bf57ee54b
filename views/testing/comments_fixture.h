// What the comments view tests share: a document over a recording with numbered comments,
// an undo history and display settings; a target that records the messages the view sends
// and may hand each straight back, as the document's round trip does; and the view in a
// frame.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/pages/triggersettings.h"
#include "data/recording/blockposition.h"
#include "data/settings/displayinfo.h"
#include "data/testing/data_fixtures.h"
#include "data/testing/settings_fakes.h"
#include "framework/testing/messaging_fixtures.h"
#include "framework/vekcore.h"
#include "framework/vekids.h"
#include "messages/testing/autodoc_stub.h"
#include "platform/owl/app/applicat.h"
#include "platform/testing/win_testing.h"
#include "views/comments/commentsview.h"
#include "views/testing/viewbase_fixtures.h"

namespace cvtest {

inline constexpr DWORD kListed =
    CommentFlags::kOrdinary | CommentFlags::kNumbered | CommentFlags::kPrinted;

using settingstest::DisplayWithStore;

class Doc final : public acttest::AutoDocStub, public CommentsViewDocument {
 public:
  Doc() : recording(datatest::Lengths{{1000}}) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IAutoTrevoDoc, qv::Member<&Doc::history, IUndoHistory>>(this, iid,
                                                                                          out);
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetRecordData(IRecordData **out) override {
    *out = recording.Rd();
    (*out)->AddRef();
    return S_OK;
  }
  STDMETHODIMP GetTrevoData(ITrevoData2 **out) override {
    *out = recording.Td();
    (*out)->AddRef();
    return S_OK;
  }
  STDMETHODIMP GetNumDataChannels(LONG *count) override {
    *count = channels;
    return S_OK;
  }
  STDMETHODIMP DisplaySettingsFace(IUnknown **face) override {
    *face = static_cast<IZELTrevoDisplaySettings *>(&settings);
    (*face)->AddRef();
    return S_OK;
  }
  STDMETHODIMP ChannelDisplaySettingsFace(IUnknown **face) override {
    *face = static_cast<IChannelDisplaySettings2 *>(&settings);
    (*face)->AddRef();
    return S_OK;
  }
  ZEL::String CommentsFilterText() const override { return filter; }
  void SetCommentsFilterText(const ZEL::String &text) override { filter = text; }
  bool PermitsChange() const override { return permits; }
  // A comment at tick of the one block.
  ITrevoComment *Add(const char *text, LONG tick, INT32 channel, DWORD flags = kListed) {
    CComPtr<ITrevoComment> c(new ZELTrevoComment(ZEL::String::FromUtf8(text), channel,
                                                 ZELData::BlockPos(0, tick), 0, flags));
    ITrevoComment *list[1] = {c};
    recording.data->AddNewComments(1, list);
    return c;
  }

  datatest::Data recording;
  acttest::History history;
  DisplayWithStore settings{24};
  LONG channels = 24;
  ZEL::String filter;
  bool permits = true;
};

// Records what the view sends; with echo set, hands each message straight back to it.
using Target = fwtest::MessageKeeper;

// The first value of a message's data record, as a DWORD.
inline DWORD FirstValue(IMessage *message) {
  const void *data = nullptr;
  DWORD value = 0xFFFFFFFF;
  if (message && SUCCEEDED(message->GetData(&data)) && data)
    std::memcpy(&value, static_cast<const BYTE *>(data) + 4, 4);
  return value;
}

class ViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static const bool started = [] {
      VEK::LoadFramework();
      if (IVEKFrameworkCore *core = VEK::GetFrameworkCore()) core->Start();
      return true;
    }();
    (void)started;
    qv::testing::ResetWindowSystem();
    comments::SharedChannels() = ZELData::AllChannels();
    AddComments();
    vbDoc.data = static_cast<IAutoTrevoDoc *>(&doc);
    frame = new owl::TWindow(nullptr, u"Frame");
    frame->Attr.Style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
    frame->Attr.W = 760;
    frame->Attr.H = 420;
    view = MakeView(frame);
    app.SetMainWindow(frame);
    ASSERT_TRUE(frame->Create());
    qv::testing::PumpUntilIdle();
  }
  void TearDown() override { qv::testing::ResetWindowSystem(); }
  virtual void AddComments() {
    doc.Add("xabcx", 100, 0);
    doc.Add("on all", 200, -1);
    doc.Add("second", 300, 1);
    doc.Add("high channel", 400, 20);
    doc.Add("fifth", 500, 2);
    doc.Add("sixth", 600, 0);
    doc.Add("seventh", 700, 1);
    doc.Add("unnumbered", 800, 0, CommentFlags::kOrdinary);
  }
  CommentsView *MakeView(owl::TWindow *parent) {
    auto *v = new CommentsView(parent, nullptr, nullptr, &vbDoc);
    v->Attr.X = 0;
    v->Attr.Y = 0;
    v->Attr.W = 740;
    v->Attr.H = 380;
    v->SetTarget(&target, false);
    return v;
  }
  // Messages the view sent come back to it, as through the document.
  void EchoToView() {
    target.echo = [this](IMessage *m) { view->HandleMessage(m); };
  }
  // A message as a script sends it: made by the framework and handled by the view.
  void Script(DWORD id, const void *record) {
    Target made;
    VEKMessageSender sender;
    sender.SendIdMessage(&made, MessageIdRecord{id, 0, nullptr, record}, 0);
    ASSERT_EQ(made.messages.size(), 1u);
    view->HandleMessage(made.messages[0]);
  }
  void ScriptBool(DWORD id, bool value) {
    const DWORD record[2] = {0x1, value ? 1u : 0u};
    Script(id, record);
  }
  void ScriptText(DWORD id, const char16_t *value) {
    const ZEL::String held(value);
    const WCHAR *text = held.c_str();
    BYTE record[12];
    const DWORD signature = 0x7;
    std::memcpy(record, &signature, 4);
    std::memcpy(record + 4, &text, sizeof text);
    Script(id, record);
  }
  // Raises a document event on the view through its event table.
  LONG Raise(DWORD id, void *args) {
    VEKEventHandlerBase *object = nullptr;
    VEKEventHandlerBase *handler = view;
    const EventTableRow *row = handler->FindEntry(ObserverEventTrigger(id), &object);
    if (!row || !row->invoker) return -1;
    EventCall call;
    call.eventId = id;
    call.args = args;
    return row->invoker(*row, object, call);
  }
  int ItemCount() { return int(::SendMessageW(view->Grid().GetHandle(), LVM_GETITEMCOUNT, 0, 0)); }
  int ColumnWidth(int column) {
    return int(::SendMessageW(view->Grid().GetHandle(), LVM_GETCOLUMNWIDTH, WPARAM(column), 0));
  }
  std::vector<std::u16string> Texts() {
    std::vector<std::u16string> texts;
    for (int r = 0; r < view->Grid().Count(); ++r)
      texts.push_back(view->Grid().CellText(r, comments::kCommentColumn));
    return texts;
  }
  INT32 NumberOfRow(int row) {
    INT32 n = -1;
    view->Grid().CommentAt(row)->GetNumber(&n);
    return n;
  }
  POINT CellCentre(int row, int column) {
    RECT r{};
    r.top = column;
    r.left = LVIR_LABEL;
    ::SendMessageW(view->Grid().GetHandle(), LVM_GETSUBITEMRECT, WPARAM(row), LPARAM(&r));
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }

  // The document and the target outlive the application, which deletes the windows.
  Doc doc;
  vbtest::Doc vbDoc;
  Target target;
  owl::TApplication app{u"CommentsViewTest"};
  owl::TWindow *frame = nullptr;
  CommentsView *view = nullptr;
};

}  // namespace cvtest

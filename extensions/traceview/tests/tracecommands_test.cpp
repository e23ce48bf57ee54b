// The document commands the trace view answers while it is the active view: Undo and Redo
// from the document's undo history, Copy, Select All, Auto Scale and Add Comment while there
// is data, Cut and Clear with a range, and the messages they lead to.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "extensions/testing/viewhost.h"
#include "extensions/traceview/testing/tracedoc.h"
#include "extensions/traceview/traceview.h"
#include "framework/vekcore.h"
#include "framework/vekids.h"
#include "framework/views/viewhandlers.h"
#include "messages/selection/selectionmessage.h"
#include "messages/testing/autodoc_stub.h"
#include "messages/testing/script_fakes.h"
#include "platform/testing/win_testing.h"
#include "views/testing/viewbase_fixtures.h"

namespace {

using tracetest::At;

using TraceView::TraceViewWindow;


// An undo history whose answers the test sets.
class FakeHistory final : public qv::ImmortalObject<IUndoHistory> {
 public:
  // Offers IUndoHistory alone; FakeDoc::QueryInterface forwards to this method, so the view
  // reaches the history by asking the document for it.
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IUndoHistory>(this, iid, out);
  }
  // Execute, Undo and Redo refuse, since the view is expected to ask about the history and leave
  // running it to the document.
  STDMETHODIMP Execute(IAction *) override { return E_NOTIMPL; }
  STDMETHODIMP Undo() override { return E_NOTIMPL; }
  STDMETHODIMP Redo() override { return E_NOTIMPL; }
  // Reads the flag at the time of the call, so a test can flip canUndo between two Enable calls
  // without showing the view again.
  STDMETHODIMP CanUndo(VARIANT_BOOL *can) override {
    *can = canUndo ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  STDMETHODIMP CanRedo(VARIANT_BOOL *can) override {
    *can = canRedo ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  STDMETHODIMP Clear(VARIANT_BOOL) override { return S_OK; }
  // The undo test expects exactly this string, ampersand included, among the texts the view sets
  // on the Undo command.
  STDMETHODIMP GetUndoText(IZELString **text) override {
    ZEL::String(u"&Undo Add Comment").GetInterface(text);
    return S_OK;
  }
  STDMETHODIMP GetRedoText(IZELString **text) override {
    ZEL::String(u"&Redo").GetInterface(text);
    return S_OK;
  }
  STDMETHODIMP SetPreparePending(VARIANT_BOOL) override { return S_OK; }
  // The out pointer is nulled before failing, so a caller that looks at it despite the error finds
  // null and not an uninitialised value.
  STDMETHODIMP GetUndoAction(IAction **action) override {
    *action = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP GetRedoAction(IAction **action) override {
    *action = nullptr;
    return E_NOTIMPL;
  }
  bool canUndo = false, canRedo = false;
};

// The document data: a recording, a selection and an undo history; counts its copies and
// auto-scales.
class FakeDoc final : public tracetest::TraceDoc {
 public:
  using TraceDoc::TraceDoc;
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    // The history is a member of the document, so the pointer handed out is good only while this
    // FakeDoc lives. Other interfaces come from TraceDoc.
    if (iid == IID_IUndoHistory) return history.QueryInterface(iid, out);
    return TraceDoc::QueryInterface(iid, out);
  }
  // Counts the call and leaves the real clipboard alone, so the test neither depends on the
  // clipboard nor disturbs it.
  STDMETHODIMP CopyToClipboard(DWORD, IUnknown *) override {
    ++copies;
    return S_OK;
  }
  STDMETHODIMP Cut(DWORD, IUnknown *) override {
    ++cuts;
    return S_OK;
  }
  // Keeps the flags and not just a count, because the two forms of the ClearEx message differ only
  // in the flags they lead to.
  STDMETHODIMP ClearSelectedData(DWORD flags) override {
    clears.push_back(flags);
    return S_OK;
  }
  // Selects the range on both channels, then takes out the ones not wanted. With channel 1, c = 0
  // is deselected and c = 1 stays; with -1 the condition never holds and both stay. The 2 matches
  // the two channels of the fixture's recording.
  void SelectChannel(LONG channel, ULONGLONG start, ULONGLONG end) {
    SelectRange(2, start, end);
    for (LONG c = 0; c < 2; ++c)
      if (channel >= 0 && c != channel) selection->DeselectChannel(c);
  }

  FakeHistory history;
  int copies = 0, cuts = 0;
  std::vector<DWORD> clears;  // the flags of each ClearSelectedData
};

class TraceCommands : public viewtest::ViewTest {
 protected:
  void SetUp() override {
    viewtest::ViewTest::SetUp();
    // The selection message's class has to be in the registry before a view makes such a message,
    // as Select All does.
    IVEKClassRegistry *registry = VEK::GetClassRegistry();
    ASSERT_NE(registry, nullptr);
    registry->RegisterClassObject(SelectionMessage2PersistClass());
    std::vector<float> wave(20'000);
    // One cycle takes 2π · 300, about 1885 samples, so the 20,000 samples hold more than ten
    // cycles and the extent comes very close to -1000 to 1000. The auto-scale expectations are
    // derived from that.
    for (size_t i = 0; i < wave.size(); ++i) wave[i] = float(1000 * std::sin(double(i) / 300));
    // One record of two channels carrying the same wave, so both channels must fit to the same
    // range.
    recording = std::make_unique<exttest::Recording>(
        std::vector<std::vector<std::vector<float>>>{{wave, wave}}, true);
    // No records at all: the recording behind the "no data" cases.
    empty = std::make_unique<exttest::Recording>(std::vector<std::vector<std::vector<float>>>{},
                                                 true);
    doc = std::make_unique<FakeDoc>(recording->data);
    // Attach takes over the reference the new handler starts with. Plain assignment would add a
    // second one that nobody releases.
    target.Attach(new scripttest::Handler);
  }
  // Puts a document in a newly made view and fetches its command handler. It can be called
  // repeatedly in a test: the old handler pointer is dropped first, then the old host is replaced.
  // The view gets a raw pointer, so a document local to a test must outlive the host. Callers wrap
  // the call in ASSERT_NO_FATAL_FAILURE because an ASSERT in here leaves only this method.
  void Show(FakeDoc *shown) {
    commands.Release();
    host = std::make_unique<exttest::HostedView<TraceViewWindow>>();
    ASSERT_NO_FATAL_FAILURE(host->Make(TraceView::TraceViewClass(), 600, 300));
    window = host->window;
    window->SetDocumentData(shown);
    window->SetTarget(target, false);
    // Lets pending window messages run, so that a test starts from a settled view.
    qv::testing::PumpUntilIdle();
    // Writing through commands.p bypasses the smart pointer, so a pointer still held there would
    // leak; the Release at the top has emptied it.
    ASSERT_EQ(host->view->QueryInterface(IID_IVEKCommandHandler,
                                        reinterpret_cast<void **>(&commands.p)),
              S_OK);
  }
  // What the view answers for a command's enabling: S_OK and the state it set, or S_FALSE.
  struct Answer {
    HRESULT hr;
    // Compared with a one-element vector, so a view that sets no state fails just as one that sets
    // the wrong state does.
    std::vector<bool> enables;
    std::vector<std::u16string> texts;
  };
  // Uses a fresh enabler for each query, so states and texts from an earlier command cannot mix
  // into the answer.
  Answer Enable(DWORD id) {
    vbtest::Enabler enabler;
    const HRESULT hr = commands->EnableCommand(id, &enabler);
    return {hr, enabler.enables, enabler.texts};
  }

  // Members are destroyed in reverse order: the command pointer first, then the host, and only
  // then the target, the document and the recordings they use. Keep that order when adding
  // members.
  std::unique_ptr<exttest::Recording> recording, empty;
  std::unique_ptr<FakeDoc> doc;
  CComPtr<scripttest::Handler> target;
  std::unique_ptr<exttest::HostedView<TraceViewWindow>> host;
  TraceViewWindow *window = nullptr;
  CComPtr<IVEKCommandHandler> commands;
};

TEST_F(TraceCommands, UndoAndRedoFollowTheDocumentsHistory) {
  ASSERT_NO_FATAL_FAILURE(Show(doc.get()));
  // Nothing to undo: the view answers, and greys both (not left to the document's handler).
  for (DWORD id : {VEKIds::CmdUndo, VEKIds::CmdRedo}) {
    const Answer a = Enable(id);
    EXPECT_EQ(a.hr, S_OK);
    EXPECT_EQ(a.enables, std::vector<bool>{false});
  }
  // No event tells the view of the change, so this passes only if the view asks the history again
  // for each query.
  doc->history.canUndo = true;
  Answer undo = Enable(VEKIds::CmdUndo);
  EXPECT_EQ(undo.enables, std::vector<bool>{true});
  EXPECT_EQ(undo.texts, std::vector<std::u16string>{u"&Undo Add Comment"});
  // Redo must stay grey while only canUndo is set: the two answers are independent.
  EXPECT_EQ(Enable(VEKIds::CmdRedo).enables, std::vector<bool>{false});
  doc->history.canRedo = true;
  EXPECT_EQ(Enable(VEKIds::CmdRedo).enables, std::vector<bool>{true});
  // The command itself is the document's: the view does not take it.
  EXPECT_EQ(commands->OnCommand(VEKIds::CmdUndo), S_FALSE);
}

TEST_F(TraceCommands, DataCommandsNeedData) {
  struct Case {
    bool withData;
    bool enabled;
  };
  for (const Case c : {Case{true, true}, Case{false, false}}) {
    SCOPED_TRACE(c.withData ? "with data" : "without data");
    FakeDoc shown(c.withData ? recording->data : empty->data);
    ASSERT_NO_FATAL_FAILURE(Show(&shown));
    for (DWORD id :
         {VEKIds::CmdCopyData, VEKIds::CmdAutoScale, VEKIds::CmdAddComment, VEKIds::CmdContinuousAutoScale, VEKIds::CmdGotoStart, VEKIds::CmdGotoEnd}) {
      const Answer a = Enable(id);
      EXPECT_EQ(a.hr, S_OK) << std::hex << id;
      EXPECT_EQ(a.enables, std::vector<bool>{c.enabled}) << std::hex << id;
    }
    // The view must go before the local document it shows, which ends with this pass of the loop.
    // The interface pointer is released ahead of the host that owns the view.
    commands.Release();
    host.reset();
  }
  // A command the view has nothing to say about is left to the document's handler.
  ASSERT_NO_FATAL_FAILURE(Show(doc.get()));
  EXPECT_EQ(Enable(VEKIds::CmdZoomView /* Zoom View */).hr, S_FALSE);
}

TEST_F(TraceCommands, AddCommentAsksForTheDialogAtTheSelection) {
  ASSERT_NO_FATAL_FAILURE(Show(doc.get()));
  struct Case {
    LONG selected;  // -1: both channels
    LONG channel;
  };
  // A single selected channel is named in the message; with both selected the message carries -1.
  for (const Case c : {Case{1, 1}, Case{-1, -1}}) {
    doc->SelectChannel(c.selected, At(0, 100), At(0, 900));
    // Drops whatever was sent earlier, so the count below covers this command alone.
    target->messages.clear();
    EXPECT_EQ(commands->OnCommand(VEKIds::CmdAddComment), S_OK);
    ASSERT_EQ(target->messages.size(), 1u);
    // Borrowed without a reference of its own: the list keeps the message alive, so it must not be
    // cleared while sent is in use.
    IMessage *sent = target->messages[0];
    DWORD id = 0, flags = 0;
    sent->GetId(&id);
    sent->GetFlags(&flags);
    EXPECT_EQ(id, VEKIds::OpenAddCommentDialogViewSpecific);
    EXPECT_NE(flags & 0x40, 0u);  // view-specific
    // Interactive (a recording keeps the comment added, not the dialog) and timer-played.
    EXPECT_EQ(flags & 0x400004, 0x400004u);
    const void *data = nullptr;
    ASSERT_EQ(sent->GetData(&data), S_OK);
    ASSERT_NE(data, nullptr);
    // The record is read as a DWORD at byte 0 followed by LONGs at bytes 4, 8 and 12. Copying the
    // bytes out avoids assuming any alignment of the data.
    DWORD signature = 0;
    LONG values[3] = {};
    std::memcpy(&signature, data, 4);
    std::memcpy(values, static_cast<const BYTE *>(data) + 4, sizeof(values));
    // Only the low 12 bits are compared; the higher ones may hold anything.
    EXPECT_EQ(signature & 0xFFF, 0x222u);
    EXPECT_EQ(values[0], c.channel);
    EXPECT_EQ(values[1], LONG(INT_MAX));  // no cursor position: the dialog proposes the selection
  }
}

TEST_F(TraceCommands, CopyAndAutoScaleMessagesAreCarriedOut) {
  ASSERT_NO_FATAL_FAILURE(Show(doc.get()));
  auto *document = new DocumentMessageHandlerBase;
  CComPtr<IMessageHandler> viewHandler;
  ASSERT_EQ(
      host->view->QueryInterface(IID_IMessageHandler, reinterpret_cast<void **>(&viewHandler.p)),
      S_OK);
  // From here a message sent to the document is passed on to the view, which carries it out by
  // calling FakeDoc.
  ASSERT_EQ(document->AddHandler(viewHandler), S_OK);
  VEKMessageSender ui;
  EXPECT_EQ(ui.SendIdMessage(document, MessageIdRecord{VEKIds::CopyMsg, 0, nullptr, nullptr}, 0),
            S_OK);
  EXPECT_EQ(doc->copies, 1);

  // Both channels start with fixed ranges far smaller than the wave, so a fit is plain to see and
  // the untouched channel can be told from the fitted one.
  window->Model()->SetRange(0, {5, -5, false});
  window->Model()->SetRange(1, {7, -7, false});
  BYTE record[8];
  const DWORD signature = 0x2;
  const LONG channel = 1;
  // The signature fills bytes 0 to 3 and the channel bytes 4 to 7, the same layout the view uses
  // in the messages it sends.
  std::memcpy(record, &signature, 4);
  std::memcpy(record + 4, &channel, 4);
  EXPECT_EQ(
      ui.SendIdMessage(document, MessageIdRecord{VEKIds::AutoScaleMsg, 0x40, nullptr, record}, 0),
      S_OK);
  EXPECT_FALSE(window->Model()->Range(0).fit);
  EXPECT_TRUE(window->Model()->Range(1).fit);
  qv::testing::PumpUntilIdle();
  // The samples' extent and a twentieth of it clear at either end.
  const auto fitted = window->Model()->Fitted(1);
  // The extent is about 2000 and a twentieth of it 100, which gives 1000 + 100 at the top and
  // -1000 - 100 at the bottom.
  EXPECT_NEAR(fitted.top, 1100, 50);
  EXPECT_NEAR(fitted.bottom, -1100, 50);
  // The view's handler is taken out before the reference from new is given back.
  document->RemoveHandler(viewHandler);
  document->Release();
}

// Clear Selection is offered while a range is selected; its ClearEx message cuts the range
// through the document, resetting the pieces' time when it asks to.
TEST_F(TraceCommands, ClearSelectionNeedsARangeAndItsMessageClearsThroughTheDocument) {
  ASSERT_NO_FATAL_FAILURE(Show(doc.get()));
  EXPECT_EQ(Enable(VEKIds::CmdClear).enables, std::vector<bool>{false}) << "no range selected";
  doc->SelectChannel(-1, At(0, 100), At(0, 900));
  EXPECT_EQ(Enable(VEKIds::CmdClear).enables, std::vector<bool>{true});

  auto *document = new DocumentMessageHandlerBase;
  CComPtr<IMessageHandler> viewHandler;
  ASSERT_EQ(
      host->view->QueryInterface(IID_IMessageHandler, reinterpret_cast<void **>(&viewHandler.p)),
      S_OK);
  ASSERT_EQ(document->AddHandler(viewHandler), S_OK);
  VEKMessageSender ui;
  for (const LONG reset : {0, 1}) {
    BYTE record[8];
    const DWORD signature = 0x2;
    std::memcpy(record, &signature, 4);
    std::memcpy(record + 4, &reset, 4);
    EXPECT_EQ(
        ui.SendIdMessage(document, MessageIdRecord{VEKIds::ClearEx, 0x40, nullptr, record}, 0),
        S_OK);
  }
  // Compared in order: a reset value of 0 clears with no flags, a value of 1 adds 0x40000000.
  EXPECT_EQ(doc->clears, (std::vector<DWORD>{0, 0x40000000}));
  document->RemoveHandler(viewHandler);
  document->Release();
  // This still refers to the first view, so it is let go before Show replaces the host.
  viewHandler.Release();

  FakeDoc shown(empty->data);
  ASSERT_NO_FATAL_FAILURE(Show(&shown));
  EXPECT_EQ(Enable(VEKIds::CmdClear).enables, std::vector<bool>{false}) << "no data";
  // The host is a fixture member and would otherwise outlive the local document, which ends with
  // the test body.
  commands.Release();
  host.reset();
}

// Select All is offered with data and its message asks the document for every channel over
// the whole recording; Cut is offered with a range, and its message cuts through the document.
TEST_F(TraceCommands, SelectAllSelectsTheWholeRecordingAndCutNeedsARange) {
  ASSERT_NO_FATAL_FAILURE(Show(doc.get()));
  EXPECT_EQ(Enable(VEKIds::CmdSelectAll).enables, std::vector<bool>{true});
  EXPECT_EQ(Enable(VEKIds::CmdCutData).enables, std::vector<bool>{false}) << "no range selected";
  // A range on one channel is enough to enable Cut.
  doc->SelectChannel(1, At(0, 100), At(0, 900));
  EXPECT_EQ(Enable(VEKIds::CmdCutData).enables, std::vector<bool>{true});

  auto *document = new DocumentMessageHandlerBase;
  CComPtr<IMessageHandler> viewHandler;
  ASSERT_EQ(
      host->view->QueryInterface(IID_IMessageHandler, reinterpret_cast<void **>(&viewHandler.p)),
      S_OK);
  ASSERT_EQ(document->AddHandler(viewHandler), S_OK);
  VEKMessageSender ui;
  target->messages.clear();
  // The view does not change the selection itself: it sends a selection message to its target,
  // which is examined below.
  EXPECT_EQ(
      ui.SendIdMessage(document, MessageIdRecord{VEKIds::SelectAllMsg, 0x40, nullptr, nullptr}, 0),
      S_OK);
  ASSERT_EQ(target->messages.size(), 1u);
  CComPtr<IAutoTrevoSelection> sent;
  ASSERT_EQ(target->messages[0]->QueryInterface(IID_IAutoTrevoSelection,
                                                reinterpret_cast<void **>(&sent.p)),
            S_OK);
  TickPosition start, end;
  ASSERT_EQ(sent->GetRange(&start, &end), S_OK);
  EXPECT_EQ(start.block, 0);
  EXPECT_EQ(start.offset, 0);
  EXPECT_EQ(end.block, 0);
  // The end is exclusive, one past the last sample at 19,999.
  EXPECT_EQ(end.offset, 20'000);
  for (LONG c = 0; c < 2; ++c) {
    VARIANT_BOOL isSelected = VARIANT_FALSE;
    sent->IsChannelSelected(c, &isSelected);
    EXPECT_NE(isSelected, VARIANT_FALSE) << c;
    // A drag sends the band the view shows, but Select All must send the full one, although the
    // wave reaches only about 1000.
    double band[2] = {0, 0};
    ASSERT_EQ(sent->QueryChannelRange(c, band), S_OK);
    EXPECT_EQ(band[0], 32000.0) << "the full band of " << c;
  }

  // The fake target just records the Select All message, so the document still has the range on
  // channel 1 when Cut arrives.
  EXPECT_EQ(ui.SendIdMessage(document, MessageIdRecord{VEKIds::CutMsg, 0x40, nullptr, nullptr}, 0),
            S_OK);
  EXPECT_EQ(doc->cuts, 1);
  document->RemoveHandler(viewHandler);
  document->Release();
  viewHandler.Release();

  FakeDoc bare(empty->data);
  ASSERT_NO_FATAL_FAILURE(Show(&bare));
  for (DWORD id : {VEKIds::CmdSelectAll, VEKIds::CmdCutData})
    EXPECT_EQ(Enable(id).enables, std::vector<bool>{false}) << std::hex << id << ": no data";
  commands.Release();
  host.reset();
}

TEST_F(TraceCommands, GotoAndContinuousScaleMessagesAreCarriedOut) {
  ASSERT_NO_FATAL_FAILURE(Show(doc.get()));
  auto *document = new DocumentMessageHandlerBase;
  CComPtr<IMessageHandler> viewHandler;
  ASSERT_EQ(
      host->view->QueryInterface(IID_IMessageHandler, reinterpret_cast<void **>(&viewHandler.p)),
      S_OK);
  ASSERT_EQ(document->AddHandler(viewHandler), S_OK);
  VEKMessageSender ui;
  // Zoomed in to one sample a pixel somewhere in the middle.
  window->SetSpan({5000, 1, 1});
  // Makes sure the view took the position as given; otherwise the comparisons with 5000 below
  // would mean nothing.
  ASSERT_EQ(window->Span().first, 5000);
  EXPECT_EQ(ui.SendIdMessage(document, MessageIdRecord{VEKIds::GotoEnd, 0, nullptr, nullptr}, 0),
            S_OK);
  // This is the left edge, so it has to stay short of 20,000 for any samples to remain in view.
  const int64_t end = window->Span().first;
  EXPECT_GT(end, 5000);
  EXPECT_LT(end, 20'000);
  EXPECT_EQ(window->Span().num, 1);  // the zoom is kept
  EXPECT_EQ(ui.SendIdMessage(document, MessageIdRecord{VEKIds::GotoStart, 0, nullptr, nullptr}, 0),
            S_OK);
  EXPECT_EQ(window->Span().first, 0);
  EXPECT_EQ(window->Span().num, 1);

  // Continuous Auto Scale of every channel: on, then off with the bands where they stood.
  window->SetSpan({0, 40, 1});  // the whole wave
  // The channels start in different states on purpose. A message for all of them must turn both
  // on; flipping each by itself would switch channel 1 off. At 40 samples a pixel the 20,000
  // samples take 500 pixels of the 600-pixel window.
  window->Model()->SetRange(0, {5, -5, false});
  window->Model()->SetRange(1, {7, -7, true});
  BYTE record[8];
  const DWORD signature = 0x2;
  const LONG all = -1;
  std::memcpy(record, &signature, 4);
  std::memcpy(record + 4, &all, 4);
  const MessageIdRecord dynamic{VEKIds::ContinuousAutoScaleMsg, 0x40, nullptr, record};
  EXPECT_EQ(ui.SendIdMessage(document, dynamic, 0), S_OK);
  EXPECT_TRUE(window->Model()->Range(0).fit);
  EXPECT_TRUE(window->Model()->Range(1).fit);
  // Lets the fit take effect before the second message freezes it.
  qv::testing::PumpUntilIdle();
  // The same message again switches fitting off. The bands must keep the fitted ±1100 and not fall
  // back to the 5 and 7 set above.
  EXPECT_EQ(ui.SendIdMessage(document, dynamic, 0), S_OK);
  for (int c = 0; c < 2; ++c) {
    const auto range = window->Model()->Range(c);
    EXPECT_FALSE(range.fit) << c;
    EXPECT_NEAR(range.top, 1100, 50) << c;
    EXPECT_NEAR(range.bottom, -1100, 50) << c;
  }
  document->RemoveHandler(viewHandler);
  document->Release();
}

}  // namespace

TEST_F(TraceCommands, AChannelsMenuOverItsTitleScaleOrTraceSendsItsCommandsForThatChannel) {
  ASSERT_NO_FATAL_FAILURE(Show(doc.get()));
  const TraceView::TraceGeometry &g = window->Geometry();
  // The points below index the second title and the first band, so a different layout has to stop
  // the test here.
  ASSERT_EQ(g.bands.size(), 2u);
  struct Case {
    int x, y;
    UINT item;
    DWORD id;
    LONG channel;
  };
  // Half of traces.left lies in the scales beside the traces; the other x is the middle of the
  // traces. With the two heights below they give a point on a title, a scale and a trace.
  const int scaleX = g.traces.left / 2, traceX = (g.traces.left + g.traces.right) / 2;
  const int title1 = g.titles[1] + 2, trace0 = (g.bands[0].top + g.bands[0].bottom) / 2;
  for (const Case c :
       {Case{traceX, title1, TraceViewWindow::kUnitsConversionItem,
             VEKIds::OpenUnitsConversionDialog, 1},
        Case{scaleX, trace0, TraceViewWindow::kUnitsConversionItem,
             VEKIds::OpenUnitsConversionDialog, 0},
        Case{traceX, trace0, TraceViewWindow::kAutoScaleChannelItem, VEKIds::AutoScaleMsg, 0}}) {
    std::vector<std::u16string> items;
    // Stands in for the popup menu, which would otherwise wait for a user: it notes the items and
    // returns the case's choice. It captures locals of this pass by reference, so it must be
    // replaced before any right click after the loop.
    window->showMenu = [&](HMENU menu, POINT) {
      for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        WCHAR text[64] = {};
        GetMenuStringW(menu, UINT(i), text, 64, MF_BYPOSITION);
        items.emplace_back(text);
      }
      return c.item;
    };
    target->messages.clear();
    // SendMessageW returns only after the window has handled the click, so the results can be
    // checked without pumping.
    SendMessageW(window->GetHandle(), WM_RBUTTONDOWN, 0, MAKELPARAM(c.x, c.y));
    SendMessageW(window->GetHandle(), WM_RBUTTONUP, 0, MAKELPARAM(c.x, c.y));
    // The list is new in each pass, so a menu shown twice would leave four entries and fail.
    EXPECT_EQ(items, (std::vector<std::u16string>{u"Auto Scale &Channel", u"&Units Conversion..."}));
    ASSERT_EQ(target->messages.size(), 1u) << c.x << "," << c.y;
    DWORD id = 0;
    target->messages[0]->GetId(&id);
    EXPECT_EQ(id, c.id);
    const void *data = nullptr;
    ASSERT_EQ(target->messages[0]->GetData(&data), S_OK);
    LONG channel = -1;
    std::memcpy(&channel, static_cast<const BYTE *>(data) + 4, 4);
    EXPECT_EQ(channel, c.channel);
  }
  // Below the bands (the time scale) no menu shows; nothing chosen sends nothing.
  int shown = 0;
  // The comma expression counts the showing and then returns 0, meaning no item was chosen.
  window->showMenu = [&](HMENU, POINT) { return ++shown, 0u; };
  target->messages.clear();
  // Of these two clicks only the second, on the first band, may open the menu, hence the count of
  // 1. The button-up alone is enough to open it.
  SendMessageW(window->GetHandle(), WM_RBUTTONUP, 0, MAKELPARAM(traceX, g.time.top + 4));
  SendMessageW(window->GetHandle(), WM_RBUTTONUP, 0, MAKELPARAM(traceX, trace0));
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(target->messages.empty());
}

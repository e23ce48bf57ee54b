// The comments view as message sequences: what the user does goes out, what comes back acts;
// the table's rows, cells, copy, editor and drag selection; navigation by injected input;
// the class object and a screenshot.
#include <gtest/gtest.h>

#include "framework/classobject.h"
#include "framework/documents/dataobjectclass.h"
#include "framework/vekids.h"
#include "messages/actions/actionbase.h"
#include "platform/kernel/memory.h"
#include "platform/win/clipboard.h"
#include "views/comments/commentsviewclass.h"
#include "views/testing/comments_fixture.h"
#include "views/viewbase/sitenotify.h"

namespace {

using cvtest::FirstValue;
using cvtest::ViewTest;
using namespace comments;

using CommentsView_ = ViewTest;

std::u16string WindowText(HWND hwnd) {
  // Longer texts are cut to 255 characters and the NUL, which is ample for the short texts
  // compared here.
  WCHAR text[256] = {};
  ::GetWindowTextW(hwnd, text, 256);
  return text;
}

TEST_F(CommentsView_, ListsTheNumberedCommentsOfEveryChannelWithTheirCells) {
  EXPECT_EQ(std::u16string(view->GetClassName()), u"ZEL:TrevoCommentsView");
  // Channel 20 is listed: the shared choice starts with every channel.
  EXPECT_EQ(Texts(), (std::vector<std::u16string>{u"xabcx", u"on all", u"second", u"high channel",
                                                  u"fifth", u"sixth", u"seventh"}));
  EXPECT_EQ(ItemCount(), 7);
  CommentsViewGrid &g = view->Grid();
  EXPECT_EQ(g.CellText(0, kChannelColumn), u"1");
  EXPECT_EQ(g.CellText(1, kChannelColumn), u"All");
  EXPECT_EQ(g.CellText(3, kChannelColumn), u"21");
  // Builds a single digit, so it holds only while the first comment's number is between 0 and 9.
  EXPECT_EQ(g.CellText(0, kNumberColumn), std::u16string(1, char16_t(u'0' + NumberOfRow(0))));
  // Checks a part of the text only, as the cell also carries a unit after the time.
  EXPECT_NE(g.CellText(2, kTimeColumn).find(u"0.3"), std::u16string::npos);
  EXPECT_FALSE(g.CellText(0, kDateColumn).empty());
  EXPECT_EQ(g.CellText(99, kCommentColumn), u"");  // a row beyond the list
  // Times shown, dates hidden, the comment column wide.
  EXPECT_TRUE(view->ShowTimesBox().IsChecked());
  EXPECT_FALSE(view->ShowDatesBox().IsChecked());
  EXPECT_EQ(ColumnWidth(kDateColumn), 0);
  EXPECT_EQ(ColumnWidth(kTimeColumn), view->TimeColumnWidth());
  EXPECT_GT(view->TimeColumnWidth(), view->DateColumnWidth());
  EXPECT_EQ(ColumnWidth(kCommentColumn), 761);
}

TEST_F(CommentsView_, AClickSendsShowTimesAndOnlyTheReturnHidesTheColumn) {
  const int shown = ColumnWidth(kTimeColumn);
  qv::testing::ClickAt(view->ShowTimesBox().GetHandle(), {5, 5});
  ASSERT_EQ(target.Ids(), std::vector<DWORD>{kShowTimesMsg});
  // The box was checked, so the click asks for the opposite: value 0, hide. The view only sends
  // this; its box and column follow when the message is handled.
  EXPECT_EQ(FirstValue(target.messages[0]), 0u);
  EXPECT_EQ(ColumnWidth(kTimeColumn), shown);  // not before it comes back
  view->HandleMessage(target.messages[0]);
  EXPECT_EQ(ColumnWidth(kTimeColumn), 0);
  EXPECT_FALSE(view->ShowTimesBox().IsChecked());
}

TEST_F(CommentsView_, AHiddenColumnKeepsTheWidthItWasWidenedTo) {
  ::SendMessageW(view->Grid().GetHandle(), LVM_SETCOLUMNWIDTH, kTimeColumn, 222);
  ScriptBool(kShowTimesMsg, false);
  EXPECT_EQ(ColumnWidth(kTimeColumn), 0);
  ScriptBool(kShowTimesMsg, false);  // already hidden: the stored width stays
  // The second hide arrives when the column is already 0 wide. Storing the current width at every
  // hide would put 0 here, and showing the column again would leave it invisible.
  EXPECT_EQ(view->TimeColumnWidth(), 222);
  ScriptBool(kShowTimesMsg, true);
  EXPECT_EQ(ColumnWidth(kTimeColumn), 222);
  EXPECT_TRUE(view->ShowTimesBox().IsChecked());
  // A script's Show Dates checks the box and shows the column; again changes nothing.
  ScriptBool(kShowDatesMsg, true);
  EXPECT_TRUE(view->ShowDatesBox().IsChecked());
  EXPECT_EQ(ColumnWidth(kDateColumn), view->DateColumnWidth());
  ScriptBool(kShowDatesMsg, true);
  EXPECT_TRUE(view->ShowDatesBox().IsChecked());
  EXPECT_EQ(ColumnWidth(kDateColumn), view->DateColumnWidth());
  EXPECT_TRUE(target.messages.empty());  // the view sent nothing of its own
}

TEST_F(CommentsView_, TypingFiltersWithoutRewritingTheEditAndAScriptRewritesIt) {
  // From here on what the view sends is handed back to it, as the application would do. Without
  // the echo, typing would send messages but the list would stay unfiltered.
  EchoToView();
  HWND edit = view->FilterEdit().GetHandle();
  ::SetFocus(edit);
  for (char16_t key : std::u16string(u"ABC")) ::SendMessageW(edit, WM_CHAR, key, 1);
  qv::testing::PumpUntilIdle();
  // The filter ignores case and matches anywhere in the text: "ABC" finds "xabcx".
  EXPECT_EQ(Texts(), std::vector<std::u16string>{u"xabcx"});
  DWORD caret = 0;
  ::SendMessageW(edit, EM_GETSEL, WPARAM(&caret), 0);
  EXPECT_EQ(caret, 3u);  // a rewrite would have put the caret at the start
  const size_t sent = target.messages.size();
  // A lower bound only, because how many messages the three keys cause is not fixed. The loop
  // checks that each of them is a filter message.
  EXPECT_GE(sent, 2u);
  for (DWORD id : target.Ids()) EXPECT_EQ(id, kSetFilterTextMsg);
  // The echo ends here, so the script below reaches the view once and anything the view sends by
  // itself would show up in the count.
  target.echo = nullptr;
  ScriptText(kSetFilterTextMsg, u"SEV");
  EXPECT_EQ(WindowText(edit), u"SEV");
  EXPECT_EQ(Texts(), std::vector<std::u16string>{u"seventh"});
  EXPECT_EQ(target.messages.size(), sent);  // the rewrite sent nothing back
  ScriptText(kSetFilterTextMsg, u"");
  EXPECT_EQ(view->Grid().Count(), 7);
}

TEST_F(CommentsView_, TheFilterLivesWithTheDocumentSoASecondViewStartsWithIt) {
  ScriptText(kSetFilterTextMsg, u"SEV");
  EXPECT_EQ(std::u16string(doc.filter.c_str()), u"SEV");
  const size_t sent = target.messages.size();
  CommentsView *second = MakeView(frame);
  ASSERT_TRUE(second->Create());
  // The new view takes the filter from the document during Create, filling both its edit and its
  // list: "SEV" leaves only "seventh".
  EXPECT_EQ(WindowText(second->FilterEdit().GetHandle()), u"SEV");
  EXPECT_EQ(second->Grid().Count(), 1);
  EXPECT_EQ(target.messages.size(), sent);  // taking it sends no filter message
}

TEST_F(CommentsView_, ANewViewShowsTheColumnsAsTheDocumentLastStoredThem) {
  // A reference to the document's own pointer, so creating the store here puts it into the
  // document, and the Release at the end takes it out again.
  CComPtr<ISettingsRegistrar> &store = doc.settings.store;
  ASSERT_EQ(VEK::GetClassRegistry()->CreateInstance(nullptr, VEKClassIds::SettingsRegistrar,
                                                    IID_ISettingsRegistrar,
                                                    reinterpret_cast<void **>(&store.p)),
            S_OK);
  // Stores a setting as a real message: it is sent to a target of its own, which captures it, and
  // the captured message is kept under a key made from the same id.
  auto keep = [&](DWORD id, bool value) {
    cvtest::Target made;
    VEKMessageSender sender;
    // A signature word, then the value. The other records in these tests have the same layout.
    const DWORD record[2] = {0x1, value ? 1u : 0u};
    sender.SendIdMessage(&made, MessageIdRecord{id, 0, nullptr, record}, 0);
    ASSERT_EQ(made.messages.size(), 1u);
    CComPtr<ISettingsRegistrarKey> key;
    ASSERT_EQ(VEK::CreateKey(&key.p, id), S_OK);
    ASSERT_EQ(store->Store(key, made.messages[0]), S_OK);
  };
  // Both values are the opposite of what a view shows by default, so a view that ignored the store
  // would fail on each column.
  keep(kShowTimesMsg, false);
  keep(kShowDatesMsg, true);
  CommentsView *second = MakeView(frame);
  ASSERT_TRUE(second->Create());
  auto width = [&](int column) {
    return int(::SendMessageW(second->Grid().GetHandle(), LVM_GETCOLUMNWIDTH, WPARAM(column), 0));
  };
  EXPECT_TRUE(second->ShowsDates());
  EXPECT_EQ(width(kDateColumn), second->DateColumnWidth());
  EXPECT_GT(width(kDateColumn), 0);
  EXPECT_FALSE(second->ShowsTimes());
  EXPECT_EQ(width(kTimeColumn), 0);
  EXPECT_GT(second->TimeColumnWidth(), 0);  // kept for showing again
  store.Release();
}

TEST_F(CommentsView_, SelectCommentOpensTheEditorOnlyForAListedNumber) {
  // Row 2 is selected first so that the clearing can be seen. A number that is not listed still
  // clears the selection, but opens no editor.
  view->Grid().SelectRow(2, true);
  const DWORD unknown[2] = {0x4, 999};
  Script(kSelectCommentMsg, unknown);
  EXPECT_TRUE(view->Grid().SelectedRows().empty());
  EXPECT_EQ(view->Grid().Editor(), nullptr);
  // The message carries the comment's number, not its row, so the number is looked up from row 4.
  const DWORD known[2] = {0x4, DWORD(NumberOfRow(4))};
  Script(kSelectCommentMsg, known);
  ASSERT_NE(view->Grid().Editor(), nullptr);
  EXPECT_EQ(view->Grid().EditRowIndex(), 4);
  EXPECT_EQ(WindowText(view->Grid().Editor()->Handle()), u"fifth");
  EXPECT_TRUE(view->Grid().SelectedRows().empty());
  // The editor sits over the comment column.
  RECT editor{}, cell{};
  ::GetWindowRect(view->Grid().Editor()->Handle(), &editor);
  ::MapWindowPoints(nullptr, view->Grid().GetHandle(), reinterpret_cast<POINT *>(&editor), 2);
  // LVM_GETSUBITEMRECT reads its request from the rectangle it fills: the column goes into top and
  // the wanted part into left.
  cell.top = kCommentColumn;
  cell.left = LVIR_LABEL;
  ::SendMessageW(view->Grid().GetHandle(), LVM_GETSUBITEMRECT, 4, LPARAM(&cell));
  EXPECT_EQ(editor.left, cell.left);
}

TEST_F(CommentsView_, DeleteSendsAndTheReturnDeletesTheSelectedComments) {
  EchoToView();
  qv::testing::ClickAt(view->DeleteButton().GetHandle(), {5, 5});
  EXPECT_EQ(target.Ids(), std::vector<DWORD>{kDeleteCommentsMsg});
  EXPECT_EQ(view->Grid().Count(), 7);  // no row: nothing deleted
  // Starts as true, so the false expected below must have been written by CanUndo.
  VARIANT_BOOL can = VARIANT_TRUE;
  doc.history.CanUndo(&can);
  EXPECT_EQ(can, VARIANT_FALSE);
  view->Grid().SelectRow(1, true);
  view->Grid().SelectRow(3, true);
  qv::testing::ClickAt(view->DeleteButton().GetHandle(), {5, 5});
  doc.history.CanUndo(&can);
  EXPECT_EQ(can, VARIANT_TRUE);
  EXPECT_TRUE(view->Grid().SelectedRows().empty());
  // The list is built anew from the data, which shows that the comments of rows 1 and 3, "on all"
  // and "high channel", are gone from the data and not just from the table.
  view->OnRebuild();
  EXPECT_EQ(Texts(),
            (std::vector<std::u16string>{u"xabcx", u"second", u"fifth", u"sixth", u"seventh"}));
  // Undo and Redo read the history: its text, enabled only while there is a step.
  vbtest::Enabler undo, redo;
  EXPECT_EQ(view->EnableCommand(VEKIds::CmdUndo, &undo), S_OK);
  EXPECT_EQ(view->EnableCommand(VEKIds::CmdRedo, &redo), S_OK);
  ASSERT_EQ(undo.enables, std::vector<bool>{true});
  CComPtr<IZELString> text;
  doc.history.GetUndoText(&text.p);
  ASSERT_EQ(undo.texts.size(), 1u);
  EXPECT_EQ(undo.texts[0], std::u16string(ZEL::String::FromInterface(text).c_str()));
  EXPECT_EQ(redo.enables, std::vector<bool>{false});
  // While the document permits no change (sampling), Undo keeps its text but is disabled.
  doc.permits = false;
  EXPECT_EQ(view->EnableCommand(VEKIds::CmdUndo, &undo), S_OK);
  // The enabler collects every call. The second entry is the new answer, and the second text shows
  // that the undo text was set again although the command is disabled.
  EXPECT_EQ(undo.enables, (std::vector<bool>{true, false}));
  EXPECT_EQ(undo.texts.size(), 2u);
}

TEST_F(CommentsView_, DocumentEventsChangeTheList) {
  // Comments added are appended as they are.
  ITrevoComment *added = doc.Add("added", 900, 3);
  ITrevoComment *list[1] = {added};
  Actions::CommentsEventRecord record{0, 1, list, 0};
  EXPECT_EQ(Raise(VEKDynamicId<GUID_VEKDocumentSpace, 10>(), &record), 0);
  EXPECT_EQ(view->Grid().Count(), 8);
  EXPECT_EQ(ItemCount(), 8);
  // Removed ones leave the list, even while the data still holds them.
  EXPECT_EQ(Raise(VEKDynamicId<GUID_VEKDocumentSpace, 11>(), &record), 0);
  EXPECT_EQ(view->Grid().Count(), 7);
  // A change of an unnumbered comment does not rebuild; a numbered one does.
  ITrevoComment *plain = doc.Add("plain", 950, 0, CommentFlags::kOrdinary);
  ITrevoComment *plainList[1] = {plain};
  Actions::CommentsEventRecord changed{0, 1, plainList, 0};
  // The data still holds "added", which the list has dropped. A rebuild would bring it back and
  // make the count 8, so 7 proves that none took place.
  Raise(VEKDynamicId<GUID_VEKDocumentSpace, 25>(), &changed);
  EXPECT_EQ(view->Grid().Count(), 7);
  Actions::CommentsEventRecord numbered{0, 1, list, 0};
  Raise(VEKDynamicId<GUID_VEKDocumentSpace, 25>(), &numbered);
  // The same change event with a numbered comment does rebuild, and "added" returns from the data.
  EXPECT_EQ(view->Grid().Count(), 8);
  // The frame's sizing asks for at least 400 by 200.
  int minimum[2] = {0, 0};
  RECT proposed{0, 0, 100, 100};
  SiteNotification::SizingRecord sizing{WMSZ_BOTTOMRIGHT, &proposed, minimum};
  Raise(SiteNotification::Sizing, &sizing);
  EXPECT_EQ(minimum[0], 400);
  EXPECT_EQ(minimum[1], 200);
}

TEST_F(CommentsView_, ASecondViewStartsWithTheLastChannelChoice) {
  ZEL::Bitset one;
  // Bit 1 is the channel shown as "2". The comment on all channels is listed as well, whatever the
  // choice.
  one.SetBit(1, true);
  view->Picker().SetSelection(one);
  view->OnChannelsChanged();
  EXPECT_EQ(Texts(), (std::vector<std::u16string>{u"on all", u"second", u"seventh"}));
  CommentsView *second = MakeView(frame);
  ASSERT_TRUE(second->Create());
  EXPECT_EQ(second->Grid().Count(), 3);
}

TEST_F(CommentsView_, CopyWritesTheSelectedRowsWithTheShownColumns) {
  CommentsViewGrid &g = view->Grid();
  // Selected in reverse, while the copy is expected in row order.
  g.SelectRow(1, true);
  g.SelectRow(0, true);
  const std::u16string date = g.CellText(0, kDateColumn);
  const auto number = [&](int row) {
    const std::string d = std::to_string(NumberOfRow(row));
    return std::u16string(d.begin(), d.end());
  };
  // The first argument asks for times, the second for dates. A comment on all channels is copied
  // as "*" although the table shows "All", and each row ends with a carriage return and line feed.
  EXPECT_EQ(g.CopyText(false, true), u"1\t" + number(0) + u"\t" + date + u"\txabcx\r\n*\t" +
                                         number(1) + u"\t" + date + u"\ton all\r\n");
  EXPECT_EQ(g.CopyText(false, false),
            u"1\t" + number(0) + u"\txabcx\r\n*\t" + number(1) + u"\ton all\r\n");
  // Times as the table shows them, without the unit the table adds.
  const std::u16string withTime = g.CopyText(true, false);
  // The copied line is channel, number, time, text. This finds the second tab, and the time is
  // what stands between it and the third.
  const size_t second = withTime.find(u'\t', withTime.find(u'\t') + 1);
  const std::u16string time =
      withTime.substr(second + 1, withTime.find(u'\t', second + 1) - second - 1);
  EXPECT_FALSE(time.empty());
  // rfind with position 0 tests for a prefix: the cell starts with the copied time and goes on
  // with its unit.
  EXPECT_EQ(g.CellText(0, kTimeColumn).rfind(time, 0), 0u);
  g.ClearSelection();
  EXPECT_EQ(g.CopyText(true, true), u"");
}

// The clipboard's Unicode text, or empty.
std::u16string ClipboardText() {
  std::u16string text;
  // Opens the clipboard itself, so it returns an empty text while another window has it open.
  if (!::OpenClipboard(nullptr)) return text;
  if (HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
    if (const auto *chars = static_cast<const char16_t *>(::GlobalLock(data))) text = chars;
    ::GlobalUnlock(data);
  }
  ::CloseClipboard();
  return text;
}

// A data-object class that records each object it is asked to put on the clipboard, with
// the clipboard's text and whether it was open at that moment.
class RecordingDataObjects final
    : public qv::ImmortalObject<VEKClassObjectIdentity<IVEKDataObjectClass>> {
 public:
  RecordingDataObjects() : RefCounted(nullptr, u"DataObjectBase", VEKClassIds::DataObjectBase) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IVEKDataObjectClass, IVEKClassObject>(this, iid, out);
  }
  STDMETHODIMP CreateInner(IUnknown *, IUnknown **) override { return E_NOTIMPL; }
  STDMETHODIMP SetClipboard(IDataObject *data) override {
    // The members are filled in order: ClipboardText has closed the clipboard again before the
    // last one asks which window has it open, so its own opening is not reported.
    calls.push_back({data, ClipboardText(), ::GetOpenClipboardWindow() != nullptr});
    return S_OK;
  }
  STDMETHODIMP ReleaseClipboard() override { return S_OK; }
  struct Call {
    IDataObject *data;
    std::u16string clipboard;
    bool open;
  };
  std::vector<Call> calls;
};

TEST_F(CommentsView_, CopyFirstTellsTheDataObjectClassToLetGoOfTheClipboard) {
  // Static, because the registry is given its address and the test never takes it back. The object
  // has to outlive the test, and its recorded calls are cleared before use.
  static RecordingDataObjects objects;
  ASSERT_TRUE(SUCCEEDED(VEK::GetClassRegistry()->RegisterClassObject(&objects)));
  // If the lookup returned another object, the copy would call that one and nothing would be
  // recorded here.
  ASSERT_EQ(VEK::GetDataObjectClass(), &objects);
  objects.calls.clear();
  qv::win::ResetClipboard();
  ASSERT_TRUE(::OpenClipboard(nullptr));
  ::EmptyClipboard();
  // The size covers the NUL as well. The block must be movable for the clipboard, and
  // SetClipboardData takes it over, so it is not freed here.
  HGLOBAL before = ::GlobalAlloc(GMEM_MOVEABLE, sizeof(u"before"));
  std::memcpy(::GlobalLock(before), u"before", sizeof(u"before"));
  ::GlobalUnlock(before);
  ::SetClipboardData(CF_UNICODETEXT, before);
  ::CloseClipboard();

  CommentsViewGrid &g = view->Grid();
  g.SelectRow(0, true);
  Script(VEKIds::CopyMsg, nullptr);
  // One call with no object, made before the clipboard was opened and emptied.
  ASSERT_EQ(objects.calls.size(), 1u);
  EXPECT_EQ(objects.calls[0].data, nullptr);
  EXPECT_EQ(objects.calls[0].clipboard, u"before");
  EXPECT_FALSE(objects.calls[0].open);
  // Times and dates are copied only if the view shows them, so the expected text is made with the
  // same two settings.
  EXPECT_EQ(ClipboardText(), g.CopyText(view->ShowsTimes(), view->ShowsDates()));
  qv::win::ResetClipboard();
}

TEST_F(CommentsView_, DeleteKeyDeletesRowsButNotInTheEditor) {
  CommentsViewGrid &g = view->Grid();
  // The key is passed straight to the filter. True means it was used up: the grid asked for the
  // deletion and the list control must not see the key.
  MSG key{g.GetHandle(), WM_KEYDOWN, VK_DELETE, 0, 0, {}};
  EXPECT_TRUE(g.PreProcessMsg(key));
  EXPECT_EQ(target.Ids(), std::vector<DWORD>{kDeleteCommentsMsg});
  g.EditRow(2);
  ASSERT_NE(g.Editor(), nullptr);
  MSG inEditor{g.Editor()->Handle(), WM_KEYDOWN, VK_DELETE, 0, 0, {}};
  // False leaves the key to the edit control, where it deletes a character. The message count
  // stays at 1.
  EXPECT_FALSE(g.PreProcessMsg(inEditor));
  EXPECT_EQ(target.messages.size(), 1u);
}

TEST_F(CommentsView_, TheEditorSendsTheNewTextAndACancelSendsNothing) {
  CommentsViewGrid &g = view->Grid();
  g.EditRow(2);
  ASSERT_NE(g.Editor(), nullptr);
  HWND edit = g.Editor()->Handle();
  ::SetWindowTextW(edit, u"changed");
  ::SendMessageW(edit, WM_KEYDOWN, VK_ESCAPE, 0);
  qv::testing::PumpUntilIdle();
  EXPECT_EQ(g.Editor(), nullptr);
  EXPECT_TRUE(target.messages.empty());
  EXPECT_EQ(g.CellText(2, kCommentColumn), u"second");
  EchoToView();
  g.EditRow(2);
  ASSERT_NE(g.Editor(), nullptr);
  ::SetWindowTextW(g.Editor()->Handle(), u"changed");
  ::SendMessageW(g.Editor()->Handle(), WM_KEYDOWN, VK_RETURN, 0);
  qv::testing::PumpUntilIdle();
  ASSERT_EQ(target.Ids(), std::vector<DWORD>{VEKIds::SetCommentText});
  EXPECT_EQ(FirstValue(target.messages[0]), DWORD(NumberOfRow(2)));
  // The cell changes through the echoed message and not through the editor itself.
  EXPECT_EQ(g.CellText(2, kCommentColumn), u"changed");
  // A number no comment has changes nothing.
  const ZEL::String lost(u"lost");
  const WCHAR *text = lost.c_str();
  // Signature, number and text pointer: 4 + 4 + 8 bytes with 64-bit pointers. The record holds
  // only the address of the text, so lost has to live until the message has been handled.
  BYTE record[16];
  const DWORD signature = 0x74, none = 999;
  std::memcpy(record, &signature, 4);
  std::memcpy(record + 4, &none, 4);
  std::memcpy(record + 8, &text, sizeof text);
  Script(VEKIds::SetCommentText, record);
  EXPECT_EQ(Texts()[2], u"changed");
}

TEST_F(CommentsView_, AnEditKeepsItsCommentWhenTheListShiftsUnderIt) {
  CommentsViewGrid &g = view->Grid();
  // Taken before the list shifts. Once row 0 is removed the edited comment stands in row 1, and
  // the number looked up again from row 2 would be that of "high channel".
  const DWORD second = DWORD(NumberOfRow(2));
  g.EditRow(2);
  ASSERT_NE(g.Editor(), nullptr);
  ITrevoComment *first[1] = {g.CommentAt(0)};
  Actions::CommentsEventRecord removed{0, 1, first, 0};
  Raise(VEKDynamicId<GUID_VEKDocumentSpace, 11>(), &removed);
  ::SetWindowTextW(g.Editor()->Handle(), u"changed");
  ::SendMessageW(g.Editor()->Handle(), WM_KEYDOWN, VK_RETURN, 0);
  qv::testing::PumpUntilIdle();
  ASSERT_EQ(target.Ids(), std::vector<DWORD>{VEKIds::SetCommentText});
  EXPECT_EQ(FirstValue(target.messages[0]), second);
}

TEST_F(CommentsView_, DraggingFromRowFiveUpToRowTwoSelectsRowsTwoToFive) {
  CommentsViewGrid &g = view->Grid();
  HWND list = g.GetHandle();
  // The channel column is used because a click on the comment column opens the editor.
  const POINT from = CellCentre(5, kChannelColumn), to = CellCentre(2, kChannelColumn);
  qv::testing::MouseAt(qv::win::MouseEvent::LeftDown, list, from);
  // A short move comes before the long one, so the drag has begun near row 5 when the pointer
  // reaches row 2.
  qv::testing::MouseAt(qv::win::MouseEvent::Move, list, {from.x, from.y - 8});
  qv::testing::MouseAt(qv::win::MouseEvent::Move, list, to);
  qv::testing::MouseAt(qv::win::MouseEvent::LeftUp, list, to);
  qv::testing::PumpUntilIdle();
  // Both end rows belong to the selection, and the rows are reported in ascending order although
  // the drag went upwards.
  EXPECT_EQ(g.SelectedRows(), (std::vector<int>{2, 3, 4, 5}));
}

TEST_F(CommentsView_, KeysMoveTheSelectionAndDoubleClickOrGoToShowTheComment) {
  CommentsViewGrid &g = view->Grid();
  HWND list = g.GetHandle();
  qv::testing::ClickAt(list, CellCentre(0, kChannelColumn));
  EXPECT_EQ(g.SelectedRows(), std::vector<int>{0});
  ::SetFocus(list);
  qv::testing::PressKey(VK_DOWN);
  qv::testing::PressKey(VK_DOWN);
  EXPECT_EQ(g.SelectedRows(), std::vector<int>{2});
  qv::testing::PressKey(VK_NEXT);
  ASSERT_EQ(g.SelectedRows().size(), 1u);
  // How far a page goes depends on the height of the list, so only a move beyond row 2 is
  // required.
  EXPECT_GT(g.SelectedRows()[0], 2);
  target.messages.clear();
  qv::testing::ClickAt(view->GoToButton().GetHandle(), {5, 5});
  ASSERT_EQ(target.Ids(), std::vector<DWORD>{kShowCommentMsg});
  EXPECT_EQ(FirstValue(target.messages[0]), DWORD(NumberOfRow(g.SelectedRows()[0])));
  target.messages.clear();
  const POINT row3 = CellCentre(3, kNumberColumn);
  // Two presses and releases at the same point make the double click. The number column is chosen
  // since a click there does not edit.
  qv::testing::MouseAt(qv::win::MouseEvent::LeftDown, list, row3);
  qv::testing::MouseAt(qv::win::MouseEvent::LeftUp, list, row3);
  qv::testing::MouseAt(qv::win::MouseEvent::LeftDown, list, row3);
  qv::testing::MouseAt(qv::win::MouseEvent::LeftUp, list, row3);
  qv::testing::PumpUntilIdle();
  ASSERT_FALSE(target.messages.empty());
  // Only the last message is checked, as the first click may send something of its own.
  EXPECT_EQ(target.Ids().back(), kShowCommentMsg);
  EXPECT_EQ(FirstValue(target.messages.back()), DWORD(NumberOfRow(3)));
  // A click on a comment cell opens the editor there.
  qv::testing::ClickAt(list, CellCentre(4, kCommentColumn));
  ASSERT_NE(g.Editor(), nullptr);
  EXPECT_EQ(g.EditRowIndex(), 4);
}

TEST_F(CommentsView_, PrintAndPreviewRunTheListedChannelsWhileThereIsAPrinterAndARow) {
  vbtest::Printer printer;
  vbtest::App application;
  std::vector<std::pair<std::u16string, bool>> runs;
  // Takes the place of the real print run and notes the title and whether it was a preview.
  view->printHook = [&](CommentsViewPrintout &printout, bool preview) {
    runs.emplace_back(printout.GetTitle(), preview);
  };
  view->OnPrint();
  EXPECT_TRUE(runs.empty());  // no printer
  application.printer = &printer;
  // The view finds the printer through its document's application. Until this line there is none,
  // so the first OnPrint had to do nothing.
  vbDoc.app = &application;
  EXPECT_TRUE(view->CanPrint());
  view->OnPrint();
  view->OnCommand(VEKIds::CmdPrintPreview);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_FALSE(runs[0].second);
  EXPECT_TRUE(runs[1].second);
  ScriptText(kSetFilterTextMsg, u"no such text");
  EXPECT_FALSE(view->CanPrint());  // no row
  view->OnPrint();
  EXPECT_EQ(runs.size(), 2u);
  // The application and the printer are locals of this test, but the document lives on until the
  // fixture is torn down and must not keep a pointer to them.
  vbDoc.app = nullptr;
}

TEST_F(CommentsView_, TheClassObjectMakesCommentsViewsNamedComments) {
  const auto viewClass = MakeCommentsViewClass(&app);
  DWORD id = 0;
  ASSERT_EQ(viewClass->GetClassId(&id), S_OK);
  // Only the low word is compared; it holds the number of this class.
  EXPECT_EQ(id & 0xFFFF, 5u);
  CComBSTR name;
  ASSERT_EQ(viewClass->GetInternalName(&name), S_OK);
  EXPECT_EQ(std::u16string(name.m_str), u"Comments View");
  // The internal name and the name shown to the user differ: "Comments View" here, "Comments"
  // below.
  CComPtr<IZELString> shown;
  ASSERT_EQ(viewClass->GetName(&shown.p), S_OK);
  EXPECT_EQ(std::u16string(ZEL::String::FromInterface(shown).c_str()), u"Comments");
  DWORD flags = 0;
  viewClass->GetFlags(&flags);
  EXPECT_EQ(flags, 1u);
}

TEST_F(CommentsView_, ShowsTimesDatesAFilterAndAnOpenEditor) {
  ScriptBool(kShowDatesMsg, true);
  // Leaves three rows, "second", "high channel" and "seventh", so the editor opened on row 1 holds
  // "high channel".
  ScriptText(kSetFilterTextMsg, u"e");
  view->Grid().EditRow(1);
  // Pending messages, paints among them, are handled before the surface is compared. An empty
  // result means that it matches the reference.
  qv::testing::PumpUntilIdle();
  EXPECT_EQ(
      qv::testing::CompareSurfaceWithReference(
          view->GetHandle(), std::string(QV_VIEWS_comments_DATA) + "/view.png", "qv-comments-view"),
      "");
}

}  // namespace

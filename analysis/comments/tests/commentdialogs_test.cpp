// The Add Comment dialog over a fake document (its channel list, its places, the messages
// Add sends, the show-comment message on every addition) and the comment edit dialog (the
// error mark, OK refused on an empty text, Cancel), driven by clicks and keys; and both
// dialogs against reference images at 96 and 144 dpi. QV_UPDATE_REFERENCES=1 writes the
// references instead (check them by eye).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "analysis/comments/addcommentdlg.h"
#include "analysis/comments/commenteditdlg.h"
#include "analysis/comments/showcomment2msg.h"
#include "analysis/selection/selectionshim.h"
#include "controls/ui/settingswarning.h"
#include "data/comments/comment.h"
#include "framework/testing/messaging_fixtures.h"
#include "framework/vekids.h"
#include "messages/testing/autodoc_stub.h"
#include "messages/testing/selection_fixtures.h"
#include "platform/testing/win_testing.h"
#include "platform/win/geometry.h"
#include "platform/win/win.h"

namespace {

using qv::testing::PressKey;
using qv::testing::PumpUntilIdle;

class Keeper : public MessageHandler {
 public:
  STDMETHODIMP_(int) HandleMessage(IMessage *message) override {
    kept.emplace_back(message);
    return 1;
  }
  std::vector<CComPtr<IMessage>> kept;
};

// Holds an object made with its one reference (the selection fixture's count starts at 1).
template <class T>
CComPtr<T> Made(T *made) {
  CComPtr<T> held;
  held.Attach(made);
  return held;
}

// A document of four channels titled "Ch0".."Ch3", with a selection seen through the shim,
// a handler that keeps what it is sent and a subject for its events.
class FakeDoc final : public acttest::AutoDocStub {
 public:
  FakeDoc() : shim(new Trevo::SelectionShim(selection)) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IAutoTrevoDoc)
      *out = static_cast<IAutoTrevoDoc *>(this);
    else if (iid == IID_IMessageHandler)
      return keeper->QueryInterface(iid, out);
    else if (iid == IID_ISubject)
      *out = static_cast<ISubject *>(&subject);
    return *out ? S_OK : E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetNumDataChannels(LONG *count) override {
    *count = 4;
    return S_OK;
  }
  STDMETHODIMP QueryChannelTitle(LONG channel, IZELString **title) override {
    const std::u16string t = u"Ch" + std::u16string(1, char16_t(u'0' + channel));
    ZEL::String s(t.c_str());
    *title = s.AsInterface();
    (*title)->AddRef();
    return S_OK;
  }
  STDMETHODIMP GetSelectionShim(IUnknown **out) override {
    *out = shim;
    shim->AddRef();
    return S_OK;
  }
  // Channels selected over ticks 10 to 20 of record 0 in the data space given.
  void Select(const std::vector<LONG> &channels, DWORD space = VEKIds::DataSpaceRecords) {
    selection->Reset();
    const TickPosition a{10, 0}, b{20, 0};
    const DataSpaceId id{space, 0, 0};
    selection->SetDataSpaceAndRange(&id, &a, &b);
    for (LONG c : channels) selection->MarkChannelSelected(c, VARIANT_TRUE);
  }
  void Raise(DWORD id, void *args) { subject.Notify(id, args); }
  bool HasPosition() {
    VARIANT_BOOL has = VARIANT_FALSE;
    return SUCCEEDED(selection->HasPosition(&has)) && has;
  }

  CComPtr<Keeper> keeper = fwtest::New<Keeper>();
  CComPtr<seltest::Selection> selection = Made(new seltest::Selection());
  CComPtr<IAutoTrevoSelection> shim;
  fwtest::Subject subject;
};

// What Add sent: id, type word and the values after it.
struct Sent {
  DWORD id = 0, types = 0;
  LONG channel = 0;
  std::u16string text;
  DWORD record = 0, offset = 0, aspect = 0, index = 0;
};
Sent Read(IMessage *m) {
  Sent s;
  m->GetId(&s.id);
  const void *data = nullptr;
  m->GetData(&data);
  const auto *b = static_cast<const BYTE *>(data);
  if (!b) return s;
  std::memcpy(&s.types, b, 4);
  std::memcpy(&s.channel, b + 4, 4);
  const char16_t *text = nullptr;
  std::memcpy(&text, b + 8, 8);  // the text's pointer follows unpadded
  s.text = text ? text : u"";
  if (s.types == 0x241172) {
    std::memcpy(&s.record, b + 16, 4);
    std::memcpy(&s.offset, b + 20, 4);
    std::memcpy(&s.aspect, b + 24, 4);
    std::memcpy(&s.index, b + 28, 4);
  }
  return s;
}

bool Enabled(HWND d, int id) { return ::IsWindowEnabled(::GetDlgItem(d, id)) != FALSE; }
bool Checked(HWND d, int id) { return ::IsDlgButtonChecked(d, id) == BST_CHECKED; }
int ListIndex(HWND d) { return int(::SendDlgItemMessageW(d, 102, CB_GETCURSEL, 0, 0)); }
std::u16string ItemText(HWND d, int id) {
  char16_t buffer[300] = {};
  ::GetDlgItemTextW(d, id, buffer, 300);
  return buffer;
}
void Click(HWND d, int id) {
  HWND item = ::GetDlgItem(d, id);
  RECT r{};
  ::GetClientRect(item, &r);
  qv::testing::ClickAt(item, POINT{r.right / 2, r.bottom / 2});
}
// Picks the list entry by keys, as a user does: focus, Home, then Down index times.
void PickChannel(HWND d, int index) {
  ::SetFocus(::GetDlgItem(d, 102));
  PressKey(VK_HOME);
  for (int i = 0; i < index; ++i) PressKey(VK_DOWN);
}

class AddCommentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fwtest::EnsureFramework();
    static const bool registered = SUCCEEDED(VEK::RegisterClassObjects());
    EXPECT_TRUE(registered);
  }
  void TearDown() override {
    delete dialog;
    qv::testing::ResetWindowSystem();
  }
  // Opened as the document opens it: flag 4 with a cursor record, flag 2 when the
  // selection itself has a position.
  HWND Open(LONG channel = -1, DWORD record = 0x7FFFFFFF, DWORD offset = 0) {
    dialog = new AddCommentDlg(&doc, channel, {}, {offset, record}, nullptr);
    dialog->SetOwnerLink(&dialog);
    if (record != 0x7FFFFFFF) dialog->SetFlags(AddCommentDlg::kHasCursor);
    if (doc.HasPosition()) dialog->SetFlags(AddCommentDlg::kSelectionHasPosition);
    EXPECT_TRUE(dialog->Create());
    dialog->ShowWindow(SW_SHOW);
    PumpUntilIdle();
    return dialog->GetHandle();
  }
  std::vector<Sent> SentMessages() {
    std::vector<Sent> out;
    for (auto &m : doc.keeper->kept) out.push_back(Read(m));
    return out;
  }

  FakeDoc doc;
  AddCommentDlg *dialog = nullptr;
};

TEST_F(AddCommentTest, OpeningProposesTheChannelAndThePlace) {
  struct Case {
    const char *what;
    std::vector<LONG> selected;
    DWORD space;
    LONG cursorChannel;
    DWORD record;
    int index;
    int checked;  // 103, 104 or 105
    bool atSelection, atCursor;
  } cases[] = {
      {"nothing", {}, VEKIds::DataSpaceRecords, -1, 0x7FFFFFFF, 0, 104, false, false},
      {"cursor on channel 2", {}, VEKIds::DataSpaceRecords, 2, 5, 3, 105, false, true},
      {"channels 1 and 4", {1, 3}, VEKIds::DataSpaceRecords, -1, 0x7FFFFFFF, 0, 103, true, false},
      {"channel 1 alone", {1}, VEKIds::DataSpaceRecords, -1, 0x7FFFFFFF, 2, 103, true, false},
      // The shim hides page data: channel 0's entry, and the selection's own position
      // still offers "at selection".
      {"page data", {2}, VEKIds::DataSpacePages, -1, 0x7FFFFFFF, 1, 103, true, false},
  };
  for (const Case &c : cases) {
    doc.Select(c.selected, c.space);
    if (c.selected.empty()) doc.selection->Reset();
    HWND d = Open(c.cursorChannel, c.record);
    EXPECT_EQ(ItemText(d, 101), u"New Comment") << c.what;
    EXPECT_EQ(ListIndex(d), c.index) << c.what;
    EXPECT_TRUE(Checked(d, c.checked)) << c.what;
    EXPECT_EQ(Enabled(d, 103), c.atSelection) << c.what;
    EXPECT_TRUE(Enabled(d, 104)) << c.what;
    EXPECT_EQ(Enabled(d, 105), c.atCursor) << c.what;
    delete dialog;
    EXPECT_EQ(dialog, nullptr) << "the owner link is cleared";
    EXPECT_FALSE(::IsWindow(d)) << c.what;
  }
}

TEST_F(AddCommentTest, AddSendsThePlacesMessageAndCloses) {
  // At the cursor: the position record, unpadded, with the data aspect.
  HWND d = Open(2, 7, 300);
  Click(d, 106);
  ASSERT_EQ(SentMessages().size(), 1u);
  Sent s = SentMessages()[0];
  EXPECT_EQ(s.id, VEKIds::Channel_19());
  EXPECT_EQ(s.types, 0x241172u);
  EXPECT_EQ(s.channel, 2);
  EXPECT_EQ(s.text, u"New Comment");
  EXPECT_EQ(s.record, 7u);
  EXPECT_EQ(s.offset, 300u);
  EXPECT_EQ(s.aspect, VEKIds::DataSpaceRecords);
  EXPECT_EQ(s.index, 0u);
  EXPECT_FALSE(::IsWindow(d)) << "Add closes the dialog";
  delete dialog;  // condemned without an application: the test deletes it
  // At the selection of channels 1 and 3: all channels, the typed text.
  doc.keeper->kept.clear();
  doc.Select({1, 3});
  d = Open();
  ::SetFocus(::GetDlgItem(d, 101));
  ::SendDlgItemMessageW(d, 101, EM_SETSEL, 0, -1);
  PressKey(VK_DELETE);
  for (char ch : std::string("HR UP")) PressKey(ch == ' ' ? VK_SPACE : ch);
  Click(d, 106);
  ASSERT_EQ(SentMessages().size(), 1u);
  s = SentMessages()[0];
  EXPECT_EQ(s.id, VEKIds::AddCommentAtInsertionPoint);
  EXPECT_EQ(s.types, 0x72u);
  EXPECT_EQ(s.channel, -1);
  EXPECT_EQ(s.text.size(), 5u);
  delete dialog;
  // At the end, with channel 3 picked and an empty text.
  doc.keeper->kept.clear();
  doc.selection->Reset();
  d = Open();
  PickChannel(d, 4);
  ::SetDlgItemTextW(d, 101, u"");
  Click(d, 106);
  ASSERT_EQ(SentMessages().size(), 1u);
  s = SentMessages()[0];
  EXPECT_EQ(s.id, VEKIds::AddCommentAtEnd);
  EXPECT_EQ(s.channel, 3);
  EXPECT_EQ(s.text, u"");
}

TEST_F(AddCommentTest, CancelAndTheCloseBoxSendNothing) {
  HWND d = Open();
  Click(d, 8);
  EXPECT_FALSE(::IsWindow(d));
  delete dialog;
  d = Open();
  ::SendMessageW(d, WM_CLOSE, 0, 0);
  PumpUntilIdle();
  EXPECT_FALSE(::IsWindow(d));
  EXPECT_TRUE(doc.keeper->kept.empty());
}

TEST_F(AddCommentTest, ClosesWhenTheDocumentCloses) {
  HWND d = Open();
  doc.Raise(VEKIds::FrameworkDocumentEvent8, nullptr);
  EXPECT_FALSE(::IsWindow(d));
  doc.Raise(VEKIds::Document_0(), nullptr);  // no longer heard
  EXPECT_TRUE(doc.keeper->kept.empty());
}

TEST_F(AddCommentTest, FollowsTheSelectionUntilAChannelIsPicked) {
  HWND d = Open(2, 5);  // a cursor position
  doc.Select({1});
  doc.Raise(VEKIds::Document_0(), nullptr);
  EXPECT_EQ(ListIndex(d), 2);
  EXPECT_TRUE(Checked(d, 103));
  EXPECT_FALSE(Enabled(d, 105)) << "the cursor option is gone";
  doc.selection->Reset();
  doc.Raise(VEKIds::Document_0(), nullptr);
  EXPECT_EQ(ListIndex(d), 0);
  EXPECT_TRUE(Checked(d, 104));
  EXPECT_FALSE(Enabled(d, 103));
  EXPECT_FALSE(Enabled(d, 105)) << "the cursor option does not come back";
  // A pick holds the channel and the place; the buttons still follow.
  PickChannel(d, 3);
  doc.Select({1});
  doc.Raise(VEKIds::Document_0(), nullptr);
  EXPECT_EQ(ListIndex(d), 3);
  EXPECT_TRUE(Checked(d, 104));
  EXPECT_FALSE(Enabled(d, 103)) << "the flags are left with the pick";
}

TEST_F(AddCommentTest, EveryAdditionAsksTheViewsToShowTheFirstComment) {
  Open();
  CComPtr<ITrevoComment> comment(static_cast<ITrevoCommentEx *>(
      new ZELTrevoComment(ZEL::String(u"added elsewhere"), 1, 0, 0, CommentFlags::kOrdinary)));
  ITrevoComment *list[1] = {comment};
  ULONG_PTR none[3] = {0, reinterpret_cast<ULONG_PTR>(list), 0};
  doc.Raise(VEKIds::Document_10(), none);
  ITrevoComment *nulls[1] = {nullptr};
  ULONG_PTR empty[3] = {1, reinterpret_cast<ULONG_PTR>(nulls), 0};
  doc.Raise(VEKIds::Document_10(), empty);
  EXPECT_TRUE(doc.keeper->kept.empty());
  ULONG_PTR one[3] = {1, reinterpret_cast<ULONG_PTR>(list), 0};
  doc.Raise(VEKIds::Document_10(), one);
  ASSERT_EQ(doc.keeper->kept.size(), 1u);
  IMessage *m = doc.keeper->kept[0];
  DWORD id = 0, flags = 0, showFlags = 0;
  m->GetId(&id);
  m->GetFlags(&flags);
  EXPECT_EQ(id, kShowComment2MsgId);
  EXPECT_EQ(flags, 1u);
  EXPECT_EQ(m->Save(nullptr), E_NOTIMPL);
  CComPtr<IShowComment2Message> show;
  ASSERT_EQ(m->QueryInterface(IID_IShowComment2Message, reinterpret_cast<void **>(&show.p)),
            S_OK);
  show->GetShowFlags(&showFlags);
  EXPECT_EQ(showFlags, 0x60000000u);
  // The kept message keeps its comment alive after everyone else let it go.
  ITrevoComment *raw = comment;
  comment.Release();
  CComPtr<ITrevoComment> back;
  ASSERT_EQ(show->GetComment(&back.p), S_OK);
  EXPECT_EQ(back.p, raw);
  CComPtr<IZELString> text;
  back->GetComment(nullptr, nullptr, nullptr, &text.p);
  EXPECT_EQ(ZEL::String::FromInterface(text).ToStdWString(), u"added elsewhere");
  CComPtr<IMessage> copy;
  ASSERT_EQ(m->Clone(&copy.p), S_OK);
  VARIANT_BOOL same = VARIANT_FALSE;
  m->SetSender(this);
  copy->IsSender(this, &same);
  EXPECT_EQ(same, VARIANT_FALSE) << "the copy was made before the sender was set";
}

// ---- The comment edit dialog ------------------------------------------------------------

// Closes the invalid-settings warning when it comes up, counting it.
int g_warnings = 0;
HWND g_editDialog = nullptr;
void CloseWarning(HWND, UINT, UINT_PTR timer, DWORD) {
  if (HWND w = ::GetActiveWindow(); w && w != g_editDialog) {
    ++g_warnings;
    ::KillTimer(nullptr, timer);
    ::PostMessageW(w, WM_COMMAND, IDOK, 0);
  }
}

class CommentEditTest : public ::testing::Test {
 protected:
  void SetUp() override { fwtest::EnsureFramework(); }
  void TearDown() override { qv::testing::ResetWindowSystem(); }
};

TEST_F(CommentEditTest, MarksAnEmptyTextAndRefusesOkUntilItHasOne) {
  ZEL::String text(u"Stimulus");
  CommentEdit::CommentEditDlg dialog(nullptr, &text);
  ASSERT_TRUE(dialog.Create());
  dialog.ShowWindow(SW_SHOW);
  PumpUntilIdle();
  HWND d = dialog.GetHandle();
  EXPECT_EQ(ItemText(d, 1005), u"Stimulus");
  EXPECT_EQ(::GetFocus(), ::GetDlgItem(d, 1005));
  EXPECT_FALSE(dialog.ErrorMark()->GetIcon()->IsShown());
  ::SendDlgItemMessageW(d, 1005, EM_SETSEL, 0, -1);
  PressKey(VK_DELETE);
  EXPECT_TRUE(dialog.ErrorMark()->GetIcon()->IsShown()) << "marked at once";
  EXPECT_EQ(dialog.ErrorMark()->GetIcon()->title, ZEL::String(u"The Comment cannot be empty."));
  EXPECT_EQ(dialog.ErrorMark()->GetIcon()->text, ZEL::String(u"Provide new text for the Comment."));
  EXPECT_EQ(text.Length(), 0u) << "the caller's text follows the edit";
  // OK refused: the warning, and the dialog stays.
  g_warnings = 0;
  g_editDialog = d;
  ::SetTimer(nullptr, 0, 10, &CloseWarning);
  Click(d, IDOK);
  EXPECT_EQ(g_warnings, 1);
  EXPECT_TRUE(::IsWindow(d));
  EXPECT_EQ(::GetFocus(), ::GetDlgItem(d, 1005));
  PressKey('X');
  EXPECT_FALSE(dialog.ErrorMark()->GetIcon()->IsShown()) << "one character clears the mark";
  Click(d, IDOK);
  EXPECT_FALSE(::IsWindow(d));
  EXPECT_EQ(text.ToStdWString(), u"x");
}

TEST_F(CommentEditTest, RunGivesTheNewTextOnOkAndKeepsTheOldOnCancel) {
  struct Case {
    int button;
    bool ok;
    const char16_t *after;
  } cases[] = {{IDOK, true, u"az"}, {IDCANCEL, false, u"a"}};
  for (const Case &c : cases) {
    ZEL::String text(u"a");
    static int button;
    button = c.button;
    // Typed into the running dialog: End, Z, then a click on the closing button.
    ::SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR timer, DWORD) {
      ::KillTimer(nullptr, timer);
      PressKey(VK_END);
      PressKey('Z');
      Click(::GetActiveWindow(), button);
    });
    EXPECT_EQ(CommentEdit::RunCommentEdit(nullptr, text), c.ok);
    EXPECT_EQ(text.ToStdWString(), c.after);
  }
}

// ---- How they look -----------------------------------------------------------------------

void UseMonitor(UINT dpi) {
  ::SetProcessDpiAwareness(PROCESS_PER_MONITOR_DPI_AWARE);  // as the program starts
  const qv::win::MonitorConfig monitor{RECT{0, 0, 1000, 800}, RECT{0, 0, 1000, 760}, dpi};
  qv::win::SetMonitors(&monitor, 1);
}

std::string Look(HWND d, const std::string &name) {
  ::RedrawWindow(d, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  PumpUntilIdle();
  return qv::testing::CompareSurfaceWithReference(
      d, std::string(QV_ANALYSIS_comments_DATA) + "/" + name + ".png", "qv-comments-" + name);
}

TEST_F(AddCommentTest, LooksAsReferencedAt96And144Dpi) {
  for (UINT dpi : {96u, 144u}) {
    UseMonitor(dpi);
    doc.Select({1});
    EXPECT_EQ(Look(Open(), "addcomment" + std::to_string(dpi)), "");
    delete dialog;
  }
  qv::win::ResetMonitors();
}

TEST_F(CommentEditTest, LooksAsReferencedWithItsErrorMarkAt96And144Dpi) {
  for (UINT dpi : {96u, 144u}) {
    UseMonitor(dpi);
    ZEL::String text(u"Stimulus");
    CommentEdit::CommentEditDlg dialog(nullptr, &text);
    ASSERT_TRUE(dialog.Create());
    dialog.ShowWindow(SW_SHOW);
    PumpUntilIdle();
    HWND d = dialog.GetHandle();
    ::SendDlgItemMessageW(d, 1005, EM_SETSEL, 0, -1);
    PressKey(VK_DELETE);
    EXPECT_EQ(Look(d, "editcomment" + std::to_string(dpi)), "");
    dialog.Destroy();
  }
  qv::win::ResetMonitors();
}

}  // namespace

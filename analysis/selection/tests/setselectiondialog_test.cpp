// The Set Selection dialog over a document of two channels and two records: opening on a
// selection without a position, the document going while the dialog is open, its messages,
// Locked, Active point, the channel picker and the tab order by real input, and its pictures.
#include "analysis/selection/setselectiondialog.h"

#include <gtest/gtest.h>

#include <vector>

#include "analysis/selection/selection_res.h"
#include "analysis/selection/tests/selection_fixtures.h"
#include "controls/edits/channellist.h"
#include "controls/edits/channelpicker.h"
#include "controls/ui/helpbutton.h"
#include "framework/testing/messaging_fixtures.h"
#include "framework/vekids.h"
#include "messages/selection/selectionmessage.h"
#include "platform/testing/win_testing.h"
#include "platform/win/geometry.h"
#include "platform/win/input.h"
#include "platform/win/window.h"

namespace {

using namespace SetSelection;

// Takes every message by answering 1 and keeps a reference to it, so a test can read it after the
// sender has let go. The list is in the order of arrival, which LastSent and Sent rely on.
class Keeper : public MessageHandler {
 public:
  STDMETHODIMP_(int) HandleMessage(IMessage *message) override {
    kept.emplace_back(message);
    return 1;
  }
  std::vector<CComPtr<IMessage>> kept;
};

// A document of two channels over the fixtures' two records, with a time display word and a
// selection.
class Document final : public acttest::AutoDocStub {
 public:
  // The destructor releases the records' reference, while Attach takes over the one Create
  // returned without adding another. Plain assignment would add a second reference that nothing
  // gives back.
  Document() : records(seltest::TwoRecords()) { selection.Attach(SelectionMessage2::Create(0x20)); }
  ~Document() { records->Release(); }
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<IAutoTrevoDoc>(this, iid, out);
  }
  // Fixed counts: the document is a member of the test fixture and ends with it, so references
  // must never delete it.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetRecordDataOfKind(DWORD, const DataKindRecord *kind,
                                   IRecordData **data) override {
    // Only the records' space has data. The reference added below belongs to the caller, as usual
    // for a COM out argument.
    if (kind->id != VEKIds::DataSpaceRecords) return E_FAIL;
    records->AddRef();
    *data = records;
    return S_OK;
  }
  IRecordData *Records() const { return records; }
  STDMETHODIMP GetSelection(IAutoTrevoSelection **out) override {
    // A test empties the selection to act out a document whose parts are gone; from then on this
    // call fails.
    if (!selection) return E_FAIL;
    *out = selection;
    selection.p->AddRef();
    return S_OK;
  }
  STDMETHODIMP GetNumDataChannels(LONG *count) override {
    *count = 2;
    return S_OK;
  }
  STDMETHODIMP GetTimeFormat(LONG *format) override {
    *format = LONG(timeFormat);
    // The word may have its top bit set, as in 0x80000003. As a LONG that is negative, but the
    // bits reach the dialog unchanged.
    return S_OK;
  }
  STDMETHODIMP GetRecordData(IRecordData **data) override {
    *data = Records();
    (*data)->AddRef();
    return S_OK;
  }
  ZELData::TrevoMemData *records;
  CComPtr<IAutoTrevoSelection> selection;
  // The tests use 1 for the start of the file, 2 for the start of the block and 3 for the time of
  // day; the top bit, 0x80000000, asks for seconds.
  DWORD timeFormat = 1;  // from the start of the file, as h:mm:ss
};

class SetSelectionDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { fwtest::EnsureFramework(); }
  void TearDown() override { qv::testing::ResetWindowSystem(); }
  // Makes the dialog, shows it and waits until it is idle. The caller owns the result and ends it
  // with Destroy and then delete. The links point into the fixture, so this has to happen before
  // the test returns.
  SetSelectionDialogImp *Open(IMessageHandler *parentHandler = nullptr) {
    DialogLinks links;
    links.document = &document;
    links.parentHandler = parentHandler;
    links.target = handler.p;
    links.settings = &settings;
    links.title = [] { return std::u16string(u"Trace.qvd"); };
    links.released = [this] { ++released; };
    auto *d = new SetSelectionDialogImp(nullptr, links);
    // EXPECT and not ASSERT, because ASSERT returns without a value and can't be used in a
    // function that returns a pointer.
    EXPECT_TRUE(d->Create());
    ::ShowWindow(d->GetHandle(), SW_SHOW);
    ::SetForegroundWindow(d->GetHandle());
    // Lets the messages that showing and activating leave in the queue run first, so that tests
    // see a settled dialog.
    qv::testing::PumpUntilIdle();
    return d;
  }
  // The result carries a reference that Detach gives up, so the caller must Attach it. It is null
  // when the message is not a selection, and at() throws when there is no such message.
  IAutoTrevoSelection *Sent(size_t i) {
    CComQIPtr<IAutoTrevoSelection> s(handler->kept.at(i));
    return s.Detach();
  }

  // The centre of a control of the dialog, in its client coordinates.
  static POINT Centre(HWND control) {
    RECT r{};
    ::GetWindowRect(control, &r);
    // Worked out in screen coordinates first: a borderless control from 100 to 180 on the screen
    // has its middle at 140, which ScreenToClient turns into 40.
    POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ::ScreenToClient(control, &p);
    return p;
  }
  static void Click(HWND control) { qv::testing::ClickAt(control, Centre(control)); }
  // The messages kept with the id, as their value records {signature, value}.
  std::vector<std::pair<DWORD, DWORD>> Values(DWORD id) {
    std::vector<std::pair<DWORD, DWORD>> out;
    for (IMessage *m : handler->kept) {
      DWORD got = 0;
      const void *data = nullptr;
      m->GetId(&got);
      // The order matters: the id is checked first, and the data pointer is looked at only once
      // GetData has succeeded. The two words read below rest on the id being one whose data is
      // such a record.
      if (got != id || FAILED(m->GetData(&data)) || !data) continue;
      const DWORD *words = static_cast<const DWORD *>(data);
      out.emplace_back(words[0], words[1]);
    }
    return out;
  }
  // Plays a message arriving from outside by handing it to the dialog's proxy handler. The result
  // is the handler's own, 1 for taken and 0 for left to others, or -1 when no message could be
  // made or there is no proxy.
  static int Deliver(SetSelectionDialogImp *d, DWORD id, DWORD signature, DWORD value) {
    const DWORD record[2] = {signature, value};
    CComPtr<IMessage> m;
    IVEKMessageMaker *maker = VEKMessageMaker::Get();
    if (!maker || FAILED(maker->MakeMessage(id, 0, 0, nullptr, record, &m.p)) || !m) return -1;
    IMessageHandler *proxy = static_cast<zeltest::PersistantWnd *>(d)->ProxyHandler();
    return proxy ? proxy->HandleMessage(m) : -1;
  }
  // The selections sent, as (start offset, end offset, channels selected of two).
  struct Sent3 {
    LONG start, end;
    bool first, second;
  };
  Sent3 LastSent() {
    // Goes from the newest message back. The index is unsigned, so it is tested before it is
    // lowered: three messages give 2, 1 and 0, and an empty list gives no round at all.
    for (size_t i = handler->kept.size(); i-- > 0;) {
      CComQIPtr<IAutoTrevoSelection> s(handler->kept[i]);
      // Mode and seconds messages are kept in the same list; they are no selections and are passed
      // over.
      if (!s) continue;
      TickPosition a{}, b{};
      s->GetRange(&a, &b);
      VARIANT_BOOL c0 = VARIANT_FALSE, c1 = VARIANT_FALSE;
      s->IsChannelSelected(0, &c0);
      s->IsChannelSelected(1, &c1);
      return {a.offset, b.offset, c0 != VARIANT_FALSE, c1 != VARIANT_FALSE};
    }
    // Offsets of -1 mean that no selection was sent, which keeps this case apart from a real one
    // at offset 0.
    return {-1, -1, false, false};
  }

  Document document;
  CComPtr<Keeper> handler{new Keeper};
  // Shared by the dialogs a test opens one after another. Tests that loop put a new Settings here
  // after each round, so that one case doesn't carry over to the next.
  Settings settings;
  int released = 0;
};

TEST_F(SetSelectionDialogTest, OpeningWithoutAPositionSendsEveryChannelOverTheFirstTick) {
  SetSelectionDialogImp *d = Open();
  // Exactly one message: opening sends the selection once.
  ASSERT_EQ(handler->kept.size(), 1u);
  CComPtr<IAutoTrevoSelection> sent;
  sent.Attach(Sent(0));
  ASSERT_TRUE(sent);
  TickPosition start, end;
  ASSERT_EQ(sent->GetRange(&start, &end), S_OK);
  EXPECT_EQ(start.block, 0);
  EXPECT_EQ(start.offset, 0);
  EXPECT_EQ(end.block, 0);
  EXPECT_EQ(end.offset, 1);
  for (LONG c : {0, 1}) {
    VARIANT_BOOL selected = VARIANT_FALSE;
    sent->IsChannelSelected(c, &selected);
    EXPECT_TRUE(selected) << c;
  }
  WCHAR caption[64] = {};
  ::GetWindowTextW(d->GetHandle(), caption, 64);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(caption)),
            u"Set Selection - Trace.qvd");
  ASSERT_TRUE(d->View());
  EXPECT_EQ(d->View()->GetMode(), ZELTimeGUI::FromStartOfFile);
  COMBOBOXINFO info{};
  // GetComboBoxInfo fails unless the size is filled in first. The text is then read from hwndItem,
  // the combo's edit part.
  info.cbSize = sizeof info;
  ::GetComboBoxInfo(d->Picker()->GetHandle(), &info);
  WCHAR shown[32] = {};
  ::GetWindowTextW(info.hwndItem, shown, 32);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(shown)), u"All");
  d->Destroy();
  EXPECT_EQ(released, 1);
  delete d;
}

TEST_F(SetSelectionDialogTest, ModesComeFromTheTimeDisplayWord) {
  const struct {
    DWORD word;
    ZELTimeGUI::Mode mode;
    bool seconds;
  } cases[] = {{1, ZELTimeGUI::FromStartOfFile, false},
               {2, ZELTimeGUI::FromStartOfBlock, false},
               {0x80000003, ZELTimeGUI::TimeOfDay, true}};
  for (const auto &c : cases) {
    document.timeFormat = c.word;
    SetSelectionDialogImp *d = Open();
    ASSERT_TRUE(d->View()) << c.word;
    EXPECT_EQ(d->View()->GetMode(), c.mode) << c.word;
    EXPECT_EQ(d->View()->Seconds(), c.seconds) << c.word;
    d->Destroy();
    delete d;
    settings = Settings();
  }
}

TEST_F(SetSelectionDialogTest, TheDocumentGoingWhileOpenLeavesADialogThatOnlyWaits) {
  SetSelectionDialogImp *d = Open();
  const size_t before = handler->kept.size();
  EXPECT_EQ(d->OnDocumentEvent(VEKIds::FrameworkDocumentEvent8), S_OK);
  EXPECT_FALSE(d->IsAlive());
  EXPECT_EQ(d->View(), nullptr) << "the time view goes with the document";
  // From here GetSelection fails, so the events and timers that follow would show up a dialog that
  // still counts on its document.
  document.selection.Release();  // the document's parts are gone
  EXPECT_EQ(d->OnDocumentEvent(VEKIds::Document_0()), S_OK);
  EXPECT_EQ(d->OnDocumentEvent(VEKIds::Document_4()), S_OK);
  ::SendMessageW(d->GetHandle(), WM_TIMER, SetSelectionDialogImp::kSendTimer, 0);
  ::SendMessageW(d->GetHandle(), WM_TIMER, SetSelectionDialogImp::kDataCheckTimer, 0);
  // The two timer messages above are sent by hand, so the test needs no waiting: even a timer that
  // was due when the document went must not send anything.
  EXPECT_EQ(handler->kept.size(), before) << "nothing sent after the document went";
  d->Destroy();
  EXPECT_EQ(released, 1);
  delete d;
}

// The document's handler, the dialog's parent, may end before the dialog once the document
// went or the dialog's window did (a quit destroys the main frame's windows, then deletes the
// documents, then the main frame with the dialog).
TEST_F(SetSelectionDialogTest, TheDocumentOrTheWindowGoingLetsTheHandlerGoBeforeTheDialogEnds) {
  for (bool documentFirst : {true, false}) {
    SCOPED_TRACE(documentFirst ? "the document went" : "the window went");
    CComPtr<Keeper> documentHandler{new Keeper};
    SetSelectionDialogImp *d = Open(documentHandler);
    // GetParent is called through the handler base, where it gives the parent in the chain of
    // message handlers.
    const zeltest::MessageHandler *handlerFace = d;
    EXPECT_EQ(handlerFace->GetParent(), documentHandler.p);
    if (documentFirst)
      EXPECT_EQ(d->OnDocumentEvent(VEKIds::FrameworkDocumentEvent8), S_OK);
    else
      d->Destroy();
    // The link must be empty before the handler is released below, or the dialog would be left
    // holding a pointer to an object that may be gone.
    EXPECT_EQ(handlerFace->GetParent(), nullptr);
    EXPECT_FALSE(d->IsAlive());
    documentHandler.Release();
    // When the window went first, this is the second Destroy, which has to do no harm.
    d->Destroy();
    delete d;
  }
}

TEST_F(SetSelectionDialogTest, LooksAsReferencedInEachBaseAndFormatAt96And144Dpi) {
  const struct {
    DWORD word;
    LONG endRecord, endTick;
    const char *name;
  } cases[] = {{2, 0, 6, "block_hms"},         {0x80000002, 0, 6, "block_secs"},
               {1, 0, 6, "file_hms"},          {0x80000001, 0, 6, "file_secs"},
               {3, 0, 6, "day_hms"},           {0x80000003, 0, 6, "day_secs"},
               {1, 1, 3, "file_discontinuous"}};
  for (UINT dpi : {96u, 144u}) {
    ::SetProcessDpiAwareness(PROCESS_PER_MONITOR_DPI_AWARE);
    // The monitor is set up before the dialog is opened, so the window is created at the DPI under
    // test. Its name ends in that number, as in "setselection_block_hms_96".
    const qv::win::MonitorConfig monitor{RECT{0, 0, 1000, 800}, RECT{0, 0, 1000, 760}, dpi};
    qv::win::SetMonitors(&monitor, 1);
    for (const auto &c : cases) {
      const std::string name = std::string("setselection_") + c.name + "_" + std::to_string(dpi);
      document.timeFormat = c.word;
      const TickPosition from = seltest::At(0, 2), to = seltest::At(c.endRecord, c.endTick);
      document.selection->SetRange(&from, &to);
      // Only channel 0 of the two is selected, so the pictures show the picker with a part of the
      // channels.
      document.selection->AssignChannelRangeAndSelect(0, nullptr, VARIANT_TRUE);
      SetSelectionDialogImp *d = Open();
      ::RedrawWindow(d->GetHandle(), nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
      // The redraw above asks for the whole window and its children; the queue is emptied as well
      // before the pixels are compared.
      qv::testing::PumpUntilIdle();
      EXPECT_EQ(
          qv::testing::CompareSurfaceWithReference(
              d->GetHandle(), std::string(QV_ANALYSIS_selection_DATA "/") + name + ".png", name),
          "");
      d->Destroy();
      delete d;
      settings = Settings();
    }
  }
  // The monitor set up here would otherwise stay for the tests that follow.
  qv::win::ResetMonitors();
}

TEST_F(SetSelectionDialogTest, ModeChangesAreAnnouncedAndTheirMessagesFollowed) {
  SetSelectionDialogImp *d = Open();
  const HWND dialog = d->GetHandle();
  const HWND seconds = ::GetDlgItem(dialog, IDC_SETSEL_AS_SECONDS);
  // "As seconds" clicked: the view becomes the seconds form and "SelectInSeconds" says so.
  Click(seconds);
  ASSERT_TRUE(d->View());
  EXPECT_TRUE(d->View()->Seconds());
  EXPECT_TRUE(settings.AsSeconds());
  // The whole list is compared, so the click must have sent this message once and no other with
  // the same id.
  EXPECT_EQ(Values(SelectInSecondsMessageId()), (std::vector<std::pair<DWORD, DWORD>>{{0x1, 1}}));
  // The combo's choice: the index goes out as base + 1.
  ::SendDlgItemMessageW(dialog, IDC_SETSEL_MODE, CB_SETCURSEL, 2, 0);
  ::SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_SETSEL_MODE, CBN_SELCHANGE),
                 LPARAM(::GetDlgItem(dialog, IDC_SETSEL_MODE)));
  // CB_SETCURSEL doesn't notify the parent, so the test sends CBN_SELCHANGE itself, as a user's
  // choice would. Index 2 is the time of day.
  EXPECT_EQ(d->View()->GetMode(), ZELTimeGUI::TimeOfDay);
  EXPECT_EQ(Values(DisplayModeMessageId()), (std::vector<std::pair<DWORD, DWORD>>{{0x4, 2}}));
  EXPECT_NE(DisplayModeMessageId(), SelectInSecondsMessageId());
  // The messages coming back (a macro played): the box and the combo follow them.
  EXPECT_EQ(Deliver(d, SelectInSecondsMessageId(), 0x1, 0), 1);
  EXPECT_EQ(::IsDlgButtonChecked(dialog, IDC_SETSEL_AS_SECONDS), UINT(BST_UNCHECKED));
  EXPECT_EQ(Deliver(d, DisplayModeMessageId(), 0x4, 0), 1);
  EXPECT_EQ(::SendDlgItemMessageW(dialog, IDC_SETSEL_MODE, CB_GETCURSEL, 0, 0), 0);
  // Index 7 is still answered with 1, so nobody else gets the message, but the combo stays at 0
  // from the message before.
  EXPECT_EQ(Deliver(d, DisplayModeMessageId(), 0x4, 7), 1) << "taken";
  EXPECT_EQ(::SendDlgItemMessageW(dialog, IDC_SETSEL_MODE, CB_GETCURSEL, 0, 0), 0)
      << "an index beyond the three modes changes nothing";
  d->Destroy();
  delete d;
}

TEST_F(SetSelectionDialogTest, TheDocumentsMessagesRefreshTheFields) {
  // Put in place before the dialog opens, so that the delay below runs on this clock and the test
  // decides when it ends.
  qv::testing::FakeTime clock;
  SetSelectionDialogImp *d = Open();
  ASSERT_TRUE(d->View());
  const HWND start = d->View()->TimeField(ZELTimeGUI::StartGroup);
  ASSERT_TRUE(start);
  WCHAR shown[64] = {};
  ::GetWindowTextW(start, shown, 64);
  ASSERT_NE(shown[0], 0);
  auto text = [&] {
    WCHAR now[64] = {};
    ::GetWindowTextW(start, now, 64);
    return std::u16string(reinterpret_cast<const char16_t *>(now));
  };
  // The text the field had on opening. A refresh shows when it comes back in place of the "junk"
  // written over it.
  const std::u16string was(reinterpret_cast<const char16_t *>(shown));
  // + 49: at once, and left for others to hear too.
  ::SetWindowTextW(start, u"junk");
  EXPECT_EQ(Deliver(d, VEKDynamicId<GUID_VEKSpace87D10240, 49>(), 0, 0), 0);
  EXPECT_EQ(text(), was);
  // + 47: 700 ms later.
  ::SetWindowTextW(start, u"junk");
  EXPECT_EQ(Deliver(d, VEKDynamicId<GUID_VEKSpace87D10240, 47>(), 0, 0), 0);
  // One millisecond short of the delay the junk must still be there; the next one brings the
  // refresh. This catches a refresh that comes too soon as well as one that never comes.
  clock.Advance(SetSelectionDialogImp::kFieldsDelay - 1);
  EXPECT_EQ(text(), u"junk");
  clock.Advance(1);
  EXPECT_EQ(text(), was);
  d->Destroy();
  delete d;
}

TEST_F(SetSelectionDialogTest, LockedAndActivePointByClicks) {
  const TickPosition from = seltest::At(0, 2), to = seltest::At(0, 6);
  document.selection->SetRange(&from, &to);
  document.selection->AssignChannelRangeAndSelect(0, nullptr, VARIANT_TRUE);
  SetSelectionDialogImp *d = Open();
  const HWND dialog = d->GetHandle();
  const HWND locked = ::GetDlgItem(dialog, IDC_SETSEL_LOCKED);
  const HWND point = ::GetDlgItem(dialog, IDC_SETSEL_ACTIVE_POINT);
  ASSERT_TRUE(d->View());
  Click(locked);
  EXPECT_TRUE(d->IsDurationLocked());
  // The choice goes into the settings as well as the dialog, and both must follow each click.
  EXPECT_TRUE(settings.Locked());
  Click(locked);
  EXPECT_FALSE(d->IsDurationLocked());
  EXPECT_FALSE(settings.Locked());
  // Active point: the range becomes its start; clicked again, the range comes back.
  const size_t before = handler->kept.size();
  Click(point);
  EXPECT_EQ(::IsDlgButtonChecked(dialog, IDC_SETSEL_ACTIVE_POINT), UINT(BST_CHECKED));
  EXPECT_TRUE(d->View()->editor.range.IsPoint());
  ASSERT_GT(handler->kept.size(), before);
  Sent3 sent = LastSent();
  // The point is sent as a range whose start and end are the same.
  EXPECT_EQ(sent.start, sent.end);
  // On a point "Locked" cannot be set.
  Click(locked);
  // The click is undone and not just ignored: the box, which a click would check, has to be clear
  // too.
  EXPECT_FALSE(d->IsDurationLocked());
  EXPECT_EQ(::IsDlgButtonChecked(dialog, IDC_SETSEL_LOCKED), UINT(BST_UNCHECKED));
  Click(point);
  EXPECT_FALSE(d->View()->editor.range.IsPoint());
  sent = LastSent();
  // Back to the 2 and 6 set at the top. The point that was sent in between has only one offset, so
  // the dialog must have kept the old range.
  EXPECT_EQ(sent.start, 2);
  EXPECT_EQ(sent.end, 6);
  d->Destroy();
  delete d;
}

TEST_F(SetSelectionDialogTest, ChannelsPickedByClicksAndAFullSetMeansAll) {
  const TickPosition from = seltest::At(0, 2), to = seltest::At(0, 6);
  document.selection->SetRange(&from, &to);
  document.selection->AssignChannelRangeAndSelect(0, nullptr, VARIANT_TRUE);
  document.selection->AssignChannelRangeAndSelect(1, nullptr, VARIANT_TRUE);
  SetSelectionDialogImp *d = Open();
  ZELControls::ChannelPicker *picker = d->Picker();
  auto press = [&](int item) {
    picker->ShowList(true);
    const HWND list = picker->GetListHandle();
    // ASSERT works here because the lambda returns nothing. It leaves just the lambda, though, and
    // the test goes on after it.
    ASSERT_TRUE(list);
    RECT r{};
    ::SendMessageW(list, LB_GETITEMRECT, WPARAM(item), reinterpret_cast<LPARAM>(&r));
    // The item's rectangle is in the list's client coordinates, which is what ClickAt gets, so
    // nothing has to be converted.
    qv::testing::ClickAt(list, POINT{r.left + 20, (r.top + r.bottom) / 2});
    qv::testing::PumpUntilIdle();
  };
  // None: no channel and the range kept as it was applied.
  press(picker->noneItem);
  Sent3 sent = LastSent();
  EXPECT_FALSE(sent.first);
  EXPECT_FALSE(sent.second);
  EXPECT_FALSE(d->View()->editor.range.valid);
  // The second channel: valid again, only it.
  press(picker->GetFirstChannelItem() + 1);
  sent = LastSent();
  EXPECT_FALSE(sent.first);
  EXPECT_TRUE(sent.second);
  EXPECT_EQ(sent.start, 2);
  EXPECT_EQ(sent.end, 6);
  // The first too: every channel, which the picker shows as all.
  press(picker->GetFirstChannelItem());
  sent = LastSent();
  EXPECT_TRUE(sent.first && sent.second);
  EXPECT_TRUE(ZELControls::MeansAllChannels(picker->GetSelection()));
  d->Destroy();
  delete d;
}

TEST_F(SetSelectionDialogTest, TabGoesThroughTheControlsInTheirOrder) {
  SetSelectionDialogImp *d = Open();
  const HWND dialog = d->GetHandle();
  ASSERT_TRUE(d->View());
  const HWND view = d->View()->GetHandle();
  const HWND picker = d->Picker()->GetHandle();
  auto where = [&](HWND focus) -> std::string {
    if (!focus) return "none";
    // The focus may be in a control inside the view or the picker, so children count as their
    // container. This is asked before the switch, which names only the dialog's own controls.
    if (focus == view || ::IsChild(view, focus)) return "view";
    if (focus == picker || ::IsChild(picker, focus)) return "channels";
    switch (::GetDlgCtrlID(focus)) {
      case IDC_SETSEL_MODE:
        return "mode";
      case IDC_SETSEL_AS_SECONDS:
        return "seconds";
      case IDC_SETSEL_ACTIVE_POINT:
        return "point";
      case IDC_SETSEL_LOCKED:
        return "locked";
      case IDC_SETSEL_HELP:
        return "help";
      default:
        return "other";
    }
  };
  ::SetFocus(::GetDlgItem(dialog, IDC_SETSEL_MODE));
  std::vector<std::string> order{where(::GetFocus())};
  // The list is full at eight names, the seven stops and "mode" again. The limit of 12 keys ends
  // the loop if the focus gets stuck.
  for (int i = 0; i < 12 && order.size() < 8; ++i) {
    qv::win::InjectKey(VK_TAB, true);
    qv::win::InjectKey(VK_TAB, false);
    MSG msg;
    // IsDialogMessageW is what turns Tab into a move of the focus. A message it has handled must
    // not be dispatched again.
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
      if (!::IsDialogMessageW(dialog, &msg)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
      }
    const std::string now = where(::GetFocus());
    // Several Tabs may stay within the view, going from field to field; they give one "view" and
    // not a row of them.
    if (now != order.back()) order.push_back(now);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"mode", "seconds", "point", "view", "locked",
                                             "channels", "help", "mode"}));
  d->Destroy();
  delete d;
}

class HelpApp final : public fwtest::AppStub {
 public:
  STDMETHODIMP ShowHelpTopic(IZELString *topic, IZELString *) override {
    // Copied into a string of the test's own, so nothing depends on how long the caller keeps the
    // topic.
    topics.push_back(ZEL::String::FromInterface(topic).ToUtf8());
    return S_OK;
  }
  std::vector<std::string> topics;
};

// Keys as the program's loop hands them: each window from the target up may take them first.
void KeyThroughTheLoop(int vk, bool alt = false) {
  // Alt goes down before the key and up after it, so the key arrives as a WM_SYSKEYDOWN, as it
  // does for a real Alt+D.
  if (alt) qv::win::InjectKey(VK_MENU, true);
  qv::win::InjectKey(vk, true);
  qv::win::InjectKey(vk, false);
  if (alt) qv::win::InjectKey(VK_MENU, false);
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    bool taken = false;
    // Starts at the window the message is for and goes up through its parents until one takes it.
    // Windows without a TWindow are passed over. This is how a dialog gets Escape while the caret
    // is in one of its fields.
    for (HWND h = msg.hwnd; h && !taken; h = ::GetParent(h))
      if (owl::TWindow *w = owl::TWindow::GetWindowPtr(h)) taken = w->PreProcessMsg(msg);
    if (taken) continue;
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
}

TEST_F(SetSelectionDialogTest, AltDPutsTheCaretAtTheEndAndEscapeInAFieldClosesTheDialog) {
  SetSelectionDialogImp *d = Open();
  ASSERT_TRUE(d->View());
  const HWND duration = d->View()->TimeField(ZELTimeGUI::DurationGroup);
  ASSERT_TRUE(duration);
  ::SetFocus(::GetDlgItem(d->GetHandle(), IDC_SETSEL_MODE));
  KeyThroughTheLoop('D', true);
  EXPECT_EQ(::GetFocus(), duration);
  DWORD from = 0, to = 0;
  ::SendMessageW(duration, EM_GETSEL, WPARAM(&from), LPARAM(&to));
  const DWORD length = DWORD(::GetWindowTextLengthW(duration));
  // An empty field would make the checks below pass with the caret at 0, so there has to be some
  // text.
  EXPECT_GT(length, 0u);
  // Start and end of the edit's selection both equal the length: the caret is behind the last
  // character and nothing is selected.
  EXPECT_EQ(from, length);
  EXPECT_EQ(to, length);
  // Escape with the caret in a time field is the dialog's Cancel: it closes, its view with it.
  KeyThroughTheLoop(VK_ESCAPE);
  EXPECT_FALSE(::IsWindow(d->GetHandle()));
  EXPECT_EQ(released, 1);
  // No Destroy here: Escape has closed the window and released has been counted, so only the
  // object is left to delete.
  delete d;
}

TEST_F(SetSelectionDialogTest, TheHelpButtonHasItsGlyphAndTipAndOpensTheTopic) {
  HelpApp &app = fwtest::RegisteredApp<HelpApp>();
  // The app object is registered with the framework and may hold topics from earlier, so the list
  // is emptied before the check for exactly one.
  app.topics.clear();
  SetSelectionDialogImp *d = Open();
  const HWND help = ::GetDlgItem(d->GetHandle(), IDC_SETSEL_HELP);
  ASSERT_TRUE(help);
  ASSERT_TRUE(d->HelpButton());
  // The button object stands for the control the template made and not for a second window.
  EXPECT_EQ(d->HelpButton()->GetHandle(), help);
  WCHAR text[32] = {};
  ::GetWindowTextW(help, text, 32);
  EXPECT_EQ(text[0], 0) << "a glyph without text";
  EXPECT_EQ(d->HelpButton()->GetTipText(), u"Get dialog help");
  const size_t before = handler->kept.size();
  Click(help);
  EXPECT_EQ(app.topics, (std::vector<std::string>{"SetSelectionDlg1"}));
  EXPECT_EQ(handler->kept.size(), before) << "help sends nothing";
  d->Destroy();
  delete d;
}

}  // namespace

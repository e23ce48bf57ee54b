// The Find and Select dialog over a fake document of four channels and a real settings
// registrar, driven by clicks and keys: first use, the channel list per kind, the request
// that Find hands to the receiver, the duration check, a kind's own controls; and the
// lookups of the kinds by category and by script name; and the dialog's pictures.
#include "analysis/find/trevofinddialog.h"

#include <gtest/gtest.h>

#include <vector>

#include "analysis/find/find_res.h"
#include "analysis/find/tests/find_fixtures.h"
#include "analysis/testing/titled_doc.h"
#include "controls/edits/channeltitles.h"
#include "controls/ui/uxgadget.h"
#include "data/recording/trevomemdata.h"
#include "framework/classobject.h"
#include "framework/testing/messaging_fixtures.h"
#include "framework/vekids.h"
#include "platform/base/utf16.h"
#include "platform/testing/win_testing.h"
#include "platform/win/geometry.h"

namespace {

using namespace findtest;
using qv::testing::PressKey;
using qv::testing::PumpUntilIdle;

// Stands in for the receiver of the request. It holds a reference to each message, so a test can
// still read what was sent after the dialog has closed or been deleted.
class Keeper : public MessageHandler {
 public:
  STDMETHODIMP_(int) HandleMessage(IMessage *message) override {
    kept.emplace_back(message);
    return 1;
  }
  std::vector<CComPtr<IMessage>> kept;
};

using analysistest::TitledDoc;

// Text beyond 299 characters is cut; the zeroed buffer gives an empty string when the control has
// no text.
std::u16string ItemText(HWND d, int id) {
  char16_t buffer[300] = {};
  ::GetDlgItemTextW(d, id, buffer, 300);
  return buffer;
}
// Clicks the middle of the client area, so an 80 by 24 button is hit at (40, 12).
void Click(HWND d, int id) {
  HWND item = ::GetDlgItem(d, id);
  RECT r{};
  ::GetClientRect(item, &r);
  qv::testing::ClickAt(item, POINT{r.right / 2, r.bottom / 2});
}
// Serves for any query message without parameters: the current selection or the count. A list with
// nothing chosen answers -1.
int Sel(HWND d, int id, UINT get) { return int(::SendDlgItemMessageW(d, id, get, 0, 0)); }
std::u16string SelText(HWND d, int id) {
  const int i = Sel(d, id, CB_GETCURSEL);
  char16_t buffer[300] = {};
  // With nothing chosen the index is -1 and the text stays empty, so no entry is asked for.
  if (i >= 0) ::SendDlgItemMessageW(d, id, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(buffer));
  return buffer;
}
// Picks a list box or combo entry by keys, as a user does: focus, Home, Down index times.
void Pick(HWND d, int id, int index) {
  ::SetFocus(::GetDlgItem(d, id));
  // Home gives a known start whatever was chosen before. Each Down then selects the entries in
  // between as well, so the dialog reacts to every one on the way: picking category 4 passes
  // through 1, 2 and 3.
  PressKey(VK_HOME);
  for (int i = 0; i < index; ++i) PressKey(VK_DOWN);
}
void Type(const char *text) {
  for (const char *c = text; *c; ++c)
    PressKey(*c == '.' ? VK_DECIMAL : (*c >= 'a' && *c <= 'z' ? *c - 32 : *c));
}

// Gives each test its own settings registrar, a receiver that keeps messages and a document with
// four channels. Remember comes before Open, since the dialog takes up the stored request when it
// is opened, and Sent is read after Find was clicked.
class FindDialogTest : public FindTest {
 protected:
  void SetUp() override {
    FindTest::SetUp();
    fwtest::EnsureFramework();
    ASSERT_EQ(VEK::GetClassRegistry()->CreateInstance(nullptr, VEKClassIds::SettingsRegistrar,
                                                      IID_ISettingsRegistrar,
                                                      reinterpret_cast<void **>(&store.p)),
              S_OK);
    // The tests reach the stored request by this key, both to put one in place and to look up the
    // one the dialog stored.
    ASSERT_EQ(VEK::CreateKey(&key.p, VEKIds::Find), S_OK);
  }
  void TearDown() override {
    // The dialog goes before its owner window. A test that deletes the dialog itself must set the
    // pointer to null, or it would be deleted a second time here.
    delete dialog;
    owner.Destroy();
    qv::testing::ResetWindowSystem();
    FindTest::TearDown();
  }
  HWND Open() {
    // The owner is created on the first call and reused, so a test may open several dialogs in
    // turn, each after deleting the one before.
    if (!owner.GetHandle()) {
      EXPECT_TRUE(owner.Create());
      owner.ShowWindow(SW_SHOW);  // as the main window is: the kinds' controls show
    }
    dialog = new Trevo::TrevoFindDialog(&owner, receiver, nullptr, store, &doc);
    EXPECT_TRUE(dialog->Create());
    dialog->ShowWindow(SW_SHOW);
    PumpUntilIdle();
    return dialog->GetHandle();
  }
  // Stores a request before the dialog opens.
  Trevo::FindDlgMessage *Remember(LONG channel, LONG action, Trevo::ITrevoFind *find = nullptr,
                                  bool all = false) {
    auto *m = new Trevo::FindDlgMessage(channel, action, Trevo::kSelectBefore, 2.0, 2, 0,
                                        ZEL::String(u"2"), 1, find, all, 0);
    // Holds the new message by reference while it is handed to the registrar.
    CComPtr<IMessage> held(m->AsMessage());
    EXPECT_EQ(store->Store(key, held), S_OK);
    return m;
  }
  Trevo::FindDlgMessage *Sent() {
    // Gives the latest message, or null when nothing was sent. Tests with several cases clear kept
    // before each one, so that an earlier message cannot pass for a new one.
    return receiver->kept.empty() ? nullptr : Trevo::FindDlgMessage::Of(receiver->kept.back());
  }

  owl::TWindow owner{nullptr, u"owner"};
  TitledDoc doc;
  Keeper *receiver = new Keeper;
  // Keeps the receiver alive for the whole test and releases it with the fixture. It is
  // initialized from receiver, which therefore has to be declared before it.
  CComPtr<IMessageHandler> holdReceiver{receiver};
  CComPtr<ISettingsRegistrar> store;
  CComPtr<ISettingsRegistrarKey> key;
  Trevo::TrevoFindDialog *dialog = nullptr;
};

TEST_F(FindDialogTest, FirstUseStoresTheDefaultAndShowsIt) {
  HWND d = Open();
  CComPtr<IUnknown> stored;
  // Nothing was stored before Open, so a successful lookup shows that the dialog itself put the
  // request there.
  ASSERT_EQ(store->Lookup(key, &stored.p), S_OK);
  Trevo::FindDlgMessage *request = Trevo::FindDlgMessage::Of(stored);
  ASSERT_NE(request, nullptr) << "a default is stored on first use";
  // Both sides must be the same object, not equal copies. The cast brings the stored message to
  // the base type that Remembered returns, so that the addresses can be compared.
  EXPECT_EQ(dialog->Remembered(), static_cast<Trevo::FindDialogData *>(request));
  EXPECT_EQ(ItemText(d, IDC_FINDDLG_CHANNEL_LABEL), u"Sear&ch in:");
  EXPECT_EQ(Sel(d, IDC_FINDDLG_CATEGORIES, LB_GETCURSEL), 0);
  EXPECT_EQ(Sel(d, IDC_FINDDLG_KINDS, LB_GETCURSEL), 0);
  ASSERT_NE(dialog->CurrentClass(), nullptr);
  EXPECT_EQ(dialog->CurrentClass(), Trevo::FindClassObject(Trevo::kFindStartOfFile));
  EXPECT_EQ(ItemText(d, IDC_FINDDLG_DESCRIPTION), u"Go to the start of the file.");
  EXPECT_EQ(SelText(d, IDC_FINDDLG_CHANNEL), u"Current channel");
  EXPECT_EQ(Sel(d, IDC_FINDDLG_CHANNEL, CB_GETCOUNT), 5) << "Current channel and four titles";
  EXPECT_EQ(SelText(d, IDC_FINDDLG_REGION), u"around");
  EXPECT_EQ(SelText(d, IDC_FINDDLG_SCROLL), u"Visible");
  EXPECT_EQ(dialog->Direction(), 1);
  // The button index is the direction value: 1 is forward and 0 is back, and just the button of
  // the current direction is down.
  EXPECT_EQ(dialog->DirectionButton(1)->GetButtonState(), owl::TButtonGadget::Down);
  EXPECT_EQ(dialog->DirectionButton(0)->GetButtonState(), owl::TButtonGadget::Up);
  EXPECT_TRUE(::IsDlgButtonChecked(d, IDC_FINDDLG_POINT));
  // Duration and region belong to selecting a period, so they are disabled while the point option
  // is checked.
  EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(d, IDC_FINDDLG_DURATION)));
  EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(d, IDC_FINDDLG_REGION)));
  EXPECT_EQ(ItemText(d, IDC_FINDDLG_POINT), u"Active Poi&nt") << "Start of file has flag 0x20";
  EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(d, IDC_FINDDLG_DIRECTION_LABEL)))
      << "no direction for a kind without bit 0";
  EXPECT_EQ(::GetFocus(), ::GetDlgItem(d, IDC_FINDDLG_CHANNEL));
}

TEST_F(FindDialogTest, KindsByCategoryShowTheirDirectionCaptionAndControls) {
  HWND d = Open();
  Pick(d, IDC_FINDDLG_CATEGORIES, 1);  // Find Data
  EXPECT_EQ(dialog->CurrentClass(), Trevo::FindClassObject(Trevo::kFindLocalMax));
  EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(d, IDC_FINDDLG_DIRECTION_LABEL)));
  EXPECT_TRUE(::IsWindowVisible(dialog->DirectionWindow()->GetHandle()));
  EXPECT_EQ(ItemText(d, IDC_FINDDLG_POINT), u"Single poi&nt selection");
  EXPECT_EQ(ItemText(d, IDC_FIND_THRESHOLD), u"5") << "the kind filled its nested edit";
  // The back button: the direction and the description follow.
  RECT r{};
  ::GetClientRect(dialog->DirectionWindow()->GetHandle(), &r);
  // x = 4 lies at the left edge of the gadget window, within its first button, which is the one
  // for direction 0.
  qv::testing::ClickAt(dialog->DirectionWindow()->GetHandle(), POINT{4, r.bottom / 2});
  EXPECT_EQ(dialog->Direction(), 0);
  EXPECT_EQ(ItemText(d, IDC_FINDDLG_DESCRIPTION),
            u"Search backward for the previous local maximum that exceeds the set noise "
            u"threshold.");
  // The kind checks its own edit when it is left: its notification reached it through the
  // dialog.
  ::SetFocus(::GetDlgItem(d, IDC_FIND_THRESHOLD));
  ::SetDlgItemTextW(d, IDC_FIND_THRESHOLD, u"150");
  // Pick first moves the focus to the channel list. Leaving the edit is what makes the kind check
  // the 150 and put 90 in its place.
  Pick(d, IDC_FINDDLG_CHANNEL, 0);
  EXPECT_EQ(ItemText(d, IDC_FIND_THRESHOLD), u"90");
  // Switching away and back shows the value entered.
  Pick(d, IDC_FINDDLG_KINDS, 1);
  // The corrected 90 must come back after another kind was shown, so the value has to be kept
  // outside the edit control.
  Pick(d, IDC_FINDDLG_KINDS, 0);
  EXPECT_EQ(ItemText(d, IDC_FIND_THRESHOLD), u"90");
}

// The labels above the lists hold their whole text on one line in the dialog's font (the
// stand-in for the template's font is wider than the one it was laid out for).
TEST_F(FindDialogTest, TheLabelsAboveTheListsHoldTheirWholeText) {
  HWND d = Open();
  Pick(d, IDC_FINDDLG_CATEGORIES, 1);  // Find Data: the direction's label shows
  for (int id : {IDC_FINDDLG_CHANNEL_LABEL, IDC_FINDDLG_DIRECTION_LABEL}) {
    HWND label = ::GetDlgItem(d, id);
    ASSERT_NE(label, nullptr);
    std::u16string text;
    // "&" marks the access key and is not drawn, so it must not be measured: "Sear&ch in:" counts
    // as "Search in:".
    for (char16_t c : ItemText(d, id))
      if (c != u'&') text.push_back(c);
    HDC dc = ::GetDC(label);
    // The text is measured in the label's own font, and the old font is selected again before the
    // device context is released.
    HGDIOBJ old =
        ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(label, WM_GETFONT, 0, 0)));
    SIZE size{};
    ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    ::SelectObject(dc, old);
    ::ReleaseDC(label, dc);
    RECT r{};
    ::GetClientRect(label, &r);
    // A client rectangle starts at 0, so right is the width available to the text.
    EXPECT_LE(size.cx, r.right) << qv::Utf16ToUtf8(text);
  }
}

TEST_F(FindDialogTest, FindHandsTheChannelCodeAndTheKindToTheReceiver) {
  struct Case {
    int pick;  // entry of the channel list
    LONG code;
  } cases[] = {{0, -1}, {1, 0}, {3, 2}};
  // The current channel is entry 0 with code -1, and the titles follow with their zero-based
  // channel number, so the code is the entry less one: entry 3 gives channel 2. This holds for
  // kinds without "Any channel".
  for (const Case &c : cases) {
    receiver->kept.clear();
    HWND d = Open();
    Pick(d, IDC_FINDDLG_CATEGORIES, 1);
    Pick(d, IDC_FINDDLG_CHANNEL, c.pick);
    Click(d, IDOK);
    ASSERT_NE(Sent(), nullptr) << c.pick;
    EXPECT_EQ(Sent()->ChannelIndex, c.code);
    EXPECT_EQ(Sent()->Find.p != nullptr, true);
    EXPECT_EQ(Trevo::GetFindClassOf(Sent()->Find), Trevo::FindClassObject(Trevo::kFindLocalMax));
    EXPECT_EQ(Sent()->SelectMode, Trevo::kSelectAround);
    EXPECT_EQ(Sent()->Direction, 1);
    // Each case needs a new dialog, as Find closes the one it was pressed in. The fixture's
    // pointer is cleared so that TearDown does not delete it again.
    delete dialog;
    dialog = nullptr;
  }
}

TEST_F(FindDialogTest, TheRememberedRequestIsShownAndNotRewritten) {
  // The amount 7 is set on this instance alone. Finding it first in the edit and then in the sent
  // request shows the whole path from stored instance to controls to new instance.
  CComPtr<Trevo::ITrevoFind> move = NewKind(Trevo::kFindMoveForward);
  Trevo::FindKindSettings s;
  s.amountToMove = 7;
  Trevo::SetFindKindSettings(move, s);
  Trevo::FindDlgMessage *m = Remember(-2, Trevo::kSetPeriod, move);
  HWND d = Open();
  EXPECT_EQ(dialog->CurrentClass(), Trevo::FindClassObject(Trevo::kFindMoveForward));
  EXPECT_EQ(ItemText(d, IDC_FIND_MOVE_BY), u"7") << "the remembered instance filled the controls";
  // If the dialog worked on the stored instance, edits would change the remembered request even
  // when the user cancels.
  EXPECT_NE(dialog->CurrentFind(), move.p) << "the current instance is a fresh one";
  EXPECT_TRUE(::IsDlgButtonChecked(d, IDC_FINDDLG_ALL_CHANNELS)) << "code -2 checks select-all";
  EXPECT_TRUE(::IsDlgButtonChecked(d, IDC_FINDDLG_PERIOD));
  EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(d, IDC_FINDDLG_DURATION)));
  EXPECT_EQ(SelText(d, IDC_FINDDLG_REGION), u"before");
  EXPECT_EQ(SelText(d, IDC_FINDDLG_SCROLL), u"Centered");
  // Code -2 stands for the "Any channel" entry, which this kind's list lacks, so nothing is
  // chosen.
  EXPECT_EQ(Sel(d, IDC_FINDDLG_CHANNEL, CB_GETCURSEL), -1) << "no Any channel for this kind";
  Click(d, IDOK);
  ASSERT_NE(Sent(), nullptr);
  EXPECT_EQ(Sent()->SetAction, Trevo::kSetPeriod);
  EXPECT_DOUBLE_EQ(Sent()->SelectTime, 2.0);
  EXPECT_EQ(SettingsOf(Sent()->Find).amountToMove, 7) << "read from the controls";
  EXPECT_EQ(m->SetAction, Trevo::kSetPeriod);
  // Pressing Find sends a separate request, so the stored one must still point to the instance it
  // was given.
  EXPECT_EQ(m->Find.p, move.p) << "the stored request stays as it was";
}

// Closes the invalid-settings warning when it comes up, counting it. Once the dialog has
// closed its owner is active again: that is not a warning.
int g_warnings = 0;
// Globals, because a timer procedure gets no argument through which the test could pass its
// windows.
HWND g_findDialog = nullptr;
HWND g_findOwner = nullptr;
// Runs from whichever message loop is active, which is the warning's own while it is open. That
// matters because the click on Find does not return until the warning is closed.
void CloseWarning(HWND, UINT, UINT_PTR timer, DWORD) {
  if (HWND w = ::GetActiveWindow(); w && w != g_findDialog && w != g_findOwner) {
    // The timer is ended before the OK command is posted, so a second tick cannot count the same
    // warning again while it is closing.
    ++g_warnings;
    ::KillTimer(nullptr, timer);
    ::PostMessageW(w, WM_COMMAND, IDOK, 0);
  }
}

// The same unreadable duration is left in the edit in both cases. With the period option it
// counts: one warning, the dialog stays open and nothing is sent. With the point option it is
// ignored, and the request goes out.
TEST_F(FindDialogTest, ABadDurationStopsSelectOnlyWithTheWarning) {
  struct Case {
    int radio;
    bool sent;
  } cases[] = {{IDC_FINDDLG_PERIOD, false}, {IDC_FINDDLG_POINT, true}};
  for (const Case &c : cases) {
    receiver->kept.clear();
    HWND d = Open();
    // Period is checked first in both cases so that the duration edit is enabled when the text
    // goes in; the case's own option is clicked after that.
    Click(d, IDC_FINDDLG_PERIOD);
    ::SetDlgItemTextW(d, IDC_FINDDLG_DURATION, u"abc");  // pasted
    Click(d, c.radio);
    g_warnings = 0;
    // The windows that are not warnings must be known before the timer starts, or the callback
    // could take the dialog for a warning.
    g_findDialog = d;
    g_findOwner = owner.GetHandle();
    UINT_PTR timer = ::SetTimer(nullptr, 0, 10, &CloseWarning);
    Click(d, IDOK);
    ::KillTimer(nullptr, timer);
    EXPECT_EQ(g_warnings, c.sent ? 0 : 1) << c.radio;
    // The handle is tested rather than the object, since the dialog object exists until it is
    // deleted below while its window goes away when Find succeeds.
    EXPECT_EQ(::IsWindow(d) != FALSE, !c.sent) << c.radio;
    EXPECT_EQ(receiver->kept.size(), c.sent ? 1u : 0u) << c.radio;
    delete dialog;
    dialog = nullptr;
  }
}

TEST_F(FindDialogTest, RunAnswersOkOnlyWhenFindWasPressed) {
  ASSERT_TRUE(owner.Create());
  // No timer is set here, so the call has to return by itself without showing a dialog to wait
  // for.
  EXPECT_EQ(Trevo::TrevoFindDialog::Run(nullptr, receiver, nullptr, store, &doc), IDCANCEL)
      << "no parent";
  for (int button : {IDCANCEL, IDOK}) {
    // Static, so that the timer's lambda can read it without a capture; a lambda with a capture
    // does not convert to a plain callback pointer.
    static int pressed;
    pressed = button;
    receiver->kept.clear();
    ::SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR timer, DWORD) {
      ::KillTimer(nullptr, timer);
      // Runs inside the dialog's modal loop, where the dialog is the active window. The timer was
      // ended just before, so the button is pressed once.
      Click(::GetActiveWindow(), pressed);
    });
    EXPECT_EQ(Trevo::TrevoFindDialog::Run(&owner, receiver, nullptr, store, &doc,
                                          ZEL::String(u"Find Now")),
              button);
    EXPECT_EQ(receiver->kept.size(), button == IDOK ? 1u : 0u);
  }
}

TEST_F(FindDialogTest, TheLookupSeedsFourCategoriesAndFindsNamesIgnoringCaseOnly) {
  {
    Trevo::FindClassLookup lookup;
    const auto &c = lookup.Categories();
    // Stops the test on a wrong count, because the loop below indexes four entries.
    ASSERT_EQ(c.size(), 4u);
    const char16_t *names[] = {u"Go", u"Find Data", u"Find Comment", u"Find Event Marker"};
    // Number of kinds in each category, 8 + 4 + 1 + 1 = 14 in all. A built-in kind added to a
    // category changes its count here.
    const size_t counts[] = {8, 4, 1, 1};
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(c[i].name, ZEL::String(names[i]));
      EXPECT_EQ(c[i].kinds.size(), counts[i]) << i;
    }
  }
  // Just the case of the letters may differ. One letter short, one letter too many and the empty
  // name must all find nothing.
  struct Case {
    const char16_t *name;
    bool found;
  } cases[] = {{u"Search for comment", true},
               {u"search for comment", true},
               {u"Search for commen", false},
               {u"Search for comments", false},
               {u"", false}};
  for (const Case &c : cases) {
    CComPtr<Trevo::IFindClass> kind = Trevo::GetFindClassByName(ZEL::String(c.name));
    // A failed lookup gives a pointer that differs from the comment kind, so one comparison covers
    // both outcomes.
    EXPECT_EQ(kind.p == Trevo::FindClassObject(Trevo::kFindComment), c.found) << int(&c - cases);
    CComPtr<Trevo::ITrevoFind> made = Trevo::CreateFindByName(ZEL::String(c.name));
    EXPECT_EQ(made != nullptr, c.found);
    if (made) EXPECT_EQ(Trevo::GetFindClassOf(made), Trevo::FindClassObject(Trevo::kFindComment));
  }
  EXPECT_EQ(Trevo::GetFindClassOf(nullptr), nullptr);
}

// A kind offering "Any channel" (flag 0x08) in a category of its own, after the seeded four;
// its instances are the local maximum's. None of the built-in kinds has the flag.
DWORD AnyChannelKindId() { return VEKDynamicId<Trevo::kFindKindSpace, 200>(); }
class AnyChannelKind final : public VEKClassObjectIdentity<Trevo::IFindClass> {
 public:
  AnyChannelKind()
      : VEKClassObjectIdentity(&Trevo::kFindCategory, u"class AnyChannelFind", &AnyChannelKindId) {}
  STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
    return qv::QueryInterfaceList<Trevo::IFindClass, IPersistClassObject, IGenericClassObject,
                                  IVEKClassObject>(this, iid, out);
  }
  // The one instance is a global that is not freed through its count, so the count is a constant.
  STDMETHODIMP_(ULONG) AddRef() override { return 1; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP CreateInstance(IUnknown *outer, REFIID iid, void **object) override {
    // Instances come from the local maximum's class object, so this class needs to supply just
    // what the dialog asks of a kind.
    return Trevo::FindClassObject(Trevo::kFindLocalMax)->CreateInstance(outer, iid, object);
  }
  STDMETHODIMP CreateFromStream(DWORD, IBinInStream *, IPersistObject **) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP GetCategoryName(IZELString **name) override { return Give(u"Test Kinds", name); }
  STDMETHODIMP GetScriptName(IZELString **name) override { return Give(u"Any test", name); }
  STDMETHODIMP GetDisplayName(IAutoTrevoDoc *, IZELString **name) override {
    return Give(u"Any test", name);
  }
  STDMETHODIMP GetDescription(IUnknown *, LONG, IZELString **text) override {
    return Give(u"Finds in any channel.", text);
  }
  STDMETHODIMP GetDialogTemplate(HGLOBAL *resource) override {
    *resource = nullptr;
    // Success with a null template means that the kind has no controls of its own.
    return S_OK;
  }
  STDMETHODIMP GetFlags(LONG *flags) override {
    *flags = Trevo::FindFlagAnyChannel;
    return S_OK;
  }
  STDMETHODIMP ResetDefaults() override { return S_OK; }

 private:
  static HRESULT Give(const char16_t *text, IZELString **out) {
    ZEL::String(text).GetInterface(out);
    return S_OK;
  }
};

// Has to outlive its registration, which no test takes back, so it is a global and not a member of
// the fixture.
AnyChannelKind g_anyChannelKind;

// Adds the test kind to the dialog's lists. The kind stays registered for the rest of the process
// and brings a fifth category with it. The test that expects four belongs to FindDialogTest, a
// suite defined earlier, and googletest runs a suite as a whole in the default order.
class FindDialogAnyChannelTest : public FindDialogTest {
 protected:
  void SetUp() override {
    FindDialogTest::SetUp();
    // The static makes the registration happen once, however many tests of this suite run.
    static bool registered =
        VEK::GetClassRegistry()->Register(&g_anyChannelKind, Trevo::kFindCategory, 0) == S_OK;
    ASSERT_TRUE(registered);
  }
  // Zero-based index in the category list, after the four built-in ones at 0 to 3.
  static constexpr int kAnyCategory = 4;
};

// The channel list's entries with the kind: "Any channel" first, the choice made on a kind
// without it kept across the switch, and the codes Find hands on.
TEST_F(FindDialogAnyChannelTest, AnyChannelComesFirstKeepsTheChoiceAndGivesCodeMinusTwo) {
  // With "Any channel" on top the code is the entry less two: entry 0 gives -2, entry 1 gives -1
  // and entry 3 gives 1. In the last case nothing more is picked: the third channel was entry 3
  // before, moves to entry 4 and still gives code 2.
  struct Case {
    int pickBefore;            // on the local maximum, which has no "Any channel"
    const char16_t *keptText;  // shown once the kind with it is chosen
    int pickAfter;             // then picked on the kind with it
    LONG code;                 // handed on by Find
  } cases[] = {{0, u"Current channel", 0, -2},
               {0, u"Current channel", 1, -1},
               {3, u"Ch3: Ch2", 3, 1},
               {3, u"Ch3: Ch2", -1, 2}};
  for (const Case &c : cases) {
    const int at = int(&c - cases);
    receiver->kept.clear();
    HWND d = Open();
    Pick(d, IDC_FINDDLG_CATEGORIES, 1);
    Pick(d, IDC_FINDDLG_CHANNEL, c.pickBefore);
    EXPECT_EQ(Sel(d, IDC_FINDDLG_CHANNEL, CB_GETCOUNT), 5) << at;
    // Home and the Downs lead through the other categories, so the chosen channel has to survive
    // several changes of kind, not just one.
    Pick(d, IDC_FINDDLG_CATEGORIES, kAnyCategory);
    ASSERT_EQ(dialog->CurrentClass(), &g_anyChannelKind) << at;
    EXPECT_EQ(ItemText(d, IDC_FINDDLG_DESCRIPTION), u"Finds in any channel.") << at;
    EXPECT_EQ(Sel(d, IDC_FINDDLG_CHANNEL, CB_GETCOUNT), 6) << at;
    char16_t first[64] = {};
    ::SendDlgItemMessageW(d, IDC_FINDDLG_CHANNEL, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(first));
    EXPECT_EQ(std::u16string(first), u"Any channel") << at;
    EXPECT_EQ(SelText(d, IDC_FINDDLG_CHANNEL), c.keptText) << at;
    // -1 leaves the channel that was carried over, so Find must give the code of the kept choice.
    if (c.pickAfter >= 0) Pick(d, IDC_FINDDLG_CHANNEL, c.pickAfter);
    Click(d, IDOK);
    ASSERT_NE(Sent(), nullptr) << at;
    EXPECT_EQ(Sent()->ChannelIndex, c.code) << at;
    delete dialog;
    dialog = nullptr;
  }
}

// "Any channel" goes with the kind: a kind without the flag drops it, leaving nothing chosen,
// so the next kind shows the remembered request's code again (-1 by default, -2 "Any channel").
TEST_F(FindDialogAnyChannelTest, AnyChannelGoesWithTheKindAndNothingChosenShowsTheRememberedCode) {
  HWND d = Open();
  Pick(d, IDC_FINDDLG_CATEGORIES, kAnyCategory);
  Pick(d, IDC_FINDDLG_CHANNEL, 0);
  EXPECT_EQ(SelText(d, IDC_FINDDLG_CHANNEL), u"Any channel");
  // Index 0 is Home alone, so no kind in between gets to choose a channel again before the checks.
  Pick(d, IDC_FINDDLG_CATEGORIES, 0);  // Home: straight to "Go"
  EXPECT_EQ(Sel(d, IDC_FINDDLG_CHANNEL, CB_GETCOUNT), 5);
  EXPECT_EQ(Sel(d, IDC_FINDDLG_CHANNEL, CB_GETCURSEL), -1);
  // The way there passes the local maximum, whose list has an entry for the default code -1. It
  // chooses "Current channel", and the test kind then keeps that choice.
  Pick(d, IDC_FINDDLG_CATEGORIES, kAnyCategory);  // through "Find Data", which shows the code
  EXPECT_EQ(SelText(d, IDC_FINDDLG_CHANNEL), u"Current channel");
  // The first dialog has to go before another request is stored, as the second part needs a dialog
  // opened on code -2.
  delete dialog;
  dialog = nullptr;

  // No find instance is stored, so the dialog opens on the first kind, whose list cannot show -2.
  // The code has to be kept until a kind with "Any channel" is chosen.
  Remember(-2, Trevo::kSetActivePoint);
  d = Open();
  EXPECT_EQ(Sel(d, IDC_FINDDLG_CHANNEL, CB_GETCURSEL), -1) << "the first kind has no Any channel";
  Pick(d, IDC_FINDDLG_CATEGORIES, kAnyCategory);
  EXPECT_EQ(SelText(d, IDC_FINDDLG_CHANNEL), u"Any channel");
  Click(d, IDOK);
  ASSERT_NE(Sent(), nullptr);
  EXPECT_EQ(Sent()->ChannelIndex, -2);
}

TEST_F(FindDialogTest, LooksAsReferencedWithADataKindAndTheCommentKindAt96And144Dpi) {
  for (UINT dpi : {96u, 144u}) {
    ::SetProcessDpiAwareness(PROCESS_PER_MONITOR_DPI_AWARE);
    const qv::win::MonitorConfig monitor{RECT{0, 0, 1000, 800}, RECT{0, 0, 1000, 760}, dpi};
    // The monitor is set before Open, so that owner and dialog are created at the resolution under
    // test.
    qv::win::SetMonitors(&monitor, 1);
    const struct {
      int category;
      const char *name;
    } cases[] = {{1, "data"}, {2, "comment"}};
    for (const auto &c : cases) {
      HWND d = Open();
      Pick(d, IDC_FINDDLG_CATEGORIES, c.category);
      ::RedrawWindow(d, nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
      PumpUntilIdle();
      // Names the picture by kind and resolution, for example "finddialog_data_96", so the two
      // loops use four reference files.
      const std::string name = std::string("finddialog_") + c.name + "_" + std::to_string(dpi);
      EXPECT_EQ(qv::testing::CompareSurfaceWithReference(
                    d, std::string(QV_ANALYSIS_find_DATA "/") + name + ".png", name),
                "");
      dialog->Destroy();
      delete dialog;
      dialog = nullptr;
    }
    // Open reuses an existing owner, so the owner is destroyed after each resolution and the next
    // one starts with a window made for it.
    owner.Destroy();
  }
  // Puts the monitor setup back, since it is shared and would change the layout in later tests.
  qv::win::ResetMonitors();
}

}  // namespace

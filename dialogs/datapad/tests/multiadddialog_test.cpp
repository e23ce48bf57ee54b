// The Multiple Add to Data Pad dialog and its pages over a fake document (four titled
// channels and a selection of its own), driven by clicks and keys: the step-through buttons
// and the OK rules, switching pages, Cancel, the warning at OK, the pages' controls, and how
// each page looks.
#include "dialogs/datapad/multiadddialog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "analysis/testing/titled_doc.h"
#include "controls/edits/channeltitles.h"
#include "data/recording/trevomemdata.h"
#include "dialogs/datapad/datapadadd_res.h"
#include "dialogs/macro/macrodialogs.h"
#include "framework/testing/messaging_fixtures.h"
#include "messages/testing/autodoc_stub.h"
#include "messages/testing/selection_fixtures.h"
#include "platform/testing/win_testing.h"
#include "platform/win/input.h"

namespace {

using qv::testing::PressKey;
using qv::testing::PumpUntilIdle;
using Trevo::RepeatSelectEveryDlgImp;

// Four channels "Ch0".."Ch3" and a selection: none, a point or a range.
class SelectionDoc final : public analysistest::TitledDoc {
 public:
  // Point is an empty range (start and end both at tick 10); Range runs from tick 10 to tick 500.
  // The OK and button rules treat the two differently.
  enum Kind { None, Point, Range };
  // Builds a new selection object on each call, so a change of kind shows at the next call. With
  // None the object is handed out as constructed, with no channel or range set, and the call still
  // succeeds.
  STDMETHODIMP GetSelection(IAutoTrevoSelection **out) override {
    auto *s = new seltest::Selection();
    if (kind != None) {
      s->S().channels.SetCount(1);
      s->S().channels[0].selected = -1;
      s->S().range.start = TickPosition{10, 0};
      s->S().range.end = TickPosition{kind == Range ? 500 : 10, 0};
    }
    *out = s;
    return S_OK;
  }
  Kind kind = None;
};

HWND Item(HWND d, int id) { return ::GetDlgItem(d, id); }
// Clicks the middle of the client area. A client rectangle starts at 0,0, so half of right and
// bottom is its centre.
void ClickWindow(HWND item) {
  RECT r{};
  ::GetClientRect(item, &r);
  qv::testing::ClickAt(item, POINT{r.right / 2, r.bottom / 2});
}
void Click(HWND d, int id) { ClickWindow(Item(d, id)); }
bool Enabled(HWND d, int id) { return ::IsWindowEnabled(Item(d, id)) != FALSE; }
bool Visible(HWND d, int id) { return ::IsWindowVisible(Item(d, id)) != FALSE; }
bool Checked(HWND d, int id) { return ::IsDlgButtonChecked(d, id) == BST_CHECKED; }
// Reads at most 299 characters. The buffer starts zeroed, so a window without text, or a failed
// read, gives an empty string.
std::u16string Text(HWND w) {
  char16_t buffer[300] = {};
  ::GetWindowTextW(w, buffer, 300);
  return buffer;
}
// Replaces the edit's text by real key presses, so the edit's change notifications run as they do
// for a user. The old text is selected and deleted first.
void TypeInto(HWND edit, const char *text) {
  ::SetFocus(edit);
  ::SendMessageW(edit, EM_SETSEL, 0, -1);
  PressKey(VK_DELETE);
  // Digits have the same code as their virtual keys, but the code of '.' is that of VK_DELETE, so
  // it has to be sent as VK_DECIMAL.
  for (const char *c = text; *c; ++c) PressKey(*c == '.' ? VK_DECIMAL : *c);
}
// Picks a drop-down's entry by keys: focus, Home, then Down index times.
void Pick(HWND list, int index) {
  ::SetFocus(list);
  // Home makes the result independent of the entry selected before. The index counts from 0: for
  // entry 2 the selection goes to 0, then 1, then 2, so the entries on the way are passed through
  // too.
  PressKey(VK_HOME);
  for (int i = 0; i < index; ++i) PressKey(VK_DOWN);
}
// A window that has no font set answers WM_GETFONT with null, which counts as not italic.
bool Italic(HWND edit) {
  LOGFONTW font{};
  auto h = reinterpret_cast<HGDIOBJ>(::SendMessageW(edit, WM_GETFONT, 0, 0));
  return h && ::GetObjectW(h, sizeof font, &font) && font.lfItalic;
}

// Closes the invalid-settings warning when it comes up, counting it; shot, when set, is
// run on the warning first. Once the dialog has closed its owner is active again: that is
// not a warning.
int g_warnings = 0;
// PressOk sets both handles before each click, so that CloseWarning can tell a warning from the
// dialog and its owner.
HWND g_dialog = nullptr;
HWND g_owner = nullptr;
std::function<void(HWND)> g_shot;
// Timer callback that takes an active window other than the dialog and its owner for the warning.
// Until there is one it does nothing and waits for the next tick.
void CloseWarning(HWND, UINT, UINT_PTR timer, DWORD) {
  if (HWND w = ::GetActiveWindow(); w && w != g_dialog && w != g_owner) {
    // The timer is stopped before anything else runs, so messages handled while g_shot works can't
    // count the same warning twice. IDOK is posted, not sent, so the warning handles it after this
    // callback has returned.
    ++g_warnings;
    ::KillTimer(nullptr, timer);
    if (g_shot) g_shot(w);
    ::PostMessageW(w, WM_COMMAND, IDOK, 0);
  }
}

// Runs the dialog modeless under a visible owner, so a test can inspect it between inputs. Tests
// fill in record and doc.kind before Open, then read Working() for the edited copy and record for
// what OK stored.
class MultiAddDialog : public ::testing::Test {
 protected:
  void SetUp() override { fwtest::EnsureFramework(); }
  // The dialog goes before its owner window, and the window system is reset once both are gone.
  // g_shot is cleared because it may refer to locals of the finished test.
  void TearDown() override {
    delete dialog;
    dialog = nullptr;
    owner.Destroy();
    qv::testing::ResetWindowSystem();
    g_shot = nullptr;
  }
  // May be called several times in one test: the owner is created once, and the former dialog is
  // deleted before the new one is built from the present record. Handles from an earlier call are
  // then invalid.
  HWND Open(int purpose = 1, bool recording = false) {
    if (!owner.GetHandle()) {
      EXPECT_TRUE(owner.Create());
      owner.ShowWindow(SW_SHOW);
    }
    delete dialog;
    dialog = new RepeatSelectEveryDlgImp(&owner, &doc, &record, purpose, recording);
    EXPECT_TRUE(dialog->Create());
    dialog->ShowWindow(SW_SHOW);
    PumpUntilIdle();
    return dialog->GetHandle();
  }
  // Fetch this again after a switch of ways, since each switch replaces the page and its window.
  HWND PageHandle() const { return dialog->Page() ? dialog->Page()->GetHandle() : nullptr; }
  // The way is the position in the list and also the FindUsing value: 0 time, 1 comment, 2 event
  // marker, 3 Vimbe pages.
  void ChooseWay(HWND d, int way) {
    Pick(Item(d, IDC_REPEATSEL_FIND_LIST), way);
    PumpUntilIdle();
  }
  // Clicks OK and returns how many warnings came up; 0 means that none stopped the closing. It
  // doesn't say that the dialog closed, so callers check that with IsWindow.
  int PressOk(HWND d) {
    g_warnings = 0;
    g_dialog = d;
    g_owner = owner.GetHandle();
    // The timer must run before the click, because a warning with its own message loop holds up
    // the click until CloseWarning ends it. Without a window the system picks the timer's id, so
    // the returned one is used to kill it. Killing it again after CloseWarning did so has no
    // effect.
    UINT_PTR timer = ::SetTimer(nullptr, 0, 10, &CloseWarning);
    Click(d, IDOK);
    ::KillTimer(nullptr, timer);
    return g_warnings;
  }

  owl::TWindow owner{nullptr, u"owner"};
  SelectionDoc doc;
  RepeatSelectData record;
  // Owned by the fixture. Closing the dialog destroys its window but not this object, which stays
  // until the next Open or TearDown.
  RepeatSelectEveryDlgImp *dialog = nullptr;
};

// In these rows OK is enabled when the checked button is itself usable. A point leaves "current
// selection" checked but disabled, so OK is disabled; a range enables both. In macro use and while
// recording no button starts checked, whatever StepThrough holds, so OK starts disabled.
TEST_F(MultiAddDialog, StepThroughButtonsAndOkFollowTheUseAndTheSelection) {
  struct Case {
    const char *name;
    int purpose;
    bool recording;
    SelectionDoc::Kind selection;
    LONG stepThrough, findUsing;
    bool whole, block, current;                      // checked
    bool blockEnabled, currentEnabled, radiosShown;  // shown: else "all Vimbe pages"
    bool ok;
    const char16_t *okText;
  } cases[] = {
      {"no selection, block stored", 1, false, SelectionDoc::None, 1, 0, false, true, false, false,
       false, true, false, u"Add"},
      {"a range, current stored", 1, false, SelectionDoc::Range, 2, 0, false, false, true, true,
       true, true, true, u"Add"},
      {"a point, current stored", 1, false, SelectionDoc::Point, 2, 0, false, false, true, true,
       false, true, false, u"Add"},
      {"recording: the template's buttons", 1, true, SelectionDoc::None, 1, 0, false, false, false,
       true, true, true, false, u"OK"},
      {"macro use, block stored", 0, false, SelectionDoc::Range, 1, 0, false, false, false, true,
       true, true, false, u"OK"},
      {"macro use, current stored", 0, false, SelectionDoc::Range, 2, 1, false, false, false, true,
       true, true, false, u"OK"},
      {"Vimbe way: whole file", 1, false, SelectionDoc::None, 1, 3, true, false, false, false,
       false, false, true, u"Add"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Each row starts from a default record, so nothing set for one row reaches the next.
    record = RepeatSelectData();
    record.StepThrough = c.stepThrough;
    record.FindUsing = c.findUsing;
    doc.kind = c.selection;
    HWND d = Open(c.purpose, c.recording);
    EXPECT_EQ(Checked(d, IDC_REPEATSEL_WHOLE_FILE), c.whole);
    EXPECT_EQ(Checked(d, IDC_REPEATSEL_BLOCK), c.block);
    EXPECT_EQ(Checked(d, IDC_REPEATSEL_CURRENT_SELECTION), c.current);
    EXPECT_EQ(Enabled(d, IDC_REPEATSEL_BLOCK), c.blockEnabled);
    EXPECT_EQ(Enabled(d, IDC_REPEATSEL_CURRENT_SELECTION), c.currentEnabled);
    for (int id : {IDC_REPEATSEL_STEP_LABEL, IDC_REPEATSEL_WHOLE_FILE, IDC_REPEATSEL_BLOCK,
                   IDC_REPEATSEL_CURRENT_SELECTION})
      EXPECT_EQ(Visible(d, id), c.radiosShown) << id;
    // The "all pages" label takes the place of the radio buttons, so exactly one of the two is
    // visible.
    EXPECT_EQ(Visible(d, IDC_REPEATSEL_ALL_PAGES_LABEL), !c.radiosShown);
    EXPECT_EQ(Enabled(d, IDOK), c.ok);
    EXPECT_EQ(Text(Item(d, IDOK)), c.okText);
    const char16_t *ways[] = {u"Time", u"Comment", u"Event Marker", u"Vimbe Pages"};
    EXPECT_EQ(Text(Item(d, IDC_REPEATSEL_FIND_LIST)), ways[c.findUsing]);
    // Opening with the Vimbe way stored turns the stored 1 into 0 in the working copy at once,
    // before OK.
    if (c.findUsing == 3) EXPECT_EQ(dialog->Working().StepThrough, 0);
  }
}

// Starts with the block stored and no selection, which disables OK. Choosing the whole file needs
// no selection, so it enables OK, and the closing then writes 0 over the stored 1.
TEST_F(MultiAddDialog, WholeFileEnablesOkWithoutASelection) {
  record.StepThrough = 1;
  HWND d = Open();
  ASSERT_FALSE(Enabled(d, IDOK));
  // The other buttons' handlers leave OK alone.
  Click(d, IDC_REPEATSEL_WHOLE_FILE);
  EXPECT_TRUE(Enabled(d, IDOK));
  EXPECT_TRUE(Checked(d, IDC_REPEATSEL_WHOLE_FILE));
  EXPECT_FALSE(Checked(d, IDC_REPEATSEL_BLOCK));
  EXPECT_EQ(dialog->Working().StepThrough, 0);
  EXPECT_EQ(PressOk(d), 0);
  EXPECT_FALSE(::IsWindow(d));
  EXPECT_EQ(record.StepThrough, 0);
}

// Leaving a page writes its values to the working record and destroys it; coming back builds a new
// page from that record. The typed 7 must therefore survive in both the control and the working
// copy, yet not reach the caller's record after Cancel.
TEST_F(MultiAddDialog, SwitchingPagesKeepsTheirValuesAndCancelKeepsTheRecord) {
  HWND d = Open();
  ASSERT_NE(dialog->GetTimePage(), nullptr);
  TypeInto(Item(PageHandle(), IDC_TIMEPAGE_SELECT_TIME), "7");
  ChooseWay(d, 1);
  // The old page object is gone here, so pointers and handles taken from it must not be used
  // again.
  EXPECT_EQ(dialog->GetTimePage(), nullptr);
  ASSERT_NE(dialog->GetCommentPage(), nullptr);
  EXPECT_TRUE(::IsWindowVisible(PageHandle()));
  EXPECT_EQ(dialog->Working().FindUsing, 1);
  ChooseWay(d, 0);
  ASSERT_NE(dialog->GetTimePage(), nullptr);
  EXPECT_EQ(dialog->GetTimePage()->SelectUnits()->GetTimeValue().value, 7.0);
  EXPECT_EQ(dialog->Working().SelectTime.time.seconds, 7.0);

  Click(d, IDCANCEL);
  EXPECT_FALSE(::IsWindow(d));
  // Comparing with a default record keeps the test independent of what the default select time is.
  const RepeatSelectData fresh;
  EXPECT_EQ(record.FindUsing, 0);
  EXPECT_EQ(record.SelectTime.time.seconds, fresh.SelectTime.time.seconds);
}

// Selecting 10 s in every 5 s would overlap, so the mark shows while typing and OK brings up one
// warning, leaving the dialog open and the record unchanged. With 5 s in every 5 s the mark goes
// and OK succeeds.
TEST_F(MultiAddDialog, ASelectionLongerThanItsStepWarnsAndKeepsTheDialog) {
  // The every time takes part in the comparison, and its edit is enabled, only while this box is
  // checked.
  record.EveryChecked = true;
  HWND d = Open();
  HWND page = PageHandle();
  ASSERT_TRUE(Enabled(page, IDC_TIMEPAGE_EVERY_TIME));
  TypeInto(Item(page, IDC_TIMEPAGE_SELECT_TIME), "10");
  TypeInto(Item(page, IDC_TIMEPAGE_EVERY_TIME), "5");
  Trevo::TimePage *time = dialog->GetTimePage();
  EXPECT_TRUE(time->StepMark()->IsShown());
  EXPECT_EQ(time->StepMark()->title, ZEL::String(u"'Every' Step Too Short"));
  EXPECT_EQ(time->StepMark()->text,
            ZEL::String(u"The 'Every' step must be greater than the selection time."));
  const std::string refs = QV_DIALOGS_datapad_DATA;
  // The start value makes the check below fail if the warning never came up; a matching picture
  // gives an empty string.
  std::string shot = "not taken";
  g_shot = [&](HWND w) {
    shot = qv::testing::CompareSurfaceWithReference(w, refs + "/multiadd_warning.png",
                                                    "multiadd_warning");
  };
  EXPECT_EQ(PressOk(d), 1);
  EXPECT_EQ(shot, "");
  // The function refers to locals of this test and must not run in the second PressOk.
  g_shot = nullptr;
  EXPECT_TRUE(::IsWindow(d));
  EXPECT_EQ(record.SelectTime.time.seconds, RepeatSelectData().SelectTime.time.seconds);

  // A switch of ways is not stopped by it; equal times pass.
  TypeInto(Item(page, IDC_TIMEPAGE_SELECT_TIME), "5");
  EXPECT_FALSE(time->StepMark()->IsShown());
  // One click turns the box off, which is stored as AllowPartial false.
  Click(page, IDC_TIMEPAGE_ALLOW);
  EXPECT_EQ(PressOk(d), 0);
  EXPECT_FALSE(::IsWindow(d));
  EXPECT_EQ(record.SelectTime.time.seconds, 5.0);
  EXPECT_EQ(record.EveryTime.time.seconds, 5.0);
  EXPECT_TRUE(record.EveryChecked);
  EXPECT_FALSE(record.AllowPartial);
  EXPECT_EQ(record.SelectionPeriod.first, 5.0);
  // NaN is unequal to itself, so EXPECT_EQ could not check this value.
  EXPECT_TRUE(std::isnan(record.SelectionPeriod.second));
}

// The box starts clear, so a select time of 10 shows no mark. The first click on it enables the
// every edit for typing, the second clears the box again before OK.
TEST_F(MultiAddDialog, WithEveryClearTheEveryTimeIsNeitherCheckedNorCompared) {
  HWND d = Open();
  HWND page = PageHandle();
  EXPECT_FALSE(Enabled(page, IDC_TIMEPAGE_EVERY_TIME));
  TypeInto(Item(page, IDC_TIMEPAGE_SELECT_TIME), "10");
  EXPECT_FALSE(dialog->GetTimePage()->StepMark()->IsShown());
  // A bad every time, typed while the box was checked, counts for nothing once it is clear.
  Click(page, IDC_TIMEPAGE_EVERY);
  TypeInto(Item(page, IDC_TIMEPAGE_EVERY_TIME), "abc");
  Click(page, IDC_TIMEPAGE_EVERY);
  EXPECT_EQ(PressOk(d), 0);
  EXPECT_FALSE(::IsWindow(d));
  EXPECT_FALSE(record.EveryChecked);
  EXPECT_EQ(record.SelectTime.time.seconds, 10.0);
}

// Choice 1 works on the current selection, which this document lacks, so OK is disabled; choices 0
// and 2 need none. The stored block must not count here, though it disabled OK on the time page.
TEST_F(MultiAddDialog, TheVimbeWayFollowsThePagesChoiceAndStoresWholeFile) {
  struct Case {
    LONG vimbeSelect;
    bool ok;
  } cases[] = {{0, true}, {1, false}, {2, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.vimbeSelect);
    record = RepeatSelectData();
    record.StepThrough = 1;  // the block, with no selection
    record.VimbeSelect = c.vimbeSelect;
    HWND d = Open();
    ASSERT_FALSE(Enabled(d, IDOK));
    ChooseWay(d, 3);
    ASSERT_NE(dialog->GetVimbePage(), nullptr);
    EXPECT_EQ(Enabled(d, IDOK), c.ok);
    // Switching to the way after opening leaves the button unchecked, unlike opening with the way
    // already stored. The 0 expected below thus comes from the way, not from a checked button.
    EXPECT_FALSE(Checked(d, IDC_REPEATSEL_WHOLE_FILE));
    if (!c.ok) continue;
    EXPECT_EQ(PressOk(d), 0);
    EXPECT_FALSE(::IsWindow(d));
    EXPECT_EQ(record.FindUsing, 3);
    EXPECT_EQ(record.StepThrough, 0);
    EXPECT_EQ(record.VimbeSelect, c.vimbeSelect);
  }
}

// The edits show the size of a time and the side lists carry its sign. From -0.5 and to 2.0 both
// give entry 1, so the same index stands for opposite signs in the two lists. OK must put the sign
// back: 0.5 is stored as -0.5 again.
TEST_F(MultiAddDialog, TheVimbePageShowsSignsInItsSideLists) {
  record.FindUsing = 3;
  record.VimbeSelect = 1;
  record.VimbeFrom = MultiAddCondition(-0.5, 2, 0, ZEL::String());
  record.VimbeTo = MultiAddCondition(2.0, 2, 0, ZEL::String());
  HWND d = Open();
  ZELControls::TimeAroundControl *around = dialog->GetVimbePage()->Around();
  HWND page = PageHandle();
  EXPECT_EQ(around->firstUnits->GetEdit()->GetText(), u"0.5");
  EXPECT_EQ(around->firstSide->GetSelIndex(), 1) << "the after entry";
  EXPECT_EQ(around->secondUnits->GetEdit()->GetText(), u"2.0");
  EXPECT_EQ(around->secondSide->GetSelIndex(), 1);
  EXPECT_FALSE(::IsWindowVisible(around->firstLabel->GetHandle()));
  EXPECT_TRUE(Checked(page, IDC_VIMBEPAGE_CURRENT));
  EXPECT_FALSE(Enabled(page, IDC_VIMBEPAGE_CURRENT)) << "no complete selection";
  EXPECT_FALSE(::IsWindowEnabled(around->firstUnits->GetEdit()->GetHandle()));
  // Moves from choice 1, where the times are disabled, to choice 2, which enables them and doesn't
  // depend on a selection.
  Click(page, IDC_VIMBEPAGE_FROM);
  EXPECT_TRUE(::IsWindowEnabled(around->firstUnits->GetEdit()->GetHandle()));
  EXPECT_EQ(PressOk(d), 0);
  EXPECT_EQ(record.VimbeSelect, 2);
  EXPECT_EQ(record.VimbeFrom.time.seconds, -0.5);
  EXPECT_EQ(record.VimbeTo.time.seconds, 2.0);
}

// The stored choice is 0 at the item, 1 for a time, 2 to the next item. The time and its placement
// are enabled with 1, the comment page's next edit with 2. A click on the label beside "for" must
// act like its button.
TEST_F(MultiAddDialog, TheCommentAndMarkerPagesChoices) {
  struct Case {
    const char *name;
    int way, click;  // a button or label of the page
    int checked;
    LONG select;
    bool forTime, placement, next;  // enabled
  } cases[] = {
      {"comment: to the next", 1, IDC_COMMENTPAGE_NEXT, IDC_COMMENTPAGE_NEXT, 2, false, false,
       true},
      {"comment: at the comment", 1, IDC_COMMENTPAGE_AT, IDC_COMMENTPAGE_AT, 0, false, false,
       false},
      {"comment: the label chooses for", 1, IDC_COMMENTPAGE_FOR_LABEL, IDC_COMMENTPAGE_FOR, 1, true,
       true, false},
      {"marker: to the next", 2, IDC_MARKERPAGE_NEXT, IDC_MARKERPAGE_NEXT, 2, false, false, false},
      {"marker: the label chooses for", 2, IDC_MARKERPAGE_FOR_LABEL, IDC_MARKERPAGE_FOR, 1, true,
       true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    record = RepeatSelectData();
    record.FindUsing = c.way;
    // Starts from a choice other than the expected one, so the click has to make the change: 1
    // when 0 is expected, otherwise 0.
    record.CommentSelect = record.MarkerSelect = c.select == 0 ? 1 : 0;
    HWND d = Open();
    HWND page = PageHandle();
    const bool comment = c.way == 1;
    const int channels = comment ? IDC_COMMENTPAGE_CHANNELS : IDC_MARKERPAGE_CHANNELS;
    EXPECT_EQ(Text(Item(page, channels)), u"Any");
    Click(page, c.click);
    EXPECT_TRUE(Checked(page, c.checked));
    const int forTime = comment ? IDC_COMMENTPAGE_FOR_TIME : IDC_MARKERPAGE_FOR_TIME;
    const int placement = comment ? IDC_COMMENTPAGE_PLACEMENT : IDC_MARKERPAGE_PLACEMENT;
    EXPECT_EQ(Enabled(page, forTime), c.forTime);
    EXPECT_EQ(Enabled(page, placement), c.placement);
    // The marker page has no such edit.
    if (comment) EXPECT_EQ(Enabled(page, IDC_COMMENTPAGE_NEXT_EDIT), c.next);
    // "Any" is entry 0 of the list, so entry 1 is the document's first channel and is stored as 0.
    Pick(Item(page, channels), 1);
    // The placement list takes keys only while enabled. In the other rows the record must keep its
    // default placement, 1.
    if (c.placement) Pick(Item(page, placement), 2);
    EXPECT_EQ(PressOk(d), 0);
    EXPECT_EQ(comment ? record.CommentSelect : record.MarkerSelect, c.select);
    EXPECT_EQ(comment ? record.CommentChannel : record.MarkerChannel, 0) << "the first channel";
    EXPECT_EQ(comment ? record.CommentPlacement : record.MarkerPlacement, c.placement ? 2 : 1);
  }
}

// The hint is real window text, so the page must keep it apart from the stored value: it goes when
// the edit gets the focus and returns when an empty edit loses it.
TEST_F(MultiAddDialog, TheCommentTextsShowAHintAndAreStoredInLowerCase) {
  record.FindUsing = 1;
  // Choice 2 enables the next edit, which has to take a click below.
  record.CommentSelect = 2;
  HWND d = Open();
  HWND page = PageHandle();
  HWND containing = Item(page, IDC_COMMENTPAGE_CONTAINING);
  HWND next = Item(page, IDC_COMMENTPAGE_NEXT_EDIT);
  for (HWND edit : {containing, next}) {
    EXPECT_EQ(Text(edit), u"anything");
    EXPECT_TRUE(Italic(edit));
  }
  ClickWindow(containing);
  EXPECT_EQ(Text(containing), u"");
  EXPECT_FALSE(Italic(containing));
  // These are virtual keys; pressed without Shift they type lower-case letters.
  for (int vk : {'A', 'B', 'C'}) PressKey(vk);
  // The working record follows each change of the text, without waiting for OK.
  EXPECT_EQ(dialog->Working().CommentText, ZEL::String(u"abc"));
  ClickWindow(next);
  EXPECT_EQ(Text(containing), u"abc") << "a text stays as typed";
  EXPECT_EQ(Text(next), u"");
  ClickWindow(containing);
  EXPECT_EQ(Text(next), u"anything") << "the word is shown again, never stored";
  ::SendMessageW(containing, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"Heart ABC"));
  EXPECT_EQ(PressOk(d), 0);
  // Lower case is applied on the way to the record: "Heart ABC" was put in the edit as it stands.
  EXPECT_EQ(record.CommentText, ZEL::String(u"heart abc"));
  EXPECT_TRUE(record.NextCommentText.IsEmpty());
}

// Compares each page with its stored picture. The focus is moved to the drop-down first, so no
// edit shows a caret or drops its hint, and a full repaint is finished before the comparison.
TEST_F(MultiAddDialog, EachPageLooksAsDrawn) {
  record.FindUsing = 0;
  // Draws the time page with its every time enabled.
  record.EveryChecked = true;
  const char *names[] = {"multiadd_time", "multiadd_comment", "multiadd_marker", "multiadd_vimbe"};
  HWND d = Open();
  const std::string data = QV_DIALOGS_datapad_DATA;
  for (int way = 0; way < 4; ++way) {
    SCOPED_TRACE(names[way]);
    // Way 0 is already shown after Open.
    if (way) ChooseWay(d, way);
    ::SetFocus(Item(d, IDC_REPEATSEL_FIND_LIST));
    ::RedrawWindow(d, nullptr, nullptr,
                   RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    PumpUntilIdle();
    EXPECT_EQ(
        qv::testing::CompareSurfaceWithReference(d, data + "/" + names[way] + ".png", names[way]),
        "");
  }
}

// The script the modal seam test runs once its dialog is up: 0 Escape, 1 a click on "Whole
// &file" and Enter.
int g_seamScript = 0;
// Polls until the dialog is the active window, then stops its timer so the script runs once. The
// keys are injected as input, for the modal loop to pick up after this callback returns.
void RunSeamScript(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND w = ::GetActiveWindow();
  if (!w || Text(w) != u"Multiple Add to Data Pad") return;
  ::KillTimer(nullptr, timer);
  if (g_seamScript == 1) Click(w, IDC_REPEATSEL_WHOLE_FILE);
  const int vk = g_seamScript == 1 ? VK_RETURN : VK_ESCAPE;
  qv::win::InjectKey(vk, true);
  qv::win::InjectKey(vk, false);
}

// The call returns only when the dialog closes, so the script and its timer must be set up before
// it. Escape must leave the stored 1 alone; the other script must return IDOK and store 0.
TEST(MultiAddSeam, RunsTheDialogModallyUnderItsCaption) {
  fwtest::EnsureFramework();
  SelectionDoc doc;
  const ZEL::String caption(u"Multiple Add to Data Pad");
  owl::TWindow owner(nullptr, u"owner");
  ASSERT_TRUE(owner.Create());
  const struct {
    int script, result;
    LONG stepThrough;
  } cases[] = {{0, IDCANCEL, 1}, {1, IDOK, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.script);
    RepeatSelectData settings;
    // The block without a selection disables OK, so Enter can succeed only after the script's
    // click on the whole file.
    settings.StepThrough = 1;
    g_seamScript = c.script;
    UINT_PTR timer = ::SetTimer(nullptr, 0, 10, &RunSeamScript);
    EXPECT_EQ(RunMultipleAddDialog(&owner, static_cast<IAutoTrevoDoc *>(&doc), 1, &settings, false,
                                   &caption),
              c.result);
    ::KillTimer(nullptr, timer);
    EXPECT_EQ(settings.StepThrough, c.stepThrough);
  }
  // There is no fixture here, so the test destroys its owner and resets the window system itself.
  owner.Destroy();
  qv::testing::ResetWindowSystem();
}

}  // namespace

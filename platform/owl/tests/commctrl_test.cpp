/*
 * Checks the wrappers for tabs, tooltips, list views, up-down controls, gauges, glyph buttons and
 * date pickers against real control windows. The usual path is to build the wrappers under a
 * parent, create the parent so that the children get their handles, then act through the wrapper
 * or by sending keys and mouse messages. Notifications travel back through the parent's response
 * table or EvCommand, where small parent classes record them. Glyph drawing is judged by reading
 * pixels from memory bitmaps. The fixture gives each test its own application object and resets
 * the window system on both sides.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/controls/controls.h"
#include "platform/owl/owl.h"
#include "platform/owl/controls/datetime.h"
#include "platform/owl/menus/uihelper.h"
#include "platform/testing/win_testing.h"
#include "platform/win/dialog.h"

using namespace owl;

namespace {

constexpr int IDC_TABS = 301, IDC_UPDOWN = 302, IDC_BUDDY = 303;

// A parent that records the notifications its response table receives.
class TNotifyParent : public TWindow {
 public:
  TNotifyParent() : TWindow(nullptr, u"Parent") {}
  std::vector<uint> Codes;
  // Starts at -2 because -1 already means "no selection", so an untouched value can be told from a
  // real answer.
  int SelAtChanging = -2, SelAtChange = -2;
  bool RefuseChange = false;
  TTabControl *Tabs = nullptr;
  int DeltaPos = 0, DeltaFrom = 0, DeltaOverride = 0;

  // Runs before the selection moves, so GetSel still gives the old tab. A nonzero result refuses
  // the move.
  TResult TabChanging(TNotify &) {
    Codes.push_back(TCN_SELCHANGING);
    SelAtChanging = Tabs->GetSel();
    return RefuseChange;
  }
  void TabChanged(TNotify &) {
    Codes.push_back(TCN_SELCHANGE);
    SelAtChange = Tabs->GetSel();
  }
  // NMHDR is the first member of NMUPDOWN, so the header's address is also that of the full
  // structure. The reference reaches the sender's own data, so a step written to iDelta is the one
  // the control uses. DeltaOverride of 0 leaves the step alone, and returning 0 lets the move go
  // on.
  TResult UpDownDelta(TNotify &n) {
    auto &ud = reinterpret_cast<NMUPDOWN &>(static_cast<NMHDR &>(n));
    DeltaFrom = ud.iPos;
    DeltaPos = ud.iDelta;
    if (DeltaOverride) ud.iDelta = DeltaOverride;
    return 0;
  }

  DECLARE_RESPONSE_TABLE(TNotifyParent);
};

// clang-format off
DEFINE_RESPONSE_TABLE1(TNotifyParent, TWindow)
  EV_NOTIFY(IDC_TABS, TCN_SELCHANGING, TabChanging),
  EV_NOTIFY(IDC_TABS, TCN_SELCHANGE, TabChanged),
  EV_NOTIFY(IDC_UPDOWN, UDN_DELTAPOS, UpDownDelta),
END_RESPONSE_TABLE;
// clang-format on

class CommCtrlTest : public ::testing::Test {
 protected:
  void SetUp() override { qv::testing::ResetWindowSystem(); }
  void TearDown() override { qv::testing::ResetWindowSystem(); }
  TApplication app{u"CommCtrl"};
};

TEST_F(CommCtrlTest, TabItemsAndSelectionNotificationsReachTheParentsTable) {
  TNotifyParent parent;
  auto *tabs = new TTabControl(&parent, IDC_TABS, 0, 0, 300, 30);
  parent.Tabs = tabs;
  parent.Create();
  EXPECT_EQ(tabs->Add(u"Signals", 11), 0);
  EXPECT_EQ(tabs->Add(u"Events", 22), 1);
  // Inserting at 0 pushes the others up: Summary (33), Signals (11), Events (22). That is why item
  // 1 carries 11 below.
  EXPECT_EQ(tabs->Insert(u"Summary", 0, 33), 0);
  ASSERT_EQ(tabs->GetCount(), 3);
  EXPECT_EQ(tabs->GetItemText(0), u"Summary");
  EXPECT_EQ(tabs->GetItemText(2), u"Events");
  EXPECT_EQ(tabs->GetItemParam(1), 11);
  // An index past the end gives empty text, not a failure.
  EXPECT_EQ(tabs->GetItemText(5), u"");

  // Selecting by program tells nobody; the user's move notifies before and after.
  tabs->SetSel(0);
  EXPECT_EQ(tabs->GetSel(), 0);
  EXPECT_TRUE(parent.Codes.empty());
  // Right arrow moves from tab 0 to tab 1; the parent sees 0 in the first notification and 1 in
  // the second.
  tabs->SendMessage(WM_KEYDOWN, VK_RIGHT, 0);
  EXPECT_EQ(parent.Codes, (std::vector<uint>{TCN_SELCHANGING, TCN_SELCHANGE}));
  EXPECT_EQ(parent.SelAtChanging, 0);
  EXPECT_EQ(parent.SelAtChange, 1);

  // A parent answering TRUE to the change request keeps the selection.
  parent.RefuseChange = true;
  parent.Codes.clear();
  tabs->SendMessage(WM_KEYDOWN, VK_RIGHT, 0);
  EXPECT_EQ(parent.Codes, (std::vector<uint>{TCN_SELCHANGING}));
  EXPECT_EQ(tabs->GetSel(), 1);

  EXPECT_TRUE(tabs->Delete(0));
  EXPECT_EQ(tabs->GetItemText(0), u"Signals");
  EXPECT_TRUE(tabs->DeleteAll());
  EXPECT_EQ(tabs->GetCount(), 0);
}

TEST_F(CommCtrlTest, TooltipToolsAreAddedUpdatedAndDeleted) {
  TWindow parent(nullptr, u"Parent");
  auto *button = new TButton(&parent, 5, u"Go", 0, 0, 60, 20, false);
  auto *tip = new TTooltip(&parent);
  parent.Create();
  ASSERT_TRUE(tip->GetHandle());
  EXPECT_EQ(tip->GetToolCount(), 0);
  // This form registers the button's handle as the tool's id, with the parent as the owning
  // window. Later lookups therefore need the parent's handle together with buttonId.
  EXPECT_TRUE(tip->AddTool(button->GetHandle(), u"Start the run"));
  EXPECT_TRUE(tip->AddTool(parent.GetHandle(), 7, TRect(100, 0, 150, 40), u"Area"));
  EXPECT_EQ(tip->GetToolCount(), 2);

  // The buffer starts zeroed, so a tool that doesn't exist reads as an empty string. The 80 passed
  // with the message must not exceed the buffer's length.
  auto text = [&](HWND owner, UINT_PTR id) {
    tchar buf[80] = {};
    TTTOOLINFOW ti{};
    ti.cbSize = sizeof ti;
    ti.hwnd = owner;
    ti.uId = id;
    ti.lpszText = buf;
    tip->SendMessage(TTM_GETTEXTW, 80, reinterpret_cast<LPARAM>(&ti));
    return tstring(buf);
  };
  auto buttonId = reinterpret_cast<UINT_PTR>(button->GetHandle());
  EXPECT_EQ(text(parent.GetHandle(), buttonId), u"Start the run");
  EXPECT_EQ(text(parent.GetHandle(), 7), u"Area");

  TTTOOLINFOW info{};
  info.cbSize = sizeof info;
  info.hwnd = parent.GetHandle();
  info.uId = 7;
  ASSERT_TRUE(tip->SendMessage(TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&info)));
  EXPECT_EQ(TRect(info.rect), TRect(100, 0, 150, 40));
  // A tool given by rectangle has a plain number as its id, so the flag that marks the id as a
  // window handle must be clear.
  EXPECT_FALSE(info.uFlags & TTF_IDISHWND);

  tip->UpdateTipText(parent.GetHandle(), 7, u"Changed");
  EXPECT_EQ(text(parent.GetHandle(), 7), u"Changed");
  tip->DeleteTool(parent.GetHandle(), buttonId);
  EXPECT_EQ(tip->GetToolCount(), 1);
  EXPECT_EQ(text(parent.GetHandle(), buttonId), u"");
}

// Orders rows by their item data; the third argument is the value given to SortItems, and nonzero
// reverses the order. For 1 and 3 the result is -1 ascending and 1 descending. Comparing instead
// of subtracting keeps a wide LPARAM difference from being cut to an int.
int CompareByData(LPARAM a, LPARAM b, LPARAM descending) {
  int order = a < b ? -1 : (a > b ? 1 : 0);
  return descending ? -order : order;
}

TEST_F(CommCtrlTest, ListWindowColumnsItemsSelectionAndSorting) {
  TWindow parent(nullptr, u"Parent");
  auto *list = new TListWindow(&parent, 9, 0, 0, 300, 200);
  // Set before the window is created, because columns and sub-items show only in report view.
  list->Attr.Style |= LVS_REPORT;
  parent.Create();
  EXPECT_EQ(list->InsertColumn(0, u"Channel", 100), 0);
  EXPECT_EQ(list->InsertColumn(1, u"Rate", 60, LVCFMT_RIGHT), 1);
  EXPECT_EQ(list->SendMessage(LVM_GETCOLUMNWIDTH, 1), 60);
  LVCOLUMNW col{};
  tchar name[32] = {};
  col.mask = LVCF_TEXT | LVCF_FMT;
  col.pszText = name;
  col.cchTextMax = 32;
  ASSERT_TRUE(list->SendMessage(LVM_GETCOLUMNW, 1, reinterpret_cast<LPARAM>(&col)));
  EXPECT_EQ(tstring(name), u"Rate");
  EXPECT_EQ(col.fmt & LVCFMT_RIGHT, LVCFMT_RIGHT);

  const struct {
    const char16_t *name, *rate;
    LPARAM data;
  } rows[] = {{u"EEG Fp1", u"256", 3}, {u"ECG", u"512", 1}, {u"EMG", u"1024", 2}};
  for (const auto &r : rows) {
    // Inserting at the current count appends, so the rows keep the array's order with data 3, 1,
    // 2.
    int at = list->InsertItem(list->GetItemCount(), r.name, r.data);
    ASSERT_GE(at, 0);
    EXPECT_TRUE(list->SetItemText(at, 1, r.rate));
  }
  ASSERT_EQ(list->GetItemCount(), 3);
  EXPECT_EQ(list->GetItemText(0, 0), u"EEG Fp1");
  EXPECT_EQ(list->GetItemText(1, 1), u"512");
  // Column 2 was never inserted; reading it gives empty text.
  EXPECT_EQ(list->GetItemText(2, 2), u"");
  EXPECT_EQ(list->GetItemData(2), 2);

  EXPECT_EQ(list->GetSelIndex(), -1);
  EXPECT_TRUE(list->SetSel(1, true));
  EXPECT_EQ(list->GetSelIndex(), 1);
  // Starting from -1 includes row 0 in the search. Selecting with true as the second argument has
  // moved the focus as well.
  EXPECT_EQ(list->GetNextItem(-1, LVNI_FOCUSED), 1);

  // Sorting moves the rows with their sub-items and their selection.
  EXPECT_TRUE(list->SortItems(CompareByData));
  // Ascending by data gives ECG (1), EMG (2), EEG Fp1 (3). The selected ECG row moves from 1 to 0
  // and keeps its rate.
  EXPECT_EQ(list->GetItemText(0, 0), u"ECG");
  EXPECT_EQ(list->GetItemText(0, 1), u"512");
  EXPECT_EQ(list->GetItemText(2, 0), u"EEG Fp1");
  EXPECT_EQ(list->GetSelIndex(), 0);
  EXPECT_TRUE(list->SortItems(CompareByData, 1));
  // Descending gives EEG Fp1, EMG, ECG, so ECG's 512 is now found in row 2.
  EXPECT_EQ(list->GetItemData(0), 3);
  EXPECT_EQ(list->GetItemText(2, 1), u"512");

  // Row 2 is where the selection followed ECG in the second sort, so clearing it leaves nothing
  // selected.
  EXPECT_TRUE(list->SetSel(2, false));
  EXPECT_EQ(list->GetSelIndex(), -1);
  EXPECT_TRUE(list->DeleteItem(0));
  EXPECT_EQ(list->GetItemText(0, 0), u"EMG");
  EXPECT_TRUE(list->DeleteColumn(1));
  // Asks the header control itself, to show that the column is gone from the window and not just
  // from the wrapper.
  auto header = reinterpret_cast<HWND>(list->SendMessage(LVM_GETHEADER));
  EXPECT_EQ(::SendMessageW(header, HDM_GETITEMCOUNT, 0, 0), 1);
  EXPECT_TRUE(list->DeleteAllItems());
  EXPECT_EQ(list->GetItemCount(), 0);
}

TEST_F(CommCtrlTest, UpDownKeepsItsBuddyAndAsksTheParentBeforeMoving) {
  TNotifyParent parent;
  auto *buddy = new TEdit(&parent, IDC_BUDDY, u"", 0, 0, 60, 20);
  auto *spin = new TUpDown(&parent, IDC_UPDOWN, 60, 0, 16, 20, buddy);
  // Range and position are given before any window exists; the wrapper must hold them and apply
  // them when the parent is created.
  spin->SetRange(0, 10);
  spin->SetPos(4);
  parent.Create();
  EXPECT_EQ(spin->GetBuddy(), buddy->GetHandle());
  int lo = -1, hi = -1;
  spin->GetRange(lo, hi);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 10);
  EXPECT_EQ(spin->GetPos(), 4);
  EXPECT_EQ(buddy->GetText(), u"4");

  // Up arrow proposes a step of +1 from 4; the parent sees both numbers before the position
  // becomes 5.
  spin->SendMessage(WM_KEYDOWN, VK_UP, 0);
  EXPECT_EQ(parent.DeltaFrom, 4);
  EXPECT_EQ(parent.DeltaPos, 1);
  EXPECT_EQ(spin->GetPos(), 5);
  EXPECT_EQ(buddy->GetText(), u"5");

  // The parent may change the step; the range still bounds the result.
  parent.DeltaOverride = 20;
  spin->SendMessage(WM_KEYDOWN, VK_UP, 0);
  // The override asks for 5 + 20 = 25, which the upper limit cuts to 10.
  EXPECT_EQ(spin->GetPos(), 10);
  parent.DeltaOverride = 0;

  // SetPos returns the position it replaces, here 10, and writes the new one into the buddy.
  EXPECT_EQ(spin->SetPos(2), 10);
  EXPECT_EQ(buddy->GetText(), u"2");
  EXPECT_EQ(spin->SetBuddy(nullptr), buddy->GetHandle());
  EXPECT_EQ(spin->GetBuddy(), nullptr);
}

TEST_F(CommCtrlTest, GaugeClampsItsValueToItsRange) {
  TWindow parent(nullptr, u"Parent");
  auto *gauge = new TGauge(&parent, u"", 11, 0, 0, 200, 20);
  parent.Create();
  ASSERT_TRUE(gauge->GetHandle());
  // The rows with 20 and 10 give the limits the wrong way round; the gauge treats them as 10 to
  // 20, so 15 stays and 5 rises to 10.
  const struct {
    int min, max, set, want;
  } cases[] = {{0, 100, 50, 50}, {0, 100, 150, 100}, {0, 100, -5, 0},
               {20, 10, 15, 15}, {20, 10, 5, 10},    {-50, 50, -60, -50}};
  for (const auto &c : cases) {
    gauge->SetRange(c.min, c.max);
    gauge->SetValue(c.set);
    EXPECT_EQ(gauge->GetValue(), c.want) << c.min << ".." << c.max << " set " << c.set;
  }
  gauge->SetRange(0, 100);
  gauge->SetValue(95);
  gauge->SetStep(10);
  gauge->StepIt();
  // 95 + 10 would be 105; the gauge stops at its upper limit and doesn't wrap round to the start.
  EXPECT_EQ(gauge->GetValue(), 100);
  // A narrowed range pulls the value in.
  gauge->SetRange(0, 40);
  int lo = 0, hi = 0;
  gauge->GetRange(lo, hi);
  EXPECT_EQ(hi, 40);
  EXPECT_EQ(gauge->GetValue(), 40);
}

}  // namespace

namespace {

// Counts the draw requests that arrive through the parent, then draws as usual.
class TCountingGlyphButton : public TGlyphButton {
 public:
  using TGlyphButton::TGlyphButton;
  int Draws = 0;
  void ODADrawEntire(const DRAWITEMSTRUCT &d) override {
    ++Draws;
    TGlyphButton::ODADrawEntire(d);
  }
};

// The memory DC ends with the function, so the returned bitmap is no longer selected anywhere.
// This matters because GDI lets a bitmap be selected into just one DC at a time.
TBitmap *SolidBitmap(const TColor &color, int w, int h) {
  TScreenDC screen;
  auto *bitmap = new TBitmap(screen, w, h);
  TMemoryDC mem(*bitmap);
  mem.FillRect(TRect(0, 0, w, h), TBrush(color));
  return bitmap;
}

TEST_F(CommCtrlTest, GlyphButtonLaysOutAndDrawsItsGlyph) {
  TWindow parent(nullptr, u"Parent");
  auto *button = new TCountingGlyphButton(&parent, 12, u"Run", 0, 0, 80, 24);
  button->SetGlyph(SolidBitmap(TColor(255, 0, 0), 8, 8));
  button->SetGlyph(SolidBitmap(TColor(0, 0, 255), 8, 8), TGlyphButton::gtDisabled);
  parent.Create();

  // The owner-draw request the button sends its parent comes back to the button.
  parent.ShowWindow(SW_SHOW);
  button->Invalidate();
  ::UpdateWindow(button->GetHandle());
  // The exact number of paints depends on how the window is shown, so only the arrival of one is
  // required.
  EXPECT_GT(button->Draws, 0);

  TRect text, glyph;
  button->LayoutTextGlyph(TRect(0, 0, 80, 24), text, glyph);
  // The 8 by 8 glyph starts 4 from the left edge and is centred in height: (24 - 8) / 2 = 8.
  EXPECT_EQ(glyph, TRect(4, 8, 12, 16));
  EXPECT_GE(text.left, glyph.right);
  button->SetLayoutStyle(TGlyphButton::lsV_SGST);
  button->LayoutTextGlyph(TRect(0, 0, 80, 40), text, glyph);
  // Stacked layout centres the glyph across the width, (80 - 8) / 2 = 36, and puts the text under
  // it. The rectangle is 40 high to leave room for both.
  EXPECT_EQ(glyph.left, 36);
  EXPECT_GE(text.top, glyph.bottom);
  // Back to the side-by-side layout before the drawing checks, which look for the glyph where that
  // layout puts it.
  button->SetLayoutStyle(TGlyphButton::lsH_GTGT);

  TScreenDC screen;
  TBitmap target(screen, 80, 24);
  TMemoryDC mem(target);
  // A draw request made by hand, aimed at a memory bitmap so that the result can be read back
  // pixel by pixel.
  DRAWITEMSTRUCT d{};
  d.CtlType = ODT_BUTTON;
  d.hwndItem = button->GetHandle();
  d.hDC = mem.GetHDC();
  d.rcItem = TRect(0, 0, 80, 24);
  d.itemAction = ODA_DRAWENTIRE;
  // The button's area less 2 on each side; the pixel tested is the middle of the glyph, clear of
  // its edges.
  button->LayoutTextGlyph(TRect(0, 0, 80, 24).InflatedBy(-2, -2), text, glyph);
  TPoint mid((glyph.left + glyph.right) / 2, (glyph.top + glyph.bottom) / 2);
  button->ODADrawEntire(d);
  EXPECT_EQ(mem.GetPixel(mid), TColor(255, 0, 0));
  // The same request with only the state changed must pick the blue disabled glyph over the red
  // one.
  d.itemState = ODS_DISABLED;
  button->ODADrawEntire(d);
  EXPECT_EQ(mem.GetPixel(mid), TColor(0, 0, 255));
}

}  // namespace

namespace {

// A painted glyph button that logs its paint steps.
class TLoggingGlyphButton : public TGlyphButton {
 public:
  TLoggingGlyphButton(TWindow *parent)
      : TGlyphButton(parent, 14, u"Go", 0, 0, 80, 24, TGlyphButton::btPainted) {}
  std::vector<std::string> Steps;
  // Each override logs its step before calling the base, so Steps shows the order in which the
  // button calls them.
  void PaintFrame(TDC &dc, TRect &rect) override {
    Steps.push_back("frame");
    TGlyphButton::PaintFrame(dc, rect);
  }
  void PaintDefaultRect(TDC &dc, TRect &rect) override {
    Steps.push_back("default");
    TGlyphButton::PaintDefaultRect(dc, rect);
  }
  void PaintFace(TDC &dc, const TRect &rect) override {
    Steps.push_back("face");
    TGlyphButton::PaintFace(dc, rect);
  }
  void PaintFocusRect(TDC &dc, const TRect &rect) override {
    Steps.push_back("focus");
    TGlyphButton::PaintFocusRect(dc, rect);
  }
};

// The parent counts the clicks it is sent.
class TClickParent : public TWindow {
 public:
  TClickParent() : TWindow(nullptr, u"Parent") {}
  // 14 is the id that TLoggingGlyphButton passes to its base; other commands aren't counted but
  // still go on to TWindow.
  TResult EvCommand(uint id, HWND control, uint code) override {
    if (id == 14 && code == BN_CLICKED) ++Clicks;
    return TWindow::EvCommand(id, control, code);
  }
  int Clicks = 0;
};

TEST_F(CommCtrlTest, PaintedGlyphButtonStepsStatesAndCels) {
  TClickParent parent;
  auto *button = new TLoggingGlyphButton(&parent);
  EXPECT_EQ(button->GetType(), TGlyphButton::btPainted);
  EXPECT_EQ(button->GetStates(), TGlyphButton::sfShowText | TGlyphButton::sfShowGlyph);
  EXPECT_EQ(button->GetCelArray(), nullptr) << "no up glyph, no cels";
  button->SetGlyph(SolidBitmap(TColor(255, 0, 0), 8, 8));
  button->SetGlyph(SolidBitmap(TColor(0, 0, 255), 8, 8), TGlyphButton::gtDisabled);
  parent.Create();
  parent.ShowWindow(SW_SHOW);

  const TCelArray *cels = button->GetCelArray();
  ASSERT_NE(cels, nullptr);
  // Only two glyphs were given, yet there are three cels: up, pressed and disabled. The flags
  // below tell which of the last two have a picture of their own.
  EXPECT_EQ(cels->NumCels(), 3);
  EXPECT_EQ(cels->CelSize(), TSize(8, 8));
  EXPECT_TRUE(button->IsSet(TGlyphButton::sfDisabledCel));
  EXPECT_FALSE(button->IsSet(TGlyphButton::sfPressedCel));
  {
    TScreenDC screen;
    // Three cels of 8 fill a strip 24 wide; x = 4, 12 and 20 are their middles.
    TBitmap strip(screen, 24, 8);
    TMemoryDC mem(strip);
    for (int cel = 0; cel < 3; ++cel) cels->BitBlt(cel, mem, cel * 8, 0);
    EXPECT_EQ(mem.GetPixel(TPoint(4, 4)), TColor(255, 0, 0));
    EXPECT_EQ(mem.GetPixel(TPoint(12, 4)), TColor(255, 0, 0)) << "no pressed glyph: the up one";
    EXPECT_EQ(mem.GetPixel(TPoint(20, 4)), TColor(0, 0, 255));
  }

  // Clears the log and repaints before returning, so the result holds the steps of this paint
  // alone.
  auto paint = [&] {
    button->Steps.clear();
    ::RedrawWindow(button->GetHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    return button->Steps;
  };
  using Steps = std::vector<std::string>;
  EXPECT_EQ(paint(), (Steps{"frame", "default", "face"}));
  ::SetFocus(button->GetHandle());
  EXPECT_TRUE(button->IsSet(TGlyphButton::sfFocus));
  EXPECT_EQ(paint(), (Steps{"frame", "default", "face", "focus"}));

  // States from messages: press and release inside clicks once; outside not at all.
  struct Case {
    LPARAM up;
    int clicks;
  } cases[] = {{MAKELPARAM(10, 10), 1}, {MAKELPARAM(100, 10), 0}};
  // The button is 80 wide, so a release at x = 100 falls outside: the press ends but no click is
  // sent.
  for (const Case &c : cases) {
    parent.Clicks = 0;
    button->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    EXPECT_TRUE(button->IsSet(TGlyphButton::sfPressed));
    EXPECT_EQ(button->SendMessage(BM_GETSTATE) & BST_PUSHED, BST_PUSHED);
    button->SendMessage(WM_LBUTTONUP, 0, c.up);
    EXPECT_FALSE(button->IsSet(TGlyphButton::sfPressed));
    EXPECT_EQ(parent.Clicks, c.clicks);
  }
  // The pressed state can also be set without mouse or key; EndPress must clear it just the same.
  button->SendMessage(BM_SETSTATE, TRUE);
  EXPECT_TRUE(button->IsSet(TGlyphButton::sfPressed));
  button->EndPress();
  EXPECT_FALSE(button->IsSet(TGlyphButton::sfPressed));
  button->SendMessage(BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  EXPECT_TRUE(button->IsSet(TGlyphButton::sfDefault));
  ::EnableWindow(button->GetHandle(), FALSE);
  EXPECT_TRUE(button->IsSet(TGlyphButton::sfDisabled));
  ::EnableWindow(button->GetHandle(), TRUE);
  EXPECT_FALSE(button->IsSet(TGlyphButton::sfDisabled));
  // Space presses and releases like the mouse.
  parent.Clicks = 0;
  button->SendMessage(WM_KEYDOWN, VK_SPACE);
  EXPECT_TRUE(button->IsSet(TGlyphButton::sfPressed));
  button->SendMessage(WM_KEYUP, VK_SPACE);
  // The click comes with the key's release, as it does with the mouse.
  EXPECT_EQ(parent.Clicks, 1);
}

}  // namespace

namespace {

constexpr int IDC_DATE = 304;

class TDateParent : public TWindow {
 public:
  TDateParent() : TWindow(nullptr, u"Parent") {}
  int Changes = 0;
  SYSTEMTIME Seen{};
  // Copies the date, since the notification's structure belongs to the sender and is only good
  // during the call. The cast relies on NMHDR being the first member.
  void DateChanged(TNotify &n) {
    ++Changes;
    Seen = reinterpret_cast<NMDATETIMECHANGE &>(static_cast<NMHDR &>(n)).st;
  }
  DECLARE_RESPONSE_TABLE(TDateParent);
};

// clang-format off
DEFINE_RESPONSE_TABLE1(TDateParent, TWindow)
  EV_NOTIFY(IDC_DATE, DTN_DATETIMECHANGE, DateChanged),
END_RESPONSE_TABLE;
// clang-format on

}  // namespace

TEST_F(CommCtrlTest, DateTimePickerKeepsADateSetBeforeItsWindowAndTellsChanges) {
  TDateParent parent;
  auto *picker = new TDateTimePicker(&parent, IDC_DATE, 0, 0, 100, 20);
  // The style must be there when the window is made; without it the control would refuse the "no
  // date" state set further down.
  picker->Attr.Style |= DTS_SHOWNONE;
  SYSTEMTIME st{};
  st.wYear = 2025;
  st.wMonth = 6;
  st.wDay = 30;
  // There is no window yet, so the wrapper keeps the date and puts it into the control on
  // creation.
  ASSERT_TRUE(picker->SetTime(st));
  parent.Create();
  SYSTEMTIME out{};
  ASSERT_EQ(picker->GetTime(out), GDT_VALID);
  EXPECT_EQ(out.wYear, 2025);
  EXPECT_EQ(out.wMonth, 6);
  EXPECT_EQ(out.wDay, 30);

  // Up adds a day to 30 June and carries into the month, giving 1 July.
  picker->SendMessage(WM_KEYDOWN, VK_UP, 0);
  EXPECT_EQ(parent.Changes, 1);
  EXPECT_EQ(parent.Seen.wMonth, 7);
  EXPECT_EQ(parent.Seen.wDay, 1);

  ASSERT_TRUE(picker->SetNoTime());
  EXPECT_EQ(picker->GetTime(out), GDT_NONE);
  // The count stays at 1 because a change made by program sends the parent no notification.
  EXPECT_EQ(parent.Changes, 1);
}

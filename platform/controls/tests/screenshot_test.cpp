// Renders small windows of each control kind and compares them with reference images.
// QV_UPDATE_REFERENCES=1 writes the references instead (check them by eye before committing).
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fixture.h"
#include "platform/gdi/image.h"

using namespace ctltest;
using qv::testing::PumpUntilIdle;

namespace {

// A test calls Dialog first, then Add for the controls, and Compare last. Add and Compare work on
// the window stored in dialog, so they need Dialog to have run.
class Screenshots : public ControlTest {
 protected:
  HWND Dialog(const char16_t *title, int w, int h) {
    WCHAR cls[64];
    // Borrows the window class of the fixture's parent, so notifications from the controls arrive
    // in the same window procedure.
    GetClassNameW(parent, cls, 64);
    HWND d = CreateWindowExW(WS_EX_DLGMODALFRAME, cls, title,
                             WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | WS_CLIPCHILDREN, 40,
                             40, w, h, nullptr, nullptr, nullptr, nullptr);
    dialog = d;
    return d;
  }
  HWND Add(const char16_t *cls, const char16_t *text, DWORD style, int x, int y, int w, int h,
           int id = 0, DWORD ex = 0) {
    HWND c = CreateWindowExW(ex, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, dialog,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    // The font is set without a repaint, because Compare redraws the whole dialog anyway.
    SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    return c;
  }
  void Compare(const std::string &name) {
    // Repaints frame, background and children at once, so the picture doesn't depend on what was
    // painted while the controls were set up.
    RedrawWindow(dialog, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    PumpUntilIdle();
    const std::string ref = std::string(QV_CONTROLS_TEST_DATA) + "/" + name + ".png";
    // The result is empty when the image matches; otherwise its text appears in the failure
    // message.
    const std::string wrong =
        qv::testing::CompareSurfaceWithReference(dialog, ref, "qv-controls-" + name);
    EXPECT_EQ(wrong, "") << name;
  }
  HWND dialog = nullptr;
};

TEST_F(Screenshots, Buttons) {
  Dialog(u"Buttons", 300, 230);
  // The group box spans 8 to 148 across and 6 to 116 down, which encloses the four check boxes
  // below it; the last ends at 84 + 17 = 101.
  Add(WC_BUTTONW, u"Options", BS_GROUPBOX, 8, 6, 140, 110);
  HWND c1 = Add(WC_BUTTONW, u"Checked", BS_AUTOCHECKBOX, 18, 24, 110, 17, 11);
  Add(WC_BUTTONW, u"Unchecked", BS_AUTOCHECKBOX, 18, 44, 110, 17, 12);
  HWND c3 = Add(WC_BUTTONW, u"Mixed", BS_AUTO3STATE, 18, 64, 110, 17, 13);
  // Disabled and, further down, also checked, so the greyed check mark is covered as well.
  HWND dis = Add(WC_BUTTONW, u"Disabled", BS_AUTOCHECKBOX | WS_DISABLED, 18, 84, 110, 17, 14);
  SendMessageW(c1, BM_SETCHECK, BST_CHECKED, 0);
  SendMessageW(c3, BM_SETCHECK, BST_INDETERMINATE, 0);
  SendMessageW(dis, BM_SETCHECK, BST_CHECKED, 0);
  // WS_GROUP on the first radio button starts the group that the second one belongs to.
  HWND r1 = Add(WC_BUTTONW, u"Red", BS_AUTORADIOBUTTON | WS_GROUP, 160, 24, 100, 17, 21);
  Add(WC_BUTTONW, u"Green", BS_AUTORADIOBUTTON, 160, 44, 100, 17, 22);
  SendMessageW(r1, BM_SETCHECK, BST_CHECKED, 0);
  // At 120 px wide the text has to wrap, and the height of 30 px leaves room for the second line.
  Add(WC_STATICW, u"A label that wraps onto a second line.", SS_LEFT, 160, 68, 120, 30);
  HWND etch = Add(WC_STATICW, nullptr, SS_ETCHEDHORZ, 8, 124, 276, 2);
  // Painted now, because the pixel is read before Compare redraws the dialog.
  UpdateWindow(etch);
  EXPECT_EQ(qv::testing::SurfacePixel(etch, {5, 0}), qv::gdi::SysColor(16));  // the shadow line
  Add(WC_STATICW, nullptr, SS_BLACKFRAME, 8, 134, 40, 24);
  Add(WC_STATICW, u"Right", SS_RIGHT | SS_SUNKEN, 56, 134, 80, 24);
  Add(WC_BUTTONW, u"OK", BS_DEFPUSHBUTTON, 44, 170, 75, 23, 1);
  HWND cancel = Add(WC_BUTTONW, u"Cancel", BS_PUSHBUTTON, 125, 170, 75, 23, 2);
  Add(WC_BUTTONW, u"Off", BS_PUSHBUTTON | WS_DISABLED, 206, 170, 75, 23, 3);
  // The focus goes to Cancel while OK was created as the default button, so the picture shows the
  // two roles on different buttons.
  SetFocus(cancel);
  Compare("buttons");
}

TEST_F(Screenshots, EditsAndLists) {
  Dialog(u"Edits and lists", 320, 250);
  HWND e = Add(WC_EDITW, u"Selected text", ES_AUTOHSCROLL, 8, 8, 140, 21, 1, WS_EX_CLIENTEDGE);
  Add(WC_EDITW, u"secret", ES_PASSWORD | ES_AUTOHSCROLL, 8, 36, 140, 21, 2, WS_EX_CLIENTEDGE);
  Add(WC_EDITW, u"Read only", ES_READONLY | ES_AUTOHSCROLL, 8, 64, 140, 21, 3, WS_EX_CLIENTEDGE);
  HWND ml = Add(WC_EDITW, u"", ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL, 8, 92, 140, 60, 4,
                WS_EX_CLIENTEDGE);
  // A multiline edit breaks its lines at CR LF pairs.
  SetWindowTextW(ml, u"first line\r\nsecond line\r\nthird line\r\nfourth line\r\nfifth line");
  // Left empty and without the focus, so the cue banner is shown in place of text.
  HWND cue = Add(WC_EDITW, u"", ES_AUTOHSCROLL, 8, 160, 140, 21, 5, WS_EX_CLIENTEDGE);
  SendMessageW(cue, EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(u"Search"));
  // LBS_NOINTEGRALHEIGHT keeps the height at 90 px instead of shrinking it to whole items, so a
  // partly visible row can appear.
  HWND lb = Add(WC_LISTBOXW, nullptr, LBS_NOTIFY | WS_VSCROLL | LBS_NOINTEGRALHEIGHT, 160, 8, 140,
                90, 6, WS_EX_CLIENTEDGE);
  for (auto *s : {u"Apple", u"Banana", u"Cherry", u"Damson", u"Elder", u"Fig", u"Grape", u"Hazel"})
    SendMessageW(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  SendMessageW(lb, LB_SETCURSEL, 2, 0);
  // The height of 120 includes the drop-down list. Closed, the box is far lower, so the next one
  // can start just 30 px below.
  HWND cb = Add(WC_COMBOBOXW, nullptr, CBS_DROPDOWNLIST | WS_VSCROLL, 160, 106, 140, 120, 7);
  HWND cb2 = Add(WC_COMBOBOXW, nullptr, CBS_DROPDOWN | WS_VSCROLL, 160, 136, 140, 120, 8);
  for (auto *s : {u"Small", u"Medium", u"Large"}) {
    SendMessageW(cb, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    SendMessageW(cb2, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  }
  // Indices start at 0, so the first box shows "Medium" and the second "Large".
  SendMessageW(cb, CB_SETCURSEL, 1, 0);
  SendMessageW(cb2, CB_SETCURSEL, 2, 0);
  // An edit without ES_NOHIDESEL hides its selection when it lacks the focus. The range 0 to 8
  // marks the word "Selected".
  SetFocus(e);
  SendMessageW(e, EM_SETSEL, 0, 8);
  Compare("edits");
}

TEST_F(Screenshots, BarsViewsAndTabs) {
  Dialog(u"Bars and views", 340, 280);
  HWND tb = Add(TOOLBARCLASSNAMEW, nullptr, 0, 0, 0, 340, 26, 1);
  TBBUTTON buttons[3] = {};
  buttons[0] =
      TBBUTTON{0, 101, TBSTATE_ENABLED, BTNS_BUTTON, {}, 0, reinterpret_cast<INT_PTR>(u"Open")};
  // A separator has no command, hence the id 0.
  buttons[1] = TBBUTTON{0, 0, TBSTATE_ENABLED, BTNS_SEP, {}, 0, 0};
  buttons[2] = TBBUTTON{0,  102, TBSTATE_ENABLED | TBSTATE_CHECKED, BTNS_CHECK,
                        {}, 0,   reinterpret_cast<INT_PTR>(u"Grid")};
  SendMessageW(tb, TB_ADDBUTTONSW, 3, reinterpret_cast<LPARAM>(buttons));
  HWND hs = Add(WC_SCROLLBARW, nullptr, SBS_HORZ, 8, 34, 150, 17, 2);
  // Range 0 to 99 with a page of 20 allows positions up to 99 - 20 + 1 = 80, so 40 puts the thumb
  // halfway along its travel. The vertical bar uses the same values.
  SCROLLINFO si{sizeof si, SIF_ALL, 0, 99, 20, 40, 0};
  SetScrollInfo(hs, SB_CTL, &si, TRUE);
  HWND vs = Add(WC_SCROLLBARW, nullptr, SBS_VERT, 166, 34, 17, 90, 3);
  SetScrollInfo(vs, SB_CTL, &si, TRUE);
  HWND p1 = Add(PROGRESS_CLASSW, nullptr, 0, 8, 58, 150, 16, 4);
  // Progress bars start with the range 0 to 100, so the positions are percentages.
  SendMessageW(p1, PBM_SETPOS, 60, 0);
  HWND p2 = Add(PROGRESS_CLASSW, nullptr, PBS_SMOOTH, 8, 80, 150, 16, 5);
  SendMessageW(p2, PBM_SETPOS, 35, 0);
  // Has to be created right before the up-down control: UDS_AUTOBUDDY takes the previous window as
  // the buddy, and a control added in between would be taken instead.
  Add(WC_EDITW, u"", ES_NUMBER, 8, 102, 60, 21, 6, WS_EX_CLIENTEDGE);
  HWND ud = Add(UPDOWN_CLASSW, nullptr, UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ALIGNRIGHT, 0, 0, 17,
                21, 7);
  // The range comes before the position, as 1250 lies outside the default range and would be
  // clamped.
  SendMessageW(ud, UDM_SETRANGE32, 0, 2000);
  SendMessageW(ud, UDM_SETPOS32, 0, 1250);
  Add(WC_LINK, u"Read <a href=\"https://example.org\">more</a> here.", 0, 80, 104, 105, 18, 8);
  HWND tab = Add(WC_TABCONTROLW, nullptr, 0, 192, 34, 136, 90, 9);
  for (auto *t : {u"General", u"Extra"}) {
    TCITEMW it{};
    it.mask = TCIF_TEXT;
    it.pszText = const_cast<LPWSTR>(t);
    // Index 9 is past the end, so each tab is appended and "General" stays before "Extra".
    SendMessageW(tab, TCM_INSERTITEMW, 9, reinterpret_cast<LPARAM>(&it));
  }
  // LVS_SHOWSELALWAYS keeps the selected row visible although the list never gets the focus.
  HWND lv = Add(WC_LISTVIEWW, nullptr, LVS_REPORT | LVS_SHOWSELALWAYS, 8, 132, 320, 110, 10,
                WS_EX_CLIENTEDGE);
  SendMessageW(lv, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
  const char16_t *heads[] = {u"Channel", u"Rate", u"Unit"};
  for (int c = 0; c < 3; ++c) {
    // The middle column is right-aligned. The widths add up to 140 + 80 + 80 = 300, which fits
    // into the 320 px list.
    LVCOLUMNW col{LVCF_TEXT | LVCF_WIDTH | LVCF_FMT, c == 1 ? LVCFMT_RIGHT : LVCFMT_LEFT,
                  c == 0 ? 140 : 80};
    col.pszText = const_cast<LPWSTR>(heads[c]);
    SendMessageW(lv, LVM_INSERTCOLUMNW, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&col));
  }
  const char16_t *rows[3][3] = {
      {u"EEG Fp1", u"256", u"uV"}, {u"ECG", u"512", u"mV"}, {u"SpO2", u"1", u"%"}};
  for (int r = 0; r < 3; ++r) {
    LVITEMW it{};
    it.mask = LVIF_TEXT;
    it.iItem = r;
    it.pszText = const_cast<LPWSTR>(rows[r][0]);
    // Inserting creates the row with the text of column 0. The other columns can be filled only
    // once the row exists, through iSubItem.
    SendMessageW(lv, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it));
    for (int c = 1; c < 3; ++c) {
      it.iSubItem = c;
      it.pszText = const_cast<LPWSTR>(rows[r][c]);
      SendMessageW(lv, LVM_SETITEMTEXTW, static_cast<WPARAM>(r), reinterpret_cast<LPARAM>(&it));
    }
  }
  LVITEMW st{};
  // The mask names the bits to change; without it the state would be ignored. Item 1 is the "ECG"
  // row.
  st.stateMask = LVIS_SELECTED;
  st.state = LVIS_SELECTED;
  SendMessageW(lv, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&st));
  Compare("bars");
}

}  // namespace

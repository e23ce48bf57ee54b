// "COMBOBOX": simple, drop-down and drop-down list combo boxes with their list as a popup.
#include <algorithm>

#include "platform/controls/listbox_internal.h"

namespace qv::controls {

namespace {

constexpr int kEditId = 1001;
constexpr int kListId = 1000;
constexpr UINT kOdsComboBoxEdit = 0x1000;

// The combo keeps no items of its own: the list window holds them together with the selection, and
// most CB_ messages are passed on to it as their LB_ counterparts. Keys run from Key through Step
// to Select, while mouse picks come back from the list as kComboListPick or kComboListCancel. Both
// routes end in SyncEdit, which brings the visible field into line with the list.
class ComboBox : public Control {
 public:
  using Control::Control;
  // Null for CBS_DROPDOWNLIST, where the combo itself takes the focus and paints the selected
  // item. Code that reaches for the text has to handle both cases.
  HWND edit = nullptr;
  // A child window in a simple combo, otherwise a popup. Set in WM_CREATE and nulled in
  // WM_DESTROY.
  HWND list = nullptr;
  // True from Drop until CloseUp. A simple combo never sets it, as its list is permanently
  // visible.
  bool dropped = false;
  // Covers the combo and its edit as one unit, so focus moving between the two sends no extra
  // CBN_SETFOCUS or CBN_KILLFOCUS.
  bool focused = false;
  bool extendedUi = false;
  // Upper limit of the popup's height, borders included. WM_CREATE replaces the default for every
  // kind but simple.
  int dropHeight = 100;
  // A minimum only: a popup is at least as wide as the combo, so 0 means the combo's width.
  int droppedWidth = 0;
  // Zero means not measured yet; FieldItemHeight fills it in on demand.
  int fieldHeight = 0;  // item height of the selection field
  // Baseline for an open list: cancelling goes back to it, and a pick is compared with it to
  // decide on CBN_SELCHANGE.
  int selAtDrop = -1;
  int knownSel = -1;  // the selection as of the last notification or programmatic change
  bool buttonDown = false;
  // Scroll-bar styles taken off the combo in WM_NCCREATE and handed to the list in WM_CREATE.
  DWORD listScroll = 0;

  // The kind is a two-bit number, not a set of flags: CBS_DROPDOWNLIST (3) contains the bits of
  // CBS_SIMPLE (1) and CBS_DROPDOWN (2), so it must be compared, not tested with a mask.
  DWORD kind() const { return style() & 3; }
  bool simple() const { return kind() == CBS_SIMPLE; }
  bool dropList() const { return kind() == CBS_DROPDOWNLIST; }

  // Before the list exists and after WM_DESTROY this yields CB_ERR. LB_ERR has the same value, -1,
  // so list results can be returned unchanged as answers to CB_ messages.
  LRESULT L(UINT m, WPARAM w = 0, LPARAM l = 0) {
    return list ? SendMessageW(list, m, w, l) : CB_ERR;
  }
  int Cur() { return static_cast<int>(L(LB_GETCURSEL)); }

  // Starts from the font's line height and caches the result. Owner-draw combos then ask the
  // parent through WM_MEASUREITEM, where item ID -1 stands for the selection field rather than a
  // row; an answer of 0 keeps the font height.
  int FieldItemHeight() {
    if (fieldHeight) return fieldHeight;
    HDC dc = GetDC(hwnd);
    SelectObject(dc, Font());
    fieldHeight = LineHeight(dc);
    ReleaseDC(hwnd, dc);
    if (style() & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) {
      MEASUREITEMSTRUCT mis{ODT_COMBOBOX,
                            static_cast<UINT>(id()),
                            static_cast<UINT>(-1),
                            0,
                            static_cast<UINT>(fieldHeight),
                            0};
      SendMessageW(parent(), WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis));
      if (mis.itemHeight > 0) fieldHeight = static_cast<int>(mis.itemHeight);
    }
    return fieldHeight;
  }
  // An item height of 16 gives a field of 24. Item() takes 2 off the top and bottom, leaving 20
  // for the content, and the frame is drawn in the strip outside it.
  int FieldHeight() { return FieldItemHeight() + 8; }

  // Empty for a simple combo, so no click can hit it. Otherwise it sits 2 pixels inside the frame
  // and is cut short if the window is lower than the field.
  RECT Button() {
    RECT c = Client();
    if (simple()) return RECT{0, 0, 0, 0};
    return RECT{c.right - 2 - kScrollSize, 2, c.right - 2,
                std::min<LONG>(c.bottom, FieldHeight()) - 2};
  }
  RECT Item() {
    RECT c = Client();
    RECT b = Button();
    int right = simple() ? c.right - 2 : b.left;
    return RECT{2, 2, right,
                (simple() ? FieldHeight() : std::min<LONG>(c.bottom, FieldHeight())) - 2};
  }

  // Returns an empty string for no selection, for a failed length query, and for owner-draw items
  // without CBS_HASSTRINGS, whose entries are application values rather than characters.
  std::u16string ItemText(int i) {
    if (i < 0) return {};
    LRESULT n = L(LB_GETTEXTLEN, static_cast<WPARAM>(i));
    if (n < 0) return {};
    if (style() & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) {
      if (!(style() & CBS_HASSTRINGS)) return {};
    }
    // LB_GETTEXT also writes a terminating null, hence the extra element; the resize below drops
    // it again.
    std::u16string s(static_cast<size_t>(n) + 1, 0);
    L(LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(s.data()));
    s.resize(static_cast<size_t>(n));
    return s;
  }

  // Copies the list's selection into the field and records it in knownSel, so it has to follow
  // each selection change made here. It sends no CBN_SELCHANGE; callers decide that. With nothing
  // selected the edit is emptied.
  void SyncEdit() {
    knownSel = Cur();
    if (!edit) {
      InvalidateRect(hwnd, nullptr, FALSE);
      return;
    }
    int i = Cur();
    std::u16string t = ItemText(i);
    SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(t.c_str()));
    // Selects the whole text, so that typing replaces it.
    SendMessageW(edit, EM_SETSEL, 0, -1);
  }

  // Places the edit inside the frame and, in a simple combo, gives the list the rest of the client
  // area. The popup is left out because Drop positions it in screen coordinates.
  void Layout() {
    RECT c = Client();
    RECT it = Item();
    if (edit)
      SetWindowPos(edit, nullptr, it.left + 1, it.top, it.right - it.left - 1, it.bottom - it.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    if (simple() && list)
      SetWindowPos(list, nullptr, 0, FieldHeight(), c.right,
                   std::max<LONG>(0, c.bottom - FieldHeight()), SWP_NOZORDER | SWP_NOACTIVATE);
  }

  void Drop() {
    if (simple() || dropped || !list) return;
    // Sent before the count and selection are read, so that a parent which fills the list on
    // CBN_DROPDOWN gets a popup sized for the new items.
    Command(hwnd, CBN_DROPDOWN);
    // The parent's handler can destroy the combo, in which case there is nothing left to open.
    if (!IsWindow(hwnd)) return;
    RECT wr;
    GetWindowRect(hwnd, &wr);
    int width = std::max<int>(droppedWidth, wr.right - wr.left);
    int count = static_cast<int>(L(LB_GETCOUNT));
    int ih = static_cast<int>(L(LB_GETITEMHEIGHT, 0));
    int h = dropHeight;
    if (!(style() & CBS_NOINTEGRALHEIGHT) && ih > 0) {
      // Rounds down to whole rows, plus 2 pixels for the border. With dropHeight 100 and rows of
      // 16, (100 - 2) / 16 allows 6 rows: ten items give 6 * 16 + 2 = 98, three items give 50, and
      // an empty list still shows one row, 18.
      int n = std::max(1, std::min(count, std::max(1, (dropHeight - 2) / ih)));
      h = n * ih + 2;
    }
    // Read after CBN_DROPDOWN, so a selection made by that handler counts as the starting point.
    selAtDrop = Cur();
    // SWP_NOACTIVATE leaves activation and keyboard focus where they are; keys keep going to the
    // combo or its edit while the list is open.
    SetWindowPos(list, HWND_TOPMOST, wr.left, wr.bottom, width, h, SWP_SHOWWINDOW | SWP_NOACTIVATE);
    dropped = true;
    if (selAtDrop >= 0) L(LB_SETTOPINDEX, static_cast<WPARAM>(selAtDrop));
    // With the capture, the list also receives clicks outside its own window, which lead to
    // kComboListCancel.
    SetCapture(list);
    InvalidateRect(hwnd, nullptr, FALSE);
  }

  // Closes the list; ok chooses its selection.
  void CloseUp(bool ok) {
    if (!dropped) return;
    // Cleared before anything is sent or released, so a nested call triggered by a notification or
    // by the capture change returns at once and CBN_CLOSEUP is sent once per opening.
    dropped = false;
    // The flag only picks the notification. The list's selection isn't touched here; a caller that
    // cancels has to put selAtDrop back itself.
    Command(hwnd, ok ? CBN_SELENDOK : CBN_SELENDCANCEL);
    if (GetCapture() == list) ReleaseCapture();
    ShowWindow(list, SW_HIDE);
    InvalidateRect(hwnd, nullptr, FALSE);
    Command(hwnd, CBN_CLOSEUP);
  }

  // Compares the selection before and after instead of trusting i, so choosing the current item
  // again or a rejected index sends no CBN_SELCHANGE. An index of -1 clears the selection.
  void Select(int i, bool notify) {
    int before = Cur();
    L(LB_SETCURSEL, static_cast<WPARAM>(i));
    SyncEdit();
    if (notify && Cur() != before) Command(hwnd, CBN_SELCHANGE);
  }

  // Moves the selection for navigation keys and the mouse wheel, and notifies the parent at every
  // move, even while the list is open.
  void Step(WPARAM vk) {
    int n = static_cast<int>(L(LB_GETCOUNT));
    if (n == 0) return;
    int i = Cur();
    // A page is one row less than fits, keeping a row of context: 100 / 16 = 6 rows gives a step
    // of 5. With the list closed, Page Up and Page Down move by one.
    int page =
        dropped ? std::max(1, dropHeight / std::max(1, static_cast<int>(L(LB_GETITEMHEIGHT)))) - 1
                : 1;
    switch (vk) {
      case VK_UP:
      case VK_LEFT:
        // Without a selection, either direction starts at the first item.
        i = i < 0 ? 0 : i - 1;
        break;
      case VK_DOWN:
      case VK_RIGHT:
        i = i < 0 ? 0 : i + 1;
        break;
      case VK_PRIOR:
        i -= page;
        break;
      case VK_NEXT:
        i += page;
        break;
      case VK_HOME:
        i = 0;
        break;
      case VK_END:
        i = n - 1;
        break;
      default:
        return;
    }
    // Also covers paging without a selection: Page Up from -1 on a closed list gives -2, which
    // becomes 0.
    i = std::clamp(i, 0, n - 1);
    if (i == Cur()) return;
    Select(i, true);
  }

  // Returns true if the combo used the key. The toggle keys are tested first, so Alt+Down closes
  // an open list instead of moving in it.
  bool Key(WPARAM vk, bool alt) {
    if (vk == VK_F4 || (alt && (vk == VK_DOWN || vk == VK_UP)) ||
        (extendedUi && vk == VK_DOWN && !dropped)) {
      if (dropped)
        CloseUp(true);
      else
        Drop();
      return true;
    }
    if (dropped && vk == VK_RETURN) {
      CloseUp(true);
      return true;
    }
    if (dropped && vk == VK_ESCAPE) {
      // Moves in the open list have already been reported, so going back is reported too: opened
      // on 2, moved to 4, Escape sends CBN_SELENDCANCEL, CBN_CLOSEUP and then CBN_SELCHANGE with 2
      // selected again.
      int now = Cur();
      CloseUp(false);
      if (now != selAtDrop) Select(selAtDrop, true);
      return true;
    }
    // Home, End, Left and Right belong to the caret when there is an edit, so only a drop-down
    // list uses them to change the selection.
    if (vk == VK_UP || vk == VK_DOWN || vk == VK_PRIOR || vk == VK_NEXT ||
        ((vk == VK_HOME || vk == VK_END || vk == VK_LEFT || vk == VK_RIGHT) && dropList())) {
      Step(vk);
      return true;
    }
    return false;
  }

  void Paint(HDC dc) {
    RECT c = Client();
    bool enabled = IsWindowEnabled(hwnd) != FALSE;
    HBRUSH bg = ControlColor(hwnd, dc, dropList() ? WM_CTLCOLORLISTBOX : WM_CTLCOLOREDIT, kWindow);
    // Read straight after ControlColor, because a parent answering the colour message sets its
    // text colour on the DC.
    COLORREF textColor = GetTextColor(dc);
    RECT field{0, 0, c.right, simple() ? FieldHeight() : std::min<LONG>(c.bottom, FieldHeight())};
    FillRect(dc, &field, SysBrush(kBtnFace));
    RECT inner = field;
    InflateRect(&inner, -2, -2);
    FillRect(dc, &inner, enabled ? bg : SysBrush(kBtnFace));
    DrawEdge(dc, &field, EDGE_SUNKEN, BF_RECT);
    if (!simple()) {
      RECT b = Button();
      DrawFrameControl(dc, &b, DFC_SCROLL,
                       DFCS_SCROLLCOMBOBOX | (buttonDown ? DFCS_PUSHED | DFCS_FLAT : 0) |
                           (enabled ? 0 : DFCS_INACTIVE));
    }
    // Only this kind draws its content here; in the others the edit child covers the item area.
    if (dropList()) {
      RECT it = Item();
      InflateRect(&it, -1, -1);
      int i = Cur();
      // While the list is open it shows the selection itself, so the field drops its highlight.
      bool hilite = focused && !dropped;
      if (style() & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) {
        DRAWITEMSTRUCT dis{};
        dis.CtlType = ODT_COMBOBOX;
        dis.CtlID = static_cast<UINT>(id());
        // Becomes 0xFFFFFFFF when nothing is selected, with itemData 0; an owner-draw parent has
        // to expect that.
        dis.itemID = static_cast<UINT>(i);
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState = kOdsComboBoxEdit | (hilite ? ODS_SELECTED | ODS_FOCUS : 0) |
                        (enabled ? 0 : ODS_DISABLED);
        dis.hwndItem = hwnd;
        dis.hDC = dc;
        dis.rcItem = it;
        dis.itemData =
            i >= 0 ? static_cast<ULONG_PTR>(L(LB_GETITEMDATA, static_cast<WPARAM>(i))) : 0;
        SendMessageW(parent(), WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
      } else {
        if (hilite) FillRect(dc, &it, SysBrush(kHighlight));
        HGDIOBJ old = SelectObject(dc, Font());
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, !enabled ? Sys(kGrayText) : hilite ? Sys(kHighlightText) : textColor);
        std::u16string t = ItemText(i);
        RECT tr = it;
        tr.left += 2;
        DrawTextW(dc, t.c_str(), static_cast<int>(t.size()), &tr,
                  DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        SelectObject(dc, old);
        if (hilite) DrawFocus(dc, it);
      }
    }
  }

  // Without an edit, hwndItem is the combo itself. Members not assigned here, cbSize among them,
  // keep the caller's values.
  void Info(COMBOBOXINFO *info) {
    info->rcItem = Item();
    info->rcButton = Button();
    info->stateButton = simple() ? STATE_SYSTEM_INVISIBLE : (buttonDown ? STATE_SYSTEM_PRESSED : 0);
    info->hwndCombo = hwnd;
    info->hwndItem = edit ? edit : hwnd;
    info->hwndList = list;
  }

  // Cases that end in break, and messages not listed, go on to Control::Handle; a return ends the
  // handling here.
  LRESULT Handle(UINT msg, WPARAM w, LPARAM l) override {
    switch (msg) {
      case WM_NCCREATE: {
        // The scroll-bar styles are the list's; the combo box itself has none.
        auto *cs = reinterpret_cast<CREATESTRUCTW *>(l);
        listScroll = static_cast<DWORD>(cs->style) & (WS_VSCROLL | WS_HSCROLL);
        SetWindowLongW(
            hwnd, GWL_STYLE,
            static_cast<LONG>(static_cast<DWORD>(cs->style) & ~(WS_VSCROLL | WS_HSCROLL)));
        break;
      }
      case WM_CREATE: {
        auto *cs = reinterpret_cast<CREATESTRUCTW *>(l);
        DWORD s = style();
        DWORD lbs = LBS_COMBOBOX | LBS_NOTIFY | listScroll | (simple() ? 0 : WS_BORDER);
        if (s & CBS_SORT) lbs |= LBS_SORT;
        if (s & CBS_HASSTRINGS) lbs |= LBS_HASSTRINGS;
        if (s & CBS_OWNERDRAWFIXED) lbs |= LBS_OWNERDRAWFIXED;
        if (s & CBS_OWNERDRAWVARIABLE) lbs |= LBS_OWNERDRAWVARIABLE;
        if (s & CBS_NOINTEGRALHEIGHT) lbs |= LBS_NOINTEGRALHEIGHT;
        if (s & CBS_DISABLENOSCROLL) lbs |= LBS_DISABLENOSCROLL;
        if (simple()) {
          list = CreateWindowExW(
              WS_EX_CLIENTEDGE, kComboListClass, nullptr, WS_CHILD | WS_VISIBLE | lbs, 0, 0, 10, 10,
              hwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kListId)), nullptr, hwnd);
        } else {
          // Created without WS_VISIBLE, so it stays hidden until Drop shows it.
          list = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kComboListClass, nullptr,
                                 WS_POPUP | lbs, 0, 0, 10, 10, hwnd, nullptr, nullptr, hwnd);
        }
        SendMessageW(list, kListSetCombo, reinterpret_cast<WPARAM>(hwnd), 0);
        if (!dropList()) {
          DWORD es = WS_CHILD | WS_VISIBLE | ES_LEFT;
          if (s & CBS_AUTOHSCROLL) es |= ES_AUTOHSCROLL;
          if (s & CBS_UPPERCASE) es |= ES_UPPERCASE;
          if (s & CBS_LOWERCASE) es |= ES_LOWERCASE;
          edit = CreateWindowExW(
              0, WC_EDITW, cs->lpszName && !IS_INTRESOURCE(cs->lpszName) ? cs->lpszName : u"", es,
              0, 0, 10, 10, hwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kEditId)), nullptr,
              nullptr);
        }
        if (!simple()) {
          // The height given at creation includes the dropped list. With cy 200 and an item height
          // of 16, the field takes 24, dropHeight becomes 176 and the window shrinks to 24. If cy
          // leaves too little, the list still gets one row, 16 + 2 = 18.
          dropHeight = std::max(cs->cy - FieldHeight(), FieldItemHeight() + 2);
          SetWindowPos(hwnd, nullptr, 0, 0, cs->cx, FieldHeight(),
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        Layout();
        return 0;
      }
      case WM_SIZE:
        Layout();
        return 0;
      case WM_DESTROY:
        // A simple combo's list is a child and is destroyed along with the window; the popup is
        // destroyed here.
        if (list && !simple()) DestroyWindow(list);
        list = nullptr;
        return 0;
      case WM_GETDLGCODE: {
        LRESULT code = DLGC_WANTCHARS | DLGC_WANTARROWS;
        auto *m = reinterpret_cast<const MSG *>(l);
        // Enter and Escape are claimed only while the list is open. Otherwise the dialog keeps
        // them for its default and cancel buttons.
        if (dropped && m && m->message == WM_KEYDOWN &&
            (m->wParam == VK_RETURN || m->wParam == VK_ESCAPE))
          code |= DLGC_WANTMESSAGE;
        return code;
      }
      case WM_SETFONT:
        font = reinterpret_cast<HFONT>(w);
        // Forces a new measurement with the new font when Layout runs below. This also discards a
        // height set through CB_SETITEMHEIGHT.
        fieldHeight = 0;
        if (edit) SendMessageW(edit, WM_SETFONT, w, l);
        if (list) SendMessageW(list, WM_SETFONT, w, l);
        Layout();
        if (l) Invalidate();
        return 0;
      case WM_GETFONT:
        return reinterpret_cast<LRESULT>(font);
      case WM_SETTEXT:
        if (edit) return SendMessageW(edit, WM_SETTEXT, w, l);
        {
          // Without an edit, setting the text means selecting the item that matches it exactly. No
          // CBN_SELCHANGE follows, and CB_ERR reports that there is no such item.
          LRESULT i = L(LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), l);
          if (i == LB_ERR) return CB_ERR;
          Select(static_cast<int>(i), false);
          return TRUE;
        }
      case WM_GETTEXT:
      case WM_GETTEXTLENGTH: {
        if (edit) return SendMessageW(edit, msg, w, l);
        std::u16string t = ItemText(Cur());
        if (msg == WM_GETTEXTLENGTH) return static_cast<LRESULT>(t.size());
        if (!w || !l) return 0;
        // The buffer size in w counts the terminator: with w = 4, "Apple" is copied as "App" plus
        // a null, and 3 is returned.
        size_t n = std::min(t.size(), static_cast<size_t>(w) - 1);
        std::copy_n(t.data(), n, reinterpret_cast<LPWSTR>(l));
        reinterpret_cast<LPWSTR>(l)[n] = 0;
        return static_cast<LRESULT>(n);
      }
      case WM_COMMAND:
        if (reinterpret_cast<HWND>(l) == edit && edit) {
          switch (HIWORD(w)) {
            case EN_CHANGE:
              Command(hwnd, CBN_EDITCHANGE);
              break;
            case EN_UPDATE:
              Command(hwnd, CBN_EDITUPDATE);
              break;
            case EN_SETFOCUS:
              if (!focused) {
                focused = true;
                Command(hwnd, CBN_SETFOCUS);
              }
              break;
            case EN_KILLFOCUS: {
              HWND f = GetFocus();
              // Focus going to the combo or its list stays within the control and doesn't count as
              // leaving it.
              if (f != hwnd && f != list) {
                if (dropped) CloseUp(false);
                focused = false;
                Command(hwnd, CBN_KILLFOCUS);
              }
              break;
            }
          }
        }
        return 0;
      case kComboListPick: {
        // Here the list has already moved its own selection, so only the edit and the parent need
        // to be told.
        if (w == static_cast<WPARAM>(-2)) {  // keyboard in a simple combo's list
          SyncEdit();
          Command(hwnd, CBN_SELCHANGE);
          return 0;
        }
        // Must be taken before SyncEdit overwrites knownSel and CloseUp clears dropped. Cur()
        // won't do, as the list's selection can already have moved. Opened on 2, picking 5 sends
        // CBN_SELENDOK, CBN_CLOSEUP and CBN_SELCHANGE; picking 2 again leaves out the last.
        int before = dropped ? selAtDrop : knownSel;
        L(LB_SETCURSEL, w);
        SyncEdit();
        if (dropped) {
          CloseUp(true);
        } else {
          Command(hwnd, CBN_SELENDOK);
        }
        if (Cur() != before) Command(hwnd, CBN_SELCHANGE);
        return 0;
      }
      case kComboListCancel: {
        // A click outside the list; on the button or field it just closes.
        int now = Cur();
        CloseUp(false);
        // Unlike Escape in Key, this restores the selection without sending CBN_SELCHANGE.
        if (now != selAtDrop) {
          L(LB_SETCURSEL, static_cast<WPARAM>(selAtDrop));
          SyncEdit();
        }
        return 0;
      }
      case WM_SETFOCUS:
        // CBN_SETFOCUS isn't sent here; it follows from the edit's EN_SETFOCUS.
        if (edit) {
          SetFocus(edit);
          SendMessageW(edit, EM_SETSEL, 0, -1);
          return 0;
        }
        if (!focused) {
          focused = true;
          Invalidate();
          Command(hwnd, CBN_SETFOCUS);
        }
        return 0;
      case WM_KILLFOCUS: {
        HWND f = reinterpret_cast<HWND>(w);
        if (f == edit && edit) return 0;
        if (dropped) CloseUp(false);
        if (focused) {
          focused = false;
          Invalidate();
          Command(hwnd, CBN_KILLFOCUS);
        }
        return 0;
      }
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK: {
        POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
        RECT b = Button();
        // A drop-down list opens from a click anywhere on it, the other drop-down kind only from
        // its button, since clicks in the text are for the edit.
        if (!simple() && (dropList() || PtInRect(&b, p))) {
          HWND f = GetFocus();
          if (f != hwnd && (!edit || f != edit)) SetFocus(edit ? edit : hwnd);
          if (dropped) {
            CloseUp(false);
          } else {
            buttonDown = true;
            Drop();
            buttonDown = false;
            InvalidateRect(hwnd, nullptr, FALSE);
          }
        } else if (edit) {
          SetFocus(edit);
        } else {
          SetFocus(hwnd);
        }
        return 0;
      }
      case WM_KEYDOWN:
        if (Key(w, false)) return 0;
        return 0;
      case WM_SYSKEYDOWN:
        // The filter keeps Alt+F4 away from Key, which would take F4 as the toggle; it goes on to
        // the default handling instead.
        if ((w == VK_DOWN || w == VK_UP) && Key(w, true)) return 0;
        break;
      case WM_CHAR:
        if (dropList() && w >= 0x20) {
          char16_t s[2] = {static_cast<char16_t>(w), 0};
          // The search begins after the current item and wraps round, so typing the same letter
          // repeatedly cycles through the items that start with it. Control characters are
          // filtered out above.
          LRESULT i = L(LB_FINDSTRING, static_cast<WPARAM>(Cur()), reinterpret_cast<LPARAM>(s));
          if (i != LB_ERR) Select(static_cast<int>(i), true);
        }
        return 0;
      case WM_MOUSEWHEEL:
        // One item per message, whatever the size of the wheel delta. An open list leaves the
        // combo's selection alone.
        if (!dropped) Step(GET_WHEEL_DELTA_WPARAM(w) > 0 ? VK_UP : VK_DOWN);
        return 0;
      case WM_ENABLE:
        if (edit) EnableWindow(edit, static_cast<BOOL>(w));
        Invalidate();
        return 0;
      // Paint fills the field's background itself, so erasing first would only add flicker.
      case WM_ERASEBKGND:
        return 1;
      case WM_PAINT:
      case WM_PRINTCLIENT:
        return PaintMessage(*this, msg, w);
      case WM_MEASUREITEM:
      case WM_DRAWITEM:
      case WM_DELETEITEM:
      case WM_COMPAREITEM: {
        // The list's owner-draw messages come through the combo, with its id and type.
        if (msg == WM_MEASUREITEM) reinterpret_cast<MEASUREITEMSTRUCT *>(l)->CtlType = ODT_COMBOBOX;
        if (msg == WM_MEASUREITEM)
          reinterpret_cast<MEASUREITEMSTRUCT *>(l)->CtlID = static_cast<UINT>(id());
        if (msg == WM_DRAWITEM) {
          auto *d = reinterpret_cast<DRAWITEMSTRUCT *>(l);
          d->CtlType = ODT_COMBOBOX;
          d->CtlID = static_cast<UINT>(id());
        }
        if (msg == WM_DELETEITEM) {
          auto *d = reinterpret_cast<DELETEITEMSTRUCT *>(l);
          d->CtlType = ODT_COMBOBOX;
          d->CtlID = static_cast<UINT>(id());
          d->hwndItem = hwnd;
        }
        // The parent's result has to get back to the list: for WM_COMPAREITEM it is the sort
        // order.
        return SendMessageW(parent(), msg, static_cast<WPARAM>(id()), l);
      }
      // Messages answered by the list.
      case CB_ADDSTRING:
        return L(LB_ADDSTRING, w, l);
      case CB_INSERTSTRING:
        return L(LB_INSERTSTRING, w, l);
      case CB_DELETESTRING: {
        LRESULT r = L(LB_DELETESTRING, w, l);
        // The deleted item may be the one shown in the field.
        if (dropList()) Invalidate();
        return r;
      }
      case CB_RESETCONTENT:
        L(LB_RESETCONTENT);
        if (edit) SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u""));
        Invalidate();
        return CB_OKAY;
      case CB_GETCOUNT:
        return L(LB_GETCOUNT);
      case CB_GETCURSEL:
        return L(LB_GETCURSEL);
      case CB_SETCURSEL: {
        LRESULT r = L(LB_SETCURSEL, w);
        // A change made by the program sends no CBN_SELCHANGE, but knownSel must follow it, or a
        // later pick would be compared with an outdated selection.
        SyncEdit();
        if (static_cast<INT_PTR>(w) < 0 && edit)
          SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u""));
        return r;
      }
      case CB_GETLBTEXT:
        return L(LB_GETTEXT, w, l);
      case CB_GETLBTEXTLEN:
        return L(LB_GETTEXTLEN, w, l);
      case CB_GETITEMDATA:
        return L(LB_GETITEMDATA, w, l);
      case CB_SETITEMDATA:
        return L(LB_SETITEMDATA, w, l);
      case CB_FINDSTRING:
        return L(LB_FINDSTRING, w, l);
      case CB_FINDSTRINGEXACT:
        return L(LB_FINDSTRINGEXACT, w, l);
      case CB_SELECTSTRING: {
        LRESULT i = L(LB_FINDSTRING, w, l);
        if (i == LB_ERR) return CB_ERR;
        L(LB_SETCURSEL, static_cast<WPARAM>(i));
        SyncEdit();
        return i;
      }
      case CB_GETTOPINDEX:
        return L(LB_GETTOPINDEX);
      case CB_SETTOPINDEX:
        return L(LB_SETTOPINDEX, w);
      case CB_GETHORIZONTALEXTENT:
        return L(LB_GETHORIZONTALEXTENT);
      case CB_SETHORIZONTALEXTENT:
        return L(LB_SETHORIZONTALEXTENT, w);
      case CB_INITSTORAGE:
        return L(LB_INITSTORAGE, w, l);
      case CB_SETLOCALE:
      case CB_GETLOCALE:
        return 0;
      case CB_SETITEMHEIGHT:
        // Index -1 addresses the selection field, other values the list's rows. A height of 20
        // makes the field 28, and the drop-down kinds resize their window to match.
        if (static_cast<INT_PTR>(w) == -1) {
          fieldHeight = static_cast<int>(l);
          if (!simple()) {
            RECT c = Client();
            SetWindowPos(hwnd, nullptr, 0, 0, c.right, FieldHeight(),
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
          }
          Layout();
          Invalidate();
          return CB_OKAY;
        }
        return L(LB_SETITEMHEIGHT, w, l);
      case CB_GETITEMHEIGHT:
        if (static_cast<INT_PTR>(w) == -1) return FieldItemHeight();
        return L(LB_GETITEMHEIGHT, w);
      case CB_SHOWDROPDOWN:
        if (w)
          Drop();
        else
          CloseUp(false);
        return TRUE;
      case CB_GETDROPPEDSTATE:
        return dropped;
      case CB_GETDROPPEDCONTROLRECT: {
        if (!l) return CB_ERR;
        RECT wr;
        GetWindowRect(hwnd, &wr);
        // Uses dropHeight as it stands, without the rounding to whole rows done in Drop: a field
        // of 24 and a dropHeight of 100 give a rectangle 124 high.
        wr.bottom = wr.top + FieldHeight() + dropHeight;
        wr.right = wr.left + std::max<LONG>(droppedWidth, wr.right - wr.left);
        *reinterpret_cast<RECT *>(l) = wr;
        return CB_OKAY;
      }
      case CB_SETDROPPEDWIDTH: {
        RECT wr;
        GetWindowRect(hwnd, &wr);
        droppedWidth = static_cast<int>(w);
        // Returns the width in effect, not the one requested: 50 on a combo 120 wide gives 120.
        return std::max<LONG>(droppedWidth, wr.right - wr.left);
      }
      case CB_GETDROPPEDWIDTH: {
        RECT wr;
        GetWindowRect(hwnd, &wr);
        return std::max<LONG>(droppedWidth, wr.right - wr.left);
      }
      case CB_SETEXTENDEDUI:
        extendedUi = w != 0;
        return CB_OKAY;
      case CB_GETEXTENDEDUI:
        return extendedUi;
      case CB_LIMITTEXT:
        if (!edit) return FALSE;
        SendMessageW(edit, EM_LIMITTEXT, w, 0);
        return TRUE;
      case CB_GETEDITSEL:
        if (!edit) return CB_ERR;
        return SendMessageW(edit, EM_GETSEL, w, l);
      case CB_SETEDITSEL: {
        if (!edit) return CB_ERR;
        // Both ends are packed as signed 16-bit values, so 0xFFFF has to become -1: start 0 with
        // end -1 selects the whole text.
        auto a = static_cast<short>(LOWORD(l)), b = static_cast<short>(HIWORD(l));
        SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(static_cast<INT_PTR>(a)), b);
        return TRUE;
      }
      case CB_GETCOMBOBOXINFO: {
        auto *info = reinterpret_cast<COMBOBOXINFO *>(l);
        if (!info) return FALSE;
        Info(info);
        return TRUE;
      }
    }
    return Control::Handle(msg, w, l);
  }
};

}  // namespace

void RegisterComboBox() {
  // CS_DBLCLKS turns a quick second click into WM_LBUTTONDBLCLK, which Handle treats like a single
  // click, so fast clicking still opens and closes the list.
  RegisterControlClass(WC_COMBOBOXW, &ControlProc<ComboBox>, CS_DBLCLKS, IDC_ARROW);
}

}  // namespace qv::controls

// Asks the window by message instead of reaching into its object, so the answer comes from the
// combo's own window procedure. A null info or a dead handle gives FALSE.
BOOL GetComboBoxInfo(HWND combo, PCOMBOBOXINFO info) {
  if (!info || !IsWindow(combo)) return FALSE;
  return static_cast<BOOL>(
      SendMessageW(combo, CB_GETCOMBOBOXINFO, 0, reinterpret_cast<LPARAM>(info)));
}

// "LISTBOX": single, multiple and extended selection, owner drawing, sorting and tab stops.
#include "platform/controls/listbox_internal.h"

#include <algorithm>

namespace qv::controls {

namespace {

// Implements the list box behind two window classes, the ordinary LISTBOX and the list a combo box
// uses. Messages arrive in Handle, which edits the items and the scroll position; clicks and most
// keys go through Choose, which updates the selection and tells whether it changed, and SelChange
// then reports it to the parent. Scrolling moves by whole items, and SetTop keeps the first
// visible one in range. When combo is set, the list answers to that window instead: picks and
// cancels go to it as private messages and the usual notifications are withheld.
struct Item {
  std::u16string text;
  // The caller's value for the item. In a list without strings it is the lParam of the insert
  // message and stands in for the text.
  ULONG_PTR data = 0;
  // Used by multiple and extended lists only; a single-selection list goes by cur.
  bool sel = false;
  // Own height in a variable-height list; 0 falls back to the common itemHeight.
  int height = 0;
};

// Sorting and searching both compare through here, so they agree on which texts are equal.
int CompareText(const std::u16string &a, const std::u16string &b) {
  return qv::StrICmpAscii(a.c_str(), b.c_str());
}

class ListBox : public Control {
 public:
  using Control::Control;
  std::vector<Item> items;
  // An index, or -1 when nothing is selected.
  int cur = -1;      // single selection
  int caretIdx = 0;  // the focus item
  // The fixed end of a range that Shift or a drag extends.
  int anchorIdx = 0;
  // Index of the item drawn at the upper edge.
  int top = 0;
  // Common item height in pixels; 0 means not measured yet.
  int itemHeight = 0;
  int hExtent = 0;
  int xOffset = 0;
  bool focused = false;
  // True from a button press in the list until its release.
  bool tracking = false;
  // False between WM_SETREDRAW off and on, when Refresh does nothing.
  bool redraw = true;
  std::vector<INT> tabs;
  HWND combo = nullptr;
  size_t noData = 0;  // LBS_NODATA item count
  bool vbar = false;  // created with WS_VSCROLL: the bar comes and goes with the need

  DWORD st() const { return style(); }
  bool multiple() const { return (st() & LBS_MULTIPLESEL) != 0; }
  bool extended() const { return (st() & LBS_EXTENDEDSEL) != 0; }
  bool multiSel() const { return multiple() || extended(); }
  bool ownerDraw() const { return (st() & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0; }
  // An owner-drawn list without LBS_HASSTRINGS keeps only the data values.
  bool hasStrings() const { return !ownerDraw() || (st() & LBS_HASSTRINGS); }
  bool notify() const { return combo != nullptr || (st() & LBS_NOTIFY); }
  int count() const { return static_cast<int>(items.size()); }

  // Measures the common height on first need. An index outside the items, such as -1, simply gives
  // that common height.
  int ItemHeight(int i) {
    if (itemHeight == 0) {
      HDC dc = GetDC(hwnd);
      SelectObject(dc, Font());
      itemHeight = LineHeight(dc);
      ReleaseDC(hwnd, dc);
      if (st() & LBS_OWNERDRAWFIXED) {
        MEASUREITEMSTRUCT mis{ODT_LISTBOX, static_cast<UINT>(id()),       0,
                              0,           static_cast<UINT>(itemHeight), 0};
        SendMessageW(combo ? combo : parent(), WM_MEASUREITEM, mis.CtlID,
                     reinterpret_cast<LPARAM>(&mis));
        // An owner that leaves a zero height gets the font's line height.
        if (mis.itemHeight > 0) itemHeight = static_cast<int>(mis.itemHeight);
      }
    }
    if ((st() & LBS_OWNERDRAWVARIABLE) && i >= 0 && i < count() &&
        items[static_cast<size_t>(i)].height > 0)
      return items[static_cast<size_t>(i)].height;
    return itemHeight;
  }

  // Positions count from top, so items above it have negative coordinates: with 16-pixel items and
  // top 3, item 1 starts at -32.
  RECT ItemRect(int i) {
    RECT c = Client();
    int y = 0;
    if (i >= top) {
      for (int k = top; k < i; ++k) y += ItemHeight(k);
    } else {
      for (int k = i; k < top; ++k) y -= ItemHeight(k);
    }
    return RECT{0, y, std::max<LONG>(c.right, hExtent), y + ItemHeight(i)};
  }

  int VisibleCount() {
    RECT c = Client();
    int h = 0, n = 0;
    for (int i = top; i < count(); ++i) {
      h += ItemHeight(i);
      if (h > c.bottom) break;
      ++n;
    }
    if (n == 0) n = std::max(1, static_cast<int>(c.bottom / std::max(1, ItemHeight(0))));
    return n;
  }
  // Full rows that fit, judged by the height of item 0: 100 pixels with 16-pixel items give 6. The
  // inner max avoids dividing by zero, the outer one keeps paging and scrolling moving in a tiny
  // window.
  int PageCount() {
    RECT c = Client();
    return std::max(1, static_cast<int>(c.bottom / std::max(1, ItemHeight(0))));
  }

  int ItemAt(POINT p, bool *outside = nullptr) {
    RECT c = Client();
    bool out = !PtInRect(&c, p);
    if (outside) *outside = out;
    int y = 0;
    // Above the window the answer is the item just before top, so a drag held there scrolls up
    // when that item is chosen.
    if (p.y < 0) return std::max(0, top - 1);
    // The walk does not stop at the window's lower edge; a point below it can name a hidden item,
    // which makes a drag scroll down.
    for (int i = top; i < count(); ++i) {
      int h = ItemHeight(i);
      if (p.y < y + h) return i;
      y += h;
    }
    // Space below the last item counts as outside, even within the client area, though the last
    // index is still returned.
    if (outside && count()) *outside = true;
    return count() ? count() - 1 : 0;
  }

  void UpdateScroll() {
    if (!vbar) return;
    // The range's upper end is inclusive. With 10 items and a page of 6 it runs 0..9, so the bar
    // stops at 9 - 6 + 1 = 4, the same limit SetTop uses.
    SCROLLINFO si{sizeof si,
                  SIF_RANGE | SIF_PAGE | SIF_POS,
                  0,
                  std::max(0, count() - 1),
                  static_cast<UINT>(PageCount()),
                  top,
                  0};
    // Greys the bar when all items fit instead of hiding it.
    if (st() & LBS_DISABLENOSCROLL) si.fMask |= SIF_DISABLENOSCROLL;
    SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
  }

  // Callers that change items or heights end here. With redrawing off it skips both steps, and
  // WM_SETREDRAW calls it again to catch up.
  void Refresh() {
    if (!redraw) return;
    UpdateScroll();
    Invalidate();
  }

  void SetTop(int t) {
    int maxTop = std::max(0, count() - PageCount());
    // Keeps the last page full: the largest top is count less one page, or 0 when all items fit.
    t = std::clamp(t, 0, maxTop);
    if (t == top) return;
    top = t;
    Refresh();
  }

  // Scrolls just enough: an item above becomes the first row, an item below the last.
  void EnsureVisible(int i) {
    if (i < 0 || i >= count()) return;
    if (i < top)
      SetTop(i);
    else if (i >= top + PageCount())
      SetTop(i - PageCount() + 1);
  }

  bool IsSel(int i) const {
    if (i < 0 || i >= count()) return false;
    return multiSel() ? items[static_cast<size_t>(i)].sel : i == cur;
  }

  // A combo box's list stays silent here; its combo box learns of choices through kComboListPick.
  void SelChange() {
    if (combo) return;
    if (notify()) Command(hwnd, LBN_SELCHANGE);
  }

  // Returns the index used. A position of -1 or past the end appends, and a null text pointer is
  // stored as empty text.
  int Insert(int at, LPARAM l) {
    Item it;
    if (hasStrings())
      it.text = l ? reinterpret_cast<LPCWSTR>(l) : u"";
    else
      it.data = static_cast<ULONG_PTR>(l);
    if (at < 0 || at > count()) at = count();
    if ((st() & LBS_OWNERDRAWVARIABLE)) {
      MEASUREITEMSTRUCT mis{ODT_LISTBOX, static_cast<UINT>(id()),           static_cast<UINT>(at),
                            0,           static_cast<UINT>(ItemHeight(-1)), it.data};
      // Sent before the item exists, with its coming index and the common height as the proposal
      // the owner may change.
      SendMessageW(combo ? combo : parent(), WM_MEASUREITEM, mis.CtlID,
                   reinterpret_cast<LPARAM>(&mis));
      it.height = static_cast<int>(mis.itemHeight);
    }
    items.insert(items.begin() + at, it);
    // Keeps the selection on the same item: with cur 2, an insert at 1 makes it 3. A cur of -1
    // stays, since at is never negative here.
    if (cur >= at) ++cur;
    // The first item put into an empty list must leave the caret at 0.
    if (caretIdx >= at && count() > 1) ++caretIdx;
    Refresh();
    return at;
  }

  // A linear scan that passes equal texts, so duplicates keep the order in which they were added.
  int SortedPos(LPARAM l) {
    if (hasStrings()) {
      std::u16string s = l ? reinterpret_cast<LPCWSTR>(l) : u"";
      int i = 0;
      while (i < count() && CompareText(items[static_cast<size_t>(i)].text, s) <= 0) ++i;
      return i;
    }
    int i = 0;
    for (; i < count(); ++i) {
      // The existing item goes first and the new one second, with index -1 because it has no place
      // yet. A positive answer means the existing item sorts after the new one, which ends the
      // search.
      COMPAREITEMSTRUCT c{ODT_LISTBOX,
                          static_cast<UINT>(id()),
                          hwnd,
                          static_cast<UINT>(i),
                          items[static_cast<size_t>(i)].data,
                          static_cast<UINT>(-1),
                          static_cast<ULONG_PTR>(l),
                          0};
      LRESULT r = SendMessageW(parent(), WM_COMPAREITEM, c.CtlID, reinterpret_cast<LPARAM>(&c));
      if (r > 0) break;
    }
    return i;
  }

  // Needs a valid index, which callers check, and does not repaint.
  void DeleteAt(int i) {
    if (ownerDraw() || !hasStrings()) {
      DELETEITEMSTRUCT d{ODT_LISTBOX, static_cast<UINT>(id()), static_cast<UINT>(i), hwnd,
                         items[static_cast<size_t>(i)].data};
      // Sent while the item still exists, so the owner can free what its data refers to.
      SendMessageW(combo ? combo : parent(), WM_DELETEITEM, d.CtlID, reinterpret_cast<LPARAM>(&d));
    }
    items.erase(items.begin() + i);
    // Deleting the selected item leaves no selection; deleting an earlier one shifts the index, so
    // cur 4 becomes 3 when item 2 goes.
    if (cur == i)
      cur = -1;
    else if (cur > i)
      --cur;
    // The caret and top fall back to the last item, or to 0 in an empty list.
    if (caretIdx >= count()) caretIdx = std::max(0, count() - 1);
    if (top >= count()) top = std::max(0, count() - 1);
  }

  int Find(int after, LPARAM l, bool exact) {
    int n = count();
    if (n == 0) return LB_ERR;
    std::u16string s = (hasStrings() && l) ? reinterpret_cast<LPCWSTR>(l) : u"";
    // An index out of range starts the search at the first item, as -1 does.
    int start = (after < -1 || after >= n) ? -1 : after;
    // Starts behind the given item, wraps and tries that item last: with 5 items and after 3 the
    // order is 4, 0, 1, 2, 3.
    for (int k = 1; k <= n; ++k) {
      int i = (start + k) % n;
      const Item &it = items[static_cast<size_t>(i)];
      if (!hasStrings()) {
        if (it.data == static_cast<ULONG_PTR>(l)) return i;
        continue;
      }
      // A prefix search compares as many characters as the search text has, so empty text matches
      // the first item tried.
      if (exact ? CompareText(it.text, s) == 0
                : (it.text.size() >= s.size() && CompareText(it.text.substr(0, s.size()), s) == 0))
        return i;
    }
    return LB_ERR;
  }

  // Both ends are included, may come in either order and are cut to the existing items.
  void SelectRange(int a, int b, bool on) {
    if (a > b) std::swap(a, b);
    for (int i = std::max(a, 0); i <= b && i < count(); ++i) items[static_cast<size_t>(i)].sel = on;
  }

  void ClearSel() {
    for (auto &it : items) it.sel = false;
  }

  // The selection a click or key gives; returns true when it changed.
  bool Choose(int i, bool shift, bool ctrl, bool fromKey) {
    // An invalid index, as from a click in an empty list, changes nothing.
    if (i < 0 || i >= count()) return false;
    std::vector<bool> before;
    // Saved so that the end can tell a real change from a click that left things as they were.
    for (auto &it : items) before.push_back(it.sel);
    int oldCur = cur;
    caretIdx = i;
    if (multiple()) {
      // A click toggles the item; a key only moves the caret.
      if (!fromKey) items[static_cast<size_t>(i)].sel = !items[static_cast<size_t>(i)].sel;
    } else if (extended()) {
      // The anchor stays put, so ranges pivot on it: with anchor 2, Shift to 5 selects 2..5 and
      // then Shift to 1 selects 1..2. Ctrl keeps what was selected before.
      if (shift) {
        if (!ctrl) ClearSel();
        SelectRange(anchorIdx, i, true);
      } else if (ctrl) {
        if (!fromKey) {
          items[static_cast<size_t>(i)].sel = !items[static_cast<size_t>(i)].sel;
          // The toggled item becomes the start of the next Shift range.
          anchorIdx = i;
        }
      } else {
        ClearSel();
        items[static_cast<size_t>(i)].sel = true;
        anchorIdx = i;
      }
    } else {
      cur = i;
    }
    EnsureVisible(i);
    Invalidate();
    bool changed = oldCur != cur;
    for (int k = 0; k < count(); ++k)
      changed = changed || before[static_cast<size_t>(k)] != items[static_cast<size_t>(k)].sel;
    return changed;
  }

  void Paint(HDC dc) {
    RECT c = Client();
    HBRUSH bg = ControlColor(hwnd, dc, WM_CTLCOLORLISTBOX, kWindow);
    // Read after ControlColor, because the parent may set the DC's text colour while answering.
    COLORREF text = GetTextColor(dc);
    FillRect(dc, &c, bg);
    HGDIOBJ oldFont = SelectObject(dc, Font());
    SetBkMode(dc, TRANSPARENT);
    bool enabled = IsWindowEnabled(hwnd) != FALSE;
    for (int i = top; i < count(); ++i) {
      RECT r = ItemRect(i);
      if (r.top >= c.bottom) break;
      OffsetRect(&r, -xOffset, 0);
      const Item &it = items[static_cast<size_t>(i)];
      bool sel = IsSel(i);
      bool focus = focused && i == caretIdx && !combo;
      if (ownerDraw()) {
        DRAWITEMSTRUCT dis{};
        dis.CtlType = ODT_LISTBOX;
        // Drawing requests carry the combo box's id and go to the combo box's parent, as if the
        // combo box itself had asked.
        dis.CtlID = static_cast<UINT>(combo ? GetDlgCtrlID(combo) : id());
        dis.itemID = static_cast<UINT>(i);
        dis.itemAction = ODA_DRAWENTIRE;
        dis.itemState =
            (sel ? ODS_SELECTED : 0) | (focus ? ODS_FOCUS : 0) | (enabled ? 0 : ODS_DISABLED);
        dis.hwndItem = hwnd;
        dis.hDC = dc;
        dis.rcItem = r;
        dis.itemData = it.data;
        SendMessageW(combo ? GetParent(combo) : parent(), WM_DRAWITEM, dis.CtlID,
                     reinterpret_cast<LPARAM>(&dis));
        // The owner draws text, highlight and focus itself; only the background was filled for it.
        continue;
      }
      if (sel) FillRect(dc, &r, SysBrush(kHighlight));
      SetTextColor(dc, !enabled ? Sys(kGrayText) : sel ? Sys(kHighlightText) : text);
      int x = r.left + 2;
      if (st() & LBS_USETABSTOPS) {
        // Works on a copy, so the stored stops stay in dialog units.
        std::vector<INT> stops = tabs;
        // A dialog unit is a quarter of an average character, taken as 6 pixels wide: 32 units
        // become 48 pixels.
        for (auto &t : stops) t = t * 6 / 4;
        // TabbedTextOutW repeats a single stop at even distances, so one entry serves as the
        // default for all columns.
        if (stops.empty()) stops.push_back(32 * 6 / 4);
        TabbedTextOutW(dc, x, r.top, it.text.c_str(), static_cast<int>(it.text.size()),
                       static_cast<int>(stops.size()), stops.data(), x);
      } else {
        TextOutW(dc, x, r.top, it.text.c_str(), static_cast<int>(it.text.size()));
      }
      if (focus) DrawFocus(dc, r);
    }
    // An empty list still shows the focus, on the place of its first row.
    if (focused && count() == 0 && !combo) {
      RECT r{0, 0, c.right, ItemHeight(0)};
      DrawFocus(dc, r);
    }
    SelectObject(dc, oldFont);
  }

  void Key(WPARAM vk) {
    if (count() == 0) return;
    // Shift and Ctrl have a meaning only in extended lists and read as released elsewhere.
    bool shift = GetKeyState(VK_SHIFT) < 0 && extended();
    bool ctrl = GetKeyState(VK_CONTROL) < 0 && extended();
    int base = multiSel() ? caretIdx : (cur < 0 ? 0 : cur);
    int i = base;
    switch (vk) {
      case VK_UP:
      case VK_LEFT:
        // With nothing selected in a single-selection list, the first arrow key selects item 0
        // instead of stepping past it.
        i = (cur < 0 && !multiSel()) ? 0 : base - 1;
        break;
      case VK_DOWN:
      case VK_RIGHT:
        i = (cur < 0 && !multiSel()) ? 0 : base + 1;
        break;
      case VK_PRIOR:
        // One row less than a page, so a row stays in view as a guide: a page of 6 moves by 5.
        i = base - (PageCount() - 1);
        break;
      case VK_NEXT:
        i = base + (PageCount() - 1);
        break;
      case VK_HOME:
        i = 0;
        break;
      case VK_END:
        i = count() - 1;
        break;
      case VK_SPACE:
        if (multiple()) {
          items[static_cast<size_t>(caretIdx)].sel = !items[static_cast<size_t>(caretIdx)].sel;
          Invalidate();
          // A toggle always changes the item, so no comparison is needed before reporting.
          SelChange();
        } else if (extended()) {
          // Passed as a plain click, so Space selects this item alone and sets the anchor.
          if (Choose(caretIdx, false, false, false)) SelChange();
        }
        return;
      default:
        return;
    }
    // Steps and pages may overshoot either end; they stop at the first or last item.
    i = std::clamp(i, 0, count() - 1);
    // Here movement takes the caret along and leaves the selection alone; Space or a click changes
    // it later.
    if (multiple() || (extended() && ctrl && !shift)) {
      caretIdx = i;
      EnsureVisible(i);
      Invalidate();
      return;
    }
    if (Choose(i, shift, ctrl, true)) SelChange();
    // The -2 marks a choice by key, with the index in lParam; a mouse pick sends the index in
    // wParam. It is sent even when the selection stayed the same.
    if (combo && !multiSel()) SendMessageW(combo, kComboListPick, static_cast<WPARAM>(-2), i);
  }

  LRESULT Handle(UINT msg, WPARAM w, LPARAM l) override {
    switch (msg) {
      case WM_NCCREATE: {
        // A combo box's list learns its combo box before it measures anything.
        auto *cs = reinterpret_cast<CREATESTRUCTW *>(l);
        if ((cs->style & LBS_COMBOBOX) && cs->lpCreateParams)
          combo = static_cast<HWND>(cs->lpCreateParams);
        break;
      }
      case WM_CREATE:
        // Recorded at creation because showing or hiding the bar may alter the style bit later.
        vbar = (st() & WS_VSCROLL) != 0;
        UpdateScroll();
        return 0;
      case kListSetCombo:
        combo = reinterpret_cast<HWND>(w);
        return 0;
      case WM_MOUSEACTIVATE:
        // The dropped list must not take activation from the window that holds the combo box.
        if (combo && (st() & WS_POPUP)) return MA_NOACTIVATE;
        break;
      case WM_SIZE:
        // A taller window may lower the largest top. SetTop returns early when top stays, so the
        // bar's page size is updated separately.
        SetTop(top);
        UpdateScroll();
        return 0;
      case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
      case WM_SETFONT:
        font = reinterpret_cast<HFONT>(w);
        // The height of a fixed owner-drawn list came from its owner and is kept; otherwise 0
        // makes ItemHeight measure the new font.
        if (!(st() & LBS_OWNERDRAWFIXED)) itemHeight = 0;
        if (l) Refresh();
        return 0;
      case WM_GETFONT:
        return reinterpret_cast<LRESULT>(font);
      case WM_SETREDRAW:
        redraw = w != 0;
        if (redraw) Refresh();
        return 0;
      case LB_ADDSTRING: {
        // LBS_SORT affects only this message; LB_INSERTSTRING puts the item where it is told, even
        // in a sorted list.
        int at = (st() & LBS_SORT) ? SortedPos(l) : count();
        return Insert(at, l);
      }
      case LB_INSERTSTRING:
        // The cast through INT_PTR keeps -1 negative, which Insert takes as append.
        return Insert(static_cast<int>(static_cast<INT_PTR>(w)), l);
      case LB_DELETESTRING: {
        int i = static_cast<int>(static_cast<INT_PTR>(w));
        if (i < 0 || i >= count()) return LB_ERR;
        DeleteAt(i);
        Refresh();
        return count();
      }
      // Deletes from the end, so no remaining item shifts and owners hear of each one.
      case LB_RESETCONTENT:
        while (count()) DeleteAt(count() - 1);
        cur = -1;
        top = caretIdx = anchorIdx = 0;
        Refresh();
        return 0;
      case LB_GETCOUNT:
        return count();
      case LB_SETCOUNT:
        if (!(st() & LBS_NODATA)) return LB_ERR;
        items.assign(w, Item{});
        Refresh();
        return 0;
      case LB_INITSTORAGE:
        items.reserve(items.size() + w);
        return static_cast<LRESULT>(items.capacity());
      case LB_GETTEXT: {
        int i = static_cast<int>(static_cast<INT_PTR>(w));
        if (i < 0 || i >= count()) return LB_ERR;
        if (!hasStrings()) {
          if (l) *reinterpret_cast<ULONG_PTR *>(l) = items[static_cast<size_t>(i)].data;
          return sizeof(ULONG_PTR);
        }
        const auto &t = items[static_cast<size_t>(i)].text;
        if (l) {
          // The caller's buffer must hold the text and a terminating zero, which the returned
          // length does not count.
          std::copy(t.begin(), t.end(), reinterpret_cast<LPWSTR>(l));
          reinterpret_cast<LPWSTR>(l)[t.size()] = 0;
        }
        return static_cast<LRESULT>(t.size());
      }
      case LB_GETTEXTLEN: {
        int i = static_cast<int>(static_cast<INT_PTR>(w));
        if (i < 0 || i >= count()) return LB_ERR;
        return hasStrings() ? static_cast<LRESULT>(items[static_cast<size_t>(i)].text.size())
                            : sizeof(ULONG_PTR);
      }
      case LB_GETITEMDATA: {
        int i = static_cast<int>(static_cast<INT_PTR>(w));
        if (i < 0 || i >= count()) return LB_ERR;
        return static_cast<LRESULT>(items[static_cast<size_t>(i)].data);
      }
      case LB_SETITEMDATA: {
        int i = static_cast<int>(static_cast<INT_PTR>(w));
        if (i < 0 || i >= count()) return LB_ERR;
        items[static_cast<size_t>(i)].data = static_cast<ULONG_PTR>(l);
        return TRUE;
      }
      case LB_SETCURSEL: {
        if (multiSel()) return LB_ERR;
        int i = static_cast<int>(static_cast<INT_PTR>(w));
        // An index of -1 clears the selection, and so does an invalid one. Both answer LB_ERR, and
        // no notification is sent.
        if (i < -1 || i >= count()) {
          cur = -1;
          Invalidate();
          return LB_ERR;
        }
        cur = i;
        if (i >= 0) {
          caretIdx = i;
          EnsureVisible(i);
        }
        Invalidate();
        return i < 0 ? LB_ERR : i;
      }
      case LB_GETCURSEL:
        if (multiSel())
          return caretIdx < count() && IsSel(caretIdx) ? caretIdx : (count() ? caretIdx : LB_ERR);
        return cur;
      case LB_SETSEL: {
        if (!multiSel()) return LB_ERR;
        int i = static_cast<int>(static_cast<INT_PTR>(l));
        // An index of -1 applies the state to all items and leaves caret and anchor where they
        // are.
        if (i == -1) {
          for (auto &it : items) it.sel = w != 0;
        } else {
          if (i < 0 || i >= count()) return LB_ERR;
          items[static_cast<size_t>(i)].sel = w != 0;
          caretIdx = anchorIdx = i;
        }
        Invalidate();
        return 0;
      }
      case LB_GETSEL: {
        int i = static_cast<int>(static_cast<INT_PTR>(w));
        if (i < 0 || i >= count()) return LB_ERR;
        return IsSel(i) ? 1 : 0;
      }
      case LB_GETSELCOUNT: {
        if (!multiSel()) return LB_ERR;
        return std::count_if(items.begin(), items.end(), [](const Item &it) { return it.sel; });
      }
      case LB_GETSELITEMS: {
        if (!multiSel()) return LB_ERR;
        int n = 0;
        auto *out = reinterpret_cast<int *>(l);
        // Writes selected indexes in ascending order, at most as many as the caller's array holds.
        for (int i = 0; i < count() && n < static_cast<int>(w); ++i)
          if (items[static_cast<size_t>(i)].sel) out[n++] = i;
        return n;
      }
      case LB_SELITEMRANGE:
        if (!multiSel()) return LB_ERR;
        // Both ends are packed into 16-bit words; LB_SELITEMRANGEEX takes them in full width.
        SelectRange(LOWORD(l), HIWORD(l), w != 0);
        Invalidate();
        return 0;
      case LB_SELITEMRANGEEX: {
        if (!multiSel()) return LB_ERR;
        int a = static_cast<int>(static_cast<INT_PTR>(w)), b = static_cast<int>(l);
        // The order of the ends picks the action: 2 and 5 select items 2..5, while 5 and 2 clear
        // them.
        if (a <= b)
          SelectRange(a, b, true);
        else
          SelectRange(b, a, false);
        Invalidate();
        return 0;
      }
      case LB_SELECTSTRING: {
        int i = Find(static_cast<int>(static_cast<INT_PTR>(w)), l, false);
        if (i == LB_ERR) return LB_ERR;
        if (multiSel()) return LB_ERR;
        cur = caretIdx = i;
        EnsureVisible(i);
        Invalidate();
        return i;
      }
      case LB_FINDSTRING:
        return Find(static_cast<int>(static_cast<INT_PTR>(w)), l, false);
      case LB_FINDSTRINGEXACT:
        return Find(static_cast<int>(static_cast<INT_PTR>(w)), l, true);
      case LB_GETTOPINDEX:
        return top;
      case LB_SETTOPINDEX: {
        int i = static_cast<int>(static_cast<INT_PTR>(w));
        // An empty list accepts any index that is not negative, and SetTop brings it to 0.
        if (i < 0 || (i >= count() && count())) return LB_ERR;
        SetTop(i);
        return 0;
      }
      case LB_SETTABSTOPS:
        tabs.clear();
        // No stops given leaves the vector empty, so Paint uses its default distance.
        if (w && l)
          tabs.assign(reinterpret_cast<const INT *>(l), reinterpret_cast<const INT *>(l) + w);
        Invalidate();
        return (st() & LBS_USETABSTOPS) ? TRUE : FALSE;
      case LB_GETHORIZONTALEXTENT:
        return hExtent;
      case LB_SETHORIZONTALEXTENT:
        hExtent = static_cast<int>(w);
        Invalidate();
        return 0;
      case LB_GETITEMRECT: {
        int i = static_cast<int>(static_cast<INT_PTR>(w));
        // An empty list still answers for item 0, with the place it would take.
        if (i < 0 || (i >= count() && !(i == 0 && count() == 0))) return LB_ERR;
        if (l) *reinterpret_cast<RECT *>(l) = ItemRect(i);
        return 1;
      }
      case LB_SETITEMHEIGHT: {
        int h = LOWORD(l);
        if (h <= 0 || h > 255) return LB_ERR;
        int i = static_cast<int>(static_cast<INT_PTR>(w));
        // Sets one item's height in a variable list; otherwise the height applies to all items.
        if ((st() & LBS_OWNERDRAWVARIABLE) && i >= 0 && i < count())
          items[static_cast<size_t>(i)].height = h;
        else
          itemHeight = h;
        Refresh();
        return 0;
      }
      case LB_GETITEMHEIGHT:
        return ItemHeight(static_cast<int>(static_cast<INT_PTR>(w)));
      case LB_SETANCHORINDEX:
        if (static_cast<int>(w) >= count()) return LB_ERR;
        anchorIdx = static_cast<int>(w);
        return 0;
      case LB_GETANCHORINDEX:
        return anchorIdx;
      case LB_SETCARETINDEX: {
        int i = static_cast<int>(static_cast<INT_PTR>(w));
        if (i < 0 || i >= count()) return LB_ERR;
        caretIdx = i;
        // A nonzero lParam moves the caret without scrolling to it.
        if (!l) EnsureVisible(i);
        Invalidate();
        return 0;
      }
      case LB_GETCARETINDEX:
        return caretIdx;
      case LB_ITEMFROMPOINT: {
        bool outside = false;
        int i = ItemAt(POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)}, &outside);
        return MAKELRESULT(i, outside ? 1 : 0);
      }
      case LB_GETLOCALE:
      case LB_SETLOCALE:
        return 0;
      case WM_SETFOCUS:
        focused = true;
        Invalidate();
        if (notify() && !combo) Command(hwnd, LBN_SETFOCUS);
        return 0;
      case WM_KILLFOCUS:
        focused = false;
        Invalidate();
        if (notify() && !combo) Command(hwnd, LBN_KILLFOCUS);
        return 0;
      case WM_LBUTTONDOWN: {
        bool outside = false;
        POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
        int i = ItemAt(p, &outside);
        if (combo) {
          if (outside) {
            // A press off the items asks the combo box to cancel and selects nothing.
            SendMessageW(combo, kComboListCancel, 0, 0);
            return 0;
          }
          tracking = true;
          if (Choose(i, false, false, false)) {
          }
          return 0;
        }
        if (!focused) SetFocus(hwnd);
        if (count() == 0) return 0;
        // Capture keeps moves and the release coming when the pointer leaves the window, which
        // drag scrolling depends on.
        SetCapture(hwnd);
        tracking = true;
        bool changed = Choose(i, (w & MK_SHIFT) != 0, (w & MK_CONTROL) != 0, false);
        if (changed) SelChange();
        return 0;
      }
      case WM_MOUSEMOVE: {
        POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
        if (combo) {
          // A dropped list follows the mouse; a simple combo's list only while pressed.
          bool outside = false;
          int i = ItemAt(p, &outside);
          RECT c = Client();
          bool follow = (st() & WS_POPUP) || (tracking && (w & MK_LBUTTON));
          if (follow && PtInRect(&c, p) && i != cur) Choose(i, false, false, true);
          return 0;
        }
        // A multiple-selection list ignores drags; each press toggles just one item there.
        if (tracking && GetCapture() == hwnd && !multiple()) {
          int i = ItemAt(p);
          // Acts only when the pointer reaches another item, so small movements cause no repeated
          // notifications.
          if (i != caretIdx || (!multiSel() && i != cur)) {
            // An extended drag works like Shift from the anchor set by the press; a
            // single-selection drag just moves the selection.
            bool changed = extended() ? Choose(i, true, (w & MK_CONTROL) != 0, false)
                                      : Choose(i, false, false, true);
            if (changed) SelChange();
          }
        }
        return 0;
      }
      case WM_LBUTTONUP: {
        if (combo) {
          POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
          RECT c = Client();
          // A pick counts only if the button was pressed in this list and comes up inside it.
          if (tracking && PtInRect(&c, p))
            SendMessageW(combo, kComboListPick, static_cast<WPARAM>(ItemAt(p)), 0);
          tracking = false;
          return 0;
        }
        tracking = false;
        if (GetCapture() == hwnd) ReleaseCapture();
        return 0;
      }
      case WM_LBUTTONDBLCLK:
        // With CS_DBLCLKS the second press arrives as this message, so it must be treated as a
        // press.
        if (combo) return Handle(WM_LBUTTONDOWN, w, l);
        Handle(WM_LBUTTONDOWN, w, l);
        // Capture goes before the notification, since the parent may open a dialog while handling
        // it.
        if (GetCapture() == hwnd) ReleaseCapture();
        tracking = false;
        if (notify()) Command(hwnd, LBN_DBLCLK);
        return 0;
      case WM_KEYDOWN: {
        if (st() & LBS_WANTKEYBOARDINPUT) {
          LRESULT r = SendMessageW(parent(), WM_VKEYTOITEM, MAKEWPARAM(w, caretIdx),
                                   reinterpret_cast<LPARAM>(hwnd));
          // The parent's answer decides: -2 means it handled the key, an index selects that item,
          // and -1 leaves the key to the normal handling.
          if (r == -2) return 0;
          if (r >= 0) {
            Choose(static_cast<int>(r), false, false, true);
            SelChange();
            return 0;
          }
        }
        Key(w);
        return 0;
      }
      case WM_CHAR: {
        if (!hasStrings() || w < 0x20) return 0;
        char16_t s[2] = {static_cast<char16_t>(w), 0};
        // The search begins after the current item, so typing the same letter again steps through
        // the items that start with it and wraps around.
        int i = Find(multiSel() ? caretIdx : cur, reinterpret_cast<LPARAM>(s), false);
        if (i != LB_ERR && Choose(i, false, false, true)) SelChange();
        return 0;
      }
      case WM_VSCROLL:
        if (auto to = VScrollTarget(hwnd, w, top, PageCount(), count())) SetTop(*to);
        return 0;
      case WM_MOUSEWHEEL:
        // One notch, a delta of 120, moves three items; a delta of -240 takes top from 10 to 16
        // before clamping. Deltas smaller than a notch round to no movement.
        SetTop(top - GET_WHEEL_DELTA_WPARAM(w) / WHEEL_DELTA * 3);
        return 0;
      case WM_ERASEBKGND:
        // Paint fills the whole client area itself; erasing first would only flicker.
        return 1;
      case WM_PAINT:
      case WM_PRINTCLIENT:
        return PaintMessage(*this, msg, w);
      case WM_ENABLE:
        Invalidate();
        return 0;
      // Owners get their delete messages while the object still lives; ControlProc frees it once
      // this call returns.
      case WM_NCDESTROY:
        while (count()) DeleteAt(count() - 1);
        break;
    }
    return Control::Handle(msg, w, l);
  }
};

}  // namespace

void RegisterListBox() {
  // Both classes run the same code. CS_DBLCLKS is needed for double-click messages to arrive, and
  // CS_SAVEBITS lets the system restore the screen under the combo box's list.
  RegisterControlClass(WC_LISTBOXW, &ControlProc<ListBox>, CS_DBLCLKS, IDC_ARROW);
  RegisterControlClass(kComboListClass, &ControlProc<ListBox>, CS_DBLCLKS | CS_SAVEBITS, IDC_ARROW);
}

}  // namespace qv::controls

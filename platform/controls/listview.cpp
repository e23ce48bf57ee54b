// "SysListView32" in report view, with a "SysHeader32" over its columns.
#include <algorithm>
#include <numeric>

#include "platform/controls/internal.h"

namespace qv::controls {

namespace {

// Implements a report-view list control whose header window sits over rows kept in a vector or,
// with LVS_OWNERDATA, held by the parent. ListView::Handle receives the messages and passes them
// to small helpers for selection, editing, sorting and painting, which share the top row,
// horizontal offset, focus index and selection mark. Text and images may be fetched from the
// parent by notification while painting, measuring or searching. Notification handlers can call
// back into the control, so helpers update state before a nested call or check indices again after
// it. The label editor is a subclassed child edit window that finds its list through a window
// property.
constexpr UINT_PTR kEditTimer = 42;
constexpr int kEditId = 1;
constexpr int kHeaderId = 0;

// A column shows the text at subItem, which need not equal the column's own position. A width of
// 100 applies when the caller gives none.
struct Column {
  int fmt = LVCFMT_LEFT;
  int width = 100;
  int subItem = 0;
  std::u16string text;
};

// One stored row; owner-data lists keep no Row objects. Selection and focus bits live in the row
// itself, so they travel with it when rows are sorted.
struct Row {
  std::vector<std::u16string> texts;  // per sub-item
  // Runs parallel to texts. A true entry means the text is requested through LVN_GETDISPINFOW each
  // time instead of being read from texts.
  std::vector<bool> callback;
  int image = -1;
  // The caller's value, handed back in notifications and passed to the compare function by
  // LVM_SORTITEMS.
  LPARAM lParam = 0;
  UINT state = 0;
  // Counted in small-icon widths, not pixels; IconRect does the multiplication.
  int indent = 0;
};

// Declared ahead of the class because BeginEdit installs it, while its body needs the complete
// ListView.
LRESULT EditSubclass(HWND h, UINT msg, WPARAM w, LPARAM l);

// Holds the state of one list window and handles its messages. Row indices run from 0 to count() -
// 1, and -1 stands for no row in focusIdx, editItem, downItem, pendingEdit and mark.
class ListView : public Control {
 public:
  using Control::Control;
  std::vector<Column> columns;
  std::vector<Row> rows;
  int ownerCount = 0;  // LVS_OWNERDATA
  // LVIS bits per row in owner-data mode. Its size must match ownerCount, since StateRef and
  // StateOf index it without a check.
  std::vector<UINT> ownerState;
  HWND header = nullptr;
  DWORD exStyle = 0;
  // Index of the first row drawn below the header. SetTop clamps it so that the last page stays
  // filled.
  int top = 0;
  // Horizontal scroll distance in pixels; column positions start at -xOffset.
  int xOffset = 0;
  // Mirrors the LVIS_FOCUSED bit of the focused row. SetState updates the two together, so change
  // focus through it.
  int focusIdx = -1;
  // Anchor of Shift selections. Plain and Ctrl picks with the mouse move it, while Shift picks
  // leave it where it is.
  int mark = -1;
  // Indexed by the LVSIL_ constants. Layout and painting use the LVSIL_SMALL slot.
  HIMAGELIST images[3] = {nullptr, nullptr, nullptr};
  // CLR_DEFAULT means the colour is resolved when it is needed: system colours for bk and text,
  // the list's background for textBk.
  COLORREF bk = CLR_DEFAULT, text = CLR_DEFAULT, textBk = CLR_DEFAULT;
  // Non-null while a label is being edited. EndEdit clears it before the window is destroyed.
  HWND edit = nullptr;
  int editItem = -1;
  // Window procedure the edit had before subclassing. It has to outlast edit, because EditSubclass
  // still forwards messages during destruction.
  WNDPROC editOld = nullptr;
  bool focused = false;
  // Row whose label is to be edited when kEditTimer fires. A double click or the start of a drag
  // resets it to -1.
  int pendingEdit = -1;
  POINT downAt{0, 0};
  int downItem = -1;
  // Set once LVN_BEGINDRAG has gone out, so one press gives at most one drag and its release is
  // not reported as a click.
  bool dragSent = false;
  // False until WM_CREATE, which makes UpdateScroll do nothing before then.
  bool vbar = false;

  bool ownerData() const { return (style() & LVS_OWNERDATA) != 0; }
  int count() const { return ownerData() ? ownerCount : static_cast<int>(rows.size()); }
  // Returns a reference into a vector, with no range check. Take it after notifications have been
  // sent, as SetState does, because a handler may add or remove rows and leave an older reference
  // dangling.
  UINT &StateRef(int i) {
    return ownerData() ? ownerState[static_cast<size_t>(i)] : rows[static_cast<size_t>(i)].state;
  }
  UINT StateOf(int i) const {
    return ownerData() ? ownerState[static_cast<size_t>(i)] : rows[static_cast<size_t>(i)].state;
  }

  // Reads the real window size, so the result is current only after Layout has placed the header.
  int HeaderHeight() {
    if (!header || (style() & LVS_NOCOLUMNHEADER)) return 0;
    RECT r;
    GetWindowRect(header, &r);
    return r.bottom - r.top;
  }
  // Text height plus 4 pixels, or icon height plus 1 if that is larger. With 16-pixel text, a
  // 16-pixel icon gives max(20, 17) = 20 and a 32-pixel icon gives 33.
  int RowHeight() {
    HDC dc = GetDC(hwnd);
    SelectObject(dc, Font());
    int h = LineHeight(dc) + 4;
    ReleaseDC(hwnd, dc);
    int cx, cy;
    if (images[LVSIL_SMALL] && ImageList_GetIconSize(images[LVSIL_SMALL], &cx, &cy))
      h = std::max(h, cy + 1);
    return h;
  }
  // Counts whole rows. A client height of 200 with a 24-pixel header and 20-pixel rows gives 176 /
  // 20 = 8. The minimum of 1 keeps the scroll arithmetic valid in a window too small for a row.
  int PerPage() {
    RECT c = Client();
    return std::max(1, static_cast<int>((c.bottom - HeaderHeight()) / RowHeight()));
  }
  int TotalWidth() const {
    int w = 0;
    for (auto &c : columns) w += c.width;
    return w;
  }

  // Asks the header for its preferred height through HDM_LAYOUT, then shifts it left by xOffset so
  // its columns stay above the cells. Call it after a change to column widths, font, client size
  // or xOffset.
  void Layout() {
    if (!header) return;
    RECT c = Client();
    RECT r = c;
    WINDOWPOS wp{};
    HDLAYOUT lay{&r, &wp};
    SendMessageW(header, HDM_LAYOUT, 0, reinterpret_cast<LPARAM>(&lay));
    int h = (style() & LVS_NOCOLUMNHEADER) ? 0 : wp.cy;
    // The extra width keeps the header reaching the right edge when scrolled. With columns
    // totalling 300, a client width of 400 and xOffset 50, it is max(500, 400) + 50 = 550 wide
    // from x = -50, so it ends at 500.
    SetWindowPos(header, nullptr, -xOffset, 0, std::max<int>(TotalWidth() + 200, c.right) + xOffset,
                 h, SWP_NOZORDER | SWP_NOACTIVATE | (h ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
  }

  void UpdateScroll() {
    if (!vbar || (style() & LVS_NOSCROLL)) return;
    // The range is inclusive, hence count() - 1. With the page size set, Windows limits the thumb
    // so that the last page ends on the last row.
    SCROLLINFO si{sizeof si,
                  SIF_RANGE | SIF_PAGE | SIF_POS,
                  0,
                  std::max(0, count() - 1),
                  static_cast<UINT>(PerPage()),
                  top,
                  0};
    SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
  }

  void Refresh() {
    UpdateScroll();
    Invalidate();
  }

  // Clamps to the last full page: 100 rows at 8 per page allow tops 0 to 92, and a list shorter
  // than a page stays at 0. An unchanged top returns without repainting, so callers that changed
  // something else must refresh themselves.
  void SetTop(int t) {
    t = std::clamp(t, 0, std::max(0, count() - PerPage()));
    if (t == top) return;
    top = t;
    Refresh();
  }

  // Scrolls by the least amount: a row above the view becomes the first row, a row below becomes
  // the last whole one. With 8 rows per page, showing row 20 from the top sets top to 13.
  void EnsureVisible(int i) {
    if (i < 0 || i >= count()) return;
    if (i < top)
      SetTop(i);
    else if (i >= top + PerPage())
      SetTop(i - PerPage() + 1);
  }

  // Valid for rows outside the view too; a row above top gets a y position above the header's
  // lower edge.
  RECT RowRect(int i) {
    int h = RowHeight();
    int y = HeaderHeight() + (i - top) * h;
    return RECT{-xOffset, y, TotalWidth() - xOffset, y + h};
  }

  // Column rectangle of a sub-item (by display order, which is the column order here).
  RECT CellRect(int i, int col) {
    RECT r = RowRect(i);
    int x = -xOffset;
    // A column past the last one gets an empty rectangle at the right end of the columns, so
    // asking for column 0 of a list without columns is harmless.
    for (int k = 0; k < col && k < static_cast<int>(columns.size()); ++k)
      x += columns[static_cast<size_t>(k)].width;
    int w = col < static_cast<int>(columns.size()) ? columns[static_cast<size_t>(col)].width : 0;
    return RECT{x, r.top, x + w, r.bottom};
  }

  // Without a small image list the rectangle has zero width, and LabelRect then starts at the same
  // place. With 16-pixel icons an indent of 2 moves the icon 32 pixels right, plus the 2-pixel
  // margin.
  RECT IconRect(int i) {
    RECT c = CellRect(i, 0);
    int cx = 0, cy = 0;
    if (images[LVSIL_SMALL]) ImageList_GetIconSize(images[LVSIL_SMALL], &cx, &cy);
    int indent = ownerData() ? 0 : rows[static_cast<size_t>(i)].indent * cx;
    return RECT{c.left + 2 + indent, c.top, c.left + 2 + indent + cx, c.bottom};
  }

  RECT LabelRect(int i) {
    RECT c = CellRect(i, 0);
    RECT ic = IconRect(i);
    return RECT{ic.right + (images[LVSIL_SMALL] ? 2 : 0), c.top, c.right, c.bottom};
  }

  // Returns a copy of the stored text, or asks the parent when the list is owner-data or the
  // sub-item is marked as callback. A sub-item that was never set yields an empty string. The
  // index i must be valid.
  std::u16string TextOf(int i, int sub) {
    bool cb = ownerData();
    std::u16string s;
    if (!ownerData()) {
      const Row &r = rows[static_cast<size_t>(i)];
      if (static_cast<size_t>(sub) < r.texts.size()) s = r.texts[static_cast<size_t>(sub)];
      cb = static_cast<size_t>(sub) < r.callback.size() && r.callback[static_cast<size_t>(sub)];
    }
    if (!cb) return s;
    NMLVDISPINFOW di{};
    WCHAR buf[260] = {};
    di.item.mask = LVIF_TEXT;
    di.item.iItem = i;
    di.item.iSubItem = sub;
    di.item.pszText = buf;
    di.item.cchTextMax = 260;
    if (!ownerData()) di.item.lParam = rows[static_cast<size_t>(i)].lParam;
    Notify(hwnd, &di.hdr, LVN_GETDISPINFOW);
    // The handler may fill buf or point pszText at a string of its own, so the pointer is read
    // back rather than buf. The copy is made at once because that string belongs to the handler.
    return di.item.pszText ? std::u16string(di.item.pszText) : std::u16string();
  }

  // Starts the request at -1, so a handler that sets no image leaves a value that Paint skips.
  int ImageOf(int i) {
    if (!ownerData() && rows[static_cast<size_t>(i)].image != I_IMAGECALLBACK)
      return rows[static_cast<size_t>(i)].image;
    NMLVDISPINFOW di{};
    di.item.mask = LVIF_IMAGE;
    di.item.iItem = i;
    di.item.iImage = -1;
    Notify(hwnd, &di.hdr, LVN_GETDISPINFOW);
    return di.item.iImage;
  }

  // Changes the state bits in mask; sends LVN_ITEMCHANGING/ITEMCHANGED. False when refused.
  bool SetState(int i, UINT state, UINT mask) {
    // True also when nothing had to change, in which case no notification is sent. Range selection
    // relies on this: it calls SetState for each row, and just the rows that differ are reported.
    if (i < 0 || i >= count()) return false;
    UINT old = StateOf(i);
    // Bits outside mask keep their old value. A selected and focused row (3) with state 0 and mask
    // LVIS_SELECTED (2) becomes 1, which is focused but no longer selected.
    UINT next = (old & ~mask) | (state & mask);
    if (next == old) return true;
    NMLISTVIEW nm{};
    nm.iItem = i;
    nm.uNewState = next;
    nm.uOldState = old;
    nm.uChanged = LVIF_STATE;
    nm.lParam = ownerData() ? 0 : rows[static_cast<size_t>(i)].lParam;
    // A nonzero reply to LVN_ITEMCHANGING refuses the change. Owner-data lists do not send it.
    if (!ownerData() && Notify(hwnd, &nm.hdr, LVN_ITEMCHANGING)) return false;
    // The handler may have deleted rows, so the index is checked again before the write.
    if (i >= count()) return false;
    StateRef(i) = next;
    if ((next & LVIS_FOCUSED) && !(old & LVIS_FOCUSED)) {
      // At most one row should hold the focus. The former row's bit is cleared directly, without a
      // notification of its own.
      if (focusIdx >= 0 && focusIdx != i && focusIdx < count()) StateRef(focusIdx) &= ~LVIS_FOCUSED;
      focusIdx = i;
    }
    if (!(next & LVIS_FOCUSED) && focusIdx == i) focusIdx = -1;
    Notify(hwnd, &nm.hdr, LVN_ITEMCHANGED);
    Invalidate();
    return true;
  }

  // Deselects the other rows before selecting row i, each change going through SetState with its
  // notifications. A negative i just clears the selection and leaves the focus where it was.
  void SelectOnly(int i) {
    for (int k = 0; k < count(); ++k)
      if (k != i && (StateOf(k) & LVIS_SELECTED)) SetState(k, 0, LVIS_SELECTED);
    if (i >= 0) SetState(i, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  }

  // Returns the row under p, or -1 when p is not on an item. The column goes to *sub even when the
  // result is -1: with columns of 100 and 50 and no scrolling, x = 120 gives column 1, which is a
  // miss unless LVS_EX_FULLROWSELECT is set.
  int HitTest(POINT p, UINT *flags, int *sub) {
    RECT c = Client();
    *flags = LVHT_NOWHERE;
    if (sub) *sub = 0;
    if (p.y < HeaderHeight()) {
      *flags = LVHT_ABOVE;
      return -1;
    }
    // Points above the rows have already returned, so the quotient cannot be negative. With a
    // 24-pixel header and 20-pixel rows, y = 70 gives 46 / 20 = 2, the third visible row.
    int i = top + (p.y - HeaderHeight()) / RowHeight();
    if (p.y > c.bottom) *flags = LVHT_BELOW;
    if (i < 0 || i >= count()) return -1;
    int x = -xOffset;
    for (size_t k = 0; k < columns.size(); ++k) {
      if (p.x >= x && p.x < x + columns[k].width) {
        if (sub) *sub = static_cast<int>(k);
        if (k == 0) {
          RECT ic = IconRect(i);
          *flags = (images[LVSIL_SMALL] && p.x < ic.right) ? LVHT_ONITEMICON : LVHT_ONITEMLABEL;
        } else {
          *flags = (exStyle & LVS_EX_FULLROWSELECT) ? LVHT_ONITEMLABEL : LVHT_NOWHERE;
        }
        return (*flags & LVHT_ONITEM) ? i : -1;
      }
      x += columns[k].width;
    }
    return -1;
  }

  // Row for mouse presses and double clicks. With full-row select, a point left of the end of the
  // last column counts as a hit on its row; the empty space beyond the columns does not.
  int HitItem(POINT p) {
    UINT flags;
    int sub;
    int i = HitTest(p, &flags, &sub);
    if (i < 0 && (exStyle & LVS_EX_FULLROWSELECT)) {
      int r = top + (p.y - HeaderHeight()) / RowHeight();
      if (p.y >= HeaderHeight() && r >= 0 && r < count() && p.x < TotalWidth() - xOffset) return r;
    }
    return i;
  }

  // ---- Label editing ----

  bool BeginEdit(int i) {
    if (i < 0 || i >= count()) return false;
    if (edit) EndEdit(true);
    SetFocus(hwnd);
    std::u16string t = TextOf(i, 0);
    RECT r = LabelRect(i);
    editItem = i;
    // Created hidden and before LVN_BEGINLABELEDITW, so the handler can reach it with
    // LVM_GETEDITCONTROL, and a refused edit never appears on screen. It is at least 40 pixels
    // wide, so a narrow column still leaves room to type.
    edit =
        CreateWindowExW(0, WC_EDITW, t.c_str(), WS_CHILD | WS_BORDER | ES_AUTOHSCROLL | ES_LEFT,
                        r.left, r.top, std::max<int>(r.right - r.left, 40), r.bottom - r.top, hwnd,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kEditId)), nullptr, nullptr);
    SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(Font()), FALSE);
    NMLVDISPINFOW di{};
    di.item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_STATE;
    di.item.iItem = i;
    std::u16string copy = t;
    di.item.pszText = copy.data();
    di.item.lParam = ownerData() ? 0 : rows[static_cast<size_t>(i)].lParam;
    di.item.state = StateOf(i);
    if (Notify(hwnd, &di.hdr, LVN_BEGINLABELEDITW)) {
      DestroyWindow(edit);
      edit = nullptr;
      editItem = -1;
      return false;
    }
    // Covers a failed creation as well as a handler that ended the edit itself, which leaves edit
    // null.
    if (!edit) return false;
    editOld = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&EditSubclass)));
    // EditSubclass uses this property to find the list; without it, it falls back to
    // DefWindowProcW.
    SetPropW(edit, u"QvListView", reinterpret_cast<HANDLE>(hwnd));
    ShowWindow(edit, SW_SHOW);
    SetFocus(edit);
    SendMessageW(edit, EM_SETSEL, 0, -1);
    return true;
  }

  // Closes the label editor, with save false for a cancel. The parent is told in both cases, and
  // the text is stored when it answers nonzero and the list holds the row itself.
  void EndEdit(bool save) {
    if (!edit) return;
    HWND e = edit;
    int i = editItem;
    // Cleared before anything that can re-enter. Moving the focus or destroying the window may
    // raise EN_KILLFOCUS, whose handler would otherwise end the same edit a second time.
    edit = nullptr;
    editItem = -1;
    // The text must be read while the window still exists. The qualified name picks the namespace
    // function that takes a window, not the member TextOf.
    std::u16string t = qv::controls::TextOf(e);
    NMLVDISPINFOW di{};
    di.item.mask = LVIF_TEXT | LVIF_PARAM;
    di.item.iItem = i;
    // A null pszText tells the parent that the edit was cancelled.
    di.item.pszText = save ? t.data() : nullptr;
    di.item.cchTextMax = static_cast<int>(t.size()) + 1;
    di.item.lParam = (!ownerData() && i < count()) ? rows[static_cast<size_t>(i)].lParam : 0;
    LRESULT keep = Notify(hwnd, &di.hdr, LVN_ENDLABELEDITW);
    // The index is checked after the notification, because the handler may have removed rows.
    if (save && keep && !ownerData() && i >= 0 && i < count()) {
      Row &r = rows[static_cast<size_t>(i)];
      if (r.texts.empty()) r.texts.resize(1);
      if (r.callback.size() > 0 && r.callback[0]) {
        // Callback text: the owner stores it.
      } else {
        r.texts[0] = t;
      }
    }
    // The focus returns to the list only if the edit still holds it. When the edit closes because
    // the user went to another window, the focus stays there.
    if (GetFocus() == e) SetFocus(hwnd);
    DestroyWindow(e);
    Invalidate();
  }

  // ---- Items ----

  void SetItemFields(Row &r, const LVITEMW *it) {
    int sub = it->iSubItem;
    if (it->mask & LVIF_TEXT) {
      if (r.texts.size() <= static_cast<size_t>(sub)) r.texts.resize(static_cast<size_t>(sub) + 1);
      if (r.callback.size() <= static_cast<size_t>(sub))
        r.callback.resize(static_cast<size_t>(sub) + 1, false);
      // The callback marker is a special pointer value, not a string, so it has to be recognised
      // before pszText is read. Callback and null texts are stored as empty.
      bool cb = it->pszText == LPSTR_TEXTCALLBACKW;
      r.callback[static_cast<size_t>(sub)] = cb;
      r.texts[static_cast<size_t>(sub)] = (cb || !it->pszText) ? u"" : it->pszText;
    }
    // Image, lParam and indent belong to the whole row, so they are ignored when the caller
    // addresses another sub-item.
    if (sub == 0) {
      if (it->mask & LVIF_IMAGE) r.image = it->iImage;
      if (it->mask & LVIF_PARAM) r.lParam = it->lParam;
      if (it->mask & LVIF_INDENT) r.indent = it->iIndent;
    }
  }

  // Adds a row and returns its final index, or -1 for a null item, an owner-data list or a nonzero
  // sub-item. The sort styles override the requested position.
  int Insert(const LVITEMW *it) {
    if (!it || ownerData() || it->iSubItem != 0) return -1;
    Row r;
    r.texts.resize(1);
    r.callback.resize(1, false);
    SetItemFields(r, it);
    // Out-of-range positions are accepted: a negative one inserts at the front, and one past the
    // end appends.
    int at = std::clamp(it->iItem, 0, count());
    if (style() & (LVS_SORTASCENDING | LVS_SORTDESCENDING)) {
      bool desc = (style() & LVS_SORTDESCENDING) != 0;
      at = 0;
      while (at < count()) {
        // Stops at the first row that belongs after the new one, so equal texts keep insertion
        // order. Adding "c" to a, c, d in ascending order gives index 2, after the existing "c".
        // Stored texts are compared, so a callback text counts as empty here.
        int c =
            qv::StrICmpAscii(rows[static_cast<size_t>(at)].texts[0].c_str(), r.texts[0].c_str());
        if (desc ? c < 0 : c > 0) break;
        ++at;
      }
    }
    rows.insert(rows.begin() + at, r);
    // The focus stays on the same row: focus 3 becomes 4 after an insert at 3 or earlier.
    if (focusIdx >= at) ++focusIdx;
    if ((it->mask & LVIF_STATE) && it->stateMask) {
      // The initial state is part of the insert, so no LVN_ITEMCHANGED is sent for it.
      rows[static_cast<size_t>(at)].state = it->state & it->stateMask;
      if (it->state & it->stateMask & LVIS_FOCUSED) focusIdx = at;
    }
    NMLISTVIEW nm{};
    nm.iItem = at;
    Notify(hwnd, &nm.hdr, LVN_INSERTITEM);
    Refresh();
    return at;
  }

  // Cancels an edit on the row, notifies, then removes it. LVN_DELETEITEM comes before the removal
  // so the handler can still query the row and release what its lParam refers to.
  bool Delete(int i) {
    if (i < 0 || i >= count()) return false;
    if (edit && editItem == i) EndEdit(false);
    NMLISTVIEW nm{};
    nm.iItem = i;
    nm.lParam = ownerData() ? 0 : rows[static_cast<size_t>(i)].lParam;
    Notify(hwnd, &nm.hdr, LVN_DELETEITEM);
    if (ownerData()) {
      --ownerCount;
      ownerState.erase(ownerState.begin() + i);
    } else {
      rows.erase(rows.begin() + i);
    }
    // Deleting the focused row leaves no focus; a focus further down moves up by one with its row.
    if (focusIdx == i)
      focusIdx = -1;
    else if (focusIdx > i)
      --focusIdx;
    // Clamps top again for the shorter list: with 8 rows per page, top 92 of 100 rows becomes 91
    // after one deletion. Refresh follows because SetTop does nothing when top is unchanged.
    SetTop(top);
    Refresh();
    return true;
  }

  // Fills the fields named in mask. Text goes into the caller's buffer and is cut to fit: "Hello"
  // with cchTextMax 4 becomes "Hel" plus the terminator. The stored image index is returned as it
  // is, without asking the parent.
  LRESULT GetItem(LVITEMW *it) {
    if (!it || it->iItem < 0 || it->iItem >= count()) return FALSE;
    int i = it->iItem;
    if (it->mask & LVIF_TEXT) {
      std::u16string s = TextOf(i, it->iSubItem);
      if (it->pszText && it->cchTextMax > 0) {
        size_t n = std::min(s.size(), static_cast<size_t>(it->cchTextMax) - 1);
        std::copy_n(s.data(), n, it->pszText);
        it->pszText[n] = 0;
      }
    }
    if (it->mask & LVIF_STATE) it->state = StateOf(i) & it->stateMask;
    if (!ownerData() && it->iSubItem == 0) {
      const Row &r = rows[static_cast<size_t>(i)];
      if (it->mask & LVIF_IMAGE) it->iImage = r.image;
      if (it->mask & LVIF_PARAM) it->lParam = r.lParam;
      if (it->mask & LVIF_INDENT) it->iIndent = r.indent;
    }
    return TRUE;
  }

  // The search excludes start, so -1 begins at row 0 and passing each result back in walks through
  // the matches. LVNI_ABOVE searches towards row 0. Without state flags the adjacent row matches.
  int NextItem(int start, LPARAM flags) {
    int n = count();
    auto ok = [&](int i) {
      UINT s = StateOf(i);
      if ((flags & LVNI_SELECTED) && !(s & LVIS_SELECTED)) return false;
      if ((flags & LVNI_FOCUSED) && !(s & LVIS_FOCUSED)) return false;
      return true;
    };
    if (flags & LVNI_ABOVE) {
      for (int i = start - 1; i >= 0; --i)
        if (ok(i)) return i;
      return -1;
    }
    for (int i = start + 1; i < n; ++i)
      if (ok(i)) return i;
    return -1;
  }

  // Sorts a list of indices and builds the new row order from it afterwards. The rows stay in
  // place during the sort, so the indices given to cmp in byIndex mode remain valid if it queries
  // the list.
  void Sort(bool byIndex, LPARAM param, PFNLVCOMPARE cmp) {
    if (!cmp || ownerData()) return;
    std::vector<int> order(rows.size());
    std::iota(order.begin(), order.end(), 0);
    // A stable sort keeps rows that compare equal in their present order, so sorting by one column
    // and then another preserves the first order within ties.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      LPARAM la = byIndex ? a : rows[static_cast<size_t>(a)].lParam;
      LPARAM lb = byIndex ? b : rows[static_cast<size_t>(b)].lParam;
      return cmp(la, lb, param) < 0;
    });
    std::vector<Row> sorted;
    sorted.reserve(rows.size());
    int newFocus = -1;
    for (size_t k = 0; k < order.size(); ++k) {
      sorted.push_back(rows[static_cast<size_t>(order[k])]);
      // The focus follows its row: with order {2, 0, 1}, a focus on old row 0 moves to position 1.
      if (order[k] == focusIdx) newFocus = static_cast<int>(k);
    }
    rows = std::move(sorted);
    focusIdx = newFocus;
    Invalidate();
  }

  // ---- Painting ----

  LRESULT CustomDraw(HDC dc, DWORD stage, int item, int sub, RECT rc, COLORREF &fg, COLORREF &bgc) {
    NMLVCUSTOMDRAW cd{};
    cd.nmcd.dwDrawStage = stage;
    cd.nmcd.hdc = dc;
    cd.nmcd.rc = rc;
    cd.nmcd.dwItemSpec = static_cast<DWORD_PTR>(item);
    if (item >= 0 && item < count()) {
      UINT s = StateOf(item);
      cd.nmcd.uItemState =
          ((s & LVIS_SELECTED) ? CDIS_SELECTED : 0) | ((s & LVIS_FOCUSED) ? CDIS_FOCUS : 0);
      cd.nmcd.lItemlParam = ownerData() ? 0 : rows[static_cast<size_t>(item)].lParam;
    }
    cd.iSubItem = sub;
    cd.clrText = fg;
    cd.clrTextBk = bgc;
    LRESULT r = Notify(hwnd, &cd.nmcd.hdr, NM_CUSTOMDRAW);
    fg = cd.clrText;
    bgc = cd.clrTextBk;
    return r;
  }

  // Fills the background, then draws rows cell by cell, then grid lines. The parent's reply at
  // each custom-draw stage decides whether the next finer stage is sent, so item calls need
  // CDRF_NOTIFYITEMDRAW and cell calls need CDRF_NOTIFYSUBITEMDRAW.
  void Paint(HDC dc) {
    RECT c = Client();
    COLORREF back = bk == CLR_DEFAULT ? Sys(kWindow) : bk;
    HBRUSH bb = CreateSolidBrush(back);
    FillRect(dc, &c, bb);
    DeleteObject(bb);
    HGDIOBJ oldFont = SelectObject(dc, Font());
    SetBkMode(dc, TRANSPARENT);
    COLORREF dummyFg = 0, dummyBg = 0;
    LRESULT pre = CustomDraw(dc, CDDS_PREPAINT, -1, 0, c, dummyFg, dummyBg);
    if (pre & CDRF_SKIPDEFAULT) {
      SelectObject(dc, oldFont);
      return;
    }
    int h = RowHeight();
    // Without the focus the selection is hidden, unless LVS_SHOWSELALWAYS is set; it then appears
    // in the button colours instead of the highlight colours.
    bool showSel = focused || (style() & LVS_SHOWSELALWAYS);
    int hh = HeaderHeight();
    int save = SaveDC(dc);
    // Keeps rows and grid lines out of the header's strip. RestoreDC removes the clip before the
    // final custom-draw call.
    IntersectClipRect(dc, 0, hh, c.right, c.bottom);
    for (int i = top; i < count(); ++i) {
      RECT row = RowRect(i);
      if (row.top >= c.bottom) break;
      UINT s = StateOf(i);
      bool sel = (s & LVIS_SELECTED) && showSel;
      COLORREF fg = sel ? (focused ? Sys(kHighlightText) : Sys(kBtnText))
                        : (text == CLR_DEFAULT ? Sys(kWindowText) : text);
      COLORREF bgc = sel ? (focused ? Sys(kHighlight) : Sys(kBtnFace))
                         : (textBk == CLR_DEFAULT ? back : textBk);
      LRESULT itemRes = CDRF_DODEFAULT;
      if (pre & CDRF_NOTIFYITEMDRAW)
        itemRes = CustomDraw(dc, CDDS_ITEMPREPAINT, i, 0, row, fg, bgc);
      if (itemRes & CDRF_SKIPDEFAULT) continue;
      for (size_t k = 0; k < columns.size(); ++k) {
        RECT cell = CellRect(i, static_cast<int>(k));
        // Each cell starts again from the row's colours, so a change made for one sub-item does
        // not spread to the next.
        COLORREF cfg = fg, cbg = bgc;
        if (itemRes & CDRF_NOTIFYSUBITEMDRAW) {
          LRESULT sr = CustomDraw(dc, CDDS_ITEMPREPAINT | CDDS_SUBITEM, i, static_cast<int>(k),
                                  cell, cfg, cbg);
          if (sr & CDRF_SKIPDEFAULT) continue;
        }
        RECT fill = cell;
        // In the first column the fill starts at the label, which leaves the icon and indent
        // outside the highlight.
        if (k == 0) fill.left = LabelRect(i).left;
        bool paintSel = sel && (k == 0 || (exStyle & LVS_EX_FULLROWSELECT));
        // The background is already painted, so a fill is needed just for a selected cell or one
        // with a different colour.
        if (paintSel || cbg != back) {
          HBRUSH b = CreateSolidBrush(paintSel ? bgc : cbg);
          FillRect(dc, &fill, b);
          DeleteObject(b);
        }
        if (k == 0 && images[LVSIL_SMALL]) {
          int img = ImageOf(i);
          RECT ic = IconRect(i);
          int cx, cy;
          ImageList_GetIconSize(images[LVSIL_SMALL], &cx, &cy);
          if (img >= 0)
            ImageList_Draw(images[LVSIL_SMALL], img, dc, ic.left, ic.top + (h - cy) / 2,
                           sel ? ILD_SELECTED : ILD_NORMAL);
        }
        std::u16string t = TextOf(i, columns[k].subItem);
        // In a selected row without full-row select, the other columns have no highlight behind
        // them. They use the normal text colour, because highlight text could be unreadable there.
        SetTextColor(
            dc,
            paintSel ? fg : (sel && k > 0 ? (text == CLR_DEFAULT ? Sys(kWindowText) : text) : cfg));
        RECT tr = fill;
        InflateRect(&tr, -4, 0);
        // The low two bits of fmt hold the alignment; other format flags must be masked off before
        // the comparison.
        int j = columns[k].fmt & 3;
        // DT_NOPREFIX shows "&" literally instead of underlining the next character.
        DrawTextW(dc, t.c_str(), static_cast<int>(t.size()), &tr,
                  DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX |
                      (j == LVCFMT_RIGHT    ? DT_RIGHT
                       : j == LVCFMT_CENTER ? DT_CENTER
                                            : DT_LEFT));
      }
      if (focused && (s & LVIS_FOCUSED)) {
        RECT f = (exStyle & LVS_EX_FULLROWSELECT) ? row : LabelRect(i);
        if (exStyle & LVS_EX_FULLROWSELECT) f.left = LabelRect(i).left;
        DrawFocus(dc, f);
      }
      if (itemRes & CDRF_NOTIFYPOSTPAINT) CustomDraw(dc, CDDS_ITEMPOSTPAINT, i, 0, row, fg, bgc);
    }
    if (exStyle & LVS_EX_GRIDLINES) {
      HPEN pen = CreatePen(PS_SOLID, 1, RGB(0xF0, 0xF0, 0xF0));
      HGDIOBJ op = SelectObject(dc, pen);
      // Lines fall on the last pixel of each row: a 24-pixel header and 20-pixel rows give y = 43,
      // 63 and so on. They continue below the last row to the bottom of the window.
      for (int y = hh + h - 1; y < c.bottom; y += h) {
        MoveToEx(dc, 0, y, nullptr);
        LineTo(dc, c.right, y);
      }
      int x = -xOffset;
      for (auto &col : columns) {
        x += col.width;
        MoveToEx(dc, x - 1, hh, nullptr);
        LineTo(dc, x - 1, c.bottom);
      }
      // The pen must be out of the device context before it is deleted.
      SelectObject(dc, op);
      DeleteObject(pen);
    }
    RestoreDC(dc, save);
    if (pre & CDRF_NOTIFYPOSTPAINT) CustomDraw(dc, CDDS_POSTPAINT, -1, 0, c, dummyFg, dummyBg);
    SelectObject(dc, oldFont);
  }

  // Copies a column's text, width and alignment to the header. Update columns first, because
  // Layout uses the new total width and the header's change notification writes its width back
  // into columns. The text is copied because HDITEMW wants a writable pointer.
  void SyncHeader(int i, const Column &col, bool insert) {
    if (!header) return;
    HDITEMW hi{};
    hi.mask = HDI_TEXT | HDI_WIDTH | HDI_FORMAT;
    std::u16string t = col.text;
    hi.pszText = t.data();
    hi.cxy = col.width;
    hi.fmt = HDF_STRING | (col.fmt & 3);
    SendMessageW(header, insert ? HDM_INSERTITEMW : HDM_SETITEMW, static_cast<WPARAM>(i),
                 reinterpret_cast<LPARAM>(&hi));
    Layout();
  }

  // Measures the column's text in each row, so callback and owner-data lists send one request per
  // row. The 12 added pixels cover the 4-pixel inset on both sides in Paint and leave 4 spare: a
  // widest text of 80 gives 92.
  int AutoWidth(int col, bool useHeader) {
    HDC dc = GetDC(hwnd);
    SelectObject(dc, Font());
    int w = 0;
    for (int i = 0; i < count(); ++i)
      w = std::max(w, TextWidth(dc, TextOf(i, columns[static_cast<size_t>(col)].subItem)));
    if (useHeader) w = std::max(w, TextWidth(dc, columns[static_cast<size_t>(col)].text) + 4);
    ReleaseDC(hwnd, dc);
    return w + 12;
  }

  // Reports a click or double click, with item -1 when it missed the rows. LVN_ITEMACTIVATE
  // follows for a real row on a double click, or on a single click with LVS_EX_ONECLICKACTIVATE.
  void Activate(int i, POINT p, bool dbl) {
    NMITEMACTIVATE nm{};
    nm.iItem = i;
    nm.ptAction = p;
    nm.uKeyFlags = (GetKeyState(VK_CONTROL) < 0 ? 1 : 0) | (GetKeyState(VK_SHIFT) < 0 ? 2 : 0);
    Notify(hwnd, &nm.hdr, dbl ? NM_DBLCLK : NM_CLICK);
    if (i >= 0 && (dbl || (exStyle & LVS_EX_ONECLICKACTIVATE))) {
      NMITEMACTIVATE act = nm;
      Notify(hwnd, &act.hdr, LVN_ITEMACTIVATE);
    }
  }

  // LVN_KEYDOWN goes out first, for an empty list too, and the row count is read after it because
  // the handler may change the list. Navigation keys then compute a target row that the modifier
  // keys turn into a focus move, a range or a single selection.
  void Key(WPARAM vk) {
    NMLVKEYDOWN kd{};
    kd.wVKey = static_cast<WORD>(vk);
    Notify(hwnd, &kd.hdr, LVN_KEYDOWN);
    int n = count();
    if (!n) return;
    int cur = focusIdx < 0 ? 0 : focusIdx;
    int next = cur;
    switch (vk) {
      case VK_UP:
        next = cur - 1;
        break;
      case VK_DOWN:
        // With no focused row the first Down lands on row 0 instead of skipping to row 1.
        next = focusIdx < 0 ? 0 : cur + 1;
        break;
      case VK_PRIOR:
        // Pages move by one row less than the view holds, so with 8 rows per page the step is 7
        // and one row stays visible as context.
        next = cur - (PerPage() - 1);
        break;
      case VK_NEXT:
        next = cur + (PerPage() - 1);
        break;
      case VK_HOME:
        next = 0;
        break;
      case VK_END:
        next = n - 1;
        break;
      case VK_F2:
        if ((style() & LVS_EDITLABELS) && focusIdx >= 0) BeginEdit(focusIdx);
        return;
      case VK_RETURN:
        if (focusIdx >= 0) {
          NMITEMACTIVATE act{};
          act.iItem = focusIdx;
          Notify(hwnd, &act.hdr, LVN_ITEMACTIVATE);
        }
        return;
      default:
        return;
    }
    next = std::clamp(next, 0, n - 1);
    bool shift = GetKeyState(VK_SHIFT) < 0 && !(style() & LVS_SINGLESEL);
    bool ctrl = GetKeyState(VK_CONTROL) < 0 && !(style() & LVS_SINGLESEL);
    if (ctrl) {
      // Ctrl moves the focus and leaves the selection alone.
      SetState(next, LVIS_FOCUSED, LVIS_FOCUSED);
    } else if (shift) {
      // The range runs from mark to the target, and mark stays put, so the range can grow and
      // shrink: with mark 3, reaching row 6 selects 3 to 6, and going back up selects 3 to 5.
      int anchor = mark < 0 ? cur : mark;
      for (int k = 0; k < n; ++k) {
        bool in = (k >= std::min(anchor, next) && k <= std::max(anchor, next));
        SetState(k, in ? LVIS_SELECTED : 0, LVIS_SELECTED);
      }
      SetState(next, LVIS_FOCUSED, LVIS_FOCUSED);
    } else {
      SelectOnly(next);
      mark = next;
    }
    EnsureVisible(next);
  }

  // Dispatches the window's messages; those not listed go to Control::Handle.
  LRESULT Handle(UINT msg, WPARAM w, LPARAM l) override {
    switch (msg) {
      case WM_CREATE:
        vbar = true;
        header = CreateWindowExW(
            0, WC_HEADERW, nullptr,
            WS_CHILD | HDS_HORZ | ((style() & LVS_NOSORTHEADER) ? 0 : HDS_BUTTONS), 0, 0, 10, 10,
            hwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kHeaderId)), nullptr, nullptr);
        Layout();
        return 0;
      case WM_SIZE:
        Layout();
        // A taller window can leave top past the last full page, so it is clamped again.
        // UpdateScroll still has to run, because the page size may change while top does not.
        SetTop(top);
        UpdateScroll();
        return 0;
      case WM_SETFONT:
        font = reinterpret_cast<HFONT>(w);
        // The header takes the font before Layout, which asks it for its new height.
        if (header) SendMessageW(header, WM_SETFONT, w, l);
        Layout();
        if (l) Invalidate();
        return 0;
      case WM_GETFONT:
        return reinterpret_cast<LRESULT>(font);
      case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
      case WM_NOTIFY: {
        auto *h = reinterpret_cast<NMHDR *>(l);
        if (h->hwndFrom == header) {
          if (h->code == HDN_ITEMCLICKW) {
            NMLISTVIEW nm{};
            nm.iItem = -1;
            nm.iSubItem = reinterpret_cast<NMHEADERW *>(l)->iItem;
            Notify(hwnd, &nm.hdr, LVN_COLUMNCLICK);
          } else if (h->code == HDN_ITEMCHANGEDW) {
            auto *nh = reinterpret_cast<NMHEADERW *>(l);
            // A width changed in the header, such as by dragging a divider, is copied back so that
            // cells stay aligned with it.
            if (nh->pitem && (nh->pitem->mask & HDI_WIDTH) && nh->iItem >= 0 &&
                nh->iItem < static_cast<int>(columns.size())) {
              columns[static_cast<size_t>(nh->iItem)].width = nh->pitem->cxy;
              Invalidate();
            }
          }
          // Header notifications also reach the list view's parent.
          return SendMessageW(parent(), WM_NOTIFY, w, l);
        }
        return 0;
      }
      case WM_COMMAND:
        // Leaving the edit saves its text. Once EndEdit has cleared edit, a late notification from
        // the closing window no longer matches.
        if (reinterpret_cast<HWND>(l) == edit && HIWORD(w) == EN_KILLFOCUS) EndEdit(true);
        return 0;
      case LVM_SETEXTENDEDLISTVIEWSTYLE: {
        DWORD old = exStyle;
        // A zero mask means that the whole style is replaced; otherwise only the masked bits
        // change.
        DWORD mask = w ? static_cast<DWORD>(w) : 0xFFFFFFFF;
        exStyle = (exStyle & ~mask) | (static_cast<DWORD>(l) & mask);
        Invalidate();
        return old;
      }
      case LVM_GETEXTENDEDLISTVIEWSTYLE:
        return exStyle;
      case LVM_GETHEADER:
        return reinterpret_cast<LRESULT>(header);
      case LVM_INSERTCOLUMNW: {
        auto *c = reinterpret_cast<const LVCOLUMNW *>(l);
        if (!c) return -1;
        Column col;
        if (c->mask & LVCF_FMT) col.fmt = c->fmt;
        if (c->mask & LVCF_WIDTH) col.width = c->cx;
        if ((c->mask & LVCF_TEXT) && c->pszText) col.text = c->pszText;
        int at = std::clamp(static_cast<int>(w), 0, static_cast<int>(columns.size()));
        // Without an explicit sub-item, the column shows the one matching its insert position.
        col.subItem = (c->mask & LVCF_SUBITEM) ? c->iSubItem : at;
        columns.insert(columns.begin() + at, col);
        SyncHeader(at, col, true);
        Invalidate();
        return at;
      }
      case LVM_SETCOLUMNW: {
        auto *c = reinterpret_cast<const LVCOLUMNW *>(l);
        if (!c || w >= columns.size()) return FALSE;
        Column &col = columns[w];
        if (c->mask & LVCF_FMT) col.fmt = c->fmt;
        if (c->mask & LVCF_WIDTH) col.width = c->cx;
        if ((c->mask & LVCF_TEXT) && c->pszText) col.text = c->pszText;
        if (c->mask & LVCF_SUBITEM) col.subItem = c->iSubItem;
        SyncHeader(static_cast<int>(w), col, false);
        Invalidate();
        return TRUE;
      }
      case LVM_GETCOLUMNW: {
        auto *c = reinterpret_cast<LVCOLUMNW *>(l);
        if (!c || w >= columns.size()) return FALSE;
        const Column &col = columns[w];
        if (c->mask & LVCF_FMT) c->fmt = col.fmt;
        if (c->mask & LVCF_WIDTH) c->cx = col.width;
        if (c->mask & LVCF_SUBITEM) c->iSubItem = col.subItem;
        if ((c->mask & LVCF_TEXT) && c->pszText && c->cchTextMax > 0) {
          size_t n = std::min(col.text.size(), static_cast<size_t>(c->cchTextMax) - 1);
          std::copy_n(col.text.data(), n, c->pszText);
          c->pszText[n] = 0;
        }
        return TRUE;
      }
      case LVM_DELETECOLUMN:
        if (w >= columns.size()) return FALSE;
        columns.erase(columns.begin() + static_cast<long>(w));
        if (w > 0) {
          // The column's sub-item texts go with it; later sub-items move down by one.
          for (Row &r : rows)
            if (w < r.texts.size()) r.texts.erase(r.texts.begin() + static_cast<long>(w));
          for (Column &c : columns)
            if (c.subItem > static_cast<int>(w)) --c.subItem;
        }
        if (header) SendMessageW(header, HDM_DELETEITEM, w, 0);
        Invalidate();
        return TRUE;
      case LVM_GETCOLUMNWIDTH:
        return w < columns.size() ? columns[w].width : 0;
      case LVM_SETCOLUMNWIDTH: {
        if (w >= columns.size()) return FALSE;
        // The width arrives in the low word, and the cast to short restores the negative LVSCW_
        // codes.
        int cx = static_cast<short>(LOWORD(l));
        if (cx == LVSCW_AUTOSIZE)
          cx = AutoWidth(static_cast<int>(w), false);
        else if (cx == LVSCW_AUTOSIZE_USEHEADER) {
          cx = AutoWidth(static_cast<int>(w), true);
          if (w + 1 == columns.size()) {
            RECT c = Client();
            // The last column also takes up the remaining space: with a client width of 400 and
            // other columns totalling 250, it becomes at least 150 wide.
            int rest = c.right - (TotalWidth() - columns[w].width);
            cx = std::max(cx, rest);
          }
        }
        columns[w].width = cx;
        SyncHeader(static_cast<int>(w), columns[w], false);
        Invalidate();
        return TRUE;
      }
      case LVM_GETITEMCOUNT:
        return count();
      case LVM_SETITEMCOUNT: {
        int n = static_cast<int>(w);
        if (ownerData()) {
          ownerCount = n;
          // Added rows start unselected, and rows cut off lose their state.
          ownerState.resize(static_cast<size_t>(n), 0);
          if (focusIdx >= n) focusIdx = -1;
          SetTop(top);
          Refresh();
        } else {
          // For stored rows the count is merely a capacity hint; no rows are created.
          rows.reserve(static_cast<size_t>(n));
        }
        return TRUE;
      }
      case LVM_INSERTITEMW:
        return Insert(reinterpret_cast<const LVITEMW *>(l));
      case LVM_SETITEMW: {
        auto *it = reinterpret_cast<const LVITEMW *>(l);
        if (!it || it->iItem < 0 || it->iItem >= count()) return FALSE;
        if (!ownerData()) SetItemFields(rows[static_cast<size_t>(it->iItem)], it);
        if (it->mask & LVIF_STATE) SetState(it->iItem, it->state, it->stateMask);
        Invalidate();
        return TRUE;
      }
      case LVM_GETITEMW:
        return GetItem(reinterpret_cast<LVITEMW *>(l));
      case LVM_SETITEMTEXTW: {
        auto *it = reinterpret_cast<LVITEMW *>(l);
        int i = static_cast<int>(w);
        if (!it || ownerData() || i < 0 || i >= count()) return FALSE;
        // This message names the row in wParam and need not set mask, so a copy is marked as
        // text-only and the caller's structure stays untouched.
        LVITEMW copy = *it;
        copy.mask = LVIF_TEXT;
        SetItemFields(rows[static_cast<size_t>(i)], &copy);
        Invalidate();
        return TRUE;
      }
      case LVM_GETITEMTEXTW: {
        auto *it = reinterpret_cast<LVITEMW *>(l);
        int i = static_cast<int>(w);
        if (!it || i < 0 || i >= count()) return 0;
        std::u16string s = TextOf(i, it->iSubItem);
        if (!it->pszText || it->cchTextMax <= 0) return 0;
        size_t n = std::min(s.size(), static_cast<size_t>(it->cchTextMax) - 1);
        std::copy_n(s.data(), n, it->pszText);
        it->pszText[n] = 0;
        return static_cast<LRESULT>(n);
      }
      case LVM_SETITEMSTATE: {
        auto *it = reinterpret_cast<const LVITEMW *>(l);
        if (!it) return FALSE;
        int i = static_cast<int>(static_cast<INT_PTR>(w));
        // Index -1 applies the change to each row, with the usual notifications per row.
        if (i == -1) {
          for (int k = 0; k < count(); ++k) SetState(k, it->state, it->stateMask);
          return TRUE;
        }
        return SetState(i, it->state, it->stateMask);
      }
      case LVM_GETITEMSTATE: {
        int i = static_cast<int>(w);
        if (i < 0 || i >= count()) return 0;
        return StateOf(i) & static_cast<UINT>(l);
      }
      case LVM_GETSELECTEDCOUNT: {
        int n = 0;
        for (int k = 0; k < count(); ++k) n += (StateOf(k) & LVIS_SELECTED) ? 1 : 0;
        return n;
      }
      case LVM_GETNEXTITEM:
        return NextItem(static_cast<int>(static_cast<INT_PTR>(w)), l);
      case LVM_GETSELECTIONMARK:
        return mark;
      case LVM_SETSELECTIONMARK: {
        int old = mark;
        mark = static_cast<int>(l);
        return old;
      }
      case LVM_DELETEITEM:
        return Delete(static_cast<int>(w));
      case LVM_DELETEALLITEMS: {
        if (edit) EndEdit(false);
        NMLISTVIEW nm{};
        nm.iItem = -1;
        // A nonzero reply suppresses the per-row LVN_DELETEITEM messages. Otherwise they are sent
        // while the rows still exist, so handlers can read them.
        bool quiet = Notify(hwnd, &nm.hdr, LVN_DELETEALLITEMS) != 0;
        if (!quiet && !ownerData()) {
          for (int i = 0; i < count(); ++i) {
            NMLISTVIEW d{};
            d.iItem = i;
            d.lParam = rows[static_cast<size_t>(i)].lParam;
            Notify(hwnd, &d.hdr, LVN_DELETEITEM);
          }
        }
        rows.clear();
        ownerCount = 0;
        ownerState.clear();
        focusIdx = mark = -1;
        top = 0;
        Refresh();
        return TRUE;
      }
      case LVM_FINDITEMW: {
        auto *f = reinterpret_cast<const LVFINDINFOW *>(l);
        if (!f) return -1;
        int n = count();
        // The search begins after the given row, so -1 starts at row 0. With LVFI_WRAP, 5 rows and
        // start row 3, the order is 4, 0, 1, 2, 3; without it, the search stops after row 4.
        int start = static_cast<int>(static_cast<INT_PTR>(w)) + 1;
        for (int k = 0; k < n; ++k) {
          int i = start + k;
          if (i >= n) {
            if (!(f->flags & LVFI_WRAP)) break;
            i -= n;
          }
          if ((f->flags & LVFI_PARAM) && !ownerData() &&
              rows[static_cast<size_t>(i)].lParam == f->lParam)
            return i;
          if ((f->flags & (LVFI_STRING | LVFI_PARTIAL)) && f->psz) {
            std::u16string t = TextOf(i, 0), s = f->psz;
            // A partial match cuts the row's text to the length sought, so "Report" is compared as
            // "Rep" when searching for "Rep".
            if (f->flags & LVFI_PARTIAL) t = t.substr(0, s.size());
            if (qv::StrICmpAscii(t.c_str(), s.c_str()) == 0) return i;
          }
        }
        return -1;
      }
      case LVM_GETITEMRECT: {
        auto *r = reinterpret_cast<RECT *>(l);
        int i = static_cast<int>(w);
        if (!r || i < 0 || i >= count()) return FALSE;
        // On entry, left holds the code of the wanted part; the same structure then receives the
        // result.
        switch (r->left) {
          case LVIR_ICON:
            *r = IconRect(i);
            break;
          case LVIR_LABEL:
            *r = LabelRect(i);
            break;
          case LVIR_SELECTBOUNDS: {
            RECT b = RowRect(i);
            b.left = IconRect(i).left;
            if (!(exStyle & LVS_EX_FULLROWSELECT)) b.right = CellRect(i, 0).right;
            *r = b;
            break;
          }
          default:
            *r = RowRect(i);
            break;
        }
        return TRUE;
      }
      case LVM_GETSUBITEMRECT: {
        auto *r = reinterpret_cast<RECT *>(l);
        int i = static_cast<int>(w);
        if (!r || i < 0 || i >= count() || r->top < 0 ||
            r->top >= std::max<int>(1, static_cast<int>(columns.size())))
          return FALSE;
        // Sub-item and kind arrive in the rectangle that is about to be overwritten, so they are
        // read out first.
        int sub = r->top, kind = r->left;
        if (sub == 0) {
          *r = kind == LVIR_LABEL ? LabelRect(i) : kind == LVIR_ICON ? IconRect(i) : RowRect(i);
        } else {
          *r = CellRect(i, sub);
        }
        return TRUE;
      }
      case LVM_HITTEST:
      case LVM_SUBITEMHITTEST: {
        auto *ht = reinterpret_cast<LVHITTESTINFO *>(l);
        if (!ht) return -1;
        int sub = 0;
        int i = HitTest(ht->pt, &ht->flags, &sub);
        if (i < 0 && (exStyle & LVS_EX_FULLROWSELECT)) {
          int r = HitItem(ht->pt);
          if (r >= 0) {
            i = r;
            ht->flags = LVHT_ONITEMLABEL;
          }
        }
        ht->iItem = i;
        if (msg == LVM_SUBITEMHITTEST) ht->iSubItem = sub;
        return i;
      }
      case LVM_ENSUREVISIBLE:
        EnsureVisible(static_cast<int>(w));
        return TRUE;
      case LVM_SCROLL: {
        int dy = static_cast<int>(l);
        // The vertical distance is in pixels and is rounded towards zero to whole rows: with
        // 20-pixel rows, 50 scrolls by 2 and 15 by none. The horizontal distance is applied to the
        // pixel.
        SetTop(top + dy / RowHeight());
        xOffset = std::max(0, xOffset + static_cast<int>(w));
        Layout();
        Invalidate();
        return TRUE;
      }
      case LVM_GETTOPINDEX:
        return top;
      case LVM_GETCOUNTPERPAGE:
        return PerPage();
      case LVM_REDRAWITEMS:
      case LVM_UPDATE:
        Invalidate();
        return TRUE;
      case LVM_SETIMAGELIST: {
        if (w > 2) return 0;
        // The previous list is returned, not destroyed, so the caller becomes responsible for it.
        HIMAGELIST old = images[w];
        images[w] = reinterpret_cast<HIMAGELIST>(l);
        Invalidate();
        return reinterpret_cast<LRESULT>(old);
      }
      case LVM_GETIMAGELIST:
        return w <= 2 ? reinterpret_cast<LRESULT>(images[w]) : 0;
      case LVM_SETBKCOLOR:
        bk = static_cast<COLORREF>(l);
        Invalidate();
        return TRUE;
      case LVM_GETBKCOLOR:
        return bk == CLR_DEFAULT ? Sys(kWindow) : bk;
      case LVM_SETTEXTCOLOR:
        text = static_cast<COLORREF>(l);
        Invalidate();
        return TRUE;
      case LVM_SETTEXTBKCOLOR:
        textBk = static_cast<COLORREF>(l);
        Invalidate();
        return TRUE;
      case LVM_SORTITEMS:
        Sort(false, static_cast<LPARAM>(w), reinterpret_cast<PFNLVCOMPARE>(l));
        return TRUE;
      case LVM_SORTITEMSEX:
        Sort(true, static_cast<LPARAM>(w), reinterpret_cast<PFNLVCOMPARE>(l));
        return TRUE;
      case LVM_EDITLABELW: {
        int i = static_cast<int>(static_cast<INT_PTR>(w));
        if (i < 0) {
          EndEdit(false);
          return 0;
        }
        return BeginEdit(i) ? reinterpret_cast<LRESULT>(edit) : 0;
      }
      case LVM_GETEDITCONTROL:
        return reinterpret_cast<LRESULT>(edit);
      case LVM_CANCELEDITLABEL:
        EndEdit(false);
        return 0;
      case WM_SETFOCUS:
        focused = true;
        Invalidate();
        NotifyCode(hwnd, NM_SETFOCUS);
        return 0;
      case WM_KILLFOCUS:
        focused = false;
        Invalidate();
        NotifyCode(hwnd, NM_KILLFOCUS);
        return 0;
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN: {
        POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
        // An open edit is saved before the hit test, because its handler may change the rows.
        if (edit) EndEdit(true);
        // Sampled before SetFocus, so a click that merely brings the focus to the list cannot
        // start a label edit.
        bool hadFocus = GetFocus() == hwnd;
        SetFocus(hwnd);
        int i = HitItem(p);
        UINT flags = 0;
        int sub = 0;
        int labelHit = HitTest(p, &flags, &sub);
        // Must be computed before the selection changes below, after which the pressed row would
        // nearly always qualify.
        bool wasOnlySelected =
            i >= 0 && (StateOf(i) & LVIS_SELECTED) && (StateOf(i) & LVIS_FOCUSED) && hadFocus;
        bool ctrl = (w & MK_CONTROL) && !(style() & LVS_SINGLESEL);
        bool shift = (w & MK_SHIFT) && !(style() & LVS_SINGLESEL);
        if (i < 0) {
          if (!ctrl && !shift) SelectOnly(-1);
        } else if (ctrl) {
          // The mask covers both bits, so passing LVIS_FOCUSED alone deselects the row while still
          // giving it the focus.
          SetState(i, (StateOf(i) & LVIS_SELECTED) ? LVIS_FOCUSED : LVIS_SELECTED | LVIS_FOCUSED,
                   LVIS_SELECTED | LVIS_FOCUSED);
          mark = i;
        } else if (shift) {
          int anchor = mark < 0 ? i : mark;
          for (int k = 0; k < count(); ++k) {
            bool in = k >= std::min(anchor, i) && k <= std::max(anchor, i);
            SetState(k, in ? LVIS_SELECTED : 0, LVIS_SELECTED);
          }
          SetState(i, LVIS_FOCUSED, LVIS_FOCUSED);
        } else if (!(msg == WM_RBUTTONDOWN && (StateOf(i) & LVIS_SELECTED))) {
          SelectOnly(i);
          mark = i;
        }
        if (msg == WM_RBUTTONDOWN) {
          NMITEMACTIVATE nm{};
          nm.iItem = i;
          nm.ptAction = p;
          Notify(hwnd, &nm.hdr, NM_RCLICK);
          return 0;
        }
        // A click on the label of the only focused, selected item edits it after a pause.
        if (wasOnlySelected && labelHit == i && (flags & LVHT_ONITEMLABEL) && sub == 0 &&
            (style() & LVS_EDITLABELS) && !ctrl && !shift) {
          pendingEdit = i;
          // Waiting for the double-click time lets a second click cancel the edit and activate the
          // row instead.
          SetTimer(hwnd, kEditTimer, GetDoubleClickTime(), nullptr);
        }
        downAt = p;
        downItem = i;
        dragSent = false;
        // With the capture, the release and any drag movement are received even outside the
        // window.
        SetCapture(hwnd);
        return 0;
      }
      case WM_MOUSEMOVE:
        if (GetCapture() == hwnd && downItem >= 0 && !dragSent && (w & MK_LBUTTON)) {
          POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
          // A drag needs more than 4 pixels in one direction, so a slight shake during a click
          // does not start one.
          if (std::abs(p.x - downAt.x) > 4 || std::abs(p.y - downAt.y) > 4) {
            dragSent = true;
            pendingEdit = -1;
            KillTimer(hwnd, kEditTimer);
            // The capture is released before LVN_BEGINDRAG so that the handler can take it for its
            // own drag loop.
            ReleaseCapture();
            NMLISTVIEW nm{};
            nm.iItem = downItem;
            nm.ptAction = downAt;
            Notify(hwnd, &nm.hdr, LVN_BEGINDRAG);
          }
        }
        return 0;
      case WM_LBUTTONUP:
        // Without the capture there was no matching press here, as with the release that ends a
        // double click, so no second NM_CLICK is sent.
        if (GetCapture() == hwnd) {
          ReleaseCapture();
          if (!dragSent) Activate(downItem, POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)}, false);
        }
        downItem = -1;
        return 0;
      case WM_LBUTTONDBLCLK: {
        pendingEdit = -1;
        KillTimer(hwnd, kEditTimer);
        POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
        int i = HitItem(p);
        Activate(i, p, true);
        return 0;
      }
      case WM_TIMER:
        if (w == kEditTimer) {
          // Windows timers repeat, so this one is stopped at its first tick. The row and the focus
          // are checked again because either may have changed during the wait.
          KillTimer(hwnd, kEditTimer);
          int i = pendingEdit;
          pendingEdit = -1;
          if (i >= 0 && i < count() && GetFocus() == hwnd) BeginEdit(i);
        }
        return 0;
      case WM_KEYDOWN:
        Key(w);
        return 0;
      case WM_VSCROLL:
        if (auto to = VScrollTarget(hwnd, w, top, PerPage(), count())) SetTop(*to);
        return 0;
      case WM_MOUSEWHEEL:
        // One wheel notch is a delta of 120 and moves three rows; a positive delta, away from the
        // user, scrolls towards row 0.
        SetTop(top - GET_WHEEL_DELTA_WPARAM(w) / WHEEL_DELTA * 3);
        return 0;
      case WM_ERASEBKGND:
        // Paint fills the whole client area, so skipping the erase avoids flicker.
        return 1;
      case WM_PAINT:
      case WM_PRINTCLIENT:
        return PaintMessage(*this, msg, w);
      case WM_DESTROY:
        // The control destroys its image lists unless LVS_SHAREIMAGELISTS says that they belong to
        // the application.
        if (!(style() & LVS_SHAREIMAGELISTS)) {
          for (auto &il : images)
            if (il) ImageList_Destroy(il), il = nullptr;
        }
        return 0;
    }
    return Control::Handle(msg, w, l);
  }
};

// Window procedure of the label edit: Enter saves, Escape cancels, and other input goes to the
// original procedure. If the property, the list or the saved procedure cannot be found,
// DefWindowProcW handles the message.
LRESULT EditSubclass(HWND h, UINT msg, WPARAM w, LPARAM l) {
  HWND lvw = reinterpret_cast<HWND>(GetPropW(h, u"QvListView"));
  ListView *lv = lvw ? Get<ListView>(lvw) : nullptr;
  WNDPROC old = lv ? lv->editOld : nullptr;
  if (!lv || !old) return DefWindowProcW(h, msg, w, l);
  // In a dialog, this keeps the dialog manager from taking Enter and Escape for its default and
  // cancel buttons.
  if (msg == WM_GETDLGCODE) return DLGC_WANTALLKEYS | CallWindowProcW(old, h, msg, w, l);
  if (msg == WM_KEYDOWN && (w == VK_RETURN || w == VK_ESCAPE)) {
    // EndEdit destroys h, so the handler must return without passing the message on.
    if (lv->edit == h) lv->EndEdit(w == VK_RETURN);
    return 0;
  }
  // The characters that belong to those two keys are dropped too; a single-line edit would beep at
  // them.
  if (msg == WM_CHAR && (w == u'\r' || w == 0x1B)) return 0;
  if (msg == WM_NCDESTROY) {
    // A window's properties must be removed before it is gone. The original procedure is put back
    // and still receives this last message through the call below.
    RemovePropW(h, u"QvListView");
    SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
  }
  return CallWindowProcW(old, h, msg, w, l);
}

}  // namespace

void RegisterListView() {
  // CS_DBLCLKS is required: without it Windows sends a second WM_LBUTTONDOWN instead of
  // WM_LBUTTONDBLCLK, and double-click activation would not work.
  RegisterControlClass(WC_LISTVIEWW, &ControlProc<ListView>, CS_DBLCLKS, IDC_ARROW);
}

}  // namespace qv::controls

// "EDIT": single- and multi-line edit controls.
#include <algorithm>
#include <cmath>
#include <cwctype>

#include "platform/controls/internal.h"

namespace qv::controls {

namespace {

constexpr size_t kDefaultLimit = 0x7FFF;
// The one menu id ContextMenu handles itself; the other ids there are message numbers that it
// sends to the control.
constexpr UINT kMenuSelectAll = 0x00B1;

// Whatever is not a blank or a line break counts as part of a word, punctuation included, so "a,b"
// is one word for Ctrl+arrow and double-click.
bool IsWordChar(char16_t c) { return c != u' ' && c != u'\t' && c != u'\r' && c != u'\n'; }

char16_t Upper(char16_t c) {
  return c < 0x80 ? static_cast<char16_t>(std::towupper(c))
                  : static_cast<char16_t>(std::towupper(c));
}
char16_t Lower(char16_t c) { return static_cast<char16_t>(std::towlower(c)); }

// A displayed line as a range of UTF-16 units in Edit::text. Wrapped lines touch each other, while
// two units of "\r\n" lie between lines split by a real break.
struct Line {
  size_t start;
  size_t len;  // without the line break
};

// The text is one string, and lines is an index into it that Layout rebuilds. Editing goes through
// Replace, which changes the text, sets the selection and calls Changed to lay out, scroll,
// repaint and notify. Code that changes the text, the font, the width or the tab stops must run
// Layout before positions are computed again, or the stored ranges no longer match.
class Edit : public Control {
 public:
  using Control::Control;
  std::u16string text;
  // The anchor stays put while a selection is extended and the caret moves, so either may be the
  // smaller. Equal values mean no selection; neither may exceed text.size().
  size_t anchor = 0, caret = 0;
  size_t limit = kDefaultLimit;
  bool modified = false;
  bool focused = false;
  bool selecting = false;
  char16_t password = 0;
  int marginL = 1, marginR = 1;
  RECT fmt{0, 0, 0, 0};
  bool fmtSet = false;
  int xOffset = 0;        // pixels scrolled horizontally
  int topLine = 0;        // multi-line: first visible line
  std::vector<int> tabs;  // dialog units
  std::u16string cue;
  bool cueWhenFocused = false;
  // One level of undo: the text and selection before the last change.
  std::u16string undoText;
  size_t undoAnchor = 0, undoCaret = 0;
  bool canUndo = false;
  // Layout leaves at least one entry here even for empty text. LineOf, PosOf and CharFromPoint
  // rely on that and index without a check.
  std::vector<Line> lines;
  bool vbar = false, hbar = false;  // created with WS_VSCROLL / WS_HSCROLL

  bool multi() const { return (style() & ES_MULTILINE) != 0; }
  bool readOnly() const { return (style() & ES_READONLY) != 0; }
  // Wrapping is for multi-line controls that cannot scroll sideways: ES_AUTOHSCROLL or a
  // horizontal scroll bar turns it off.
  bool wraps() const { return multi() && !(style() & ES_AUTOHSCROLL) && !hbar; }
  size_t selMin() const { return std::min(anchor, caret); }
  size_t selMax() const { return std::max(anchor, caret); }

  // The mask replaces characters one for one, so offsets into the shown string are also offsets
  // into the text. Measuring and drawing both go through here and therefore agree for passwords.
  std::u16string Shown(size_t from, size_t n) const {
    std::u16string s = text.substr(from, n);
    if (password && !multi()) std::fill(s.begin(), s.end(), password);
    return s;
  }

  // The area text is laid out and clipped in. A rectangle set by message is used as it is, without
  // the margins; otherwise the margins are taken off the client area and the width is kept from
  // going negative.
  RECT Format() const {
    if (fmtSet) return fmt;
    RECT r = Client();
    r.left += marginL;
    r.right -= marginR;
    if (!multi()) r.top += 1;
    if (r.right < r.left) r.right = r.left;
    return r;
  }

  // The caller must hand the DC back with ReleaseDC. The control's font is already selected, so
  // widths match what Paint draws.
  HDC MeasureDC() {
    HDC dc = GetDC(hwnd);
    SelectObject(dc, Font());
    return dc;
  }

  int Width(HDC dc, size_t from, size_t n) const {
    std::u16string s = Shown(from, n);
    if (s.empty()) return 0;
    if (multi() && s.find(u'\t') != std::u16string::npos) {
      // Stops are stored in dialog units and converted at each use: 16 units become 24 pixels. An
      // empty list is passed as null, which gives the system's default stops.
      std::vector<INT> stops(tabs.begin(), tabs.end());
      for (auto &t : stops) t = t * 6 / 4;  // dialog units to pixels for the default font
      return LOWORD(GetTabbedTextExtentW(dc, s.c_str(), static_cast<int>(s.size()),
                                         static_cast<int>(stops.size()),
                                         stops.empty() ? nullptr : stops.data()));
    }
    SIZE sz{};
    GetTextExtentPoint32W(dc, s.c_str(), static_cast<int>(s.size()), &sz);
    return sz.cx;
  }

  // Splits the text at "\r\n" and, when wrapping, splits the pieces again by width. "ab\r\ncd"
  // gives {0,2} and {4,2}; a break at the very end gives one more, empty line. A lone "\r" or "\n"
  // does not start a new line.
  void Layout() {
    lines.clear();
    if (!multi()) {
      lines.push_back({0, text.size()});
      return;
    }
    // A null DC doubles as the sign that no wrapping is wanted, which spares the measuring.
    HDC dc = wraps() ? MeasureDC() : nullptr;
    RECT f = Format();
    int width = f.right - f.left;
    size_t i = 0;
    for (;;) {
      size_t nl = text.find(u"\r\n", i);
      size_t end = nl == std::u16string::npos ? text.size() : nl;
      if (!dc) {
        lines.push_back({i, end - i});
      } else {
        size_t s = i;
        // The body runs at least once, so an empty paragraph still gets its line.
        do {
          // The longest run that fits, broken after a space where there is one.
          size_t n = end - s;
          // A single character is accepted even if it is too wide. Without that a very narrow
          // control would never advance and the loop would not end.
          if (Width(dc, s, n) > width && n > 1) {
            size_t lo = 1, hi = n;
            while (lo < hi) {
              // Rounding up matters: with lo 3 and hi 4, rounding down would give 3 again and, if
              // that fits, the search would never finish.
              size_t mid = (lo + hi + 1) / 2;
              if (Width(dc, s, mid) <= width)
                lo = mid;
              else
                hi = mid - 1;
            }
            size_t cut = lo;
            // The space stays at the end of the upper line. If 8 characters of "hello world" fit,
            // the last space found is at 5, so the cut is 6 and the lines are "hello " and
            // "world".
            size_t sp = text.rfind(u' ', s + cut - 1);
            if (sp != std::u16string::npos && sp >= s && sp + 1 < s + n && sp + 1 > s)
              cut = sp + 1 - s;
            n = cut;
          }
          lines.push_back({s, n});
          s += n;
        } while (s < end);
      }
      if (nl == std::u16string::npos) break;
      i = nl + 2;
    }
    if (dc) ReleaseDC(hwnd, dc);
  }

  // Searches from the end for the last line starting at or before pos. The point where a line
  // wraps therefore belongs to the lower line, and a position inside "\r\n" to the line before the
  // break.
  int LineOf(size_t pos) const {
    for (size_t i = lines.size(); i-- > 0;) {
      if (lines[i].start <= pos) return static_cast<int>(i);
    }
    return 0;
  }

  int LineHeightPx() {
    HDC dc = MeasureDC();
    int h = LineHeight(dc);
    ReleaseDC(hwnd, dc);
    return h;
  }
  int VisibleLines() {
    RECT f = Format();
    // Counts whole lines, so 50 pixels at 13 a line give 3. At least one is reported, which keeps
    // paging and scrolling moving in a very low control.
    return std::max(1, static_cast<int>((f.bottom - f.top) / LineHeightPx()));
  }

  // Position of a character in client coordinates (top left of its cell).
  POINT PosOf(size_t pos) {
    RECT f = Format();
    int li = LineOf(pos);
    const Line &ln = lines[static_cast<size_t>(li)];
    HDC dc = MeasureDC();
    // A position inside the line break is measured as the end of the line.
    int x = Width(dc, ln.start, std::min(pos, ln.start + ln.len) - ln.start);
    int lineW = Width(dc, ln.start, ln.len);
    int h = LineHeight(dc);
    ReleaseDC(hwnd, dc);
    int width = f.right - f.left;
    int align = 0;
    // Only spare room is shared out: a 40 pixel line in a width of 100 starts at 30 when centred
    // and at 60 when right-aligned. A line wider than the area starts at its left edge.
    if (style() & ES_CENTER)
      align = std::max(0, (width - lineW) / 2);
    else if (style() & ES_RIGHT)
      align = std::max(0, width - lineW);
    // Both scroll offsets are taken off, so the result may lie outside the control, even at
    // negative coordinates.
    return POINT{f.left + align + x - xOffset, f.top + (li - topLine) * h};
  }

  size_t CharFromPoint(POINT p) {
    RECT f = Format();
    int h = LineHeightPx();
    // Floor, not plain division: one pixel above the area has to give -1, the line above the view,
    // whereas truncation would give 0. A drag above the top can so reach earlier lines.
    int li = topLine + static_cast<int>(std::floor(static_cast<double>(p.y - f.top) / h));
    li = std::clamp(li, 0, static_cast<int>(lines.size()) - 1);
    const Line &ln = lines[static_cast<size_t>(li)];
    POINT start = PosOf(ln.start);
    HDC dc = MeasureDC();
    size_t best = ln.start;
    int prev = 0;
    for (size_t n = 1; n <= ln.len; ++n) {
      int w = Width(dc, ln.start, n);
      // The boundary is the middle of each character. With characters 10 pixels wide, x 4 gives
      // the position before the first and x 5 the one after it.
      if (p.x - start.x < (prev + w) / 2) break;
      best = ln.start + n;
      prev = w;
    }
    ReleaseDC(hwnd, dc);
    return best;
  }

  void UpdateScrollBars() {
    if (!multi()) return;
    if (vbar) {
      SCROLLINFO si{sizeof si,
                    SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL,
                    0,
                    static_cast<int>(lines.size()) - 1,
                    static_cast<UINT>(VisibleLines()),
                    topLine,
                    0};
      SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
    }
    if (hbar) {
      HDC dc = MeasureDC();
      int widest = 0;
      for (auto &ln : lines) widest = std::max(widest, Width(dc, ln.start, ln.len));
      ReleaseDC(hwnd, dc);
      RECT f = Format();
      SCROLLINFO si{sizeof si,  SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL,   0,
                    widest + 1, static_cast<UINT>(std::max<LONG>(1, f.right - f.left)), xOffset,
                    0};
      SetScrollInfo(hwnd, SB_HORZ, &si, TRUE);
    }
  }

  // Scrolls so the caret is in view; returns true when the view moved.
  bool ScrollToCaret() {
    bool moved = false;
    RECT f = Format();
    int width = f.right - f.left;
    if (!multi() || !wraps()) {
      // Without ES_AUTOHSCROLL a single line does not scroll, so an offset left over is dropped.
      if (!multi() && !(style() & ES_AUTOHSCROLL)) {
        if (xOffset) xOffset = 0, moved = true;
      } else {
        int li = LineOf(caret);
        HDC dc = MeasureDC();
        int x = Width(dc, lines[static_cast<size_t>(li)].start,
                      caret - lines[static_cast<size_t>(li)].start);
        ReleaseDC(hwnd, dc);
        int old = xOffset;
        // Jumps a quarter of the width further than needed, so typing at the edge does not scroll
        // at each character. With width 100 and the caret at 120 the offset becomes 45 and the
        // caret shows at 75.
        if (x - xOffset > width - 1) xOffset = x - width + std::max(1, width / 4);
        if (x < xOffset) xOffset = std::max(0, x - width / 4);
        if (xOffset < 0) xOffset = 0;
        moved = old != xOffset;
      }
    }
    if (multi()) {
      int li = LineOf(caret);
      int vis = VisibleLines();
      int old = topLine;
      if (li < topLine) topLine = li;
      if (li >= topLine + vis) topLine = li - vis + 1;
      topLine = std::max(0, topLine);
      moved = moved || old != topLine;
    }
    return moved;
  }

  // The order matters: ScrollToCaret needs the new lines, and the scroll bars need the final
  // offsets. EN_UPDATE goes out before the repaint is requested and EN_CHANGE after it. Both run
  // the parent's code before returning, so the text and selection must be complete when this is
  // called.
  void Changed(bool notifyChange) {
    Layout();
    ScrollToCaret();
    if (notifyChange) Command(hwnd, EN_UPDATE);
    UpdateScrollBars();
    Invalidate();
    if (notifyChange) Command(hwnd, EN_CHANGE);
  }

  void SaveUndo() {
    undoText = text;
    undoAnchor = anchor;
    undoCaret = caret;
    canUndo = true;
  }

  // Tells whether the text now in the control fits a control that may not scroll. It rebuilds
  // lines on the way, so a caller that puts the old text back must run Layout again.
  bool Fits() {
    Layout();
    RECT f = Format();
    if (!multi()) {
      if (style() & ES_AUTOHSCROLL) return true;
      HDC dc = MeasureDC();
      int w = Width(dc, 0, text.size());
      ReleaseDC(hwnd, dc);
      return w <= f.right - f.left;
    }
    if (style() & (ES_AUTOVSCROLL | WS_VSCROLL)) return true;
    return static_cast<int>(lines.size()) <= VisibleLines();
  }

  // Case conversion maps one unit to one unit, so after the cut at the first line break the length
  // is final and Replace can count it against the limit.
  std::u16string Filter(std::u16string s) const {
    if (!multi()) {
      // A single line keeps its first line only.
      size_t nl = s.find_first_of(u"\r\n");
      if (nl != std::u16string::npos) s.resize(nl);
    }
    if (style() & ES_UPPERCASE)
      for (auto &c : s) c = Upper(c);
    if (style() & ES_LOWERCASE)
      for (auto &c : s) c = Lower(c);
    return s;
  }

  // Replaces the selection; returns false when nothing could be inserted of a non-empty s.
  bool Replace(std::u16string s, bool undoable, bool user) {
    s = Filter(std::move(s));
    size_t a = selMin(), b = selMax();
    // The selection is about to go, so its length counts as free: limit 10, 8 characters and 3
    // selected leave room for 5. A text set whole may exceed the limit; the comparison then gives
    // 0 where the unsigned subtraction would wrap.
    size_t room = limit > text.size() - (b - a) ? limit - (text.size() - (b - a)) : 0;
    bool truncated = false;
    if (s.size() > room) {
      s.resize(room);
      truncated = true;
    }
    // Nothing to insert and nothing to delete: the undo state and the modified flag stay
    // untouched.
    if (s.empty() && a == b) {
      if (truncated) Command(hwnd, EN_MAXTEXT);
      return false;
    }
    // Kept for two uses: putting the text back when input does not fit, and the undo level.
    std::u16string before = text;
    size_t bAnchor = anchor, bCaret = caret;
    text.replace(a, b - a, s);
    if (user) {
      // Drops characters from the end until the rest fits. Each try starts from the original text,
      // because a and b are offsets into that one. Once s is empty the loop stops, so the deletion
      // of a selection goes through in any case.
      while (!Fits() && !s.empty()) {
        s.pop_back();
        truncated = true;
        text = before;
        text.replace(a, b - a, s);
      }
      if (s.empty() && a == b) {
        text = before;
        // Fits left lines describing the rejected text; they must match the restored one before
        // the parent is told.
        Layout();
        Command(hwnd, EN_MAXTEXT);
        return false;
      }
    }
    if (undoable) {
      undoText = before;
      undoAnchor = bAnchor;
      undoCaret = bCaret;
      canUndo = true;
    }
    // Set before Changed, which scrolls to the caret and lets the parent query the control from
    // its handlers.
    anchor = caret = a + s.size();
    modified = true;
    Changed(true);
    if (truncated) Command(hwnd, EN_MAXTEXT);
    return true;
  }

  // Here a is the anchor and c the caret, in either order. Values past the end are cut to the text
  // length.
  void SetSel(size_t a, size_t c) {
    a = std::min(a, text.size());
    c = std::min(c, text.size());
    // Never inside a line break.
    if (c > 0 && c < text.size() && text[c - 1] == u'\r' && text[c] == u'\n') ++c;
    if (a > 0 && a < text.size() && text[a - 1] == u'\r' && text[a] == u'\n') ++a;
    anchor = a;
    caret = c;
    if (ScrollToCaret()) UpdateScrollBars();
    Invalidate();
  }

  void Move(size_t to, bool extend) { SetSel(extend ? anchor : to, to); }

  // Skips blanks first and then the word: from the end of "one two " it goes from 8 to 4.
  // WordRight skips the word first, so from 0 it also lands on 4, the start of the next word.
  size_t WordLeft(size_t p) const {
    while (p > 0 && !IsWordChar(text[p - 1])) --p;
    while (p > 0 && IsWordChar(text[p - 1])) --p;
    return p;
  }
  size_t WordRight(size_t p) const {
    while (p < text.size() && IsWordChar(text[p])) ++p;
    while (p < text.size() && !IsWordChar(text[p])) ++p;
    return p;
  }
  // A "\r\n" counts as one step, so the caret does not stop inside it and Backspace removes both
  // units.
  size_t PrevChar(size_t p) const {
    if (p == 0) return 0;
    if (p >= 2 && text[p - 1] == u'\n' && text[p - 2] == u'\r') return p - 2;
    return p - 1;
  }
  size_t NextChar(size_t p) const {
    if (p >= text.size()) return text.size();
    if (text[p] == u'\r' && p + 1 < text.size() && text[p + 1] == u'\n') return p + 2;
    return p + 1;
  }

  void Copy() {
    // Masked text must not reach the clipboard in plain form.
    if (password || selMin() == selMax()) return;
    PutClipboardText(hwnd, text.substr(selMin(), selMax() - selMin()));
  }
  void Cut() {
    if (password || readOnly() || selMin() == selMax()) return;
    Copy();
    // Deleting is not treated as user input, so it skips the test for fitting, but it can be
    // undone.
    Replace(u"", true, false);
  }
  void Clear() {
    if (readOnly() || selMin() == selMax()) return;
    Replace(u"", true, false);
  }
  void Paste() {
    if (readOnly()) return;
    std::u16string s;
    if (!GetClipboardText(hwnd, s)) return;
    Replace(s, true, true);
  }
  // Swaps the current text and selection with the saved ones, so the level stays in use after it.
  // The swap does not go through Replace, hence no limit or fit is checked, but the parent is
  // notified as for other changes.
  bool Undo() {
    if (!canUndo || readOnly()) return false;
    std::u16string t = text;
    size_t a = anchor, c = caret;
    text = undoText;
    anchor = undoAnchor;
    caret = undoCaret;
    // Undoing again redoes, as the classic control does.
    undoText = t;
    undoAnchor = a;
    undoCaret = c;
    modified = true;
    anchor = std::min(anchor, text.size());
    caret = std::min(caret, text.size());
    Changed(true);
    return true;
  }

  void KeyDown(WPARAM vk) {
    bool shift = GetKeyState(VK_SHIFT) < 0;
    bool ctrl = GetKeyState(VK_CONTROL) < 0;
    switch (vk) {
      case VK_LEFT:
        // Without Shift an existing selection collapses to its edge on that side; the caret does
        // not go one further.
        if (!shift && selMin() != selMax())
          SetSel(selMin(), selMin());
        else
          Move(ctrl ? WordLeft(caret) : PrevChar(caret), shift);
        break;
      case VK_RIGHT:
        if (!shift && selMin() != selMax())
          SetSel(selMax(), selMax());
        else
          Move(ctrl ? WordRight(caret) : NextChar(caret), shift);
        break;
      case VK_UP:
      case VK_DOWN:
      case VK_PRIOR:
      case VK_NEXT: {
        if (!multi()) {
          // In a single line Up and Down act as Left and Right.
          if (vk == VK_UP) Move(PrevChar(caret), shift);
          if (vk == VK_DOWN) Move(NextChar(caret), shift);
          break;
        }
        int step = (vk == VK_UP || vk == VK_DOWN) ? 1 : VisibleLines();
        int li = LineOf(caret) + ((vk == VK_UP || vk == VK_PRIOR) ? -step : step);
        li = std::clamp(li, 0, static_cast<int>(lines.size()) - 1);
        POINT p = PosOf(caret);
        int h = LineHeightPx();
        if (vk == VK_PRIOR || vk == VK_NEXT) {
          // The view moves by the same page as the caret. This has to come before the target point
          // is computed, since CharFromPoint adds topLine back.
          topLine = std::clamp(topLine + (vk == VK_PRIOR ? -step : step), 0,
                               std::max(0, static_cast<int>(lines.size()) - VisibleLines()));
        }
        RECT f = Format();
        int clampedLi = std::clamp(li, topLine, topLine + VisibleLines() - 1);
        (void)clampedLi;
        POINT target{p.x, f.top + (li - topLine) * h + h / 2};
        size_t to = CharFromPoint(target);
        Move(to, shift);
        break;
      }
      case VK_HOME:
        if (ctrl || !multi())
          Move(0, shift);
        else
          Move(lines[static_cast<size_t>(LineOf(caret))].start, shift);
        break;
      case VK_END:
        if (ctrl || !multi())
          Move(text.size(), shift);
        else {
          const Line &ln = lines[static_cast<size_t>(LineOf(caret))];
          Move(ln.start + ln.len, shift);
        }
        break;
      case VK_DELETE:
        if (readOnly()) break;
        if (shift) {
          Cut();
        } else if (selMin() != selMax()) {
          Clear();
        } else if (caret < text.size()) {
          // Selects the character or word ahead by moving the anchor, so that Replace deletes it
          // like an ordinary selection.
          anchor = ctrl ? WordRight(caret) : NextChar(caret);
          Replace(u"", true, false);
        }
        break;
      case VK_INSERT:
        if (ctrl)
          Copy();
        else if (shift)
          Paste();
        break;
    }
  }

  // Ctrl with a letter arrives as a control code, so these shortcuts are handled here and not in
  // KeyDown.
  void Char(char16_t ch) {
    bool ctrl = GetKeyState(VK_CONTROL) < 0;
    switch (ch) {
      case 0x01:
        SetSel(0, text.size());
        return;  // Ctrl+A
      case 0x03:
        Copy();
        return;  // Ctrl+C
      case 0x16:
        Paste();
        return;  // Ctrl+V
      case 0x18:
        Cut();
        return;  // Ctrl+X
      case 0x1A:
        Undo();
        return;  // Ctrl+Z
      case 0x1B:
        return;   // Escape
      case 0x7F:  // Ctrl+Backspace
        if (readOnly()) return;
        // At the start of the text the anchor does not move, and Replace then finds nothing to do.
        if (selMin() == selMax()) anchor = WordLeft(caret);
        Replace(u"", true, false);
        return;
      case 0x08:
        if (readOnly()) return;
        if (selMin() == selMax()) {
          if (caret == 0) return;
          anchor = ctrl ? WordLeft(caret) : PrevChar(caret);
        }
        Replace(u"", true, false);
        return;
      case u'\r':
      case u'\n':
        if (!multi() || readOnly()) return;
        // Both units are inserted, because Layout takes nothing else for a line break.
        Replace(u"\r\n", true, true);
        return;
      case u'\t':
        if (!multi() || readOnly()) return;
        Replace(u"\t", true, true);
        return;
    }
    if (ch < 0x20 || readOnly()) return;
    // Applies to typed characters; pasted text goes to Replace without this test.
    if ((style() & ES_NUMBER) && (ch < u'0' || ch > u'9')) return;
    Replace(std::u16string(1, ch), true, true);
  }

  void PlaceCaret() {
    // The system caret exists between gaining and losing the focus, so it is not positioned
    // outside that time.
    if (!focused) return;
    POINT p = PosOf(caret);
    SetCaretPos(p.x, p.y);
  }

  void Paint(HDC dc) {
    PlaceCaret();
    RECT cr = Client();
    bool grey = readOnly() || !IsWindowEnabled(hwnd);
    HBRUSH bg = ControlColor(hwnd, dc, grey ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT,
                             grey ? kBtnFace : kWindow);
    // Comes after the parent has been asked, so a disabled control is grey whatever text colour
    // the parent chose.
    if (!IsWindowEnabled(hwnd)) SetTextColor(dc, Sys(kGrayText));
    // Read back from the DC because the parent may have changed it. Each line sets it again, since
    // drawing a selection leaves the highlight colour behind.
    COLORREF textColor = GetTextColor(dc);
    FillRect(dc, &cr, bg);
    HGDIOBJ oldFont = SelectObject(dc, Font());
    RECT f = Format();
    int save = SaveDC(dc);
    // Text scrolled sideways would otherwise run into the margins.
    IntersectClipRect(dc, f.left, f.top, f.right, f.bottom);
    SetBkMode(dc, TRANSPARENT);
    int h = LineHeight(dc);
    if (text.empty() && !cue.empty() && (!focused || cueWhenFocused)) {
      SetTextColor(dc, Sys(kGrayText));
      TextOutW(dc, f.left, f.top, cue.c_str(), static_cast<int>(cue.size()));
    }
    bool showSel = focused || (style() & ES_NOHIDESEL);
    size_t s0 = selMin(), s1 = selMax();
    // One more than the whole lines, for a line cut off at the bottom.
    int vis = VisibleLines() + 1;
    for (int i = topLine; i < static_cast<int>(lines.size()) && i < topLine + vis; ++i) {
      const Line &ln = lines[static_cast<size_t>(i)];
      POINT p = PosOf(ln.start);
      std::u16string shown = Shown(ln.start, ln.len);
      SetTextColor(dc, textColor);
      TextOutW(dc, p.x, p.y, shown.c_str(), static_cast<int>(shown.size()));
      if (showSel && s0 != s1) {
        // The part of the selection on this line: for a line covering 4 to 10 and a selection of 2
        // to 7, that is 4 to 7. An empty overlap draws nothing. The selected part is painted over
        // the normal text already drawn.
        size_t a = std::max(s0, ln.start), b = std::min(s1, ln.start + ln.len);
        if (a < b) {
          int xa = p.x + Width(dc, ln.start, a - ln.start);
          int xb = p.x + Width(dc, ln.start, b - ln.start);
          RECT sr{xa, p.y, xb, p.y + h};
          FillRect(dc, &sr, SysBrush(kHighlight));
          SetTextColor(dc, Sys(kHighlightText));
          std::u16string part = Shown(a, b - a);
          TextOutW(dc, xa, p.y, part.c_str(), static_cast<int>(part.size()));
        }
      }
    }
    if (focused) {
      POINT p = PosOf(caret);
      RECT c{p.x, p.y, p.x + 1, p.y + h};
      // At the right edge the caret would be clipped away, so it is moved to the last visible
      // column.
      if (c.left >= f.right) OffsetRect(&c, f.right - 1 - c.left, 0);
      HBRUSH b = CreateSolidBrush(Sys(kWindowText));
      FillRect(dc, &c, b);
      DeleteObject(b);
    }
    RestoreDC(dc, save);
    SelectObject(dc, oldFont);
  }

  void Scroll(int lines_, int px) {
    // The last line may be scrolled up to the top of the view, so scrolling can go further than a
    // full page of text requires.
    int maxTop = std::max(0, static_cast<int>(lines.size()) - 1);
    int oldTop = topLine, oldX = xOffset;
    topLine = std::clamp(topLine + lines_, 0, maxTop);
    xOffset = std::max(0, xOffset + px);
    if (oldTop != topLine || oldX != xOffset) {
      UpdateScrollBars();
      Invalidate();
    }
  }

  LRESULT VScroll(WORD code, int thumb) {
    int before = topLine;
    int vis = VisibleLines();
    switch (code) {
      case SB_LINEUP:
        Scroll(-1, 0);
        break;
      case SB_LINEDOWN:
        Scroll(1, 0);
        break;
      case SB_PAGEUP:
        Scroll(-vis, 0);
        break;
      case SB_PAGEDOWN:
        Scroll(vis, 0);
        break;
      case SB_TOP:
        Scroll(-topLine, 0);
        break;
      case SB_BOTTOM:
        Scroll(static_cast<int>(lines.size()), 0);
        break;
      case SB_THUMBTRACK:
      case SB_THUMBPOSITION:
        Scroll(thumb - topLine, 0);
        break;
      default:
        return 0;
    }
    return topLine - before;
  }

  void ContextMenu(LPARAM l) {
    POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
    // Both coordinates are -1 when the menu was asked for from the keyboard; it then opens at the
    // caret. Otherwise they are already screen coordinates.
    if (p.x == -1 && p.y == -1) {
      p = PosOf(caret);
      ClientToScreen(hwnd, &p);
    }
    SetFocus(hwnd);
    bool sel = selMin() != selMax();
    bool ro = readOnly();
    // The bit TrackMenu reads as "greyed".
    auto grey = [](bool on) { return on ? 0u : 0x10000u; };
    // Apart from Select All the ids are window messages, so a choice is simply sent to this
    // control and takes the same path as a message from outside. A dismissed menu gives 0 and
    // sends nothing.
    UINT cmd = TrackMenu(hwnd, p,
                         {{WM_UNDO | grey(canUndo && !ro), u"&Undo"},
                          {0, nullptr},
                          {WM_CUT | grey(sel && !ro && !password), u"Cu&t"},
                          {WM_COPY | grey(sel && !password), u"&Copy"},
                          {WM_PASTE | grey(!ro && ClipboardHasText()), u"&Paste"},
                          {WM_CLEAR | grey(sel && !ro), u"&Delete"},
                          {0, nullptr},
                          {kMenuSelectAll | grey(!text.empty()), u"Select &All"}});
    if (cmd == kMenuSelectAll)
      SetSel(0, text.size());
    else if (cmd)
      SendMessageW(hwnd, cmd, 0, 0);
  }

  LRESULT Handle(UINT msg, WPARAM w, LPARAM l) override {
    switch (msg) {
      case WM_NCCREATE: {
        auto *cs = reinterpret_cast<CREATESTRUCTW *>(l);
        // A name can also be a small integer resource id, which must not be read as a string.
        if (cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) text = cs->lpszName;
        if (cs->style & ES_PASSWORD) password = u'*';
        if (!(cs->style & ES_MULTILINE)) {
          size_t nl = text.find_first_of(u"\r\n");
          if (nl != std::u16string::npos) text.resize(nl);
        }
        if ((cs->style & ES_MULTILINE) && (cs->style & (ES_CENTER | ES_RIGHT)) == 0) {
        }
        return DefWindowProcW(hwnd, msg, w, l);
      }
      case WM_CREATE:
        // The bars are noted once, at creation. They must be known before Layout, because hbar
        // decides whether lines wrap.
        vbar = (style() & WS_VSCROLL) != 0;
        hbar = (style() & WS_HSCROLL) != 0;
        Layout();
        UpdateScrollBars();
        return 0;
      case WM_SIZE:
        // A new width changes where lines wrap, so the layout comes first and the scrolling and
        // bars follow from it.
        Layout();
        ScrollToCaret();
        UpdateScrollBars();
        Invalidate();
        return 0;
      case WM_GETDLGCODE: {
        LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
        if (multi()) {
          code |= DLGC_WANTALLKEYS;
          auto *m = reinterpret_cast<const MSG *>(l);
          // Escape and Tab are left to the dialog for closing and moving on, and so is Enter
          // unless ES_WANTRETURN is set. The message pointer may be null when the query is a
          // general one.
          if (m && m->message == WM_KEYDOWN) {
            if (m->wParam == VK_ESCAPE || m->wParam == VK_TAB) code &= ~DLGC_WANTALLKEYS;
            if (m->wParam == VK_RETURN && !(style() & ES_WANTRETURN)) code &= ~DLGC_WANTALLKEYS;
          }
        }
        return code;
      }
      case WM_SETTEXT: {
        std::u16string t = l ? reinterpret_cast<LPCWSTR>(l) : u"";
        if (!multi()) {
          size_t nl = t.find_first_of(u"\r\n");
          if (nl != std::u16string::npos) t.resize(nl);
        }
        // The limit is for typing and pasting; a text set whole is kept whole.
        text = t;
        anchor = caret = 0;
        xOffset = 0;
        topLine = 0;
        modified = false;
        // The saved text belongs to the contents just replaced, so Undo must not bring it back.
        canUndo = false;
        Changed(true);
        return TRUE;
      }
      case WM_GETTEXT: {
        if (!w || !l) return 0;
        auto *buf = reinterpret_cast<LPWSTR>(l);
        size_t n = std::min(text.size(), static_cast<size_t>(w) - 1);
        std::copy_n(text.data(), n, buf);
        buf[n] = 0;
        return static_cast<LRESULT>(n);
      }
      case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(text.size());
      case WM_SETFONT:
        font = reinterpret_cast<HFONT>(w);
        Layout();
        if (l) Invalidate();
        return 0;
      case WM_GETFONT:
        return reinterpret_cast<LRESULT>(font);
      case EM_GETSEL:
        // The caller's variables receive the full positions. The packed return value has 16 bits
        // for each and stops at 65535 in a long text.
        if (w) *reinterpret_cast<DWORD *>(w) = static_cast<DWORD>(selMin());
        if (l) *reinterpret_cast<DWORD *>(l) = static_cast<DWORD>(selMax());
        return MAKELRESULT(std::min<size_t>(selMin(), 0xFFFF), std::min<size_t>(selMax(), 0xFFFF));
      case EM_SETSEL: {
        // A start of -1 removes the selection and leaves the caret where it is. An end of -1 means
        // the end of the text, so 0 and -1 select everything.
        auto a = static_cast<INT_PTR>(w), b = static_cast<INT_PTR>(l);
        if (a == -1) {
          SetSel(caret, caret);
          return 0;
        }
        size_t n = text.size();
        size_t sa = a < 0 ? n : std::min<size_t>(static_cast<size_t>(a), n);
        size_t sb = b < 0 ? n : std::min<size_t>(static_cast<size_t>(b), n);
        SetSel(sa, sb);
        return 0;
      }
      case EM_REPLACESEL: {
        std::u16string s = l ? reinterpret_cast<LPCWSTR>(l) : u"";
        // Text put in by the program is not user input: the length limit holds, but it is not
        // shortened to fit the visible area.
        if (!Replace(s, w != 0, false) && s.empty()) Changed(false);
        return 0;
      }
      case EM_GETRECT:
        if (l) *reinterpret_cast<RECT *>(l) = Format();
        return 0;
      case EM_SETRECT:
      case EM_SETRECTNP:
        if (l) {
          fmt = *reinterpret_cast<const RECT *>(l);
          fmtSet = true;
        } else {
          // A null rectangle goes back to the client area less the margins.
          fmtSet = false;
        }
        Layout();
        if (msg == EM_SETRECT) Invalidate();
        return 0;
      case EM_SETMARGINS: {
        int lm = LOWORD(l), rm = HIWORD(l);
        if (w & EC_LEFTMARGIN) marginL = lm == EC_USEFONTINFO ? 1 : lm;
        if (w & EC_RIGHTMARGIN) marginR = rm == EC_USEFONTINFO ? 1 : rm;
        Layout();
        Invalidate();
        return 0;
      }
      case EM_GETMARGINS:
        return MAKELRESULT(marginL, marginR);
      case EM_GETMODIFY:
        return modified;
      case EM_SETMODIFY:
        modified = w != 0;
        return 0;
      case EM_GETLINECOUNT:
        return multi() ? static_cast<LRESULT>(lines.size()) : 1;
      case EM_LINEINDEX: {
        if (!multi()) return static_cast<INT_PTR>(w) <= 0 ? 0 : -1;
        auto li = static_cast<INT_PTR>(w);
        // -1 asks for the caret's line; other numbers out of range give -1.
        if (li == -1) li = LineOf(caret);
        if (li < 0 || li >= static_cast<INT_PTR>(lines.size())) return -1;
        return static_cast<LRESULT>(lines[static_cast<size_t>(li)].start);
      }
      case EM_LINELENGTH: {
        auto idx = static_cast<INT_PTR>(w);
        if (idx == -1) {
          // The unselected characters on the lines the selection touches.
          const Line &a = lines[static_cast<size_t>(LineOf(selMin()))];
          const Line &b = lines[static_cast<size_t>(LineOf(selMax()))];
          // For "hello" with 1 to 3 selected this is 1 + 2 = 3. The min keeps the subtraction from
          // wrapping when the selection ends inside the line break.
          return static_cast<LRESULT>((selMin() - a.start) +
                                      (b.start + b.len - std::min(selMax(), b.start + b.len)));
        }
        if (idx < 0 || static_cast<size_t>(idx) > text.size()) return 0;
        return static_cast<LRESULT>(
            lines[static_cast<size_t>(LineOf(static_cast<size_t>(idx)))].len);
      }
      case EM_LINEFROMCHAR: {
        auto idx = static_cast<INT_PTR>(w);
        if (!multi()) return 0;
        // A negative index asks for the line where the selection starts.
        size_t pos = idx < 0 ? selMin() : std::min<size_t>(static_cast<size_t>(idx), text.size());
        return LineOf(pos);
      }
      case EM_GETLINE: {
        if (!l) return 0;
        auto *buf = reinterpret_cast<WCHAR *>(l);
        // The caller puts the buffer's capacity in its first WORD, so it must be read before the
        // copy overwrites it. The terminator is written when there is room left; callers go by the
        // returned length.
        size_t cap = *reinterpret_cast<WORD *>(l);
        size_t li = multi() ? static_cast<size_t>(w) : 0;
        if (li >= lines.size()) return 0;
        const Line &ln = lines[li];
        size_t n = std::min(cap, ln.len);
        std::copy_n(text.data() + ln.start, n, buf);
        if (n < cap) buf[n] = 0;
        return static_cast<LRESULT>(n);
      }
      case EM_SETLIMITTEXT: {
        size_t n = static_cast<size_t>(w);
        // Zero asks for the largest limit.
        limit = n == 0 ? (multi() ? 0xFFFFFFFFu : 0x7FFFFFFEu) : n;
        return 0;
      }
      case EM_GETLIMITTEXT:
        return static_cast<LRESULT>(limit);
      case EM_CANUNDO:
        return canUndo;
      case EM_UNDO:
      case WM_UNDO:
        return Undo();
      case EM_EMPTYUNDOBUFFER:
        canUndo = false;
        undoText.clear();
        return 0;
      case EM_SETTABSTOPS: {
        tabs.clear();
        auto *t = reinterpret_cast<const int *>(l);
        // One value is the distance between evenly spaced stops, several are the positions
        // themselves, and none brings back the defaults.
        if (w == 1 && t)
          tabs.assign(1, t[0]);
        else if (w > 1 && t)
          tabs.assign(t, t + w);
        Layout();
        return multi();
      }
      case EM_SETPASSWORDCHAR:
        if (multi()) return 0;
        password = static_cast<char16_t>(w);
        {
          // The style bit is kept in step with the character, for code that looks at the window
          // style.
          DWORD s = style();
          SetWindowLongW(hwnd, GWL_STYLE,
                         static_cast<LONG>(password ? s | ES_PASSWORD : s & ~ES_PASSWORD));
        }
        Layout();
        Invalidate();
        return 0;
      case EM_GETPASSWORDCHAR:
        return password;
      case EM_GETFIRSTVISIBLELINE: {
        if (multi()) return topLine;
        HDC dc = MeasureDC();
        // A single line answers with a character, not a line: the count of those scrolled wholly
        // out at the left.
        size_t i = 0;
        while (i < text.size() && Width(dc, 0, i + 1) <= xOffset) ++i;
        ReleaseDC(hwnd, dc);
        return static_cast<LRESULT>(i);
      }
      case EM_SETREADONLY: {
        DWORD s = style();
        // The style bit is itself the state that readOnly() tests, so there is no separate flag to
        // update.
        SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG>(w ? s | ES_READONLY : s & ~ES_READONLY));
        Invalidate();
        return TRUE;
      }
      case EM_SCROLL: {
        if (!multi()) return 0;
        int moved = static_cast<int>(VScroll(static_cast<WORD>(w), 0));
        return MAKELRESULT(static_cast<WORD>(moved), TRUE);
      }
      case EM_LINESCROLL: {
        if (!multi()) return FALSE;
        HDC dc = MeasureDC();
        SIZE sz{};
        GetTextExtentPoint32W(dc, u"x", 1, &sz);
        ReleaseDC(hwnd, dc);
        // The horizontal amount is in characters and is turned into pixels by the width of "x": 3
        // at 6 pixels scroll by 18.
        Scroll(static_cast<int>(l), static_cast<int>(w) * sz.cx);
        return TRUE;
      }
      case EM_SCROLLCARET:
        if (ScrollToCaret()) {
          UpdateScrollBars();
          Invalidate();
        }
        return TRUE;
      case EM_POSFROMCHAR: {
        size_t idx = static_cast<size_t>(w);
        // An index equal to the length is allowed and gives the point after the last character.
        if (idx > text.size()) return -1;
        POINT p = PosOf(idx);
        return MAKELRESULT(static_cast<WORD>(p.x), static_cast<WORD>(p.y));
      }
      case EM_CHARFROMPOS: {
        POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
        size_t c = CharFromPoint(p);
        return MAKELRESULT(static_cast<WORD>(c), static_cast<WORD>(LineOf(c)));
      }
      case EM_SETCUEBANNER:
        if (multi()) return FALSE;
        cue = l ? reinterpret_cast<LPCWSTR>(l) : u"";
        cueWhenFocused = w != 0;
        Invalidate();
        return TRUE;
      case EM_GETCUEBANNER: {
        if (multi() || !w || l <= 0) return FALSE;
        auto *buf = reinterpret_cast<LPWSTR>(w);
        size_t n = std::min(cue.size(), static_cast<size_t>(l) - 1);
        std::copy_n(cue.data(), n, buf);
        buf[n] = 0;
        return TRUE;
      }
      case EM_GETHANDLE:
      case EM_SETHANDLE:
      case EM_FMTLINES:
      case EM_SETWORDBREAKPROC:
      case EM_GETWORDBREAKPROC:
        return 0;
      case WM_CUT:
        Cut();
        return 0;
      case WM_COPY:
        Copy();
        return 0;
      case WM_PASTE:
        Paste();
        return 0;
      case WM_CLEAR:
        Clear();
        return 0;
      case WM_SETFOCUS:
        // Must be set before PlaceCaret, which does nothing for a control without the focus.
        focused = true;
        // The system caret follows the insertion point (for those who ask where it is); the
        // control draws its own, steady one.
        CreateCaret(hwnd, nullptr, 1, LineHeightPx());
        PlaceCaret();
        Invalidate();
        Command(hwnd, EN_SETFOCUS);
        return 0;
      case WM_KILLFOCUS:
        focused = false;
        DestroyCaret();
        Invalidate();
        Command(hwnd, EN_KILLFOCUS);
        return 0;
      case WM_ENABLE:
        Invalidate();
        return 0;
      case WM_KEYDOWN:
        KeyDown(w);
        return 0;
      case WM_CHAR:
        Char(static_cast<char16_t>(w));
        return 0;
      case WM_LBUTTONDOWN: {
        SetFocus(hwnd);
        // Capturing the mouse keeps the drag going when the pointer leaves the control.
        SetCapture(hwnd);
        selecting = true;
        size_t c = CharFromPoint(POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)});
        Move(c, (w & MK_SHIFT) != 0);
        return 0;
      }
      case WM_LBUTTONDBLCLK: {
        SetFocus(hwnd);
        size_t c = CharFromPoint(POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)});
        // Selects the word around the click and the spaces after it: in "one two" a double-click
        // on "one" selects 0 to 4.
        size_t a = c, b = c;
        while (a > 0 && IsWordChar(text[a - 1])) --a;
        while (b < text.size() && IsWordChar(text[b])) ++b;
        while (b < text.size() && text[b] == u' ') ++b;
        SetSel(a, b);
        return 0;
      }
      case WM_MOUSEMOVE:
        if (selecting && GetCapture() == hwnd) {
          size_t c = CharFromPoint(POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)});
          // A move within the same character is ignored, which saves a repaint.
          if (c != caret) Move(c, true);
        }
        return 0;
      case WM_LBUTTONUP:
        if (selecting) {
          // Cleared first, because releasing the capture sends WM_CAPTURECHANGED back to this
          // control.
          selecting = false;
          if (GetCapture() == hwnd) ReleaseCapture();
        }
        return 0;
      case WM_CAPTURECHANGED:
        selecting = false;
        return 0;
      case WM_CONTEXTMENU:
        ContextMenu(l);
        return 0;
      case WM_VSCROLL: {
        // The message itself carries 16 bits of thumb position; asking the scroll bar gives the
        // full value for long texts.
        SCROLLINFO si{sizeof si, SIF_TRACKPOS, 0, 0, 0, 0, 0};
        GetScrollInfo(hwnd, SB_VERT, &si);
        if (VScroll(LOWORD(w), si.nTrackPos) || LOWORD(w) == SB_THUMBPOSITION)
          Command(hwnd, EN_VSCROLL);
        return 0;
      }
      case WM_HSCROLL: {
        RECT f = Format();
        int page = f.right - f.left;
        SCROLLINFO si{sizeof si, SIF_TRACKPOS, 0, 0, 0, 0, 0};
        GetScrollInfo(hwnd, SB_HORZ, &si);
        int before = xOffset;
        switch (LOWORD(w)) {
          case SB_LINELEFT:
            Scroll(0, -8);
            break;
          case SB_LINERIGHT:
            Scroll(0, 8);
            break;
          case SB_PAGELEFT:
            Scroll(0, -page);
            break;
          case SB_PAGERIGHT:
            Scroll(0, page);
            break;
          case SB_THUMBTRACK:
          case SB_THUMBPOSITION:
            Scroll(0, si.nTrackPos - xOffset);
            break;
        }
        if (before != xOffset) Command(hwnd, EN_HSCROLL);
        return 0;
      }
      case WM_MOUSEWHEEL:
        if (multi()) {
          // Three lines for each wheel message, whatever the size of the delta.
          VScroll(GET_WHEEL_DELTA_WPARAM(w) > 0 ? SB_LINEUP : SB_LINEDOWN, 0);
          VScroll(GET_WHEEL_DELTA_WPARAM(w) > 0 ? SB_LINEUP : SB_LINEDOWN, 0);
          VScroll(GET_WHEEL_DELTA_WPARAM(w) > 0 ? SB_LINEUP : SB_LINEDOWN, 0);
          return 0;
        }
        break;
      case WM_ERASEBKGND:
        return 1;
      case WM_PAINT:
      case WM_PRINTCLIENT:
        return PaintMessage(*this, msg, w);
    }
    return Control::Handle(msg, w, l);
  }
};

}  // namespace

// CS_DBLCLKS is needed for WM_LBUTTONDBLCLK to arrive. The redraw styles are not, since WM_SIZE
// invalidates the control itself.
void RegisterEdit() { RegisterControlClass(WC_EDITW, &ControlProc<Edit>, CS_DBLCLKS, IDC_IBEAM); }

namespace {
// Rich edits are multi-line edits here.
LRESULT RichEditProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_NCCREATE) {
    auto *cs = reinterpret_cast<CREATESTRUCTW *>(l);
    // The style is set in two places before Edit sees the message: its WM_NCCREATE code reads the
    // creation structure, while multi() later reads the window's style. With just one of them, the
    // initial text could lose its later lines or the control behave as a single line.
    cs->style |= static_cast<LONG>(ES_MULTILINE);
    SetWindowLongW(h, GWL_STYLE, GetWindowLongW(h, GWL_STYLE) | static_cast<LONG>(ES_MULTILINE));
  }
  return ControlProc<Edit>(h, msg, w, l);
}
}  // namespace

void RegisterRichEdit() {
  for (const char16_t *name : {u"RichEdit", u"RichEdit20W", u"RichEdit50W", u"RICHEDIT60W"})
    RegisterControlClass(name, &RichEditProc, CS_DBLCLKS, IDC_IBEAM);
}

}  // namespace qv::controls

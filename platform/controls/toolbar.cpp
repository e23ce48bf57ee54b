// "ToolbarWindow32": a row of text buttons and separators sending WM_COMMAND.
#include <algorithm>

#include "platform/controls/internal.h"

namespace qv::controls {

namespace {

// One entry of the row. The text is copied in, so the buffer a caller passes need not outlive the
// message that set it.
struct TbButton {
  int image = 0;
  int command = 0;
  BYTE state = TBSTATE_ENABLED;
  BYTE style = BTNS_BUTTON;
  DWORD_PTR data = 0;
  std::u16string text;
  // Zero means the width is measured from the text; any other value is used as the width in
  // pixels.
  int cx = 0;
};

// Keeps the buttons in display order and stores no positions: ButtonRect works out the layout from
// the list each time, so painting and hit testing agree after any change. Edits arrive as TB_
// messages and end in Invalidate; a click runs from WM_LBUTTONDOWN through `pressed` to
// WM_LBUTTONUP, which tells the parent.
class Toolbar : public Control {
 public:
  using Control::Control;
  std::vector<TbButton> buttons;
  // Index of the button held down by the mouse, or -1 when there is none.
  int pressed = -1;

  // Adds up the widths of buttons 0 to i, so the cost grows with i. The caller must pass a valid
  // index, because the loop does not check it.
  RECT ButtonRect(int i) {
    HDC dc = GetDC(hwnd);
    SelectObject(dc, Font());
    int x = 0;
    RECT r{};
    int h = LineHeight(dc) + 10;
    for (int k = 0; k <= i; ++k) {
      const TbButton &b = buttons[static_cast<size_t>(k)];
      // The order of the tests matters: hidden beats everything, and a separator is 8 wide even if
      // it has a cx. Text 30 wide gives 44, while text 5 wide gives 19 and is raised to 23.
      int w = (b.state & TBSTATE_HIDDEN) ? 0
              : (b.style & BTNS_SEP)     ? 8
              : b.cx                     ? b.cx
                                         : std::max(23, TextWidth(dc, b.text) + 14);
      r = RECT{x, 0, x + w, h};
      x += w;
    }
    ReleaseDC(hwnd, dc);
    return r;
  }

  // With duplicate command ids the first button wins; -1 means no match.
  int CommandIndex(int cmd) {
    for (size_t i = 0; i < buttons.size(); ++i)
      if (buttons[i].command == cmd) return static_cast<int>(i);
    return -1;
  }

  // A hidden button has an empty rectangle, which PtInRect never matches. Disabled buttons are
  // still returned, so the caller has to test for them.
  int Hit(POINT p) {
    for (int i = 0; i < static_cast<int>(buttons.size()); ++i) {
      RECT r = ButtonRect(i);
      if (PtInRect(&r, p) && !(buttons[static_cast<size_t>(i)].style & BTNS_SEP)) return i;
    }
    return -1;
  }

  void Paint(HDC dc) {
    RECT c = Client();
    FillRect(dc, &c, SysBrush(kBtnFace));
    HGDIOBJ old = SelectObject(dc, Font());
    SetBkMode(dc, TRANSPARENT);
    for (int i = 0; i < static_cast<int>(buttons.size()); ++i) {
      const TbButton &b = buttons[static_cast<size_t>(i)];
      if (b.state & TBSTATE_HIDDEN) continue;
      RECT r = ButtonRect(i);
      if (b.style & BTNS_SEP) {
        // The slot is 8 wide, so starting 3 in puts the two-pixel etched line in its middle.
        RECT s{r.left + 3, r.top + 2, r.left + 5, r.bottom - 2};
        DrawEdge(dc, &s, EDGE_ETCHED, BF_LEFT);
        continue;
      }
      // The mouse press is drawn from `pressed` and leaves the stored state bits alone.
      if ((b.state & (TBSTATE_CHECKED | TBSTATE_PRESSED)) || i == pressed)
        DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
      SetTextColor(dc, (b.state & TBSTATE_ENABLED) ? Sys(kBtnText) : Sys(kGrayText));
      DrawTextW(dc, b.text.c_str(), static_cast<int>(b.text.size()), &r,
                DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    }
    SelectObject(dc, old);
  }

  // Resolves the w of the button info messages, which is a position with TBIF_BYINDEX and a
  // command id otherwise. The range test comes before the narrowing cast.
  int Index(WPARAM w, DWORD mask) {
    return (mask & TBIF_BYINDEX) ? (w < buttons.size() ? static_cast<int>(w) : -1)
                                 : CommandIndex(static_cast<int>(w));
  }

  LRESULT Handle(UINT msg, WPARAM w, LPARAM l) override {
    switch (msg) {
      case TB_BUTTONSTRUCTSIZE:
        return 0;
      case TB_ADDBUTTONSW:
      case TB_INSERTBUTTONW: {
        auto *tb = reinterpret_cast<const TBBUTTON *>(l);
        if (!tb) return FALSE;
        // The two messages use w differently: adding takes it as a count and appends, inserting
        // takes it as a position. With 3 buttons, inserting at 10 is clamped to 3, the end.
        size_t n = msg == TB_ADDBUTTONSW ? static_cast<size_t>(w) : 1;
        size_t at = msg == TB_ADDBUTTONSW ? buttons.size() : std::min<size_t>(w, buttons.size());
        for (size_t k = 0; k < n; ++k) {
          TbButton b;
          b.image = tb[k].iBitmap;
          b.command = tb[k].idCommand;
          b.state = tb[k].fsState;
          b.style = tb[k].fsStyle;
          b.data = tb[k].dwData;
          // iString may hold a small integer instead of a pointer, which must not be dereferenced;
          // such a button keeps empty text.
          if (tb[k].iString && !IS_INTRESOURCE(reinterpret_cast<LPCWSTR>(tb[k].iString)))
            b.text = reinterpret_cast<LPCWSTR>(tb[k].iString);
          // Adding k keeps the caller's order: three buttons added at 2 land at 2, 3 and 4.
          buttons.insert(buttons.begin() + static_cast<long>(at + k), b);
        }
        Invalidate();
        return TRUE;
      }
      case TB_BUTTONCOUNT:
        return static_cast<LRESULT>(buttons.size());
      case TB_DELETEBUTTON:
        if (w >= buttons.size()) return FALSE;
        buttons.erase(buttons.begin() + static_cast<long>(w));
        Invalidate();
        return TRUE;
      case TB_GETBUTTON: {
        auto *tb = reinterpret_cast<TBBUTTON *>(l);
        if (!tb || w >= buttons.size()) return FALSE;
        // The string member is returned as 0; the text can be read with TB_GETBUTTONINFOW.
        const TbButton &b = buttons[w];
        *tb = TBBUTTON{b.image, b.command, b.state, b.style, {}, b.data, 0};
        return TRUE;
      }
      case TB_COMMANDTOINDEX:
        return CommandIndex(static_cast<int>(w));
      case TB_HIDEBUTTON:
      case TB_ENABLEBUTTON:
      case TB_CHECKBUTTON: {
        int i = CommandIndex(static_cast<int>(w));
        if (i < 0) return FALSE;
        BYTE bit = msg == TB_HIDEBUTTON     ? TBSTATE_HIDDEN
                   : msg == TB_ENABLEBUTTON ? TBSTATE_ENABLED
                                            : TBSTATE_CHECKED;
        BYTE &s = buttons[static_cast<size_t>(i)].state;
        // Changes one bit and keeps the rest: hiding a button whose state is 4 (enabled) gives 12,
        // and showing it again gives 4.
        s = LOWORD(l) ? (s | bit) : (s & ~bit);
        Invalidate();
        return TRUE;
      }
      case TB_ISBUTTONHIDDEN:
      case TB_ISBUTTONENABLED:
      case TB_ISBUTTONCHECKED: {
        int i = CommandIndex(static_cast<int>(w));
        if (i < 0) return FALSE;
        BYTE bit = msg == TB_ISBUTTONHIDDEN    ? TBSTATE_HIDDEN
                   : msg == TB_ISBUTTONENABLED ? TBSTATE_ENABLED
                                               : TBSTATE_CHECKED;
        return (buttons[static_cast<size_t>(i)].state & bit) != 0;
      }
      case TB_GETSTATE: {
        int i = CommandIndex(static_cast<int>(w));
        // -1 tells an unknown command from a button whose state is 0.
        return i < 0 ? -1 : buttons[static_cast<size_t>(i)].state;
      }
      case TB_SETSTATE: {
        int i = CommandIndex(static_cast<int>(w));
        if (i < 0) return FALSE;
        buttons[static_cast<size_t>(i)].state = static_cast<BYTE>(LOWORD(l));
        Invalidate();
        return TRUE;
      }
      case TB_GETBUTTONINFOW:
      case TB_SETBUTTONINFOW: {
        auto *bi = reinterpret_cast<TBBUTTONINFOW *>(l);
        if (!bi || bi->cbSize < sizeof(TBBUTTONINFOW)) return -1;
        int i = Index(w, bi->dwMask);
        if (i < 0) return -1;
        TbButton &b = buttons[static_cast<size_t>(i)];
        if (msg == TB_GETBUTTONINFOW) {
          if (bi->dwMask & TBIF_COMMAND) bi->idCommand = b.command;
          if (bi->dwMask & TBIF_IMAGE) bi->iImage = b.image;
          if (bi->dwMask & TBIF_STATE) bi->fsState = b.state;
          if (bi->dwMask & TBIF_STYLE) bi->fsStyle = b.style;
          if (bi->dwMask & TBIF_LPARAM) bi->lParam = b.data;
          // Reports the width as laid out, so a button with cx 0 returns its measured width and a
          // hidden one returns 0.
          if (bi->dwMask & TBIF_SIZE)
            bi->cx = static_cast<WORD>(ButtonRect(i).right - ButtonRect(i).left);
          if ((bi->dwMask & TBIF_TEXT) && bi->pszText && bi->cchText > 0) {
            // cchText includes the terminator: a 10-character text and a cchText of 8 give 7
            // characters and the zero.
            size_t n = std::min(b.text.size(), static_cast<size_t>(bi->cchText) - 1);
            std::copy_n(b.text.data(), n, bi->pszText);
            bi->pszText[n] = 0;
          }
          return i;
        }
        if (bi->dwMask & TBIF_COMMAND) b.command = bi->idCommand;
        if (bi->dwMask & TBIF_IMAGE) b.image = bi->iImage;
        if (bi->dwMask & TBIF_STATE) b.state = bi->fsState;
        if (bi->dwMask & TBIF_STYLE) b.style = bi->fsStyle;
        if (bi->dwMask & TBIF_LPARAM) b.data = bi->lParam;
        // Setting 0 returns the button to its measured width.
        if (bi->dwMask & TBIF_SIZE) b.cx = bi->cx;
        if ((bi->dwMask & TBIF_TEXT) && bi->pszText) b.text = bi->pszText;
        Invalidate();
        return TRUE;
      }
      case TB_AUTOSIZE: {
        HWND p = parent();
        if (!p) return 0;
        RECT pc;
        GetClientRect(p, &pc);
        // The bottom of the first button stands for the whole row, since the height does not
        // depend on the button. A line height of 16 gives 26 + 2 = 28.
        int h = buttons.empty() ? 26 : static_cast<int>(ButtonRect(0).bottom) + 2;
        // Without SWP_NOMOVE this also puts the bar at the parent's top left corner, across its
        // full client width.
        SetWindowPos(hwnd, nullptr, 0, 0, pc.right, h, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
      }
      case WM_SETFONT:
        font = reinterpret_cast<HFONT>(w);
        if (l) Invalidate();
        return 0;
      case WM_GETFONT:
        return reinterpret_cast<LRESULT>(font);
      case WM_LBUTTONDOWN: {
        int i = Hit(POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)});
        if (i < 0 || !(buttons[static_cast<size_t>(i)].state & TBSTATE_ENABLED)) return 0;
        pressed = i;
        // Capture brings the button-up here even when the mouse is released outside the bar.
        SetCapture(hwnd);
        Invalidate();
        return 0;
      }
      case WM_LBUTTONUP: {
        // Copied and cleared first, so the press is over before the owner's command handler runs.
        int i = pressed;
        pressed = -1;
        if (GetCapture() == hwnd) ReleaseCapture();
        Invalidate();
        // Releasing on another button, or off the bar, cancels the click.
        if (i >= 0 && Hit(POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)}) == i) {
          TbButton &b = buttons[static_cast<size_t>(i)];
          // Toggled before the command is sent, so an owner that queries the button sees the new
          // state.
          if (b.style & BTNS_CHECK) b.state ^= TBSTATE_CHECKED;
          // The handler may add or delete buttons, which would invalidate `b`; nothing uses it
          // after this call.
          SendMessageW(parent(), WM_COMMAND, MAKEWPARAM(b.command, BN_CLICKED),
                       reinterpret_cast<LPARAM>(hwnd));
        }
        return 0;
      }
      // Claims the erase as done, because Paint fills the background itself.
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

void RegisterToolbar() {
  RegisterControlClass(TOOLBARCLASSNAMEW, &ControlProc<Toolbar>, CS_DBLCLKS, IDC_ARROW);
}

}  // namespace qv::controls

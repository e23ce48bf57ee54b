// "BUTTON": push buttons, check boxes, radio buttons, group boxes and owner-drawn buttons.
#include "platform/controls/internal.h"

namespace qv::controls {

namespace {

// Implements the button family in one window class, with the low style bits choosing how an
// instance behaves and looks. Mouse, keyboard and BM_CLICK input passes through SetPushed for the
// pressed look and ends in Click, which changes the check state of the automatic types and then
// tells the parent. Changes of state invalidate the window, and Paint draws it afresh from the
// fields and the style. Capture and spaceDown tell a mouse press from a keyboard press, so that
// one does not disturb the other. The constant is the side, in pixels, of the square drawn for
// check boxes and radio buttons.
constexpr int kBox = 13;

class Button : public Control {
 public:
  using Control::Control;
  UINT check = BST_UNCHECKED;
  // The pressed look during a click; it is separate from check, which outlasts the click.
  bool pushed = false;
  bool focused = false;
  // True while a press made with the space bar is held; mouse moves and loss of capture then leave
  // pushed alone.
  bool spaceDown = false;
  HANDLE image = nullptr;
  WPARAM imageType = IMAGE_BITMAP;
  // The reason passed to an owner-drawn button's parent at the next paint. Paint uses it once and
  // sets it back to ODA_DRAWENTIRE.
  UINT ownerAction = ODA_DRAWENTIRE;

  // The type is a number in the masked bits, not a set of flags, so it has to be compared whole.
  DWORD type() const { return style() & BS_TYPEMASK; }
  bool isCheck() const {
    DWORD t = type();
    return t == BS_CHECKBOX || t == BS_AUTOCHECKBOX || t == BS_3STATE || t == BS_AUTO3STATE;
  }
  bool isRadio() const { return type() == BS_RADIOBUTTON || type() == BS_AUTORADIOBUTTON; }
  bool isPush() const {
    DWORD t = type();
    return t == BS_PUSHBUTTON || t == BS_DEFPUSHBUTTON || t == BS_PUSHBOX || t == BS_USERBUTTON;
  }
  bool notifies() const { return (style() & BS_NOTIFY) != 0; }

  // Does nothing when the state is unchanged, so repeated mouse moves and key repeats cause no
  // repaint. UpdateWindow paints at once, which is why ownerAction is set before it and why the
  // short press of BM_CLICK is drawn at all.
  void SetPushed(bool on) {
    if (pushed == on) return;
    pushed = on;
    ownerAction = ODA_SELECT;
    Invalidate();
    UpdateWindow(hwnd);
  }

  // Clears the other automatic radio buttons in this button's group. With siblings A (WS_GROUP),
  // B, C and D (WS_GROUP), a click on C walks back to A, then visits A and B, skips C and stops at
  // D.
  void UncheckGroupSiblings() {
    HWND p = parent();
    if (!p) return;
    // The group runs from the previous WS_GROUP item up to the next one.
    HWND first = hwnd;
    while (!(StyleOf(first) & WS_GROUP)) {
      HWND prev = GetWindow(first, GW_HWNDPREV);
      if (!prev) break;
      first = prev;
    }
    for (HWND h = first; h; h = GetWindow(h, GW_HWNDNEXT)) {
      if (h != first && (StyleOf(h) & WS_GROUP)) break;
      if (h == hwnd) continue;
      // The group may hold controls of other kinds, so a null result is passed over, as are
      // buttons that are not automatic radio buttons.
      auto *b = Get<Button>(h);
      if (b && b->type() == BS_AUTORADIOBUTTON && b->check) {
        b->check = BST_UNCHECKED;
        // The tab stop moves with the check, so Tab enters the group at the checked button.
        SetWindowLongW(h, GWL_STYLE, static_cast<LONG>(StyleOf(h) & ~WS_TABSTOP));
        b->Invalidate();
      }
    }
  }

  // The parent is told last, so its BN_CLICKED handler already reads the new check state. Types
  // without a case here change nothing themselves and leave the state to the parent.
  void Click() {
    switch (type()) {
      case BS_AUTOCHECKBOX:
        check = check ? BST_UNCHECKED : BST_CHECKED;
        Invalidate();
        break;
      case BS_AUTO3STATE:
        // The cycle is unchecked, checked, indeterminate, then unchecked again.
        check = check == BST_UNCHECKED ? BST_CHECKED
                : check == BST_CHECKED ? BST_INDETERMINATE
                                       : BST_UNCHECKED;
        Invalidate();
        break;
      case BS_AUTORADIOBUTTON:
        if (!check) {
          check = BST_CHECKED;
          SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG>(style() | WS_TABSTOP));
          Invalidate();
        }
        // Runs even when this button was already checked, so a second one checked by message is
        // still cleared.
        UncheckGroupSiblings();
        break;
    }
    Command(hwnd, BN_CLICKED);
  }

  void DrawText(HDC dc, RECT r, UINT align) {
    std::u16string text = TextOf(hwnd);
    if (text.empty()) return;
    bool enabled = IsWindowEnabled(hwnd) != FALSE;
    SetBkMode(dc, TRANSPARENT);
    UINT fmt = align | ((style() & BS_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE);
    // Disabled text is drawn twice: a highlight copy one pixel right and down, then the grey text
    // over it, which looks engraved.
    if (!enabled) {
      RECT s = r;
      OffsetRect(&s, 1, 1);
      SetTextColor(dc, Sys(kBtnHighlight));
      DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &s, fmt);
      SetTextColor(dc, Sys(kGrayText));
    }
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, fmt);
  }

  // BS_CENTER is BS_LEFT and BS_RIGHT together, so the two bits are compared as a pair; with
  // neither set, the caller's default applies.
  UINT HAlign(UINT def) const {
    DWORD s = style() & BS_CENTER;
    return s == BS_LEFT ? DT_LEFT : s == BS_RIGHT ? DT_RIGHT : s == BS_CENTER ? DT_CENTER : def;
  }
  UINT VAlign() const {
    DWORD s = style() & BS_VCENTER;
    return s == BS_TOP ? DT_TOP : s == BS_BOTTOM ? DT_BOTTOM : DT_VCENTER;
  }

  // Returns false when there is no image to show, and Paint then draws the text instead.
  bool DrawImage(HDC dc, RECT r) {
    if (!image || !(style() & (BS_ICON | BS_BITMAP))) return false;
    int w = 0, h = 0;
    if (imageType == IMAGE_ICON) {
      ICONINFO ii{};
      if (GetIconInfo(static_cast<HICON>(image), &ii)) {
        BITMAP bm{};
        GetObjectW(ii.hbmColor ? ii.hbmColor : ii.hbmMask, sizeof bm, &bm);
        w = bm.bmWidth;
        // An icon without a colour bitmap keeps two masks stacked in one bitmap, so a mask 64 high
        // means an icon 32 high.
        h = ii.hbmColor ? bm.bmHeight : bm.bmHeight / 2;
        // GetIconInfo creates new bitmaps for the caller, which would leak with each paint if they
        // were not deleted.
        if (ii.hbmColor) DeleteObject(ii.hbmColor);
        if (ii.hbmMask) DeleteObject(ii.hbmMask);
      }
    } else {
      BITMAP bm{};
      GetObjectW(image, sizeof bm, &bm);
      w = bm.bmWidth;
      h = bm.bmHeight;
    }
    int x = (r.left + r.right - w) / 2, y = (r.top + r.bottom - h) / 2;
    if (imageType == IMAGE_ICON) {
      DrawIconEx(dc, x, y, static_cast<HICON>(image), w, h, 0, nullptr, DI_NORMAL);
    } else {
      HDC mem = CreateCompatibleDC(dc);
      HGDIOBJ old = SelectObject(mem, image);
      BitBlt(dc, x, y, w, h, mem, 0, 0, SRCCOPY);
      // The image is taken out of the memory DC before the DC is deleted, as it belongs to whoever
      // set it.
      SelectObject(mem, old);
      DeleteDC(mem);
    }
    return true;
  }

  void Paint(HDC dc) {
    RECT r = Client();
    HGDIOBJ oldFont = SelectObject(dc, Font());
    DWORD t = type();
    LRESULT cd = CDRF_DODEFAULT;
    // Owner-drawn buttons and group boxes skip the custom draw stages; cd then stays at
    // CDRF_DODEFAULT and no post-paint notice is sent either.
    if (t != BS_OWNERDRAW && t != BS_GROUPBOX) {
      UINT st = (pushed ? CDIS_SELECTED : 0) | (focused ? CDIS_FOCUS : 0) |
                (IsWindowEnabled(hwnd) ? 0 : CDIS_DISABLED) | (check ? CDIS_CHECKED : 0) |
                (t == BS_DEFPUSHBUTTON ? CDIS_DEFAULT : 0);
      cd = CustomDrawStage(hwnd, dc, CDDS_PREPAINT, r, st);
      if (cd & CDRF_SKIPDEFAULT) {
        // This early return has to put the old font back itself, as the DC is used on after Paint.
        SelectObject(dc, oldFont);
        return;
      }
    }
    if (t == BS_OWNERDRAW) {
      DRAWITEMSTRUCT dis{};
      dis.CtlType = ODT_BUTTON;
      dis.CtlID = static_cast<UINT>(id());
      dis.itemAction = ownerAction;
      dis.itemState = (pushed ? ODS_SELECTED : 0) | (focused ? ODS_FOCUS : 0) |
                      (IsWindowEnabled(hwnd) ? 0 : ODS_DISABLED);
      dis.hwndItem = hwnd;
      dis.hDC = dc;
      dis.rcItem = r;
      // Reset before the parent is called, so that a later paint with no new cause asks for a full
      // drawing. The value to send is already in dis.
      ownerAction = ODA_DRAWENTIRE;
      FillRect(dc, &r, ControlColor(hwnd, dc, WM_CTLCOLORBTN, kBtnFace));
      SendMessageW(parent(), WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
    } else if (isPush() || (style() & BS_PUSHLIKE)) {
      HBRUSH bg = ControlColor(hwnd, dc, WM_CTLCOLORBTN, kBtnFace);
      FillRect(dc, &r, bg);
      // A push-like check box or radio button stays down for as long as it is checked.
      bool down = pushed || ((style() & BS_PUSHLIKE) && check);
      DrawPushFrame(dc, r, down, t == BS_DEFPUSHBUTTON);
      SetTextColor(dc, Sys(kBtnText));
      RECT tr = r;
      InflateRect(&tr, -4, -3);
      if (down) OffsetRect(&tr, 1, 1);
      if (!DrawImage(dc, tr)) DrawText(dc, tr, HAlign(DT_CENTER) | VAlign());
      if (focused) {
        RECT f = r;
        InflateRect(&f, -4, -4);
        DrawFocus(dc, f);
      }
    } else if (t == BS_GROUPBOX) {
      HBRUSH bg = ControlColor(hwnd, dc, WM_CTLCOLORSTATIC, kBtnFace);
      FillRect(dc, &r, bg);
      int h = LineHeight(dc);
      // The frame starts half a line down, so it runs through the middle of the caption: with a
      // line height of 16 its top edge is at 8.
      RECT frame{r.left, r.top + h / 2, r.right, r.bottom};
      DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
      std::u16string text = TextOf(hwnd);
      if (!text.empty()) {
        SIZE sz{};
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &sz);
        // The caption starts 8 pixels in and is cut 8 pixels before the right edge. Filling this
        // strip with the background opens a gap in the frame for the text.
        RECT tr{r.left + 8, r.top, std::min<LONG>(r.left + 10 + sz.cx, r.right - 8), r.top + h};
        FillRect(dc, &tr, bg);
        tr.left += 1;
        SetTextColor(dc, Sys(kBtnText));
        DrawText(dc, tr, DT_LEFT | DT_TOP);
      }
    } else {
      HBRUSH bg = ControlColor(hwnd, dc, WM_CTLCOLORSTATIC, kBtnFace);
      FillRect(dc, &r, bg);
      bool leftText = (style() & BS_LEFTTEXT) != 0;
      // Centres the box vertically: in a client area 20 high, (20 - 13) / 2 puts it from 3 to 16.
      int y = (r.top + r.bottom - kBox) / 2;
      RECT box = leftText ? RECT{r.right - kBox, y, r.right, y + kBox}
                          : RECT{r.left, y, r.left + kBox, y + kBox};
      UINT state = isRadio() ? DFCS_BUTTONRADIO : DFCS_BUTTONCHECK;
      // The classic indeterminate box: a grey check on a face-coloured box.
      if (check == BST_INDETERMINATE)
        state = DFCS_BUTTONCHECK | DFCS_CHECKED | DFCS_INACTIVE;
      else if (check)
        state |= DFCS_CHECKED;
      if (pushed) state |= DFCS_PUSHED;
      if (!IsWindowEnabled(hwnd)) state |= DFCS_INACTIVE;
      DrawFrameControl(dc, &box, DFC_BUTTON, state);
      RECT tr = leftText ? RECT{r.left, r.top, box.left - 4, r.bottom}
                         : RECT{box.right + 4, r.top, r.right, r.bottom};
      SetTextColor(dc, Sys(kBtnText));
      DrawText(dc, tr, HAlign(leftText ? DT_RIGHT : DT_LEFT) | VAlign());
      if (focused) {
        std::u16string text = TextOf(hwnd);
        // DT_CALCRECT measures without drawing, so the focus rectangle can hug the text instead of
        // the whole control.
        RECT calc = tr;
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &calc,
                  DT_CALCRECT | DT_SINGLELINE);
        int h = calc.bottom - calc.top;
        // Text 40 wide and 16 high, starting at 17 in a control 20 high, gives a rectangle from 16
        // to 58 and from 1 to 19, cut at the text area's right edge.
        RECT f{tr.left - 1, (r.top + r.bottom - h) / 2 - 1,
               std::min(tr.left + (calc.right - calc.left) + 1, tr.right), 0};
        f.bottom = f.top + h + 2;
        // With the box on the right, the rectangle is moved so that it ends one pixel before the
        // text area does.
        if (leftText) OffsetRect(&f, (tr.right - f.right) - 1, 0);
        if (!text.empty()) DrawFocus(dc, f);
      }
    }
    if (cd & CDRF_NOTIFYPOSTPAINT) CustomDrawStage(hwnd, dc, CDDS_POSTPAINT, r, 0);
    SelectObject(dc, oldFont);
  }

  LRESULT Handle(UINT msg, WPARAM w, LPARAM l) override {
    switch (msg) {
      case WM_CREATE:
        if (type() == BS_AUTORADIOBUTTON || type() == BS_RADIOBUTTON) {
          // Unchecked radio buttons are reached with the arrows, not the Tab key.
        }
        return 0;
      // The dialog manager uses these codes to move the default button and to treat radio buttons
      // as a group; a group box answers as a static.
      case WM_GETDLGCODE: {
        DWORD t = type();
        if (t == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        if (t == BS_GROUPBOX) return DLGC_STATIC;
        if (isRadio()) return DLGC_BUTTON | DLGC_RADIOBUTTON;
        if (isPush()) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        return DLGC_BUTTON;
      }
      case BM_GETCHECK:
        return (isCheck() || isRadio()) ? check : BST_UNCHECKED;
      case BM_SETCHECK: {
        if (!isCheck() && !isRadio()) return 0;
        UINT v = static_cast<UINT>(w);
        // A two-state button cannot show the third state, so it takes the request as checked.
        if (v == BST_INDETERMINATE && type() != BS_3STATE && type() != BS_AUTO3STATE)
          v = BST_CHECKED;
        check = v & (BST_CHECKED | BST_INDETERMINATE);
        // Keeps the tab stop in step with the check, as Click does, but leaves the siblings alone
        // and does not notify the parent.
        if (type() == BS_AUTORADIOBUTTON) {
          DWORD s = style();
          SetWindowLongW(hwnd, GWL_STYLE,
                         static_cast<LONG>(check ? s | WS_TABSTOP : s & ~WS_TABSTOP));
        }
        Invalidate();
        return 0;
      }
      case BM_GETSTATE:
        return ((isCheck() || isRadio()) ? check : 0) | (pushed ? BST_PUSHED : 0) |
               (focused ? BST_FOCUS : 0);
      case BM_SETSTATE:
        SetPushed(w != 0);
        return 0;
      case BM_SETSTYLE: {
        // Replaces just the low word, which holds the button styles. Setting style 0 on 0x50010001
        // gives 0x50010000, so the window is still a visible child with a tab stop.
        DWORD s = (style() & 0xFFFF0000u) | (static_cast<DWORD>(w) & 0xFFFF);
        SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG>(s));
        if (l) Invalidate();
        return 0;
      }
      // Plays a whole click without taking focus or capture; a disabled button ignores it.
      case BM_CLICK:
        if (!IsWindowEnabled(hwnd)) return 0;
        SetPushed(true);
        SetPushed(false);
        Click();
        return 0;
      // The previous handle goes back to the caller. The button frees neither the old image nor
      // the new one.
      case BM_SETIMAGE: {
        HANDLE old = image;
        image = reinterpret_cast<HANDLE>(l);
        imageType = w;
        Invalidate();
        return reinterpret_cast<LRESULT>(old);
      }
      case BM_GETIMAGE:
        return w == imageType ? reinterpret_cast<LRESULT>(image) : 0;
      case WM_SETFONT:
        font = reinterpret_cast<HFONT>(w);
        if (l) Invalidate();
        return 0;
      case WM_GETFONT:
        return reinterpret_cast<LRESULT>(font);
      case WM_SETTEXT: {
        LRESULT r = DefWindowProcW(hwnd, msg, w, l);
        Invalidate();
        return r;
      }
      case WM_ENABLE:
        Invalidate();
        return 0;
      case WM_NCHITTEST:
        // Lets the mouse reach the controls that lie inside the frame.
        if (type() == BS_GROUPBOX) return HTTRANSPARENT;
        break;
      case WM_ERASEBKGND:
        // Reports the background as done, since Paint fills the whole client area; erasing first
        // would flicker.
        return 1;
      case WM_PAINT:
      case WM_PRINTCLIENT:
        return PaintMessage(*this, msg, w);
      case WM_SETFOCUS:
        focused = true;
        ownerAction = ODA_FOCUS;
        Invalidate();
        if (notifies()) Command(hwnd, BN_SETFOCUS);
        return 0;
      case WM_KILLFOCUS:
        focused = false;
        // Cleared before the capture is released and the press dropped, so a space bar let up
        // later does not count as a click.
        spaceDown = false;
        ownerAction = ODA_FOCUS;
        if (GetCapture() == hwnd) ReleaseCapture();
        SetPushed(false);
        Invalidate();
        if (notifies()) Command(hwnd, BN_KILLFOCUS);
        return 0;
      case WM_LBUTTONDBLCLK:
        // These buttons report a double click as such. For the others the second press is an
        // ordinary press, so quick clicking does not lose clicks.
        if (notifies() || isRadio() || type() == BS_OWNERDRAW) {
          Command(hwnd, BN_DOUBLECLICKED);
          return 0;
        }
        [[fallthrough]];
      case WM_LBUTTONDOWN:
        if (type() == BS_GROUPBOX) return 0;
        SetFocus(hwnd);
        SetCapture(hwnd);
        SetPushed(true);
        return 0;
      case WM_MOUSEMOVE:
        if (GetCapture() == hwnd && !spaceDown) {
          RECT r = Client();
          POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
          // The button follows the pointer while it holds the capture: it comes up when the
          // pointer leaves and goes down again on return.
          SetPushed(PtInRect(&r, p) != FALSE);
        }
        return 0;
      case WM_LBUTTONUP:
        if (GetCapture() == hwnd) {
          // Remembered first, because SetPushed clears it. Letting go outside the button finds it
          // false and so makes no click.
          bool was = pushed;
          SetPushed(false);
          ReleaseCapture();
          if (was) Click();
        }
        return 0;
      case WM_CAPTURECHANGED:
        // If another window takes the capture in the middle of a press, the button comes up
        // without a click.
        if (!spaceDown) SetPushed(false);
        return 0;
      case WM_KEYDOWN:
        if (w == VK_SPACE && type() != BS_GROUPBOX) {
          spaceDown = true;
          SetPushed(true);
          return 0;
        }
        if (isRadio() || isCheck()) break;
        return 0;
      case WM_KEYUP:
        // Without a matching key press on this button, the release is ignored; the space bar may
        // have gone down while another control had the focus.
        if (w == VK_SPACE && spaceDown) {
          spaceDown = false;
          bool was = pushed;
          SetPushed(false);
          if (was) Click();
        }
        return 0;
      case WM_CHAR:
        // Check boxes toggle with '+', '=' and '-' as on the classic controls.
        if (isCheck() && (w == '+' || w == '=' || w == '-')) {
          UINT want = w == '-' ? BST_UNCHECKED : BST_CHECKED;
          if (check != want && (type() == BS_AUTOCHECKBOX || type() == BS_AUTO3STATE)) Click();
          return 0;
        }
        return 0;
    }
    return Control::Handle(msg, w, l);
  }
};

}  // namespace

void RegisterButton() {
  // CS_DBLCLKS is needed for WM_LBUTTONDBLCLK to arrive at all. The redraw styles repaint the
  // whole button on a size change, because text, box and frame are placed from the client
  // rectangle.
  RegisterControlClass(WC_BUTTONW, &ControlProc<Button>, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW,
                       IDC_ARROW);
}

}  // namespace qv::controls

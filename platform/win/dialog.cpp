// Dialogs: template parsing and creation, dialog units, the default dialog procedure,
// modal loops, item helpers and the dialog manager.
#include "platform/win/dialog.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <span>
#include <string>

#include "platform/gdi/gdi.h"
#include "platform/resources/resources.h"
#include "platform/resources/template_reader.h"
#include "platform/win/hooks_internal.h"
#include "platform/win/internal.h"
#include "platform/win/menu.h"
#include "platform/win/metrics.h"
#include "platform/win/msgbox.h"

using namespace qv::win::detail;

namespace {

// 32770 is the number of the system dialog class. EnsureDialogClass registers DefDlgProcW under
// this atom, so dialogs are found by number instead of by a class string.
constexpr ATOM kDialogAtom = 32770;
// Button styles and notifications the dialog manager speaks.
constexpr DWORD kBsPushButton = 0x0;
constexpr DWORD kBsDefPushButton = 0x1;
constexpr WORD kBnClicked = 0;
constexpr DWORD kSsNoPrefix = 0x80;
constexpr DWORD kSsTypeMask = 0x1F;

// State kept per dialog window beside the window's own extra bytes. CreateFromTemplate fills it,
// EndDialog writes ended and result for RunModal to read, and WM_NCDESTROY erases it. It is read
// and written under Mutex().
struct DialogInfo {
  HFONT font = nullptr;
  bool ownFont = false;
  // Pixel size of the average character of the dialog's font: a horizontal dialog unit is a
  // quarter of xBase, a vertical one an eighth of yBase.
  int xBase = 0;
  int yBase = 0;
  // 0 means no default id was set; DM_GETDEFID then looks for the button that is drawn as the
  // default.
  int defId = 0;
  // The control that had the focus when the dialog was deactivated or hidden. It may have been
  // destroyed or disabled since, so RestoreFocus checks it before use.
  HWND focusSave = nullptr;
  bool ended = false;
  INT_PTR result = 0;
  bool modal = false;
};

// The map is allocated once and not freed, so it still exists if windows are destroyed while
// static objects are being torn down.
std::map<HWND, DialogInfo> &Infos() {
  static auto *m = new std::map<HWND, DialogInfo>;
  return *m;
}

// Call with Mutex() held, and use the pointer no longer than the lock: WM_NCDESTROY erases the
// entry. Null means that the window has no dialog state.
DialogInfo *Info(HWND hwnd) {
  auto it = Infos().find(hwnd);
  return it == Infos().end() ? nullptr : &it->second;
}

// The static initialiser runs once even when several threads create their first dialog together.
void EnsureDialogClass() {
  static bool done = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS | CS_SAVEBITS;
    wc.lpfnWndProc = &DefDlgProcW;
    wc.cbWndExtra = DLGWINDOWEXTRA;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = MAKEINTATOM(kDialogAtom);
    RegisterClassExW(&wc);
    return true;
  }();
  (void)done;
}

// Average character width and height as the dialog manager measures a font.
SIZE BaseUnits(HFONT font) {
  HDC dc = CreateCompatibleDC(nullptr);
  // A null font is measured as the system font, which is what GetDialogBaseUnits asks for.
  HGDIOBJ old = SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(SYSTEM_FONT));
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  static const char16_t kAlphabet[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  SIZE sz{};
  GetTextExtentPoint32W(dc, kAlphabet, 52, &sz);
  SelectObject(dc, old);
  DeleteDC(dc);
  // Averages the 52 letters, rounding to the nearest pixel: a width of 338 gives 338 / 26 = 13,
  // then (13 + 1) / 2 = 7 for a true average of 6.5. If the text could not be measured, the font's
  // own average is used.
  int cx = sz.cx > 0 ? static_cast<int>((sz.cx / 26 + 1) / 2) : static_cast<int>(tm.tmAveCharWidth);
  // At least 1 in both directions, so that scaling by these units can't collapse a whole dialog to
  // nothing.
  return SIZE{std::max(cx, 1), std::max<LONG>(tm.tmHeight, 1)};
}

// ---- Template reading ------------------------------------------------------------------

using Reader = qv::res::TemplateReader;

// One control as read from the template, its place still in dialog units. Class and title each
// come as a string or as an ordinal; a nonzero ordinal wins when the control is created.
struct ItemTemplate {
  DWORD helpId, exStyle, style;
  short x, y, cx, cy;
  DWORD id;
  std::u16string cls;
  WORD clsOrdinal;
  std::u16string title;
  WORD titleOrdinal;
  std::vector<BYTE> extra;  // with its leading size word, as controls receive it
};

// A whole template in its extended form. The font fields keep these defaults when the style lacks
// DS_SETFONT, since the template then holds no font block.
struct DialogTemplate {
  DWORD helpId, exStyle, style;
  short x, y, cx, cy;
  std::u16string menu;
  WORD menuOrdinal;
  std::u16string cls;
  WORD clsOrdinal;
  std::u16string title;
  WORD pointSize = 0;
  WORD weight = FW_NORMAL;
  BYTE italic = 0;
  BYTE charset = DEFAULT_CHARSET;
  std::u16string face;
  std::vector<ItemTemplate> items;
};

// Reads fields strictly in their stored order, as there are no offsets to jump by. On false, *t
// may be partly filled and must not be used. On success *end is the number of bytes read.
bool Parse(std::span<const BYTE> ex, DialogTemplate *t, size_t *end = nullptr) {
  Reader r(ex);
  // An extended template starts with version 1 and signature 0xFFFF; anything else is refused
  // before a field is stored.
  if (r.U16() != 1 || r.U16() != 0xFFFF) return false;
  t->helpId = r.U32();
  t->exStyle = r.U32();
  t->style = r.U32();
  WORD count = r.U16();
  t->x = static_cast<short>(r.U16());
  t->y = static_cast<short>(r.U16());
  t->cx = static_cast<short>(r.U16());
  t->cy = static_cast<short>(r.U16());
  r.NameOrOrdinal(&t->menu, &t->menuOrdinal);
  r.NameOrOrdinal(&t->cls, &t->clsOrdinal);
  t->title = r.Text();
  // The font block is present just when this bit is set. Reading it regardless would shift all the
  // items after it.
  if (t->style & DS_SETFONT) {
    t->pointSize = r.U16();
    t->weight = r.U16();
    t->italic = r.U8();
    t->charset = r.U8();
    t->face = r.Text();
  }
  // The count comes from the data, so the loop also stops at the first failed read instead of
  // adding up to 65535 empty items.
  for (WORD i = 0; i < count && r.ok(); ++i) {
    // Items start on a 4-byte boundary, while the strings and extra data before them may end
    // anywhere.
    r.Align4();
    ItemTemplate it{};
    it.helpId = r.U32();
    it.exStyle = r.U32();
    it.style = r.U32();
    it.x = static_cast<short>(r.U16());
    it.y = static_cast<short>(r.U16());
    it.cx = static_cast<short>(r.U16());
    it.cy = static_cast<short>(r.U16());
    it.id = r.U32();
    r.NameOrOrdinal(&it.cls, &it.clsOrdinal);
    r.NameOrOrdinal(&it.title, &it.titleOrdinal);
    WORD extra = r.U16();
    if (extra) {
      const BYTE *p = r.here();
      r.Skip(extra);
      // Copies only once the skip has shown that all the extra bytes lie inside the input.
      if (r.ok()) {
        it.extra.resize(2 + extra);
        // Puts the size word back in front, low byte first: 0x0123 is stored as 0x23, 0x01. It
        // counts the data alone, so the buffer is two bytes longer than it says.
        it.extra[0] = static_cast<BYTE>(extra);
        it.extra[1] = static_cast<BYTE>(extra >> 8);
        std::memcpy(it.extra.data() + 2, p, extra);
      }
    }
    t->items.push_back(std::move(it));
  }
  if (end) *end = r.pos();
  return r.ok();
}

// The predefined control classes a template may name by number. Null for other ordinals, which
// CreateFromTemplate then passes on as a class atom.
const char16_t *OrdinalClass(WORD ordinal) {
  switch (ordinal) {
    case 0x80:
      return u"Button";
    case 0x81:
      return u"Edit";
    case 0x82:
      return u"Static";
    case 0x83:
      return u"ListBox";
    case 0x84:
      return u"ScrollBar";
    case 0x85:
      return u"ComboBox";
    default:
      return nullptr;
  }
}

// The extended template of any template's bytes; the classic form has no size of its own
// so its end is found by reading.
std::optional<std::vector<BYTE>> Normalise(const void *tmpl) {
  const BYTE *p = static_cast<const BYTE *>(tmpl);
  // Version 1 and signature 0xFFFF in little-endian bytes mark the extended form; a classic
  // template starts with its style instead and is converted below.
  if (p[0] == 1 && p[1] == 0 && p[2] == 0xFF && p[3] == 0xFF) {
    // An extended template ends where its last item ends.
    DialogTemplate t;
    size_t end = 0;
    // The caller passes no length, so the span is just an upper bound of 1 MiB; the position where
    // parsing stops gives the real size to copy.
    if (!Parse(std::span<const BYTE>(p, size_t{1} << 20), &t, &end)) return std::nullopt;
    return std::vector<BYTE>(p, p + end);
  }
  return qv::res::ToDialogTemplateEx(std::span<const BYTE>(p, size_t{1} << 20));
}

// The caller owns the returned font. CreateFromTemplate hands it over to the dialog's DialogInfo,
// and deletes it itself if the window can't be created.
HFONT CreateDialogFont(const DialogTemplate &t, UINT dpi) {
  LOGFONTW lf{};
  // This size value selects the system's message font for the given DPI; weight, italic, charset
  // and face of the template are then ignored.
  if (t.pointSize == 0x7FFF) {
    NONCLIENTMETRICSW nc{};
    nc.cbSize = sizeof nc;
    SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, 0, &nc, 0, dpi);
    return CreateFontIndirectW(&nc.lfMessageFont);
  }
  // A negative height asks for character height without internal leading. Points are 1/72 inch, so
  // 9 points at 96 DPI give 9 * 96 / 72 = 12, passed as -12.
  lf.lfHeight = -MulDiv(t.pointSize, static_cast<int>(dpi), 72);
  lf.lfWeight = t.weight;
  lf.lfItalic = t.italic;
  lf.lfCharSet = t.charset;
  // Longer names are cut to leave the last element alone; lf was zeroed, so the name stays
  // terminated.
  size_t n = std::min<size_t>(t.face.size(), LF_FACESIZE - 1);
  std::memcpy(lf.lfFaceName, t.face.data(), n * sizeof(WCHAR));
  return CreateFontIndirectW(&lf);
}

// Asks a control which keys it wants and what kind it is. With msg the control can decide for that
// very key; without it the answer is about the control in general. A null window answers 0.
LRESULT DlgCode(HWND hwnd, const MSG *msg = nullptr) {
  if (!hwnd) return 0;
  return SendMessageW(hwnd, WM_GETDLGCODE, msg ? msg->wParam : 0, reinterpret_cast<LPARAM>(msg));
}

bool Usable(HWND h) { return IsWindowVisible(h) && IsWindowEnabled(h); }

// The dialog's controls in order, descending into WS_EX_CONTROLPARENT children.
void Flatten(HWND parent, std::vector<HWND> &out, int depth) {
  if (depth > 16) return;
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    LONG ex = GetWindowLongW(c, GWL_EXSTYLE);
    if ((ex & WS_EX_CONTROLPARENT) && Usable(c)) {
      Flatten(c, out, depth + 1);
    } else {
      out.push_back(c);
    }
  }
}

std::vector<HWND> Controls(HWND dialog) {
  std::vector<HWND> v;
  Flatten(dialog, v, 0);
  return v;
}

HWND DefaultButton(HWND dialog) {
  for (HWND c : Controls(dialog))
    if (DlgCode(c) & DLGC_DEFPUSHBUTTON) return c;
  return nullptr;
}

// The default push button follows the focus among push buttons and returns to the
// dialog's default when the focus leaves them.
void UpdateDefaultButton(HWND dialog, HWND focus) {
  LRESULT code = DlgCode(focus);
  HWND current = DefaultButton(dialog);
  HWND target = nullptr;
  if (code & (DLGC_UNDEFPUSHBUTTON | DLGC_DEFPUSHBUTTON)) {
    target = focus;
  } else {
    LRESULT def = SendMessageW(dialog, DM_GETDEFID, 0, 0);
    if (HIWORD(def) == DC_HASDEFID) target = GetDlgItem(dialog, LOWORD(def));
    // The default id may belong to something that is not a push button; then no button is drawn as
    // default.
    if (target && !(DlgCode(target) & (DLGC_UNDEFPUSHBUTTON | DLGC_DEFPUSHBUTTON)))
      target = nullptr;
  }
  // The old button loses the style before the new one gains it, so two defaults are not shown at
  // once.
  if (current && current != target) SendMessageW(current, BM_SETSTYLE, kBsPushButton, TRUE);
  if (target && target != current) SendMessageW(target, BM_SETSTYLE, kBsDefPushButton, TRUE);
}

// The way to move the focus inside a dialog: a plain SetFocus would neither select an edit's text
// nor move the default button's frame.
void DlgSetFocus(HWND dialog, HWND hwnd) {
  if (!hwnd) return;
  // An edit control gets all its text selected, so that typing after a Tab replaces it.
  if (DlgCode(hwnd) & DLGC_HASSETSEL) SendMessageW(hwnd, EM_SETSEL, 0, -1);
  SetFocus(hwnd);
  UpdateDefaultButton(dialog, hwnd);
}

HWND FirstTabItem(HWND dialog) { return GetNextDlgTabItem(dialog, nullptr, FALSE); }

// Called on activation, on WM_SETFOCUS and when the dialog is first shown. Tries the saved
// control, then the first tab stop, and finally the dialog itself so that keys still reach it.
void RestoreFocus(HWND dialog) {
  HWND now = GetFocus();
  // The focus is already on a control of this dialog; moving it would undo a choice made by the
  // dialog procedure or the user.
  if (now && IsChild(dialog, now)) return;
  HWND save = nullptr;
  {
    // The handle is copied out and the lock released before any message is sent, because the
    // handlers of those messages take the same lock.
    Lock lock(Mutex());
    if (DialogInfo *i = Info(dialog)) save = i->focusSave;
  }
  if (!save || !IsWindow(save) || !IsChild(dialog, save) || !Usable(save))
    save = FirstTabItem(dialog);
  if (save)
    DlgSetFocus(dialog, save);
  else
    SetFocus(dialog);
}

void SaveFocus(HWND dialog) {
  HWND f = GetFocus();
  // A focus outside the dialog, or on the dialog itself, is not recorded; the earlier saved
  // control stays.
  if (f && IsChild(dialog, f)) {
    Lock lock(Mutex());
    if (DialogInfo *i = Info(dialog)) i->focusSave = f;
  }
}

// The text of a control's mnemonic character, or 0.
char16_t Mnemonic(const std::u16string &s) {
  // "&&" is a literal ampersand and is stepped over as a pair, and a lone "&" at the end has no
  // character to mark. In "Save && &Exit" the pair is skipped and the result is 'E'.
  for (size_t k = 0; k + 1 < s.size(); ++k) {
    if (s[k] != u'&') continue;
    if (s[k + 1] == u'&') {
      ++k;
      continue;
    }
    return s[k + 1];
  }
  return 0;
}

// Folds ASCII letters only; mnemonics in other alphabets match just in the exact case typed.
char16_t Lower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

std::u16string TextOf(HWND h) {
  int n = GetWindowTextLengthW(h);
  // One element more than the length, for the terminator GetWindowTextW writes; the string is then
  // cut to what was really copied.
  std::u16string s(static_cast<size_t>(std::max(n, 0)) + 1, 0);
  int got = GetWindowTextW(h, s.data(), n + 1);
  s.resize(static_cast<size_t>(std::max(got, 0)));
  return s;
}

void ClickButton(HWND dialog, HWND button) {
  LRESULT code = DlgCode(button);
  // Push buttons are clicked without taking the focus. Check boxes and radio buttons take it
  // first, so arrow keys and Space go on from there.
  if (code & (DLGC_UNDEFPUSHBUTTON | DLGC_DEFPUSHBUTTON)) {
    SendMessageW(button, BM_CLICK, 0, 0);
  } else {
    DlgSetFocus(dialog, button);
    SendMessageW(button, BM_CLICK, 0, 0);
  }
}

// Returns true when a control took the character, and the message must then not be dispatched as
// well.
bool HandleMnemonic(HWND dialog, WPARAM ch) {
  if (ch < 0x20) return false;
  std::vector<HWND> list = Controls(dialog);
  if (list.empty()) return false;
  HWND focus = GetFocus();
  // The search starts after the focused control and wraps, so pressing a shared mnemonic again
  // moves to the next match. With five controls and the focus on index 3 the order is 4, 0, 1, 2,
  // 3.
  size_t start = 0;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i] == focus) start = i + 1;
  for (size_t k = 0; k < list.size(); ++k) {
    HWND c = list[(start + k) % list.size()];
    if (!Usable(c)) continue;
    LRESULT code = DlgCode(c);
    bool isStatic = (code & DLGC_STATIC) != 0;
    // Other controls are skipped because their text is content: an "&" typed into an edit must not
    // become a shortcut.
    if (!isStatic &&
        !(code & (DLGC_BUTTON | DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON | DLGC_RADIOBUTTON)))
      continue;
    DWORD style = static_cast<DWORD>(GetWindowLongW(c, GWL_STYLE));
    // With SS_NOPREFIX the label draws "&" as a plain character, so it marks no mnemonic.
    if (isStatic && (style & kSsNoPrefix)) continue;
    char16_t m = Mnemonic(TextOf(c));
    if (!m || Lower(m) != Lower(static_cast<char16_t>(ch))) continue;
    if (isStatic) {
      // A label gives the focus to the control that follows it.
      HWND next = GetNextDlgTabItem(dialog, c, FALSE);
      if (next) DlgSetFocus(dialog, next);
    } else {
      ClickButton(dialog, c);
    }
    return true;
  }
  return false;
}

// Sends the command of a button id as if clicked (when the control is usable).
void CommandFor(HWND dialog, int id) {
  HWND ctl = GetDlgItem(dialog, id);
  if (ctl && !IsWindowEnabled(ctl)) {
    MessageBeep(0);
    return;
  }
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, kBnClicked), reinterpret_cast<LPARAM>(ctl));
}

// Window rectangle of a dialog from its template rectangle in pixels.
RECT PlaceDialog(const DialogTemplate &t, DWORD style, DWORD exStyle, bool menu, HWND parent,
                 int xBase, int yBase) {
  // Template sizes describe the client area. With units of 7 by 16, a template of 200 by 100
  // becomes 200 * 7 / 4 = 350 by 100 * 16 / 8 = 200 pixels; the frame, caption and menu are then
  // added around it.
  RECT r{0, 0, MulDiv(t.cx, xBase, 4), MulDiv(t.cy, yBase, 8)};
  AdjustWindowRectEx(&r, style, menu, exStyle);
  int w = r.right - r.left, h = r.bottom - r.top;
  int x = MulDiv(t.x, xBase, 4), y = MulDiv(t.y, yBase, 8);
  // A child dialog is placed in its parent's client coordinates, so monitors and centring do not
  // apply.
  if (style & WS_CHILD) return RECT{x, y, x + w, y + h};
  RECT area;
  HMONITOR mon;
  if (parent) {
    mon = MonitorFromWindow(parent, MONITOR_DEFAULTTONEAREST);
  } else {
    POINT pt{0, 0};
    mon = MonitorFromPoint(pt, MONITOR_DEFAULTTOPRIMARY);
  }
  MONITORINFO mi{sizeof mi, {}, {}, 0};
  GetMonitorInfoW(mon, &mi);
  area = mi.rcWork;
  // A popup template that gives no place (0, 0) is centred like DS_CENTER: at the owner's
  // client origin it would lie over the owner's menu and tool bars.
  bool centre = (t.style & DS_CENTER) ||
                (parent && t.x == 0 && t.y == 0 && !(t.style & (DS_ABSALIGN | DS_CENTERMOUSE)));
  if (centre) {
    // Centres on the owner's top-level window if it can be seen, or else on the monitor's work
    // area; a minimised window's rectangle would put the dialog in a useless place.
    RECT c = area;
    if (parent) {
      HWND root = GetAncestor(parent, GA_ROOT);
      if (IsWindowVisible(root) && !IsIconic(root)) GetWindowRect(root, &c);
    }
    x = c.left + (c.right - c.left - w) / 2;
    y = c.top + (c.bottom - c.top - h) / 2;
  } else if (t.style & DS_CENTERMOUSE) {
    POINT pt;
    GetCursorPos(&pt);
    x = pt.x - w / 2;
    y = pt.y - h / 2;
  } else if (!(t.style & DS_ABSALIGN) && parent) {
    // Template positions are relative to the owner's client area.
    POINT o{0, 0};
    ClientToScreen(parent, &o);
    x += o.x;
    y += o.y;
  }
  // Keep the dialog on the monitor.
  x = std::max<int>(area.left, std::min<int>(x, area.right - w));
  // The top edge is applied last and wins for a dialog taller than the work area: with a work area
  // of 0 to 1040 and a height of 1200, min gives -160 and max brings it back to 0, so the caption
  // stays reachable.
  y = std::max<int>(area.top, std::min<int>(y, area.bottom - h));
  return RECT{x, y, x + w, y + h};
}

// Builds the window, then its state, then the controls, and sends WM_INITDIALOG once all of them
// exist. Returns null on failure or if the dialog was destroyed on the way. A modal dialog is
// returned hidden, for RunModal to show.
HWND CreateFromTemplate(HINSTANCE instance, const std::vector<BYTE> &bytes, HWND parent,
                        DLGPROC proc, LPARAM param, bool modal) {
  DialogTemplate t;
  if (!Parse(bytes, &t)) {
    SetError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  EnsureDialogClass();
  // The owner's DPI decides the font size and, through it, the scale of the whole layout.
  UINT dpi = parent ? GetDpiForWindow(parent) : GetDpiForSystem();
  HFONT font = nullptr;
  if (t.style & DS_SETFONT) font = CreateDialogFont(t, dpi);
  SIZE base =
      font ? BaseUnits(font) : SIZE{LOWORD(GetDialogBaseUnits()), HIWORD(GetDialogBaseUnits())};

  DWORD style = t.style;
  DWORD exStyle = t.exStyle;
  if (style & DS_MODALFRAME) exStyle |= WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
  // A dialog used as a page inside another has no caption, and WS_EX_CONTROLPARENT makes Flatten
  // include its controls in the outer dialog's tab order.
  if (style & DS_CONTROL) {
    style &= ~(WS_CAPTION | WS_SYSMENU);
    exStyle |= WS_EX_CONTROLPARENT;
  }
  if (modal) style &= ~WS_CHILD;
  HMENU menu = nullptr;
  // For a child window the menu argument of CreateWindowExW is a control id, so a menu is loaded
  // just for top-level dialogs.
  if (!(style & WS_CHILD) && (t.menuOrdinal || !t.menu.empty()))
    menu = LoadMenuW(instance, t.menuOrdinal ? MAKEINTATOM(t.menuOrdinal) : t.menu.c_str());
  RECT r = PlaceDialog(t, style, exStyle, menu != nullptr, (style & WS_CHILD) ? nullptr : parent,
                       base.cx, base.cy);
  if (style & WS_CHILD) {
    int x = MulDiv(t.x, base.cx, 4), y = MulDiv(t.y, base.cy, 8);
    OffsetRect(&r, x - r.left, y - r.top);
  }
  LPCWSTR cls = t.clsOrdinal    ? MAKEINTATOM(t.clsOrdinal)
                : t.cls.empty() ? WC_DIALOG
                                : t.cls.c_str();
  // Created without WS_VISIBLE so that it does not appear before its controls. The dialog
  // procedure is not attached yet, so it does not see the creation messages.
  HWND hwnd = CreateWindowExW(exStyle, cls, t.title.c_str(), style & ~WS_VISIBLE, r.left, r.top,
                              r.right - r.left, r.bottom - r.top, parent, menu, instance,
                              reinterpret_cast<LPVOID>(param));
  if (!hwnd) {
    if (font) DeleteObject(font);
    // A window destroys its menu along with itself; here there is no window, so the menu must be
    // released by hand.
    if (menu) DestroyMenu(menu);
    return nullptr;
  }
  {
    Lock lock(Mutex());
    DialogInfo &i = Infos()[hwnd];
    i.font = font;
    i.ownFont = font != nullptr;
    i.xBase = base.cx;
    i.yBase = base.cy;
    i.modal = modal;
  }
  // Attached before the font and the controls, so the procedure sees WM_SETFONT and the
  // notifications the controls send while being created.
  SetWindowLongPtrW(hwnd, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
  if (font) SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);

  for (const ItemTemplate &it : t.items) {
    RECT cr{it.x, it.y, it.x + it.cx, it.y + it.cy};
    // Edges are scaled, not widths, so neighbours that touch in dialog units touch in pixels. With
    // xBase 7, an item at 3 of width 3 spans 5 to 11, and the next one at 6 starts at 11; a width
    // scaled alone (5) would leave a gap.
    cr.left = MulDiv(it.x, base.cx, 4);
    cr.top = MulDiv(it.y, base.cy, 8);
    cr.right = MulDiv(it.x + it.cx, base.cx, 4);
    cr.bottom = MulDiv(it.y + it.cy, base.cy, 8);
    LPCWSTR ccls = it.clsOrdinal ? OrdinalClass(it.clsOrdinal) : it.cls.c_str();
    if (!ccls) ccls = MAKEINTATOM(it.clsOrdinal);
    // A title given by ordinal is passed as 0xFFFF followed by the number, the form in which
    // controls such as a static icon expect a resource id.
    WCHAR ordinalTitle[3] = {0xFFFF, it.titleOrdinal, 0};
    LPCWSTR title = it.titleOrdinal ? ordinalTitle : it.title.c_str();
    HWND c = CreateWindowExW(it.exStyle | WS_EX_NOPARENTNOTIFY, ccls, title, it.style | WS_CHILD,
                             cr.left, cr.top, cr.right - cr.left, cr.bottom - cr.top, hwnd,
                             reinterpret_cast<HMENU>(static_cast<UINT_PTR>(it.id)), instance,
                             it.extra.empty() ? nullptr : const_cast<BYTE *>(it.extra.data()));
    if (!c) {
      // Without DS_NOFAILCREATE one failed control fails the dialog. DestroyWindow also drops the
      // DialogInfo and the font through WM_NCDESTROY.
      if (!(t.style & DS_NOFAILCREATE)) {
        DestroyWindow(hwnd);
        return nullptr;
      }
      continue;
    }
    if (font) SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    // A default push button of the template becomes the dialog's default id.
    if (DlgCode(c) & DLGC_DEFPUSHBUTTON) {
      Lock lock(Mutex());
      // The first default button in the template wins; later ones leave the id as it is.
      if (DialogInfo *i = Info(hwnd); i && !i->defId) i->defId = static_cast<int>(it.id);
    }
  }
  // Control notifications have already reached the dialog procedure, which may have destroyed the
  // dialog.
  if (!IsWindow(hwnd)) return nullptr;
  HWND first = FirstTabItem(hwnd);
  // A nonzero answer lets the dialog manager set the focus; zero means that the procedure has
  // placed it itself.
  LRESULT wantFocus = SendMessageW(hwnd, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param);
  if (!IsWindow(hwnd)) return nullptr;
  bool ended = false;
  {
    Lock lock(Mutex());
    // The procedure may call EndDialog during WM_INITDIALOG; such a dialog is not shown.
    if (DialogInfo *i = Info(hwnd)) ended = i->ended;
  }
  if (wantFocus && !ended && first && IsWindow(first)) {
    Lock lock(Mutex());
    // Only noted here; RestoreFocus applies it once the dialog is shown and active.
    if (DialogInfo *i = Info(hwnd)) i->focusSave = first;
  }
  if ((t.style & WS_VISIBLE) && !modal && !ended) {
    ShowWindow(hwnd, (style & WS_CHILD) ? SW_SHOW : SW_SHOWNORMAL);
    UpdateWindow(hwnd);
    if (wantFocus && (style & WS_CHILD) == 0) RestoreFocus(hwnd);
  }
  return hwnd;
}

// Pumps messages until EndDialog sets ended, the dialog disappears or the thread is told to quit.
// Destroys the dialog and returns its result, or -1 if it ended without one.
INT_PTR RunModal(HWND dialog, HWND owner) {
  // Remembers whether this call disabled the owner, so that an owner already disabled by someone
  // else is not enabled at the end.
  bool ownerWasEnabled = owner && IsWindowEnabled(owner);
  if (ownerWasEnabled) EnableWindow(owner, FALSE);
  bool ended;
  {
    Lock lock(Mutex());
    DialogInfo *i = Info(dialog);
    ended = !i || i->ended;
  }
  if (!ended) {
    ShowWindow(dialog, SW_SHOWNORMAL);
    UpdateWindow(dialog);
    if (GetActiveWindow() == dialog) RestoreFocus(dialog);
  }
  DWORD style = static_cast<DWORD>(GetWindowLongW(dialog, GWL_STYLE));
  bool idleSent = false;
  INT_PTR result = -1;
  for (;;) {
    {
      Lock lock(Mutex());
      DialogInfo *i = Info(dialog);
      // The dialog was destroyed without EndDialog, so there is no result and -1 stands.
      if (!i) break;
      if (i->ended) {
        result = i->result;
        break;
      }
    }
    MSG msg;
    // The first time the queue is empty the owner gets WM_ENTERIDLE. The flag then sends the next
    // pass on to GetMessageW, which blocks instead of spinning, and is cleared by the next
    // message.
    if (!PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE) && !idleSent) {
      idleSent = true;
      if (owner && !(style & DS_NOIDLEMSG))
        SendMessageW(owner, WM_ENTERIDLE, MSGF_DIALOGBOX, reinterpret_cast<LPARAM>(dialog));
      continue;
    }
    if (!GetMessageW(&msg, nullptr, 0, 0)) {
      // WM_QUIT is meant for the thread's outer loop too, so it is posted again before leaving
      // this one.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    idleSent = false;
    // IsDialogMessageW has dispatched what it accepts; the rest belongs to the thread's other
    // windows, which must go on working.
    if (!IsDialogMessageW(dialog, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  {
    Lock lock(Mutex());
    if (DialogInfo *i = Info(dialog); i && i->ended) result = i->result;
  }
  // Enabled before the dialog is destroyed: a disabled owner can't be activated, and activation
  // would go to some other window.
  if (ownerWasEnabled && IsWindow(owner)) EnableWindow(owner, TRUE);
  if (IsWindow(dialog)) {
    if (owner && GetActiveWindow() == dialog) SetActiveWindow(owner);
    DestroyWindow(dialog);
  }
  return result;
}

// Shared by both DialogBox functions. -1 reports failure to find, read or create the dialog.
INT_PTR DialogBoxCore(HINSTANCE instance, std::optional<std::vector<BYTE>> bytes, HWND parent,
                      DLGPROC proc, LPARAM param) {
  if (!bytes) {
    SetError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return -1;
  }
  if (parent && !IsWindow(parent)) {
    SetError(ERROR_INVALID_WINDOW_HANDLE);
    return -1;
  }
  // The owner is the top-level window even if a child was passed, as disabling just the child
  // would leave the rest of the window usable.
  HWND owner = parent ? GetAncestor(parent, GA_ROOT) : nullptr;
  HWND dlg = CreateFromTemplate(instance, *bytes, owner, proc, param, true);
  if (!dlg) return -1;
  return RunModal(dlg, owner);
}

}  // namespace

HWND CreateDialogIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW tmpl, HWND parent, DLGPROC proc,
                                LPARAM param) {
  if (!tmpl) {
    SetError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto bytes = Normalise(tmpl);
  if (!bytes) {
    SetError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreateFromTemplate(instance, *bytes, parent, proc, param, false);
}

HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR name, HWND parent, DLGPROC proc, LPARAM param) {
  auto bytes = qv::res::DialogTemplateEx(instance, name);
  if (!bytes) {
    SetError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  return CreateFromTemplate(instance, *bytes, parent, proc, param, false);
}

INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW tmpl, HWND parent, DLGPROC proc,
                                LPARAM param) {
  if (!tmpl) {
    SetError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  return DialogBoxCore(instance, Normalise(tmpl), parent, proc, param);
}

INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR name, HWND parent, DLGPROC proc, LPARAM param) {
  return DialogBoxCore(instance, qv::res::DialogTemplateEx(instance, name), parent, proc, param);
}

// Does not destroy anything: it stores the result and marks the dialog as ended. For a modal
// dialog RunModal sees the mark, leaves its loop and destroys the window; a modeless one is left
// to its creator.
BOOL EndDialog(HWND dialog, INT_PTR result) {
  bool modal;
  {
    Lock lock(Mutex());
    DialogInfo *i = Info(dialog);
    if (!i) {
      SetError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    i->ended = true;
    i->result = result;
    modal = i->modal;
  }
  if (modal) {
    // The owner comes back before the dialog goes, so activation returns to it.
    HWND owner = GetWindow(dialog, GW_OWNER);
    if (owner && !IsWindowEnabled(owner)) {
      bool otherModal = false;
      {
        Lock lock(Mutex());
        // Another running modal dialog with the same owner still needs it disabled, so the owner
        // is enabled just when this was the last one.
        for (auto &kv : Infos())
          if (kv.first != dialog && kv.second.modal && !kv.second.ended &&
              GetWindow(kv.first, GW_OWNER) == owner)
            otherModal = true;
      }
      if (!otherModal) EnableWindow(owner, TRUE);
    }
    // Hidden at once, since the loop in RunModal may get to destroying it only after the current
    // handler returns.
    SetWindowPos(dialog, nullptr, 0, 0, 0, 0,
                 SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (owner && IsWindow(owner) && GetActiveWindow() == nullptr) SetActiveWindow(owner);
  }
  // Wakes the GetMessageW in RunModal, which otherwise could wait for the next input before it
  // looks at ended again.
  PostMessageW(dialog, WM_NULL, 0, 0);
  return TRUE;
}

// Offers each message to the dialog procedure first and handles what that declines. A dialog
// procedure must therefore return FALSE rather than call this function.
LRESULT DefDlgProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrW(hwnd, DWLP_DLGPROC));
  if (proc) {
    // Cleared before the call, so a procedure that returns TRUE without setting a result answers 0
    // and not a value left by an earlier message.
    SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, 0);
    INT_PTR r = proc(hwnd, msg, wParam, lParam);
    if (r) {
      // For these messages the procedure's return value is itself the answer, such as a brush or a
      // comparison. For others it just says "handled", and the answer is in DWLP_MSGRESULT.
      switch (msg) {
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC:
        case WM_COMPAREITEM:
        case WM_VKEYTOITEM:
        case WM_CHARTOITEM:
        case WM_QUERYDRAGICON:
        case WM_INITDIALOG:
          return r;
        default:
          return IsWindow(hwnd) ? GetWindowLongPtrW(hwnd, DWLP_MSGRESULT) : 0;
      }
    }
    // The procedure may have destroyed the window and still returned 0; default handling would
    // then work on a dead handle.
    if (!IsWindow(hwnd)) return 0;
  }
  switch (msg) {
    case WM_INITDIALOG:
      return 0;
    case WM_ERASEBKGND: {
      HDC dc = reinterpret_cast<HDC>(wParam);
      // Sent as a message to the dialog itself, so its procedure can supply the background brush.
      auto brush = reinterpret_cast<HBRUSH>(
          SendMessageW(hwnd, WM_CTLCOLORDLG, wParam, reinterpret_cast<LPARAM>(hwnd)));
      if (!brush) brush = GetSysColorBrush(COLOR_3DFACE);
      RECT r;
      GetClientRect(hwnd, &r);
      FillRect(dc, &r, brush);
      return 1;
    }
    case WM_SETFONT: {
      Lock lock(Mutex());
      DialogInfo &i = Infos()[hwnd];
      i.font = reinterpret_cast<HFONT>(wParam);
      return 0;
    }
    case WM_GETFONT: {
      Lock lock(Mutex());
      DialogInfo *i = Info(hwnd);
      return i ? reinterpret_cast<LRESULT>(i->font) : 0;
    }
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE)
        SaveFocus(hwnd);
      else
        RestoreFocus(hwnd);
      return 0;
    case WM_SETFOCUS:
      RestoreFocus(hwnd);
      return 0;
    case WM_SHOWWINDOW:
      // Hiding takes the focus away from the controls, so the current one is saved for when the
      // dialog is shown again.
      if (!wParam) SaveFocus(hwnd);
      return DefWindowProcW(hwnd, msg, wParam, lParam);
    case WM_CLOSE: {
      // Closing means pressing Cancel: the dialog procedure gets IDCANCEL and decides, and the
      // window is not destroyed here. A disabled Cancel button refuses with a beep.
      HWND cancel = GetDlgItem(hwnd, IDCANCEL);
      if (cancel && !IsWindowEnabled(cancel)) {
        MessageBeep(0);
        return 0;
      }
      PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, kBnClicked),
                   reinterpret_cast<LPARAM>(cancel));
      return 0;
    }
    case DM_GETDEFID: {
      int id = 0;
      {
        Lock lock(Mutex());
        if (DialogInfo *i = Info(hwnd)) id = i->defId;
      }
      // The id goes in the low word and DC_HASDEFID in the high word, so callers test the high
      // word before using the id.
      if (id) return MAKELRESULT(id, DC_HASDEFID);
      HWND b = DefaultButton(hwnd);
      if (b) return MAKELRESULT(GetDlgCtrlID(b), DC_HASDEFID);
      return 0;
    }
    case DM_SETDEFID: {
      int old;
      {
        Lock lock(Mutex());
        DialogInfo &i = Infos()[hwnd];
        old = i.defId;
        i.defId = static_cast<int>(wParam);
      }
      // Both lookups run after the lock is released, since DefaultButton sends messages. Without
      // an old id, the button drawn as default is the one to reset.
      HWND was = old ? GetDlgItem(hwnd, old) : DefaultButton(hwnd);
      HWND now = GetDlgItem(hwnd, static_cast<int>(wParam));
      if (was && was != now && (DlgCode(was) & DLGC_DEFPUSHBUTTON))
        SendMessageW(was, BM_SETSTYLE, kBsPushButton, TRUE);
      if (now && (DlgCode(now) & DLGC_UNDEFPUSHBUTTON))
        SendMessageW(now, BM_SETSTYLE, kBsDefPushButton, TRUE);
      return TRUE;
    }
    case DM_REPOSITION: {
      // The work area is in screen coordinates, which do not apply to a child dialog.
      if (GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD) return 0;
      RECT r;
      GetWindowRect(hwnd, &r);
      MONITORINFO mi{sizeof mi, {}, {}, 0};
      GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &mi);
      int w = r.right - r.left, h = r.bottom - r.top;
      int x = std::max<int>(mi.rcWork.left, std::min<int>(r.left, mi.rcWork.right - w));
      int y = std::max<int>(mi.rcWork.top, std::min<int>(r.top, mi.rcWork.bottom - h));
      SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_NEXTDLGCTL: {
      HWND target;
      // A nonzero low word means that wParam is the control to focus; otherwise wParam is the
      // direction, nonzero for the previous tab stop.
      if (LOWORD(lParam))
        target = reinterpret_cast<HWND>(wParam);
      else
        target = GetNextDlgTabItem(hwnd, GetFocus(), wParam != 0);
      if (target) DlgSetFocus(hwnd, target);
      return 0;
    }
    case WM_NCDESTROY: {
      HFONT font = nullptr;
      {
        Lock lock(Mutex());
        auto it = Infos().find(hwnd);
        if (it != Infos().end()) {
          if (it->second.ownFont) font = it->second.font;
          // Erased before the default handling, so messages arriving late find no state for this
          // handle. The font is deleted last, outside the lock.
          Infos().erase(it);
        }
      }
      LRESULT r = DefWindowProcW(hwnd, msg, wParam, lParam);
      if (font) DeleteObject(font);
      return r;
    }
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
  std::vector<HWND> list = Controls(dialog);
  auto stop = [](HWND h) { return Usable(h) && (GetWindowLongW(h, GWL_STYLE) & WS_TABSTOP); };
  int n = static_cast<int>(list.size());
  if (n == 0) return nullptr;
  int pos = -1;
  // A control's own child (a combo box's edit) counts as the control.
  for (HWND at = control; at && at != dialog && pos < 0; at = GetParent(at))
    for (int i = 0; i < n; ++i)
      if (list[static_cast<size_t>(i)] == at) pos = i;
  if (pos < 0) {
    // No start: the first (or last) stop.
    for (int k = 0; k < n; ++k) {
      HWND h = list[static_cast<size_t>(previous ? n - 1 - k : k)];
      if (stop(h)) return h;
    }
    return nullptr;
  }
  // k runs up to n, so the starting control is tried last and is returned if it is the sole tab
  // stop. The double modulo keeps the index positive: with n 5 and pos 0, one step back is (-1 +
  // 5) % 5 = 4.
  for (int k = 1; k <= n; ++k) {
    int i = ((pos + (previous ? -k : k)) % n + n) % n;
    if (stop(list[static_cast<size_t>(i)])) return list[static_cast<size_t>(i)];
  }
  return control;
}

HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
  std::vector<HWND> all = Controls(dialog);
  if (all.empty()) return nullptr;
  if (!control) return all.front();
  HWND parent = GetParent(control);
  // A group does not cross containers: only controls with the same parent count, though the list
  // spans the whole dialog.
  std::vector<HWND> siblings;
  for (HWND h : all)
    if (GetParent(h) == parent) siblings.push_back(h);
  int n = static_cast<int>(siblings.size());
  int pos = -1;
  for (int i = 0; i < n; ++i)
    if (siblings[static_cast<size_t>(i)] == control) pos = i;
  if (pos < 0) return control;
  auto isGroup = [&](int i) {
    return (GetWindowLongW(siblings[static_cast<size_t>(i)], GWL_STYLE) & WS_GROUP) != 0;
  };
  // A group runs from the nearest WS_GROUP control at or before this one up to the next WS_GROUP.
  // With the style on siblings 0 and 3 and the control at 2, start is 0 and end is 3.
  int start = pos;
  while (start > 0 && !isGroup(start)) --start;
  int end = pos + 1;
  while (end < n && !isGroup(end)) ++end;
  int size = end - start;
  for (int k = 1; k < size; ++k) {
    // Wraps inside the group: from 2 in a group of 0 to 2, one step forward is (2 + 1) % 3 = 0.
    // The loop stops short of size, so the control itself is returned when no other is usable.
    int i = start + ((pos - start + (previous ? -k : k)) % size + size) % size;
    if (Usable(siblings[static_cast<size_t>(i)])) return siblings[static_cast<size_t>(i)];
  }
  return control;
}

// TRUE means that the message is finished, dispatched or not, and the caller must not dispatch it
// again. FALSE leaves it to the caller.
BOOL IsDialogMessageW(HWND dialog, LPMSG msg) {
  if (!msg || !IsWindow(dialog)) return FALSE;
  if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)) return FALSE;
  if (CallMsgFilterW(msg, MSGF_DIALOGBOX)) return TRUE;
  // Keyboard messages are addressed to the window with the focus, so the target stands for the
  // focused control here.
  HWND focus = msg->hwnd;
  switch (msg->message) {
    case WM_KEYDOWN: {
      LRESULT code = DlgCode(focus, msg);
      if (code & DLGC_WANTMESSAGE) break;
      switch (msg->wParam) {
        case VK_TAB:
          // The control uses Tab itself; breaking out leads to the normal dispatch at the end, as
          // with arrow keys and DLGC_WANTARROWS.
          if (code & DLGC_WANTTAB) break;
          {
            // With the focus on the dialog itself there is no starting control, so null asks for
            // the first or last tab stop.
            HWND next = GetNextDlgTabItem(dialog, focus == dialog ? nullptr : focus,
                                          GetKeyState(VK_SHIFT) < 0);
            if (next) DlgSetFocus(dialog, next);
          }
          return TRUE;
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN:
          if (code & DLGC_WANTARROWS) break;
          {
            bool back = msg->wParam == static_cast<WPARAM>(VK_LEFT) ||
                        msg->wParam == static_cast<WPARAM>(VK_UP);
            HWND next = GetNextDlgGroupItem(dialog, focus == dialog ? nullptr : focus, back);
            if (next && next != focus) {
              DlgSetFocus(dialog, next);
              // Arrow keys select radio buttons as they move, so the new one is clicked as well as
              // focused.
              if (DlgCode(next) & DLGC_RADIOBUTTON) SendMessageW(next, BM_CLICK, 0, 0);
            }
          }
          return TRUE;
        case VK_RETURN: {
          // Enter on a push button presses that button, not the dialog's default. A disabled one
          // swallows the key.
          if (code & DLGC_DEFPUSHBUTTON || code & DLGC_UNDEFPUSHBUTTON) {
            if (IsWindowEnabled(focus)) CommandFor(dialog, GetDlgCtrlID(focus));
            return TRUE;
          }
          LRESULT def = SendMessageW(dialog, DM_GETDEFID, 0, 0);
          CommandFor(dialog, HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK);
          return TRUE;
        }
        case VK_ESCAPE:
        case VK_CANCEL:
          CommandFor(dialog, IDCANCEL);
          return TRUE;
        default:
          break;
      }
      break;
    }
    case WM_CHAR: {
      LRESULT code = DlgCode(focus, msg);
      // A control that takes text keeps its plain characters; elsewhere a letter works as a
      // mnemonic even without Alt.
      if (code & (DLGC_WANTCHARS | DLGC_WANTMESSAGE)) break;
      if (msg->wParam == u'\t' && (code & DLGC_WANTTAB)) break;
      if (HandleMnemonic(dialog, msg->wParam)) return TRUE;
      break;
    }
    case WM_SYSCHAR:
      // Alt with a letter is tried whatever the control wants, so mnemonics can be reached from an
      // edit.
      if (HandleMnemonic(dialog, msg->wParam)) return TRUE;
      break;
    default:
      break;
  }
  TranslateMessage(msg);
  DispatchMessageW(msg);
  return TRUE;
}

LONG GetDialogBaseUnits() {
  // Measured once from the system font: width in the low word, height in the high word.
  static const LONG units = [] {
    SIZE s = BaseUnits(nullptr);
    return static_cast<LONG>(MAKELONG(s.cx, s.cy));
  }();
  return units;
}

// Converts dialog units to pixels in place with the units of this dialog's font. With 7 by 16, the
// rectangle (4, 8, 54, 22) becomes (7, 16, 95, 44), as 94.5 is rounded up.
BOOL MapDialogRect(HWND dialog, LPRECT rect) {
  if (!rect) return FALSE;
  int xb, yb;
  {
    Lock lock(Mutex());
    DialogInfo *i = Info(dialog);
    if (!i) {
      SetError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    xb = i->xBase;
    yb = i->yBase;
  }
  rect->left = MulDiv(rect->left, xb, 4);
  rect->right = MulDiv(rect->right, xb, 4);
  rect->top = MulDiv(rect->top, yb, 8);
  rect->bottom = MulDiv(rect->bottom, yb, 8);
  return TRUE;
}

BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) {
  HWND c = GetDlgItem(dialog, id);
  if (!c) return FALSE;
  return static_cast<BOOL>(SendMessageW(c, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)));
}

UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int max) {
  HWND c = GetDlgItem(dialog, id);
  if (!c) {
    // Leaves an empty string for callers that ignore the return value.
    if (buffer && max > 0) buffer[0] = 0;
    return 0;
  }
  return static_cast<UINT>(GetWindowTextW(c, buffer, max));
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
  // The same 32 bits print differently: 0xFFFFFFFF is "-1" when signed and "4294967295" when not.
  std::string s = isSigned ? std::to_string(static_cast<int>(value)) : std::to_string(value);
  std::u16string w(s.begin(), s.end());
  return SetDlgItemTextW(dialog, id, w.c_str());
}

// Accepts blanks, an optional sign, digits and blanks, and nothing else. Failure returns 0 like a
// real zero, so *translated is what tells them apart.
UINT GetDlgItemInt(HWND dialog, int id, BOOL *translated, BOOL isSigned) {
  if (translated) *translated = FALSE;
  HWND c = GetDlgItem(dialog, id);
  if (!c) return 0;
  std::u16string s = TextOf(c);
  size_t i = 0;
  while (i < s.size() && (s[i] == u' ' || s[i] == u'\t')) ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) {
    if (s[i] == u'-') {
      if (!isSigned) return 0;
      neg = true;
    }
    ++i;
  }
  size_t digits = 0;
  unsigned long long v = 0;
  while (i < s.size() && s[i] >= u'0' && s[i] <= u'9') {
    v = v * 10 + static_cast<unsigned>(s[i] - u'0');
    // Checked after each digit, so v is at most 4294967295 before the next step and times ten
    // can't overflow 64 bits.
    if (v > 0xFFFFFFFFull) return 0;
    ++i;
    ++digits;
  }
  while (i < s.size() && (s[i] == u' ' || s[i] == u'\t')) ++i;
  // Rejects text without digits, such as "-", and trailing characters, as in "12px".
  if (!digits || i != s.size()) return 0;
  if (isSigned) {
    // The negative range reaches one further: "-2147483648" is accepted and "2147483648" is not.
    if (neg ? v > 2147483648ull : v > 2147483647ull) return 0;
    if (translated) *translated = TRUE;
    // A negative value comes back as its bits: "-5" gives 0xFFFFFFFB, which the caller casts to
    // int.
    return static_cast<UINT>(neg ? -static_cast<long long>(v) : static_cast<long long>(v));
  }
  if (translated) *translated = TRUE;
  return static_cast<UINT>(v);
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND c = GetDlgItem(dialog, id);
  if (!c) return FALSE;
  SendMessageW(c, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  HWND c = GetDlgItem(dialog, id);
  // 0 is also the unchecked state, so a missing control looks like an unchecked one.
  if (!c) return 0;
  return static_cast<UINT>(SendMessageW(c, BM_GETCHECK, 0, 0));
}

BOOL CheckRadioButton(HWND dialog, int first, int last, int check) {
  if (first > last) std::swap(first, last);
  bool found = false;
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    int id = GetDlgCtrlID(c);
    if (id < first || id > last) continue;
    // Each child with an id in the range gets a message. If check lies outside the range, the
    // whole group ends up cleared, and the call still succeeds.
    SendMessageW(c, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
    found = true;
  }
  return found ? TRUE : FALSE;
}

LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND c = GetDlgItem(dialog, id);
  return c ? SendMessageW(c, msg, wParam, lParam) : 0;
}

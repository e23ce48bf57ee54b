/*
 * Implements a drop-down combo box that draws its own items and can hold headings and separators
 * that cannot be picked, and a variant with a check box on its items. The dropped list is a
 * separate window, so set-up attaches an object to it that filters keys and clicks by asking the
 * combo which indexes are headings. In the check box variant a tick is the item's data value.
 * Clicks in the list go through SetTick, which rebuilds the joined text of the ticked items; that
 * text is what the combo answers when asked for its window text.
 */
#include "controls/edits/menucombo.h"

#include <algorithm>
#include <cmath>

#include "controls/ui/shellfonts.h"
#include "controls/ui/uxtheme.h"
#include "platform/controls/stdctrl.h"
#include "platform/gdi/draw.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/text.h"
#include "platform/owl/app/module.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"
#include "utility/guards.h"
#include "utility/locale/localesetup.h"
#include "utility/text/resstring.h"
#include "utility/system/systeminfo.h"

namespace ZELControls {

namespace {

constexpr UINT kAllTextId = 22025;
constexpr UINT kNoneTextId = 22026;
constexpr UINT kItemFormat = DT_END_ELLIPSIS | DT_SINGLELINE | DT_VCENTER;
constexpr DWORD kTypeBits = 0x0003;  // CBS_SIMPLE, CBS_DROPDOWN, CBS_DROPDOWNLIST

// Whatever type was asked for becomes CBS_DROPDOWN. Sorting is removed because headings are
// remembered by index, and a sorted insert would shift the items under those indexes.
// CBS_HASSTRINGS lets an owner-drawn combo give back its item texts.
DWORD MenuStyle(DWORD style) {
  style &= ~(kTypeBits | CBS_SORT);
  return style | CBS_DROPDOWN | CBS_AUTOHSCROLL | CBS_OWNERDRAWVARIABLE | CBS_HASSTRINGS;
}

bool IsArrow(owl::TParam1 key) {
  return key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN;
}

owl::tstring ItemText(HWND combo, int index) {
  const LRESULT n = SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
  // Covers both an empty item and CB_ERR, which is -1. The buffer below has room for the
  // terminator that CB_GETLBTEXT writes, and the resize drops it again.
  if (n <= 0) return {};
  owl::tstring text(static_cast<size_t>(n) + 1, u'\0');
  SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(index),
               reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(n));
  return text;
}

void DrawItemText(HDC dc, const RECT &r, const owl::tstring &text, int spaces, bool selected,
                  bool focus) {
  const COLORREF back = GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW);
  const COLORREF fore = GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
  ZEL::GdiObject brush(CreateSolidBrush(back));
  FillRect(dc, &r, brush.As<HBRUSH>());
  const COLORREF oldText = SetTextColor(dc, fore);
  const int mode = SetBkMode(dc, TRANSPARENT);
  // The indent is made of leading spaces, so it scales with the font.
  const owl::tstring shown = owl::tstring(static_cast<size_t>(spaces), u' ') + text;
  RECT box = r;
  DrawTextW(dc, shown.c_str(), static_cast<int>(shown.size()), &box, kItemFormat);
  // The device context belongs to the sender of the draw message, so its background mode and text
  // colour are put back.
  SetBkMode(dc, mode);
  SetTextColor(dc, oldText);
  if (selected && focus) DrawFocusRect(dc, &r);
}

}  // namespace

// ---- MenuCombo::MenuComboLBox ----

MenuCombo::MenuComboLBox::MenuComboLBox(HWND listBox, MenuCombo *owner)
    : owl::TWindow(listBox), combo(owner) {
  // Attached to the existing list box: take over its procedure, keep its window. The combo
  // owns this object, not the list's parent window.
  if (TWindow *p = GetParentO()) p->RemoveChild(this);
  ClearFlag(owl::wfAlias);
  SubclassWindowFunction();
}

MenuCombo::MenuComboLBox::~MenuComboLBox() {
  // Puts the list's earlier procedure back while the window still exists; otherwise its next
  // message would reach a destroyed object.
  if (GetHandle() && ::IsWindow(GetHandle()) && GetDefaultProc())
    ::SetWindowLongPtrW(GetHandle(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(GetDefaultProc()));
  SetFlag(owl::wfAlias);  // the window belongs to the combo
}

owl::TResult MenuCombo::MenuComboLBox::Forward(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) {
  return DefWindowProc(msg, p1, p2);
}

bool MenuCombo::MenuComboLBox::InClient(owl::TParam2 p2) const {
  RECT client{};
  ::GetClientRect(GetHandle(), &client);
  // The macros keep the sign, which matters because a captured mouse above or left of the list
  // gives negative coordinates.
  const POINT p{GET_X_LPARAM(p2), GET_Y_LPARAM(p2)};
  return PtInRect(&client, p) != 0;
}

owl::TResult MenuCombo::MenuComboLBox::WindowProc(owl::TMsgId msg, owl::TParam1 p1,
                                                  owl::TParam2 p2) {
  const HWND h = GetHandle();
  // The list's items are the combo's: the dialog hands their drawing to the list's object.
  if (msg == owl::WM_OWLDRAWITEM && p2) {
    combo->DrawItem(*reinterpret_cast<const DRAWITEMSTRUCT *>(p2));
    return TRUE;
  }
  // Moves the selection onto the last heading before the next ordinary item, then lets the list
  // make its own step. With item 0 selected and headings at 1 and 2, Down selects 2 and the list
  // goes on to 3. If only headings lie ahead, the key is swallowed before LB_SETCURSEL, so the
  // selection stays where it was.
  if (msg == WM_KEYDOWN && IsArrow(p1)) {
    const int count = static_cast<int>(::SendMessageW(h, LB_GETCOUNT, 0, 0));
    int c = static_cast<int>(::SendMessageW(h, LB_GETCURSEL, 0, 0));
    if (p1 == VK_LEFT || p1 == VK_UP) {
      if (c <= 0) return 0;
      while (combo->IsHeading(c - 1)) {
        if (--c <= 0) return 0;
      }
    } else {
      if (c >= count - 1) return 0;
      while (combo->IsHeading(c + 1)) {
        if (++c >= count - 1) return 0;
      }
    }
    ::SendMessageW(h, LB_SETCURSEL, static_cast<WPARAM>(c), 0);
    return Forward(msg, p1, p2);
  }
  if ((msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP || msg == WM_LBUTTONDBLCLK) && InClient(p2)) {
    const int c = static_cast<int>(::SendMessageW(h, LB_GETCURSEL, 0, 0));
    // The list never sees a click on a heading, so it neither picks the heading nor closes.
    if (combo->IsHeading(c)) return 0;
  }
  return Forward(msg, p1, p2);
}

// ---- MenuCombo ----

MenuCombo::MenuCombo(owl::TWindow *parent, int resourceId) : owl::TComboBox(parent, resourceId, 0) {
  Attr.Style = MenuStyle(Attr.Style);
}

MenuCombo::MenuCombo(owl::TWindow *parent, int id, DWORD style, owl::TModule *module)
    : owl::TComboBox(parent, id, 0, 0, 0, 0, style, 0, module) {
  Attr.Style = MenuStyle(Attr.Style);
  ClearFlag(owl::wfPredefinedClass);
}

MenuCombo::~MenuCombo() = default;

bool MenuCombo::Register() {
  WNDCLASSW existing{};
  if (::GetClassInfoW(nullptr, u"MenuCombo", &existing)) return true;
  WNDCLASSW wc{};
  // Copying the system class keeps the combo box's own procedure and extra window bytes; only the
  // instance and the name differ.
  if (::GetClassInfoW(nullptr, u"ComboBox", &wc)) {
    wc.hInstance = GetModule() ? GetModule()->GetHandle() : nullptr;
  } else {
    GetWindowClass(wc);
    wc.style = CS_PARENTDC | CS_HREDRAW | CS_VREDRAW;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
  }
  wc.lpszClassName = u"MenuCombo";
  return ::RegisterClassW(&wc) != 0;
}

void MenuCombo::SetupWindow() {
  owl::TComboBox::SetupWindow();
  AttachListBox();
}

void MenuCombo::AttachListBox() {
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  // The old object must go before a new one attaches. Its destructor restores the procedure it
  // replaced, which would undo a newer attachment to the same window.
  list.reset();
  if (GetHandle() && GetComboBoxInfo(GetHandle(), &info) && info.hwndList)
    list = std::make_unique<MenuComboLBox>(info.hwndList, this);
}

bool MenuCombo::IsHeading(int index) const {
  return std::find(headings.begin(), headings.end(), index) != headings.end();
}

int MenuCombo::AddSeparator() {
  const int index = AddString(u"");
  // A heading with empty text is what DrawItem paints as a line. A failed AddString gives a
  // negative index, which is not recorded.
  if (index >= 0) headings.push_back(index);
  return index;
}

int MenuCombo::InsertString(LPCWSTR text, int index) {
  return static_cast<int>(
      SendMessage(CB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text)));
}

int MenuCombo::DeleteString(int index) {
  return static_cast<int>(SendMessage(CB_DELETESTRING, static_cast<WPARAM>(index), 0));
}

void MenuCombo::ClearList() {
  SendMessage(CB_RESETCONTENT);
  // Headings are bare indexes, so any left behind would mark whatever items are added next.
  headings.clear();
}

int MenuCombo::ItemHeight(int height, int externalLeading) {
  // A quarter more than the line height, rounded to the nearest pixel: 13 with a leading of 1
  // gives 17.5, so 18.
  return static_cast<int>((height + externalLeading) * 1.25 + 0.5);
}

// Makes a new font at each call, which the caller must delete. For a heading, the plain font only
// supplies the description for a bold, underlined one and is deleted here.
HFONT MenuCombo::MakeItemFont(bool heading) const {
  HDC dc = ::GetDC(GetHandle());
  HFONT font = ZEL::CreateShellDlgFontForDC(dc, 0, 0);
  ::ReleaseDC(GetHandle(), dc);
  if (!heading || !font) return font;
  LOGFONTW lf{};
  GetObjectW(font, sizeof lf, &lf);
  DeleteObject(font);
  lf.lfWeight = FW_BOLD;
  lf.lfUnderline = TRUE;
  return CreateFontIndirectW(&lf);
}

void MenuCombo::MeasureItem(MEASUREITEMSTRUCT &item) {
  HDC dc = ::GetDC(GetHandle());
  ZEL::GdiObject font(MakeItemFont(false));
  HGDIOBJ old = SelectObject(dc, font.Get());
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  ::ReleaseDC(GetHandle(), dc);
  item.itemHeight = static_cast<UINT>(ItemHeight(tm.tmHeight, tm.tmExternalLeading));
  // Index -1 means the selection field, whose height is set once. Without a window the flag stays
  // clear, so a later call can still do it.
  if (!heightSet && GetHandle()) {
    heightSet = true;
    SendMessage(CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), static_cast<LPARAM>(item.itemHeight));
  }
}

void MenuCombo::DrawSeparator(HDC dc, const RECT &r) const {
  ZEL::GdiObject back(CreateSolidBrush(GetSysColor(COLOR_WINDOW)));
  FillRect(dc, &r, back.As<HBRUSH>());
  ZEL::GdiObject pen(CreatePen(PS_SOLID, 1, RGB(192, 192, 192)));
  HGDIOBJ old = SelectObject(dc, pen.Get());
  const int y = (r.top + r.bottom) / 2;
  MoveToEx(dc, r.left + 2, y, nullptr);
  LineTo(dc, r.right - 2, y);
  SelectObject(dc, old);
}

void MenuCombo::DrawItem(const DRAWITEMSTRUCT &item) {
  const int index = static_cast<int>(item.itemID);
  // An itemID of -1 stands for the selection field, which shows the combo's own text instead of a
  // list item's.
  const owl::tstring text = index >= 0 ? ItemText(GetHandle(), index) : GetText();
  const bool heading = index >= 0 && IsHeading(index);
  if (heading && text.empty()) {
    DrawSeparator(item.hDC, item.rcItem);
    return;
  }
  ZEL::GdiObject font(MakeItemFont(heading));
  HGDIOBJ old = SelectObject(item.hDC, font.Get());
  const bool selected = !heading && (item.itemState & ODS_SELECTED);
  // Headings are indented by one space and ordinary items by two, and a heading is never drawn as
  // selected or focused.
  DrawItemText(item.hDC, item.rcItem, text, heading ? 1 : 2, selected,
               !heading && (item.itemState & ODS_FOCUS));
  // The earlier font is selected again before the new one goes out of scope, because GDI objects
  // must not be deleted while selected.
  SelectObject(item.hDC, old);
}

// ---- CheckBoxCombo ----

CheckBoxCombo::CheckBoxCombo(owl::TWindow *parent, owl::TModule *module)
    : MenuCombo(parent, kControlId,
                WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWN | CBS_OWNERDRAWVARIABLE |
                    CBS_AUTOHSCROLL | CBS_HASSTRINGS,
                module) {
  Attr.Style &= ~WS_GROUP;
}

CheckBoxCombo::CheckBoxCombo(owl::TWindow *parent, int resourceId, FromResource)
    : MenuCombo(parent, resourceId) {}

CheckBoxCombo::~CheckBoxCombo() { CloseTheme(); }

void CheckBoxCombo::SetupWindow() {
  MenuCombo::SetupWindow();
  OpenTheme();
}

void CheckBoxCombo::OpenTheme() {
  const OSVERSIONINFOW &v = ZEL::GetSystemInfoCached().version;
  // Visual themes begin with Windows version 5.1: 5.0 fails this test, 5.1 and 6.0 pass. A null
  // theme makes DrawItem use the classic check box.
  const bool xp = v.dwMajorVersion > 5 || (v.dwMajorVersion == 5 && v.dwMinorVersion >= 1);
  theme = xp && GetHandle() ? ZELLinkingUtils::UxThemeDLL::OpenThemeData(GetHandle(), u"Button")
                            : nullptr;
}

void CheckBoxCombo::CloseTheme() {
  if (theme) ZELLinkingUtils::UxThemeDLL::CloseThemeData(theme);
  // Cleared so that the destructor does not close the same handle a second time.
  theme = nullptr;
}

void CheckBoxCombo::AttachListBox() {
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  list.reset();
  if (GetHandle() && GetComboBoxInfo(GetHandle(), &info) && info.hwndList)
    list = std::make_unique<CheckBoxComboLBox>(info.hwndList, this);
}

// The index must name an existing item: the combo's error answer is -1, which would read as
// ticked.
bool CheckBoxCombo::IsTicked(int index) const { return GetItemData(index) != 0; }

int CheckBoxCombo::SetTick(int index, bool ticked, bool notify) {
  const bool before = IsTicked(index);
  const int result = SetItemData(index, ticked ? 1 : 0);
  // A refused index returns before the parent is told or the text is touched.
  if (result < 0) return result;
  if (before != ticked && notify) NotifyTicks();
  textValid = false;
  BuildText();
  if (GetHandle()) ::InvalidateRect(GetHandle(), nullptr, FALSE);
  return result;
}

void CheckBoxCombo::NotifyTicks() {
  // Takes the form of an ordinary control notification, with the id in the low word and the code
  // in the high word. It is sent, not posted, so the parent has handled it before this returns.
  if (HWND parent = ::GetParent(GetHandle()))
    ::SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetId(), kTicksChanged),
                   reinterpret_cast<LPARAM>(GetHandle()));
}

void CheckBoxCombo::SetAllTicks(bool ticked) {
  const int count = GetCount();
  // Each item changes with notification off, so the parent hears once for the whole list, even if
  // no tick changed.
  for (int i = 0; i < count; ++i) SetTick(i, ticked, false);
  NotifyTicks();
}

void CheckBoxCombo::AddAllNone(bool separatorAfter) {
  // Gives either separator, All, None or All, None, separator. The two indexes are kept so that
  // drawing leaves out their boxes and a click on them acts on the whole list.
  if (!separatorAfter) AddSeparator();
  const HMODULE module = GetModule() ? GetModule()->GetHandle() : nullptr;
  allItem = AddString(ZEL::GetResString(module, kAllTextId, true).c_str());
  noneItem = AddString(ZEL::GetResString(module, kNoneTextId, true).c_str());
  if (separatorAfter) AddSeparator();
}

void CheckBoxCombo::BuildText() {
  if (textValid) return;
  const LocaleInfo *info = ZEL::GetLocaleInfo();
  // Uses the locale's list separator, or a comma when it has none. With a semicolon, ticked items
  // A and C give "A; C"; items with empty text are left out.
  ZEL::String separator(info && info->listSep[0] ? info->listSep : u",");
  separator += u" ";
  ZEL::String joined;
  bool first = true;
  const int count = GetHandle() ? GetCount() : 0;
  for (int i = 0; i < count; ++i) {
    if (!IsTicked(i)) continue;
    const owl::tstring item = ItemText(GetHandle(), i);
    if (item.empty()) continue;
    if (!first) joined += separator;
    joined += item.c_str();
    first = false;
  }
  text = joined;
  textValid = true;
}

owl::TResult CheckBoxCombo::WindowProc(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) {
  if (msg == WM_GETTEXT) {
    BuildText();
    auto *buffer = reinterpret_cast<LPWSTR>(p2);
    const int size = static_cast<int>(p1);
    if (!buffer || size <= 0) return 0;
    // The size in p1 includes the terminator: a buffer of 4 takes three characters of a longer
    // text and the null, and the answer is 3.
    const int n = std::min(size - 1, static_cast<int>(text.length()));
    std::copy(text.c_str(), text.c_str() + n, buffer);
    buffer[n] = 0;
    return n;
  }
  if (msg == WM_GETTEXTLENGTH) {
    // Both text messages refresh the joined text first, so the length matches what WM_GETTEXT then
    // copies.
    BuildText();
    return static_cast<owl::TResult>(text.length());
  }
  if (msg == WM_THEMECHANGED) {
    // A theme handle belongs to the theme it was opened under, so it is closed and opened anew
    // before the colours are refreshed.
    CloseTheme();
    OpenTheme();
    EvSysColorChange();
    return 0;
  }
  return MenuCombo::WindowProc(msg, p1, p2);
}

void CheckBoxCombo::DrawItem(const DRAWITEMSTRUCT &item) {
  const int index = static_cast<int>(item.itemID);
  if (index >= 0 && IsHeading(index)) {
    DrawSeparator(item.hDC, item.rcItem);
    return;
  }
  BuildText();
  // Index -1, the selection field, shows the joined text of the ticked items.
  const owl::tstring label = index >= 0 ? ItemText(GetHandle(), index) : owl::tstring(text.c_str());
  ZEL::GdiObject font(MakeItemFont(false));
  HGDIOBJ old = SelectObject(item.hDC, font.Get());
  RECT textRect = item.rcItem;
  if (index >= 0 && index != allItem && index != noneItem) {
    TEXTMETRICW tm{};
    GetTextMetricsW(item.hDC, &tm);
    // The box is as wide as the text line plus 6: a height of 16 without leading gives 22. All,
    // None and the selection field have no box.
    const int side = tm.tmHeight + tm.tmExternalLeading + 6;
    RECT box{item.rcItem.left, item.rcItem.top + 1, item.rcItem.left + side,
             item.rcItem.bottom - 1};
    ZEL::GdiObject back(CreateSolidBrush(GetSysColor(COLOR_WINDOW)));
    FillRect(item.hDC, &box, back.As<HBRUSH>());
    constexpr int BP_CHECKBOX = 3, CBS_UNCHECKEDNORMAL = 1, CBS_CHECKEDNORMAL = 5;
    const bool ticked = IsTicked(index);
    // The classic frame control is drawn both when there is no theme and when drawing with the
    // theme fails.
    if (!theme ||
        FAILED(ZELLinkingUtils::UxThemeDLL::DrawThemeBackground(
            theme, item.hDC, BP_CHECKBOX, ticked ? CBS_CHECKEDNORMAL : CBS_UNCHECKEDNORMAL, &box)))
      DrawFrameControl(
          item.hDC, &box, DFC_BUTTON,
          DFCS_BUTTONCHECK | DFCS_MONO | DFCS_FLAT | DFCS_HOT | (ticked ? DFCS_CHECKED : 0));
    // The text and its highlight begin after the box, so a selected row does not paint over it.
    textRect.left = box.right;
  }
  DrawItemText(item.hDC, textRect, label, 1, (item.itemState & ODS_SELECTED) != 0,
               (item.itemState & ODS_FOCUS) != 0);
  SelectObject(item.hDC, old);
}

// ---- CheckBoxCombo::CheckBoxComboLBox ----

void CheckBoxCombo::CheckBoxComboLBox::Toggle() {
  // The cast holds because only CheckBoxCombo attaches this kind of list object.
  auto *owner = static_cast<CheckBoxCombo *>(combo);
  const int c = static_cast<int>(::SendMessageW(GetHandle(), LB_GETCURSEL, 0, 0));
  ::InvalidateRect(GetHandle(), nullptr, FALSE);
  // The list was already marked for repainting, which happens later and so shows the ticks set
  // below. Without a selection nothing changes.
  if (c < 0) return;
  if (c == owner->allItem)
    owner->SetAllTicks(true);
  else if (c == owner->noneItem)
    owner->SetAllTicks(false);
  else if (!owner->IsHeading(c))
    owner->SetTick(c, !owner->IsTicked(c), true);
}

owl::TResult CheckBoxCombo::CheckBoxComboLBox::WindowProc(owl::TMsgId msg, owl::TParam1 p1,
                                                          owl::TParam2 p2) {
  // Arrow keys are swallowed, headings or not, so they do not move the selection in this list.
  if (msg == WM_KEYDOWN && IsArrow(p1)) return 0;
  if (msg == WM_LBUTTONDOWN && InClient(p2)) {
    // The press selects the item under the mouse first.
    const owl::TResult r = MenuComboLBox::WindowProc(msg, p1, p2);
    Toggle();
    return r;
  }
  // The second press of a quick pair arrives as a double click, so it toggles as well; two fast
  // clicks leave an item as it was.
  if (msg == WM_LBUTTONDBLCLK && InClient(p2)) {
    const int c = static_cast<int>(::SendMessageW(GetHandle(), LB_GETCURSEL, 0, 0));
    if (!combo->IsHeading(c)) Toggle();
    return 0;
  }
  if (msg == WM_LBUTTONUP) return 0;  // the list stays open while items are ticked
  return MenuComboLBox::WindowProc(msg, p1, p2);
}

}  // namespace ZELControls

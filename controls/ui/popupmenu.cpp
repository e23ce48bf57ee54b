#include "controls/ui/popupmenu.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "controls/ui/controltables.h"
#include "controls/ui/monitordpi.h"
#include "controls/ui/parentbackground.h"
#include "controls/ui/toolbargadgets.h"
#include "controls/ui/uxtheme.h"
#include "platform/controls/commctrl.h"
#include "platform/gdi/gdi.h"
#include "platform/win/dialog.h"
#include "platform/win/geometry.h"
#include "platform/win/input.h"
#include "platform/win/keys.h"
#include "platform/win/metrics.h"

namespace {

// The menu holding id below menu, with the (menu, position) items that open the submenus on
// the way; null when absent.
HMENU FindItem(HMENU menu, uint id, std::vector<std::pair<HMENU, int>> *path, int depth = 0) {
  if (!menu || depth > 32) return nullptr;
  const int count = ::GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    if (HMENU sub = ::GetSubMenu(menu, i)) {
      if (path) path->push_back({menu, i});
      if (HMENU found = FindItem(sub, id, path, depth + 1)) return found;
      if (path) path->pop_back();
    } else if (::GetMenuItemID(menu, i) == id) {
      return menu;
    }
  }
  return nullptr;
}

void UncheckAll(HMENU menu, int depth = 0) {
  if (!menu || depth > 32) return;
  const int count = ::GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    ::CheckMenuItem(menu, i, MF_BYPOSITION | MF_UNCHECKED);
    UncheckAll(::GetSubMenu(menu, i), depth + 1);
  }
}

void Fill(HDC dc, const RECT &rect, COLORREF colour) {
  HBRUSH brush = ::CreateSolidBrush(colour);
  ::FillRect(dc, &rect, brush);
  ::DeleteObject(brush);
}

void Outline(HDC dc, const RECT &rect, COLORREF colour) {
  HBRUSH brush = ::CreateSolidBrush(colour);
  ::FrameRect(dc, &rect, brush);
  ::DeleteObject(brush);
}

void Line(HDC dc, int x0, int y0, int x1, int y1, COLORREF colour) {
  HPEN pen = ::CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ old = ::SelectObject(dc, pen);
  ::MoveToEx(dc, x0, y0, nullptr);
  ::LineTo(dc, x1, y1);
  ::SelectObject(dc, old);
  ::DeleteObject(pen);
}

// A downward triangle from (left, top), drawn row by row, each row a pixel shorter at both
// ends, while inside area.
void TriangleRows(HDC dc, const RECT &area, int left, int top, int width, int height,
                  COLORREF colour) {
  HBRUSH brush = ::CreateSolidBrush(colour);
  for (int row = 0; row < height && 2 * row < width; ++row) {
    RECT r{left + row, top + row, left + width - row, top + row + 1};
    if (r.top < area.top || r.bottom > area.bottom) continue;
    ::FillRect(dc, &r, brush);
  }
  ::DeleteObject(brush);
}

// A downward triangle centred in area.
void DownTriangle(HDC dc, const RECT &area, int width, int height, COLORREF colour) {
  const int areaWidth = area.right - area.left, areaHeight = area.bottom - area.top;
  TriangleRows(dc, area, area.left + (areaWidth - width) / 2 - (areaWidth % 2),
               area.top + (areaHeight - height) / 2, width, height, colour);
}

HMENU LoadMenuOf(owl::TWindow *parent, int resource) {
  owl::TModule *module = parent ? parent->GetModule() : nullptr;
  HINSTANCE instance = module ? module->GetHandle() : nullptr;
  return ::LoadMenuW(instance, MAKEINTRESOURCEW(resource));
}

std::u16string WithoutAmpersands(const char16_t *text) {
  std::u16string out;
  for (; *text; ++text)
    if (*text != u'&') out += *text;
  return out;
}

}  // namespace

// ---- ExclusivePopupMenu

ExclusivePopupMenu::ExclusivePopupMenu(int flags) : flags(flags) {}
ExclusivePopupMenu::~ExclusivePopupMenu() = default;

HMENU ExclusivePopupMenu::MenuOf(uint id) const { return FindItem(GetHandle(), id, nullptr); }

ULONG_PTR ExclusivePopupMenu::ItemData(uint id) const {
  HMENU menu = MenuOf(id);
  if (!menu) return 0;
  MENUITEMINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_DATA;
  if (!::GetMenuItemInfoW(menu, id, FALSE, &info)) return 0;
  return info.dwItemData;
}

std::u16string ExclusivePopupMenu::ItemText(uint id, int max) const {
  HMENU menu = MenuOf(id);
  if (!menu || max <= 0) return {};
  std::vector<char16_t> buffer(size_t(max) + 1, 0);
  ::GetMenuStringW(menu, id, buffer.data(), max + 1, MF_BYCOMMAND);
  return WithoutAmpersands(buffer.data());
}

void ExclusivePopupMenu::UseMenu(HMENU menu) {
  if (!menu) return;
  if (Handle && ShouldDelete) ::DestroyMenu(Handle);
  Handle = menu;
  ShouldDelete = false;
}

void ExclusivePopupMenu::SetCurrent(uint id) {
  // Every check goes, the submenu openers' too, so that the chosen path is the only one shown.
  UncheckAll(GetHandle());
  current = uint16_t(id);
  std::vector<std::pair<HMENU, int>> path;
  HMENU holder = FindItem(GetHandle(), id, &path);
  if (!holder) return;
  ::CheckMenuItem(holder, id, MF_BYCOMMAND | MF_CHECKED);
  for (auto &[menu, position] : path) ::CheckMenuItem(menu, position, MF_BYPOSITION | MF_CHECKED);
}

void ExclusivePopupMenu::SelectItem(uint id) {
  if (!(flags & kExclusive)) return;
  SetCurrent(id);
  if (!label) return;
  const std::u16string text = ItemText(id, 255);
  if (!text.empty()) label->SetText(text.c_str());
}

// ---- PopupMenu

PopupMenu::PopupMenu(owl::TWindow *parent, int id, int, int, int, int, owl::TWindow *target,
                     int flags)
    : owl::TButton(parent, id, u"", 0, 0, 0, 0),
      ExclusivePopupMenu(flags),
      target(target ? target : parent) {
  Attr.Style |= BS_OWNERDRAW;
}

PopupMenu::PopupMenu(owl::TWindow *parent, int resourceId)
    : owl::TButton(parent, resourceId),
      ExclusivePopupMenu(kExclusive | kShowSample),
      target(parent) {
  Attr.Style |= BS_OWNERDRAW;
}

PopupMenu::PopupMenu(owl::TWindow *parent, int id, int w, int h, owl::TWindow *target, int flags,
                     HMENU loaded)
    : owl::TButton(parent, id, u"", 0, 0, w, h),
      MenuHolder(loaded),
      ExclusivePopupMenu(flags),
      target(target ? target : parent) {
  Attr.Style |= BS_OWNERDRAW;
}

PopupMenu::~PopupMenu() = default;

void PopupMenu::SetupWindow() {
  owl::TButton::SetupWindow();
  if (!label || !label->GetHandle()) return;
  const int w = ::GetSystemMetrics(SM_CXVSCROLL) + 4;
  const auto &a = label->Attr;
  const int left = a.X + w, right = a.X + a.W - w;
  ::MoveWindow(label->GetHandle(), left, a.Y, right - left, a.H, TRUE);
  ::SetWindowPos(GetHandle(), nullptr, right, a.Y, w, a.H,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW | SWP_NOOWNERZORDER);
}

void PopupMenu::SetCurrent(uint id) {
  ExclusivePopupMenu::SetCurrent(id);
  if ((flags & kShowSample) && GetHandle()) Invalidate(false);
}

void PopupMenu::OpenMenu() { Open(::GetFocus()); }

void PopupMenu::Open(HWND before) {
  ::SetFocus(nullptr);
  SendMessage(BM_SETSTATE, 1, 0);
  const bool wasReclick = reclick;
  if (!wasReclick) {
    if (CanOpenMenu()) {
      RECT r{};
      ::GetWindowRect(GetHandle(), &r);
      ::TrackPopupMenu(ExclusivePopupMenu::GetHandle(), leftAlign ? TPM_LEFTALIGN : TPM_RIGHTALIGN,
                       leftAlign ? r.left : r.right, r.bottom, 0, GetHandle(), nullptr);
    } else {
      OnMenuRefused();
    }
  }
  ::SetFocus(GetHandle());
  POINT cursor{};
  ::GetCursorPos(&cursor);
  reclick = ::WindowFromPoint(cursor) == GetHandle() && !wasReclick;
  if ((flags & kRestoreFocus) && before && ::IsWindow(before)) ::SetFocus(before);
  SendMessage(BM_SETSTATE, 0, 0);
}

void PopupMenu::EvLButtonDown(uint, const owl::TPoint &) {
  HWND before = ::GetFocus();
  DefaultProcessing();
  Open(before);
}

void PopupMenu::EvKeyDown(uint key, uint, uint) {
  HWND before = ::GetFocus();
  DefaultProcessing();
  if (key == VK_SPACE) Open(before);
}

void PopupMenu::EvInitMenuPopup(HMENU popup, uint index, bool sysMenu) {
  if (target && target != this && target->GetHandle())
    target->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup),
                        MAKELPARAM(index, sysMenu ? 1 : 0));
}

owl::TResult PopupMenu::EvCommand(uint id, HWND control, uint notifyCode) {
  HMENU holder = MenuOf(id);
  if (!holder) return owl::TButton::EvCommand(id, control, notifyCode);
  reclick = false;
  if (label) {
    const std::u16string text = ItemText(id, 255);
    if (!text.empty()) label->SetText(text.c_str());
  }
  if (flags & kExclusive) SetCurrent(id);
  if (!target || target == this) return 0;
  target->SendMessage(WM_COMMAND, MAKEWPARAM(id, notifyCode), 0);
  const bool inSubmenu = holder != ExclusivePopupMenu::GetHandle();
  if (!(inSubmenu && (flags & (kExclusive | kTextItems)))) current = uint16_t(id);
  target->SendMessage(WM_COMMAND, MAKEWPARAM(Attr.Id, 0xF000),
                      reinterpret_cast<LPARAM>(GetHandle()));
  return 0;
}

void PopupMenu::DrawItem(const DRAWITEMSTRUCT &drawInfo) { EvDrawItem(drawInfo.CtlID, drawInfo); }

void PopupMenu::EvDrawItem(uint, const DRAWITEMSTRUCT &d) {
  if (d.CtlType == ODT_MENU) {
    DrawMenuItem(d.hDC, d.rcItem, d.itemID, d.itemData, d.itemAction, d.itemState);
    return;
  }
  if (label) {
    RECT r = d.rcItem;
    Line(d.hDC, r.left, r.bottom - 1, r.left, r.top, ::GetSysColor(COLOR_BTNSHADOW));
    Line(d.hDC, r.left, r.top, r.right, r.top, ::GetSysColor(COLOR_BTNSHADOW));
    Line(d.hDC, r.right - 1, r.top + 1, r.right - 1, r.bottom, ::GetSysColor(COLOR_BTNHIGHLIGHT));
    Line(d.hDC, r.left, r.bottom - 1, r.right - 1, r.bottom - 1, ::GetSysColor(COLOR_BTNHIGHLIGHT));
    Line(d.hDC, r.left + 1, r.bottom - 2, r.left + 1, r.top + 1, ::GetSysColor(COLOR_WINDOWFRAME));
    Line(d.hDC, r.left + 1, r.top + 1, r.right - 1, r.top + 1, ::GetSysColor(COLOR_WINDOWFRAME));
    Line(d.hDC, r.right - 2, r.top + 2, r.right - 2, r.bottom - 1, ::GetSysColor(COLOR_BTNFACE));
    Line(d.hDC, r.left + 1, r.bottom - 2, r.right - 2, r.bottom - 2, ::GetSysColor(COLOR_BTNFACE));
    ::InflateRect(&r, -2, -2);
    UINT state = DFCS_SCROLLDOWN;
    if (d.itemState & ODS_GRAYED) state |= DFCS_INACTIVE;
    if (SendMessage(BM_GETSTATE, 0, 0) & BST_PUSHED) state |= DFCS_PUSHED;
    ::DrawFrameControl(d.hDC, &r, DFC_SCROLL, state);
    return;
  }
  const ULONG_PTR data = current == kNoItem ? 0 : ItemData(current);
  PrepareFace();
  RECT client{};
  ::GetClientRect(GetHandle(), &client);
  DrawButtonFace(d.hDC, client, current, data, d.itemState,
                 (SendMessage(BM_GETSTATE, 0, 0) & BST_PUSHED) != 0);
}

void PopupMenu::DrawButtonFace(HDC dc, const RECT &rect, uint id, ULONG_PTR data, UINT itemState,
                               bool pushed) {
  RECT arrow = rect;
  if (flags & kShowSample) {
    Fill(dc, rect, ::GetSysColor(COLOR_BTNFACE));
    const int scroll = ::GetSystemMetrics(SM_CXHSCROLL);
    if (id != kNoItem) {
      RECT content = rect;
      ::InflateRect(&content, -3, -3);
      content.right = rect.right - scroll;
      DrawItemContent(dc, content, id, data, ODA_DRAWENTIRE, itemState, true);
    }
    arrow.left = rect.right - scroll;
  }
  if (flags & kFlat) {
    Fill(dc, arrow, ::GetSysColor(COLOR_WINDOW));
    DownTriangle(dc, arrow, 7, 4, RGB(0, 0, 0));
    Outline(dc, rect, RGB(0, 0, 0));
  } else {
    UINT state = DFCS_SCROLLCOMBOBOX;
    if (itemState & (ODS_DISABLED | ODS_GRAYED)) state |= DFCS_INACTIVE;
    if (pushed) state |= DFCS_PUSHED;
    if (flags & kShowSample) state |= DFCS_FLAT;
    ::DrawFrameControl(dc, &arrow, DFC_SCROLL, state);
  }
  if (flags & kShowSample) {
    RECT border = rect;
    UINT edge = pushed ? EDGE_SUNKEN : EDGE_RAISED;
    ::DrawEdge(dc, &border, edge, BF_RECT | ((flags & kFlat) ? BF_FLAT : 0));
  }
}

void PopupMenu::DrawMenuItem(HDC dc, const RECT &rect, uint id, ULONG_PTR data, UINT action,
                             UINT state) {
  const bool inverted = IsInverted();
  RECT r = rect;
  if (inverted) Fill(dc, r, RGB(0, 0, 0));
  const int checkWidth = ::GetSystemMetrics(SM_CXMENUCHECK),
            checkHeight = ::GetSystemMetrics(SM_CYMENUCHECK);
  if (state & ODS_CHECKED) {
    RECT check{r.left, r.top + (r.bottom - r.top - checkHeight) / 2, r.left + checkWidth, 0};
    check.bottom = check.top + checkHeight;
    Fill(dc, check, inverted ? RGB(0, 0, 0) : RGB(255, 255, 255));
    Outline(dc, check, inverted ? RGB(255, 255, 255) : RGB(0, 0, 0));
    ::SetBkColor(dc, inverted ? RGB(0, 0, 0) : ::GetSysColor(COLOR_MENU));
    ::SetTextColor(dc, inverted ? RGB(255, 255, 255) : RGB(0, 0, 0));
    ::DrawFrameControl(dc, &check, DFC_MENU, DFCS_MENUCHECK);
  }
  r.left += checkWidth;
  ::InflateRect(&r, -1, -1);
  if (state & ODS_SELECTED) {
    UINT look = DFCS_BUTTONPUSH;
    if (state & ODS_GRAYED) look |= DFCS_INACTIVE;
    ::DrawFrameControl(dc, &r, DFC_BUTTON, look);
  } else {
    Fill(dc, r, inverted ? RGB(0, 0, 0) : ::GetSysColor(COLOR_MENU));
  }
  ::InflateRect(&r, -2, -2);
  DrawItemContent(dc, r, id, data, action, state, false);
}

void PopupMenu::DrawItemContent(HDC dc, const RECT &rect, uint id, ULONG_PTR, UINT, UINT, bool) {
  if ((flags & (kExclusive | kTextItems)) != (kExclusive | kTextItems)) return;
  const std::u16string text = ItemText(id, 512);
  RECT r = rect;
  ::SetBkMode(dc, TRANSPARENT);
  ::DrawTextW(dc, text.c_str(), int(text.size()), &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

void PopupMenu::MeasureItem(HDC, const MEASUREITEMSTRUCT &, SIZE &size) { size = {100, 20}; }

void PopupMenu::EvMeasureItem(uint ctrlId, MEASUREITEMSTRUCT &m) {
  if (m.CtlType != ODT_MENU) {
    owl::TButton::EvMeasureItem(ctrlId, m);
    return;
  }
  HDC dc = ::GetDC(GetHandle());
  SIZE size{};
  MeasureItem(dc, m, size);
  ::ReleaseDC(GetHandle(), dc);
  m.itemWidth = UINT(size.cx);
  m.itemHeight = UINT(size.cy);
}

// ---- GridPopupMenu

GridPopupMenu::GridPopupMenu(owl::TWindow *parent, int id, int rows, int columns, int firstId,
                             owl::TWindow *target, int flags)
    : PopupMenu(parent, id, 0, 0, 0, 0, target, flags),
      rows(rows),
      columns(columns),
      firstId(firstId) {}

ULONG_PTR GridPopupMenu::MakeItemData(int column, int row) const {
  return ULONG_PTR(column) + ULONG_PTR(row) * 256;
}
int GridPopupMenu::ColumnOf(ULONG_PTR data) const { return int(data & 0xFF); }
int GridPopupMenu::RowOf(ULONG_PTR data) const { return int((data >> 8) & 0xFFFF); }
uint GridPopupMenu::MakeCommandId(int column, int row) const {
  return uint(firstId + row * 256 + column) & 0xFFFF;
}
int GridPopupMenu::ColumnOfCommand(uint id) const { return int((id - uint(firstId)) & 0xFF); }
int GridPopupMenu::RowOfCommand(uint id) const { return int(((id - uint(firstId)) & 0xFFFF) >> 8); }

COLORREF GridPopupMenu::CellColour(int column) {
  static constexpr COLORREF table[] = {
      RGB(0, 0, 0),     RGB(128, 0, 0),   RGB(0, 128, 0),  RGB(128, 128, 0), RGB(0, 0, 128),
      RGB(128, 0, 128), RGB(0, 128, 128), RGB(255, 0, 0),  RGB(0, 255, 0),   RGB(255, 255, 0),
      RGB(0, 0, 255),   RGB(255, 0, 255), RGB(0, 255, 255)};
  if (column < 0 || column >= int(std::size(table))) return RGB(0, 0, 0);
  return table[column];
}

void GridPopupMenu::DrawCell(HDC dc, const RECT &rect, int column, int row) {
  HPEN pen = ::CreatePen(PS_SOLID, row, CellColour(column));
  HGDIOBJ old = ::SelectObject(dc, pen);
  const int y = (rect.top + rect.bottom) / 2;
  ::MoveToEx(dc, rect.left + 2, y, nullptr);
  ::LineTo(dc, rect.right - 2, y);
  ::SelectObject(dc, old);
  ::DeleteObject(pen);
}

void GridPopupMenu::MeasureCell(int, int, SIZE &size) { size = {50, 20}; }

void GridPopupMenu::DrawItemContent(HDC dc, const RECT &rect, uint, ULONG_PTR data, UINT, UINT,
                                    bool) {
  DrawCell(dc, rect, ColumnOf(data), RowOf(data));
}

void GridPopupMenu::MeasureItem(HDC, const MEASUREITEMSTRUCT &item, SIZE &size) {
  MeasureCell(ColumnOf(item.itemData), RowOf(item.itemData), size);
  size.cx += ::GetSystemMetrics(SM_CXMENUCHECK);
}

void GridPopupMenu::AppendGridItems() {
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      UINT itemFlags = MF_OWNERDRAW;
      if (r > 0 && c == 0) itemFlags |= MF_MENUBARBREAK;
      ::AppendMenuW(ExclusivePopupMenu::GetHandle(), itemFlags, MakeCommandId(c, r),
                    reinterpret_cast<LPCWSTR>(MakeItemData(c, r)));
    }
}

// ---- LineStyleSelectionMenu

LineStyleSelectionMenu::LineStyleSelectionMenu(owl::TWindow *parent, int id, int firstId,
                                               COLORREF lineColour, owl::TWindow *target, int flags)
    : GridPopupMenu(parent, id, 2, 6, firstId, target, flags),
      baseColour(lineColour),
      currentColour(lineColour) {}

int LineStyleSelectionMenu::WidthOf(int column) {
  static constexpr int widths[] = {1, 2, 3, 4, 6, 8};
  if (column < 0) return widths[0];
  if (column >= int(std::size(widths))) return widths[std::size(widths) - 1];
  return widths[column];
}

void LineStyleSelectionMenu::DrawItemContent(HDC dc, const RECT &rect, uint id, ULONG_PTR data,
                                             UINT action, UINT state, bool onFace) {
  if (!onFace) currentColour = baseColour;
  GridPopupMenu::DrawItemContent(dc, rect, id, data, action, state, onFace);
}

void LineStyleSelectionMenu::DrawCell(HDC dc, const RECT &rect, int column, int row) {
  const int width = WidthOf(column);
  LOGBRUSH brush{BS_SOLID, currentColour, 0};
  HPEN pen =
      ::ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_SQUARE, DWORD(width), &brush, 0, nullptr);
  HGDIOBJ old = ::SelectObject(dc, pen);
  const int y = (rect.top + rect.bottom) / 2;
  if (row != 0) {
    ::MoveToEx(dc, rect.left + width / 2 + 5, y, nullptr);
    ::LineTo(dc, rect.right - width / 2 - 5, y);
  } else {
    for (int x = rect.left + 5; x < rect.right - 5; x += width + 2) {
      ::MoveToEx(dc, x, y, nullptr);
      ::LineTo(dc, x + 1, y);
    }
  }
  ::SelectObject(dc, old);
  ::DeleteObject(pen);
}

// ---- ColourMenuBase

void ColourMenuBase::SelectColour(COLORREF colour, ExclusivePopupMenu &menu) {
  HMENU m = menu.GetHandle();
  const int count = ::GetMenuItemCount(m);
  if (count <= 0) return;
  auto colourAt = [&](int position) -> const COLORREF * {
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_DATA;
    if (!::GetMenuItemInfoW(m, UINT(position), TRUE, &info)) return nullptr;
    return reinterpret_cast<const COLORREF *>(info.dwItemData);
  };
  for (int i = 0; i < count; ++i)
    if (const COLORREF *c = colourAt(i); c && *c == colour) {
      menu.SelectItem(::GetMenuItemID(m, i));
      return;
    }
  if (missingMode == kUseCustomItem) {
    customColour = colour;
    if (customPosition < 0) {
      const UINT id = ::GetMenuItemID(m, count - 1) + 1;
      ::AppendMenuW(m, MF_OWNERDRAW, id, reinterpret_cast<LPCWSTR>(&customColour));
      customPosition = count;
    }
    menu.SelectItem(::GetMenuItemID(m, customPosition));
  } else if (missingMode == kNearestItem) {
    int best = -1, bestDistance = INT_MAX;
    for (int i = 0; i < count; ++i) {
      const COLORREF *c = colourAt(i);
      if (!c) continue;
      const int d = std::abs(int(GetRValue(*c)) - int(GetRValue(colour))) +
                    std::abs(int(GetGValue(*c)) - int(GetGValue(colour))) +
                    std::abs(int(GetBValue(*c)) - int(GetBValue(colour)));
      if (d < bestDistance) best = i, bestDistance = d;
    }
    if (best >= 0) menu.SelectItem(::GetMenuItemID(m, best));
  }
}

uint ColourMenuBase::GetSelectedColour(COLORREF &colour) {
  ExclusivePopupMenu &menu = ColourItems();
  if (menu.current == ExclusivePopupMenu::kNoItem) return 0;
  const auto *c = reinterpret_cast<const COLORREF *>(menu.ItemData(menu.current));
  if (!c) return ~0u;
  colour = *c;
  return menu.current;
}

void ColourMenuBase::DrawSwatch(HDC dc, const RECT &rect, ULONG_PTR data, UINT state) {
  RECT r = rect;
  ::InflateRect(&r, -1, -2);
  ::OffsetRect(&r, 1, 0);
  const auto *c = reinterpret_cast<const COLORREF *>(data);
  const bool disabled = (state & (ODS_DISABLED | ODS_GRAYED)) != 0;
  Fill(dc, r, disabled || !c ? RGB(255, 255, 255) : *c);
}

// ---- PopupMenuWithTooltip

PopupMenuWithTooltip::PopupMenuWithTooltip(owl::TWindow *parent, int width, int height,
                                           int menuResource, int flags)
    : PopupMenu(parent, kControlId, width, height, nullptr, flags,
                LoadMenuOf(parent, menuResource)) {
  Attr.Style &= ~WS_TABSTOP;
  if (HMENU first = holder.GetHandle() ? ::GetSubMenu(holder.GetHandle(), 0) : nullptr)
    UseMenu(first);
}

PopupMenuWithTooltip::PopupMenuWithTooltip(owl::TWindow *parent, int resourceId)
    : PopupMenu(parent, resourceId) {
  Attr.Style &= ~WS_TABSTOP;
}

PopupMenuWithTooltip::~PopupMenuWithTooltip() {
  CloseTheme();
  toolTip.reset();
  toolTipText.clear();
}

void PopupMenuWithTooltip::CloseTheme() {
  if (theme) ZELLinkingUtils::UxThemeDLL::CloseThemeData(theme);
  theme = nullptr;
}

void PopupMenuWithTooltip::SetupWindow() {
  // Out of the tab order, a dialog's button taken over as well.
  ::SetWindowLongW(GetHandle(), GWL_STYLE, ::GetWindowLongW(GetHandle(), GWL_STYLE) & ~WS_TABSTOP);
  if (ZEL::VisualStylesVersion())
    theme = ZELLinkingUtils::UxThemeDLL::OpenThemeData(GetHandle(), ZELControls::ButtonThemeClass);
  PopupMenu::SetupWindow();
  toolTip = std::make_unique<ZEL::ToolTip>();
  toolTip->Create();
  if (!toolTipText.empty()) SetToolTipText(toolTipText);
}

void PopupMenuWithTooltip::SetToolTipText(const std::u16string &text) {
  toolTipText = text;
  if (!toolTip || !toolTip->GetHandle() || !GetHandle()) return;
  TTTOOLINFOW info{};
  info.cbSize = sizeof info;
  info.uFlags = TTF_IDISHWND;
  info.hwnd = GetHandle();
  info.uId = reinterpret_cast<UINT_PTR>(GetHandle());
  toolTip->SendMessage(TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&info));
  std::u16string copy = toolTipText;
  info.lpszText = copy.data();
  toolTip->SendMessage(TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
}

bool PopupMenuWithTooltip::PreProcessMsg(MSG &msg) {
  if (toolTip && toolTip->GetHandle() && ::IsWindow(toolTip->GetHandle()) &&
      msg.hwnd == GetHandle() && msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSEFIRST + 14)
    toolTip->SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
  return PopupMenu::PreProcessMsg(msg);
}

void PopupMenuWithTooltip::SetItemToolTip(uint id, const std::u16string &text) {
  if (text.empty())
    itemTips.erase(id);
  else
    itemTips[id] = text;
}

void PopupMenuWithTooltip::HideItemTip() {
  if (!tipItem) return;
  tipItem = 0;
  if (!toolTip || !toolTip->GetHandle()) return;
  TTTOOLINFOW info{};
  info.cbSize = sizeof info;
  info.hwnd = GetHandle();
  info.uId = kItemTipTool;
  toolTip->SendMessage(TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&info));
}

void PopupMenuWithTooltip::EvMenuSelect(uint item, uint menuFlags, HMENU menu) {
  const auto tip = itemTips.find(item);
  const bool closing = menuFlags == 0xFFFF && !menu;
  RECT r{};
  bool placed = false;
  if (!closing && !(menuFlags & MF_POPUP) && tip != itemTips.end() && toolTip &&
      toolTip->GetHandle() && GetHandle())
    for (int i = 0, n = ::GetMenuItemCount(menu); i < n && !placed; ++i)
      if (::GetMenuItemID(menu, i) == item) placed = ::GetMenuItemRect(nullptr, menu, UINT(i), &r);
  if (!placed || tipItem != item) HideItemTip();
  if (placed && tipItem != item) ShowItemTip(item, tip->second, r);
  PopupMenu::EvMenuSelect(item, menuFlags, menu);
}

void PopupMenuWithTooltip::ShowItemTip(uint item, const std::u16string &tipText, const RECT &r) {
  TTTOOLINFOW info{};
  info.cbSize = sizeof info;
  info.hwnd = GetHandle();
  info.uId = kItemTipTool;
  toolTip->SendMessage(TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&info));
  std::u16string text = tipText;
  info.uFlags = TTF_TRACK | TTF_ABSOLUTE;
  info.lpszText = text.data();
  toolTip->SendMessage(TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
  // Beside the item, level with its top.
  toolTip->SendMessage(TTM_TRACKPOSITION, 0, MAKELPARAM(r.right + 2, r.top));
  toolTip->SendMessage(TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&info));
  tipItem = item;
}

void PopupMenuWithTooltip::EvMouseMove(uint, const owl::TPoint &) {
  if (hot) return;
  ZELControls::TrackMouseLeave(GetHandle());
  hot = true;
  Invalidate(false);
}

void PopupMenuWithTooltip::EvMouseLeave() {
  hot = false;
  Invalidate(false);
}

void PopupMenuWithTooltip::EvThemeChanged() {
  CloseTheme();
  if (ZEL::VisualStylesVersion() && ZELLinkingUtils::UxThemeDLL::IsAppThemed() &&
      ZELLinkingUtils::UxThemeDLL::IsThemeActive())
    theme = ZELLinkingUtils::UxThemeDLL::OpenThemeData(GetHandle(), ZELControls::ButtonThemeClass);
}

int PopupMenuWithTooltip::StateOf(UINT itemState, bool pushed) const {
  if (itemState & ODS_DISABLED) return kDisabled;
  if (pushed) return kPressed;
  if (hot) return kHot;
  if ((itemState & ODS_FOCUS) && (Attr.Style & WS_TABSTOP)) return kDefaulted;
  return kNormal;
}

COLORREF PopupMenuWithTooltip::FlatPen(int state) {
  using ZELControls::InterfacePalette;
  switch (state) {
    case kHot:
      return InterfacePalette[2];
    case kPressed:
      return InterfacePalette[4];
    case kDisabled:
      return InterfacePalette[6];
    default:
      return InterfacePalette[0];
  }
}

COLORREF PopupMenuWithTooltip::FlatBrush(int state) {
  using ZELControls::InterfacePalette;
  switch (state) {
    case kHot:
      return InterfacePalette[3];
    case kPressed:
      return InterfacePalette[5];
    default:
      return InterfacePalette[1];
  }
}

void PopupMenuWithTooltip::DrawArrow(HDC dc, const RECT &rect, bool disabled) {
  RECT area = rect;
  if (flags & kShowSample) area.left = rect.right - ::GetSystemMetrics(SM_CXHSCROLL);
  const ULONGLONG dpi = GetHandle() ? GetMonitorDpi(GetHandle()) : 0;
  const int dpiX = DpiX(dpi) > 0 ? DpiX(dpi) : 96, dpiY = DpiY(dpi) > 0 ? DpiY(dpi) : 96;
  const int width = 8 * dpiX / 96, height = 4 * dpiY / 96;
  const int areaWidth = area.right - area.left, areaHeight = area.bottom - area.top;
  const int left = area.left + int(std::lround((areaWidth - width) / 2.0)) - (areaWidth % 2 != 0);
  const int top = area.top + int(std::lround((areaHeight - height) / 2.0));
  TriangleRows(dc, area, left, top, width, height,
               disabled ? ZELControls::InterfacePalette[7] : RGB(0, 0, 0));
}

void PopupMenuWithTooltip::DrawButtonFace(HDC dc, const RECT &rect, uint id, ULONG_PTR data,
                                          UINT itemState, bool pushed) {
  if (!theme && !(flags & kFlat)) {
    PopupMenu::DrawButtonFace(dc, rect, id, data, itemState, pushed);
    return;
  }
  const int state = StateOf(itemState, pushed);
  const bool disabled = state == kDisabled;
  if (flags & kFlat) {
    Fill(dc, rect, FlatBrush(state));
    DrawArrow(dc, rect, disabled);
    Outline(dc, rect, FlatPen(state));
  } else {
    if (FAILED(ZELLinkingUtils::UxThemeDLL::DrawThemeParentBackground(GetHandle(), dc, &rect)) &&
        transparentBackground)
      ZELControls::PaintParentBackground(GetHandle(), dc);
    ZELLinkingUtils::UxThemeDLL::DrawThemeBackground(theme, dc, 1, state, &rect);
    DrawArrow(dc, rect, disabled);
    if ((itemState & ODS_FOCUS) && (Attr.Style & WS_TABSTOP)) {
      RECT focus = rect;
      ::InflateRect(&focus, -3, -3);
      ::DrawFocusRect(dc, &focus);
    }
  }
  if ((flags & kShowSample) && id != kNoItem) {
    RECT content = rect;
    ::InflateRect(&content, -3, -3);
    content.right = rect.right - ::GetSystemMetrics(SM_CXHSCROLL);
    DrawItemContent(dc, content, id, data, ODA_DRAWENTIRE, itemState, true);
  }
}

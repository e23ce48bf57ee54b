/*
 * Implements the framework's scroll bar, gauge, up-down, tab, tooltip, list view and glyph button
 * classes. Apart from the gauge and the glyph button, which paint themselves, the classes keep
 * little state and turn calls into messages to the Windows control, with item data passed by
 * address in local structures. Those messages need a created window; the gauge, up-down and glyph
 * button also accept some settings earlier and keep them in fields.
 */
#include "platform/owl/commctrl.h"

#include <algorithm>

#include "platform/owl/ctlconst.h"
#include "platform/owl/dc.h"
#include "platform/owl/module.h"

namespace owl {

namespace {

// Item structures of the common controls, in their Windows layouts.
struct TabItem {
  // The control reads these structures through a raw pointer, so field order and types must stay
  // as they are, unused fields included. mask tells it which fields are valid.
  UINT mask;
  DWORD dwState;
  DWORD dwStateMask;
  LPWSTR pszText;
  int cchTextMax;
  int iImage;
  LPARAM lParam;
};
constexpr UINT kTcifText = 0x1, kTcifParam = 0x8;

struct ListItem {
  UINT mask;
  int iItem;
  int iSubItem;
  UINT state;
  UINT stateMask;
  LPWSTR pszText;
  int cchTextMax;
  int iImage;
  LPARAM lParam;
  int iIndent;
  int iGroupId;
  UINT cColumns;
  UINT *puColumns;
  int *piColFmt;
  int iGroup;
};
constexpr UINT kLvifText = 0x1, kLvifParam = 0x4, kLvifState = 0x8;
constexpr UINT kLvisSelected = 0x2, kLvisFocused = 0x1;
constexpr UINT kLvniSelected = 0x2;

struct ListColumn {
  UINT mask;
  int fmt;
  int cx;
  LPWSTR pszText;
  int cchTextMax;
  int iSubItem;
  int iImage;
  int iOrder;
  int cxMin;
  int cxDefault;
  int cxIdeal;
};
constexpr UINT kLvcfFmt = 0x1, kLvcfWidth = 0x2, kLvcfText = 0x4, kLvcfSubItem = 0x8;

struct ToolInfo {
  UINT cbSize;
  UINT uFlags;
  HWND hwnd;
  UINT_PTR uId;
  RECT rect;
  HINSTANCE hinst;
  LPWSTR lpszText;
  LPARAM lParam;
  void *lpReserved;
};
constexpr UINT kTtfIdIsHwnd = 0x1, kTtfSubclass = 0x10;
constexpr DWORD kTtsAlwaysTip = 0x1, kTtsNoPrefix = 0x2;

}  // namespace

TCommCtrl *TCommCtrl::Dll() {
  static TCommCtrl dll;
  return &dll;
}

// ---- Scroll bars ----

TScrollBar::TScrollBar(TWindow *parent, int id, int x, int y, int w, int h, bool isHScrollBar,
                       TModule *module)
    : TControl(parent, id, nullptr, x, y, w, h, module) {
  Attr.Style = (Attr.Style & ~WS_TABSTOP) | (isHScrollBar ? ctl::SbsHorz : ctl::SbsVert);
  EnableTransfer();
}

TScrollBar::TScrollBar(TWindow *parent, int resourceId, TModule *module)
    : TControl(parent, resourceId, module) {
  EnableTransfer();
}

// A bar whose range reads 0 to 0 gets 0 to 100; a range that was already set is kept. The base
// call comes first because the range is asked from the window itself.
void TScrollBar::SetupWindow() {
  TControl::SetupWindow();
  int lo = 0, hi = 0;
  GetRange(lo, hi);
  if (lo == 0 && hi == 0) SetRange(0, 100);
}

int TScrollBar::GetPosition() const { return static_cast<int>(SendMessage(ctl::SbmGetPos)); }

void TScrollBar::SetPosition(int thumbPos) {
  int lo = 0, hi = 0;
  GetRange(lo, hi);
  // std::clamp needs ordered bounds, so a reversed range is sorted first. With 0 to 100, a request
  // for 130 becomes 100.
  thumbPos = std::clamp(thumbPos, std::min(lo, hi), std::max(lo, hi));
  if (thumbPos != GetPosition()) SendMessage(ctl::SbmSetPos, static_cast<WPARAM>(thumbPos), TRUE);
}

void TScrollBar::GetRange(int &min, int &max) const {
  INT lo = 0, hi = 0;
  SendMessage(ctl::SbmGetRange, reinterpret_cast<WPARAM>(&lo), reinterpret_cast<LPARAM>(&hi));
  min = lo;
  max = hi;
}

void TScrollBar::SetRange(int min, int max) {
  SendMessage(ctl::SbmSetRangeRedraw, static_cast<WPARAM>(min), max);
}

// Returns the distance really moved: at 95 in a range of 0 to 100, a delta of 10 gives 5.
int TScrollBar::DeltaPos(int delta) {
  int before = GetPosition();
  SetPosition(before + delta);
  return GetPosition() - before;
}

void TScrollBar::SBTop() {
  int lo = 0, hi = 0;
  GetRange(lo, hi);
  SetPosition(lo);
}

void TScrollBar::SBBottom() {
  int lo = 0, hi = 0;
  GetRange(lo, hi);
  SetPosition(hi);
}

void TScrollBar::HandleScroll(uint code, int thumbPos) {
  switch (code) {
    case 0:
      SBLineUp();
      break;
    case 1:
      SBLineDown();
      break;
    case 2:
      SBPageUp();
      break;
    case 3:
      SBPageDown();
      break;
    case 4:
      SBThumbPosition(thumbPos);
      break;
    case 5:
      SBThumbTrack(thumbPos);
      break;
    case 6:
      SBTop();
      break;
    case 7:
      SBBottom();
      break;
    case 8:
      SBEndScroll();
      break;
    default:
      break;
  }
}

// Copies range and position to or from a TScrollBarData. The size is returned for every direction,
// so a caller can ask for it with a null buffer.
uint TScrollBar::Transfer(void *buffer, TTransferDirection direction) {
  auto *data = static_cast<TScrollBarData *>(buffer);
  if (data && direction == tdGetData) {
    GetRange(data->LowValue, data->HighValue);
    data->Position = GetPosition();
  } else if (data && direction == tdSetData) {
    // The range goes first because SetPosition clamps to the current one: going from 0-100 to
    // 0-500 with position 300 would otherwise stop at 100.
    SetRange(data->LowValue, data->HighValue);
    SetPosition(data->Position);
  }
  return sizeof(TScrollBarData);
}

// ---- Gauges ----

TGauge::TGauge(TWindow *parent, LPCWSTR title, int id, int x, int y, int w, int h,
               bool isHorizontal, int margin, TModule *module)
    : TControl(parent, id, title, x, y, w, h, module), Margin(margin), IsHorizontal(isHorizontal) {
  Attr.Style &= ~WS_TABSTOP;
  ClearFlag(wfPredefinedClass);
  DisableTransfer();
}

TGauge::TGauge(TWindow *parent, int resourceId, TModule *module)
    : TControl(parent, resourceId, module), Margin(1), IsHorizontal(true) {
  DisableTransfer();
}

// Takes the bounds in either order, so (100, 0) is stored as 0 to 100, and SetValue then pulls
// Value into them. SetValue relies on Min not exceeding Max.
void TGauge::SetRange(int min, int max) {
  Min = std::min(min, max);
  Max = std::max(min, max);
  SetValue(Value);
}

void TGauge::SetValue(int value) {
  value = std::clamp(value, Min, Max);
  if (value == Value) return;
  Value = value;
  if (Handle) Invalidate(false);
}

// A spacing of 0 gives a solid bar. Otherwise it is the distance between block starts, and
// thickPercent the part of it that is filled.
void TGauge::SetLed(int spacing, int thickPercent) {
  LedSpacing = std::max(0, spacing);
  LedThick = std::clamp(thickPercent, 1, 100);
  if (Handle) Invalidate();
}

void TGauge::Paint(TDC &dc, bool, TRect &) {
  TRect client = GetClientRect();
  dc.FillRect(client, TBrush(TColor::Sys3dFace));
  TRect inner = client.InflatedBy(-Margin, -Margin);
  if (inner.IsEmpty() || Max <= Min) return;
  int span = IsHorizontal ? inner.Width() : inner.Height();
  // The product is made in 64 bits so a wide span times a large value cannot overflow. A span of
  // 200 with value 20 in 0 to 50 fills 80 pixels.
  int filled = static_cast<int>(static_cast<long long>(span) * (Value - Min) / (Max - Min));
  TBrush bar(BarColor);
  if (!LedSpacing) {
    TRect r = inner;
    if (IsHorizontal)
      r.right = r.left + filled;
    else
      r.top = r.bottom - filled;
    dc.FillRect(r, bar);
  } else {
    // Spacing 10 at 75 percent gives blocks of 7 pixels. With 80 filled they start at 0, 10 and so
    // on to 70; one at 80 would end past the filled part and is left out.
    int thick = std::max(1, LedSpacing * LedThick / 100);
    for (int at = 0; at + thick <= filled; at += LedSpacing) {
      TRect r = inner;
      if (IsHorizontal) {
        r.left = inner.left + at;
        r.right = r.left + thick;
      } else {
        r.bottom = inner.bottom - at;
        r.top = r.bottom - thick;
      }
      dc.FillRect(r, bar);
    }
  }
  if (!Title.empty() && IsHorizontal) {
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(TColor::SysWindowText);
    dc.DrawText(Title, client, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
}

// ---- Up-down ----

TUpDown::TUpDown(TWindow *parent, int id, int x, int y, int w, int h, TWindow *buddy,
                 TModule *module)
    : TControl(parent, id, nullptr, x, y, w, h, module), Buddy(buddy) {
  DisableTransfer();
}

TUpDown::TUpDown(TWindow *parent, int resourceId, TWindow *buddy, TModule *module)
    : TControl(parent, resourceId, module), Buddy(buddy) {
  DisableTransfer();
}

// Hands the control what was stored before it existed. The range goes before the position, which
// the control keeps within its range. The buddy is attached only if its window is already created,
// so it has to come earlier than this control.
void TUpDown::SetupWindow() {
  TControl::SetupWindow();
  if (Buddy && Buddy->GetHandle()) SetBuddy(Buddy->GetHandle());
  SendMessage(ctl::UdmSetRange32, static_cast<WPARAM>(Lower), Upper);
  SendMessage(ctl::UdmSetPos32, 0, Pos);
}

void TUpDown::SetRange(int lower, int upper) {
  Lower = lower;
  Upper = upper;
  if (Handle) SendMessage(ctl::UdmSetRange32, static_cast<WPARAM>(lower), upper);
}

void TUpDown::GetRange(int &lower, int &upper) const {
  if (!Handle) {
    lower = Lower;
    upper = Upper;
    return;
  }
  INT lo = 0, hi = 0;
  SendMessage(ctl::UdmGetRange32, reinterpret_cast<WPARAM>(&lo), reinterpret_cast<LPARAM>(&hi));
  lower = lo;
  upper = hi;
}

// Pos keeps the requested value, while GetPos reads the live one, since the user can move the
// control without Pos changing. The return value is the position before the call.
int TUpDown::SetPos(int pos) {
  int old = GetPos();
  Pos = pos;
  if (Handle) SendMessage(ctl::UdmSetPos32, 0, pos);
  return old;
}

int TUpDown::GetPos() const {
  return Handle ? static_cast<int>(SendMessage(ctl::UdmGetPos32)) : Pos;
}

HWND TUpDown::SetBuddy(HWND buddy) {
  return reinterpret_cast<HWND>(SendMessage(ctl::UdmSetBuddy, reinterpret_cast<WPARAM>(buddy)));
}

HWND TUpDown::GetBuddy() const { return reinterpret_cast<HWND>(SendMessage(ctl::UdmGetBuddy)); }

// ---- Tabs ----

TTabControl::TTabControl(TWindow *parent, int id, int x, int y, int w, int h, TModule *module)
    : TControl(parent, id, nullptr, x, y, w, h, module) {
  DisableTransfer();
}

TTabControl::TTabControl(TWindow *parent, int resourceId, TModule *module)
    : TControl(parent, resourceId, module) {
  DisableTransfer();
}

int TTabControl::Add(LPCWSTR label, LPARAM param) { return Insert(label, GetCount(), param); }

// text is a writable copy because pszText is not const; it must live until SendMessage returns. A
// null label gives an empty one. The result is the new tab's index, or -1 on failure.
int TTabControl::Insert(LPCWSTR label, int index, LPARAM param) {
  tstring text = label ? label : u"";
  TabItem item{};
  item.mask = kTcifText | kTcifParam;
  item.pszText = text.data();
  item.lParam = param;
  return static_cast<int>(SendMessage(ctl::TcmInsertItemW, static_cast<WPARAM>(index),
                                      reinterpret_cast<LPARAM>(&item)));
}

bool TTabControl::Delete(int index) {
  return SendMessage(ctl::TcmDeleteItem, static_cast<WPARAM>(index)) != 0;
}

bool TTabControl::DeleteAll() { return SendMessage(ctl::TcmDeleteAllItems) != 0; }

int TTabControl::GetCount() const { return static_cast<int>(SendMessage(ctl::TcmGetItemCount)); }

int TTabControl::GetSel() const { return static_cast<int>(SendMessage(ctl::TcmGetCurSel)); }

int TTabControl::SetSel(int index) {
  return static_cast<int>(SendMessage(ctl::TcmSetCurSel, static_cast<WPARAM>(index)));
}

tstring TTabControl::GetItemText(int index) const {
  tchar buf[260] = {};
  TabItem item{};
  item.mask = kTcifText;
  item.pszText = buf;
  item.cchTextMax = 260;
  if (!SendMessage(ctl::TcmGetItemW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)))
    return tstring();
  // The control may point pszText at its own text instead of filling buf, so the pointer is read
  // back from item.
  return item.pszText ? tstring(item.pszText) : tstring();
}

LPARAM TTabControl::GetItemParam(int index) const {
  TabItem item{};
  item.mask = kTcifParam;
  SendMessage(ctl::TcmGetItemW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
  return item.lParam;
}

// ---- Tooltips ----

TTooltip::TTooltip(TWindow *parent, bool alwaysTip, TModule *module)
    : TControl(parent, 0, nullptr, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
               module) {
  // A tooltip is a popup window, so this replaces the style set by the base constructor rather
  // than adding to it.
  Attr.Style = WS_POPUP | kTtsNoPrefix | (alwaysTip ? kTtsAlwaysTip : 0);
  Attr.ExStyle = WS_EX_TOPMOST;
  DisableTransfer();
}

bool TTooltip::AddTool(HWND tool, LPCWSTR text) {
  ToolInfo ti{};
  ti.cbSize = sizeof ti;
  // kTtfIdIsHwnd makes uId a window handle, so the whole window is the tool; kTtfSubclass lets the
  // tooltip watch the mouse messages itself, with no relaying by the owner.
  ti.uFlags = kTtfIdIsHwnd | kTtfSubclass;
  // The tool is registered under its parent, or under itself when it has none. DeleteTool and
  // UpdateTipText find it by the same pair: this window as owner and the tool's handle as id.
  ti.hwnd = ::GetParent(tool) ? ::GetParent(tool) : tool;
  ti.uId = reinterpret_cast<UINT_PTR>(tool);
  tstring t = text ? text : u"";
  ti.lpszText = t.data();
  return SendMessage(ctl::TtmAddToolW, 0, reinterpret_cast<LPARAM>(&ti)) != 0;
}

// A tool that is a part of owner: area is in owner's client coordinates, and id must be unique
// within owner for later calls to find it.
bool TTooltip::AddTool(HWND owner, uint id, const TRect &area, LPCWSTR text) {
  ToolInfo ti{};
  ti.cbSize = sizeof ti;
  ti.uFlags = kTtfSubclass;
  ti.hwnd = owner;
  ti.uId = id;
  ti.rect = area;
  tstring t = text ? text : u"";
  ti.lpszText = t.data();
  return SendMessage(ctl::TtmAddToolW, 0, reinterpret_cast<LPARAM>(&ti)) != 0;
}

void TTooltip::DeleteTool(HWND owner, UINT_PTR id) {
  ToolInfo ti{};
  ti.cbSize = sizeof ti;
  ti.hwnd = owner;
  ti.uId = id;
  SendMessage(ctl::TtmDelToolW, 0, reinterpret_cast<LPARAM>(&ti));
}

void TTooltip::UpdateTipText(HWND owner, UINT_PTR id, LPCWSTR text) {
  ToolInfo ti{};
  ti.cbSize = sizeof ti;
  ti.hwnd = owner;
  ti.uId = id;
  tstring t = text ? text : u"";
  ti.lpszText = t.data();
  SendMessage(ctl::TtmUpdateTipTextW, 0, reinterpret_cast<LPARAM>(&ti));
}

int TTooltip::GetToolCount() const { return static_cast<int>(SendMessage(ctl::TtmGetToolCount)); }

void TTooltip::Activate(bool activate) { SendMessage(ctl::TtmActivate, activate); }

void TTooltip::SetMaxTipWidth(int width) { SendMessage(ctl::TtmSetMaxTipWidth, 0, width); }

void TTooltip::SetDelayTime(uint duration, int ms) {
  SendMessage(ctl::TtmSetDelayTime, duration, ms);
}

// ---- List views ----

TListViewCtrl::TListViewCtrl(TWindow *parent, int id, int x, int y, int w, int h, TModule *module)
    : TControl(parent, id, nullptr, x, y, w, h, module) {
  Attr.Style |= WS_BORDER;
  DisableTransfer();
}

TListViewCtrl::TListViewCtrl(TWindow *parent, int resourceId, TModule *module)
    : TControl(parent, resourceId, module) {
  DisableTransfer();
}

int TListViewCtrl::InsertColumn(int index, LPCWSTR text, int width, int format) {
  tstring t = text ? text : u"";
  ListColumn c{};
  c.mask = kLvcfFmt | kLvcfWidth | kLvcfText | kLvcfSubItem;
  c.fmt = format;
  c.cx = width;
  c.pszText = t.data();
  // Ties the column to the subitem of the same number, which SetItemText and GetItemText use to
  // reach its cells.
  c.iSubItem = index;
  return static_cast<int>(
      SendMessage(ctl::LvmInsertColumnW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&c)));
}

bool TListViewCtrl::DeleteColumn(int index) {
  return SendMessage(ctl::LvmDeleteColumn, static_cast<WPARAM>(index)) != 0;
}

// Adds the item's first cell; the others are filled with SetItemText. param comes back from
// GetItemData. The result is the index given by the control, which can differ from the one asked
// for in a sorted list.
int TListViewCtrl::InsertItem(int index, LPCWSTR text, LPARAM param) {
  tstring t = text ? text : u"";
  ListItem item{};
  item.mask = kLvifText | kLvifParam;
  item.iItem = index;
  item.pszText = t.data();
  item.lParam = param;
  return static_cast<int>(SendMessage(ctl::LvmInsertItemW, 0, reinterpret_cast<LPARAM>(&item)));
}

bool TListViewCtrl::SetItemText(int index, int subItem, LPCWSTR text) {
  tstring t = text ? text : u"";
  ListItem item{};
  item.iSubItem = subItem;
  item.pszText = t.data();
  return SendMessage(ctl::LvmSetItemTextW, static_cast<WPARAM>(index),
                     reinterpret_cast<LPARAM>(&item)) != 0;
}

tstring TListViewCtrl::GetItemText(int index, int subItem) const {
  tchar buf[1024] = {};
  ListItem item{};
  item.iSubItem = subItem;
  item.pszText = buf;
  item.cchTextMax = 1024;
  TResult n = SendMessage(ctl::LvmGetItemTextW, static_cast<WPARAM>(index),
                          reinterpret_cast<LPARAM>(&item));
  // n is the number of characters copied. Clamping keeps the length within buf whatever comes
  // back, and a negative result gives an empty string.
  return tstring(buf, static_cast<size_t>(std::clamp<TResult>(n, 0, 1023)));
}

LPARAM TListViewCtrl::GetItemData(int index) const {
  ListItem item{};
  item.mask = kLvifParam;
  item.iItem = index;
  SendMessage(ctl::LvmGetItemW, 0, reinterpret_cast<LPARAM>(&item));
  return item.lParam;
}

bool TListViewCtrl::DeleteItem(int index) {
  return SendMessage(ctl::LvmDeleteItem, static_cast<WPARAM>(index)) != 0;
}

bool TListViewCtrl::DeleteAllItems() { return SendMessage(ctl::LvmDeleteAllItems) != 0; }

int TListViewCtrl::GetItemCount() const {
  return static_cast<int>(SendMessage(ctl::LvmGetItemCount));
}

// The search begins after start, so -1 includes item 0, and -1 comes back when nothing fits. To
// walk a multiple selection, pass each result as the next start.
int TListViewCtrl::GetNextItem(int start, uint flags) const {
  return static_cast<int>(SendMessage(ctl::LvmGetNextItem, static_cast<WPARAM>(start), flags));
}

int TListViewCtrl::GetSelIndex() const { return GetNextItem(-1, kLvniSelected); }

bool TListViewCtrl::SetSel(int index, bool select) {
  ListItem item{};
  item.mask = kLvifState;
  // stateMask names the bits to change, state their new values: both selection and focus are set
  // or cleared, and other state bits are left alone.
  item.stateMask = kLvisSelected | kLvisFocused;
  item.state = select ? (kLvisSelected | kLvisFocused) : 0;
  return SendMessage(ctl::LvmSetItemState, static_cast<WPARAM>(index),
                     reinterpret_cast<LPARAM>(&item)) != 0;
}

bool TListViewCtrl::EnsureVisible(int index, bool partialOk) {
  return SendMessage(ctl::LvmEnsureVisible, static_cast<WPARAM>(index), partialOk) != 0;
}

// Only the bits in mask change; a mask of 0 means style replaces them all. Returns the earlier
// style.
DWORD TListViewCtrl::SetExtStyle(DWORD mask, DWORD style) {
  return static_cast<DWORD>(SendMessage(ctl::LvmSetExtendedListViewStyle, mask, style));
}

DWORD TListViewCtrl::GetExtStyle() const {
  return static_cast<DWORD>(SendMessage(ctl::LvmGetExtendedListViewStyle));
}

// ---- Glyph buttons ----

TGlyphButton::TGlyphButton(TWindow *parent, int id, LPCWSTR text, int x, int y, int w, int h,
                           TModule *module)
    : TButton(parent, id, text, x, y, w, h, false, module) {
  // The low four bits hold the button type, whose values cannot be combined, so they are cleared
  // before owner-draw goes in.
  Attr.Style = (Attr.Style & ~0xFu) | ctl::BsOwnerDraw;
}

TGlyphButton::TGlyphButton(TWindow *parent, int resourceId, TModule *module)
    : TButton(parent, resourceId, module) {}

TGlyphButton::~TGlyphButton() = default;

// Takes ownership: the bitmap is deleted when replaced or with the button, so one pointer must not
// be given for two types. Null removes the glyph.
void TGlyphButton::SetGlyph(TBitmap *bitmap, TGlyphType type) {
  Glyphs[type].reset(bitmap);
  if (Handle) Invalidate();
}

void TGlyphButton::SetGlyph(HBITMAP bitmap, TGlyphType type, TAutoDelete autoDelete) {
  SetGlyph(bitmap ? new TBitmap(bitmap, autoDelete) : nullptr, type);
}

void TGlyphButton::SetGlyph(TResId resId, TModule *module, TGlyphType type) {
  HINSTANCE inst = module ? module->GetHandle() : (Module ? Module->GetHandle() : nullptr);
  SetGlyph(new TBitmap(inst, resId), type);
}

// Places text and glyph inside face. Only the gtUp glyph is measured, so the others are drawn into
// a rectangle of its size, and without gtUp the text gets the whole face.
void TGlyphButton::LayoutTextGlyph(const TRect &face, TRect &textRect, TRect &glyphRect) {
  TBitmap *g = Glyphs[gtUp].get();
  TSize gs = g ? g->Size() : TSize();
  textRect = face;
  glyphRect = TRect();
  if (!g) return;
  bool vertical = LayoutStyle == lsV_SGST || LayoutStyle == lsV_GTGT;
  // With nothing to share the space, the glyph is centred and the empty textRect stops the text
  // from being drawn.
  if (Title.empty() || LayoutStyle == lsNone) {
    glyphRect = TRect(
        TPoint(face.left + (face.Width() - gs.cx) / 2, face.top + (face.Height() - gs.cy) / 2), gs);
    textRect = TRect();
    return;
  }
  if (vertical) {
    glyphRect = TRect(TPoint(face.left + (face.Width() - gs.cx) / 2, face.top + 2), gs);
    textRect.top = glyphRect.bottom + 2;
  } else {
    // In a face of 100 by 30 at the origin, a 16 by 16 glyph covers 4 to 20 across and 7 to 23
    // down, and text starts at 24.
    glyphRect = TRect(TPoint(face.left + 4, face.top + (face.Height() - gs.cy) / 2), gs);
    textRect.left = glyphRect.right + 4;
  }
}

void TGlyphButton::ODADrawEntire(const DRAWITEMSTRUCT &d) {
  TDC dc(d.hDC);
  TRect face(d.rcItem);
  bool pressed = (d.itemState & ODS_SELECTED) != 0;
  bool disabled = (d.itemState & ODS_DISABLED) != 0;
  dc.FillRect(face, TBrush(TColor::Sys3dFace));
  if (!(Flags & gbfFlat) || pressed)
    dc.DrawEdge(face, pressed ? 0x000A /* EDGE_SUNKEN */ : 0x0005 /* EDGE_RAISED */,
                0x000F /* BF_RECT */);
  TRect inner = face.InflatedBy(-2, -2);
  if (pressed) inner.Offset(1, 1);
  TRect textRect, glyphRect;
  LayoutTextGlyph(inner, textRect, glyphRect);
  // A disabled glyph goes before a pressed one, and a state without its own glyph falls back to
  // gtUp.
  TBitmap *g = disabled && Glyphs[gtDisabled]  ? Glyphs[gtDisabled].get()
               : pressed && Glyphs[gtSelected] ? Glyphs[gtSelected].get()
                                               : Glyphs[gtUp].get();
  if (g && !glyphRect.IsEmpty()) {
    TMemoryDC mem(dc);
    mem.SelectObject(*g);
    dc.BitBlt(glyphRect, mem, TPoint(0, 0));
  }
  if (!textRect.IsEmpty() && !Title.empty()) {
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(disabled ? TColor::SysGrayText : TColor::SysBtnText);
    dc.DrawText(Title, textRect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
  if (d.itemState & ODS_FOCUS) dc.DrawFocusRect(face.InflatedBy(-3, -3));
}

}  // namespace owl

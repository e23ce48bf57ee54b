/*
 * Puts C++ classes over the Windows controls: scroll bars, up-downs, tabs, tooltips and list views
 * turn their calls into messages, and the control itself holds the data. Constructors set styles
 * and fields, and SetupWindow then brings the new window into line with them, so calls that send
 * messages need an existing window. The up-down keeps its range and position in fields until then.
 * The gauge and the glyph button draw from their own fields: a setter stores the value and
 * invalidates, and a later paint reads it back.
 */
#include "platform/owl/controls/commctrl.h"

#include <algorithm>

#include "platform/controls/controls.h"
#include "platform/controls/stdctrl.h"
#include "platform/owl/controls/ctlconst.h"
#include "platform/owl/gdi/dc.h"
#include "platform/owl/app/module.h"
#include "platform/owl/menus/uihelper.h"
#include "platform/win/dialog.h"
#include "platform/win/paint.h"
#include "platform/win/window.h"

namespace owl {

DWORD TCommCtrl::GetCtrlVersion() const { return COMCTL32_VERSION; }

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

void TScrollBar::SetupWindow() {
  TControl::SetupWindow();
  int lo = 0, hi = 0;
  GetRange(lo, hi);
  // A range of 0 to 0 would pin every position to 0, as SetPosition clamps to it, so such a bar
  // gets 0 to 100. A range that is already there is kept.
  if (lo == 0 && hi == 0) SetRange(0, 100);
}

int TScrollBar::GetPosition() const { return static_cast<int>(SendMessage(ctl::SbmGetPos)); }

void TScrollBar::SetPosition(int thumbPos) {
  int lo = 0, hi = 0;
  GetRange(lo, hi);
  // SetRange passes its bounds on in the order given, so they are sorted here: std::clamp needs
  // the low one first. A position that is already current sends nothing and so causes no redraw.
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

// Returns the distance really moved, which the clamp in SetPosition can shorten: in a range of 0
// to 100, a step of 10 from 95 ends at 100 and returns 5.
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

// Spreads a scroll code over the SB methods. thumbPos counts only for codes 4 and 5, the others
// ignore it, and an unknown code does nothing.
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

uint TScrollBar::Transfer(void *buffer, TTransferDirection direction) {
  auto *data = static_cast<TScrollBarData *>(buffer);
  if (data && direction == tdGetData) {
    GetRange(data->LowValue, data->HighValue);
    data->Position = GetPosition();
  } else if (data && direction == tdSetData) {
    // The range must go first because SetPosition clamps to the current one: with 0 to 100 still
    // in place, a stored position of 300 would land on 100.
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

// Bounds given the wrong way round are swapped, since SetValue passes them to std::clamp; the
// current value is then pulled into the new range.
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

// A spacing of 0 gives a solid bar. thickPercent is the lit share of each spacing step, held to 1
// to 100 so that blocks never overlap.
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
  // The product is taken in 64 bits since pixels times value may pass an int, and the test above
  // rules out a zero divisor. With a span of 200, a range of 0 to 50 and a value of 20, filled is
  // 80.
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
    // A block is at least one pixel, as the division can give 0, and only blocks that fit whole
    // are drawn. With LedSpacing 10, LedThick 80 and filled 45, blocks of 8 pixels start at 0, 10,
    // 20 and 30; one at 40 would end at 48.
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
  // Beside its buddy, writing its position there, and stepped by the arrow keys.
  Attr.Style = WS_CHILD | WS_VISIBLE | UDS_ALIGNRIGHT | UDS_SETBUDDYINT | UDS_ARROWKEYS;
  DisableTransfer();
}

TUpDown::TUpDown(TWindow *parent, int resourceId, TWindow *buddy, TModule *module)
    : TControl(parent, resourceId, module), Buddy(buddy) {
  DisableTransfer();
}

void TUpDown::SetupWindow() {
  TControl::SetupWindow();
  // The buddy comes first so that the position sent last is written into it, and the range goes
  // before the position because the control holds a position to its range.
  if (Buddy && Buddy->GetHandle()) SetBuddy(Buddy->GetHandle());
  SendMessage(UDM_SETRANGE32, static_cast<WPARAM>(Lower), Upper);
  SendMessage(UDM_SETPOS32, 0, Pos);
}

void TUpDown::SetRange(int lower, int upper) {
  Lower = lower;
  Upper = upper;
  if (Handle) SendMessage(UDM_SETRANGE32, static_cast<WPARAM>(lower), upper);
}

void TUpDown::GetRange(int &lower, int &upper) const {
  if (!Handle) {
    lower = Lower;
    upper = Upper;
    return;
  }
  INT lo = 0, hi = 0;
  SendMessage(UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lo), reinterpret_cast<LPARAM>(&hi));
  lower = lo;
  upper = hi;
}

// Returns the previous position. Before the window exists the new one waits in Pos for SetupWindow
// to send; afterwards GetPos asks the control, as the user can move it without Pos being updated.
int TUpDown::SetPos(int pos) {
  int old = GetPos();
  Pos = pos;
  if (Handle) SendMessage(UDM_SETPOS32, 0, pos);
  return old;
}

int TUpDown::GetPos() const { return Handle ? static_cast<int>(SendMessage(UDM_GETPOS32)) : Pos; }

HWND TUpDown::SetBuddy(HWND buddy) {
  return reinterpret_cast<HWND>(SendMessage(UDM_SETBUDDY, reinterpret_cast<WPARAM>(buddy)));
}

HWND TUpDown::GetBuddy() const { return reinterpret_cast<HWND>(SendMessage(UDM_GETBUDDY)); }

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

int TTabControl::Insert(LPCWSTR label, int index, LPARAM param) {
  // pszText is a writable pointer, so the label goes through a local string, which lives until
  // SendMessage returns. A null label becomes an empty one.
  tstring text = label ? label : u"";
  TCITEMW item{};
  item.mask = TCIF_TEXT | TCIF_PARAM;
  item.pszText = text.data();
  item.lParam = param;
  return static_cast<int>(
      SendMessage(TCM_INSERTITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)));
}

bool TTabControl::Delete(int index) {
  return SendMessage(TCM_DELETEITEM, static_cast<WPARAM>(index)) != 0;
}

bool TTabControl::DeleteAll() { return SendMessage(TCM_DELETEALLITEMS) != 0; }

int TTabControl::GetCount() const { return static_cast<int>(SendMessage(TCM_GETITEMCOUNT)); }

int TTabControl::GetSel() const { return static_cast<int>(SendMessage(TCM_GETCURSEL)); }

int TTabControl::SetSel(int index) {
  return static_cast<int>(SendMessage(TCM_SETCURSEL, static_cast<WPARAM>(index)));
}

tstring TTabControl::GetItemText(int index) const {
  tchar buf[260] = {};
  TCITEMW item{};
  item.mask = TCIF_TEXT;
  item.pszText = buf;
  item.cchTextMax = 260;
  if (!SendMessage(TCM_GETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)))
    return tstring();
  // The control may point pszText at its own text instead of filling buf, so the pointer is read
  // back and not buf.
  return item.pszText ? tstring(item.pszText) : tstring();
}

LPARAM TTabControl::GetItemParam(int index) const {
  TCITEMW item{};
  item.mask = TCIF_PARAM;
  SendMessage(TCM_GETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
  return item.lParam;
}

// ---- Tooltips ----

TTooltip::TTooltip(TWindow *parent, bool alwaysTip, TModule *module)
    : TControl(parent, 0, nullptr, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
               module) {
  Attr.Style = WS_POPUP | TTS_NOPREFIX | (alwaysTip ? TTS_ALWAYSTIP : 0);
  Attr.ExStyle = WS_EX_TOPMOST;
  DisableTransfer();
}

// The tool is known by its parent and its own handle as id, or by itself twice when it has no
// parent. DeleteTool and UpdateTipText must be given the same pair to find it. TTF_SUBCLASS lets
// the tooltip watch the tool's mouse messages, so nobody has to relay them.
bool TTooltip::AddTool(HWND tool, LPCWSTR text) {
  TTTOOLINFOW ti{};
  ti.cbSize = sizeof ti;
  ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  ti.hwnd = ::GetParent(tool) ? ::GetParent(tool) : tool;
  ti.uId = reinterpret_cast<UINT_PTR>(tool);
  tstring t = text ? text : u"";
  ti.lpszText = t.data();
  return SendMessage(TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)) != 0;
}

// Here the tool is a rectangle in the owner's client coordinates and id is a plain number, so
// TTF_IDISHWND is left out.
bool TTooltip::AddTool(HWND owner, uint id, const TRect &area, LPCWSTR text) {
  TTTOOLINFOW ti{};
  ti.cbSize = sizeof ti;
  ti.uFlags = TTF_SUBCLASS;
  ti.hwnd = owner;
  ti.uId = id;
  ti.rect = area;
  tstring t = text ? text : u"";
  ti.lpszText = t.data();
  return SendMessage(TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti)) != 0;
}

void TTooltip::DeleteTool(HWND owner, UINT_PTR id) {
  TTTOOLINFOW ti{};
  ti.cbSize = sizeof ti;
  ti.hwnd = owner;
  ti.uId = id;
  SendMessage(TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
}

void TTooltip::UpdateTipText(HWND owner, UINT_PTR id, LPCWSTR text) {
  TTTOOLINFOW ti{};
  ti.cbSize = sizeof ti;
  ti.hwnd = owner;
  ti.uId = id;
  tstring t = text ? text : u"";
  ti.lpszText = t.data();
  SendMessage(TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&ti));
}

int TTooltip::GetToolCount() const { return static_cast<int>(SendMessage(TTM_GETTOOLCOUNT)); }

void TTooltip::Activate(bool activate) { SendMessage(TTM_ACTIVATE, activate); }

void TTooltip::SetMaxTipWidth(int width) { SendMessage(TTM_SETMAXTIPWIDTH, 0, width); }

void TTooltip::SetDelayTime(uint duration, int ms) { SendMessage(TTM_SETDELAYTIME, duration, ms); }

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
  LVCOLUMNW c{};
  c.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
  c.fmt = format;
  c.cx = width;
  c.pszText = t.data();
  c.iSubItem = index;
  return static_cast<int>(
      SendMessage(LVM_INSERTCOLUMNW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&c)));
}

bool TListViewCtrl::DeleteColumn(int index) {
  return SendMessage(LVM_DELETECOLUMN, static_cast<WPARAM>(index)) != 0;
}

int TListViewCtrl::InsertItem(int index, LPCWSTR text, LPARAM param) {
  tstring t = text ? text : u"";
  LVITEMW item{};
  item.mask = LVIF_TEXT | LVIF_PARAM;
  item.iItem = index;
  item.pszText = t.data();
  item.lParam = param;
  return static_cast<int>(SendMessage(LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
}

bool TListViewCtrl::SetItemText(int index, int subItem, LPCWSTR text) {
  tstring t = text ? text : u"";
  LVITEMW item{};
  item.iSubItem = subItem;
  item.pszText = t.data();
  return SendMessage(LVM_SETITEMTEXTW, static_cast<WPARAM>(index),
                     reinterpret_cast<LPARAM>(&item)) != 0;
}

tstring TListViewCtrl::GetItemText(int index, int subItem) const {
  tchar buf[1024] = {};
  LVITEMW item{};
  item.iSubItem = subItem;
  item.pszText = buf;
  item.cchTextMax = 1024;
  TResult n =
      SendMessage(LVM_GETITEMTEXTW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
  // The count is clamped to the buffer before the string is built, so at most 1023 characters come
  // back and longer text is cut.
  return tstring(buf, static_cast<size_t>(std::clamp<TResult>(n, 0, 1023)));
}

LPARAM TListViewCtrl::GetItemData(int index) const {
  LVITEMW item{};
  item.mask = LVIF_PARAM;
  item.iItem = index;
  SendMessage(LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
  return item.lParam;
}

bool TListViewCtrl::DeleteItem(int index) {
  return SendMessage(LVM_DELETEITEM, static_cast<WPARAM>(index)) != 0;
}

bool TListViewCtrl::DeleteAllItems() { return SendMessage(LVM_DELETEALLITEMS) != 0; }

int TListViewCtrl::GetItemCount() const { return static_cast<int>(SendMessage(LVM_GETITEMCOUNT)); }

// The search begins after start, so -1 takes in the first item too; -1 comes back when nothing
// matches. Passing each result back in as start walks through the matches.
int TListViewCtrl::GetNextItem(int start, uint flags) const {
  return static_cast<int>(SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(start), flags));
}

int TListViewCtrl::GetSelIndex() const { return GetNextItem(-1, LVNI_SELECTED); }

bool TListViewCtrl::SetSel(int index, bool select) {
  LVITEMW item{};
  item.mask = LVIF_STATE;
  item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  item.state = select ? (LVIS_SELECTED | LVIS_FOCUSED) : 0;
  return SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(index),
                     reinterpret_cast<LPARAM>(&item)) != 0;
}

bool TListViewCtrl::EnsureVisible(int index, bool partialOk) {
  return SendMessage(LVM_ENSUREVISIBLE, static_cast<WPARAM>(index), partialOk) != 0;
}

// mask picks the styles to change and style gives their new values; a mask of 0 applies style as a
// whole. The previous set is returned.
DWORD TListViewCtrl::SetExtStyle(DWORD mask, DWORD style) {
  return static_cast<DWORD>(SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, mask, style));
}

DWORD TListViewCtrl::GetExtStyle() const {
  return static_cast<DWORD>(SendMessage(LVM_GETEXTENDEDLISTVIEWSTYLE));
}

// lParam reaches compare as its third argument; the first two are the lParam values the items got
// in InsertItem, not their indices.
bool TListViewCtrl::SortItems(TCompareFunc compare, LPARAM lParam) {
  return SendMessage(LVM_SORTITEMS, static_cast<WPARAM>(lParam),
                     reinterpret_cast<LPARAM>(compare)) != 0;
}

// ---- Glyph buttons ----

TGlyphButton::TGlyphButton(TWindow *parent, int id, LPCWSTR text, int x, int y, int w, int h,
                           TModule *module)
    : TButton(parent, id, text, x, y, w, h, false, module) {
  // The low four bits hold the button type, so they are cleared before owner draw is put in; an OR
  // alone would mix two types.
  Attr.Style = (Attr.Style & ~0xFu) | ctl::BsOwnerDraw;
}

TGlyphButton::TGlyphButton(TWindow *parent, int resourceId, TBtnType type, TModule *module)
    : TButton(parent, resourceId, module), Type(type) {}

TGlyphButton::TGlyphButton(TWindow *parent, int id, LPCWSTR text, int x, int y, int w, int h,
                           TBtnType type, TModule *module)
    : TGlyphButton(parent, id, text, x, y, w, h, module) {
  Type = type;
}

TGlyphButton::TGlyphButton(TWindow *parent, int resourceId, TModule *module)
    : TButton(parent, resourceId, module) {}

TGlyphButton::~TGlyphButton() = default;

// Takes ownership of bitmap and frees the one it replaces; null clears the slot. Cels holds copies
// of the glyphs, so it is dropped here and made again by GetCelArray.
void TGlyphButton::SetGlyph(TBitmap *bitmap, TGlyphType type) {
  Glyphs[type].reset(bitmap);
  Cels.reset();
  if (Handle) Invalidate();
}

// Builds the strip on first use, with cels in the fixed order up, selected, disabled, which
// PaintFace indexes as 0, 1 and 2. A missing glyph is filled with the up one to keep those indices
// right. The two flags are set even when the strip exists, as they tell PaintFace whether a cel
// has a picture of its own. Without an up glyph the result is null.
const TCelArray *TGlyphButton::GetCelArray() {
  Set(sfPressedCel, Glyphs[gtSelected] != nullptr);
  Set(sfDisabledCel, Glyphs[gtDisabled] != nullptr);
  if (Cels || !Glyphs[gtUp]) return Cels.get();
  const TSize size = Glyphs[gtUp]->Size();
  if (size.cx <= 0 || size.cy <= 0) return nullptr;
  Cels = std::make_unique<TCelArray>(size, 0, 3);
  for (TGlyphType t : {gtUp, gtSelected, gtDisabled}) {
    const TBitmap *g = Glyphs[t] ? Glyphs[t].get() : Glyphs[gtUp].get();
    if (g->Size() == size) {
      Cels->Add(*g);
    } else {
      // A glyph of another size is cut or padded to the up glyph's.
      TScreenDC screen;
      TBitmap fitted(screen, size.cx, size.cy);
      TMemoryDC to(fitted), from(*g);
      // The face colour shows wherever the glyph does not reach: a 20 by 12 glyph in a 16 by 16
      // cel gives 16 by 12 pixels and leaves four rows of face colour below.
      to.FillRect(TRect(TPoint(0, 0), size), TBrush(TColor::Sys3dFace));
      to.BitBlt(0, 0, std::min(size.cx, g->Width()), std::min(size.cy, g->Height()), from, 0, 0);
      Cels->Add(fitted);
    }
  }
  return Cels.get();
}

void TGlyphButton::SetupWindow() {
  TButton::SetupWindow();
  Set(sfDisabled, !::IsWindowEnabled(GetHandle()));
  Set(sfDefault, IsDefPB || (::GetWindowLongW(GetHandle(), GWL_STYLE) & 0xF) == BS_DEFPUSHBUTTON);
}

// PaintFrame and PaintDefaultRect shrink rect for the next step, so their order matters; the focus
// rectangle goes last because PaintFace fills all that is left.
void TGlyphButton::PaintButton(TDC &dc) {
  TRect rect;
  ::GetClientRect(GetHandle(), &rect);
  PaintFrame(dc, rect);
  PaintDefaultRect(dc, rect);
  PaintFace(dc, rect);
  if (IsSet(sfFocus)) PaintFocusRect(dc, rect);
}

void TGlyphButton::PaintFrame(TDC &dc, TRect &rect) {
  TUIBorder border(rect, IsSet(sfPressed) ? TUIBorder::ButtonDn : TUIBorder::ButtonUp);
  border.Paint(dc);
  rect = border.GetClientRect();
}

void TGlyphButton::PaintDefaultRect(TDC &dc, TRect &rect) {
  if (!IsSet(sfDefault)) return;
  dc.FrameRect(rect, TBrush(TColor::Black));
  rect = rect.InflatedBy(-1, -1);
}

void TGlyphButton::PaintFace(TDC &dc, const TRect &rect) {
  dc.FillRect(rect, TBrush(TColor::Sys3dFace));
  TRect face = rect;
  if (IsSet(sfPressed)) face.Offset(1, 1);
  TRect textRect, glyphRect;
  LayoutTextGlyph(face, textRect, glyphRect);
  // GetCelArray has to run before the choice below, as it sets the two cel flags. A disabled
  // picture wins over a pressed one, and with neither the up cel is used.
  const TCelArray *cels = IsSet(sfShowGlyph) ? GetCelArray() : nullptr;
  if (cels && !glyphRect.IsEmpty()) {
    const int cel = IsSet(sfDisabled) && IsSet(sfDisabledCel) ? 2
                    : IsSet(sfPressed) && IsSet(sfPressedCel) ? 1
                                                              : 0;
    cels->BitBlt(cel, dc, glyphRect.left, glyphRect.top);
  }
  if (IsSet(sfShowText) && !textRect.IsEmpty() && !Title.empty()) {
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(IsSet(sfDisabled) ? TColor::SysGrayText : TColor::SysBtnText);
    dc.DrawText(Title, textRect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  }
}

void TGlyphButton::PaintFocusRect(TDC &dc, const TRect &faceRect) {
  dc.DrawFocusRect(faceRect.InflatedBy(-2, -2));
}

// Ends a press from mouse or keyboard. Capture is released only if this button holds it, as a
// space bar press never takes it.
void TGlyphButton::EndPress() {
  if (::GetCapture() == GetHandle()) ::ReleaseCapture();
  Set(sfPressed, false);
  if (Handle) Invalidate(false);
}

void TGlyphButton::Click() {
  if (HWND parent = ::GetParent(GetHandle()))
    ::SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetId(), BN_CLICKED),
                   reinterpret_cast<LPARAM>(GetHandle()));
}

// True means the message is done and result is the answer. False sends it on to TButton, in some
// cases after a flag was changed, so the base class still sees focus, enable and style changes.
bool TGlyphButton::PaintedMessage(TMsgId msg, TParam1 p1, TParam2 p2, TResult &result) {
  result = 0;
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps{};
      HDC hdc = ::BeginPaint(GetHandle(), &ps);
      {
        TDC dc(hdc);
        PaintButton(dc);
      }
      ::EndPaint(GetHandle(), &ps);
      return true;
    }
    case WM_ERASEBKGND:
      result = 1;
      return true;
    case BM_SETSTATE:
      Set(sfPressed, p1 != 0);
      Invalidate(false);
      return true;
    case BM_SETSTYLE:
      Set(sfDefault, (p1 & 0xF) == BS_DEFPUSHBUTTON);
      if (p2) Invalidate(false);
      return false;
    case BM_GETSTATE:
      result = (IsSet(sfPressed) ? BST_PUSHED : 0) | (IsSet(sfFocus) ? BST_FOCUS : 0);
      return true;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (::GetFocus() != GetHandle()) ::SetFocus(GetHandle());
      ::SetCapture(GetHandle());
      Set(sfPressed, true);
      Invalidate(false);
      return true;
    case WM_LBUTTONUP: {
      if (::GetCapture() != GetHandle()) return true;
      // EndPress clears the flag, so it is read first. Click comes last because the parent's
      // WM_COMMAND handler runs inside it and may destroy the button.
      const bool pressed = IsSet(sfPressed);
      EndPress();
      TRect client;
      ::GetClientRect(GetHandle(), &client);
      if (pressed && client.Contains(TPoint(GET_X_LPARAM(p2), GET_Y_LPARAM(p2)))) Click();
      return true;
    }
    case WM_KEYDOWN:
      if (p1 != VK_SPACE) return false;
      Set(sfPressed, true);
      Invalidate(false);
      return true;
    case WM_KEYUP:
      if (p1 != VK_SPACE) return false;
      // A space release without its press, as when the focus arrived with the key already down,
      // does not click.
      if (IsSet(sfPressed)) {
        EndPress();
        Click();
      }
      return true;
    case WM_SETFOCUS:
      Set(sfFocus, true);
      Invalidate(false);
      return false;
    case WM_KILLFOCUS:
      Set(sfFocus, false);
      Invalidate(false);
      return false;
    case WM_ENABLE:
      Set(sfDisabled, p1 == 0);
      Invalidate(false);
      return false;
    case WM_SETTEXT:
      // The base class takes the text before the repaint; returning true keeps WindowProc from
      // handing the message on a second time.
      result = TButton::WindowProc(msg, p1, p2);
      Invalidate(false);
      return true;
    default:
      return false;
  }
}

// Only a btPainted button handles its own input and painting; any other type goes straight to
// TButton.
TResult TGlyphButton::WindowProc(TMsgId msg, TParam1 p1, TParam2 p2) {
  TResult result = 0;
  if (Type == btPainted && PaintedMessage(msg, p1, p2, result)) return result;
  return TButton::WindowProc(msg, p1, p2);
}

void TGlyphButton::SetGlyph(HBITMAP bitmap, TGlyphType type, TAutoDelete autoDelete) {
  SetGlyph(bitmap ? new TBitmap(bitmap, autoDelete) : nullptr, type);
}

void TGlyphButton::SetGlyph(TResId resId, TModule *module, TGlyphType type) {
  HINSTANCE inst = module ? module->GetHandle() : (Module ? Module->GetHandle() : nullptr);
  SetGlyph(new TBitmap(inst, resId), type);
}

// Without an up glyph the text gets the whole face; without a title, or with lsNone, the glyph is
// centred and textRect is left empty, which stops the text being drawn. Otherwise the glyph comes
// first and the text gets the rest. On a face of 100 by 30 at the origin, a 16 by 16 glyph beside
// its text sits at left 4, top 7, and the text starts at 24.
void TGlyphButton::LayoutTextGlyph(const TRect &face, TRect &textRect, TRect &glyphRect) {
  TBitmap *g = Glyphs[gtUp].get();
  TSize gs = g ? g->Size() : TSize();
  textRect = face;
  glyphRect = TRect();
  if (!g) return;
  bool vertical = LayoutStyle == lsV_SGST || LayoutStyle == lsV_GTGT;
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
    glyphRect = TRect(TPoint(face.left + 4, face.top + (face.Height() - gs.cy) / 2), gs);
    textRect.left = glyphRect.right + 4;
  }
}

// The owner-draw path: pressed and disabled come from itemState, not from the sf flags, and the
// picture is taken straight from Glyphs, not from the cel strip. A disabled glyph wins over a
// pressed one, and the up glyph stands in for either. A flat button gets its edge only while
// pressed.
void TGlyphButton::ODADrawEntire(const DRAWITEMSTRUCT &d) {
  TDC dc(d.hDC);
  TRect face(d.rcItem);
  bool pressed = (d.itemState & ODS_SELECTED) != 0;
  bool disabled = (d.itemState & ODS_DISABLED) != 0;
  dc.FillRect(face, TBrush(TColor::Sys3dFace));
  if (!(Flags & gbfFlat) || pressed)
    dc.DrawEdge(face, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
  TRect inner = face.InflatedBy(-2, -2);
  if (pressed) inner.Offset(1, 1);
  TRect textRect, glyphRect;
  LayoutTextGlyph(inner, textRect, glyphRect);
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

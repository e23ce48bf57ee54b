/*
 * Implements edit fields with a pair of arrow buttons, for numbers in a range or for a list of
 * texts. The arrows are a separate sibling window that carves its place out of the edit's right
 * end and turns presses into StepUp and StepDown calls on the edit. The edit's text is the real
 * state: each step reads the current value back from it, writes the new one and then recomputes
 * which arrows are enabled. LastValue only mirrors that text, except before the window exists,
 * when it holds what SetupWindow will show. A right click offers the values as a menu whose
 * command ids are offsets from kFirstMenuId.
 */
#include "controls/edits/spinedit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "controls/edits/rangevalidator.h"
#include "controls/edits/validatededits.h"
#include "platform/base/wcrt.h"
#include "platform/gdi/draw.h"
#include "platform/gdi/objects.h"
#include "platform/kernel/registry.h"
#include "platform/win/geometry.h"
#include "platform/win/input.h"
#include "platform/win/keys.h"
#include "platform/win/menu.h"
#include "platform/win/message.h"
#include "platform/win/metrics.h"
#include "platform/win/window.h"
#include "utility/guards.h"

namespace {

// Upper case by the system's rules, for comparisons that ignore case.
owl::tstring Upper(owl::tstring s) {
  if (!s.empty()) CharUpperBuffW(s.data(), static_cast<DWORD>(s.size()));
  return s;
}

owl::tstring ToText(const ZEL::String &s) { return s.c_str() ? owl::tstring(s.c_str()) : u""; }

// The high bit of the key state, which makes the value negative, means that the key is down; the
// low bit is only the toggle state.
bool KeyHeld(int vk) { return ::GetKeyState(vk) < 0; }

}  // namespace

// TSpinAttr

void TSpinAttr::SetRange(double minimum, double maximum) {
  Min = minimum;
  Max = maximum;
  // A numeric edit set up after this call starts by showing the minimum.
  LastValue = minimum;
}

// TSpinner

TSpinner::TSpinner(owl::TWindow *parent, TSpinEdit *owner)
    : owl::TControl(parent, kControlId, u"", 0, 0, 0, 0, owner->GetModule()), Owner(owner) {
  // The Tab key stops at the edit only; the arrows are reached with the mouse.
  Attr.Style &= ~static_cast<DWORD>(WS_TABSTOP);
  ClearFlag(owl::wfPredefinedClass);
}

void TSpinner::GetWindowClass(WNDCLASSW &wc) {
  owl::TControl::GetWindowClass(wc);
  // No double clicks: a quick second click is a second press.
  wc.style &= ~static_cast<UINT>(CS_DBLCLKS);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<UINT_PTR>(COLOR_BTNFACE + 1));
}

bool TSpinner::Register() { return owl::TWindow::Register(); }

void TSpinner::SetupWindow() {
  owl::TControl::SetupWindow();
  if (!Owner->GetHandle() || !GetParentH()) return;
  // The edit's rectangle is in screen coordinates, while a child window is placed in those of its
  // parent, hence the mapping before Layout.
  RECT r = Owner->GetWindowRect();
  ::MapWindowPoints(nullptr, GetParentH(), reinterpret_cast<POINT *>(&r), 2);
  Layout(r);
}

void TSpinner::Layout(owl::TRect r) {
  // An odd height grows by one pixel so that both arrows get the same height: 21 becomes 22, and
  // an inset of 2 leaves (22 - 4) / 2 = 9 for each.
  if ((r.top & 1) != (r.bottom & 1)) r.bottom += 1;
  // The width comes off the edit: with an inset of 2 the arrows take 2 * 2 + 11 = 15 pixels, and
  // an edit 100 wide shrinks to 85. Calling this again with the shrunken rectangle would shrink
  // the edit once more.
  const int left = r.right - (2 * Inset + 11);
  ::SetWindowPos(GetHandle(), Owner->GetHandle(), left, r.top, r.right - left, r.Height(),
                 SWP_NOACTIVATE);
  ::SetWindowPos(Owner->GetHandle(), nullptr, r.left, r.top, left - r.left, r.Height(),
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

owl::TRect TSpinner::ArrowRect(int arrow) const {
  const owl::TRect c = GetClientRect();
  const int d = Inset;
  // The row at middle belongs to the lower arrow, because HitTest leaves out the bottom edge of a
  // rectangle.
  const int middle = c.top + d + (c.Height() - 2 * d) / 2;
  if (arrow == Upper) return owl::TRect(c.left + d, c.top + d, c.right - d, middle);
  return owl::TRect(c.left + d, middle, c.right - d, c.bottom - d);
}

// A disabled arrow counts as no hit. That keeps it from being pressed, and also stops the repeat
// of a held arrow as soon as a step reaches the end and disables it.
int TSpinner::HitTest(const owl::TPoint &p) const {
  for (int arrow : {Upper, Lower}) {
    const owl::TRect r = ArrowRect(arrow);
    if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom)
      return IsArrowEnabled(arrow) ? arrow : None;
  }
  return None;
}

void TSpinner::SetArrowEnabled(int arrow, bool enabled) {
  bool &slot = arrow == Upper ? UpperEnabled : LowerEnabled;
  if (slot == enabled) return;
  slot = enabled;
  if (GetHandle()) Invalidate(false);
}

void TSpinner::SetPushed(int arrow, bool pushed) {
  bool &slot = arrow == Upper ? UpperPushed : LowerPushed;
  if (slot == pushed) return;
  slot = pushed;
  if (GetHandle()) Invalidate(false);
}

uint TSpinner::RepeatDelay() {
  const UINT delay = std::min<UINT>(::GetProfileIntW(u"Windows", u"KeyboardDelay", 2), 3);
  // The keyboard delay setting of 0 to 3 gives 250 to 1000 ms; the default 2 gives 750.
  return 250 * (delay + 1);
}

uint TSpinner::RepeatPeriod() {
  const UINT speed = std::min<UINT>(::GetProfileIntW(u"Windows", u"KeyboardSpeed", 31), 31);
  // The keyboard speed setting of 0 to 31 gives a period of 500 down to 500 - 15 * 31 = 35 ms.
  return 500 - 15 * speed;
}

// Timer messages carry no mouse position, so the cursor is asked for directly.
bool TSpinner::CursorOverPressed() const {
  POINT p{};
  ::GetCursorPos(&p);
  ::ScreenToClient(GetHandle(), &p);
  return Pressed != None && HitTest(owl::TPoint(p.x, p.y)) == Pressed;
}

void TSpinner::StepPressed() {
  if (Pressed == Upper)
    Owner->StepUp(PressStep);
  else if (Pressed == Lower)
    Owner->StepDown(PressStep);
}

// The press itself does not step. A short click steps once, on release; a held button steps from
// the end of the delay on, and again on release if the cursor is still over the arrow.
void TSpinner::EvLButtonDown(uint modKeys, const owl::TPoint &p) {
  const int arrow = HitTest(p);
  if (arrow == None) return;
  // The step is fixed for the whole press, so Ctrl or Shift changed while the button is held has
  // no effect.
  PressStep = Owner->StepForKeys(modKeys & MK_CONTROL, modKeys & MK_SHIFT);
  // With the capture the release arrives here even when the cursor has left the window; without it
  // the repeat timer would keep running.
  SetCapture();
  Pressed = arrow;
  SetPushed(arrow, true);
  if (HWND dialog = GetParentH())
    ::SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(Owner->GetHandle()), TRUE);
  RepeatTimer = SetTimer(kDelayTimer, RepeatDelay());
}

void TSpinner::EvTimer(uint timerId) {
  if (timerId == kDelayTimer) {
    // The first repeat comes at the end of the delay, the others at the period.
    KillTimer(kDelayTimer);
    RepeatTimer = SetTimer(kRepeatTimer, RepeatPeriod());
    if (CursorOverPressed()) StepPressed();
    return;
  }
  if (timerId == kRepeatTimer) {
    if (CursorOverPressed()) StepPressed();
    return;
  }
  owl::TControl::EvTimer(timerId);
}

void TSpinner::EvMouseMove(uint modKeys, const owl::TPoint &p) {
  if (Pressed == None) {
    owl::TControl::EvMouseMove(modKeys, p);
    return;
  }
  // The arrow pops up when the cursor leaves it and goes down again on return, while the press
  // itself lasts until the button is released.
  SetPushed(Pressed, HitTest(p) == Pressed);
}

void TSpinner::EvLButtonUp(uint modKeys, const owl::TPoint &p) {
  if (Pressed == None) {
    owl::TControl::EvLButtonUp(modKeys, p);
    return;
  }
  const int arrow = Pressed;
  SetPushed(arrow, false);
  // The hit is tested before the step, because the step may disable this arrow and HitTest would
  // then report none. Pressed is cleared only after the step, which reads it.
  ClickCompleted = HitTest(p) == arrow;
  if (ClickCompleted) StepPressed();
  Pressed = None;
  ReleaseCapture();
  // Either timer may be running, depending on how long the button was held.
  KillTimer(kDelayTimer);
  KillTimer(kRepeatTimer);
  RepeatTimer = 0;
}

void TSpinner::EvRButtonDown(uint modKeys, const owl::TPoint &p) {
  // The edit answers the click as its own, so the point is converted to its coordinates first.
  POINT q{p.x, p.y};
  ::MapWindowPoints(GetHandle(), Owner->GetHandle(), &q, 1);
  ::SendMessageW(Owner->GetHandle(), WM_RBUTTONDOWN, modKeys, MAKELPARAM(q.x, q.y));
}

void TSpinner::Paint(owl::TDC &dc, bool, owl::TRect &) {
  const HDC hdc = dc;
  const owl::TRect c = GetClientRect();
  auto line = [&](int l, int t, int r, int b, int color) {
    const RECT rc{l, t, r, b};
    ::FillRect(hdc, &rc, ::GetSysColorBrush(color));
  };
  // A sunken frame, with a second one inside it for the default inset.
  auto frame = [&](const owl::TRect &f, int topLeft, int bottomRight) {
    // The bottom and right lines are drawn last and own the corners they share with the others.
    line(f.left, f.top, f.right, f.top + 1, topLeft);
    line(f.left, f.top, f.left + 1, f.bottom, topLeft);
    line(f.left, f.bottom - 1, f.right, f.bottom, bottomRight);
    line(f.right - 1, f.top, f.right, f.bottom, bottomRight);
  };
  if (Frame) {
    frame(c, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT);
    if (Inset == 2)
      frame(owl::TRect(c.left + 1, c.top + 1, c.right - 1, c.bottom - 1), COLOR_WINDOWFRAME,
            COLOR_BTNFACE);
  }
  for (int arrow : {Upper, Lower}) {
    RECT r = ArrowRect(arrow);
    const bool pushed = arrow == Upper ? UpperPushed : LowerPushed;
    ::DrawFrameControl(
        hdc, &r, DFC_SCROLL,
        (arrow == Upper ? DFCS_SCROLLUP : DFCS_SCROLLDOWN) | (pushed ? DFCS_PUSHED : 0));
    // Cover the frame control's own glyph with the small triangle.
    const int cx = (r.left + r.right) / 2 + (pushed ? 1 : 0);
    const int cy = (r.top + r.bottom) / 2 + (pushed ? 1 : 0);
    const RECT glyph{cx - 3, cy - 3, cx + 4, cy + 3};
    ::FillRect(hdc, &glyph, ::GetSysColorBrush(COLOR_BTNFACE));
    const int tip = arrow == Upper ? cy - 2 : cy + 1;
    const int base = arrow == Upper ? cy : cy - 1;
    const POINT points[3] = {{cx - 2, base}, {cx + 2, base}, {cx, tip}};
    auto triangle = [&](int dx, int dy, int color) {
      const POINT moved[3] = {{points[0].x + dx, points[0].y + dy},
                              {points[1].x + dx, points[1].y + dy},
                              {points[2].x + dx, points[2].y + dy}};
      ZEL::GdiObject pen(::CreatePen(PS_SOLID, 1, ::GetSysColor(color)));
      // The old pen must be back in the device context before the new one is destroyed at the end
      // of the lambda, since a selected pen cannot be deleted.
      const HGDIOBJ oldPen = ::SelectObject(hdc, pen.Get());
      const HGDIOBJ oldBrush = ::SelectObject(hdc, ::GetSysColorBrush(color));
      ::Polygon(hdc, moved, 3);
      ::SelectObject(hdc, oldBrush);
      ::SelectObject(hdc, oldPen);
    };
    if (IsArrowEnabled(arrow)) {
      triangle(0, 0, COLOR_BTNTEXT);
    } else {
      // The highlight copy goes first, one pixel off, and the shadow copy over it, which gives the
      // engraved look of a disabled arrow.
      triangle(1, 1, COLOR_BTNHIGHLIGHT);
      triangle(0, 0, COLOR_BTNSHADOW);
    }
  }
}

// TSpinEdit

TSpinEdit::TSpinEdit(owl::TWindow *parent, int resourceId, uint textLimit)
    : owl::TEdit(parent, resourceId, textLimit), Spinner(new TSpinner(parent, this)) {}

// Turns the specification into a printf format. A leading '.' with its digits selects fixed
// notation, and anything else follows an integer conversion: ".2 mm" becomes "%.2f mm", " pcs"
// becomes "%ld pcs", and an empty one "%ld".
owl::tstring TSpinEdit::BuildFormat() {
  owl::tstring f = u"%";
  size_t rest = 0;
  if (!FormatSpec.empty() && FormatSpec[0] == u'.') {
    f += u'.';
    rest = 1;
    while (rest < FormatSpec.size() && FormatSpec[rest] >= u'0' && FormatSpec[rest] <= u'9')
      f += FormatSpec[rest++];
    f += u'f';
  } else {
    f += u"ld";
  }
  f += FormatSpec.substr(rest);
  Format = f;
  return f;
}

double TSpinEdit::StepForKeys(bool control, bool shift) {
  // Ctrl and Shift: a step as wide as the range reaches its end from anywhere in it.
  if (control && shift) return Max - Min;
  if (control) return LargeStep;
  return GetStep();
}

bool TSpinEdit::ShowWindow(int cmdShow) {
  // The arrows are a sibling and not a child of the edit, so they do not follow its visibility by
  // themselves.
  Spinner->ShowWindow(cmdShow);
  return owl::TEdit::ShowWindow(cmdShow);
}

owl::tstring TSpinEdit::ReadText(int limit) const {
  if (!GetHandle()) return {};
  // One character more than the limit, for the terminating zero that GetWindowTextW writes.
  std::vector<WCHAR> buffer(static_cast<size_t>(limit) + 1, 0);
  const int n = ::GetWindowTextW(GetHandle(), buffer.data(), limit + 1);
  return owl::tstring(buffer.data(), static_cast<size_t>(n > 0 ? n : 0));
}

void TSpinEdit::EvChar(uint key, uint repeatCount, uint flags) {
  // The base class changes the text first, so that UpdateArrows judges the new text.
  owl::TEdit::EvChar(key, repeatCount, flags);
  UpdateArrows();
}

void TSpinEdit::EvKeyDown(uint key, uint repeatCount, uint flags) {
  if (key == VK_UP || key == VK_DOWN) {
    const double step = StepForKeys(KeyHeld(VK_CONTROL), KeyHeld(VK_SHIFT));
    if (key == VK_UP)
      StepUp(step);
    else
      StepDown(step);
    // Up and Down do not reach the edit, which would move the caret with them.
    return;
  }
  owl::TEdit::EvKeyDown(key, repeatCount, flags);
  UpdateArrows();
}

void TSpinEdit::EvKeyUp(uint key, uint repeatCount, uint flags) {
  owl::TEdit::EvKeyUp(key, repeatCount, flags);
  UpdateArrows();
}

void TSpinEdit::EvKillFocus(HWND getting) {
  if (CheckOnKillFocus) {
    // The spinner sets this flag when a click on an arrow is completed. It lets one loss of focus
    // pass without completion and is used up by it.
    if (Spinner->ClickCompleted)
      Spinner->ClickCompleted = false;
    else
      CompleteOnKillFocus();
  }
  owl::TEdit::EvKillFocus(getting);
}

void TSpinEdit::EvRButtonDown(uint, const owl::TPoint &) {
  if (ValueMenu) ShowValueMenu();
}

owl::TResult TSpinEdit::WindowProc(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) {
  if (msg == WM_VSCROLL) return 0;
  if (msg == WM_ENABLE) {
    // The system has already changed the window's enabled state when WM_ENABLE arrives, so
    // UpdateArrows sees the new one.
    if (Spinner->GetHandle()) ::EnableWindow(Spinner->GetHandle(), p1 != 0);
    UpdateArrows();
  }
  return owl::TEdit::WindowProc(msg, p1, p2);
}

bool TSpinEdit::StartsColumn(int i) {
  const int caption = ::GetSystemMetrics(SM_CYCAPTION);
  // Estimates how many items fit on the screen, taking a caption's height for an item's: 1080 / 23
  // = 46, so items 46 and 92 start new columns.
  const int perColumn = caption > 0 ? ::GetSystemMetrics(SM_CYSCREEN) / caption : 0;
  return i > 0 && perColumn > 0 && i % perColumn == 0;
}

// Takes ownership of the menu and destroys it. The choice arrives at the edit as a command, and
// EvCommand works from its id alone. A null menu shows nothing.
void TSpinEdit::TrackValueMenu(HMENU menu) {
  if (!menu) return;
  POINT p{};
  ::GetCursorPos(&p);
  ::TrackPopupMenu(menu, TPM_CENTERALIGN | TPM_RIGHTBUTTON, p.x, p.y, 0, GetHandle(), nullptr);
  ::DestroyMenu(menu);
}

// TRangeSpinEdit

TRangeSpinEdit::TRangeSpinEdit(owl::TWindow *parent, int resourceId, uint textLimit)
    : TSpinEdit(parent, resourceId, textLimit) {}

void TRangeSpinEdit::SetupWindow() {
  TSpinEdit::SetupWindow();
  BuildFormat();
  SetValue(LastValue, false);
}

double TRangeSpinEdit::ReadValue(const owl::tstring &text) {
  return ZELControls::ReadNumber(text.substr(0, kReadLimit));
}

double TRangeSpinEdit::GetValue(bool *inRange) {
  // The value is returned as typed, even outside the range; text without a number reads as 0.
  const double v = ReadValue(ReadText(kReadLimit));
  if (inRange) *inRange = Min <= v && v <= Max;
  return v;
}

owl::tstring TRangeSpinEdit::FormatValue(double value) {
  const owl::tstring format = BuildFormat();
  const bool decimal = format.size() > 1 && format[1] == u'.';
  // The specification only selects fixed notation here; the number of digits comes from Decimals.
  if (decimal && Decimals > 0) return DoubleEdit::FormatValue(value, Decimals, true);
  // Fixed notation without decimals rounds; the integer form truncates toward zero.
  char buffer[400];
  const int n =
      std::snprintf(buffer, sizeof buffer, "%.0f", (decimal ? value : std::trunc(value)) + 0.0);
  owl::tstring out;
  for (int i = 0; i < n && buffer[i]; ++i) out.push_back(char16_t(buffer[i]));
  return out;
}

void TRangeSpinEdit::SetValue(double value, bool selectAll, bool notify) {
  SetText(FormatValue(value).c_str());
  if (selectAll) SetSelection(0, -1);
  // UpdateArrows reads the text back, so LastValue becomes the value as shown: 2.7 in the integer
  // form leaves 2. The parent is told last and finds text and arrows already up to date.
  UpdateArrows();
  if (notify) NotifyParent();
}

// The parent hears the change as a scroll message from the edit's handle. The position in it is 0,
// so the value has to be read from the edit.
void TRangeSpinEdit::NotifyParent() {
  if (HWND parent = GetParentH())
    ::SendMessageW(parent, WM_VSCROLL, SB_THUMBPOSITION, reinterpret_cast<LPARAM>(GetHandle()));
}

void TRangeSpinEdit::StepUp(double step) {
  const double v = GetValue();
  if ((step > 0 && v < Max) || (step < 0 && v > Min)) {
    // The last step is cut short at the limit: from 9.5 with a step of 1 and a maximum of 10 the
    // result is 10. A negative step moves the value toward Min instead.
    SetValue(step > 0 ? std::min(v + step, Max) : std::max(v + step, Min), true);
  } else if (Wrap) {
    SetValue(Min, true);
  } else {
    UpdateArrows();
    return;
  }
  NotifyParent();
}

void TRangeSpinEdit::StepDown(double step) {
  const double v = GetValue();
  if ((step > 0 && v > Min) || (step < 0 && v < Max)) {
    // The mirror of StepUp: from 1.5 with a step of 1 and a minimum of 1 the result is 1.
    SetValue(step > 0 ? std::max(v - step, Min) : std::min(v - step, Max), true);
  } else if (Wrap) {
    SetValue(Max, true);
  } else {
    UpdateArrows();
    return;
  }
  NotifyParent();
}

void TRangeSpinEdit::UpdateArrows() {
  const double v = GetValue();
  LastValue = v;
  const bool enabled = GetHandle() && ::IsWindowEnabled(GetHandle());
  const bool rising = GetStep() > 0;
  // A negative step swaps the ends: with 0 to 10 and a step of -1 the upper arrow counts down, so
  // it stays enabled while the value is above 0.
  const double top = rising ? Max : Min, bottom = rising ? Min : Max;
  const bool belowTop = rising ? v < top : v > top;
  const bool aboveBottom = rising ? v > bottom : v < bottom;
  SetArrowEnabled(TSpinner::Upper, enabled && (belowTop || Wrap));
  SetArrowEnabled(TSpinner::Lower, enabled && (aboveBottom || Wrap));
}

void TRangeSpinEdit::CompleteOnKillFocus() {
  const double v = GetValueForClamp();
  // std::clamp would hand a NaN back unchanged, so that case goes to the minimum. Min must not
  // exceed Max here.
  SetValue(std::isnan(v) ? Min : std::clamp(v, Min, Max), true);
}

HMENU TRangeSpinEdit::BuildValueMenu() {
  const double step = SmallStep;
  // Written as a negation so that a NaN step is refused as well as zero and negative ones.
  if (!(step > 0) || !std::isfinite(Min) || !std::isfinite(Max)) return nullptr;
  // When the range is a whole number of steps both ends are listed: 0 to 1 by 0.25 gives 5 items.
  // The loop ends one past the limit, so a tiny step cannot keep it running, and too long a list
  // gives no menu.
  int count = 0;
  while (count <= kMaxMenuItems && Min + count * step < Max + step) ++count;
  if (count > kMaxMenuItems || count == 0) return nullptr;
  const double current = GetValue();
  HMENU menu = ::CreatePopupMenu();
  for (int i = 0; i < count; ++i) {
    // Multiplying instead of adding up keeps rounding errors from piling up, and EvCommand
    // computes the same value from the id.
    const double value = Min + i * step;
    UINT flags = MF_STRING;
    // The item less than half a step away is ticked: with a step of 1, a current 3.3 ticks 3,
    // while 2.5 ticks nothing.
    if (value > current - step / 2 && value < current + step / 2) flags |= MF_CHECKED;
    if (StartsColumn(i)) flags |= MF_MENUBARBREAK;
    ::AppendMenuW(menu, flags, kFirstMenuId + static_cast<uint>(i), FormatValue(value).c_str());
  }
  return menu;
}

void TRangeSpinEdit::ShowValueMenu() { TrackValueMenu(BuildValueMenu()); }

owl::TResult TRangeSpinEdit::EvCommand(uint id, HWND hWndCtl, uint notifyCode) {
  if (id >= kFirstMenuId) {
    const double value = (id - kFirstMenuId) * SmallStep + Min;
    // Ids whose value lies outside the range are left to the base class.
    if (value >= Min && value <= Max) {
      SetValue(value, true);
      return 0;
    }
  }
  return TSpinEdit::EvCommand(id, hWndCtl, notifyCode);
}

uint TRangeSpinEdit::Transfer(void *buffer, owl::TTransferDirection direction) {
  // The size is returned even without a buffer, so a caller can ask for it alone.
  if (buffer) {
    if (direction == owl::tdGetData) {
      const double v = GetValue();
      std::memcpy(buffer, &v, sizeof v);
    } else if (direction == owl::tdSetData) {
      double v = 0;
      std::memcpy(&v, buffer, sizeof v);
      SetValue(v, true, true);
    }
  }
  return sizeof(double);
}

// TValidatedRangeSpinEdit

TValidatedRangeSpinEdit::TValidatedRangeSpinEdit(owl::TWindow *parent, int resourceId,
                                                 uint textLimit)
    : TRangeSpinEdit(parent, resourceId, textLimit) {}

void TValidatedRangeSpinEdit::SetRange(double minimum, double maximum) {
  TRangeSpinEdit::SetRange(minimum, maximum);
  // The minus sign is allowed only when the range has negative values; as the last character of
  // the set it stands for itself.
  SetValidator(new owl::TFilterValidator(owl::tstring(minimum < 0 ? u"0-9+-" : u"0-9+")));
}

void TValidatedRangeSpinEdit::ValidateInteger() {
  bool inRange = false;
  const double v = std::trunc(GetValue(&inRange));
  // With a range of 10 to 200, "5" is left alone because it may become 50, while "250" is set to
  // 200. With -50 to 20, "30" stays too, since a minus sign before it would make it valid.
  if (inRange) return;
  // Digits typed later only make the magnitude larger: correct only what they cannot mend.
  if (!(std::fabs(v) > std::fabs(Min) && std::fabs(v) > std::fabs(Max))) return;
  SetValue(std::trunc(v < Min ? Min : Max), true);
}

void TValidatedRangeSpinEdit::EvChar(uint key, uint repeatCount, uint flags) {
  TSpinEdit::EvChar(key, repeatCount, flags);
  ValidateInteger();
}

void TValidatedRangeSpinEdit::EvKeyUp(uint key, uint repeatCount, uint flags) {
  TSpinEdit::EvKeyUp(key, repeatCount, flags);
  // The Delete key produces no character message, so its change is checked when the key is
  // released.
  if (key == VK_DELETE) ValidateInteger();
}

// TListSpinEdit

TListSpinEdit::TListSpinEdit(owl::TWindow *parent, int resourceId, uint textLimit)
    : TSpinEdit(parent, resourceId, textLimit) {}

void TListSpinEdit::AddItem(const ZEL::String &text) {
  // The storage grows by half, starting at 8: 8, 12, 18.
  if (Items.size() == Items.capacity())
    Items.reserve(std::max<size_t>((3 * Items.capacity() + 1) / 2, 8));
  Items.push_back(text);
}

// Returns the first item equal to the text apart from case, so of duplicates the earlier one
// counts. Without a match the result is GetCount(), which is no valid index.
int TListSpinEdit::FindCurrent(bool *found) {
  const owl::tstring text = Upper(ReadText(kReadLimit));
  for (int i = 0; i < GetCount(); ++i) {
    if (Upper(ToText(Items[static_cast<size_t>(i)])) == text) {
      if (found) *found = true;
      return i;
    }
  }
  if (found) *found = false;
  return GetCount();
}

// i must be a valid index, as it is not checked here. The parent gets its EN_CHANGE when the new
// text is already in place.
void TListSpinEdit::PutItem(int i) {
  SetText(ToText(Items[static_cast<size_t>(i)]).c_str());
  SetSelection(0, -1);
  if (HWND parent = GetParentH())
    ::SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetId(), EN_CHANGE),
                   reinterpret_cast<LPARAM>(GetHandle()));
}

void TListSpinEdit::StepUp(double step) {
  const int index = FindCurrent(nullptr);
  // Up means a smaller index. Text that matches no item has the index GetCount(), so a step of 1
  // goes to the last item; in an empty list that index is 0 and nothing happens.
  if (index != 0) {
    const double next = std::trunc(index - step);
    const int i = next < 1 ? 0 : static_cast<int>(std::min<double>(next, GetCount()));
    if (i < GetCount()) PutItem(i);
  }
  UpdateArrows();
}

void TListSpinEdit::StepDown(double step) {
  const int index = FindCurrent(nullptr);
  if (index < GetCount() - 1) {
    const double next = std::trunc(index + step);
    // A step beyond the end stops at the last item: in a list of 5, index 3 with a step of 3 gives
    // 4. Unmatched text never gets here.
    PutItem(next > GetCount() - 1 ? GetCount() - 1 : std::max(0, static_cast<int>(next)));
  }
  UpdateArrows();
}

void TListSpinEdit::UpdateArrows() {
  bool found = false;
  const int index = FindCurrent(&found);
  // For a list LastValue is the item's index, or -1 when the text is none of the items; both
  // arrows are then disabled.
  LastValue = found ? index : -1;
  const bool enabled = GetHandle() && ::IsWindowEnabled(GetHandle());
  SetArrowEnabled(TSpinner::Upper, enabled && found && index > 0);
  SetArrowEnabled(TSpinner::Lower, enabled && found && index + 1 < GetCount());
}

void TListSpinEdit::CompleteOnKillFocus() {
  bool found = false;
  FindCurrent(&found);
  if (found) return;
  const owl::tstring text = Upper(ReadText(kReadLimit));
  // Every item starts with an empty text, so without this an emptied edit would be filled with the
  // first item.
  if (text.empty()) return;
  for (int i = 0; i < GetCount(); ++i) {
    // The first item that begins with the typed text completes it: among Red, Green and Grey, "gr"
    // becomes Green. Text that fits no item stays as it is.
    if (Upper(ToText(Items[static_cast<size_t>(i)])).starts_with(text)) {
      PutItem(i);
      UpdateArrows();
      return;
    }
  }
}

HMENU TListSpinEdit::BuildValueMenu() {
  if (GetCount() == 0 || GetCount() > kMaxMenuItems) return nullptr;
  bool found = false;
  const int current = FindCurrent(&found);
  HMENU menu = ::CreatePopupMenu();
  for (int i = 0; i < GetCount(); ++i) {
    UINT flags = MF_STRING;
    if (found && i == current) flags |= MF_CHECKED;
    if (StartsColumn(i)) flags |= MF_MENUBARBREAK;
    ::AppendMenuW(menu, flags, kFirstMenuId + static_cast<uint>(i),
                  ToText(Items[static_cast<size_t>(i)]).c_str());
  }
  return menu;
}

void TListSpinEdit::ShowValueMenu() { TrackValueMenu(BuildValueMenu()); }

owl::TResult TListSpinEdit::EvCommand(uint id, HWND hWndCtl, uint notifyCode) {
  // The upper bound matters because PutItem uses the index unchecked.
  if (id >= kFirstMenuId && id < kFirstMenuId + static_cast<uint>(GetCount())) {
    PutItem(static_cast<int>(id - kFirstMenuId));
    UpdateArrows();
    return 0;
  }
  return TSpinEdit::EvCommand(id, hWndCtl, notifyCode);
}

void TListSpinEdit::SetupWindow() {
  TSpinEdit::SetupWindow();
  // LastValue is taken as the index of the item to show first, so the items must be added before
  // the window is set up. Any other value leaves the text alone.
  if (LastValue >= 0 && LastValue < GetCount()) {
    SetText(ToText(Items[static_cast<size_t>(LastValue)]).c_str());
  }
  UpdateArrows();
}

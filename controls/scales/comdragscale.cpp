// The drag-scale control behind the scale faces, and its observers.
#include "controls/scales/comdragscale.h"

#include <algorithm>
#include <cmath>

#include "data/units/unitsconv.h"
#include "framework/commands/commands.h"
#include "platform/win/input.h"
#include "platform/win/win.h"

// The near-side bit has the opposite sense in the two style sets, so it is flipped and the other
// bits pass through. Applying the function twice gives back the original style.
int DragScaleStyleOf(int comStyle) { return comStyle ^ ScaleStyle::kNearSide; }

namespace {

int ColourIndexOf(int comStyle) { return (comStyle & ScaleStyle::kButtonFace) ? 2 : 5; }

}  // namespace

// The id serves twice: as the control's id and as observerId, which goes out with the callbacks so
// that an observer of several scales can tell them apart. A style without the horizontal bit makes
// a vertical scale.
COMDragScale::COMDragScale(owl::TWindow *parent, int inset1, int inset2, int style, int id)
    : DragScaleControl(parent, id, inset1, inset2, DragScaleStyleOf(style), ColourIndexOf(style),
                       !(style & ScaleStyle::kHorizontal), 1e35),
      observerId(id) {}

COMDragScale::COMDragScale(HWND existing, int inset1, int inset2, int style, int id)
    : DragScaleControl(existing, id, inset1, inset2, DragScaleStyleOf(style), ColourIndexOf(style),
                       !(style & ScaleStyle::kHorizontal), 1e35),
      observerId(id) {}

// If CleanupWindow has already run, the list is empty and this does nothing.
COMDragScale::~COMDragScale() { ReleaseObservers(); }

HRESULT COMDragScale::Create(HWND parent, int inset1, int inset2, int style, int id,
                             IDragScale **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  COMDragScale *s = nullptr;
  // The two lambdas cover a bare HWND and a parent window object. *out is null until hr has been
  // checked, so a caller sees no half-made scale.
  const HRESULT hr = Build(
      parent, style, s, [&](HWND h) { return new COMDragScale(h, inset1, inset2, style, id); },
      [&](owl::TWindow *w) { return new COMDragScale(w, inset1, inset2, style, id); });
  if (FAILED(hr)) return hr;
  *out = s;
  return S_OK;
}

HRESULT COMDragScale::Finish(COMDragScale *s, bool aliasWindow) {
  // An aliased scale uses a window that already exists, so only the other kind sets WS_VISIBLE and
  // creates one.
  if (!aliasWindow) {
    s->Attr.Style |= WS_VISIBLE;
    if (!s->owl::TWindow::Create()) {
      // No reference has been counted at this point, so the object is deleted directly instead of
      // through Release. The caller must look at the result before using s.
      delete s;
      return E_FAIL;
    }
  }
  s->AddRef();
  return S_OK;
}

STDMETHODIMP COMDragScale::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<IDragScale, IScale, IScaleEx, IModuloScale, IScaleFonts,
                                IOleWindow>(this, iid, out);
}

STDMETHODIMP_(ULONG) COMDragScale::AddRef() { return refs_.AddRef(); }

STDMETHODIMP_(ULONG) COMDragScale::Release() { return refs_.Release(this); }

// --- observers ----------------------------------------------------------------------------

void COMDragScale::ReleaseObservers() {
  std::vector<IDragScaleObserver *> held;
  // The member list is emptied before the first Release. An observer that calls Unadvise while
  // being released is then not found and gets E_FAIL, instead of being released twice.
  held.swap(observers);
  for (IDragScaleObserver *o : held) o->Release();
}

void COMDragScale::CleanupWindow() {
  // Observers are let go when the window goes, not just in the destructor. An observer that itself
  // holds a reference to the scale would otherwise keep both alive.
  ReleaseObservers();
  DragScaleControl::CleanupWindow();
}

STDMETHODIMP COMDragScale::Advise(IDragScaleObserver *o) {
  if (!o) return E_FAIL;
  // An observer may be registered once only; a second Advise with the same pointer adds no
  // reference.
  if (std::find(observers.begin(), observers.end(), o) != observers.end()) return E_INVALIDARG;
  o->AddRef();
  observers.push_back(o);
  // The new observer gets the current geometry at once, so it need not wait for the next change.
  // The pair holds the pixels per data unit and the negated origin value, as in OnScaleChanged.
  const double geometry[2] = {pixelsPerDataUnit, -originValue};
  o->OnScaleChanged(observerId, 0, geometry);
  return S_OK;
}

STDMETHODIMP COMDragScale::Unadvise(IDragScaleObserver *o) {
  // The search compares raw pointers, so the caller must pass the same interface pointer it gave
  // to Advise.
  auto it = std::find(observers.begin(), observers.end(), o);
  if (!o || it == observers.end()) return E_FAIL;
  // The entry is removed before Release, because that call may destroy the observer or come back
  // into this scale.
  observers.erase(it);
  o->Release();
  return S_OK;
}

HRESULT COMDragScale::GetDataRange(double *dataTop, double *dataBottom, bool *converted, void *) {
  // Observers are asked in the order they were advised, and the first to return exactly S_OK
  // decides the range. Other results, S_FALSE included, pass the question on. If none answers, the
  // outputs stay untouched and the result is S_FALSE.
  const std::vector<IDragScaleObserver *> held = observers;
  for (IDragScaleObserver *o : held) {
    double range[2] = {0, 0};
    short valid = 0;
    if (o->GetDataRange(observerId, range, &valid) == S_OK) {
      *dataTop = range[0];
      *dataBottom = range[1];
      *converted = false;
      return S_OK;
    }
  }
  return S_FALSE;
}

void COMDragScale::DoAutoScale() {
  // This control works out no range of its own here; the observers are asked to rescale. The copy
  // lets them advise or unadvise during the call, as in the other notifications.
  const std::vector<IDragScaleObserver *> held = observers;
  for (IDragScaleObserver *o : held) o->OnAutoScale(observerId);
}

void COMDragScale::OnScaleChanged() {
  // The geometry is taken once before the loop, so all the observers get the same pair even if one
  // of them changes the scale in its callback.
  const double geometry[2] = {pixelsPerDataUnit, -originValue};
  const std::vector<IDragScaleObserver *> held = observers;
  for (IDragScaleObserver *o : held) o->OnScaleChanged(observerId, 0, geometry);
}

void COMDragScale::OnUserRescale(int code) {
  const std::vector<IDragScaleObserver *> held = observers;
  for (IDragScaleObserver *o : held) o->OnUserRescale(observerId, code);
}

void COMDragScale::OnDragStart(int zone) {
  const std::vector<IDragScaleObserver *> held = observers;
  for (IDragScaleObserver *o : held) o->OnDragStart(observerId, zone);
}

// --- IScale -------------------------------------------------------------------------------

STDMETHODIMP COMDragScale::SetUnits(const double *pair, IZELString *unitText) {
  const std::u16string text = ZEL::String::FromInterface(unitText).ToStdWString();
  if (pair) {
    // Starting from a copy of the current conversion keeps the fields that this call does not set.
    ScaleConversion c = conversion;
    c.multiplier = pair[0];
    c.offset = pair[1];
    c.unitText = text;
    DragScale::SetUnits(c);
    return S_OK;
  }
  // Without a pair only the unit text can change, and the same text again costs no repaint.
  if (text == conversion.unitText) return S_OK;
  conversion.unitText = text;
  OnUnitsTextChanged();
  if (!hidden && GetHandle()) Invalidate(false);
  return S_OK;
}

STDMETHODIMP COMDragScale::GetUnits(double *pair, IZELString **unitText) {
  if (!pair) return E_POINTER;
  pair[0] = conversion.multiplier;
  pair[1] = conversion.offset;
  // The text is optional for the caller, while the pair is required.
  if (unitText) ZEL::String::FromStdWString(conversion.unitText).GetInterface(unitText);
  return S_OK;
}

STDMETHODIMP COMDragScale::SetRange(const double *range) {
  if (!range) return E_POINTER;
  ApplyRange(range[0], range[1]);
  return S_OK;
}

STDMETHODIMP COMDragScale::SetRect(const RECT *r) {
  if (!r) return E_POINTER;
  if (!GetHandle()) return E_FAIL;
  // An aliased scale shares its window, so the rectangle is used as it stands and the window is
  // not moved.
  if (aliased) {
    DragScale::SetRect(*r);
    return S_OK;
  }
  const int w = r->right - r->left, h = r->bottom - r->top;
  // A scale with its own window is laid out from the window's origin, and the window takes the
  // position. {10, 20, 70, 220} gives the layout {0, 0, 60, 200} in a window placed at (10, 20).
  DragScale::SetRect({0, 0, w, h});
  ::SetWindowPos(GetHandle(), nullptr, r->left, r->top, w, h,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
  return S_OK;
}

STDMETHODIMP COMDragScale::GetPixelGeometry(int *value, double *geometry) {
  ScaleFaceOps::GetPixelGeometry(*this, value, geometry);
  // S_FALSE marks a disabled scale. The geometry has been requested all the same, and SUCCEEDED
  // holds for both results.
  return GetHandle() && !::IsWindowEnabled(GetHandle()) ? S_FALSE : S_OK;
}

STDMETHODIMP COMDragScale::SetUnitsConversion(IUnitsConversion *p) {
  bool changed = false;
  const HRESULT hr = ScaleFaceOps::SetUnitsConversion(*this, units, p, &changed);
  // Both rectangles are invalidated because they can differ: a derived scale may paint outside its
  // client rectangle. The result of the call is returned whether or not anything changed.
  if (changed && !hidden) {
    painter->Invalidate(paintRect);
    painter->Invalidate(clientRect);
  }
  return hr;
}

STDMETHODIMP COMDragScale::GetPreferredThickness(int characters, HDC, HDC, int *out) {
  // Derived scales that add to *out rely on this null check. The two device contexts play no part
  // in the result.
  if (!out) return E_POINTER;
  *out = DragScale::GetPreferredThickness(characters);
  return S_OK;
}

STDMETHODIMP COMDragScale::SetCaption(IZELString *text) {
  DragScale::SetCaption(ZEL::String::FromInterface(text).ToStdWString());
  return S_OK;
}

STDMETHODIMP COMDragScale::ShowCaption(bool show) {
  // This stores the flag and asks for no repaint.
  showCaption = show;
  return S_OK;
}

// Until print previews land, a printer's fonts are made for the printer and the drawing goes
// to dc.
STDMETHODIMP COMDragScale::Draw(HDC dc, HDC printer, bool screenFonts) {
  if (!dc) return E_POINTER;
  if (screenFonts)
    UseSharedFonts();
  else
    CreateFonts(printer ? printer : dc);
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  HGDIOBJ oldFont =
      SelectObject(dc, GetFont(vertical ? (farSide ? kUpFont : kDownFont) : kNormalFont));
  // With centred alignment the x passed to TextOutW is the middle of the text, not its left end. A
  // far-side vertical scale with the client rectangle {0, 0, 60, 200} gets its title at (2, 100).
  const UINT oldAlign = SetTextAlign(dc, TA_TOP | TA_CENTER);
  const std::u16string text = TitleText(false);
  const RECT &c = clientRect;
  if (vertical)
    TextOutW(dc, farSide ? c.left + 2 : c.right - 2, (c.top + c.bottom) / 2, text.c_str(),
             int(text.size()));
  else
    TextOutW(dc, (c.left + c.right) / 2, farSide ? c.top + 2 : c.bottom - labelHeight - 2,
             text.c_str(), int(text.size()));
  // The caller's alignment, font and background mode are restored before the scale draws. The
  // title font is thus out of dc before the fonts are switched back below.
  SetTextAlign(dc, oldAlign);
  SelectObject(dc, oldFont);
  SetBkMode(dc, oldMode);
  // The client rectangle's corner is handed on as the drawing offset.
  const POINT origin{c.left, c.top};
  Scale::Draw(dc, nullptr, false, &origin);
  if (!screenFonts) UseSharedFonts();
  return S_OK;
}

// --- IDragScale ---------------------------------------------------------------------------

STDMETHODIMP COMDragScale::SetPresetRange(const double *range) {
  if (!range) return E_POINTER;
  const double m = conversion.multiplier, o = conversion.offset;
  // Turns a displayed value back into a data value, the inverse of (data + offset) * multiplier.
  // With multiplier 2 and offset 10, a displayed 50 becomes 50 / 2 - 10 = 15. A zero multiplier
  // gives 0 instead of a division by zero.
  auto toData = [&](double v) { return m != 0 ? v / m - o : 0; };
  const double pair[2] = {double(float(toData(range[0]))), toData(range[1])};
  return SetPresetRangeData(pair);
}

STDMETHODIMP COMDragScale::SetPresetRangeData(const double *range) {
  if (!range) return E_POINTER;
  // This records the preset range and leaves the range on display as it is.
  fullTop = range[0];
  fullBottom = range[1];
  return S_OK;
}

STDMETHODIMP COMDragScale::SetLimitRange(double maximumValue, double minimumValue) {
  maximum = std::min(maximumValue, kBound);
  minimum = std::max(minimumValue, -kBound);
  // The old range is saved before snapping and the new limits can alter it. The comparison below
  // then repaints and notifies only if the range really moved.
  const double oldTop = top, oldBottom = bottom;
  double a = top, b = bottom;
  if (snap.IsOn()) SnapRange(a, b, true);
  SetLimits(a, b);
  // top and bottom are read again here, because SetLimits may have changed the values passed to
  // it.
  DragScale::SetRange(top, bottom);
  if (!hidden && (top != oldTop || bottom != oldBottom)) {
    ScaleChanged();
    painter->Invalidate(scaleRect);
  }
  return S_OK;
}

STDMETHODIMP COMDragScale::SetSnap(double step, double base) {
  snap = {step, base};
  // The current range is applied again so that the new snap setting acts on it now, not at the
  // next change.
  DragScale::SetRange(top, bottom);
  return S_OK;
}

STDMETHODIMP COMDragScale::AutoScale() {
  // The observers rescale first and are then told that a rescale took place, so the second call
  // finds the new range.
  DoAutoScale();
  OnUserRescale(kRescaleAuto);
  return S_OK;
}

STDMETHODIMP COMDragScale::SetDragMode(int mode) {
  dragMode = mode;
  return S_OK;
}

STDMETHODIMP COMDragScale::GetDragMode(int *mode) {
  if (!mode) return E_POINTER;
  *mode = CurrentDragMode();
  return S_OK;
}

STDMETHODIMP COMDragScale::GetStyle(int *style) {
  if (!style) return E_POINTER;
  *style = windowStyle;
  return S_OK;
}

STDMETHODIMP COMDragScale::SetStyle(int style) {
  // The exclusive or leaves just the bits that differ. The menu is updated if one of bits 8 to 13,
  // 22 or 23 has changed; other bits are stored without a new layout or repaint.
  const int changed = style ^ windowStyle;
  windowStyle = style;
  if (changed & (0x3F00 | 0xC00000)) UpdateMenu(style);
  return S_OK;
}

int COMDragScale::PrintStyle() const {
  // The mask keeps the low byte without bit 1, so 0x1F03 becomes 0x01. Direction and side are then
  // added from the live fields, which were fixed when the scale was built.
  return (windowStyle & 0xFD) | (vertical ? 0 : ScaleStyle::kHorizontal) |
         (farSide ? 0 : ScaleStyle::kNearSide);
}

void COMDragScale::CopyInto(IScale &copy, const RECT *r) {
  // One array carries first the conversion pair and then the range, so each must be handed over
  // before the next is fetched.
  double pair[2];
  ZEL::String unit;
  GetUnits(pair, unit.Out());
  copy.SetUnits(pair, unit.AsInterface());
  GetRange(pair);
  copy.SetRange(pair);
  copy.SetCaption(ZEL::String::FromStdWString(caption).AsInterface());
  copy.ShowCaption(showCaption);
  // Without a rectangle from the caller, the copy takes this scale's own client rectangle.
  copy.SetRect(r ? r : &clientRect);
}

STDMETHODIMP COMDragScale::CreatePrintScale(const RECT *r, IScale **out) {
  if (!out) return E_POINTER;
  IScale *copy = nullptr;
  // The copy arrives with a reference that passes to the caller. Derived scales override this
  // method to create another kind of copy but fill it through the same CopyInto.
  HRESULT hr = COMScale::Create(PrintStyle(), int(startMargin), endMargin, &copy);
  if (FAILED(hr)) return hr;
  CopyInto(*copy, r);
  *out = copy;
  return S_OK;
}

STDMETHODIMP COMDragScale::ShowScale(bool show) {
  if (visible == show) return S_OK;
  visible = show;
  painter->Invalidate(paintRect);
  painter->Invalidate(clientRect);
  return S_OK;
}

STDMETHODIMP COMDragScale::Enable(bool enable) {
  // The menu button is a window of its own, so it is switched separately and before the test for
  // the scale's handle.
  if (menuButton) ::EnableWindow(menuButton, enable);
  if (!GetHandle()) return S_OK;
  // IsWindowEnabled returns a BOOL that may be any non-zero value, so it is reduced to a bool
  // before the comparison. Repeating the current state skips the repaint and the notification.
  if ((::IsWindowEnabled(GetHandle()) != FALSE) != enable) {
    Invalidate(false);
    owl::TWindow::EnableWindow(enable);
    painter->Invalidate(paintRect);
    painter->Invalidate(clientRect);
    // Enabling changes what the scale reports, since GetTickCount gives 0 while it is disabled.
    // The call is virtual, so a derived scale can refresh its own state as well.
    ScaleChanged();
  }
  return S_OK;
}

STDMETHODIMP COMDragScale::SetColourKey(bool show, COLORREF colour) {
  showColourKey = show;
  // Hiding the key keeps the last colour and ignores the argument.
  if (show) keyColour = owl::TColor(colour);
  painter->Invalidate(paintRect);
  painter->Invalidate(clientRect);
  return S_OK;
}

STDMETHODIMP COMDragScale::GetSideCode(int which, int *out) {
  if (!out) return E_POINTER;
  if (which == 0 || which == 1) {
    *out = which == 0 ? 2 : 1;
    return S_OK;
  }
  *out = 0;
  return E_FAIL;
}

// --- IScaleEx, IModuloScale, IScaleFonts, IOleWindow --------------------------------------

STDMETHODIMP COMDragScale::GetTickCount(int *out) {
  if (!out) return E_POINTER;
  if (GetHandle() && !::IsWindowEnabled(GetHandle())) {
    *out = 0;
    // S_FALSE passes a SUCCEEDED test, so a caller that must tell a disabled scale from one
    // without ticks has to compare with S_OK.
    return S_FALSE;
  }
  *out = TickMarkCount();
  return S_OK;
}

STDMETHODIMP COMDragScale::GetClientRect(RECT *out) {
  if (!out) return E_POINTER;
  *out = clientRect;
  return S_OK;
}

STDMETHODIMP COMDragScale::GetWindow(HWND *out) {
  if (!out) return E_POINTER;
  *out = GetHandle();
  return S_OK;
}

// --- the owners' commands ---------------------------------------------------------------

IScaleCommandOwner *COMDragScale::CommandOwner() const {
  // The first observer offering the command interface is chosen. The pointer returned carries the
  // reference from QueryInterface, which the caller must release.
  for (IDragScaleObserver *o : observers) {
    IScaleCommandOwner *owner = nullptr;
    if (SUCCEEDED(o->QueryInterface(IID_IScaleCommandOwner, reinterpret_cast<void **>(&owner))) &&
        owner)
      return owner;
  }
  return nullptr;
}

HRESULT COMDragScale::UpdateMenuState() {
  IScaleCommandOwner *owner = CommandOwner();
  if (!owner) return S_FALSE;
  // The include item is looked up only when the style asks for it. Either of the two low state
  // bits is enough to tick it.
  if (windowStyle & kIncludeInAutoScale) {
    CommandEnabler include;
    owner->QueryCommand(observerId, kIncludeCommand, &include);
    if (menu)
      ::CheckMenuItem(menu, kIncludeItem,
                      MF_BYCOMMAND | ((include.State() & 3) ? MF_CHECKED : MF_UNCHECKED));
  }
  CommandEnabler guides;
  // The owner is queried even without a menu; only the change to the menu item depends on one.
  owner->QueryCommand(observerId, kGuideLinesCommand, &guides);
  if (menu && !guides.Enabled())
    ::EnableMenuItem(menu, kGuideLinesItem, MF_BYCOMMAND | MF_DISABLED);
  owner->Release();
  return S_OK;
}

HRESULT COMDragScale::DoMenuCommand(UINT id) {
  // Other ids are turned away before an owner is looked up, so there is no reference to give back.
  // S_FALSE tells the caller that the command was not handled, here or for want of an owner.
  if (id != kIncludeItem && id != kGuideLinesItem) return S_FALSE;
  IScaleCommandOwner *owner = CommandOwner();
  if (!owner) return S_FALSE;
  owner->RunCommand(observerId, id == kIncludeItem ? kIncludeCommand : kGuideLinesCommand);
  owner->Release();
  return S_OK;
}

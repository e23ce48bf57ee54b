// The window-less scale behind the scale faces.
#include "controls/scales/comscale.h"

#include "controls/ui/shellfonts.h"
#include "data/units/unitsconv.h"
#include "platform/win/win.h"

// Implements a scale that owns no window: callers set units, range and rectangle through the COM
// faces, then have it drawn into a device context they supply. Style bits are turned into
// orientation and side at construction, so style 0 gives a vertical scale with its tick band on
// the far side. The second half holds free functions over a plain Scale, which the face template
// forwards to, so they touch only state that Scale itself has. Set-up calls leave their results in
// the conversion, rectangle and geometry fields, which drawing and the pixel/value queries read
// later.
COMScale::COMScale(int style, int inset1, int inset2)
    : TrevoScale(!(style & ScaleStyle::kNearSide), inset1, inset2,
                 !(style & ScaleStyle::kHorizontal), 1e35) {}

// The AddRef here is the caller's reference, so the caller ends the object's life with Release.
HRESULT COMScale::Create(int style, int inset1, int inset2, IScale **out) {
  if (!out) return E_POINTER;
  auto *s = new COMScale(style, inset1, inset2);
  s->AddRef();
  *out = s;
  return S_OK;
}

STDMETHODIMP COMScale::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<IScale, IScaleEx, IModuloScale, IScaleFonts>(this, iid, out);
}

STDMETHODIMP_(ULONG) COMScale::AddRef() { return refs_.AddRef(); }

STDMETHODIMP_(ULONG) COMScale::Release() { return refs_.Release(this); }

// --- IScale -------------------------------------------------------------------------------

STDMETHODIMP COMScale::SetUnits(const double *pair, IZELString *unitText) {
  // Working on a copy of the current conversion carries the modulo settings through a change of
  // multiplier and offset.
  ScaleConversion c = conversion;
  c.unitText = ZEL::String::FromInterface(unitText).ToStdWString();
  // Without a pair only the unit text changes; multiplier and offset stay, and Scale::SetUnits is
  // not run.
  if (!pair) {
    conversion.unitText = c.unitText;
    return S_OK;
  }
  c.multiplier = pair[0];
  c.offset = pair[1];
  Scale::SetUnits(c);
  return S_OK;
}

STDMETHODIMP COMScale::GetUnits(double *pair, IZELString **unitText) {
  return ScaleFaceOps::GetUnits(*this, pair, unitText);
}

STDMETHODIMP COMScale::SetRange(const double *range) {
  if (!range) return E_POINTER;
  const double m = conversion.multiplier, o = conversion.offset;
  // Inverts scale = (data + offset) * multiplier: with multiplier 2 and offset 3, a scale value of
  // 20 becomes 20 / 2 - 3 = 7. A zero multiplier has no inverse, so both ends become 0.
  auto toData = [&](double v) { return m != 0 ? v / m - o : 0; };
  Scale::SetDisplayRange(double(float(toData(range[0]))), toData(range[1]));
  return S_OK;
}

STDMETHODIMP COMScale::SetRect(const RECT *r) {
  if (!r) return E_POINTER;
  // This copy is what GetClientRect returns and what DrawTitle places the title against; the base
  // class gets the rectangle separately.
  rect = *r;
  Scale::SetRect(*r);
  return S_OK;
}

STDMETHODIMP COMScale::GetPixelGeometry(int *value, double *geometry) {
  ScaleFaceOps::GetPixelGeometry(*this, value, geometry);
  return S_OK;
}

// The changed flag is dropped here, so a caller gets S_OK both for a new binding and for one
// already in place.
STDMETHODIMP COMScale::SetUnitsConversion(IUnitsConversion *p) {
  bool changed = false;
  return ScaleFaceOps::SetUnitsConversion(*this, units, p, &changed);
}

STDMETHODIMP COMScale::GetPreferredThickness(int characters, HDC dc, HDC printer, int *out) {
  if (!out) return E_POINTER;
  // A screen DC is borrowed only when the caller gave neither DC, and only that one is released
  // below. When both are given, the printer is measured.
  HDC screen = (!dc && !printer) ? GetDC(nullptr) : nullptr;
  HDC measure = printer ? printer : dc ? dc : screen;
  // Fonts have to be made for the measuring DC before the digit is measured with one of them.
  CreateFonts(measure);
  // One digit stands for every label character. With labelHeight 13 and a digit 7 wide and 13
  // high, six characters need 13 + 42 + 8 = 63 on a vertical scale; a horizontal one needs 13 + 13
  // + 8 = 34, whatever the character count.
  const SIZE zero = TextExtent(measure, GetFont(kNormalFont), u"0");
  *out = labelHeight + (vertical ? characters * zero.cx : zero.cy) + 8;
  if (screen) ReleaseDC(nullptr, screen);
  return S_OK;
}

STDMETHODIMP COMScale::SetCaption(IZELString *text) {
  caption = ZEL::String::FromInterface(text);
  return S_OK;
}

STDMETHODIMP COMScale::ShowCaption(bool show) {
  showCaption = show;
  return S_OK;
}

// Until print previews land, a printer's fonts are made for the printer and the drawing goes
// to dc.
STDMETHODIMP COMScale::Draw(HDC dc, HDC printer, bool screenFonts) {
  if (!dc) return E_POINTER;
  // The fonts must be settled before DrawTitle, which selects one of them into dc.
  if (screenFonts)
    UseSharedFonts();
  else
    CreateFonts(printer ? printer : dc);
  DrawTitle(dc);
  static_cast<Scale *>(this)->Draw(dc, nullptr, false);  // a derived scale adds to it
  return S_OK;
}

// --- IScaleEx and the title ----------------------------------------------------------------

STDMETHODIMP COMScale::GetTickCount(int *out) {
  if (!out) return E_POINTER;
  *out = TickMarkCount();
  return S_OK;
}

STDMETHODIMP COMScale::GetClientRect(RECT *out) {
  if (!out) return E_POINTER;
  *out = rect;
  return S_OK;
}

// Centres the title along the axis, 2 units inside the edge of rect: left or top for a far-side
// scale, right or bottom otherwise. Font, alignment and background mode are put back because the
// DC belongs to the caller.
void COMScale::DrawTitle(HDC dc) {
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  HGDIOBJ oldFont =
      SelectObject(dc, GetFont(vertical ? (farSide ? kUpFont : kDownFont) : kNormalFont));
  const std::u16string text =
      ScaleTitleText(caption.ToStdWString(), showCaption, conversion.unitText);
  const int n = int(text.size());
  UINT oldAlign;
  if (vertical) {
    oldAlign = SetTextAlign(dc, TA_TOP | TA_CENTER);
    TextOutW(dc, farSide ? rect.left + 2 : rect.right - 2, y + pixelLength / 2, text.c_str(), n);
  } else if (farSide) {
    oldAlign = SetTextAlign(dc, TA_TOP | TA_CENTER);
    TextOutW(dc, x + pixelLength / 2, rect.top + 2, text.c_str(), n);
  } else {
    oldAlign = SetTextAlign(dc, TA_BOTTOM | TA_CENTER);
    TextOutW(dc, x + pixelLength / 2, rect.bottom - 2, text.c_str(), n);
  }
  SetTextAlign(dc, oldAlign);
  SelectObject(dc, oldFont);
  SetBkMode(dc, oldMode);
}

// --- shared face operations ---------------------------------------------------------------

namespace ScaleFaceOps {

HRESULT SetUnitsConversion(Scale &s, UnitConvHandle &units, IUnitsConversion *p, bool *changed) {
  *changed = false;
  if (!p) return S_OK;
  UnitConvHandle h;
  try {
    // Binding into a local handle leaves the scale's present units in place if this throws, and
    // the catch keeps the exception from crossing the COM call.
    UnitConvHandle::BindConversion(h, p);
  } catch (...) {
    return E_FAIL;
  }
  // Binding the same conversion again stops here, so changed stays false and the scale is not set
  // up anew.
  if (h.Get() == units.Get()) return S_OK;
  units = h;
  ScaleConversion c(units);
  // The conversion built from the units replaces the whole old one, so the modulo fields must be
  // copied over first or they would be lost.
  c.moduloRange = s.conversion.moduloRange;
  c.moduloBase = s.conversion.moduloBase;
  c.moduloOffset = s.conversion.moduloOffset;
  s.Scale::SetUnits(c);
  *changed = true;
  return S_OK;
}

void GetPixelGeometry(const Scale &s, int *value, double *geometry) {
  if (value) *value = s.geometryFlag;
  if (geometry) {
    geometry[0] = s.pixelsPerDataUnit;
    // The origin goes out negated and SetPixelGeometry negates it again, so the pair can be handed
    // from one scale to another: 5 pixels per unit from origin 20 travels as (5, -20).
    geometry[1] = -s.originValue;
  }
}

HRESULT GetUnits(const Scale &s, double *pair, IZELString **unitText) {
  if (!pair || !unitText) return E_POINTER;
  pair[0] = s.conversion.multiplier;
  pair[1] = s.conversion.offset;
  ZEL::String::FromStdWString(s.conversion.unitText).GetInterface(unitText);
  return S_OK;
}

HRESULT GetRange(const Scale &s, double *range) {
  if (!range) return E_POINTER;
  // The order of the ends follows orientation: top 100 and bottom 0 are returned as (100, 0) when
  // vertical and (0, 100) when horizontal.
  range[0] = s.vertical ? s.top : s.bottom;
  range[1] = s.vertical ? s.bottom : s.top;
  return S_OK;
}

HRESULT SetDisplayRange(Scale &s, const double *range) {
  if (!range) return E_POINTER;
  s.SetDisplayRange(range[0], range[1]);
  return S_OK;
}

HRESULT GetDisplayRange(const Scale &s, double *range) {
  if (!range) return E_POINTER;
  s.GetDisplayRange(range[0], range[1]);
  return S_OK;
}

// Works in data units, the reverse of DataValueToPixel: at 5 pixels per unit from origin 20, pixel
// 50 is 50 / 5 + 20 = 30.
HRESULT PixelToDataValue(const Scale &s, int pixel, double *out) {
  if (!out) return E_POINTER;
  if (s.pixelsPerDataUnit == 0) return E_FAIL;
  *out = pixel / s.pixelsPerDataUnit + s.originValue;
  return S_OK;
}

// Works in scale units, counted from top: at 4 pixels per unit with top 10, pixel 20 is 15.
HRESULT PixelToValue(const Scale &s, int pixel, double *out) {
  if (!out) return E_POINTER;
  if (s.pixelsPerUnit == 0) return E_FAIL;
  *out = pixel / s.pixelsPerUnit + s.top;
  return S_OK;
}

HRESULT DataValueToPixel(const Scale &s, double value, double *out) {
  if (!out) return E_POINTER;
  *out = (value - s.originValue) * s.pixelsPerDataUnit;
  return S_OK;
}

HRESULT ToScaleUnits(const Scale &s, double value, double *out) {
  if (!out) return E_POINTER;
  *out = s.ToScaleUnits(value);
  return S_OK;
}

HRESULT GetMinorTicks(const Scale &s, int *out, double *first, double *spacing) {
  if (out) *out = 0;
  if (first) *first = s.firstTickPixel;
  if (spacing) *spacing = s.tickPixelStep;
  return S_OK;
}

// Gives the ends of the axis in pixels, shifted by the start margin. Length 200 with margin 10
// gives (-10, 190) when vertical and (190, -10) when horizontal.
HRESULT GetPixelExtent(const Scale &s, int *a, int *b) {
  const int inset = int(s.startMargin);
  if (a) *a = s.vertical ? -inset : s.pixelLength - inset;
  if (b) *b = s.vertical ? s.pixelLength - inset : -inset;
  return S_OK;
}

HRESULT GetTicks(Scale &s, int n, ScaleTick *out, int *count) {
  s.TickMarks(n, out, count);
  return S_OK;
}

HRESULT GetClientLimits(const Scale &s, double *a, double *b) {
  if (a) *a = s.dataTop;
  if (b) *b = s.dataBottom;
  return S_OK;
}

HRESULT SetClientLimits(Scale &s, double a, double b) {
  s.dataTop = a;
  s.dataBottom = b;
  return S_OK;
}

// Without a geometry only the flag is stored and length is ignored.
HRESULT SetPixelGeometry(Scale &s, int value, const double *geometry, int length) {
  if (geometry)
    s.SetPixelGeometry(geometry[0], -geometry[1], length, value);
  else
    s.geometryFlag = value;
  return S_OK;
}

HRESULT GetTickSpacing(const Scale &s, int flags, int *out, double *first, double *spacing) {
  // Bit 0 of flags asks for major ticks, whose spacing is the minor step times the minors per
  // major: a step of 4 pixels with 5 minors gives 20.
  if (!(flags & 1)) return GetMinorTicks(s, out, first, spacing);
  if (out) *out = 0;
  if (first) *first = s.firstTickPixel;
  if (spacing) *spacing = s.tickPixelStep * s.minorsPerMajor;
  return S_OK;
}

// Only stores the two values; moduloOffset and the rest of the conversion stay as they were.
HRESULT SetModulo(Scale &s, double range, double base) {
  s.conversion.moduloRange = range;
  s.conversion.moduloBase = base;
  return S_OK;
}

HRESULT GetModulo(const Scale &s, double *range, double *base) {
  if (range) *range = s.conversion.moduloRange;
  if (base) *base = s.conversion.moduloBase;
  return S_OK;
}

HRESULT SetFontSize(Scale &s, int points) {
  s.fontSize = points;
  // The small size is cut to a whole number, so 10 gives 8 and 12 gives 10. No font is made here.
  s.smallFontSize = int(points * 0.85);
  return S_OK;
}

HRESULT GetDefaultFontSize(int *out) {
  if (!out) return E_FAIL;
  *out = ZEL::DefaultShellDlgFontSize();
  return S_OK;
}

HRESULT GetFontSize(const Scale &s, int *out) {
  if (!out) return E_FAIL;
  *out = s.fontSize;
  return S_OK;
}

}  // namespace ScaleFaceOps

/*
 * Couples a drag scale to a colour map and keeps the two in step. The constructors and
 * ScaleChanged copy the scale's top and bottom into the map, and a scheme or count choice, made by
 * a caller or from the menu, rebuilds it, tells the colour observers and asks for a repaint. Paint
 * then lets the base draw the scale into a bitmap, adds the bar from the map and copies the result
 * to the window. The rectangle methods keep a band at the right edge free for that bar.
 */
#include "controls/scales/colourdragscale.h"

#include "controls/ui/popupmenu.h"
#include "platform/win/win.h"

namespace ZELControls {

ColourDragScale::ColourDragScale(owl::TWindow *parent, int inset1, int inset2, int style, int id,
                                 int scheme)
    : COMDragScale(parent, inset1, inset2, style, id) {
  Init(scheme);
}

ColourDragScale::ColourDragScale(HWND existing, int inset1, int inset2, int style, int id,
                                 int scheme)
    : COMDragScale(existing, inset1, inset2, style, id) {
  Init(scheme);
}

void ColourDragScale::Init(int scheme) {
  // The base constructor has already set top and bottom. A ScaleChanged call made during base
  // construction could not reach this class, so the limits are copied here.
  map_.top = top;
  map_.bottom = bottom;
  map_.Build(scheme, ColourMap::kDefaultCount);
  if (menuPopup) {
    MakeMenuButton(kColourMenu, false, kMenuButtonSize);
    UpdateMenu(windowStyle);
  }
}

HRESULT ColourDragScale::Create(HWND parent, int inset1, int inset2, int style, int id, int scheme,
                                IColourScale **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  ColourDragScale *s = nullptr;
  // Build is handed one factory for a bare HWND and one for a parent window object. The result is
  // copied to *out after hr is checked, so a failure leaves *out null.
  const HRESULT hr = Build(
      parent, style, s,
      [&](HWND h) { return new ColourDragScale(h, inset1, inset2, style, id, scheme); },
      [&](owl::TWindow *w) { return new ColourDragScale(w, inset1, inset2, style, id, scheme); });
  if (FAILED(hr)) return hr;
  *out = s;
  return S_OK;
}

STDMETHODIMP ColourDragScale::QueryInterface(REFIID iid, void **out) {
  return qv::QueryInterfaceList<IColourScale, qv::ThenBase<COMDragScale>>(this, iid, out);
}

template <class Call>
void ColourDragScale::TellColourObservers(Call call) {
  // The loop walks a copy, so a callback that advises or unadvises can change the member list
  // without breaking the iteration.
  const std::vector<IDragScaleObserver *> held = observers;
  for (IDragScaleObserver *o : held) {
    IColourScaleObserver *c = nullptr;
    // An observer without the colour interface is skipped. A successful query adds a reference,
    // which is given back after the call.
    if (SUCCEEDED(o->QueryInterface(IID_IColourScaleObserver, reinterpret_cast<void **>(&c))) &&
        c) {
      call(c);
      c->Release();
    }
  }
  if (GetHandle()) ::InvalidateRect(GetHandle(), nullptr, TRUE);
}

STDMETHODIMP ColourDragScale::SetScheme(int scheme) {
  // Build cannot refuse here, because map_.count is either the default or a count it has already
  // accepted. Observers are told and the window is repainted even when the scheme is unchanged.
  if (scheme != map_.scheme) map_.Build(scheme, map_.count);
  TellColourObservers([&](IColourScaleObserver *c) { c->OnSchemeChanged(observerId, scheme); });
  return S_OK;
}

STDMETHODIMP ColourDragScale::SetColourCount(int count) {
  if (count != map_.count) {
    const HRESULT hr = map_.Build(map_.scheme, count);
    // A refused count, such as 1, leaves the old map in place, and the observers hear nothing.
    if (FAILED(hr)) return hr;
  }
  TellColourObservers([&](IColourScaleObserver *c) { c->OnColourCountChanged(observerId, count); });
  return S_OK;
}

STDMETHODIMP ColourDragScale::GetScheme(int *out) {
  if (!out) return E_FAIL;
  *out = map_.scheme;
  return S_OK;
}

STDMETHODIMP ColourDragScale::GetColourCount(int *out) {
  if (!out) return E_FAIL;
  *out = map_.count;
  return S_OK;
}

STDMETHODIMP ColourDragScale::GetPreferredThickness(int characters, HDC dc, HDC printer, int *out) {
  const HRESULT hr = COMDragScale::GetPreferredThickness(characters, dc, printer, out);
  // The base checks out for null, so *out may be touched only after it succeeds. A plain thickness
  // of 50 becomes 74.
  if (SUCCEEDED(hr)) *out += kBarBand;
  return hr;
}

STDMETHODIMP ColourDragScale::CreatePrintScale(const RECT *r, IScale **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  IScale *copy = nullptr;
  HRESULT hr = ColourScale::Create(PrintStyle(), int(startMargin), endMargin, map_.scheme, &copy);
  if (FAILED(hr)) return hr;
  CopyInto(*copy, r);
  IColourScale *colours = nullptr;
  // Create has built the copy with this scheme but with the default count. A scale showing 64
  // colours therefore needs SetColourCount to bring the copy up from 31. The queried reference is
  // dropped, and the one from Create passes to the caller.
  if (SUCCEEDED(copy->QueryInterface(IID_IColourScale, reinterpret_cast<void **>(&colours)))) {
    colours->SetScheme(map_.scheme);
    colours->SetColourCount(map_.count);
    colours->Release();
  }
  *out = copy;
  return S_OK;
}

void ColourDragScale::SetRect(const RECT &r) {
  DragScaleControl::SetRect(r);
  // The base call sets x, so the shift has to come after it.
  if (vertical && farSide) x -= kBarBand;
}

RECT ColourDragScale::GetScaleRect(const RECT &r) {
  // Both edges move left, so the width stays the same: left 100 and right 160 become 76 and 136.
  return {r.left - kBarBand, r.top, r.right - kBarBand, r.bottom};
}

RECT ColourDragScale::GetPaintRect(const RECT &r) {
  return {r.left, r.top, r.right + kBarBand, r.bottom};
}

void ColourDragScale::ScaleChanged() {
  COMDragScale::ScaleChanged();
  map_.top = top;
  map_.bottom = bottom;
  map_.Build(map_.scheme, map_.count);
}

RECT ColourDragScale::BarRect() const {
  const RECT &c = clientRect;
  // The bar is kBarBand - kBarGap = 20 pixels wide and reaches past clientRect by the two margins.
  // With clientRect {0, 10, 80, 210} and margins of 10 it is {56, 0, 76, 220}.
  return {c.right - kBarBand, c.top - int(startMargin), c.right - kBarGap, c.bottom + endMargin};
}

void ColourDragScale::Paint(owl::TDC &tdc, bool erase, owl::TRect &rect) {
  // A disabled scale is painted by the base straight to the window, without the colour bar.
  if (!GetHandle() || !::IsWindowEnabled(GetHandle())) {
    COMDragScale::Paint(tdc, erase, rect);
    return;
  }
  RECT client{};
  ::GetClientRect(GetHandle(), &client);
  const int w = client.right - client.left, h = client.bottom - client.top;
  if (w <= 0 || h <= 0) return;
  HDC target = tdc;
  PaintBuffer nested;
  // A paint that arrives while another is composing must not draw over the half-finished bitmap in
  // buffer_, so it gets a local one.
  PaintBuffer &buffer = composing_ ? nested : buffer_;
  HDC memory = buffer.Get(target, w, h);
  if (!memory) return;
  const bool outer = !composing_;
  composing_ = true;
  // The final copy covers the whole client area and the bitmap may hold an earlier picture, so the
  // background has to be filled first.
  painter->PaintBackground(memory, client);  // parts the scale leaves alone
  ::SetBkMode(memory, TRANSPARENT);
  {
    owl::TDC offscreen(memory);
    COMDragScale::Paint(offscreen, erase, rect);
  }
  map_.Paint(memory, BarRect());
  ::BitBlt(target, 0, 0, w, h, memory, 0, 0, SRCCOPY);
  // A nested paint leaves the flag set, because the outer one is still using buffer_.
  if (outer) composing_ = false;
}

owl::TResult ColourDragScale::WindowProc(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) {
  if (msg == WM_COMMAND) {
    // Item 21211 selects scheme 3. CountOfItem returns 0 for ids that are not count items, so
    // other commands change nothing here and go on to the base like the rest.
    const UINT id = MenuCommandOf(p1, p2);
    if (id >= ColourMap::kFirstSchemeItem && id < ColourMap::kFirstCountItem)
      SetScheme(int(id - ColourMap::kFirstSchemeItem));
    else if (const int count = ColourMap::CountOfItem(id))
      SetColourCount(count);
  } else if (msg == WM_INITMENUPOPUP && menu) {
    const UINT scheme = ColourMap::kFirstSchemeItem + UINT(map_.scheme);
    // CountItem gives 0 for a count with no menu item, such as the default 31. No id in the loop
    // equals 0, so all the count items are then unchecked.
    const UINT count = ColourMap::CountItem(map_.count);
    for (UINT item = ColourMap::kFirstSchemeItem; item <= ColourMap::kLastCountItem; ++item)
      ::CheckMenuItem(menu, item,
                      MF_BYCOMMAND | (item == scheme || item == count ? MF_CHECKED : MF_UNCHECKED));
  }
  return COMDragScale::WindowProc(msg, p1, p2);
}

}  // namespace ZELControls

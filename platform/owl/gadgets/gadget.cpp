/*
 * Implements the base gadget and its separator, size grip, text and control kinds, which a gadget
 * window lays out and paints. Layout asks a gadget for its wanted size through GetDesiredSize,
 * starting from GetOuterSizes (borders plus margins), and hands the result back through SetBounds.
 * Bounds is the shared state behind it all: it is kept in window client coordinates, while
 * painting and hit testing work from 0, 0. Setters that affect size tell the window through
 * GadgetChangedSize; those that affect only the look just invalidate. Window is null outside a
 * window, so code here tests it before use.
 */
#include "platform/owl/gadgets/gadget.h"

#include <algorithm>

#include "platform/owl/gadgets/gadgetwi.h"

namespace owl {

// ---- TGadget ----

TGadget::TGadget(int id, TBorderStyle borderStyle) : BorderStyle(borderStyle), Id(id) {
  SetBorderStyle(borderStyle);
}

TGadget::~TGadget() {
  if (Window) Window->Remove(*this);
}

// Replaces all four border widths with the style's own width, so custom widths must be given to
// SetBorders after this call.
void TGadget::SetBorderStyle(TBorderStyle style) {
  BorderStyle = style;
  uint w = static_cast<uint>(TUIBorder::Width(static_cast<TUIBorder::TStyle>(style)));
  Borders = TBorders{w, w, w, w};
}

void TGadget::SetBorders(const TBorders &borders) {
  Borders = borders;
  if (Window) Window->GadgetChangedSize(*this);
}

void TGadget::SetMargins(const TMargins &margins) {
  Margins = margins;
  if (Window) Window->GadgetChangedSize(*this);
}

void TGadget::SetShrinkWrap(bool shrinkWrapWidth, bool shrinkWrapHeight) {
  ShrinkWrapWidth = shrinkWrapWidth;
  ShrinkWrapHeight = shrinkWrapHeight;
}

// Keeps the top left and stores the size in Bounds, where GetDesiredSize reads it back for an axis
// that does not shrink-wrap.
void TGadget::SetSize(const TSize &size) {
  Bounds.right = Bounds.left + size.cx;
  Bounds.bottom = Bounds.top + size.cy;
  if (Window) Window->GadgetChangedSize(*this);
}

void TGadget::SetVisible(bool visible) {
  if (Visible == visible) return;
  Visible = visible;
  if (Window) Window->GadgetChangedSize(*this);
}

// Without a window only pixel margins count; layout and border units give 0. For example, a left
// border of 2 units, a 1-pixel system border and a 3-pixel margin give left = 2 * 1 + 3 = 5.
void TGadget::GetOuterSizes(int &left, int &right, int &top, int &bottom) {
  int bw = ::GetSystemMetrics(SM_CXBORDER), bh = ::GetSystemMetrics(SM_CYBORDER);
  int ml = 0, mr = 0, mt = 0, mb = 0;
  if (Window)
    Window->GetMargins(Margins, ml, mr, mt, mb);
  else if (Margins.Units == TMargins::Pixels)
    ml = Margins.Left, mr = Margins.Right, mt = Margins.Top, mb = Margins.Bottom;
  left = static_cast<int>(Borders.Left) * bw + ml;
  right = static_cast<int>(Borders.Right) * bw + mr;
  top = static_cast<int>(Borders.Top) * bh + mt;
  bottom = static_cast<int>(Borders.Bottom) * bh + mb;
}

void TGadget::Invalidate(bool erase) {
  InvalidateRect(TRect(0, 0, Bounds.Width(), Bounds.Height()), erase);
}

// Moves the rectangle from gadget to window coordinates: with Bounds.left at 100, a span of 0 to
// 20 becomes 100 to 120.
void TGadget::InvalidateRect(const TRect &rect, bool erase) {
  if (!Window) return;
  TRect r = rect;
  r.Offset(Bounds.left, Bounds.top);
  Window->InvalidateRect(r, erase);
}

void TGadget::Update() {
  if (Window && Window->GetHandle()) Window->UpdateWindow();
}

void TGadget::SetEnabled(bool enabled) {
  if (Enabled == enabled) return;
  Enabled = enabled;
  Invalidate(true);
}

// Both rectangles are already in window coordinates, so they go straight to the window. The old
// one must be invalidated too, or the gadget's image would stay behind where it was.
void TGadget::SetBounds(const TRect &rect) {
  if (rect == Bounds) return;
  if (Window) {
    Window->InvalidateRect(Bounds, true);
    Window->InvalidateRect(rect, true);
  }
  Bounds = rect;
}

bool TGadget::IdleAction(long) { return false; }

void TGadget::CommandEnable() {}

void TGadget::SysColorChange() {}

void TGadget::GetDesiredSize(TSize &size) {
  int l, r, t, b;
  GetOuterSizes(l, r, t, b);
  size.cx = ShrinkWrapWidth ? l + r : Bounds.Width();
  size.cy = ShrinkWrapHeight ? t + b : Bounds.Height();
}

// With numChars set the width ignores the text: 4 characters averaging 7 pixels give 28. Empty
// text with numChars 0 is 0 wide but still one line high.
TSize TGadget::MeasureText(const TFont *font, const tstring &text, uint numChars) {
  TScreenDC dc;
  HGDIOBJ old = font ? ::SelectObject(dc, font->GetHandle()) : nullptr;
  TEXTMETRICW tm{};
  ::GetTextMetricsW(dc, &tm);
  TSize s(0, tm.tmHeight);
  if (numChars)
    s.cx = tm.tmAveCharWidth * static_cast<int>(numChars);
  else if (!text.empty())
    s.cx = dc.GetTextExtent(text).cx;
  // The font must be out of the DC before its owner deletes it.
  if (old) ::SelectObject(dc, old);
  return s;
}

void TGadget::Created() {}

void TGadget::Inserted() {}

void TGadget::Removed() {}

void TGadget::PaintBorder(TDC &dc) {
  if (BorderStyle == None) return;
  TUIBorder(TRect(0, 0, Bounds.Width(), Bounds.Height()),
            static_cast<TUIBorder::TStyle>(BorderStyle))
      .Paint(dc);
}

void TGadget::Paint(TDC &dc) { PaintBorder(dc); }

// The max calls stop the rectangle from inverting when the gadget is smaller than its borders and
// margins: width 10 with l = 6 and r = 8 gives right = max(6, 2) = 6, an empty width.
void TGadget::GetInnerRect(TRect &rect) {
  int l, r, t, b;
  GetOuterSizes(l, r, t, b);
  rect = TRect(l, t, std::max(l, static_cast<int>(Bounds.Width() - r)),
               std::max(t, static_cast<int>(Bounds.Height() - b)));
}

// The right and bottom edges are outside, so adjoining gadgets never both claim a point on their
// common edge. A hidden gadget is never hit.
bool TGadget::PtIn(const TPoint &p) {
  return Visible && p.x >= 0 && p.y >= 0 && p.x < Bounds.Width() && p.y < Bounds.Height();
}

void TGadget::MouseEnter(uint, const TPoint &) {}
void TGadget::MouseMove(uint, const TPoint &) {}
void TGadget::MouseLeave(uint, const TPoint &) {}

void TGadget::LButtonDown(uint, const TPoint &) {
  if (TrackMouse && Window) Window->GadgetSetCapture(*this);
}

void TGadget::LButtonUp(uint, const TPoint &) {
  if (TrackMouse && Window && Window->GadgetGetCaptured() == this)
    Window->GadgetReleaseCapture(*this);
}

void TGadget::RButtonDown(uint, const TPoint &) {}
void TGadget::RButtonUp(uint, const TPoint &) {}

// ---- TSeparatorGadget ----

TSeparatorGadget::TSeparatorGadget(int size, int id, bool showSeparator)
    : TGadget(id, None), Size(size > 0 ? size : 6), ShowSeparator(showSeparator) {
  Enabled = false;
}

void TSeparatorGadget::Inserted() { TGadget::Inserted(); }

// The same extent both ways serves horizontal and vertical windows; a constructor size of 0 or
// less became 6.
void TSeparatorGadget::GetDesiredSize(TSize &size) { size = TSize(Size, Size); }

void TSeparatorGadget::Paint(TDC &dc) {
  if (!ShowSeparator || !Window || !(TGadgetWindow::GetFlatStyle() & TGadgetWindow::FlatStandard))
    return;
  TRect r(0, 0, Bounds.Width(), Bounds.Height());
  if (Window->GetDirection() == TGadgetWindow::Vertical) {
    int y = r.Height() / 2 - 1;
    TUIBorder::DrawEdge(dc, TRect(r.left + 1, y, r.right - 1, y + 2), EDGE_ETCHED, BF_TOP);
  } else {
    // Centres a two-pixel etched line: a width of 6 gives x = 2 and a line from 2 to 4.
    int x = r.Width() / 2 - 1;
    TUIBorder::DrawEdge(dc, TRect(x, r.top + 1, x + 2, r.bottom - 1), EDGE_ETCHED, BF_LEFT);
  }
}

// ---- TSizeGripGadget ----

TSizeGripGadget::TSizeGripGadget(int id) : TGadget(id, None) {}

void TSizeGripGadget::GetDesiredSize(TSize &size) {
  int l, r, t, b;
  GetOuterSizes(l, r, t, b);
  size = TSize(::GetSystemMetrics(SM_CXVSCROLL) + l + r, ::GetSystemMetrics(SM_CYHSCROLL) + t + b);
}

void TSizeGripGadget::Paint(TDC &dc) {
  TRect inner;
  GetInnerRect(inner);
  int cx = ::GetSystemMetrics(SM_CXVSCROLL), cy = ::GetSystemMetrics(SM_CYHSCROLL);
  // The grip sits in the bottom-right corner.
  TRect grip(inner.right - cx, inner.bottom - cy, inner.right, inner.bottom);
  TUIPart::Paint(dc, grip, TUIPart::uiScroll, TUIPart::ScrollSizeGrip);
}

// ---- TTextGadget ----

TTextGadget::TTextGadget(int id, TBorderStyle borderStyle, TAlign align, uint numChars,
                         LPCWSTR text, TFont *font)
    : TGadget(id, borderStyle),
      Text(text ? text : u""),
      Align(align),
      NumChars(numChars),
      Font(font) {
  SetShrinkWrap(true, true);
}

TTextGadget::~TTextGadget() = default;

TFont *TTextGadget::GetFont() const {
  if (Font) return Font.get();
  return Window ? &Window->GetFont() : nullptr;
}

void TTextGadget::SetFont(TFont *font) {
  Font.reset(font);
  if (Window) Window->GadgetChangedSize(*this);
}

TSize TTextGadget::GetTextSize() { return MeasureText(GetFont(), Text, NumChars); }

// Text is added only on shrink-wrapped axes, where the base returned just borders and margins;
// elsewhere the size already set stands.
void TTextGadget::GetDesiredSize(TSize &size) {
  TGadget::GetDesiredSize(size);
  TSize t = GetTextSize();
  if (ShrinkWrapWidth) size.cx += t.cx;
  if (ShrinkWrapHeight) size.cy += t.cy;
}

// Null counts as empty text. With a fixed NumChars the width does not depend on the text, so a
// repaint is enough.
void TTextGadget::SetText(LPCWSTR text) {
  tstring s = text ? text : u"";
  if (s == Text) return;
  Text = std::move(s);
  if (!Window) return;
  // Sized by its text: the layout follows.
  if (NumChars == 0 && ShrinkWrapWidth)
    Window->GadgetChangedSize(*this);
  else
    Invalidate(true);
}

void TTextGadget::SetAlign(TAlign align) {
  if (Align == align) return;
  Align = align;
  Invalidate(true);
}

void TTextGadget::SetNumChars(uint numChars) {
  NumChars = numChars;
  if (Window) Window->GadgetChangedSize(*this);
}

void TTextGadget::Created() { TGadget::Created(); }

void TTextGadget::Paint(TDC &dc) {
  PaintBorder(dc);
  TRect inner;
  GetInnerRect(inner);
  if (BkgndColor != TColor::None) {
    TBrush b(BkgndColor);
    dc.FillRect(inner, b);
  }
  TFont *f = GetFont();
  HGDIOBJ old = f ? ::SelectObject(dc, f->GetHandle()) : nullptr;
  int oldMode = dc.SetBkMode(TRANSPARENT);
  TColor oldColor = dc.SetTextColor(Enabled ? TextColor : TColor::SysGrayText);
  // DT_VCENTER works only together with DT_SINGLELINE, and DT_NOPREFIX makes an ampersand print as
  // itself.
  uint format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;
  format |= Align == Center ? DT_CENTER : Align == Right ? DT_RIGHT : DT_LEFT;
  dc.DrawText(Text, inner, static_cast<uint16>(format));
  dc.SetTextColor(oldColor);
  dc.SetBkMode(oldMode);
  if (old) ::SelectObject(dc, old);
}

// ---- TControlGadget ----

TControlGadget::TControlGadget(TWindow &control, TBorderStyle borderStyle)
    : TGadget(control.GetId(), borderStyle), Control(&control) {
  SetShrinkWrap(true, true);
  // The control is created hidden, then shown by SetBounds once it has a place.
  Control->Attr.Style &= ~WS_VISIBLE;
}

TControlGadget::~TControlGadget() {
  TWindow *c = Control;
  // Cleared before Remove so that calls back into this gadget find no control; the saved pointer
  // is deleted last.
  Control = nullptr;
  if (Window) Window->Remove(*this);
  delete c;
}

void TControlGadget::GetDesiredSize(TSize &size) {
  TGadget::GetDesiredSize(size);
  if (!Control) return;
  // Before the control has a handle, its size comes from the creation attributes.
  TRect r = Control->GetHandle() ? Control->GetWindowRect()
                                 : TRect(0, 0, Control->Attr.W, Control->Attr.H);
  if (ShrinkWrapWidth) size.cx += r.Width();
  if (ShrinkWrapHeight) size.cy += r.Height();
}

void TControlGadget::SetBounds(const TRect &rect) {
  TGadget::SetBounds(rect);
  if (!Control) return;
  TRect inner;
  GetInnerRect(inner);
  // The control is positioned in its parent's client coordinates, so the inner rectangle is
  // shifted by the gadget's origin. Without a handle the place is stored in Attr for creation.
  inner.Offset(Bounds.left, Bounds.top);
  if (Control->GetHandle())
    Control->SetWindowPos(nullptr, inner, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  else
    Control->Attr.X = inner.left, Control->Attr.Y = inner.top, Control->Attr.W = inner.Width(),
    Control->Attr.H = inner.Height();
}

void TControlGadget::Inserted() {
  TGadget::Inserted();
  if (Control && Window && Control->GetParentO() != Window) Control->SetParent(Window);
}

void TControlGadget::Created() {
  TGadget::Created();
  // A child window needs its parent's handle first, and a control that already has one is not
  // created again.
  if (Control && !Control->GetHandle() && Window && Window->GetHandle()) Control->Create();
}

// The control is hidden, not destroyed; it lives until the gadget's destructor.
void TControlGadget::Removed() {
  if (Control && Control->GetHandle()) Control->ShowWindow(SW_HIDE);
  TGadget::Removed();
}

void TControlGadget::CommandEnable() {
  // A control answers its own enabling through its parent's chain.
  if (!Control || !Control->GetHandle() || !Window) return;
  TCommandEnabler ce(static_cast<uint>(Control->GetId()), Window->GetHandle());
  Window->HandleMessage(WM_COMMAND_ENABLE, 0, reinterpret_cast<TParam2>(&ce));
  // When no handler answers, the control keeps its present enabled state.
  if (ce.GetHandled()) Control->EnableWindow(ce.GetEnabled());
}

}  // namespace owl

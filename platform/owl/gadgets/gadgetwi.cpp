/*
 * Keeps an owned, singly linked list of gadgets in a window and passes layout, painting, mouse,
 * idle and command traffic on to them. GetDesiredSize measures and TileGadgets places, both
 * through the virtual PositionGadget so that their results agree; LayoutSession runs the two in
 * turn and resizes the window in between. Gadgets may be inserted before the window exists:
 * SetupWindow then fits the default font to the DPI, tells the gadgets and does the first layout.
 * The mouse handlers share Capture and AtMouse, which Remove clears before a gadget leaves. The
 * bars at the end specialise this by overriding insertion, spacing and the inner rectangle, while
 * hints and tooltip texts travel through the parent windows.
 */
#include "platform/owl/gadgets/gadgetwi.h"

#include <algorithm>
#include <vector>

#include "platform/owl/app/applicat.h"
#include "platform/owl/windows/decframe.h"
#include "platform/owl/hinttext.h"
#include "platform/owl/windows/layoutwi.h"

namespace owl {

// ---- Fonts ----

LOGFONTW TGadgetWindowFont::Make(int pointSize, bool bold, bool italic, uint dpi) {
  TDefaultGUIFont base;
  LOGFONTW lf = base.GetObject();
  // A negative lfHeight asks for a character height, so 9 points give -12 at 96 dpi and -18 at
  // 144. With no point size the system font's own height is scaled instead, taken as a height for
  // 96 dpi.
  if (pointSize > 0)
    lf.lfHeight = -::MulDiv(pointSize, static_cast<int>(dpi), 72);
  else
    lf.lfHeight = ::MulDiv(lf.lfHeight, static_cast<int>(dpi), 96);
  if (bold) lf.lfWeight = FW_BOLD;
  lf.lfItalic = italic ? 1 : 0;
  return lf;
}

// Built for 96 dpi, since no window is known yet. The request itself is kept so that the other
// constructor can make the font again for a real DPI.
TGadgetWindowFont::TGadgetWindowFont(int pointSize, bool bold, bool italic)
    : TFont(Make(pointSize, bold, italic, 96)), PointSize(pointSize), Bold(bold), Italic(italic) {}

// Starts again from the requested size, not from the height base already has, so making a font
// from a scaled one does not scale it twice.
TGadgetWindowFont::TGadgetWindowFont(const TGadgetWindowFont &base, uint dpi)
    : TFont(Make(base.PointSize, base.Bold, base.Italic, dpi)),
      PointSize(base.PointSize),
      Bold(base.Bold),
      Italic(base.Italic) {}

// ---- TGadgetList ----

TGadgetList::TGadgetList() = default;

// During this destructor virtual calls reach only TGadgetList's own Remove and Removed. A derived
// class that needs its overrides to run must empty the list in its own destructor, as
// TGadgetWindow does.
TGadgetList::~TGadgetList() { DeleteAll(); }

void TGadgetList::DeleteAll() {
  while (Gadgets) {
    TGadget *g = Gadgets;
    // Unlinking moves the head on, which is what ends the loop, and it lets the removal hooks see
    // a gadget that is still alive.
    Remove(*g);
    delete g;
  }
}

TGadget *TGadgetList::LastGadget() const {
  TGadget *g = Gadgets;
  while (g && g->Next) g = g->Next;
  return g;
}

// The checks come before the first change, so a throw leaves the list as it was.
void TGadgetList::Insert(TGadget &gadget, TPlacement placement, TGadget *sibling) {
  // A gadget has a single Next pointer; linking it twice would turn the list into a loop.
  for (TGadget *g = Gadgets; g; g = g->Next)
    if (g == &gadget) throw TXOwl(u"The gadget is in the list already");
  if (gadget.Window) throw TXOwl(u"The gadget belongs to another gadget window");
  if (sibling) {
    bool found = false;
    for (TGadget *g = Gadgets; g; g = g->Next) found = found || g == sibling;
    if (!found) throw TXOwl(u"The sibling gadget is not in the list");
  }
  // link is the address of the pointer to change, so the head needs no special case. For a list A,
  // B with no sibling, After walks to B's Next, while Before stays at Gadgets.
  TGadget **link = &Gadgets;
  if (placement == After) {
    if (sibling) {
      link = &sibling->Next;
    } else {
      while (*link) link = &(*link)->Next;
    }
  } else if (sibling) {
    while (*link != sibling) link = &(*link)->Next;
  }
  gadget.Next = *link;
  *link = &gadget;
  ++NumGadgets;
  // The hook runs once the gadget is linked and counted, so an override sees the finished list.
  Inserted(gadget);
}

void TGadgetList::InsertFrom(TGadgetList &list, TPlacement placement, TGadget *sibling) {
  // The gadgets are noted first because Remove clears Next, which would cut short a walk along the
  // list being emptied.
  std::vector<TGadget *> moving;
  for (TGadget *g = list.Gadgets; g; g = g->Next) moving.push_back(g);
  for (TGadget *g : moving) list.Remove(*g);
  TGadget *at = sibling;
  for (TGadget *g : moving) {
    // With no sibling only the first gadget uses placement; the others follow their predecessor,
    // which keeps their order. Moving X, Y to the start of a list holding A gives X, Y, A, not Y,
    // X, A.
    Insert(*g, at ? After : placement, at);
    at = g;
  }
}

// Answers null, without calling the hook, when the gadget is not in this list.
TGadget *TGadgetList::Remove(TGadget &gadget) {
  for (TGadget **link = &Gadgets; *link; link = &(*link)->Next) {
    if (*link != &gadget) continue;
    *link = gadget.Next;
    // A stale Next would still point into this list after the gadget has moved elsewhere.
    gadget.Next = nullptr;
    --NumGadgets;
    Removed(gadget);
    return &gadget;
  }
  return nullptr;
}

void TGadgetList::Inserted(TGadget &) {}
void TGadgetList::Removed(TGadget &) {}

// Takes p in the window's coordinates and hands PtIn a point relative to the gadget. Hidden
// gadgets are passed over, and where bounds overlap, as merged borders do, the earlier gadget
// wins.
TGadget *TGadgetList::GadgetFromPoint(const TPoint &p) const {
  for (TGadget *g = Gadgets; g; g = g->Next)
    if (g->IsVisible() && g->PtIn(TPoint(p.x - g->Bounds.left, p.y - g->Bounds.top))) return g;
  return nullptr;
}

TGadget *TGadgetList::GadgetWithId(int id) const {
  for (TGadget *g = Gadgets; g; g = g->Next)
    if (g->GetId() == id) return g;
  return nullptr;
}

// Walks from the head, so the cost grows with index; an index past the end answers null.
TGadget *TGadgetList::operator[](uint index) const {
  TGadget *g = Gadgets;
  while (g && index--) g = g->Next;
  return g;
}

// ---- TGadgetWindow ----

namespace {
// One value shared by every gadget window. Setting it does not lay out or repaint windows that are
// already open.
uint g_flatStyle = TGadgetWindow::NonFlatNormal;

int TextHeight(const TFont &font) {
  TScreenDC dc;
  // The former object goes back before the DC is released, so the font is no longer selected
  // anywhere when its owner deletes it.
  HGDIOBJ old = ::SelectObject(dc, font.GetHandle());
  TEXTMETRICW tm{};
  ::GetTextMetricsW(dc, &tm);
  ::SelectObject(dc, old);
  return tm.tmHeight;
}

// A gadget's point relative to its bounds.
TPoint Rel(const TGadget &g, const TPoint &p) {
  return TPoint(p.x - g.GetBounds().left, p.y - g.GetBounds().top);
}
}  // namespace

void TGadgetWindow::EnableFlatStyle(uint style) { g_flatStyle = style; }
uint TGadgetWindow::GetFlatStyle() { return g_flatStyle; }

TGadgetWindow::TGadgetWindow(TWindow *parent, TTileDirection direction, TFont *font,
                             TModule *module) {
  // TWindow is a virtual base, built by the most derived class, so base arguments given here would
  // be ignored for the bars. Init passes them on instead, and is left out when wfAutoCreate is
  // set.
  if (!IsFlagSet(wfAutoCreate)) TWindow::Init(parent, nullptr, module);
  InitGadgetWindow(direction, font);
}

void TGadgetWindow::InitGadgetWindow(TTileDirection direction, TFont *font) {
  Attr.Style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  Attr.X = Attr.Y = Attr.W = Attr.H = 0;
  // Remembers that the font is one made here: SetupWindow relies on this flag for its cast to
  // TGadgetWindowFont.
  DefaultFont = font == nullptr;
  Font.reset(font ? font : new TGadgetWindowFont);
  FontHeight = TextHeight(*Font);
  Direction = direction;
  // The window wraps its gadgets across the tiling direction and keeps its length along it: a
  // horizontal bar shrinks in height, a vertical one in width, a rectangular one in both.
  ShrinkWrapWidth = direction != Horizontal;
  ShrinkWrapHeight = direction != Vertical;
}

TGadgetWindow::~TGadgetWindow() {
  // The gadgets are deleted here, while Remove and Removed still dispatch to this class. With both
  // pointers already null, Remove has no capture to release.
  Capture = AtMouse = nullptr;
  DeleteAll();
}

void TGadgetWindow::GetWindowClass(WNDCLASSW &wc) {
  TWindow::GetWindowClass(wc);
  // A window class names a system colour as its index plus one, so that index 0 is not taken for a
  // null brush.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<UINT_PTR>(COLOR_BTNFACE + 1));
}

TFont &TGadgetWindow::GetFont() { return *Font; }

// A null font is ignored and the present one stays. With repaint false the new height counts from
// the next layout, though the invalidate count moves at once.
void TGadgetWindow::SetFont(TFont *font, bool repaint) {
  if (!font) return;
  Font.reset(font);
  // Keeps SetupWindow from casting a caller's font to TGadgetWindowFont and replacing it.
  DefaultFont = false;
  FontHeight = TextHeight(*Font);
  ++InvalidateCount;
  if (repaint) LayoutSession();
}

// One layout unit is an eighth of the font height: with FontHeight 16, 2 units are 4 pixels.
// Margins in these units therefore grow with the font.
int TGadgetWindow::LayoutUnitsToPixels(int units) { return ::MulDiv(units, FontHeight, 8); }

void TGadgetWindow::GetMargins(const TMargins &m, int &left, int &right, int &top, int &bottom) {
  switch (m.Units) {
    case TMargins::Pixels:
      left = m.Left, right = m.Right, top = m.Top, bottom = m.Bottom;
      break;
    case TMargins::LayoutUnits:
      left = LayoutUnitsToPixels(m.Left), right = LayoutUnitsToPixels(m.Right);
      top = LayoutUnitsToPixels(m.Top), bottom = LayoutUnitsToPixels(m.Bottom);
      break;
    case TMargins::BorderUnits: {
      // Border units are multiples of the system's border thickness, taken by width for left and
      // right and by height for top and bottom.
      int bw = ::GetSystemMetrics(SM_CXBORDER), bh = ::GetSystemMetrics(SM_CYBORDER);
      left = m.Left * bw, right = m.Right * bw, top = m.Top * bh, bottom = m.Bottom * bh;
      break;
    }
  }
}

void TGadgetWindow::SetMargins(const TMargins &margins) {
  Margins = margins;
  LayoutSession();
}

// Only records the choice; the size changes at the next LayoutSession.
void TGadgetWindow::SetShrinkWrap(bool shrinkWrapWidth, bool shrinkWrapHeight) {
  ShrinkWrapWidth = shrinkWrapWidth;
  ShrinkWrapHeight = shrinkWrapHeight;
}

void TGadgetWindow::SetDirection(TTileDirection direction) {
  if (Direction == direction) return;
  Direction = direction;
  // A new direction replaces what SetShrinkWrap chose. Setting the present direction again returns
  // early and keeps it.
  ShrinkWrapWidth = direction != Horizontal;
  ShrinkWrapHeight = direction != Vertical;
  LayoutSession();
}

void TGadgetWindow::Insert(TGadget &gadget, TPlacement placement, TGadget *sibling) {
  TGadgetList::Insert(gadget, placement, sibling);
  DirtyLayout = true;
}

void TGadgetWindow::Inserted(TGadget &gadget) {
  // Window is set before the gadget's own hook so that the hook can reach it.
  gadget.Window = this;
  ++InvalidateCount;
  gadget.Inserted();
  // Without a handle this call waits for SetupWindow, which makes it for the gadgets inserted
  // earlier.
  if (Handle) gadget.Created();
}

// Answers null for a gadget of another window. Capture, hover and tooltip tools are dropped first,
// while the gadget still knows its window.
TGadget *TGadgetWindow::Remove(TGadget &gadget) {
  if (gadget.Window != this) return nullptr;
  if (Capture == &gadget) GadgetReleaseCapture(gadget);
  // The caller may delete the gadget next, and a later mouse move would then call into freed
  // memory.
  if (AtMouse == &gadget) AtMouse = nullptr;
  // UpdateTooltipTools registers a tool under the gadget's id or under its control's window
  // handle, so both keys are removed. Gadgets with id 0 never got a tool.
  if (Tooltip && Tooltip->GetHandle() && gadget.GetId()) {
    Tooltip->DeleteTool(Handle, gadget.GetId());
    if (auto *control = dynamic_cast<TControlGadget *>(&gadget))
      if (control->GetControl() && control->GetControl()->GetHandle())
        Tooltip->DeleteTool(Handle, reinterpret_cast<UINT_PTR>(control->GetControl()->GetHandle()));
  }
  TGadget *g = TGadgetList::Remove(gadget);
  DirtyLayout = true;
  return g;
}

void TGadgetWindow::Removed(TGadget &gadget) {
  // The gadget hears of it while Window is still set; the pointer is cleared last, which also
  // allows inserting it into another window.
  gadget.Removed();
  InvalidateRect(gadget.Bounds, true);
  gadget.Window = nullptr;
}

void TGadgetWindow::GadgetChangedSize(TGadget &) { LayoutSession(); }

void TGadgetWindow::SetupWindow() {
  TWindow::SetupWindow();
  // The framework's font follows the window's DPI.
  UINT dpi = ::GetDpiForWindow(Handle);
  // The constructor had no handle to ask for a DPI and made the font for 96. At 144 dpi a height
  // of -12 becomes -18 here.
  if (DefaultFont && dpi && dpi != 96) {
    // A default font is always a TGadgetWindowFont.
    auto *base = static_cast<TGadgetWindowFont *>(Font.get());
    // The new font is fully built from base before reset deletes the old one, so the order within
    // this line matters.
    Font.reset(new TGadgetWindowFont(*base, dpi));
    FontHeight = TextHeight(*Font);
  }
  for (TGadget *g = Gadgets; g; g = g->Next) g->Created();
  if (WantTooltip && !Tooltip) EnableTooltip(true);
  LayoutSession();
}

void TGadgetWindow::CleanupWindow() {
  // No gadget may stay captured or hovered once the handle goes. The gadgets themselves stay in
  // the list.
  Capture = nullptr;
  AtMouse = nullptr;
  TWindow::CleanupWindow();
}

// Does nothing before the window exists; SetupWindow calls it again then.
void TGadgetWindow::LayoutSession() {
  if (!Handle) return;
  DirtyLayout = false;
  TSize want;
  GetDesiredSize(want);
  TRect wr = GetWindowRect();
  int w = ShrinkWrapWidth ? want.cx : wr.Width();
  int h = ShrinkWrapHeight ? want.cy : wr.Height();
  if (w != wr.Width() || h != wr.Height()) {
    SetWindowPos(nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The parent lays its children out again around the new size.
    if (auto *layout = dynamic_cast<TLayoutWindow *>(Parent); layout && Parent->GetHandle())
      layout->Layout();
  }
  // Tiling comes last because both the resize and the parent's layout can change the client area.
  // It also covers the case where the size stayed the same and no WM_SIZE came.
  TileGadgets();
  Invalidate(true);
}

// Lays the visible gadgets out from (0, 0) without moving them. Along the tiling direction extents
// add up, across it the largest counts: horizontal gadgets of 20x16 and 30x22 need 50x22, plus
// margins and the window's frame.
void TGadgetWindow::GetDesiredSize(TSize &size) {
  int l, r, t, b;
  GetMargins(Margins, l, r, t, b);
  TPoint origin(0, 0);
  int across = 0;
  TGadget *prev = nullptr;
  // A width of 0, as before the window exists, means that rows are not broken.
  int rowWidth = RowWidth ? RowWidth : (Handle ? GetClientRect().Width() - l - r : 0);
  int rowExtent = 0, rows = 0;
  for (TGadget *g = Gadgets; g; g = g->Next) {
    if (!g->IsVisible()) continue;
    PositionGadget(prev, g, origin);
    TSize d;
    g->GetDesiredSize(d);
    if (Direction == Vertical) {
      origin.y += d.cy;
      across = std::max(across, static_cast<int>(d.cx));
    } else if (Direction == Horizontal) {
      origin.x += d.cx;
      across = std::max(across, static_cast<int>(d.cy));
    } else {
      // Testing origin.x first gives a gadget wider than the row a row of its own. With a row
      // width of 100, widths 60, 50 and 30 break before the second, as 110 is too much, and the
      // second row reaches 80.
      if (origin.x > 0 && rowWidth > 0 && origin.x + d.cx > rowWidth) {
        origin.y += rowExtent;
        origin.x = 0;
        rowExtent = 0;
      }
      origin.x += d.cx;
      // rows holds the width of the widest row, not a number of rows.
      rows = std::max(rows, static_cast<int>(origin.x));
      rowExtent = std::max(rowExtent, static_cast<int>(d.cy));
    }
    prev = g;
  }
  // Adjusting an empty rectangle leaves just the thickness of the window's frame, since the sum so
  // far is a client size.
  TRect nc(0, 0, 0, 0);
  ::AdjustWindowRectEx(&nc, GetStyle(), FALSE, GetExStyle());
  if (Direction == Vertical)
    size = TSize(l + r + across, t + b + origin.y);
  else if (Direction == Horizontal)
    size = TSize(l + r + origin.x, t + b + across);
  else
    size = TSize(l + r + rows, t + b + origin.y + rowExtent);
  size.cx += nc.Width();
  size.cy += nc.Height();
  TRect wr = Handle ? GetWindowRect() : TRect(0, 0, Attr.W, Attr.H);
  // A side that does not shrink keeps its present length, or the one in Attr before creation.
  if (!ShrinkWrapWidth) size.cx = wr.Width();
  if (!ShrinkWrapHeight) size.cy = wr.Height();
}

void TGadgetWindow::GetInnerRect(TRect &rect) {
  int l, r, t, b;
  GetMargins(Margins, l, r, t, b);
  TRect c = GetClientRect();
  // When the window is smaller than its margins the rectangle becomes empty instead of turning
  // inside out.
  rect = TRect(c.left + l, c.top + t, std::max(c.left + l, static_cast<int>(c.right - r)),
               std::max(c.top + t, static_cast<int>(c.bottom - b)));
}

// Steps back by one border so that two plain edges fall on the same pixels: with a border of 1, a
// gadget after one ending at 40 starts at 39. Overrides add their own spacing here, and must give
// the same answer while measuring and while tiling.
void TGadgetWindow::PositionGadget(TGadget *previous, TGadget *next, TPoint &point) {
  // Adjacent plain borders are drawn once.
  if (previous && next && previous->GetBorderStyle() == TGadget::Plain &&
      next->GetBorderStyle() == TGadget::Plain) {
    if (Direction == Vertical)
      point.y -= ::GetSystemMetrics(SM_CYBORDER);
    else
      point.x -= ::GetSystemMetrics(SM_CXBORDER);
  }
}

TRect TGadgetWindow::TileGadgets() {
  TRect inner;
  GetInnerRect(inner);
  std::vector<TGadget *> shown;
  for (TGadget *g = Gadgets; g; g = g->Next)
    if (g->IsVisible()) shown.push_back(g);
  bool horizontal = Direction == Horizontal;
  if (Direction == Rectangular) {
    TPoint origin = inner.TopLeft();
    int rowExtent = 0;
    TGadget *prev = nullptr;
    for (TGadget *g : shown) {
      TSize d;
      g->GetDesiredSize(d);
      PositionGadget(prev, g, origin);
      // A gadget at the left edge stays there even if it is too wide; moving it down would gain
      // nothing.
      if (origin.x > inner.left && origin.x + d.cx > inner.right) {
        origin.x = inner.left;
        origin.y += rowExtent;
        rowExtent = 0;
      }
      g->SetBounds(TRect(origin, d));
      origin.x += d.cx;
      rowExtent = std::max(rowExtent, static_cast<int>(d.cy));
      prev = g;
    }
  } else {
    // Gadgets as wide as possible share what the others leave.
    std::vector<TSize> sizes(shown.size());
    TPoint origin = inner.TopLeft();
    int wide = 0;
    TGadget *prev = nullptr;
    // The first pass only finds how much the fixed gadgets and the spacing use up. The sizes are
    // kept so that the second pass places exactly what was measured.
    for (size_t i = 0; i < shown.size(); ++i) {
      shown[i]->GetDesiredSize(sizes[i]);
      PositionGadget(prev, shown[i], origin);
      if (shown[i]->GetWideAsPossible())
        ++wide;
      else if (horizontal)
        origin.x += sizes[i].cx;
      else
        origin.y += sizes[i].cy;
      prev = shown[i];
    }
    // With 200 pixels inside, fixed gadgets of 50 and 47 and two wide ones, 103 are left: a share
    // of 51 each, and the last wide one takes the odd pixel and gets 52.
    int left = horizontal ? inner.right - origin.x : inner.bottom - origin.y;
    int share = wide ? std::max(0, left) / wide : 0;
    int extra = wide ? std::max(0, left) - share * wide : 0;
    origin = inner.TopLeft();
    prev = nullptr;
    int wideSeen = 0;
    for (size_t i = 0; i < shown.size(); ++i) {
      TGadget *g = shown[i];
      PositionGadget(prev, g, origin);
      int extent = horizontal ? sizes[i].cx : sizes[i].cy;
      if (g->GetWideAsPossible()) {
        ++wideSeen;
        // A wide gadget does not go below its desired size, so when space is short the gadgets can
        // run past the inner rectangle.
        extent = std::max(extent, share + (wideSeen == wide ? extra : 0));
      }
      // Across the tiling direction each gadget fills the whole inner rectangle, whatever depth it
      // asked for.
      TRect bounds = horizontal ? TRect(origin.x, inner.top, origin.x + extent, inner.bottom)
                                : TRect(inner.left, origin.y, inner.right, origin.y + extent);
      g->SetBounds(bounds);
      if (horizontal)
        origin.x += extent;
      else
        origin.y += extent;
      prev = g;
    }
  }
  // The tooltip keeps its own copy of the rectangles, which are out of date once the bounds have
  // moved.
  UpdateTooltipTools();
  return inner;
}

void TGadgetWindow::PaintGadgets(TDC &dc, bool, TRect &rect) {
  for (TGadget *g = Gadgets; g; g = g->Next) {
    if (!g->IsVisible()) continue;
    TRect b = g->GetBounds();
    if (b.IsEmpty()) continue;
    // Gadgets that do not meet the area to be painted are skipped.
    TRect hit(std::max(b.left, rect.left), std::max(b.top, rect.top), std::min(b.right, rect.right),
              std::min(b.bottom, rect.bottom));
    if (hit.IsEmpty()) continue;
    // The origin moves to the gadget's corner, so it paints from (0, 0). Restoring the DC undoes
    // that shift, the clipping and what the gadget selected, before the next one paints.
    int saved = ::SaveDC(dc);
    ::OffsetViewportOrgEx(dc, b.left, b.top, nullptr);
    if (g->Clip) ::IntersectClipRect(dc, 0, 0, b.Width(), b.Height());
    g->Paint(dc);
    ::RestoreDC(dc, saved);
  }
}

void TGadgetWindow::Paint(TDC &dc, bool erase, TRect &rect) {
  // Gadgets that select no font of their own draw with the window's.
  HGDIOBJ old = ::SelectObject(dc, Font->GetHandle());
  PaintGadgets(dc, erase, rect);
  ::SelectObject(dc, old);
}

bool TGadgetWindow::EvEraseBkgnd(HDC dc) {
  TRect r = GetClientRect();
  ::FillRect(dc, &r, ::GetSysColorBrush(COLOR_BTNFACE));
  return true;
}

bool TGadgetWindow::IdleAction(long idleCount) {
  // Commands are checked once as an idle spell begins, not on each further idle call.
  if (idleCount == 0 && Handle)
    for (TGadget *g = Gadgets; g; g = g->Next) g->CommandEnable();
  bool more = false;
  // The call stands left of the || so that every gadget gets its turn; the other way round, the
  // first one wanting more would silence the rest.
  for (TGadget *g = Gadgets; g; g = g->Next) more = g->IdleAction(idleCount) || more;
  return TWindow::IdleAction(idleCount) || more;
}

void TGadgetWindow::EvCommandEnable(TCommandEnabler &ce) {
  TWindow::EvCommandEnable(ce);
  // The gadgets' commands are answered by the parent's command chain.
  if (!ce.GetHandled() && Parent)
    Parent->HandleMessage(WM_COMMAND_ENABLE, 0, reinterpret_cast<TParam2>(&ce));
}

void TGadgetWindow::EvSize(uint sizeType, const TSize &size) {
  TWindow::EvSize(sizeType, size);
  if (sizeType != SIZE_MINIMIZED && Handle) {
    // Only tiles: LayoutSession may resize the window, which would lead back here.
    TileGadgets();
    Invalidate(true);
  }
}

TGadget *TGadgetWindow::MouseTarget(const TPoint &p) const {
  return Capture ? Capture : GadgetFromPoint(p);
}

void TGadgetWindow::EvMouseMove(uint modKeys, const TPoint &p) {
  // While a gadget holds the capture it gets the moves wherever the mouse is, and AtMouse stays as
  // it was until the first move after the release.
  if (Capture) {
    Capture->MouseMove(modKeys, Rel(*Capture, p));
    return;
  }
  TGadget *g = GadgetFromPoint(p);
  if (g != AtMouse) {
    // The old gadget is left before the new one is entered; moving onto empty space gives only the
    // leave.
    if (AtMouse) AtMouse->MouseLeave(modKeys, Rel(*AtMouse, p));
    AtMouse = g;
    if (g) g->MouseEnter(modKeys, Rel(*g, p));
    // A disabled gadget clears the hint, as empty space does.
    if (HintMode == EnterHints) SetHintCommand(g && g->GetEnabled() ? g->GetId() : -1);
  }
  if (g) g->MouseMove(modKeys, Rel(*g, p));
  if (!Tracking) {
    TRACKMOUSEEVENT tme{};
    tme.cbSize = sizeof tme;
    tme.dwFlags = TME_LEAVE;
    tme.hwndTrack = Handle;
    // Windows reports a leave once per request, so EvMouseLeave clears the flag and the next move
    // asks again.
    Tracking = ::TrackMouseEvent(&tme) != FALSE;
  }
}

void TGadgetWindow::EvMouseLeave() {
  Tracking = false;
  // A captured gadget is not told, because it still follows the mouse outside the window. The
  // point (-1, -1) lies outside its bounds.
  if (AtMouse && !Capture) {
    AtMouse->MouseLeave(0, TPoint(-1, -1));
    AtMouse = nullptr;
    if (HintMode == EnterHints) SetHintCommand(-1);
  }
}

void TGadgetWindow::EvLButtonDown(uint modKeys, const TPoint &p) {
  TGadget *g = MouseTarget(p);
  // A disabled gadget gets neither press nor hint, unless it already holds the capture.
  if (!g || (!g->GetEnabled() && g != Capture)) return;
  if (HintMode == PressHints) SetHintCommand(g->GetId());
  g->LButtonDown(modKeys, Rel(*g, p));
}

void TGadgetWindow::EvLButtonUp(uint modKeys, const TPoint &p) {
  TGadget *g = MouseTarget(p);
  // The release is passed on even to a disabled gadget, so one disabled during its press can still
  // finish it.
  if (g) g->LButtonUp(modKeys, Rel(*g, p));
  if (HintMode == PressHints) SetHintCommand(-1);
}

// Windows turns the second of two quick presses into a double click; handled as a press, fast
// clicking on a button loses nothing.
void TGadgetWindow::EvLButtonDblClk(uint modKeys, const TPoint &p) { EvLButtonDown(modKeys, p); }

void TGadgetWindow::EvRButtonDown(uint modKeys, const TPoint &p) {
  if (TGadget *g = MouseTarget(p); g && g->GetEnabled())
    g->RButtonDown(modKeys, Rel(*g, p));
  else
    DefaultProcessing();
}

// Default processing of the release is what makes Windows send WM_CONTEXTMENU, so a click that no
// enabled gadget takes can still bring up a menu.
void TGadgetWindow::EvRButtonUp(uint modKeys, const TPoint &p) {
  if (TGadget *g = MouseTarget(p); g && g->GetEnabled())
    g->RButtonUp(modKeys, Rel(*g, p));
  else
    DefaultProcessing();
}

void TGadgetWindow::EvCaptureChanged(HWND capture) {
  // Capture taken away: a pressed button comes up without sending its command.
  if (Capture && capture != Handle) {
    TGadget *g = Capture;
    // Cleared first, so that a GadgetReleaseCapture made while cancelling finds nothing to
    // release.
    Capture = nullptr;
    if (auto *b = dynamic_cast<TButtonGadget *>(g); b && b->IsPressed())
      b->CancelPressed(TPoint(-1, -1));
  }
  TWindow::EvCaptureChanged(capture);
}

void TGadgetWindow::Invalidate(bool erase) {
  ++InvalidateCount;
  if (Handle) TWindow::Invalidate(erase);
}

void TGadgetWindow::InvalidateRect(const TRect &rect, bool erase) {
  ++InvalidateCount;
  if (Handle) TWindow::InvalidateRect(rect, erase);
}

void TGadgetWindow::EvSysColorChange() {
  ++InvalidateCount;
  for (TGadget *g = Gadgets; g; g = g->Next) g->SysColorChange();
  TWindow::EvSysColorChange();
}

void TGadgetWindow::EvTimer(uint timerId) {
  if (timerId != TButtonGadget::RepeatTimerId) {
    TWindow::EvTimer(timerId);
    return;
  }
  // The tick repeats only for a repeating button that holds the capture. A timer that outlives its
  // press stops itself at its next tick.
  if (auto *b = dynamic_cast<TButtonGadget *>(Capture);
      b && b->GetButtonType() == TButtonGadget::RepeatCmd)
    b->Repeat();
  else
    KillTimer(TButtonGadget::RepeatTimerId);
}

TCelArray &TGadgetWindow::GetCelArray(int minX, int minY) {
  // The sizes count only on the call that makes the array; later calls get the existing one
  // whatever they ask for. Cels are at least 1x1.
  if (!SharedCels)
    SharedCels = std::make_unique<TCelArray>(TSize(std::max(minX, 1), std::max(minY, 1)), 0, 0);
  return *SharedCels;
}

void TGadgetWindow::SetCelArray(TCelArray *sharedCels) {
  // Deletes the former array, so references from GetCelArray end here. After null, the next
  // GetCelArray makes an empty one.
  SharedCels.reset(sharedCels);
  for (TGadget *g = Gadgets; g; g = g->Next) g->Invalidate(true);
}

bool TGadgetWindow::GadgetSetCapture(TGadget &gadget) {
  // One gadget at a time: a second request is refused, even from the present holder, as is one
  // made before the window exists.
  if (Capture || !Handle) return false;
  Capture = &gadget;
  ::SetCapture(Handle);
  return true;
}

void TGadgetWindow::GadgetReleaseCapture(TGadget &gadget) {
  if (Capture != &gadget) return;
  // Must come before ReleaseCapture, which sends WM_CAPTURECHANGED at once; EvCaptureChanged would
  // otherwise take this for a lost capture and cancel the press.
  Capture = nullptr;
  // The mouse may belong to another window by now, whose capture must not be ended.
  if (::GetCapture() == Handle) ::ReleaseCapture();
}

void TGadgetWindow::SetHintCommand(int id) {
  if (!Parent || !Parent->GetHandle()) return;
  // The hint travels as if a menu item had been highlighted. Flags of 0xFFFF with no menu are what
  // Windows sends when a menu closes, so any id of 0 or less clears the hint.
  if (id > 0)
    Parent->HandleMessage(WM_MENUSELECT, MAKEWPARAM(static_cast<uint>(id), 0), 0);
  else
    Parent->HandleMessage(WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
}

void TGadgetWindow::EnableTooltip(bool enable) {
  WantTooltip = enable;
  if (enable && !Tooltip) {
    Tooltip = new TTooltip(this);
    // Before the window exists only the object is made; its tools are added by a later layout.
    if (Handle) {
      Tooltip->Create();
      UpdateTooltipTools();
    }
  } else if (!enable && Tooltip) {
    delete Tooltip;
    Tooltip = nullptr;
  }
}

void TGadgetWindow::UpdateTooltipTools() {
  if (!Tooltip || !Tooltip->GetHandle() || !Handle) return;
  for (TGadget *g = Gadgets; g; g = g->Next) {
    if (!g->GetId()) continue;
    // Each tool is taken out and added again, which gives it the new bounds without piling up
    // duplicates. Hidden gadgets and separators are taken out and stay out.
    Tooltip->DeleteTool(Handle, static_cast<UINT_PTR>(g->GetId()));
    // A control gadget's window takes the mouse itself: the window is the tool.
    auto *control = dynamic_cast<TControlGadget *>(g);
    const HWND controlWindow =
        control && control->GetControl() ? control->GetControl()->GetHandle() : nullptr;
    if (controlWindow) Tooltip->DeleteTool(Handle, reinterpret_cast<UINT_PTR>(controlWindow));
    if (!g->IsVisible() || dynamic_cast<TSeparatorGadget *>(g)) continue;
    TTTOOLINFOW ti{};
    ti.cbSize = sizeof ti;
    // The tooltip watches the window's mouse messages itself, so the mouse handlers here need not
    // relay them.
    ti.uFlags = TTF_SUBCLASS;
    ti.hwnd = Handle;
    ti.uId = static_cast<UINT_PTR>(g->GetId());
    ti.rect = g->GetBounds();
    if (controlWindow) {
      // With this flag uId is a window handle instead of a gadget id; TTooltipEnabler turns it
      // back into an id.
      ti.uFlags |= TTF_IDISHWND;
      ti.uId = reinterpret_cast<UINT_PTR>(controlWindow);
    }
    // No text is stored: the tooltip asks with TTN_GETDISPINFO as it is about to show, and
    // EvNotify answers.
    ti.lpszText = LPSTR_TEXTCALLBACKW;
    Tooltip->SendMessage(TTM_ADDTOOLW, 0, reinterpret_cast<TParam2>(&ti));
  }
}

TResult TGadgetWindow::EvNotify(uint id, TNotify &n) {
  if (n.code == TTN_GETDISPINFOW && Tooltip && n.hwndFrom == Tooltip->GetHandle()) {
    auto &info = reinterpret_cast<NMTTDISPINFOW &>(n);
    TTooltipEnabler te(info, Handle);
    // The command chain has the first say, by calling SetText on the enabler; hint text is looked
    // up only when it set none.
    HandleMessage(WM_COMMAND_ENABLE, 0, reinterpret_cast<TParam2>(&te));
    if (!te.HasText()) {
      // The frame that holds the bar answers its gadgets' tooltips; a bar outside a frame
      // reads its own resources.
      TWindow *frame = Parent;
      while (frame && !dynamic_cast<TDecoratedFrame *>(frame)) frame = frame->GetParentO();
      // Kept in a member because the tooltip reads the pointer after this method has returned.
      TooltipText = (frame ? frame : this)->GetHintText(te.GetId(), htTooltip);
      info.lpszText = TooltipText.data();
    }
    return 0;
  }
  return TWindow::EvNotify(id, n);
}

DEFINE_RESPONSE_TABLE1(TGadgetWindow, TWindow)
END_RESPONSE_TABLE;

// ---- TTooltipEnabler ----

TTooltipEnabler::TTooltipEnabler(NMTTDISPINFOW &info, HWND receiver)
    : TCommandEnabler((info.uFlags & TTF_IDISHWND)
                          ? static_cast<uint>(::GetDlgCtrlID(reinterpret_cast<HWND>(info.hdr.idFrom)))
                          : static_cast<uint>(info.hdr.idFrom),
                      receiver),
      Info(info) {}

void TTooltipEnabler::SetText(LPCWSTR text) {
  TCommandEnabler::SetText(text);
  const tstring &t = GetText();
  // One place is kept for the terminator: the notification's buffer holds 80 characters, so longer
  // texts are cut to 79.
  size_t n = std::min(t.size(), sizeof(Info.szText) / sizeof(Info.szText[0]) - 1);
  std::copy(t.begin(), t.begin() + static_cast<ptrdiff_t>(n), Info.szText);
  Info.szText[n] = 0;
  Info.lpszText = Info.szText;
  TextSet = true;
  SetHandled();
}

// ---- TControlBar ----

TControlBar::TControlBar(TWindow *parent, TTileDirection direction, TFont *font, TModule *module)
    : TGadgetWindow(parent, direction, font, module) {
  Attr.Id = IDW_TOOLBAR;
  // Pixels replace the default layout units, so this margin does not grow with the font.
  Margins = TMargins(TMargins::Pixels, 2, 2, 2, 2);
}

DEFINE_RESPONSE_TABLE1(TControlBar, TGadgetWindow)
END_RESPONSE_TABLE;

// ---- TMessageBar ----

TMessageBar::TMessageBar(TWindow *parent, TFont *font, TModule *module)
    : TGadgetWindow(parent, Horizontal, font, module) {
  Attr.Id = IDW_STATUSBAR;
  auto *message = new TTextGadget(IDG_MESSAGE, TGadget::None, TTextGadget::Left, 10);
  // The message takes what the other gadgets leave, which pushes those after it to the right end
  // of the bar.
  message->SetWideAsPossible(true);
  TGadgetWindow::Insert(*message);
}

// An id that belongs to no text gadget is ignored.
void TMessageBar::SetMessageText(int id, LPCWSTR text) {
  if (auto *g = dynamic_cast<TTextGadget *>(GadgetWithId(id))) g->SetText(text);
}

void TMessageBar::SetText(LPCWSTR text) {
  // While a hint is showing, new text is only stored, and appears when the hint ends.
  if (ShowingHint)
    SavedText = text ? text : u"";
  else
    SetMessageText(IDG_MESSAGE, text);
}

void TMessageBar::SetHintText(LPCWSTR text) {
  auto *message = dynamic_cast<TTextGadget *>(GadgetWithId(IDG_MESSAGE));
  if (!message) return;
  if (text) {
    // Saved for the first hint only. With "Ready" showing, hint A, then hint B, then null brings
    // back "Ready", not hint A.
    if (!ShowingHint) SavedText = message->GetText();
    ShowingHint = true;
    HintText = text;
    message->SetText(text);
  } else if (ShowingHint) {
    ShowingHint = false;
    HintText.clear();
    message->SetText(SavedText.c_str());
  }
}

void TMessageBar::GetInnerRect(TRect &rect) {
  TGadgetWindow::GetInnerRect(rect);
  // Room for the highlight line. GetDesiredSize adds the same amount, so the gadgets lose no
  // height.
  if (HighlightLine) rect.top += ::GetSystemMetrics(SM_CYBORDER);
}

void TMessageBar::GetDesiredSize(TSize &size) {
  TGadgetWindow::GetDesiredSize(size);
  // A height that does not shrink is the window's own and already includes the line.
  if (HighlightLine && ShrinkWrapHeight) size.cy += ::GetSystemMetrics(SM_CYBORDER);
}

void TMessageBar::PaintGadgets(TDC &dc, bool erase, TRect &rect) {
  // The line lies in the top rows, so a repaint starting below them can skip it.
  if (HighlightLine && rect.top == 0) {
    TRect line(0, 0, GetClientRect().Width(), ::GetSystemMetrics(SM_CYBORDER));
    ::FillRect(dc, &line, ::GetSysColorBrush(COLOR_BTNHIGHLIGHT));
  }
  TGadgetWindow::PaintGadgets(dc, erase, rect);
}

DEFINE_RESPONSE_TABLE1(TMessageBar, TGadgetWindow)
END_RESPONSE_TABLE;

// ---- TStatusBar ----

namespace {
// Goes by id alone: the range from IDG_STATUS_EXT to IDG_SIZEGRIP has to cover the mode texts and
// the grip and must not be used for other gadgets.
bool IsModeGadget(const TGadget *g) {
  return g && g->GetId() >= IDG_STATUS_EXT && g->GetId() <= IDG_SIZEGRIP;
}
// The order follows the bits of TModeIndicator: entry 2, NUM, belongs to NumLock, 0x04 or 1 << 2.
const char16_t *const kModeText[] = {u"EXT", u"CAPS", u"NUM", u"SCRL", u"OVR", u"REC"};
}  // namespace

TStatusBar::TStatusBar(TWindow *parent, TGadget::TBorderStyle borderStyle, uint modeIndicators,
                       TFont *font, TModule *module)
    : TMessageBar(parent, font, module), BorderStyle(borderStyle), ModeIndicators(modeIndicators) {
  Margins = TMargins(TMargins::Pixels, 1, 1, 1, 1);
  if (TGadget *message = GadgetWithId(IDG_MESSAGE)) message->SetBorderStyle(borderStyle);
  for (int i = 0; i < 6; ++i) {
    // For 0x06 the loop makes entries 1 and 2, CAPS and NUM, with ids IDG_STATUS_EXT + 1 and + 2.
    if (!(modeIndicators & (1u << i))) continue;
    auto *g =
        new TTextGadget(IDG_STATUS_EXT + i, borderStyle, TTextGadget::Center, 0, kModeText[i]);
    // A disabled text means the mode is off, matching ModeIndicatorState, which starts at 0.
    g->SetEnabled(false);
    // The base class's Insert appends at the end; this class's own would put the gadget ahead of
    // the indicators already there.
    TGadgetWindow::Insert(*g);
    ++NumModeIndicators;
  }
  if (modeIndicators & SizeGrip) {
    TGadgetWindow::Insert(*new TSizeGripGadget);
    ++NumModeIndicators;
  }
}

void TStatusBar::Insert(TGadget &gadget, TPlacement placement, TGadget *sibling) {
  if (!sibling && GadgetCount() > 0) {
    int count = static_cast<int>(GadgetCount());
    // Picks the last gadget before the indicators, which must therefore stay together at the end.
    // With a message, CAPS and NUM, 3 - 2 - 1 is 0, and the new gadget goes after the message.
    // Without a sibling the caller's placement is overruled.
    sibling = (*this)[static_cast<uint>(std::max(0, count - NumModeIndicators - 1))];
    placement = After;
  }
  gadget.SetBorderStyle(BorderStyle);
  TGadgetWindow::Insert(gadget, placement, sibling);
}

TGadget *TStatusBar::Remove(TGadget &gadget) {
  // Asked before the removal, which clears the gadget's window. The count must follow, as Insert
  // works out its position from it.
  bool mode = IsModeGadget(&gadget) && gadget.GetGadgetWindow() == this;
  TGadget *g = TMessageBar::Remove(gadget);
  if (g && mode) --NumModeIndicators;
  return g;
}

TSizeGripGadget *TStatusBar::GetSizeGrip() const {
  return dynamic_cast<TSizeGripGadget *>(GadgetWithId(IDG_SIZEGRIP));
}

void TStatusBar::PositionGadget(TGadget *previous, TGadget *next, TPoint &point) {
  TMessageBar::PositionGadget(previous, next, point);
  // Extra space goes before the mode texts only; the grip sits directly against its neighbour.
  if (!IsModeGadget(next) || dynamic_cast<TSizeGripGadget *>(next)) return;
  int space = Spacing.Value;
  if (Spacing.Units == TMargins::LayoutUnits)
    space = LayoutUnitsToPixels(Spacing.Value);
  else if (Spacing.Units == TMargins::BorderUnits)
    space = Spacing.Value * ::GetSystemMetrics(SM_CXBORDER);
  // Since measuring and tiling both come through here, the space is included in the desired size
  // and taken from the wide message.
  point.x += space;
}

bool TStatusBar::GetModeIndicator(TModeIndicator indicator) const {
  return (ModeIndicatorState & indicator) != 0;
}

// The state is recorded even when the bar has no gadget for the indicator, so GetModeIndicator
// still answers it.
void TStatusBar::SetModeIndicator(TModeIndicator indicator, bool state) {
  if (state)
    ModeIndicatorState |= indicator;
  else
    ModeIndicatorState &= ~static_cast<uint>(indicator);
  // Turns the bit into a gadget id: ScrollLock, 0x08, matches at i = 3. SizeGrip is beyond the
  // loop and changes no gadget.
  for (int i = 0; i < 6; ++i)
    if (indicator == (1 << i))
      if (TGadget *g = GadgetWithId(IDG_STATUS_EXT + i)) g->SetEnabled(state);
}

void TStatusBar::ToggleModeIndicator(TModeIndicator indicator) {
  SetModeIndicator(indicator, !GetModeIndicator(indicator));
}

bool TStatusBar::IdleAction(long idleCount) {
  if (idleCount == 0) {
    // The low bit of GetKeyState is the key's toggle state, not whether it is held down. Only
    // these three keys are polled; the other modes change through SetModeIndicator.
    if (ModeIndicators & CapsLock) SetModeIndicator(CapsLock, (::GetKeyState(VK_CAPITAL) & 1) != 0);
    if (ModeIndicators & NumLock) SetModeIndicator(NumLock, (::GetKeyState(VK_NUMLOCK) & 1) != 0);
    if (ModeIndicators & ScrollLock)
      SetModeIndicator(ScrollLock, (::GetKeyState(VK_SCROLL) & 1) != 0);
  }
  return TMessageBar::IdleAction(idleCount);
}

uint TStatusBar::EvNCHitTest(const TPoint &screenPoint) {
  uint hit = TMessageBar::EvNCHitTest(screenPoint);
  TSizeGripGadget *grip = GetSizeGrip();
  if (grip && grip->GetEnabled() && grip->IsVisible()) {
    TPoint p = screenPoint;
    ScreenToClient(p);
    TRect r = grip->GetBounds();
    // The bar's margin of one pixel keeps the grip off the client edge; growing the rectangle by
    // one lets the outermost corner count as well.
    r.right += 1;
    r.bottom += 1;
    // This answer makes Windows show the sizing cursor and send the press to EvNCLButtonDown with
    // the same code.
    if (r.Contains(p)) return HTBOTTOMRIGHT;
  }
  return hit;
}

void TStatusBar::EvNCLButtonDown(uint codeHitTest, const TPoint &screenPoint) {
  HWND root = Handle ? ::GetAncestor(Handle, GA_ROOT) : nullptr;
  // A bar that is itself the top window falls through to the default handling, as sending the
  // message to itself would come straight back here.
  if (codeHitTest == HTBOTTOMRIGHT && GetSizeGrip() && root && root != Handle) {
    ::SendMessageW(root, WM_NCLBUTTONDOWN, HTBOTTOMRIGHT, MAKELPARAM(screenPoint.x, screenPoint.y));
    return;
  }
  TMessageBar::EvNCLButtonDown(codeHitTest, screenPoint);
}

TResult TStatusBar::EvOwlFrameSize(TParam1 sizeType, TParam2) {
  TSizeGripGadget *grip = GetSizeGrip();
  if (sizeType == SIZE_MAXIMIZED) {
    if (grip) {
      // Remove lowers the indicator count and hands over ownership, so the grip is deleted here.
      Remove(*grip);
      delete grip;
    }
  } else if (sizeType == SIZE_RESTORED) {
    // ModeIndicators still tells whether the bar was made with a grip, so one that never had it
    // does not gain it on restoring.
    if (!grip && (ModeIndicators & SizeGrip)) {
      // As in the constructor, the base class's Insert puts the grip at the very end and the count
      // is raised by hand.
      TGadgetWindow::Insert(*new TSizeGripGadget);
      ++NumModeIndicators;
    }
  }
  LayoutSession();
  return 0;
}

DEFINE_RESPONSE_TABLE1(TStatusBar, TMessageBar)
EV_MESSAGE(WM_OWLFRAMESIZE, EvOwlFrameSize), END_RESPONSE_TABLE;

}  // namespace owl

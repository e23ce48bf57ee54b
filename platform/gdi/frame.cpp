// The classic 3-D looks: edges and frame controls; and paths.
#include <algorithm>
#include <cmath>

#include "platform/base/rect.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/draw.h"
#include "platform/gdi/draw_internal.h"
#include "platform/gdi/emf_internal.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/region.h"

using namespace qv::gdi;

namespace {

// System colour indices used here.
constexpr int kWindow = 5, kWindowFrame = 6, kBtnFace = 15, kBtnShadow = 16, kGrayText = 17,
              kBtnText = 18, kBtnHighlight = 20, k3DDkShadow = 21, k3DLight = 22;

// The rectangle is in logical units and leaves out its right and bottom edge, so a one-pixel line
// is passed as l to l + 1. Empty or inverted rectangles draw nothing, which lets callers pass
// sizes that shrank to zero or less.
void Fill(HDC dc, int l, int t, int r, int b, COLORREF c) {
  RECT rc{l, t, r, b};
  if (r <= l || b <= t) return;
  {
    // What FillRect with a solid brush does, without the brush, where nothing is recorded.
    Ctx x;
    if (!Begin(dc, x)) return;
    if (!x.dc->recorder && !x.dc->emf) {
      // A DC without a drawing target is not an error; there is simply nothing to paint.
      if (!x.t) return;
      RECT d = ToDeviceRect(x.dc, rc);
      // ToDeviceRect counts from the DC's own origin, while FillClippedRect works in the target's
      // coordinates, so the origin must be added in between.
      OffsetRect(&d, x.t.origin.x, x.t.origin.y);
      FillClippedRect(x.t, x.lines, d, SolidPaint(DevicePixel(x.t, c)), R2_COPYPEN);
      return;
    }
  }
  // With a recorder or a metafile attached the fill has to go through the public FillRect. The
  // direct path above would paint without leaving a trace in either.
  HBRUSH br = CreateSolidBrush(c);
  FillRect(dc, &rc, br);
  DeleteObject(br);
}

// LineTo leaves out its end point, so callers pass an end one step past the last pixel they want.
// The DC's current position is moved and not put back.
void Line(HDC dc, int x0, int y0, int x1, int y1, COLORREF c) {
  HPEN p = CreatePen(PS_SOLID, 1, c);
  HGDIOBJ old = SelectObject(dc, p);
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
  // The old pen goes back first: a pen deleted while still selected would live on until the DC
  // lets it go.
  SelectObject(dc, old);
  DeleteObject(p);
}

// One ring of an edge: top-left colour and bottom-right colour.
void Ring(HDC dc, RECT &r, UINT flags, COLORREF tl, COLORREF br) {
  // Bottom and right are painted after top and left, so they own the shared corners. In a 10 by 10
  // ring the pixels (9,0) and (0,9) end up in the bottom-right colour.
  if (flags & BF_TOP) Fill(dc, r.left, r.top, r.right, r.top + 1, tl);
  if (flags & BF_LEFT) Fill(dc, r.left, r.top, r.left + 1, r.bottom, tl);
  if (flags & BF_BOTTOM) Fill(dc, r.left, r.bottom - 1, r.right, r.bottom, br);
  if (flags & BF_RIGHT) Fill(dc, r.right - 1, r.top, r.right, r.bottom, br);
  // Only sides that were drawn move inward. The caller's next ring or middle fill then starts
  // exactly where this ring stopped.
  if (flags & BF_LEFT) ++r.left;
  if (flags & BF_TOP) ++r.top;
  if (flags & BF_RIGHT) --r.right;
  if (flags & BF_BOTTOM) --r.bottom;
}

}  // namespace

// Chooses four colours, then draws from the outside in on a copy of the rectangle. The caller's
// rectangle changes only with BF_ADJUST, and a bad DC or null rectangle gives FALSE before
// anything is drawn.
BOOL DrawEdge(HDC dc, LPRECT rc, UINT edge, UINT flags) {
  auto d = GetDC_(dc);
  if (!d || !rc) return FALSE;
  Rec(d, "DrawEdge", {rc->left, rc->top, rc->right, rc->bottom, edge, flags});
  RECT r = *rc;
  bool mono = flags & BF_MONO, flat = flags & BF_FLAT;
  COLORREF outerTL, outerBR, innerTL, innerBR;
  // BF_MONO wins when BF_FLAT is set too. In both cases the raised and sunken bits no longer
  // affect the ring colours, only whether a ring is drawn at all.
  if (mono) {
    outerTL = outerBR = SysColor(kWindowFrame);
    innerTL = innerBR = SysColor(kWindow);
  } else if (flat) {
    outerTL = outerBR = SysColor(kBtnShadow);
    innerTL = innerBR = SysColor(kBtnFace);
  } else {
    // Outer ring: raised light/dark-shadow, sunken shadow/highlight.
    outerTL = (edge & BDR_RAISEDOUTER) ? SysColor(k3DLight) : SysColor(kBtnShadow);
    outerBR = (edge & BDR_RAISEDOUTER) ? SysColor(k3DDkShadow) : SysColor(kBtnHighlight);
    // The inner ring uses the opposite pairing. EDGE_ETCHED (sunken outer, raised inner) thus gets
    // shadow then highlight at the top left, and highlight then shadow at the bottom right, which
    // reads as a groove.
    innerTL = (edge & BDR_RAISEDINNER) ? SysColor(kBtnHighlight) : SysColor(k3DDkShadow);
    innerBR = (edge & BDR_RAISEDINNER) ? SysColor(kBtnShadow) : SysColor(k3DLight);
    // For EDGE_RAISED this puts the bright highlight outermost at the top left and the lighter
    // face tone inside it, while the bottom-right colours stay as they were.
    if (flags & BF_SOFT) {
      std::swap(outerTL, innerTL);
      if (!(edge & BDR_RAISEDOUTER)) std::swap(outerBR, innerBR);
    }
  }
  if (flags & BF_DIAGONAL) {
    COLORREF c = (edge & (BDR_RAISEDOUTER | BDR_RAISEDINNER)) ? SysColor(kBtnShadow)
                                                              : SysColor(kBtnHighlight);
    // Runs from the bottom-left pixel to one step beyond the top-right one. For a rectangle
    // 0,0,10,10 the call is (0,9) to (10,-1) and the last pixel painted is (9,0).
    Line(dc, r.left, r.bottom - 1, r.right, r.top - 1, c);
    return TRUE;
  }
  // The order matters, since each Ring call shrinks r: the inner ring falls inside the outer one,
  // and the middle fills what remains. Without an outer ring the inner one sits on the border
  // itself.
  if (edge & BDR_OUTER) Ring(dc, r, flags, outerTL, outerBR);
  if (edge & BDR_INNER) Ring(dc, r, flags, innerTL, innerBR);
  if (flags & BF_MIDDLE)
    Fill(dc, r.left, r.top, r.right, r.bottom, mono ? SysColor(kWindow) : SysColor(kBtnFace));
  if (flags & BF_ADJUST) *rc = r;
  return TRUE;
}

namespace {

// Stacks s one-pixel strips, strip i being 2 * i + 1 pixels long. In a 16 by 16 rectangle s is 4
// and the up arrow covers rows 6 to 9 with widths 1, 3, 5 and 7.
void Arrow(HDC dc, const RECT &r, int dir, COLORREF c) {
  // dir: 0 up, 1 down, 2 left, 3 right; a filled triangle centred in r.
  int w = r.right - r.left, h = r.bottom - r.top;
  // At least one strip, so that a tiny rectangle still shows a dot.
  int s = std::max(1, std::min(w, h) / 4);
  int cx = r.left + w / 2, cy = r.top + h / 2;
  for (int i = 0; i < s; ++i) {
    int half = i;
    switch (dir) {
      case 0:
        Fill(dc, cx - half, cy - s / 2 + i, cx + half + 1, cy - s / 2 + i + 1, c);
        break;
      case 1:
        // Built from the tip upward: in the same 16 by 16 case the rows are 10, 9, 8 and 7, the
        // widest one on top.
        Fill(dc, cx - half, cy + s / 2 - i, cx + half + 1, cy + s / 2 - i + 1, c);
        break;
      case 2:
        Fill(dc, cx - s / 2 + i, cy - half, cx - s / 2 + i + 1, cy + half + 1, c);
        break;
      default:
        Fill(dc, cx + s / 2 - i, cy - half, cx + s / 2 - i + 1, cy + half + 1, c);
        break;
    }
  }
}

// Draws the tick as columns three pixels high: s columns going down, then 2 * s going up. In a 9
// by 9 box at 0,0 s is 2, columns 2 and 3 start at rows 3 and 4, and columns 4 to 7 at rows 4, 3,
// 2 and 1.
void Check(HDC dc, const RECT &r, COLORREF c) {
  int w = r.right - r.left, h = r.bottom - r.top;
  int x = r.left + w / 4, y = r.top + h / 2;
  int s = std::max(2, w / 5);
  for (int i = 0; i < s; ++i) Fill(dc, x + i, y + i - 1, x + i + 1, y + i + 2, c);
  // The first column here has the same top, y + s - 2, as the last one of the short stroke, which
  // joins the two without a step.
  for (int i = 0; i < 2 * s; ++i)
    Fill(dc, x + s + i, y + s - 2 - i, x + s + i + 1, y + s + 1 - i, c);
}

// Paints the button body and leaves r as the face inside it, where the caller places its glyph.
// Both branches take two pixels off each side, so the glyph area has the same size in every state.
void Button(HDC dc, RECT &r, UINT state) {
  UINT edge = (state & (DFCS_PUSHED | DFCS_CHECKED)) ? EDGE_SUNKEN : EDGE_RAISED;
  UINT flags = BF_RECT | BF_MIDDLE | BF_ADJUST | (state & DFCS_FLAT ? BF_FLAT : 0) |
               (state & DFCS_MONO ? BF_MONO : 0);
  if ((state & DFCS_PUSHED) && !(state & DFCS_FLAT)) {
    // A pushed button: one shadow ring, face inside.
    Fill(dc, r.left, r.top, r.right, r.bottom, SysColor(kWindowFrame));
    // The fills are nested, each covering all but a one-pixel rim of the previous one, so they
    // must run from the outside in.
    InflateRect(&r, -1, -1);
    Fill(dc, r.left, r.top, r.right, r.bottom, SysColor(kBtnShadow));
    InflateRect(&r, -1, -1);
    Fill(dc, r.left, r.top, r.right, r.bottom, SysColor(kBtnFace));
    return;
  }
  DrawEdge(dc, &r, edge, flags);
}

}  // namespace

// Draws on the copy r, which Button narrows on the way; the caller's rectangle is touched only at
// the very end. FALSE means a bad DC, a null rectangle or an unknown type.
BOOL DrawFrameControl(HDC dc, LPRECT rc, UINT type, UINT state) {
  auto d = GetDC_(dc);
  if (!d || !rc) return FALSE;
  Rec(d, "DrawFrameControl", {rc->left, rc->top, rc->right, rc->bottom, type, state});
  bool mute = d->emfMute;
  RECT r = *rc;
  COLORREF glyph = (state & DFCS_INACTIVE) ? SysColor(kGrayText) : SysColor(kBtnText);
  switch (type) {
    case DFC_BUTTON: {
      // The low five bits hold the kind of control, and the state flags start above them at
      // 0x0100. A push button is recognised only if 0x10 is the sole kind bit.
      UINT kind = state & 0x1F;
      if (kind == DFCS_BUTTONPUSH) {
        Button(dc, r, state);
        break;
      }
      // The box is a square of at most 13 pixels, at the left and centred vertically. In a
      // rectangle 0,0,100,20 it becomes 0,3,13,16.
      int s = std::min(r.right - r.left, r.bottom - r.top);
      s = std::min(s, 13);
      RECT box{r.left, r.top + (r.bottom - r.top - s) / 2, r.left + s, 0};
      box.bottom = box.top + s;
      // The image and mask kinds of radio button are drawn just like the plain one. A kind with
      // none of these three bits, DFCS_BUTTON3STATE for instance, goes on to the check box code.
      if (kind & (DFCS_BUTTONRADIO | DFCS_BUTTONRADIOIMAGE | DFCS_BUTTONRADIOMASK)) {
        HBRUSH face = CreateSolidBrush((state & (DFCS_PUSHED | DFCS_INACTIVE)) ? SysColor(kBtnFace)
                                                                               : SysColor(kWindow));
        HPEN edgePen = CreatePen(PS_SOLID, 1, SysColor(kBtnShadow));
        HGDIOBJ ob = SelectObject(dc, face), op = SelectObject(dc, edgePen);
        Ellipse(dc, box.left, box.top, box.right, box.bottom);
        if (state & DFCS_CHECKED) {
          HBRUSH dot = CreateSolidBrush(glyph);
          SelectObject(dc, dot);
          // Without the null pen the dot would get an outline in the edge colour.
          SelectObject(dc, GetStockObject(NULL_PEN));
          // For the full size of 13, q is 4 and the dot's bounds run from 4 to 10 within the box.
          int q = s / 3;
          Ellipse(dc, box.left + q, box.top + q, box.right - q + 1, box.bottom - q + 1);
          // Takes the dot brush out of the DC so that DeleteObject can free it at once.
          SelectObject(dc, face);
          DeleteObject(dot);
        }
        // The caller's brush and pen return before face and edgePen are deleted. Restoring op also
        // removes the null pen that the checked case leaves selected.
        SelectObject(dc, ob);
        SelectObject(dc, op);
        DeleteObject(face);
        DeleteObject(edgePen);
        break;
      }
      // Check boxes.
      if (state & DFCS_FLAT) {
        Fill(dc, box.left, box.top, box.right, box.bottom, SysColor(kBtnShadow));
        InflateRect(&box, -1, -1);
      } else if (state & DFCS_MONO) {
        Fill(dc, box.left, box.top, box.right, box.bottom, SysColor(kWindowFrame));
        InflateRect(&box, -1, -1);
      } else {
        // This edge is two pixels wide, the flat and mono borders one. A 13-pixel box thus leaves
        // 9 by 9 for the tick here and 11 by 11 there.
        DrawEdge(dc, &box, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
      }
      Fill(dc, box.left, box.top, box.right, box.bottom,
           (state & (DFCS_PUSHED | DFCS_INACTIVE)) ? SysColor(kBtnFace) : SysColor(kWindow));
      if (state & DFCS_CHECKED) Check(dc, box, glyph);
      break;
    }
    case DFC_SCROLL: {
      UINT kind = state & 0x1F;
      if (kind == DFCS_SCROLLSIZEGRIP || kind == DFCS_SCROLLSIZEGRIPRIGHT) {
        Fill(dc, r.left, r.top, r.right, r.bottom, SysColor(kBtnFace));
        // Three stripes at distances 3, 7 and 11 from the corner, each a highlight diagonal with
        // two shadow diagonals on its corner side. The fourth diagonal of each step keeps the face
        // colour as a gap.
        for (int i = 0; i < 3; ++i) {
          int o = 3 + i * 4;
          Line(dc, r.right - o, r.bottom - 1, r.right, r.bottom - o - 1, SysColor(kBtnHighlight));
          Line(dc, r.right - o + 1, r.bottom - 1, r.right, r.bottom - o, SysColor(kBtnShadow));
          Line(dc, r.right - o + 2, r.bottom - 1, r.right, r.bottom - o + 1, SysColor(kBtnShadow));
        }
        break;
      }
      Button(dc, r, state);
      // Moves the arrow one pixel down and right with the pressed face.
      if (state & DFCS_PUSHED) OffsetRect(&r, 1, 1);
      // Every kind not listed, the combo box button included, gets the down arrow.
      int dir = kind == DFCS_SCROLLUP      ? 0
                : kind == DFCS_SCROLLLEFT  ? 2
                : kind == DFCS_SCROLLRIGHT ? 3
                                           : 1;
      Arrow(dc, r, dir, glyph);
      break;
    }
    case DFC_CAPTION: {
      Button(dc, r, state);
      int w = r.right - r.left, h = r.bottom - r.top;
      // Measured after Button has narrowed r. A 16 by 14 button leaves 12 by 10, so s is 5 and the
      // glyph starts at (5,4) when not pushed.
      int s = std::max(2, std::min(w, h) / 2);
      int x = r.left + (w - s) / 2 + ((state & DFCS_PUSHED) ? 1 : 0);
      int y = r.top + (h - s) / 2 + ((state & DFCS_PUSHED) ? 1 : 0);
      switch (state & 0xF) {
        case DFCS_CAPTIONCLOSE:
          // Two crossing diagonals, two pixels wide in each row. With s = 5 they meet in row 2,
          // and the cross is s + 1 pixels wide in all.
          for (int i = 0; i < s; ++i) {
            Fill(dc, x + i, y + i, x + i + 2, y + i + 1, glyph);
            Fill(dc, x + s - 1 - i, y + i, x + s + 1 - i, y + i + 1, glyph);
          }
          break;
        case DFCS_CAPTIONMIN:
          Fill(dc, x, y + s - 2, x + s, y + s, glyph);
          break;
        case DFCS_CAPTIONMAX:
          Fill(dc, x, y, x + s, y + 2, glyph);
          Fill(dc, x, y, x + 1, y + s, glyph);
          Fill(dc, x + s - 1, y, x + s, y + s, glyph);
          Fill(dc, x, y + s - 1, x + s, y + s, glyph);
          break;
        case DFCS_CAPTIONRESTORE:
          // The rear window shows only as a title bar, shifted right by two; the front window
          // starts three rows lower and is drawn in full.
          Fill(dc, x + 2, y, x + s, y + 2, glyph);
          Fill(dc, x, y + 3, x + s - 2, y + 5, glyph);
          Fill(dc, x, y + 3, x + 1, y + s, glyph);
          Fill(dc, x, y + s - 1, x + s - 2, y + s, glyph);
          Fill(dc, x + s - 3, y + 3, x + s - 2, y + s, glyph);
          break;
        default: {
          Arrow(dc, r, 0, glyph);
          break;
        }
      }
      break;
    }
    case DFC_MENU:
    case DFC_POPUPMENU: {
      // Menu glyphs are drawn in black on white, for use as masks.
      Fill(dc, r.left, r.top, r.right, r.bottom, RGB(255, 255, 255));
      switch (state & 0xF) {
        case DFCS_MENUCHECK:
          Check(dc, r, RGB(0, 0, 0));
          break;
        case DFCS_MENUBULLET: {
          // The dot takes a third of the shorter side: in a 15 by 15 rectangle its bounds are 5 to
          // 10 both ways.
          int w = r.right - r.left, h = r.bottom - r.top, s = std::max(2, std::min(w, h) / 3);
          HRGN e = CreateEllipticRgn(r.left + (w - s) / 2, r.top + (h - s) / 2,
                                     r.left + (w + s) / 2, r.top + (h + s) / 2);
          FillRgn(dc, e, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
          // The region was made here and must go again, while the stock brush is shared and is not
          // deleted.
          DeleteObject(e);
          break;
        }
        case DFCS_MENUARROWRIGHT:
          // Direction 2 points left, despite the name of the constant; the default menu arrow
          // below points right.
          Arrow(dc, r, 2, RGB(0, 0, 0));
          break;
        default:
          Arrow(dc, r, 3, RGB(0, 0, 0));
          break;
      }
      break;
    }
    default:
      return FALSE;
  }
  d->emfMute = mute;
  // Two pixels a side is the width of the two rings around a push button. Other control types
  // leave the caller's rectangle alone.
  if ((state & DFCS_ADJUSTRECT) && type == DFC_BUTTON) InflateRect(rc, -2, -2);
  return TRUE;
}

// Paths.

namespace qv::gdi {

namespace {

// Maps a logical point to whole device pixels, kept as doubles because the figures are stored that
// way.
std::pair<double, double> Dev(DC *dc, int x, int y) {
  auto p = LogicalToDevice(dc).Map(x, y);
  return {double(Round(p.first)), double(Round(p.second))};
}

}  // namespace

// Starts a new figure. The point is converted now, so a later change of mapping does not move what
// is already in the path.
void PathMoveTo(DC *dc, int x, int y) {
  if (!dc->path.open) return;
  dc->path.figures.push_back({Dev(dc, x, y)});
  dc->path.figureClosed = false;
}

// Adds a segment to the last figure and moves the current position, which is kept in logical units
// unlike the stored points.
void PathLineTo(DC *dc, int x, int y) {
  if (!dc->path.open) return;
  // With no figure yet, or after a closed one, the segment needs a start of its own, taken from
  // the current position.
  if (dc->path.figures.empty() || dc->path.figureClosed)
    dc->path.figures.push_back({Dev(dc, dc->st.cur.x, dc->st.cur.y)});
  dc->path.figures.back().push_back(Dev(dc, x, y));
  dc->path.figureClosed = false;
  dc->st.cur = {x, y};
}

void PathClose(DC *dc) { dc->path.figureClosed = true; }

}  // namespace qv::gdi

// Discards any earlier path, whether still open or finished.
BOOL BeginPath(HDC h) {
  auto dc = GetDC_(h);
  if (!dc) return FALSE;
  dc->path = PathState{};
  dc->path.open = true;
  return TRUE;
}

// Moves the path from open to done. The calls that use a path insist on done, and a second EndPath
// fails because nothing is open any more.
BOOL EndPath(HDC h) {
  auto dc = GetDC_(h);
  if (!dc || !dc->path.open) return FALSE;
  dc->path.open = false;
  dc->path.done = true;
  return TRUE;
}

// Succeeds also when there is no path to drop.
BOOL AbortPath(HDC h) {
  auto dc = GetDC_(h);
  if (!dc) return FALSE;
  dc->path = PathState{};
  return TRUE;
}

BOOL CloseFigure(HDC h) {
  auto dc = GetDC_(h);
  if (!dc || !dc->path.open) return FALSE;
  PathClose(dc);
  return TRUE;
}

namespace {

// The fill mode is read when the path is used, not when it was built.
RegionData PathRegion(DC *dc) {
  return RegionData::FromPolygons(dc->path.figures, dc->st.fillMode == WINDING);
}

}  // namespace

// Using a path consumes it, so a second call without a new BeginPath and EndPath returns null. The
// region handle passes to the caller.
HRGN PathToRegion(HDC h) {
  auto dc = GetDC_(h);
  if (!dc || !dc->path.done) return nullptr;
  HRGN r = NewRegion(PathRegion(dc));
  dc->path = PathState{};
  return r;
}

BOOL SelectClipPath(HDC h, int mode) {
  auto dc = GetDC_(h);
  if (!dc || !dc->path.done) return FALSE;
  HRGN r = NewRegion(PathRegion(dc));
  dc->path = PathState{};
  int res = ExtSelectClipRgn(h, r, mode);
  // The region only carries the shape into ExtSelectClipRgn and is deleted whether or not that
  // succeeded.
  DeleteObject(r);
  return res != ERROR;
}

namespace {

// Shared body of the three path drawing calls. It serves the recorder first, then the metafile,
// then the pixels, and fails only if the DC is bad or no finished path exists.
BOOL PathDraw(HDC h, bool fill, bool stroke) {
  Ctx c;
  if (!Begin(h, c) || !c.dc->path.done) return FALSE;
  Rec(c.dc, fill && stroke ? "StrokeAndFillPath" : fill ? "FillPath" : "StrokePath", {});
  // The figures are copied out before the reset, so the path is used up even when nothing gets
  // painted below.
  auto figures = c.dc->path.figures;
  c.dc->path = PathState{};
  if (c.dc->emf) {
    // Metafiles get the figures as polygons or polylines in device units mapped back.
    for (auto &f : figures) {
      std::vector<POINT> pts;
      Xf inv;
      LogicalToDevice(c.dc).Invert(inv);
      for (auto &p : f) {
        auto q = inv.Map(p.first, p.second);
        pts.push_back({Round(q.first), Round(q.second)});
      }
      // Each figure becomes its own record. A path that is both filled and stroked is written as
      // filled.
      EmfPoly(c.dc, fill ? 3 : 4, pts.data(), static_cast<DWORD>(pts.size()));
    }
  }
  if (!c.t) return TRUE;
  if (fill) {
    RECT lim = c.clip->Box();
    // The clip box is in target coordinates and the figures are not, so the box moves back by the
    // origin before it can limit them.
    OffsetRect(&lim, -c.t.origin.x, -c.t.origin.y);
    RegionData r = RegionData::FromPolygons(figures, c.dc->st.fillMode == WINDING, &lim);
    FillRegion(c.t, c.Clip(r), PaintOf(c.dc, c.t, c.dc->st.brush), c.dc->st.rop2);
  }
  if (stroke) {
    PenInfo pi = PenOf(c.dc, c.t);
    // The fill is already painted here, so a null pen still counts as success.
    if (pi.null) return TRUE;
    for (auto &f : figures) {
      std::vector<std::pair<double, double>> tp;
      // Stroking works in target coordinates, hence the shift. This is also why the clip box is
      // used unshifted below.
      for (auto &p : f) tp.push_back({p.first + c.t.origin.x, p.second + c.t.origin.y});
      if (pi.cosmetic) {
        // Written as i + 1 < size because size() - 1 would wrap around for an empty figure. A
        // single point has no segment and draws nothing.
        for (size_t i = 0; i + 1 < tp.size(); ++i)
          CosmeticLine(c.t, c.lines, {LONG(tp[i].first), LONG(tp[i].second)},
                       {LONG(tp[i + 1].first), LONG(tp[i + 1].second)}, pi.line, c.dc->styleState);
      } else {
        RECT lim = c.clip->Box();
        FillRegion(c.t, StrokeRegion(tp, false, pi.wide, &lim).Intersect(*c.clip),
                   SolidPaint(pi.line.color), pi.line.rop2);
      }
    }
  }
  return TRUE;
}

}  // namespace

BOOL FillPath(HDC h) { return PathDraw(h, true, false); }
BOOL StrokePath(HDC h) { return PathDraw(h, false, true); }
// Not the same as FillPath followed by StrokePath: the first call would consume the path and the
// second would fail.
BOOL StrokeAndFillPath(HDC h) { return PathDraw(h, true, true); }

// Drag-scale painting: the monochrome mask of ticks and labels laid over the background
// painter's picture, the title strip and the border lines.
#include <algorithm>
#include <string>

#include "controls/scales/dragscale.h"
#include "controls/ui/controltables.h"
#include "controls/ui/paintbuffer.h"
#include "controls/ui/parentbackground.h"
#include "platform/win/win.h"

namespace {

// Where the mask is black the target takes the selected brush; elsewhere it keeps its pixels.
constexpr DWORD kMaskRop = 0xB8074A;

COLORREF TableColour(int index) { return ZELControls::ScaleColourTable()[std::clamp(index, 0, 5)]; }

void FillOpaque(HDC dc, const RECT &r, COLORREF colour) {
  COLORREF old = SetBkColor(dc, colour);
  ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
  SetBkColor(dc, old);
}

// The mask bitmap of ticks and labels, shared by the drag scales' paints (GUI thread) and grown
// to the largest size asked for, so that a paint makes none. A paint that starts while another
// holds it (a parent drawing its children into a background) gets a mask of its own.
class MaskBitmap {
 public:
  MaskBitmap() : own(true) {}
  MaskBitmap(const MaskBitmap &) = delete;
  MaskBitmap &operator=(const MaskBitmap &) = delete;
  ~MaskBitmap() {
    if (holding) busy = false;
  }
  // A memory DC whose bitmap is at least w by h, clipped to w by h; null when none was made.
  HDC Get(HDC like, int w, int h) {
    HDC dc = nullptr;
    if (!busy) {
      static ZELControls::PaintBuffer *shared = new ZELControls::PaintBuffer(true);
      static int sharedW = 0, sharedH = 0;
      if (w > sharedW || h > sharedH) {
        sharedW = std::max(sharedW, w);
        sharedH = std::max(sharedH, h);
      }
      dc = shared->Get(like, sharedW, sharedH);
      holding = busy = dc != nullptr;
    } else {
      dc = own.Get(like, w, h);
    }
    if (dc) {
      HRGN clip = CreateRectRgn(0, 0, w, h);
      SelectClipRgn(dc, clip);
      DeleteObject(clip);
    }
    return dc;
  }

 private:
  static inline bool busy = false;
  bool holding = false;
  ZELControls::PaintBuffer own;
};

// Whether a and b lie side by side or one above the other and together make one rectangle.
bool FormOneRect(const RECT &a, const RECT &b) {
  const bool beside =
      a.top == b.top && a.bottom == b.bottom && (a.right == b.left || b.right == a.left);
  const bool stacked =
      a.left == b.left && a.right == b.right && (a.bottom == b.top || b.bottom == a.top);
  return beside || stacked;
}

void Line(HDC dc, int x0, int y0, int x1, int y1, COLORREF colour) {
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
  SelectObject(dc, old);
  DeleteObject(pen);
}

}  // namespace

void BackgroundPainter::PaintBackground(HDC, const RECT &) {}

void BackgroundPainter::BlitScale(HDC target, HDC mask, const RECT &r, POINT offset) {
  BitBlt(target, r.left, r.top, r.right - r.left, r.bottom - r.top, mask, offset.x, offset.y,
         kMaskRop);
}

void BackgroundPainter::Invalidate(const RECT &rect) {
  if (scale->GetHandle()) ::InvalidateRect(scale->GetHandle(), &rect, FALSE);
}

void ColoredBackgroundPainter::PaintBackground(HDC dc, const RECT &rect) {
  FillOpaque(dc, rect, TableColour(scale->colourIndex));
}

void TransparentBackgroundPainter::PaintBackground(HDC dc, const RECT &) {
  ZELControls::PaintParentBackground(scale->GetHandle(), dc);
}

void TransparentBackgroundPainter::BlitScale(HDC target, HDC mask, const RECT &r, POINT offset) {
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return;
  HDC off = CreateCompatibleDC(target);
  HBITMAP picture = CreateCompatibleBitmap(target, w, h);
  HGDIOBJ oldBitmap = SelectObject(off, picture);
  RECT all{0, 0, w, h};
  FillRect(off, &all, GetSysColorBrush(COLOR_BTNFACE));
  ZELControls::PaintParentBackground(scale->GetHandle(), off, {r.left, r.top});
  HGDIOBJ oldBrush = SelectObject(off, GetStockObject(BLACK_BRUSH));
  SetTextColor(off, RGB(0, 0, 0));
  SetBkColor(off, RGB(255, 255, 255));
  BitBlt(off, 0, 0, w, h, mask, offset.x, offset.y, kMaskRop);
  BitBlt(target, r.left, r.top, w, h, off, 0, 0, SRCCOPY);
  SelectObject(off, oldBrush);
  SelectObject(off, oldBitmap);
  DeleteObject(picture);
  DeleteDC(off);
}

std::u16string DragScale::TitleText(bool withExponent) const {
  std::u16string text = ScaleTitleText(caption, showCaption, conversion.unitText);
  if (withExponent && labelExponent != 0) {
    std::string e = std::to_string(labelExponent);
    text += u" x e" + std::u16string(e.begin(), e.end());
    if (text.size() > 127) text.resize(127);
  }
  return text;
}

void DragScale::DrawTitle(HDC dc) {
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  HGDIOBJ oldFont =
      SelectObject(dc, GetFont(vertical ? (farSide ? kUpFont : kDownFont) : kNormalFont));
  const COLORREF oldText = SetTextColor(dc, TableColour(0));
  const UINT oldAlign = SetTextAlign(dc, TA_BOTTOM | TA_CENTER);
  const std::u16string text = TitleText(true);
  const int n = int(text.size());
  const RECT &c = clientRect;
  const int h = labelHeight, m = titleTop + (titleBottom - titleTop) / 2;
  if (vertical) {
    TextOutW(dc, farSide ? c.left + h + 3 : c.right - h - 2, m, text.c_str(), n);
  } else if (farSide) {
    // The band at the bottom: the title goes above it.
    SetTextAlign(dc, TA_TOP | TA_CENTER);
    TextOutW(dc, (c.left + c.right) / 2, c.top + 2, text.c_str(), n);
  } else {
    TextOutW(dc, (c.left + c.right) / 2, c.bottom - 2, text.c_str(), n);
  }
  if (showColourKey && vertical) {
    SIZE extent{};
    GetTextExtentPoint32W(dc, text.c_str(), n, &extent);
    const int w = extent.cx, d = extent.cy;
    int keyHeight = 2 * h / 3, left, keyTop;
    if (farSide) {
      left = c.left + 3 + h - h / 2 - d / 2;
      keyTop = m + w / 2 + h / 3;
      keyHeight = std::min(keyHeight, titleBottom - h / 3 - keyTop);
    } else {
      left = c.right - 2 + d / 2 - (h + 1) / 2 - h;
      keyTop = m - w / 2 - h / 3 - 2 * h / 3;
      if (keyTop < titleTop + h / 3) {
        keyHeight -= titleTop + h / 3 - keyTop;
        keyTop = titleTop + h / 3;
      }
    }
    if (keyHeight > 1) {
      RECT key{left, keyTop, left + h, keyTop + keyHeight};
      FillOpaque(dc, key, keyColour);
    }
  }
  SetTextAlign(dc, oldAlign);
  SetTextColor(dc, oldText);
  SelectObject(dc, oldFont);
  SetBkMode(dc, oldMode);
}

void DragScale::Paint(owl::TDC &tdc, bool, owl::TRect &) {
  HDC dc = tdc;
  if (windowStyle & kWindowColour) colourIndex = 5;
  const bool active = GetHandle() && ::IsWindowEnabled(GetHandle()) && visible;
  const int w = paintRect.right - paintRect.left, h = paintRect.bottom - paintRect.top;
  if (w <= 0 || h <= 0) return;
  MaskBitmap maskBitmap;
  HDC mask = active ? maskBitmap.Get(dc, w, h) : nullptr;
  if (mask) {
    // The light background colours become white in the mask.
    FillOpaque(mask, bitmapRect, TableColour(colourIndex));
    SetTextColor(mask, RGB(0, 0, 0));
    SetBkMode(mask, TRANSPARENT);
    const POINT offset{-paintRect.left, -paintRect.top};
    Draw(mask, nullptr, false, &offset);
  }
  // An opaque scale fills its title strip with the colour of the paint rectangle; when the two
  // make one rectangle, one fill covers both (the mask is laid over the paint rectangle only).
  const RECT strip = TitleStrip();
  const bool stripWithBackground =
      !dragging && !hidden && !(windowStyle & kTransparent) && FormOneRect(paintRect, strip);
  RECT background = paintRect;
  if (stripWithBackground) UnionRect(&background, &paintRect, &strip);
  if (!active || !(windowStyle & kTransparent)) painter->PaintBackground(dc, background);
  if (!hidden) {
    if (mask) {
      HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(BLACK_BRUSH));
      const COLORREF oldText = SetTextColor(dc, RGB(0, 0, 0));
      const COLORREF oldBack = SetBkColor(dc, RGB(255, 255, 255));
      painter->BlitScale(dc, mask, paintRect, {0, 0});
      SetBkColor(dc, oldBack);
      SetTextColor(dc, oldText);
      SelectObject(dc, oldBrush);
    }
    if (!dragging && !stripWithBackground) {
      const int sw = strip.right - strip.left, sh = strip.bottom - strip.top;
      if (sw > 0 && sh > 0) {
        if (windowStyle & kTransparent) {
          HDC blank = CreateCompatibleDC(dc);
          HBITMAP blankBitmap = CreateBitmap(sw, sh, 1, 1, nullptr);
          HGDIOBJ oldBlank = SelectObject(blank, blankBitmap);
          const RECT all{0, 0, sw, sh};
          FillOpaque(blank, all, TableColour(colourIndex));
          painter->BlitScale(dc, blank, strip, {0, 0});
          SelectObject(blank, oldBlank);
          DeleteObject(blankBitmap);
          DeleteDC(blank);
        } else {
          FillOpaque(dc, strip, TableColour(colourIndex));
        }
      }
    }
    if (active) DrawTitle(dc);
    const RECT &c = clientRect;
    if (windowStyle & kBorder) {
      HPEN pen = CreatePen(PS_SOLID, 1, TableColour(1));
      HGDIOBJ old = SelectObject(dc, pen);
      MoveToEx(dc, c.left, c.top, nullptr);
      LineTo(dc, c.right - 1, c.top);
      LineTo(dc, c.right - 1, c.bottom - 1);
      LineTo(dc, c.left, c.bottom - 1);
      LineTo(dc, c.left, c.top);
      SelectObject(dc, old);
      DeleteObject(pen);
    }
    if (windowStyle & kSeparatorLines) {
      Line(dc, c.left, c.top, c.right - 1, c.top, TableColour(1));
      Line(dc, c.left, c.bottom - 1, c.right - 1, c.bottom - 1, TableColour(3));
    }
  }
}

void DragScale::EvPaint() {
  if (windowStyle & kDefaultPaint) {
    DefaultProcessing();
    return;
  }
  if (aliased) {
    RECT update{};
    const bool any = GetUpdateRect(GetHandle(), &update, FALSE);
    DefaultProcessing();
    RECT both{};
    if (any && IntersectRect(&both, &update, &clientRect)) {
      owl::TClientDC dc(GetHandle());
      owl::TRect r(update);
      Paint(dc, false, r);
    }
    return;
  }
  owl::TPaintDC dc(GetHandle());
  owl::TRect r(dc.Ps.rcPaint);
  Paint(dc, dc.Ps.fErase != FALSE, r);
}

void DragScale::EvPrintClient(HDC dc, uint) { painter->PaintBackground(dc, clientRect); }

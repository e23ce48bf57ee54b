// Lines, fills and blits checked against checksums of the output the engine gave when the table
// was made (tests/data/raster_golden.txt). Every case runs on 32-bit DIB sections both ways up,
// a 24-bit DIB section and a monochrome bitmap, over a background that shows each raster mode.
// QV_GDI_WRITE_GOLDEN=<file> writes the table from the current engine instead of checking it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"

namespace {

// The size of every test surface. The centre is (32, 24) and the last pixel (63, 47); the
// coordinates in the cases are chosen around these, and a change here changes every checksum.
constexpr int kW = 64, kH = 48;

// Dib32 and Dib24 store the top row first, Dib32Up the bottom row first.
enum class Kind { Dib32, Dib32Up, Dib24, Mono };

// Owns a memory DC and the bitmap selected into it. The pointer to the pixels belongs to the
// bitmap and is valid only as long as that lives. It stays null for the monochrome kind, and Hash
// uses this to choose how to read the pixels. Copying is ruled out because two owners would delete
// the same handles.
struct Surface {
  Kind kind;
  HDC dc = nullptr;
  HBITMAP bm = nullptr;
  HGDIOBJ old = nullptr;
  uint8_t *bits = nullptr;
  size_t size = 0;

  explicit Surface(Kind k) : kind(k) {
    dc = CreateCompatibleDC(nullptr);
    if (k == Kind::Mono) {
      bm = CreateBitmap(kW, kH, 1, 1, nullptr);
      // Rows of a monochrome bitmap are padded to 16 bits: 64 pixels take 8 bytes, and 48 rows
      // take 384.
      std::vector<uint8_t> b(((kW + 15) / 16) * 2 * kH);
      for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(0x5A ^ (i * 7));
      SetBitmapBits(bm, static_cast<DWORD>(b.size()), b.data());
    } else {
      BITMAPINFO bi{};
      bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
      bi.bmiHeader.biWidth = kW;
      // A negative height makes the DIB top-down, a positive one bottom-up.
      bi.bmiHeader.biHeight = k == Kind::Dib32Up ? kH : -kH;
      bi.bmiHeader.biPlanes = 1;
      bi.bmiHeader.biBitCount = k == Kind::Dib24 ? 24 : 32;
      bi.bmiHeader.biCompression = BI_RGB;
      void *p = nullptr;
      bm = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
      bits = static_cast<uint8_t *>(p);
      int bpp = k == Kind::Dib24 ? 3 : 4;
      // DIB rows are padded to four bytes. With a width of 64 both formats come out even, at 192
      // and 256 bytes.
      size_t stride = ((kW * bpp + 3) / 4) * 4;
      size = stride * kH;
      // The background is written in memory order, so on the bottom-up surface the same bytes show
      // as a picture turned upside down. The bytes of a pixel are blue, green, red, and the
      // products wrap at 256.
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
          uint8_t *q = bits + y * stride + x * bpp;
          q[0] = static_cast<uint8_t>(x * 4);
          q[1] = static_cast<uint8_t>(y * 5);
          q[2] = static_cast<uint8_t>((x * y) ^ 0x3C);
          // The unused fourth byte starts at zero and is part of the checksum, so a drawing call
          // that writes to it changes the result.
          if (bpp == 4) q[3] = 0;
        }
    }
    old = SelectObject(dc, bm);
  }
  ~Surface() {
    // The bitmap has to leave the DC before it can be deleted.
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
  }
  Surface(const Surface &) = delete;

  // Takes all bytes of the surface, straight from the DIB memory or, for the monochrome bitmap,
  // through a copy. Each byte is mixed in by exclusive or and then a multiplication that wraps at
  // 64 bits, so the position of a byte counts as well as its value. The stored table depends on
  // both constants.
  uint64_t Hash() const {
    std::vector<uint8_t> b;
    if (bits) {
      b.assign(bits, bits + size);
    } else {
      b.resize(((kW + 15) / 16) * 2 * kH);
      GetBitmapBits(bm, static_cast<LONG>(b.size()), b.data());
    }
    uint64_t h = 1469598103934665603ull;
    for (uint8_t v : b) h = (h ^ v) * 1099511628211ull;
    return h;
  }
};

// These names are the part after '@' in the table's keys, so renaming one orphans its entries.
const char *KindName(Kind k) {
  switch (k) {
    case Kind::Dib32:
      return "32";
    case Kind::Dib32Up:
      return "32up";
    case Kind::Dib24:
      return "24";
    default:
      return "mono";
  }
}

// The name is a key in the table: it must be unique, and it must not contain blanks, because the
// reader splits each line at whitespace.
struct Case {
  std::string name;
  std::function<void(HDC)> draw;
};

// A pen selected for the length of a draw, with a fixed background for styled gaps.
void WithPen(HDC dc, HPEN pen, const std::function<void()> &fn) {
  HGDIOBJ o = SelectObject(dc, pen);
  fn();
  SelectObject(dc, o);
  DeleteObject(pen);
}

// LineTo leaves out its end point, so a line from x 0 to 64 paints up to 63.
void Line(HDC dc, int x0, int y0, int x1, int y1) {
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
}

// Holds each octant, the axes, the diagonals, slopes of one half where a step falls exactly
// between two pixels, and lines close to an axis. From the centre all of them end inside the
// surface, at most at x 63 and y 47. The values also form the names of the "dir" cases, so no pair
// may appear twice.
const POINT kDeltas[] = {{20, 7},  {7, 20},   {-7, 20},   {-20, 7},  {-20, -7}, {-7, -20},
                         {7, -20}, {20, -7},  {20, 0},    {0, 20},   {-20, 0},  {0, -20},
                         {20, 20}, {-20, 20}, {-20, -20}, {20, -20}, {10, 5},   {5, 10},
                         {-10, 5}, {-5, -10}, {10, -5},   {-5, 10},  {6, 4},    {4, -6},
                         {-6, -4}, {-4, 6},   {31, 1},    {1, -23},  {-31, 2},  {3, 23}};

// Every direction as one polyline each from the centre.
void Fan(HDC dc, int cx = 32, int cy = 24, int scale = 1) {
  for (const POINT &d : kDeltas) {
    POINT p[2] = {{cx, cy}, {cx + d.x * scale, cy + d.y * scale}};
    Polyline(dc, p, 2);
  }
}

// A self-crossing star that paints some pixels twice.
void Star(HDC dc) {
  POINT p[] = {{5, 40}, {32, 3}, {58, 40}, {3, 15}, {60, 15}, {5, 40}, {40, 44}, {40, 2}};
  Polyline(dc, p, 8);
}

// The lengths alternate between dash and gap: 2 on, 3 off, 5 on, 1 off, so the pattern repeats
// after 11 pixels.
HPEN UserPen(DWORD extra = 0) {
  static const DWORD dashes[] = {2, 3, 5, 1};
  LOGBRUSH lb{BS_SOLID, RGB(200, 10, 90), 0};
  return ExtCreatePen(PS_COSMETIC | PS_USERSTYLE | extra, 1, &lb, 4, dashes);
}

HPEN AlternatePen() {
  LOGBRUSH lb{BS_SOLID, RGB(20, 10, 250), 0};
  return ExtCreatePen(PS_COSMETIC | PS_ALTERNATE, 1, &lb, 0, nullptr);
}

// The caller owns the brush. The monochrome one takes its colours from the DC at the time of the
// fill, the other carries its own.
HBRUSH PatternBrush(bool mono) {
  HBITMAP b;
  if (mono) {
    // Each row of eight pixels is one byte followed by one byte of padding.
    const uint8_t rows[16] = {0xF0, 0, 0x3C, 0, 0x81, 0, 0x18, 0,
                              0xAA, 0, 0x55, 0, 0x0F, 0, 0xC3, 0};
    b = CreateBitmap(8, 8, 1, 1, rows);
  } else {
    uint32_t px[4 * 3];
    // Twelve different colours in a 4 by 3 tile, so a pattern that is shifted or turned shows in
    // the fill.
    for (int i = 0; i < 12; ++i) px[i] = 0x00102030u * static_cast<uint32_t>(i + 1);
    b = CreateBitmap(4, 3, 1, 32, px);
  }
  HBRUSH br = CreatePatternBrush(b);
  DeleteObject(b);
  return br;
}

// A memory DC over a 32-bit DIB section with a picture, to blit from.
struct Source {
  HDC dc;
  HBITMAP bm;
  HGDIOBJ old;
  explicit Source(int bpp = 32) {
    dc = CreateCompatibleDC(nullptr);
    if (bpp == 1) {
      // 30 pixels in one bit each are padded to 4 bytes a row, for 20 rows.
      uint8_t b[4 * 20];
      for (int i = 0; i < 80; ++i) b[i] = static_cast<uint8_t>(i * 37 + 11);
      bm = CreateBitmap(30, 20, 1, 1, b);
    } else {
      BITMAPINFO bi{};
      bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
      bi.bmiHeader.biWidth = 30;
      bi.bmiHeader.biHeight = -20;
      bi.bmiHeader.biPlanes = 1;
      bi.bmiHeader.biBitCount = static_cast<WORD>(bpp);
      void *p = nullptr;
      bm = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
      auto *q = static_cast<uint8_t *>(p);
      size_t stride = ((30 * (bpp / 8) + 3) / 4) * 4;
      // The first term repeats every 256 bytes; the shifted index breaks that repeat. Row padding
      // and the fourth byte of 32-bit pixels are filled as well, so the checksum sees whether a
      // blit carries that byte over.
      for (size_t i = 0; i < stride * 20; ++i) q[i] = static_cast<uint8_t>(i * 13 + (i >> 5));
    }
    old = SelectObject(dc, bm);
  }
  ~Source() {
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
  }
};

// Builds the list of drawings without running any. Each function runs once per kind of surface,
// always on a new one, so it may leave clips, modes and origins changed but has to create and
// delete its own GDI objects every time. Since the functions run after this one has returned, they
// capture local values by copy.
std::vector<Case> Cases() {
  std::vector<Case> v;
  auto add = [&](std::string name, std::function<void(HDC)> fn) {
    v.push_back({std::move(name), std::move(fn)});
  };
  // Every octant and axis, ties included, each as LineTo from the centre.
  for (const POINT &d : kDeltas)
    add("dir" + std::to_string(d.x) + "," + std::to_string(d.y),
        [d](HDC dc) { Line(dc, 32, 24, 32 + d.x, 24 + d.y); });
  // One-pixel and zero-length segments.
  add("short", [](HDC dc) {
    int k = 0;
    // Nine lines, six pixels apart, go one step in each direction; the fifth, at x 29, has no
    // length at all.
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx, ++k) Line(dc, 5 + 6 * k, 10, 5 + 6 * k + dx, 10 + dy);
    POINT same[] = {{7, 30}, {7, 30}, {7, 30}, {9, 31}, {9, 31}};
    Polyline(dc, same, 5);
  });
  // Crossing, touching and missing each edge of the surface.
  add("edges", [](HDC dc) {
    Line(dc, 10, 10, -15, 20);
    Line(dc, 10, 30, -40, 25);
    Line(dc, 50, 10, 90, 20);
    Line(dc, 50, 20, 70, 60);
    Line(dc, 20, 10, 25, -30);
    Line(dc, 30, 10, 70, -5);
    Line(dc, 20, 30, 22, 70);
    Line(dc, 40, 30, -10, 60);
    Line(dc, 0, 47, 64, 47);  // ends on the right edge
    Line(dc, 63, 0, 63, 48);  // ends on the bottom edge
    Line(dc, -5, -5, 70, 55);
    Line(dc, 70, -3, -6, 50);
    Line(dc, -10, 5, -1, 40);  // wholly outside
    Line(dc, 64, 0, 80, 47);
  });
  add("far", [](HDC dc) {
    Line(dc, -100000, 20, 100000, 26);
    // Deltas here reach 2^28, so a product of two of them is near 2^56 and does not fit in 32
    // bits. This line still crosses the surface close to x 32.
    Line(dc, 31, -(1 << 26), 33, 1 << 26);
    Line(dc, -(1 << 27), -(1 << 27), 1 << 27, 1 << 27);
    Line(dc, 1 << 27, 5, -(1 << 27), 40);
  });
  // Clips: one rectangle, a rectangle with a hole, an ellipse, with moved origins.
  add("cliprect", [](HDC dc) {
    IntersectClipRect(dc, 10, 8, 50, 40);
    Fan(dc, 32, 24, 2);
    Star(dc);
  });
  add("cliphole", [](HDC dc) {
    IntersectClipRect(dc, 4, 4, 60, 44);
    ExcludeClipRect(dc, 20, 15, 40, 30);
    // A hole two pixels wide over the full height of the clip cuts shallow lines into separate
    // pieces.
    ExcludeClipRect(dc, 45, 2, 47, 46);
    Fan(dc, 32, 24, 2);
    Star(dc);
  });
  add("clipellipse", [](HDC dc) {
    HRGN r = CreateEllipticRgn(6, 4, 58, 44);
    SelectClipRgn(dc, r);
    // The DC works with a copy of the region, so it can be deleted at once.
    DeleteObject(r);
    Fan(dc, 30, 22, 2);
  });
  add("origin", [](HDC dc) {
    SetViewportOrgEx(dc, -7, 5, nullptr);
    // The clip is given in logical units but kept in device units: with the origin at (-7, 5) it
    // becomes 5 to 45 by 5 to 35. It stays there when the origin goes back, so the last line is
    // cut by the same rectangle.
    IntersectClipRect(dc, 12, 0, 52, 30);
    Fan(dc);
    SetViewportOrgEx(dc, 0, 0, nullptr);
    Line(dc, 0, 0, 63, 47);
  });
  add("scaled", [](HDC dc) {
    // The mapping mode comes first because the extents are ignored in the default mode. Three
    // logical units become two pixels and y points up: (20, 7) maps to about (13.3, -4.7), so end
    // points have to be rounded.
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 3, 3, nullptr);
    SetViewportExtEx(dc, 2, -2, nullptr);
    SetViewportOrgEx(dc, 32, 24, nullptr);
    Fan(dc, 0, 0, 1);
  });
  add("rotated", [](HDC dc) {
    // World transforms are refused unless the advanced mode is on. The matrix is a pure rotation
    // with an offset; the fan's centre (5, 20) lands at 0.8*5 - 0.6*20 + 30 = 22 and 0.6*5 +
    // 0.8*20 + 4 = 23.
    SetGraphicsMode(dc, GM_ADVANCED);
    XFORM x{0.8f, 0.6f, -0.6f, 0.8f, 30, 4};
    SetWorldTransform(dc, &x);
    Fan(dc, 5, 20);
  });
  // Every mix mode, on lines that cross and on a filled rectangle.
  for (int rop = R2_BLACK; rop <= R2_WHITE; ++rop)
    add("rop" + std::to_string(rop), [rop](HDC dc) {
      SetROP2(dc, rop);
      WithPen(dc, CreatePen(PS_SOLID, 1, RGB(240, 100, 17)), [&] {
        Star(dc);
        Fan(dc);
        HBRUSH b = CreateSolidBrush(RGB(60, 200, 140));
        HGDIOBJ o = SelectObject(dc, b);
        // The outline goes through the mix mode with the pen and the interior with the brush, so
        // one call covers both.
        Rectangle(dc, 40, 30, 60, 45);
        SelectObject(dc, o);
        DeleteObject(b);
      });
      // The DC is still in its default opaque mode, so the gaps between the dots are painted
      // through the mix mode too.
      WithPen(dc, CreatePen(PS_DOT, 1, RGB(1, 2, 3)), [&] { Line(dc, 2, 2, 60, 9); });
    });
  // Styled pens: the dash position runs along LineTo runs, restarts with each Polyline, and
  // advances over the clipped-away start.
  struct Style {
    const char *name;
    std::function<HPEN()> make;
  };
  const Style styles[] = {
      {"dash", [] { return CreatePen(PS_DASH, 1, RGB(0, 90, 0)); }},
      {"dot", [] { return CreatePen(PS_DOT, 1, RGB(0, 90, 0)); }},
      {"dashdot", [] { return CreatePen(PS_DASHDOT, 0, RGB(0, 90, 0)); }},
      {"dashdotdot", [] { return CreatePen(PS_DASHDOTDOT, 1, RGB(0, 90, 0)); }},
      {"alternate", [] { return AlternatePen(); }},
      {"user", [] { return UserPen(); }},
      {"solid", [] { return CreatePen(PS_SOLID, 1, RGB(0, 90, 0)); }},
      {"insideframe", [] { return CreatePen(PS_INSIDEFRAME, 1, RGB(0, 90, 0)); }},
      {"null", [] { return CreatePen(PS_NULL, 1, RGB(0, 90, 0)); }},
      {"wide", [] { return CreatePen(PS_SOLID, 3, RGB(0, 90, 0)); }},
  };
  for (const Style &s : styles)
    for (int opaque = 0; opaque < 2; ++opaque)
      add(std::string("style-") + s.name + (opaque ? "-opaque" : "-transparent"),
          [make = s.make, opaque](HDC dc) {
            SetBkMode(dc, opaque ? OPAQUE : TRANSPARENT);
            SetBkColor(dc, RGB(250, 250, 0));
            WithPen(dc, make(), [&] {
              Fan(dc);
              MoveToEx(dc, 2, 2, nullptr);
              // Each LineTo goes on from the last end point, so the dash pattern runs around the
              // corners of the zigzag.
              for (int i = 1; i < 8; ++i) LineTo(dc, 2 + i * 8, 2 + (i % 2) * 5);
              POINT to[] = {{60, 30}, {2, 46}, {2, 20}};
              // Starts at the current position, which the loop left at (58, 7).
              PolylineTo(dc, to, 3);
              IntersectClipRect(dc, 20, 0, 64, 48);
              // The line starts 50 pixels left of the clip, so the dash at the first visible pixel
              // depends on the part that is not drawn.
              Line(dc, -30, 40, 63, 44);
              Line(dc, 63, 30, -25, 28);
              SelectClipRgn(dc, nullptr);
              SelectObject(dc, GetStockObject(NULL_BRUSH));
              Rectangle(dc, 36, 26, 58, 41);
            });
          });
  // PolyPolyline: parts of every size, overlapping under XOR, styled.
  add("polypolyline", [](HDC dc) {
    POINT p[] = {{2, 2},   {30, 20}, {60, 3},  {10, 40}, {10, 5}, {50, 45},
                 {50, 10}, {3, 30},  {62, 30}, {20, 2},  {20, 46}};
    // The counts add up to the eleven points of p. Every part, also the empty one and those with a
    // single point, moves the start of the next part on by its own count.
    DWORD counts[] = {3, 1, 0, 4, 2, 1};
    SetROP2(dc, R2_XORPEN);
    WithPen(dc, CreatePen(PS_SOLID, 1, RGB(255, 255, 255)),
            [&] { PolyPolyline(dc, p, counts, 6); });
    SetROP2(dc, R2_COPYPEN);
    WithPen(dc, CreatePen(PS_DASHDOT, 1, RGB(90, 0, 0)), [&] {
      // Uses points 3 to 9 of p, cut into parts in a different way from the first call.
      DWORD two[] = {4, 3};
      PolyPolyline(dc, p + 3, two, 2);
    });
  });
  add("lineto-bars", [](HDC dc) {
    WithPen(dc, CreatePen(PS_SOLID, 1, RGB(9, 9, 200)), [&] {
      // Upright lines of changing length in neighbouring columns, with two columns outside the
      // surface on each side. At x 0 both ends are 24, so that line has no length; at x 1 it runs
      // from 17 to 29.
      for (int x = -2; x < 66; ++x) {
        int lo = 24 - (x * 7) % 19, hi = 24 + (x * 5) % 17;
        MoveToEx(dc, x, lo, nullptr);
        LineTo(dc, x, hi);
      }
    });
  });
  // Fills.
  add("fillrect", [](HDC dc) {
    HBRUSH b = CreateSolidBrush(RGB(12, 34, 56));
    // In turn: inside, over the left edge, over the bottom right corner, with right and bottom
    // smaller than left and top, and a single pixel.
    RECT rs[] = {
        {3, 4, 20, 30}, {-10, -10, 5, 60}, {60, 40, 90, 90}, {30, 30, 25, 20}, {40, 1, 41, 2}};
    for (const RECT &r : rs) FillRect(dc, &r, b);
    DeleteObject(b);
    RECT all{22, 5, 60, 12};
    FillRect(dc, &all, reinterpret_cast<HBRUSH>(13 + 1));  // a system colour index plus one
  });
  add("fillrect-clip", [](HDC dc) {
    HRGN a = CreateEllipticRgn(0, 0, 64, 48), h = CreateRectRgn(20, 10, 40, 30);
    // The ellipse is both an operand and the result; what remains is a ring-like clip, with rows
    // that have two separate spans around the rectangle.
    CombineRgn(a, a, h, RGN_DIFF);
    SelectClipRgn(dc, a);
    DeleteObject(a);
    DeleteObject(h);
    RECT r{-5, -5, 70, 70};
    HBRUSH b = CreateSolidBrush(RGB(255, 0, 128));
    FillRect(dc, &r, b);
    DeleteObject(b);
  });
  add("fillrect-brushes", [](HDC dc) {
    HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(0, 0, 255));
    RECT r1{1, 1, 30, 20};
    FillRect(dc, &r1, hatch);
    // The first fill paints the gaps of the hatch in the background colour; from here on the gaps
    // keep what is there.
    SetBkMode(dc, TRANSPARENT);
    RECT r2{31, 1, 63, 20};
    FillRect(dc, &r2, hatch);
    DeleteObject(hatch);
    SetBrushOrgEx(dc, 3, 1, nullptr);
    SetTextColor(dc, RGB(200, 0, 0));
    HBRUSH pm = PatternBrush(true), pc = PatternBrush(false);
    RECT r3{1, 21, 30, 47}, r4{31, 21, 63, 47};
    FillRect(dc, &r3, pm);
    FillRect(dc, &r4, pc);
    DeleteObject(pm);
    DeleteObject(pc);
  });
  add("patblt", [](HDC dc) {
    HBRUSH b = CreateSolidBrush(RGB(100, 150, 200));
    HGDIOBJ o = SelectObject(dc, b);
    PatBlt(dc, 2, 2, 20, 20, PATCOPY);
    PatBlt(dc, 10, 10, 30, 30, PATINVERT);
    // A negative width makes the rectangle extend to the left of x 40.
    PatBlt(dc, 40, 5, -15, 30, DSTINVERT);
    PatBlt(dc, 50, 30, 30, 30, BLACKNESS);
    PatBlt(dc, 0, 40, 20, 8, WHITENESS);
    RECT r{5, 30, 45, 46};
    InvertRect(dc, &r);
    HRGN e = CreateEllipticRgn(30, 0, 62, 26);
    FillRgn(dc, e, b);
    DeleteObject(e);
    SelectObject(dc, o);
    DeleteObject(b);
  });
  // Blits.
  add("bitblt", [](HDC dc) {
    Source s;
    BitBlt(dc, 3, 4, 30, 20, s.dc, 0, 0, SRCCOPY);
    // With the source start at (5, 3) the 30 by 20 block also runs past the end of the source
    // picture.
    BitBlt(dc, 40, 30, 30, 20, s.dc, 5, 3, SRCCOPY);     // past the right and bottom edges
    BitBlt(dc, -10, 30, 25, 15, s.dc, -4, -2, SRCCOPY);  // from outside the source
    BitBlt(dc, 20, 20, 30, 20, s.dc, 0, 0, SRCINVERT);
    BitBlt(dc, 35, 0, 30, 20, s.dc, 0, 0, SRCAND);
    BitBlt(dc, 0, 25, 12, 12, s.dc, 10, 3, SRCPAINT);
    BitBlt(dc, 50, 10, 12, 12, s.dc, 10, 3, NOTSRCCOPY);
  });
  add("bitblt-clip", [](HDC dc) {
    Source s;
    IntersectClipRect(dc, 5, 5, 55, 40);
    ExcludeClipRect(dc, 20, 10, 30, 20);
    BitBlt(dc, 0, 0, 30, 20, s.dc, 0, 0, SRCCOPY);
    BitBlt(dc, 30, 22, 30, 20, s.dc, 0, 0, SRCCOPY);
    // Moves the origin of the source, not of the target: logical (0, 0) now means pixel (-3, 2)
    // there, so part of the block comes from outside the picture.
    SetViewportOrgEx(s.dc, -3, 2, nullptr);
    BitBlt(dc, 10, 25, 30, 20, s.dc, 0, 0, SRCCOPY);
  });
  add("bitblt-formats", [](HDC dc) {
    Source s24(24), s1(1);
    // A monochrome source blitted to a colour surface takes the text colour for 0 bits and the
    // background colour for 1 bits.
    SetTextColor(dc, RGB(255, 0, 0));
    SetBkColor(dc, RGB(0, 0, 255));
    BitBlt(dc, 2, 2, 30, 20, s24.dc, 0, 0, SRCCOPY);
    BitBlt(dc, 33, 2, 30, 20, s1.dc, 0, 0, SRCCOPY);
    StretchBlt(dc, 2, 24, 40, 22, s24.dc, 0, 0, 30, 20, SRCCOPY);
    // The negative width mirrors the picture to the left of x 62 while it is stretched from 15 to
    // 18 columns.
    StretchBlt(dc, 62, 24, -18, 22, s24.dc, 3, 2, 15, 15, SRCCOPY);
  });
  return v;
}

// The build can set the data directory; otherwise the table is looked up in the working directory.
std::string Golden() {
#ifdef QV_GDI_TEST_DATA
  return std::string(QV_GDI_TEST_DATA) + "/raster_golden.txt";
#else
  return "raster_golden.txt";
#endif
}

// Each change of pen or state between two lines on one DC shows in the second line, also a
// new pen that takes the memory of a deleted one.
TEST(RasterGolden, StateChangesReachTheNextLine) {
  Surface s(Kind::Dib32);
  // Reads the pixel in column 10, which every test line from 0 to 20 crosses. The surface is
  // top-down, so y counts rows from the top, and the bytes blue, green, red read as 0xRRGGBB. The
  // mask drops the fourth byte.
  auto pixel = [&](int y) {
    uint32_t v;
    std::memcpy(&v, s.bits + static_cast<size_t>(y) * kW * 4 + 10 * 4, 4);
    return v & 0xFFFFFF;
  };
  auto line = [&](int y) { Line(s.dc, 0, y, 20, y); };
  HPEN a = CreatePen(PS_SOLID, 1, RGB(1, 2, 3));
  HGDIOBJ old = SelectObject(s.dc, a);
  line(1);
  EXPECT_EQ(pixel(1), 0x010203u);
  SelectObject(s.dc, old);
  DeleteObject(a);
  HPEN b = CreatePen(PS_SOLID, 1, RGB(4, 5, 6));  // likely where `a` was
  SelectObject(s.dc, b);
  line(2);
  EXPECT_EQ(pixel(2), 0x040506u);
  SetROP2(s.dc, R2_NOTCOPYPEN);
  // The pen 0x040506 is inverted bit by bit, which gives 0xFBFAF9.
  line(3);
  EXPECT_EQ(pixel(3), 0xFBFAF9u);
  SetROP2(s.dc, R2_COPYPEN);
  SelectObject(s.dc, GetStockObject(DC_PEN));
  SetDCPenColor(s.dc, RGB(7, 8, 9));
  line(4);
  EXPECT_EQ(pixel(4), 0x070809u);
  // Only the colour of the DC changes here, the selected pen stays the same stock object.
  SetDCPenColor(s.dc, RGB(10, 11, 12));
  line(5);
  EXPECT_EQ(pixel(5), 0x0A0B0Cu);
  SetViewportOrgEx(s.dc, 0, 2, nullptr);  // the next line lands two rows down
  line(4);
  EXPECT_EQ(pixel(6), 0x0A0B0Cu);
  SetViewportOrgEx(s.dc, 0, 0, nullptr);
  SetMapMode(s.dc, MM_ANISOTROPIC);
  SetViewportExtEx(s.dc, 3, 3, nullptr);  // three times as wide a pen, three rows
  SelectObject(s.dc, b);
  // Logical row 3 is now device row 9, and the widened pen also covers row 10, which a pen still
  // one pixel wide would miss.
  line(3);
  EXPECT_EQ(pixel(10), 0x040506u);
  SelectObject(s.dc, old);
  DeleteObject(b);
}

// Repeated lines on one DC reuse what the last one worked out: a new clip, path or bitmap
// reaches the next line as it does a first one.
TEST(RasterGolden, ClipPathAndBitmapChangesReachTheNextLine) {
  Surface s(Kind::Dib32);
  auto pixel = [](const uint8_t *bits, int y) {
    uint32_t v;
    std::memcpy(&v, bits + static_cast<size_t>(y) * kW * 4 + 10 * 4, 4);
    return v & 0xFFFFFF;
  };
  auto line = [&](int y) { Line(s.dc, 0, y, 20, y); };
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(1, 2, 3));
  HGDIOBJ oldPen = SelectObject(s.dc, pen);
  line(1);
  line(2);
  EXPECT_EQ(pixel(s.bits, 2), 0x010203u);
  // The background is remembered so that a line that must not appear can be told from one that
  // does.
  const uint32_t paper3 = pixel(s.bits, 3), paper4 = pixel(s.bits, 4);
  // The clip ends at x 5, so the pixel in column 10 lies outside it.
  HRGN left = CreateRectRgn(0, 0, 5, kH);
  SelectClipRgn(s.dc, left);
  line(3);
  EXPECT_EQ(pixel(s.bits, 3), paper3);
  SelectClipRgn(s.dc, nullptr);
  line(3);
  EXPECT_EQ(pixel(s.bits, 3), 0x010203u);
  // Between these two calls the line is added to the path and nothing is painted.
  BeginPath(s.dc);
  line(4);
  EndPath(s.dc);
  EXPECT_EQ(pixel(s.bits, 4), paper4);
  BITMAPINFO bi{};
  // Same width, depth and top-down order as the surface, so the same pixel reader works on both.
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), kW, -kH, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void *p = nullptr;
  HBITMAP other = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
  SelectObject(s.dc, other);
  line(5);
  EXPECT_EQ(pixel(static_cast<const uint8_t *>(p), 5), 0x010203u);
  EXPECT_NE(pixel(s.bits, 5), 0x010203u);
  // The surface's own bitmap goes back in both for the check below and because the other one is
  // deleted at the end.
  SelectObject(s.dc, s.bm);
  line(6);
  EXPECT_EQ(pixel(s.bits, 6), 0x010203u);
  EXPECT_NE(pixel(static_cast<const uint8_t *>(p), 6), 0x010203u);
  HPEN pen2 = CreatePen(PS_SOLID, 1, RGB(4, 5, 6));
  SelectObject(s.dc, pen2);
  line(7);
  EXPECT_EQ(pixel(s.bits, 7), 0x040506u);
  SelectObject(s.dc, pen);
  DeleteObject(pen2);
  SelectObject(s.dc, oldPen);
  DeleteObject(other);
  DeleteObject(left);
  DeleteObject(pen);
}

TEST(RasterGolden, OutputMatchesTheTable) {
  std::map<std::string, uint64_t> got;
  const Kind kinds[] = {Kind::Dib32, Kind::Dib32Up, Kind::Dib24, Kind::Mono};
  for (const Case &c : Cases())
    for (Kind k : kinds) {
      // A new surface for each pair, so state left behind by one case cannot reach the next.
      Surface s(k);
      ASSERT_TRUE(s.dc && s.bm);
      c.draw(s.dc);
      got[c.name + "@" + KindName(k)] = s.Hash();
    }
  if (const char *out = std::getenv("QV_GDI_WRITE_GOLDEN")) {
    std::ofstream f(out);
    // The map is sorted by name, so writing the table twice gives lines in the same order and it
    // can be compared by text.
    for (const auto &[name, h] : got) f << name << ' ' << std::hex << h << '\n';
    GTEST_SKIP() << "wrote " << out;
  }
  std::ifstream f(Golden());
  ASSERT_TRUE(f) << Golden();
  std::map<std::string, uint64_t> want;
  std::string line;
  while (std::getline(f, line)) {
    std::istringstream in(line);
    std::string name;
    uint64_t h = 0;
    // A line that does not hold a name and a hexadecimal number is passed over.
    if (in >> name >> std::hex >> h) want[name] = h;
  }
  // The loop below only looks up cases that ran; the count also reveals entries in the table whose
  // case no longer exists.
  EXPECT_EQ(want.size(), got.size());
  for (const auto &[name, h] : got) {
    auto it = want.find(name);
    // A missing name ends the test, while a wrong checksum is only noted, so one run lists all the
    // drawings that differ.
    ASSERT_NE(it, want.end()) << name;
    EXPECT_EQ(it->second, h) << name;
  }
}

}  // namespace

// Points, sizes and rectangles over the Windows structures.
#pragma once

#include <algorithm>
#include <ostream>

#include "platform/base/rect.h"
#include "platform/owl/defs.h"

namespace owl {

// Gives the Windows POINT, SIZE and RECT structures constructors, arithmetic and comparison,
// adding no data of their own, so the objects can go straight to Windows calls. Rectangles are
// half-open: right and bottom lie just outside, which makes the width right - left and lets
// neighbours share an edge without overlapping. Methods such as Offset, Inflate, Normalize and
// MoveTo change the object and return it for chaining; OffsetBy, InflatedBy, Normalized and
// MovedTo do the same work on a copy.
class TSize;

class TPoint : public POINT {
 public:
  TPoint() : POINT{0, 0} {}
  TPoint(int x_, int y_) : POINT{x_, y_} {}
  TPoint(const POINT &p) : POINT(p) {}
  int X() const { return x; }
  int Y() const { return y; }
  TPoint OffsetBy(int dx, int dy) const { return TPoint(x + dx, y + dy); }
  TPoint &Offset(int dx, int dy) {
    x += dx;
    y += dy;
    return *this;
  }
  TPoint operator+(const TPoint &p) const { return TPoint(x + p.x, y + p.y); }
  TPoint operator-(const TPoint &p) const { return TPoint(x - p.x, y - p.y); }
  TPoint operator-() const { return TPoint(-x, -y); }
  TPoint &operator+=(const TPoint &p) { return Offset(p.x, p.y); }
  TPoint &operator-=(const TPoint &p) { return Offset(-p.x, -p.y); }
  bool operator==(const TPoint &p) const { return x == p.x && y == p.y; }
  bool operator!=(const TPoint &p) const { return !(*this == p); }
};

class TSize : public SIZE {
 public:
  TSize() : SIZE{0, 0} {}
  TSize(int dx, int dy) : SIZE{dx, dy} {}
  TSize(const SIZE &s) : SIZE(s) {}
  // Explicit, so a POINT never turns into a size unasked. Otherwise building a TRect from a TPoint
  // and a plain POINT would be ambiguous between the corner and the extent constructors.
  explicit TSize(const POINT &p) : SIZE{p.x, p.y} {}
  int X() const { return cx; }
  int Y() const { return cy; }
  TSize operator+(const TSize &s) const { return TSize(cx + s.cx, cy + s.cy); }
  TSize operator-(const TSize &s) const { return TSize(cx - s.cx, cy - s.cy); }
  TSize &operator+=(const TSize &s) {
    cx += s.cx;
    cy += s.cy;
    return *this;
  }
  bool operator==(const TSize &s) const { return cx == s.cx && cy == s.cy; }
  bool operator!=(const TSize &s) const { return !(*this == s); }
};

class TRect : public RECT {
 public:
  TRect() : RECT{0, 0, 0, 0} {}
  TRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
  TRect(const RECT &r) : RECT(r) {}
  TRect(const TPoint &topLeft, const TPoint &bottomRight)
      : RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y} {}
  // The second argument is an extent, not a corner: origin (10,20) with size 30x40 gives right 40
  // and bottom 60.
  TRect(const TPoint &origin, const TSize &extent)
      : RECT{origin.x, origin.y, origin.x + extent.cx, origin.y + extent.cy} {}

  void Set(int l, int t, int r, int b) {
    left = l;
    top = t;
    right = r;
    bottom = b;
  }
  void SetNull() { Set(0, 0, 0, 0); }
  void SetEmpty() { SetNull(); }
  int Left() const { return left; }
  int Top() const { return top; }
  int Right() const { return right; }
  int Bottom() const { return bottom; }
  int X() const { return left; }
  int Y() const { return top; }
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  TSize Size() const { return TSize(Width(), Height()); }
  long Area() const { return static_cast<long>(Width()) * Height(); }
  TPoint TopLeft() const { return TPoint(left, top); }
  TPoint TopRight() const { return TPoint(right, top); }
  TPoint BottomLeft() const { return TPoint(left, bottom); }
  TPoint BottomRight() const { return TPoint(right, bottom); }
  // True also for inverted edges, so a rectangle may need Normalize first. IsNull is narrower:
  // (5,5,5,9) is empty but not null.
  bool IsEmpty() const { return left >= right || top >= bottom; }
  bool IsNull() const { return !left && !top && !right && !bottom; }
  // Right and bottom are outside the rectangle.
  bool Contains(const TPoint &p) const {
    return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
  }
  // Edges may coincide, so a rectangle contains itself.
  bool Contains(const TRect &r) const {
    return r.left >= left && r.right <= right && r.top >= top && r.bottom <= bottom;
  }
  // Needs a shared area, not just a shared edge: (0,0,10,10) and (10,0,20,10) don't touch.
  bool Touches(const TRect &r) const {
    return r.left < right && r.right > left && r.top < bottom && r.bottom > top;
  }
  TRect &Offset(int dx, int dy) {
    left += dx;
    right += dx;
    top += dy;
    bottom += dy;
    return *this;
  }
  TRect OffsetBy(int dx, int dy) const { return TRect(*this).Offset(dx, dy); }
  // Moves all four edges, so the width grows by twice dx: (10,10,20,20) inflated by 2 and 3
  // becomes (8,7,22,23). Negative values shrink it.
  TRect &Inflate(int dx, int dy) {
    left -= dx;
    right += dx;
    top -= dy;
    bottom += dy;
    return *this;
  }
  TRect &Inflate(const TSize &s) { return Inflate(s.cx, s.cy); }
  TRect InflatedBy(int dx, int dy) const { return TRect(*this).Inflate(dx, dy); }
  // Puts edges in order, as after a drag up or to the left: (10,0,2,5) becomes (2,0,10,5).
  TRect &Normalize() {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    return *this;
  }
  TRect Normalized() const { return TRect(*this).Normalize(); }
  // Shifts by the distance from the present corner, which keeps the size.
  TRect &MoveTo(int x, int y) { return Offset(x - left, y - top); }
  TRect MovedTo(int x, int y) const { return TRect(*this).MoveTo(x, y); }
  // Without an overlap IntersectRect sets the result to all zeros, so IsEmpty tells whether the
  // two met.
  TRect operator&(const TRect &r) const {
    TRect out;
    IntersectRect(&out, this, &r);
    return out;
  }
  // The smallest rectangle around both. UnionRect ignores an empty operand, so a null rectangle
  // can start off a running union with |=.
  TRect operator|(const TRect &r) const {
    TRect out;
    UnionRect(&out, this, &r);
    return out;
  }
  TRect &operator&=(const TRect &r) { return *this = *this & r; }
  TRect &operator|=(const TRect &r) { return *this = *this | r; }
  // Adding a size moves the rectangle and doesn't enlarge it; Inflate is for growing.
  TRect operator+(const TSize &s) const { return OffsetBy(s.cx, s.cy); }
  TRect operator-(const TSize &s) const { return OffsetBy(-s.cx, -s.cy); }
  bool operator==(const TRect &r) const {
    return left == r.left && top == r.top && right == r.right && bottom == r.bottom;
  }
  bool operator!=(const TRect &r) const { return !(*this == r); }
  // These two let a TRect be passed by name where Windows calls take a RECT pointer. The pointer
  // is to the object itself, so a call that writes through it changes this rectangle.
  operator const RECT *() const { return this; }
  operator RECT *() { return this; }
};

inline std::ostream &operator<<(std::ostream &os, const TPoint &p) {
  return os << '(' << p.x << ',' << p.y << ')';
}
inline std::ostream &operator<<(std::ostream &os, const TSize &s) {
  return os << '(' << s.cx << 'x' << s.cy << ')';
}
// Writes the two corners, not origin and size: TRect(1, 2, 30, 40) gives (1,2-30,40). A change to
// this form has to be matched in the input operator below.
inline std::ostream &operator<<(std::ostream &os, const TRect &r) {
  return os << '(' << r.left << ',' << r.top << '-' << r.right << ',' << r.bottom << ')';
}
// Reads the form the output operator writes.
std::istream &operator>>(std::istream &is, TRect &r);

}  // namespace owl

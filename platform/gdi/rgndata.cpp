/*
 * Does the arithmetic of regions: shapes become lists of y-bands with sorted x edges, and set
 * operations, shifts and erosion turn such lists into new ones. Polygons and curves are sampled
 * row by row at pixel centres, and AddBand folds equal neighbouring rows into one band. Combine
 * cuts two regions into strips and leaves the x direction to Combine1D, which ErodeSteps uses as
 * well. Comparison, hit testing and the bounding box rely on the order and merged form that the
 * builders keep.
 */
#include "platform/gdi/rgndata_internal.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace qv::gdi {

namespace {

// Sweeps both edge lists from left to right, flipping inA or inB at their edges, and writes an
// edge where the result changes. {0, 10} Diff {5, 15} gives {0, 5}.
std::vector<int> Combine1D(const std::vector<int> &a, const std::vector<int> &b, RgnOp op) {
  std::vector<int> out;
  size_t i = 0, j = 0;
  bool inA = false, inB = false, inR = false;
  while (i < a.size() || j < b.size()) {
    int x = std::min(i < a.size() ? a[i] : INT_MAX, j < b.size() ? b[j] : INT_MAX);
    // Edges of both lists at x are taken before the test, so spans that meet leave no edge: for
    // {0, 5} Or {5, 9} both flags flip at 5, the result stays true and {0, 9} comes out.
    while (i < a.size() && a[i] == x) {
      inA = !inA;
      ++i;
    }
    while (j < b.size() && b[j] == x) {
      inB = !inB;
      ++j;
    }
    bool r = false;
    switch (op) {
      case RgnOp::And:
        r = inA && inB;
        break;
      case RgnOp::Or:
        r = inA || inB;
        break;
      case RgnOp::Xor:
        r = inA != inB;
        break;
      case RgnOp::Diff:
        r = inA && !inB;
        break;
    }
    if (r != inR) {
      out.push_back(x);
      inR = r;
    }
  }
  return out;
}

}  // namespace

RegionData RegionData::FromRect(int l, int t, int r, int b) {
  // Corners may come in either order; a rectangle without width or height gives the empty region,
  // which has no bands.
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  RegionData d;
  if (l < r && t < b) d.bands_.push_back({t, b, {l, r}});
  return d;
}

void RegionData::AddBand(int top, int bottom, std::vector<int> xs) {
  if (top >= bottom || xs.empty()) return;
  // Merging keeps one form for one set of pixels. Without it a rectangle held as two stacked bands
  // would differ from the same rectangle in operator== and count as complex in Complexity.
  if (!bands_.empty() && bands_.back().bottom == top && bands_.back().xs == xs) {
    bands_.back().bottom = bottom;
    return;
  }
  bands_.push_back({top, bottom, std::move(xs)});
}

RECT RegionData::Box() const {
  if (bands_.empty()) return {0, 0, 0, 0};
  RECT r{INT_MAX, bands_.front().top, INT_MIN, bands_.back().bottom};
  for (const Band &b : bands_) {
    // Top and bottom follow from the band order, but the sides need this scan. front() and back()
    // need a band with edges, which AddBand ensures by dropping empty ones.
    r.left = std::min(r.left, b.xs.front());
    r.right = std::max(r.right, b.xs.back());
  }
  return r;
}

int RegionData::Complexity() const {
  if (bands_.empty()) return 1;
  if (bands_.size() == 1 && bands_[0].xs.size() == 2) return 2;
  return 3;
}

bool RegionData::Contains(int x, int y) const {
  for (const Band &b : bands_) {
    // Bands ascend, so a y above this one lies in a gap or over the whole region. Bottom and right
    // edges are exclusive.
    if (y < b.top) return false;
    if (y >= b.bottom) continue;
    for (size_t i = 0; i + 1 < b.xs.size(); i += 2)
      if (x >= b.xs[i] && x < b.xs[i + 1]) return true;
    return false;
  }
  return false;
}

bool RegionData::Intersects(const RECT &r) const { return !Intersect(FromRect(r)).Empty(); }

bool RegionData::operator==(const RegionData &o) const {
  if (bands_.size() != o.bands_.size()) return false;
  for (size_t i = 0; i < bands_.size(); ++i)
    if (bands_[i].top != o.bands_[i].top || bands_[i].bottom != o.bands_[i].bottom ||
        bands_[i].xs != o.bands_[i].xs)
      return false;
  return true;
}

void RegionData::Offset(int dx, int dy) {
  for (Band &b : bands_) {
    b.top += dy;
    b.bottom += dy;
    for (int &x : b.xs) x += dx;
  }
}

std::vector<RECT> RegionData::Rects() const {
  std::vector<RECT> out;
  for (const Band &b : bands_)
    for (size_t i = 0; i + 1 < b.xs.size(); i += 2)
      out.push_back({b.xs[i], b.top, b.xs[i + 1], b.bottom});
  return out;
}

RegionData RegionData::Combine(const RegionData &a, const RegionData &b, RgnOp op) {
  std::vector<int> ys;
  ys.reserve((a.bands_.size() + b.bands_.size()) * 2);
  for (const Band &x : a.bands_) {
    ys.push_back(x.top);
    ys.push_back(x.bottom);
  }
  for (const Band &x : b.bands_) {
    ys.push_back(x.top);
    ys.push_back(x.bottom);
  }
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  RegionData out;
  static const std::vector<int> none;
  // Both indices just move forward, since y0 grows from strip to strip.
  size_t ia = 0, ib = 0;
  // No band starts or ends inside a strip, so one Combine1D call settles all its rows. Rectangles
  // (0, 0, 10, 10) Or (5, 5, 15, 15) cut at 0, 5, 10 and 15 and give {0, 10}, {0, 15} and {5, 15}.
  for (size_t k = 0; k + 1 < ys.size(); ++k) {
    int y0 = ys[k], y1 = ys[k + 1];
    while (ia < a.bands_.size() && a.bands_[ia].bottom <= y0) ++ia;
    while (ib < b.bands_.size() && b.bands_[ib].bottom <= y0) ++ib;
    const std::vector<int> &sa =
        ia < a.bands_.size() && a.bands_[ia].top <= y0 ? a.bands_[ia].xs : none;
    const std::vector<int> &sb =
        ib < b.bands_.size() && b.bands_[ib].top <= y0 ? b.bands_[ib].xs : none;
    out.AddBand(y0, y1, Combine1D(sa, sb, op));
  }
  return out;
}

RegionData RegionData::Erode(int dx, int dy) const {
  if (dx <= 0 && dy <= 0) return *this;
  RegionData r = *this;
  RegionData t = *this;
  // A copy moved by dx holds x when this region holds x - dx, so intersecting the four copies
  // tests the four neighbours. With dx = 2 the span {0, 10} meets {2, 12} and {-2, 8}, leaving {2,
  // 8}.
  t.Offset(dx, 0);
  r = r.Intersect(t);
  t = *this;
  t.Offset(-dx, 0);
  r = r.Intersect(t);
  t = *this;
  t.Offset(0, dy);
  r = r.Intersect(t);
  t = *this;
  t.Offset(0, -dy);
  return r.Intersect(t);
}

RegionData RegionData::ErodeSteps(int dx, int dy, const RECT *view) const {
  dx = std::clamp(dx, 0, kMaxErodeSteps);
  dy = std::clamp(dy, 0, kMaxErodeSteps);
  if ((dx == 0 && dy == 0) || Empty()) return *this;
  // The steps are one erosion by their sum: a diamond of radius min(dx, dy) drawn out along
  // one axis by the rest. A pixel stays when, for each row offset b (|b| <= dy), the pixels
  // within h(b) = dx - max(0, |b| - ey) of it in that row are all inside. Each output row is
  // worked from the bands around it, so the work follows the rows and bands the result can
  // cover rather than the number of steps.
  const int ey = dy - std::min(dx, dy);
  const RECT box = Box();
  // No result pixel can lie nearer the box edge than this. The sums are 64-bit so that coordinates
  // near the int limits don't overflow.
  int64_t left = int64_t{box.left} + dx, right = int64_t{box.right} - dx;
  int64_t top = int64_t{box.top} + dy, bottom = int64_t{box.bottom} - dy;
  if (view) {
    // What the view can show, with the margin the cut edge keeps from it.
    left = std::max<int64_t>(left, int64_t{view->left} - 2);
    right = std::min<int64_t>(right, int64_t{view->right} + 2);
    top = std::max<int64_t>(top, int64_t{view->top} - 2);
    bottom = std::min<int64_t>(bottom, int64_t{view->bottom} + 2);
  }
  RegionData out;
  if (left >= right || top >= bottom) return out;
  std::vector<int> acc, eroded, next;
  size_t first = 0;  // the first band that may reach the current row's neighbourhood
  for (int64_t y = top; y < bottom; ++y) {
    const int64_t lo = y - dy, hi = y + dy;  // the rows that must all be covered
    while (first < bands_.size() && bands_[first].bottom <= lo) ++first;
    acc.assign({int(left), int(right)});
    int64_t covered = lo;  // rows below this one are covered by the bands seen
    for (size_t k = first; k < bands_.size() && bands_[k].top <= hi && !acc.empty(); ++k) {
      const Band &band = bands_[k];
      // Bands ascend, so the first one starting below `covered` proves that a needed row has no
      // pixels.
      if (band.top > covered) {
        acc.clear();  // a row without pixels in the neighbourhood
        break;
      }
      covered = band.bottom;
      const int64_t b0 = std::max<int64_t>(band.top, lo) - y;
      const int64_t b1 = std::min<int64_t>(band.bottom - 1, hi) - y;
      // All rows of a band share their spans, so the row nearest y, with the largest h, decides
      // for the band. For y = 10, dy = 3 and band rows 11 to 14, the offsets are 1 to 3 and
      // nearest is 1.
      const int64_t nearest = b0 <= 0 && b1 >= 0 ? 0 : std::min(std::abs(b0), std::abs(b1));
      const int64_t h = dx - std::max<int64_t>(0, nearest - ey);
      eroded.clear();
      for (size_t i = 0; i + 1 < band.xs.size(); i += 2) {
        const int64_t a = band.xs[i] + h, b = band.xs[i + 1] - h;
        if (a < b) {
          eroded.push_back(int(a));
          eroded.push_back(int(b));
        }
      }
      next = Combine1D(acc, eroded, RgnOp::And);
      acc.swap(next);
    }
    // `covered` is exclusive, so row hi is covered when it exceeds hi. This catches a region that
    // ends within the neighbourhood.
    if (covered <= hi) acc.clear();
    out.AddBand(int(y), int(y + 1), acc);
  }
  return out;
}

RegionData RegionData::FromPolygons(
    const std::vector<std::vector<std::pair<double, double>>> &polys, bool winding,
    const RECT *limit) {
  struct Edge {
    double x0, y0, x1, y1;
    int dir;
  };
  std::vector<Edge> edges;
  double ymin = 1e18, ymax = -1e18;
  for (const auto &p : polys) {
    size_t n = p.size();
    for (size_t i = 0; i < n; ++i) {
      auto a = p[i], b = p[(i + 1) % n];
      ymin = std::min(ymin, a.second);
      ymax = std::max(ymax, a.second);
      // A horizontal edge has no crossing with a row's centre line and would divide by zero below.
      // The others are stored top down, with dir keeping the original direction for the winding
      // sum.
      if (a.second == b.second) continue;
      if (a.second < b.second)
        edges.push_back({a.first, a.second, b.first, b.second, 1});
      else
        edges.push_back({b.first, b.second, a.first, a.second, -1});
    }
  }
  RegionData out;
  if (edges.empty()) return out;
  // The first row whose centre is at or below ymin, and the end row for ymax: 0.6 to 3.5 gives
  // rows 1 and 2, as centre 3.5 is already outside.
  double fy0 = std::ceil(ymin - 0.5), fy1 = std::ceil(ymax - 0.5);
  if (limit) {
    fy0 = std::max(fy0, double(limit->top));
    fy1 = std::min(fy1, double(limit->bottom));
  }
  fy0 = std::clamp(fy0, -1e9, 1e9);
  fy1 = std::clamp(fy1, -1e9, 1e9);
  if (!limit && fy1 - fy0 > (1 << 16)) fy1 = fy0 + (1 << 16);
  int y0 = static_cast<int>(fy0), y1 = static_cast<int>(fy1);
  std::vector<std::pair<double, int>> xs;
  for (int y = y0; y < y1; ++y) {
    double yc = y + 0.5;
    xs.clear();
    for (const Edge &e : edges)
      if (yc >= e.y0 && yc < e.y1)
        xs.push_back({e.x0 + (yc - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0), e.dir});
    std::sort(xs.begin(), xs.end());
    std::vector<int> row;
    int wind = 0;
    for (size_t i = 0; i < xs.size(); ++i) {
      // Even-odd filling goes by the crossing's position in the sorted row, winding by the running
      // sum of directions; crossings that don't change inside to outside or back are skipped.
      bool wasIn = winding ? wind != 0 : (i % 2) == 1;
      wind += xs[i].second;
      bool isIn = winding ? wind != 0 : (i % 2) == 0;
      if (wasIn == isIn) continue;
      // Picks the first pixel whose centre is at or right of the crossing: 1.2 to 3.5 becomes {1,
      // 3}, the pixels with centres 1.5 and 2.5.
      double fx = std::ceil(xs[i].first - 0.5);
      if (limit) fx = std::clamp(fx, double(limit->left) - 1, double(limit->right) + 1);
      int px = static_cast<int>(std::clamp(fx, -1e9, 1e9));
      if (isIn) {
        row.push_back(px);
      } else {
        // A span that covers no pixel centre is dropped together with its start, so `row` stays in
        // pairs.
        if (row.back() < px)
          row.push_back(px);
        else
          row.pop_back();
      }
    }
    // Merge spans that touch.
    RegionData line;
    // Rounding can make one span end where the next starts, which Band forbids: {2, 5, 5, 8}
    // becomes {2, 8}. The pieces share one row, so `line` has at most one band.
    for (size_t i = 0; i + 1 < row.size(); i += 2)
      line = Combine(line, FromRect(row[i], y, row[i + 1], y + 1), RgnOp::Or);
    if (!line.Empty()) out.AddBand(y, y + 1, line.bands_[0].xs);
  }
  return out;
}

RegionData RegionData::Ellipse(int l, int t, int r, int b, const RECT *limit) {
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  RegionData out;
  double cx = (l + r) / 2.0, cy = (t + b) / 2.0, rx = (r - l) / 2.0, ry = (b - t) / 2.0;
  if (rx <= 0 || ry <= 0) return out;
  int ya = t, yb = b;
  if (limit) {
    ya = std::max(ya, static_cast<int>(limit->top));
    yb = std::min(yb, static_cast<int>(limit->bottom));
  }
  for (int y = ya; y < yb; ++y) {
    double dy = (y + 0.5 - cy) / ry;
    if (dy * dy >= 1) continue;
    // Half the chord at the row's centre. In a 4 x 4 ellipse at 0, row 0 has dy = -0.75 and hw =
    // 1.32, giving {1, 3}; row 1 has hw = 1.94, giving {0, 4}.
    double hw = rx * std::sqrt(1 - dy * dy);
    int x0 = static_cast<int>(std::lround(cx - hw)), x1 = static_cast<int>(std::lround(cx + hw));
    if (limit) {
      x0 = std::max(x0, static_cast<int>(limit->left) - 1);
      x1 = std::min(x1, static_cast<int>(limit->right) + 1);
    }
    if (x0 < x1) out.AddBand(y, y + 1, {x0, x1});
  }
  return out;
}

RegionData RegionData::RoundRect(int l, int t, int r, int b, int w, int h, const RECT *limit) {
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  // w and h are the full axes of the corner ellipse, so capping them at the sides keeps opposite
  // corners from overlapping.
  w = std::min(std::abs(w), r - l);
  h = std::min(std::abs(h), b - t);
  if (w < 2 || h < 2) return FromRect(l, t, r, b);
  RegionData out;
  double rx = w / 2.0, ry = h / 2.0;
  int ya = t, yb = b;
  if (limit) {
    ya = std::max(ya, static_cast<int>(limit->top));
    yb = std::min(yb, static_cast<int>(limit->bottom));
  }
  for (int y = ya; y < yb; ++y) {
    double yc = y + 0.5, dy = 0;
    if (yc < t + ry)
      dy = (t + ry - yc) / ry;
    else if (yc > b - ry)
      dy = (yc - (b - ry)) / ry;
    // Rows between the corners keep dy = 0 and the full width. For a 10 x 10 square with w = h =
    // 4, row 0 has dy = 0.75 and an inset of 0.68, rounded to 1: {1, 9}.
    double inset = dy > 0 ? rx - rx * std::sqrt(std::max(0.0, 1 - dy * dy)) : 0;
    int x0 = l + static_cast<int>(std::lround(inset)),
        x1 = r - static_cast<int>(std::lround(inset));
    if (limit) {
      x0 = std::max(x0, static_cast<int>(limit->left) - 1);
      x1 = std::min(x1, static_cast<int>(limit->right) + 1);
    }
    if (x0 < x1) out.AddBand(y, y + 1, {x0, x1});
  }
  return out;
}

}  // namespace qv::gdi

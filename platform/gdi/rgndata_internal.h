// Region algebra on sorted y-bands of x-spans. Internal to the layer.
#pragma once

#include <vector>

#include "platform/base/wintypes.h"

namespace qv::gdi {

struct Band {
  int top;
  int bottom;
  std::vector<int> xs;  // pairs [x0, x1), sorted, disjoint, not touching
};

enum class RgnOp { And, Or, Xor, Diff };

class RegionData {
 public:
  RegionData() = default;
  static RegionData FromRect(int l, int t, int r, int b);
  static RegionData FromRect(const RECT &r) { return FromRect(r.left, r.top, r.right, r.bottom); }
  // Fills at pixel centres; polygons may be several, each closed implicitly.
  // `limit`, when given, bounds the work: only pixels inside it are produced.
  static RegionData FromPolygons(const std::vector<std::vector<std::pair<double, double>>> &polys,
                                 bool winding, const RECT *limit = nullptr);
  static RegionData Ellipse(int l, int t, int r, int b, const RECT *limit = nullptr);
  static RegionData RoundRect(int l, int t, int r, int b, int w, int h,
                              const RECT *limit = nullptr);

  bool Empty() const { return bands_.empty(); }
  RECT Box() const;
  int Complexity() const;  // NULLREGION, SIMPLEREGION or COMPLEXREGION
  bool Contains(int x, int y) const;
  bool Intersects(const RECT &r) const;
  bool operator==(const RegionData &o) const;
  void Offset(int dx, int dy);
  std::vector<RECT> Rects() const;
  const std::vector<Band> &Bands() const { return bands_; }

  static RegionData Combine(const RegionData &a, const RegionData &b, RgnOp op);
  RegionData Intersect(const RegionData &o) const { return Combine(*this, o, RgnOp::And); }
  RegionData Intersect(const RECT &r) const { return Intersect(FromRect(r)); }
  // The pixels of this region whose 4-neighbours (at distance d) are all inside: erosion.
  RegionData Erode(int dx, int dy) const;
  // What max(dx, dy) one-pixel erosions give, horizontal for the first dx, vertical for the
  // first dy, which keep curved borders even; worked in one pass over the rows of the result,
  // so the cost follows the pixels the result can cover, not the steps. With `view`, only the
  // part within a margin of 2 pixels of it is made. At most kMaxErodeSteps steps each way.
  static constexpr int kMaxErodeSteps = 1024;
  RegionData ErodeSteps(int dx, int dy, const RECT *view = nullptr) const;

  // Building: bands must come in increasing y order.
  void AddBand(int top, int bottom, std::vector<int> xs);

 private:
  std::vector<Band> bands_;
};

}  // namespace qv::gdi

// Cosmetic lines against a reference built from LinePixels, the closed form of the line rule:
// random segments, clips, mix modes and dash styles, with the dash position carried along.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/gdi/raster_internal.h"

namespace {

using qv::gdi::LineStyle;
using qv::gdi::RegionData;
using qv::gdi::RgnOp;
using qv::gdi::Target;

// Each pixel buffer has this size. ReferenceLine writes through t.Row without a bounds check, so
// its clip has to lie inside this box, as those of RandomClip do.
constexpr int kW = 61, kH = 43;

// The line rule one pixel at a time: positions from LinePixels over the clip's box, the dash
// position advanced over the steps before the box.
void ReferenceLine(const Target &t, const RegionData &clip, POINT a, POINT b, const LineStyle &s,
                   int &state, bool last) {
  static const std::vector<DWORD> dash{18, 6}, dot{3, 3}, dashdot{9, 6, 3, 6};
  const std::vector<DWORD> empty;
  const std::vector<DWORD> &pat = s.dash == PS_USERSTYLE ? *s.user
                                  : s.dash == PS_DASH    ? dash
                                  : s.dash == PS_DOT     ? dot
                                  : s.dash == PS_DASHDOT ? dashdot
                                                         : empty;
  DWORD period = 0;
  for (DWORD v : pat) period += v;
  RECT box = clip.Box();
  int64_t dx = std::llabs(int64_t(b.x) - a.x), dy = std::llabs(int64_t(b.y) - a.y);
  bool xMajor = dx >= dy;
  int64_t lo = xMajor ? box.left : box.top, hi = (xMajor ? box.right : box.bottom) - 1;
  int64_t start = xMajor ? a.x : a.y;
  bool up = xMajor ? a.x < b.x : a.y < b.y;
  // Steps from the start to the first box position on the major axis, counted the way the line
  // runs. From x = -10 rightwards with box.left 0 it is 10; from x = 100 leftwards with box.right
  // 61 it is 100 - 60 = 40.
  int64_t e0 = up ? lo - start : start - hi;
  // A line that ends before the box moves the dash position by its own length only.
  int64_t skipped = e0 > 0 ? std::min<int64_t>(e0, xMajor ? dx : dy) : 0;
  if (period) state += static_cast<int>(skipped % period);
  std::vector<POINT> px;
  qv::gdi::LinePixels(a, b, px, last, &box);
  for (const POINT &p : px) {
    bool on = true;
    if (period) {
      // Even entries are drawn and odd ones are gaps. With {9, 6, 3, 6} and state 40, pos is 16;
      // the running sums 9 and 15 do not exceed it and 18 does, so entry 2 applies and the pixel
      // is on.
      DWORD pos = static_cast<DWORD>(state) % period, acc = 0;
      for (size_t i = 0; i < pat.size(); ++i)
        if (pos < (acc += pat[i])) {
          on = i % 2 == 0;
          break;
        }
      // Gap pixels and pixels the clip hides count too, so this has to come before the continue
      // below.
      ++state;
    }
    if ((!on && !s.opaqueBk) || !clip.Contains(p.x, p.y)) continue;
    uint32_t *d = t.Row(p.y) + p.x;
    *d = qv::gdi::Rop2(s.rop2, on ? s.color : s.bk, *d);
  }
}

// Coordinates run past the target on all sides, so an intersection may come out empty, as for a
// rectangle over rows 50 to 60 of the 43-row target.
RegionData RandomClip(std::mt19937 &rng) {
  std::uniform_int_distribution<int> c(-5, 66), kind(0, 4);
  auto rect = [&] {
    int l = c(rng), t = c(rng), r = c(rng), b = c(rng);
    return RegionData::FromRect(std::min(l, r), std::min(t, b), std::max(l, r) + 1,
                                std::max(t, b) + 1);
  };
  RegionData all = RegionData::FromRect(0, 0, kW, kH);
  switch (kind(rng)) {
    case 0:
      return all;
    case 1:
      return all.Intersect(rect());
    case 2:
      return RegionData::Combine(all, rect(), RgnOp::Diff);
    case 3:
      return all.Intersect(RegionData::Combine(rect(), rect(), RgnOp::Xor));
    default:
      return all.Intersect(RegionData::Ellipse(c(rng), c(rng), c(rng) + 20, c(rng) + 20));
  }
}

TEST(CosmeticLine, MatchesTheReferenceOnRandomLines) {
  std::mt19937 rng(2718);
  std::uniform_int_distribution<int> near(-30, 90), far(-(1 << 27), 1 << 27), pick(0, 9);
  std::uniform_int_distribution<uint32_t> any;
  // The zero gap joins 2 and 5 into one dash of 7, and as the count is odd, the final 3 runs on
  // into the next period's 7.
  const std::vector<DWORD> user{2, 0, 5, 1, 3};
  const DWORD dashes[] = {PS_SOLID, PS_SOLID, PS_SOLID, PS_DASH, PS_DOT, PS_DASHDOT, PS_USERSTYLE};
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint32_t> want(kW * kH), got;
    for (uint32_t &v : want) v = any(rng);
    got = want;
    Target tw{want.data(), kW, kW, kH}, tg{got.data(), kW, kW, kH};
    if (round % 2) {  // rows running upwards
      tw = {want.data() + kW * (kH - 1), -kW, kW, kH};
      tg = {got.data() + kW * (kH - 1), -kW, kW, kH};
    }
    RegionData clip = RandomClip(rng);
    LineStyle s;
    s.dash = dashes[round % 7];
    s.user = &user;
    s.color = any(rng) | 0xFF000000u;
    s.bk = any(rng) | 0xFF000000u;
    s.opaqueBk = round % 3 == 0;
    // Moves on after each pass over the seven dash entries, so 112 rounds pair every entry with
    // mix modes 1 to 16.
    s.rop2 = 1 + (round / 7) % 16;
    // Dash positions run on through the twelve segments and are compared as totals, so agreement
    // modulo the period is not enough.
    int sw = 0, sg = 0;
    for (int seg = 0; seg < 12; ++seg) {
      auto coord = [&](int span) { return pick(rng) == 0 ? far(rng) : near(rng) * span / 60; };
      POINT a{coord(kW), coord(kH)}, b{coord(kW), coord(kH)};
      if (pick(rng) == 1) b = a;
      if (pick(rng) == 2) b = {a.x + pick(rng) % 3 - 1, a.y + pick(rng) % 3 - 1};
      bool last = pick(rng) == 3;
      ReferenceLine(tw, clip, a, b, s, sw, last);
      qv::gdi::CosmeticLine(tg, clip, a, b, s, sg, last);
      ASSERT_EQ(sw, sg) << "round " << round << " segment " << seg;
    }
    ASSERT_EQ(want, got) << "round " << round;
  }
}

TEST(CosmeticLine, PolylinesMatchTheReference) {
  std::mt19937 rng(314);
  std::uniform_int_distribution<int> near(-20, 80), step(-4, 4), pick(0, 7);
  std::uniform_int_distribution<uint32_t> any;
  for (int round = 0; round < 2000; ++round) {
    std::vector<uint32_t> want(kW * kH), got;
    for (uint32_t &v : want) v = any(rng);
    got = want;
    Target tw{want.data(), kW, kW, kH, {3, -2}}, tg{got.data(), kW, kW, kH, {3, -2}};
    // Mostly the whole target, where solid lines take the direct path.
    RegionData clip = round % 4 ? RegionData::FromRect(0, 0, kW, kH) : RandomClip(rng);
    // lc takes a bare pointer into this vector, which therefore has to stay alive and unchanged
    // until CosmeticPolyline returns.
    const std::vector<RECT> rects = clip.Rects();
    qv::gdi::LineClip lc{clip.Box(), rects.data(), rects.size()};
    LineStyle s;
    s.dash = round % 5 == 0 ? PS_DOT : PS_SOLID;
    s.color = any(rng) | 0xFF000000u;
    s.bk = any(rng) | 0xFF000000u;
    s.rop2 = round % 3 ? R2_COPYPEN : 1 + round % 16;
    std::vector<POINT> pts;
    POINT p{near(rng), near(rng) / 2};
    for (int i = 0, n = 2 + pick(rng) * 3; i < n; ++i) {
      pts.push_back(p);
      // Short steps (each direction, one column, ties) and now and then a long jump.
      p = pick(rng) == 0 ? POINT{near(rng), near(rng)}
                         : POINT{p.x + step(rng) / 3, p.y + step(rng) * (1 + pick(rng))};
    }
    const POINT shift{-1, 4};
    const bool closed = round % 7 == 0;
    int sw = 0, sg = 0;
    // ReferenceLine works in buffer positions, whereas CosmeticPolyline is given the points, the
    // shift and a target with an origin. Point (0, 0) becomes (0 - 1 + 3, 0 + 4 - 2) = (2, 2).
    auto at = [&](size_t i) {
      return POINT{pts[i].x + shift.x + tw.origin.x, pts[i].y + shift.y + tw.origin.y};
    };
    // A closed figure takes one more turn, where i % pts.size() is 0 and the segment leads back to
    // the first point.
    for (size_t i = 1; i < pts.size() + (closed ? 1 : 0); ++i)
      ReferenceLine(tw, clip, at(i - 1), at(i % pts.size()), s, sw, false);
    qv::gdi::CosmeticPolyline(tg, lc, pts.data(), pts.size(), closed, shift, s, sg);
    ASSERT_EQ(sw, sg) << "round " << round;
    ASSERT_EQ(want, got) << "round " << round;
  }
}

}  // namespace

/*
 * Fills an MDI client with its visible children, without overlap and close to the shapes they had,
 * by a search on a grid of cells. SmartTile::Step collects the children and keeps room for the
 * minimized ones; Tile hands the rest to a Solver, which maps them to cells, pulls them apart and
 * runs Improve until no change lowers the cost. The search must start from an arrangement without
 * overlap, so a failed separation ends it and Step falls back to the system's own tiling.
 */
#include "trevo/layouts/smarttile.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/owl/windows/mdi.h"
#include "platform/win/geometry.h"
#include "platform/win/window.h"

namespace SmartTiling {

namespace {

int Round(double value) { return static_cast<int>(value + 0.5); }

// The shape penalty of a size fraction c against its target t.
double Penalty(double c, double t) {
  if (c == t) return 0.0;
  // Twice and half the target cost the same: both give a ratio of 2 and a penalty of 3.
  const double ratio = std::max(c, t) / std::min(c, t);
  return ratio * ratio - 1.0;
}

}  // namespace

Cells MapToCells(const RECT &window, const Area &area) {
  const double w = area.Width(), h = area.Height();
  Cells c;
  c.x0 = Round((window.left - area.left) * double(kCells) / w);
  c.y0 = Round((window.top - area.top) * double(kCells) / h);
  // x1 and y1 name the last cell covered, hence the minus one. Windows that share an edge round to
  // the same grid line and so get neighbouring cells. A window too thin for a cell comes out with
  // x1 below x0, which Clamp has to widen.
  c.x1 = Round((window.right - area.left) * double(kCells) / w) - 1;
  c.y1 = Round((window.bottom - area.top) * double(kCells) / h) - 1;
  Clamp(c);
  return c;
}

RECT MapToPixels(const Cells &c, const Area &area) {
  const double w = area.Width(), h = area.Height();
  RECT r;
  r.left = Round(c.x0 / double(kCells) * w + area.left);
  r.top = Round(c.y0 / double(kCells) * h + area.top);
  r.right = Round((c.x1 + 1) / double(kCells) * w + area.left) - 1;
  r.bottom = Round((c.y1 + 1) / double(kCells) * h + area.top) - 1;
  return r;
}

// Shifts before it cuts, so a window keeps its size where it can: -2 to 3 becomes 0 to 5. A start
// still below 0 after both shifts means a range wider than the grid, which then takes the whole
// axis.
void Clamp(Cells &c) {
  constexpr int last = kCells - 1;
  if (c.x0 < 0) {
    c.x1 -= c.x0;
    c.x0 = 0;
  }
  if (c.y0 < 0) {
    c.y1 -= c.y0;
    c.y0 = 0;
  }
  if (c.x1 > last) {
    c.x0 += last - c.x1;
    c.x1 = last;
  }
  if (c.y1 > last) {
    c.y0 += last - c.y1;
    c.y1 = last;
  }
  if (c.x0 < 0) {
    c.x0 = 0;
    c.x1 = last;
  }
  if (c.y0 < 0) {
    c.y0 = 0;
    c.y1 = last;
  } else if (c.y1 < c.y0) {
    c.y1 = c.y0;
  }
  if (c.x1 < c.x0) c.x1 = c.x0;
}

bool InGrid(const Cells &c) {
  return 0 <= c.x0 && c.x0 <= c.x1 && c.x1 < kCells && 0 <= c.y0 && c.y0 <= c.y1 && c.y1 < kCells;
}

// Ranges include both ends, so a shared cell counts: 0 to 4 and 4 to 6 give 6 * 0 = 0 and overlap,
// while 0 to 3 and 4 to 6 give 6 * 1 and lie apart. The sign test needs each range in order, start
// not above end.
bool Overlap(const Cells &a, const Cells &b) {
  return (b.x1 - a.x0) * (b.x0 - a.x1) <= 0 && (b.y0 - a.y1) * (b.y1 - a.y0) <= 0;
}

bool IsValid(const std::vector<Cells> &cells) {
  for (size_t a = 0; a < cells.size(); ++a) {
    if (!InGrid(cells[a])) return false;
    for (size_t b = a + 1; b < cells.size(); ++b)
      if (Overlap(cells[a], cells[b])) return false;
  }
  return true;
}

// Shifts one edge by one cell and checks nothing: the result may leave the grid or have its start
// past its end, so callers follow it with InGrid or Clamp. A number outside 0 to 7 leaves the
// window as it is.
void ApplyMove(Cells &c, int move) {
  switch (move) {
    case 0:
      --c.x0;
      break;
    case 1:
      ++c.x0;
      break;
    case 2:
      --c.y0;
      break;
    case 3:
      ++c.y0;
      break;
    case 4:
      --c.x1;
      break;
    case 5:
      ++c.x1;
      break;
    case 6:
      --c.y1;
      break;
    case 7:
      ++c.y1;
      break;
    default:
      break;
  }
}

Solver::Solver(const Area &area, const std::vector<RECT> &windows, RandomSource random)
    : m_area(area) {
  if (!random) random = [] { return std::rand(); };
  for (const RECT &r : windows) {
    // Targets come from the sizes before separation, so the cost later pulls each window back
    // towards the shape it came with. m_tw, m_th and m_current share one index.
    m_tw.push_back((r.right - r.left + 1) / double(area.Width()));
    m_th.push_back((r.bottom - r.top + 1) / double(area.Height()));
    m_current.push_back(MapToCells(r, area));
  }
  m_separated = Separate(random);
}

bool Solver::Separate(RandomSource &random) {
  std::vector<Cells> &cells = m_current;
  for (int pass = 0; pass < 10 && !IsValid(cells); ++pass) {
    for (size_t a = 0; a < cells.size(); ++a)
      for (size_t b = a + 1; b < cells.size(); ++b) {
        if (!Overlap(cells[a], cells[b])) continue;
        for (Cells *c : {&cells[a], &cells[b]}) {
          // Each overlap takes a cell off every side but stops at the middle, so one cell is left:
          // 2 to 7 goes to 3 to 6, 4 to 5 and then 4 to 4. Windows with the same middle still
          // overlap then and need the random moves below.
          const int mx = (c->x0 + c->x1) / 2, my = (c->y0 + c->y1) / 2;
          c->x0 = std::min(c->x0 + 1, mx);
          c->y0 = std::min(c->y0 + 1, my);
          c->x1 = std::max(mx, c->x1 - 1);
          c->y1 = std::max(my, c->y1 - 1);
        }
      }
  }
  // Each window needs a cell of its own.
  if (cells.size() > size_t(kGridArea)) return IsValid(cells);
  // A round is one walk over all pairs; a pair gets as many tries.
  for (int round = 0; !IsValid(cells); ++round) {
    // Freeing one pair can push a window onto another, hence the rounds over all pairs. The two
    // limits turn a crowded grid into a failure instead of an endless loop.
    if (round == kMaxSeparationRounds) return false;
    for (size_t a = 0; a < cells.size(); ++a)
      for (size_t b = a + 1; b < cells.size(); ++b)
        for (int tries = 0; Overlap(cells[a], cells[b]); ++tries) {
          if (tries == kMaxSeparationRounds) return false;
          ApplyMove(cells[a], random() % kMoves);
          ApplyMove(cells[b], random() % kMoves);
          if (!InGrid(cells[a])) Clamp(cells[a]);
          if (!InGrid(cells[b])) Clamp(cells[b]);
        }
  }
  return true;
}

double Solver::CostOf(const std::vector<Cells> &cells) const {
  int covered = 0;
  double shape = 0.0;
  for (size_t i = 0; i < cells.size(); ++i) {
    const int w = cells[i].x1 - cells[i].x0 + 1, h = cells[i].y1 - cells[i].y0 + 1;
    covered += w * h;
    shape += Penalty(h / double(kCells), m_th[i]) + Penalty(w / double(kCells), m_tw[i]);
  }
  // Empty cells outweigh shape: 1 per cent of the grid left uncovered costs 1000, a side at half
  // its target 3. The summed areas equal the covered area only while no windows overlap, so
  // candidates are checked before they are priced.
  return std::abs(kGridArea - covered) * 100000.0 * (1.0 / kGridArea) + shape;
}

// Pairs in which neither window moved are not tested, so the arrangement before the moves must
// have been valid.
bool ValidAfterMoving(const std::vector<Cells> &candidate, const int *moved, size_t count) {
  for (size_t k = 0; k < count; ++k) {
    const int i = moved[k];
    const Cells &c = candidate[size_t(i)];
    if (!InGrid(c)) return false;
    for (size_t j = 0; j < candidate.size(); ++j) {
      if (j == size_t(i)) continue;
      // A pair of moved windows is tested once, from its first member.
      bool earlierMoved = false;
      for (size_t e = 0; e < k; ++e) earlierMoved |= size_t(moved[e]) == j;
      if (!earlierMoved && Overlap(c, candidate[j])) return false;
    }
  }
  return true;
}

bool Solver::SingleMoves() {
  double best = Cost();
  bool improved = false;
  for (size_t i = 0; i < m_current.size(); ++i)
    for (int move = 0; move < kMoves; ++move) {
      std::vector<Cells> candidate = m_current;
      ApplyMove(candidate[i], move);
      ++m_candidates;
      const int moved[] = {int(i)};
      if (!ValidAfterMoving(candidate, moved, 1)) continue;
      const double cost = CostOf(candidate);
      // A gain is kept at once and the next moves start from it, unlike Combinations, which
      // measures from a fixed start.
      if (cost < best) {
        best = cost;
        m_current = std::move(candidate);
        improved = true;
      }
    }
  return improved;
}

// Every combination of nine choices for the windows, the last window's choice turning
// fastest, applied to start.
bool Solver::Combinations(const std::vector<int> &windows, std::vector<Cells> &best,
                          double &bestCost, const std::vector<Cells> &start) {
  const size_t m = windows.size();
  std::vector<int> choice(m, 0);
  std::vector<Cells> candidate = start;
  std::vector<int> moved(m);
  bool improved = false;
  for (;;) {
    size_t count = 0;
    for (size_t k = 0; k < m; ++k) {
      const size_t w = size_t(windows[k]);
      candidate[w] = start[w];
      ApplyMove(candidate[w], choice[k]);
      if (choice[k] != kNoMove) moved[count++] = windows[k];
    }
    ++m_candidates;
    if (ValidAfterMoving(candidate, moved.data(), count)) {
      const double cost = CostOf(candidate);
      // Only a strictly lower cost counts, so the loop in Tile must end: the grid has a finite
      // number of arrangements. best and bestCost carry over between calls, which lets Tuples keep
      // one winner among all its groups.
      if (cost < bestCost) {
        bestCost = cost;
        best = candidate;
        improved = true;
      }
    }
    // Counts like an odometer: a choice past kNoMove returns to 0 and carries to the window listed
    // before it; a carry out of the first one ends the search.
    size_t digit = m;
    while (digit > 0 && ++choice[digit - 1] > kNoMove) choice[--digit] = 0;
    if (digit == 0) break;
  }
  for (size_t k = 0; k < m; ++k) candidate[size_t(windows[k])] = start[size_t(windows[k])];
  return improved;
}

bool Solver::AllAtOnce() {
  // The first window's choice turns fastest: the windows are listed last to first.
  std::vector<int> windows;
  for (size_t i = m_current.size(); i-- > 0;) windows.push_back(int(i));
  const std::vector<Cells> start = m_current;
  double best = Cost();
  std::vector<Cells> chosen = start;
  const bool improved = Combinations(windows, chosen, best, start);
  if (improved) m_current = std::move(chosen);
  return improved;
}

bool Solver::Tuples(int size) {
  const int n = int(m_current.size());
  // Every pair or triple is tried from this same arrangement and only the best is taken, so one
  // call changes at most three windows.
  const std::vector<Cells> start = m_current;
  double best = Cost();
  std::vector<Cells> chosen = start;
  bool improved = false;
  if (size == 3) {
    for (int i = 0; i < n; ++i)
      for (int j = i + 1; j < n; ++j)
        for (int k = j + 1; k < n; ++k) improved |= Combinations({i, j, k}, chosen, best, start);
  } else {
    for (int i = 0; i < n; ++i)
      for (int j = i + 1; j < n; ++j) improved |= Combinations({i, j}, chosen, best, start);
  }
  if (improved) m_current = std::move(chosen);
  return improved;
}

bool Solver::Improve() {
  m_candidates = 0;
  if (!m_separated) return false;
  const size_t n = m_current.size();
  if (n == 0) return false;
  if (n == 1) return SingleMoves();
  // The number of combinations decides the method: four windows at once give 9 * 9 * 9 * 9 = 6561,
  // triples of nine 84 * 729 = 61236, pairs of ten 45 * 81 = 3645.
  if (n <= 4) return AllAtOnce();
  if (n <= 9) return Tuples(3);
  return Tuples(2);
}

std::vector<RECT> Solver::Rectangles() const {
  std::vector<RECT> rects;
  for (const Cells &c : m_current) rects.push_back(MapToPixels(c, m_area));
  return rects;
}

bool Tile(const Area &area, const std::vector<RECT> &windows, RandomSource random,
          std::vector<RECT> &result) {
  Solver solver(area, windows, std::move(random));
  if (!solver.Separated()) return false;
  while (solver.Improve()) {
  }
  result = solver.Rectangles();
  return true;
}

}  // namespace SmartTiling

WINDOWPLACEMENT RestoredPlacement(HWND child) {
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  ::GetWindowPlacement(child, &placement);
  if (placement.showCmd == SW_SHOWMAXIMIZED) {
    placement.showCmd = SW_SHOWNORMAL;
    ::SetWindowPlacement(child, &placement);
  }
  return placement;
}

SmartTile::SmartTile(owl::TMDIClient &client, SmartTiling::RandomSource random)
    : m_client(client), m_random(std::move(random)) {}

bool SmartTile::Step() {
  m_windows.clear();
  m_fellBack = false;
  const HWND clientHandle = m_client.GetHandle();
  if (!clientHandle) return false;
  m_client.ArrangeIcons();

  RECT bounds{};
  ::GetWindowRect(clientHandle, &bounds);
  const int width = bounds.right - bounds.left, height = bounds.bottom - bounds.top;
  // Entry 0 stands for the client itself, so the loops over children start at 1.
  m_windows.push_back({&m_client, RECT{0, 0, width, height}, SW_SHOWMAXIMIZED});

  m_client.ForEach([this](owl::TWindow &child) {
    const HWND handle = child.GetHandle();
    if (!handle) return;
    const WINDOWPLACEMENT placement = RestoredPlacement(handle);
    RECT rect;
    if (placement.showCmd == SW_SHOWMINIMIZED) {
      RECT window{};
      ::GetWindowRect(handle, &window);
      rect = {placement.ptMinPosition.x, placement.ptMinPosition.y,
              placement.ptMinPosition.x + (window.right - window.left),
              placement.ptMinPosition.y + (window.bottom - window.top)};
    } else {
      const owl::TWindowAttr &a = child.Attr;
      rect = {a.X, a.Y, a.X + a.W, a.Y + a.H};
    }
    m_windows.push_back({&child, rect, int(placement.showCmd)});
  });

  // The band of minimised windows along the bottom.
  int minTop = height, maxBottom = 0;
  for (size_t i = 1; i < m_windows.size(); ++i) {
    const Entry &e = m_windows[i];
    if (e.showState != SW_SHOWMINIMIZED || !::IsWindowVisible(e.window->GetHandle())) continue;
    minTop = std::min(minTop, int(e.rect.top));
    maxBottom = std::max(maxBottom, int(e.rect.bottom));
  }
  const int band = std::max(0, maxBottom - minTop);
  m_windows[0].rect = {0, 0, width - 5, height - band - 5};

  SmartTiling::Area area{0, 0, width - 5, height - band - 5};
  std::vector<RECT> rects;
  // Hidden and minimized children are not tiled, so the indexes lead each result back to its
  // entry.
  std::vector<size_t> indexes;
  for (size_t i = 1; i < m_windows.size(); ++i) {
    const Entry &e = m_windows[i];
    const HWND handle = e.window->GetHandle();
    if (e.showState == SW_SHOWMINIMIZED || !handle || !::IsWindowVisible(handle)) continue;
    rects.push_back(e.rect);
    indexes.push_back(i);
  }
  std::vector<RECT> tiled;
  if (!rects.empty() && area.Width() > 0 && area.Height() > 0) {
    if (!SmartTiling::Tile(area, rects, m_random, tiled)) {
      m_fellBack = true;
      m_client.TileChildren(MDITILE_VERTICAL);
      return false;
    }
    for (size_t k = 0; k < indexes.size(); ++k) m_windows[indexes[k]].rect = tiled[k];
  }

  // Children left out of the tiling are moved too, to the rectangle recorded for them above.
  for (size_t i = 1; i < m_windows.size(); ++i) {
    const Entry &e = m_windows[i];
    if (!e.window->GetHandle()) continue;
    ::MoveWindow(e.window->GetHandle(), e.rect.left, e.rect.top, e.rect.right - e.rect.left,
                 e.rect.bottom - e.rect.top, TRUE);
  }
  return false;
}

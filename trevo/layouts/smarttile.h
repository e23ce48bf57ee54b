// Smart tiling of the MDI client's children: the open windows are mapped onto a 24 x 24 grid
// of cells over the client area, separated where they overlap, improved by a local search
// that scores coverage and how far each window's proportions moved, and mapped back.
//
// The geometry (SmartTiling) is pure and takes its random numbers from the caller, so tests
// and benchmarks can drive it. SmartTile runs it over a live MDI client. Random separation
// gives up after kMaxSeparationRounds rounds (or at once with more windows than cells); the
// tiling then falls back to the client's own tiling. Threads: GUI thread only.
#pragma once

#include <functional>
#include <vector>

#include "platform/base/wintypes.h"
#include "platform/win/geometry.h"

namespace owl {
class TMDIClient;
class TWindow;
}  // namespace owl

namespace SmartTiling {

inline constexpr int kCells = 24;
inline constexpr int kGridArea = kCells * kCells;
inline constexpr int kMaxSeparationRounds = 1000;
// Moves 0-7 change one edge by one cell; 8 (the passes with nine choices) changes nothing.
inline constexpr int kMoves = 8;
inline constexpr int kNoMove = 8;

// A uniform source of non-negative integers, like the C library's rand.
using RandomSource = std::function<int()>;

// First and last column and row of a window, inclusive.
struct Cells {
  int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  bool operator==(const Cells &) const = default;
};

// The tiling area: left, top, right, bottom inclusive; W = right - left + 1.
struct Area {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left + 1; }
  int Height() const { return bottom - top + 1; }
};

Cells MapToCells(const RECT &window, const Area &area);
RECT MapToPixels(const Cells &cells, const Area &area);
// Shifts a record back into the grid, then widens or fixes what is still out or inverted.
void Clamp(Cells &cells);
bool InGrid(const Cells &cells);
bool Overlap(const Cells &a, const Cells &b);
bool IsValid(const std::vector<Cells> &cells);
void ApplyMove(Cells &cells, int move);
// Whether a candidate made from a valid solution by changing only the windows in moved
// (indexes) is valid: those are in the grid and meet no other window.
bool ValidAfterMoving(const std::vector<Cells> &candidate, const int *moved, size_t count);

// The search over one set of windows.
class Solver {
 public:
  // The windows' starting rectangles (pixels, inclusive right and bottom as read).
  Solver(const Area &area, const std::vector<RECT> &windows, RandomSource random);

  // False when separation gave up: the solution is then not valid and must not be used.
  bool Separated() const { return m_separated; }
  // One improvement pass chosen by the number of windows; true when the cost went down.
  bool Improve();
  double Cost() const { return CostOf(m_current); }
  double CostOf(const std::vector<Cells> &cells) const;
  const std::vector<Cells> &Current() const { return m_current; }
  std::vector<RECT> Rectangles() const;
  // The number of candidates the last pass scored.
  size_t Candidates() const { return m_candidates; }

 private:
  bool Separate(RandomSource &random);
  bool SingleMoves();
  bool Combinations(const std::vector<int> &windows, std::vector<Cells> &best, double &bestCost,
                    const std::vector<Cells> &start);
  bool AllAtOnce();
  bool Tuples(int size);

  Area m_area;
  std::vector<double> m_tw, m_th;
  std::vector<Cells> m_current;
  bool m_separated = true;
  size_t m_candidates = 0;
};

// The whole search: separated, improved until no pass helps; the windows' new rectangles,
// or nothing when separation gave up.
bool Tile(const Area &area, const std::vector<RECT> &windows, RandomSource random,
          std::vector<RECT> &result);

}  // namespace SmartTiling

// The placement of an MDI child, a maximised one restored to normal first.
WINDOWPLACEMENT RestoredPlacement(HWND child);

// One smart tiling of an MDI client's children.
class SmartTile {
 public:
  struct Entry {
    owl::TWindow *window;
    RECT rect;  // in the client's coordinates
    int showState;
  };

  explicit SmartTile(owl::TMDIClient &client, SmartTiling::RandomSource random = nullptr);
  // Runs the whole tiling; always false (done).
  bool Step();
  const std::vector<Entry> &Windows() const { return m_windows; }
  // Whether the last step gave up and used the client's own tiling.
  bool FellBack() const { return m_fellBack; }

 private:
  owl::TMDIClient &m_client;
  SmartTiling::RandomSource m_random;
  std::vector<Entry> m_windows;
  bool m_fellBack = false;
};

// Tiling of a document's mini windows: they are given standard sizes by kind, lined up in
// rows along the top of the MDI client area, group by group, and the MDI children that start
// under the row band are pushed below it.
//
// The row layout (MiniTiling) is pure; Layout::TileMiniWindows runs it over the live client.
// The band is measured in the MDI client's coordinates. Threads: GUI thread only.
#pragma once

#include <array>
#include <vector>

#include "platform/base/wintypes.h"

namespace owl {
class TMDIClient;
class TWindow;
class TDocument;
}  // namespace owl

namespace MiniTiling {

inline constexpr size_t kGroups = 5;
// A child is pushed only when more than this remains under the band, and is left at least
// this high.
inline constexpr int kMinChildHeight = 250;

// The group of a mini-window kind, or -1 for a kind that is not arranged.
int GroupOfKind(DWORD kind);
// The standard size of a mini window of the group; newer: the system is version 6.2 or later.
SIZE StandardSize(size_t group, int dpiY, bool newer);

using Groups = std::array<std::vector<SIZE>, kGroups>;
using Placed = std::array<std::vector<RECT>, kGroups>;

// The rectangles of every window of every group, laid out inside bounds (the MDI client's
// window rectangle); rowHeight: the standard height, used for the row break before group 1.
Placed LayOut(const Groups &sizes, const RECT &bounds, int rowHeight);
// The height of the band of rows (rectangles in the client's coordinates).
int BandHeight(const std::vector<RECT> &minis, int clientHeight);
// Moves a child's rectangle below the band; false when it does not start under it.
bool PushBelowBand(RECT &rect, int band);

}  // namespace MiniTiling

namespace Layout {

// Sends the close system command to every persistent window among the client's children
// that belongs to context and has the window id.
void CloseMiniWindowsOfType(owl::TMDIClient &client, owl::TDocument *context, DWORD windowId);

class TileMiniWindows {
 public:
  // context: the active document, whose mini windows are tiled; dpiY 0: the screen's.
  TileMiniWindows(owl::TMDIClient &client, owl::TDocument *context, int dpiY = 0);
  void Run();

  struct Mini {
    owl::TWindow *window;
    RECT rect;  // screen coordinates
  };
  const MiniTiling::Placed &Placed() const { return m_placed; }

 private:
  bool Collect(std::array<std::vector<Mini>, MiniTiling::kGroups> &groups,
               std::vector<owl::TWindow *> &found);

  owl::TMDIClient &m_client;
  owl::TDocument *m_context;
  int m_dpiY;
  MiniTiling::Placed m_placed;
};

}  // namespace Layout

/*
 * Lines up a document's small windows in rows at the top of the MDI client and moves the other
 * children down to make room. Run collects the windows by group, gives each a size, lets LayOut
 * compute the rectangles and moves the windows there; then it measures the rows and pushes the
 * rest. Windows, sizes and placed rectangles are matched by group and index alone, so these lists
 * must keep the same order. LayOut works in screen coordinates, the band in those of the client.
 */
#include "trevo/layouts/minitile.h"

#include <algorithm>

#include "controls/ui/contextualwindow.h"
#include "framework/views/mdichildhandler.h"
#include "platform/gdi/dc.h"
#include "platform/owl/windows/mdi.h"
#include "platform/win/geometry.h"
#include "platform/win/window.h"
#include "trevo/commands/docuserinterface.h"
#include "trevo/layouts/smarttile.h"
#include "utility/system/systeminfo.h"

namespace MiniTiling {

int GroupOfKind(DWORD kind) {
  switch (kind) {
    case Trevo::DocUiMsg::MiniWindow:
      return 0;
    case Trevo::DocUiMsg::DvmChannelOfFrame:
    case Trevo::DocUiMsg::DvmChannelOfView:
      return 1;
    case Trevo::DocUiMsg::DvmTimeOfFrame:
    case Trevo::DocUiMsg::DvmTimeOfView:
      return 2;
    case Trevo::DocUiMsg::DvmDateOfFrame:
    case Trevo::DocUiMsg::DvmDateOfView:
      return 3;
    default:
      return -1;
  }
}

SIZE StandardSize(size_t group, int dpiY, bool newer) {
  const LONG width = group == 0 ? 200 : group == 1 ? 180 : 150;
  // The height grows with the DPI, the width does not. Each division truncates on its own: at 120
  // DPI the terms are 40 + 16 + 15 = 71, and a newer system adds 3 for 74.
  LONG height = 40 + 13 * dpiY / 96 + 12 * dpiY / 96;
  if (newer) height += 3 * dpiY / 96;
  return SIZE{width + (newer ? 6 : 0), height};
}

namespace {

// One trial pass: the height the rows take.
LONG TrialHeight(const Groups &sizes, const RECT &bounds, int rowHeight, bool breakRow) {
  POINT pen{bounds.left + 2, bounds.top + 2};
  LONG bottom = bounds.top;
  for (size_t g = 0; g < kGroups; ++g) {
    if (g == 1 && breakRow && !sizes[0].empty() && !sizes[1].empty())
      pen = {bounds.left + 2, pen.y + rowHeight};
    for (const SIZE &s : sizes[g]) {
      const RECT trial{pen.x, pen.y, pen.x + s.cx, pen.y + s.cy};
      // The same strict limit as the wrap in LayOut; if the two differed, the trial would measure
      // another layout.
      if (trial.right < bounds.right) {
        pen.x += s.cx;
      } else {
        bottom += s.cy;
        pen = {bounds.left + 2 + s.cx, trial.bottom};
      }
      bottom = std::max(bottom, trial.bottom);
    }
  }
  return bottom - bounds.top;
}

}  // namespace

Placed LayOut(const Groups &sizes, const RECT &bounds, int rowHeight) {
  Placed placed;
  // Group 1 gets a fresh row whenever that costs no height. Two windows 200 wide and one 180 wide,
  // all 65 high, in bounds 0 to 1000 take 67 without a break and 132 with one, so they share a
  // row. In bounds 0 to 500 the third wraps anyway, both trials give 132 and the break is made.
  const bool breakRow =
      TrialHeight(sizes, bounds, rowHeight, true) <= TrialHeight(sizes, bounds, rowHeight, false);
  POINT pen{bounds.left + 2, bounds.top + 2};
  for (size_t g = 0; g < kGroups; ++g) {
    if (g == 1 && breakRow && !sizes[0].empty() && !sizes[1].empty())
      pen = {bounds.left + 2, pen.y + rowHeight};
    for (const SIZE &s : sizes[g]) {
      if (pen.x + s.cx >= bounds.right) pen = {bounds.left + 2, pen.y + s.cy};
      placed[g].push_back(RECT{pen.x, pen.y, pen.x + s.cx, pen.y + s.cy});
      pen.x += s.cx;
    }
  }
  return placed;
}

int BandHeight(const std::vector<RECT> &minis, int clientHeight) {
  if (minis.empty()) return 0;
  LONG bottom = 0, top = clientHeight;
  for (const RECT &r : minis) {
    bottom = std::max(bottom, r.bottom);
    top = std::min(top, r.top);
  }
  return std::max<LONG>(0, bottom - top);
}

// Only the top edge moves, so the child shrinks until the minimum height takes over: with a band
// of 130, a child from 20 to 600 becomes 130 to 600, while one from 20 to 300 is stretched to 130
// to 380.
bool PushBelowBand(RECT &rect, int band) {
  if (rect.top >= band) return false;
  rect.top = band;
  if (rect.bottom - rect.top < kMinChildHeight) rect.bottom = rect.top + kMinChildHeight;
  return true;
}

}  // namespace MiniTiling

namespace Layout {

namespace {

bool NewerSystem() {
  const OSVERSIONINFOW &v = ZEL::GetSystemInfoCached().version;
  return v.dwMajorVersion > 6 || (v.dwMajorVersion == 6 && v.dwMinorVersion >= 2);
}

int ScreenDpiY() {
  HDC screen = ::GetDC(nullptr);
  const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
  ::ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : 96;
}

// Moves a window to a rectangle in screen coordinates.
void MoveToScreenRect(HWND window, RECT rect) {
  // GetParent also answers the owner of a popup, whose position stays in screen coordinates, so
  // the style is tested before converting. MapWindowPoints takes the rectangle as two points.
  if (HWND parent = ::GetParent(window); parent && (::GetWindowLongW(window, GWL_STYLE) & WS_CHILD))
    ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT *>(&rect), 2);
  ::MoveWindow(window, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
}

}  // namespace

TileMiniWindows::TileMiniWindows(owl::TMDIClient &client, owl::TDocument *context, int dpiY)
    : m_client(client), m_context(context), m_dpiY(dpiY) {}

namespace {

// Calls f with each persistent window among the client's children that belongs to context.
template <class F>
void ForEachPersistentWindow(owl::TMDIClient &client, owl::TDocument *context, F &&f) {
  if (!context || !client.GetHandle()) return;
  const UINT query = VEKGetWindowContextMessage();
  client.ForEach([&](owl::TWindow &child) {
    const HWND handle = child.GetHandle();
    if (!handle) return;
    // A window that is no ContextualWindow is asked by message for its document; an answer of 0
    // leaves it out. The pointer is only compared with context, never followed.
    owl::TDocument *owner = nullptr;
    if (auto *contextual = dynamic_cast<ContextualWindow *>(&child))
      owner = contextual->GetContext();
    else
      owner = reinterpret_cast<owl::TDocument *>(::SendMessageW(handle, query, 0, 0));
    if (!owner || owner != context) return;
    if (auto *persistent = dynamic_cast<zeltest::PersistantWnd *>(&child)) f(child, *persistent);
  });
}

}  // namespace

void CloseMiniWindowsOfType(owl::TMDIClient &client, owl::TDocument *context, DWORD windowId) {
  // Handles are kept instead of window pointers, so that IsWindow can skip one that went away
  // while an earlier window was closing.
  std::vector<HWND> closing;
  ForEachPersistentWindow(client, context,
                          [&](owl::TWindow &child, zeltest::PersistantWnd &persistent) {
                            if (DWORD(persistent.GetWindowId()) == windowId)
                              closing.push_back(child.GetHandle());
                          });
  // Closed after the walk: a closing window leaves the client's list.
  for (HWND w : closing)
    if (::IsWindow(w)) ::SendMessageW(w, WM_SYSCOMMAND, SC_CLOSE, 0);
}

bool TileMiniWindows::Collect(std::array<std::vector<Mini>, MiniTiling::kGroups> &groups,
                              std::vector<owl::TWindow *> &found) {
  ForEachPersistentWindow(
      m_client, m_context, [&](owl::TWindow &child, zeltest::PersistantWnd &persistent) {
        // Every persistent window of the document is noted, arranged or not, so that Run does not
        // push it down with the ordinary children.
        found.push_back(&child);
        const int group = MiniTiling::GroupOfKind(DWORD(persistent.GetWindowId()));
        if (group < 0) return;
        RECT rect{};
        ::GetWindowRect(child.GetHandle(), &rect);
        groups[size_t(group)].push_back({&child, rect});
      });
  return !found.empty();
}

void TileMiniWindows::Run() {
  // Cleared first, so that an early return leaves no rectangles of the last run.
  m_placed = {};
  if (!m_client.GetHandle()) return;
  m_client.ArrangeIcons();
  std::array<std::vector<Mini>, MiniTiling::kGroups> groups;
  std::vector<owl::TWindow *> found;
  if (!Collect(groups, found)) return;

  const int dpi = m_dpiY > 0 ? m_dpiY : ScreenDpiY();
  const bool newer = NewerSystem();
  MiniTiling::Groups sizes;
  for (size_t g = 0; g < MiniTiling::kGroups; ++g)
    for (const Mini &m : groups[g]) {
      (void)m;
      sizes[g].push_back(MiniTiling::StandardSize(g, dpi, newer));
    }
  RECT bounds{};
  ::GetWindowRect(m_client.GetHandle(), &bounds);
  m_placed = MiniTiling::LayOut(sizes, bounds, MiniTiling::StandardSize(0, dpi, newer).cy);

  std::vector<RECT> inClient;
  for (size_t g = 0; g < MiniTiling::kGroups; ++g)
    for (size_t i = 0; i < groups[g].size(); ++i) {
      MoveToScreenRect(groups[g][i].window->GetHandle(), m_placed[g][i]);
      RECT r = m_placed[g][i];
      ::MapWindowPoints(nullptr, m_client.GetHandle(), reinterpret_cast<POINT *>(&r), 2);
      inClient.push_back(r);
    }

  RECT client{};
  ::GetClientRect(m_client.GetHandle(), &client);
  const int band = MiniTiling::BandHeight(inClient, client.bottom);
  // With too little room the other children keep their places. Given a band of 130, a client 400
  // high leaves 265 and goes on; one 380 high leaves 245 and stops here.
  if (client.bottom - band - 5 <= MiniTiling::kMinChildHeight) return;
  m_client.ForEach([&](owl::TWindow &child) {
    const HWND handle = child.GetHandle();
    if (!handle || std::find(found.begin(), found.end(), &child) != found.end()) return;
    // This call also takes a maximized child back to its normal size, so it must come before the
    // rectangle is read from Attr.
    const WINDOWPLACEMENT placement = RestoredPlacement(handle);
    if (placement.showCmd == SW_SHOWMINIMIZED || !::IsWindowVisible(handle)) return;
    RECT rect{child.Attr.X, child.Attr.Y, child.Attr.X + child.Attr.W, child.Attr.Y + child.Attr.H};
    if (!MiniTiling::PushBelowBand(rect, band)) return;
    ::MoveWindow(handle, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
  });
}

}  // namespace Layout

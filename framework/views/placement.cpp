/*
 * Works out where a window that reports its own placement goes and in which state, from its flags
 * and stored values. The functions share no state: ApplyRect passes a rectangle through HeldRect,
 * then CentreOnNearestWorkArea if it lies on no monitor, while the state rules only map a command
 * to a show command or creation style.
 */
#include "framework/views/placement.h"

#include <algorithm>
#include <cstdio>

#include "platform/kernel/showcmd.h"
#include "platform/win/geometry.h"
#include "platform/win/window.h"

namespace VEKPlacement {

std::string WindowIdText(uint64_t packed) {
  // The packed value 0x0002000380010005 prints as 0x80010005, 2, 3.
  char text[80];
  const auto high = uint32_t(packed >> 32);
  std::snprintf(text, sizeof text, "WindowId: { VEKId: 0x%08X, %u, %u}", unsigned(uint32_t(packed)),
                unsigned(high >> 16), unsigned(high & 0xFFFF));
  return text;
}

std::optional<RECT> AnnouncedRect(HWND window, DWORD windowFlags, const WindowId &id) {
  if (!window || !id.IsValid() || ::IsZoomed(window) || ::IsIconic(window)) return std::nullopt;
  RECT rect{};
  ::GetWindowRect(window, &rect);
  if (windowFlags & ChildWindow)
    if (HWND parent = ::GetParent(window)) {
      // With the parent's client origin at screen (100, 50), a window at (130, 90) is announced at
      // (30, 40).
      POINT origin{0, 0};
      ::ClientToScreen(parent, &origin);
      ::OffsetRect(&rect, -origin.x, -origin.y);
    }
  return rect;
}

// A window with only Docked gives Float for kind 2 or 3, Apply for 1 and None for 0. One with only
// Floating gives Dock for 1, Float for 3, Apply for 2 and None for 0. With neither flag the
// rectangle applies whatever the kind.
PositionAction PositionExAction(DWORD windowFlags, DWORD kind) {
  const bool docked = (windowFlags & Docked) != 0, floating = (windowFlags & Floating) != 0;
  const bool wasDocked = (kind & 1) != 0, wasFloating = (kind & 2) != 0;
  if (docked && wasFloating) return PositionAction::Float;
  if (floating && wasDocked) return wasFloating ? PositionAction::Float : PositionAction::Dock;
  if (docked) return wasDocked ? PositionAction::Apply : PositionAction::None;
  if (!floating) return PositionAction::Apply;
  return wasFloating ? PositionAction::Apply : PositionAction::None;
}

RECT HeldRect(int64_t left, int64_t top, int64_t right, int64_t bottom) {
  static constexpr int64_t kLimit = int64_t(1) << 29;
  // Two held edges differ by at most 2^30, so a width or height computed from them fits a LONG.
  auto held = [](int64_t v) { return LONG(std::clamp(v, -kLimit, kLimit)); };
  return {held(left), held(top), held(right), held(bottom)};
}

RECT CentreOnNearestWorkArea(const RECT &rect) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!GetMonitorInfoW(MonitorFromRect(&rect, MONITOR_DEFAULTTONEAREST), &info)) return rect;
  const int64_t width = int64_t(rect.right) - rect.left;
  const int64_t height = int64_t(rect.bottom) - rect.top;
  const RECT &work = info.rcWork;
  const int64_t left = (int64_t(work.left) + work.right - width) / 2;
  const int64_t top = (int64_t(work.top) + work.bottom - height) / 2;
  return {LONG(left), LONG(top), LONG(left + width), LONG(top + height)};
}

bool ApplyRect(HWND window, RECT rect, DWORD windowFlags) {
  if (!window) return false;
  rect = HeldRect(rect.left, rect.top, rect.right, rect.bottom);
  RECT now{};
  ::GetWindowRect(window, &now);
  // Tested before the monitor lookup, so a window already at an off-screen rectangle is left
  // there.
  if (::EqualRect(&now, &rect)) return false;
  if (!MonitorFromRect(&rect, MONITOR_DEFAULTTONULL)) rect = CentreOnNearestWorkArea(rect);
  UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
  if (windowFlags & KeepSize) flags |= SWP_NOSIZE;
  ::SetWindowPos(window, nullptr, rect.left, rect.top, rect.right - rect.left,
                 rect.bottom - rect.top, flags);
  return true;
}

int ShowCommandOf(DWORD command, bool applicationVisible) {
  if (!applicationVisible) return SW_HIDE;
  // The system uses the low four bits of WM_SYSCOMMAND values itself, so 0xF032 must still match
  // SC_MAXIMIZE (0xF030).
  switch (command & 0xFFF0) {
    case SC_MINIMIZE:
      return SW_MINIMIZE;
    case SC_MAXIMIZE:
      return SW_SHOWMAXIMIZED;
    case SC_RESTORE:
      return SW_RESTORE;
    default:
      return SW_SHOW;
  }
}

DWORD CreationStyleFor(DWORD style, DWORD command, bool applicationVisible) {
  if (!applicationVisible) return style & ~WS_VISIBLE;
  if ((command & 0xFFF0) == SC_MAXIMIZE) return style | WS_MAXIMIZE;
  if ((command & 0xFFF0) == SC_MINIMIZE) return style | WS_MINIMIZE;
  return style;
}

}  // namespace VEKPlacement

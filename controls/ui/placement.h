// Placement of dialogs inside a monitor's work area, the cache of system colours the
// controls paint with, a one-pixel two-colour frame, and the clean-up of separators in
// menus built at run time. GUI thread only.
#pragma once

#include "platform/owl/gdi/color.h"
#include "platform/owl/gdi/dc.h"
#include "platform/owl/geometry.h"
#include "platform/owl/menus/menu.h"
#include "platform/owl/windows/window.h"

// How a dialog wants to be placed when it is set up. The dialog sets Window to itself, Mode
// 0, Point (0, 0) and Flags 0 in its constructor and passes the four fields to
// ZELControls::PositionWindow from SetupWindow.
struct WindowLocation {
  owl::TWindow *Window = nullptr;
  // 0 centre on the main window, 1 at the mouse cursor, 2 at Point; others leave it.
  int Mode = 0;
  owl::TPoint Point{0, 0};
  // 0: inside the work area of the monitor nearest the window; else the primary work area.
  int Flags = 0;
};

namespace ZELControls {

// Moves (never resizes) the window: centred on the application's main window (the primary
// work area without one), at the cursor, or at *point, then pulled into the work area by its
// bottom, right, top and left edges in that order.
void PositionWindow(owl::TWindow &window, int mode, const owl::TPoint *point, int flags);
// A WindowLocation dialog places itself in its set-up (mode 0 here); any other window is
// centred at once.
void PlaceWindowDefault(owl::TWindow &window);

}  // namespace ZELControls

namespace ZEL {

// Indexes of the colour table, in its order.
enum SysColorIndex {
  SysBtnText = 0,
  SysBtnShadow = 1,
  SysBtnFace = 2,
  SysBtnHighlight = 3,
  SysWhite = 4,
  SysWindow = 5,
  SysColorCount = 6,
};

// The cached colours as named values; both these and the table are rewritten together.
struct SysColors {
  owl::TColor BtnText, BtnShadow, BtnFace, BtnHighlight, White, Window;
};
const SysColors &CachedSysColors();
const owl::TColor *SysColorTable();

// Re-reads the five system colours and white into both copies.
void RefreshSysColors();
// A one-pixel frame: top row and left column in topLeft, right column and bottom row (and
// so the top-right and bottom-left corners) in bottomRight. The background colour is kept.
void DrawFrame3D(owl::TDC &dc, const owl::TRect &rect, const owl::TColor &topLeft,
                 const owl::TColor &bottomRight);
// Fills the rectangle with entry index of the colour table; the background colour is kept.
// An index outside the table fills nothing.
void FillSysColorRect(owl::TDC &dc, const owl::TRect &rect, int index);
// No separator at the start or end of the menu or any sub-menu, and none twice in a row.
void RemoveRedundantSeparators(owl::TMenu &menu);
void RemoveRedundantSeparators(HMENU menu);

}  // namespace ZEL

namespace ZELControls {

// The framework application's main window, or null without an application or main window.
HWND ApplicationMainWindow();

}  // namespace ZELControls

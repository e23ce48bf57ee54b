// The shell dialog font ("MS Shell Dlg 2") made for one device context.
#pragma once

#include <string>

#include "platform/gdi/gdi.h"

namespace owl {
class TWindow;
}

namespace ZEL {

// The default point size of dialog text: 12 when the user-interface language is Chinese or
// Japanese, else 10.
int DefaultShellDlgFontSize();

// A new font of the shell dialog face at points (0: the default size) on dc (the screen when
// null), its height by MetricFontHeight's rule, rotated by escapement tenths of a degree. The
// caller owns it.
HFONT CreateShellDlgFontForDC(HDC dc, int points, int escapement);

// points on dc (the screen when null) in its logical units: MulDiv(points, LOGPIXELSY, 72),
// then MulDiv by the window extent's width over the viewport extent's width.
int PointsToLogicalHeight(HDC dc, int points);

// A new "MS Shell Dlg 2" font of points (0: the default size) on dc (the screen when null):
// weight 700 when bold, output precision OUT_DEFAULT_PRECIS on a raster display, else
// OUT_TT_ONLY_PRECIS. The caller owns it.
HFONT CreateShellDlgFont(HDC dc, int points, bool bold, bool italic, bool underline);

// The system's message font at height -12, made once per process and shared: the handle
// lives until the process ends and is never to be deleted by callers.
HFONT CreateMessageFont();

// text cut to fit maxWidth in dc's font: called when text is wider than maxWidth; keeps one
// character fewer than fit beside "..." and appends "...".
std::u16string FitTextWithEllipsis(HDC dc, const std::u16string &text, int maxWidth);

// Enables or disables every child of window that has a handle and the WS_POPUP style.
void EnablePopupChildren(owl::TWindow *window, bool enable);

}  // namespace ZEL

// The shell dialog font ("MS Shell Dlg 2") made for one device context.
#pragma once

#include "platform/gdi/gdi.h"

namespace ZEL {

// The default point size of dialog text: 12 when the user-interface language is Chinese or
// Japanese, else 10.
int DefaultShellDlgFontSize();

// A new font of the shell dialog face at points (0: the default size) on dc (the screen when
// null), its height by MetricFontHeight's rule, rotated by escapement tenths of a degree. The
// caller owns it.
HFONT CreateShellDlgFontForDC(HDC dc, int points, int escapement);

}  // namespace ZEL

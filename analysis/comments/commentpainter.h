// How comments draw themselves: number boxes with stems and upward texts for ordinary
// comments, circular marks with dotted stems for event markers, their hit tests, popups and
// the attention animation. InstallCommentPainter puts it behind the comment objects.
//
// Threads: GUI thread only. The font map, the stem bitmap and the half box width are
// process-wide and unguarded; fonts are made once per (size, dpi) and kept for the process.
#pragma once

#include "data/comments/comment.h"
#include "data/comments/commentdraw.h"
#include "platform/gdi/gdi.h"
#include "utility/text/zelstring.h"

namespace TrevoComment {

// The fonts of one size and resolution.
struct DPI_FONT {
  int fontSize = 0;
  int dpi = 0;
  HFONT vertical = nullptr;    // escapement 900: text running upward
  HFONT horizontal = nullptr;
  int verticalHeight = 0;
  int horizontalHeight = 0;
};

// The fonts for dpi, made on dc at first use: 12 pt for a Chinese or Japanese user interface,
// else 10 pt.
const DPI_FONT &GetDPIFonts(HDC dc, int dpi);

// The size of a number box for text on target at the reference's resolution: the text (or
// "999" when shorter than 3 characters) plus 6 pixels of width. Sets the half box width.
SIZE MeasureNumberLabel(HDC target, HDC reference, const ZEL::String &text);
// (width + 1) / 2 of the box measured last.
int HalfBoxWidth();

// The label rectangle of an ordinary comment for request: centred on x, standing on
// request.bottom - 1.
RECT GetLabelRect(ZELTrevoComment &comment, HDC dc, HDC reference,
                  const CommentDrawRequest &request);

// The pause of the animation between its steps (::Sleep by default); answers the one before.
using AnimationSleep = void (*)(DWORD milliseconds);
AnimationSleep SetAnimationSleep(AnimationSleep sleep);

// The painter behind every comment object; installed once, for the process.
CommentPainter &Painter();
void InstallCommentPainter();

}  // namespace TrevoComment

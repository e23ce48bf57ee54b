// The zoom view copied to the clipboard as a picture: the page the printout hook draws,
// recorded as an enhanced metafile of the pane area's size in 0.01 mm, laid out for the
// hook's printer, and put on the clipboard both as CF_ENHMETAFILE and, converted, as a
// Windows metafile in CF_METAFILEPICT (MM_ANISOTROPIC, the extents of the frame).
//
// Threads: GUI thread only.
#pragma once

#include "views/printout/printhook.h"

namespace ZoomView {

// The picture's frame in 0.01 mm for an area of width x height pixels of the screen.
RECT PictureFrame(HDC screen, int width, int height);
// The rectangle, in the reference device's pixels, that a frame in 0.01 mm covers.
RECT PictureRect(HDC reference, const RECT &frame);

// True when the picture was put on the clipboard. When the clipboard cannot be opened, a
// message box says so and the clipboard is left as it was.
bool CopyPicture(HWND window, SIZE area, const TrevoLib::ViewPrintout &printout,
                 TrevoLib::PrintoutHook &hook);

}  // namespace ZoomView

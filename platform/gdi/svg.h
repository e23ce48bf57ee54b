// SVG documents rendered at a pixel size through Qt Svg into 32-bit premultiplied pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gdi/gdidefs.h"

namespace Gdiplus {
class Bitmap;
}

namespace qv::gdi {

// A logical size at a DPI: lround(size * dpi / 96), at least 1.
int SvgPixelSize(double logical, int dpi);
// Renders SVG bytes at w x h into premultiplied ARGB (top-down); false when unreadable. The
// w x h pixels are the viewport: the root's width, height, viewBox and preserveAspectRatio
// decide how the drawing fills it, as in a browser; nothing stretches it further.
bool RenderSvg(const void *data, size_t size, int w, int h, std::vector<uint32_t> &px);
// The same into a new 32-bit top-down DIB section; nullptr when unreadable.
HBITMAP RenderSvgToDib(const void *data, size_t size, int w, int h);
// The resource of type "SVG" named `name` rendered into a new GDI+ bitmap in
// PixelFormat32bppPARGB (owned by the caller); nullptr when missing or unreadable.
Gdiplus::Bitmap *RenderSvgResource(HINSTANCE module, LPCWSTR name, int w, int h);

}  // namespace qv::gdi

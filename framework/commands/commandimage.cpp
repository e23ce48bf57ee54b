/*
 * Loads command images from a module's resources as GDI+ bitmaps that the caller owns. Plain
 * command images try a PNG resource and then a classic bitmap resource; toolbar images try an SVG
 * rendered at the wanted size and then the PNG. A null result means that no usable image was
 * found.
 */
#include <memory>

#include "framework/commands/commandimpl.h"
#include "platform/gdi/gdiplus.h"
#include "platform/gdi/svg.h"
#include "platform/resources/resources.h"
#include "utility/guards.h"

namespace {

// The "PNG" resource of the id copied into a new bitmap of its own size; null when it is
// missing, unreadable or cannot be copied.
Gdiplus::Bitmap *CopyOfPngResource(HMODULE module, DWORD id) {
  std::span<const BYTE> bytes = qv::res::ResourceBytes(module, u"PNG", MAKEINTRESOURCEW(id));
  if (bytes.empty()) return nullptr;
  std::unique_ptr<Gdiplus::Bitmap> png(Gdiplus::Bitmap::FromMemory(bytes.data(), bytes.size()));
  if (!png || png->GetLastStatus() != Gdiplus::Ok) return nullptr;
  // Drawing into a fresh bitmap gives the caller an image that no longer depends on the resource
  // bytes or on the decoder behind png.
  auto copy = std::make_unique<Gdiplus::Bitmap>(INT(png->GetWidth()), INT(png->GetHeight()));
  if (copy->GetLastStatus() != Gdiplus::Ok) return nullptr;
  Gdiplus::Graphics graphics(copy.get());
  if (graphics.DrawImage(png.get(), 0, 0) != Gdiplus::Ok) return nullptr;
  return copy.release();
}

}  // namespace

Gdiplus::Bitmap *LoadCommandBitmap(DWORD imageId, HMODULE module) {
  // Ids above 16 bits would be resource-name pointers: no image.
  if (imageId > 0xFFFF) return nullptr;
  GdiplusStarter::Instance();
  if (Gdiplus::Bitmap *png = CopyOfPngResource(module, imageId)) return png;
  Gdiplus::GpBitmap *bitmap = nullptr;
  if (FindResourceW(module, MAKEINTRESOURCEW(imageId), RT_BITMAP))
    Gdiplus::GdipCreateBitmapFromResource(module, MAKEINTRESOURCEW(imageId), &bitmap);
  // GDI+ can hand back an object whose status is an error, so that one is deleted and reported as
  // null.
  if (bitmap && bitmap->GetLastStatus() != Gdiplus::Ok) {
    delete bitmap;
    bitmap = nullptr;
  }
  return bitmap;
}

Gdiplus::Bitmap *LoadToolbarBitmap(DWORD imageId, HMODULE module, int width, int height) {
  if (imageId == 0 || imageId > 0xFFFF || width < 1 || height < 1) return nullptr;
  GdiplusStarter::Instance();
  // Only the SVG follows width and height. The PNG fallback keeps its own size, so callers must be
  // ready for other dimensions.
  if (Gdiplus::Bitmap *svg =
          qv::gdi::RenderSvgResource(module, MAKEINTRESOURCEW(imageId), width, height))
    return svg;
  return CopyOfPngResource(module, imageId);
}

Gdiplus::Bitmap *CommandImpl::GetToolbarImage(DWORD kind, int width, int height) {
  // The second image sits at the next resource id: with m_imageId 200 it is loaded from 201.
  DWORD id = m_imageId + (kind == kCommandSecondImage ? 1 : 0);
  return LoadToolbarBitmap(id, m_module, width, height);
}

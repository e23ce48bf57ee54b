// Image resources held as GDI+ bitmaps: raster resources (PNG or any type GDI+ decodes, and
// bitmap resources) and SVG resources rendered at an exact pixel size. Loaders answer false
// or null and leave no bitmap behind on any failure (missing or empty resource, no memory,
// undecodable bytes). Callers start GDI+ once per process (GdiplusStarter) first. GUI thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/com/unknwn.h"
#include "platform/gdi/gdiplus.h"
#include "platform/owl/geometry.h"
#include "platform/owl/resid.h"

// One owned bitmap (may be null).
class TGdiPlusBitmap {
 public:
  TGdiPlusBitmap() = default;
  explicit TGdiPlusBitmap(Gdiplus::Bitmap *bitmap) : Bitmap(bitmap) {}
  virtual ~TGdiPlusBitmap();
  TGdiPlusBitmap(const TGdiPlusBitmap &) = delete;
  TGdiPlusBitmap &operator=(const TGdiPlusBitmap &) = delete;

  Gdiplus::Bitmap *GetBitmap() const { return Bitmap; }
  // Takes the bitmap out of the holder; the caller owns it.
  Gdiplus::Bitmap *Detach();

  // Decodes the resource of the type into a bitmap that reads from a copy of the resource
  // bytes in a movable global block; the block stays with the holder while the bitmap lives
  // and is freed when a new image is loaded or the holder goes.
  bool LoadFromResource(owl::TResId id, owl::TResId type, HINSTANCE module);
  // The same from bytes already in memory.
  bool LoadFromMemory(const void *data, size_t size);

 protected:
  void Clear();
  Gdiplus::Bitmap *Bitmap = nullptr;
  HGLOBAL Memory = nullptr;
};

// A raster resource loaded at construction.
class TGdiPlusBitmapResource : public TGdiPlusBitmap {
 public:
  TGdiPlusBitmapResource() = default;
  TGdiPlusBitmapResource(owl::TResId id, owl::TResId type, HINSTANCE module) {
    LoadFromResource(id, type, module);
  }
};

// An SVG resource rendered at an exact pixel size into a 32-bit premultiplied ARGB bitmap,
// a copy independent of the resource.
class TGdiPlusBitmapSVGResource : public TGdiPlusBitmap {
 public:
  bool Load(owl::TResId id, const owl::TSize &pixels, owl::TResId type, HINSTANCE module);
  // The same from SVG bytes.
  bool LoadFromMemory(const void *data, size_t size, const owl::TSize &pixels);
};

// The dialog buttons' short form: the "SVG" resource at the logical size times the window's
// monitor DPI / 96, each side truncated. Null when missing or unreadable; the caller owns it.
Gdiplus::Bitmap *LoadSvgBitmap(HWND window, HINSTANCE module, owl::TResId id,
                               const owl::TSize &size);

// The SVG renderer behind the loaders: a device context made once per process, and the
// rendering of a document into a premultiplied BGRA bitmap of an exact size (the document's
// viewBox and preserveAspectRatio decide how it fills that viewport).
struct SvgDeviceContext;
struct SvgBitmapProperties {
  // 32-bit B8G8R8A8 with premultiplied alpha at 96 DPI is the only format offered.
  float dpiX = 96, dpiY = 96;
};
struct SvgRenderedBitmap {
  uint32_t width = 0, height = 0, pitch = 0;  // pitch in bytes
  std::vector<uint32_t> pixels;
};
HRESULT CreateSvgDeviceContext(SvgDeviceContext **context);
HRESULT RenderSvgDocument(SvgDeviceContext *context, IStream *svg, uint32_t width, uint32_t height,
                          const SvgBitmapProperties &properties, SvgRenderedBitmap *out);

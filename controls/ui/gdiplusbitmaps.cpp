/*
 * Turns image bytes or module resources into GDI+ bitmaps held by one owner object. The raster
 * path copies the bytes into a global block, decodes them through a stream and keeps the block,
 * because GDI+ may read from it after the load. The SVG path renders at the requested size and
 * copies the rows into a bitmap that needs no source afterwards. Resource loaders find and lock
 * the data, then pass it to the matching LoadFromMemory. Each load clears the holder first, so a
 * failure leaves it empty.
 */
#include "controls/ui/gdiplusbitmaps.h"

#include <cstring>

#include "controls/ui/monitordpi.h"
#include "platform/com/hglobal_stream.h"
#include "platform/gdi/svg.h"
#include "platform/kernel/memory.h"
#include "platform/resources/resources.h"

TGdiPlusBitmap::~TGdiPlusBitmap() { Clear(); }

// Only the pointer leaves. Memory stays behind, so a raster bitmap taken out still depends on the
// holder's block until the next load or the destructor; an SVG bitmap has no such block.
Gdiplus::Bitmap *TGdiPlusBitmap::Detach() {
  Gdiplus::Bitmap *b = Bitmap;
  Bitmap = nullptr;
  return b;
}

void TGdiPlusBitmap::Clear() {
  // The bitmap goes before the block, since it may still read from it.
  delete Bitmap;
  Bitmap = nullptr;
  if (Memory) {
    ::GlobalUnlock(Memory);
    ::GlobalFree(Memory);
    Memory = nullptr;
  }
}

bool TGdiPlusBitmap::LoadFromMemory(const void *data, size_t size) {
  Clear();
  if (!data || size == 0 || size > 0x7FFFFFFF) return false;
  HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, size);
  if (!block) return false;
  void *p = ::GlobalLock(block);
  if (!p) {
    ::GlobalFree(block);
    return false;
  }
  std::memcpy(p, data, size);
  IStream *stream = nullptr;
  // FALSE keeps the stream from freeing the block on its last release, so the block has one owner:
  // this function until the decode succeeds, then Memory.
  if (SUCCEEDED(::CreateStreamOnHGlobal(block, FALSE, &stream)) && stream) {
    Bitmap = Gdiplus::Bitmap::FromStream(stream);
    stream->Release();
  }
  // FromStream can return an object even for bytes it can't decode, so the status decides, not the
  // pointer alone.
  if (Bitmap && Bitmap->GetLastStatus() == Gdiplus::Ok) {
    Memory = block;
    return true;
  }
  delete Bitmap;
  Bitmap = nullptr;
  ::GlobalUnlock(block);
  ::GlobalFree(block);
  return false;
}

bool TGdiPlusBitmap::LoadFromResource(owl::TResId id, owl::TResId type, HINSTANCE module) {
  Clear();
  HRSRC r = ::FindResourceW(module, id, type);
  if (!r) return false;
  DWORD size = ::SizeofResource(module, r);
  if (size == 0) return false;
  const void *data = ::LockResource(::LoadResource(module, r));
  if (!data) return false;
  return LoadFromMemory(data, size);
}

struct SvgDeviceContext {};

namespace {

// Made at the first SVG load that succeeds in making it, kept to process end.
SvgDeviceContext *g_svgContext = nullptr;

}  // namespace

HRESULT CreateSvgDeviceContext(SvgDeviceContext **context) {
  if (!context) return E_POINTER;
  *context = new (std::nothrow) SvgDeviceContext;
  return *context ? S_OK : E_OUTOFMEMORY;
}

HRESULT RenderSvgDocument(SvgDeviceContext *context, IStream *svg, uint32_t width, uint32_t height,
                          const SvgBitmapProperties &, SvgRenderedBitmap *out) {
  if (!context || !svg || !out) return E_POINTER;
  if (width == 0 || height == 0 || width > 16384 || height > 16384) return E_INVALIDARG;
  std::vector<char> bytes;
  char chunk[4096];
  ULONG got = 0;
  // Reads until a call yields nothing: 10000 bytes arrive as 4096, 4096 and 1808, and the next
  // read of 0 ends the loop.
  while (SUCCEEDED(svg->Read(chunk, sizeof chunk, &got)) && got > 0) {
    if (bytes.size() + got > 0x7FFFFFFF) return E_OUTOFMEMORY;
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  // Built locally and moved out last, so a failed rendering leaves *out untouched.
  SvgRenderedBitmap r;
  if (!qv::gdi::RenderSvg(bytes.data(), bytes.size(), static_cast<int>(width),
                          static_cast<int>(height), r.pixels))
    return E_FAIL;
  r.width = width;
  r.height = height;
  r.pitch = width * 4;
  *out = std::move(r);
  return S_OK;
}

bool TGdiPlusBitmapSVGResource::LoadFromMemory(const void *data, size_t size,
                                               const owl::TSize &pixels) {
  Clear();
  if (pixels.cx <= 0 || pixels.cy <= 0 || !data || size == 0 || size > 0x7FFFFFFF) return false;
  IStream *stream = ::SHCreateMemStream(static_cast<const BYTE *>(data), static_cast<UINT>(size));
  if (!stream) return false;
  // A failed creation leaves the pointer null, so the next load tries again.
  if (!g_svgContext && FAILED(CreateSvgDeviceContext(&g_svgContext))) g_svgContext = nullptr;
  bool ok = false;
  SvgRenderedBitmap rendered;
  if (g_svgContext &&
      SUCCEEDED(RenderSvgDocument(g_svgContext, stream, static_cast<uint32_t>(pixels.cx),
                                  static_cast<uint32_t>(pixels.cy), {}, &rendered))) {
    auto *b = new Gdiplus::Bitmap(pixels.cx, pixels.cy, Gdiplus::PixelFormat32bppPARGB);
    Gdiplus::BitmapData locked{};
    Gdiplus::Rect all(0, 0, pixels.cx, pixels.cy);
    if (b->LockBits(&all, Gdiplus::ImageLockModeWrite, Gdiplus::PixelFormat32bppPARGB, &locked) ==
        Gdiplus::Ok) {
      // The two pitches may differ, so each row is addressed by its own pitch and only the shorter
      // length is copied.
      const size_t row = std::min<size_t>(rendered.pitch, static_cast<size_t>(locked.Stride));
      for (int y = 0; y < pixels.cy; ++y)
        std::memcpy(static_cast<char *>(locked.Scan0) + static_cast<size_t>(y) * locked.Stride,
                    reinterpret_cast<const char *>(rendered.pixels.data()) +
                        static_cast<size_t>(y) * rendered.pitch,
                    row);
      b->UnlockBits(&locked);
    }
    // GDI+ keeps the last failure in the object, so this one check covers a failed construction,
    // lock or unlock.
    if (b->GetLastStatus() == Gdiplus::Ok) {
      Bitmap = b;
      ok = true;
    } else {
      delete b;
    }
  }
  stream->Release();
  return ok;
}

bool TGdiPlusBitmapSVGResource::Load(owl::TResId id, const owl::TSize &pixels, owl::TResId type,
                                     HINSTANCE module) {
  Clear();
  if (pixels.cx <= 0 || pixels.cy <= 0) return false;
  HRSRC r = ::FindResourceW(module, id, type);
  if (!r) return false;
  DWORD size = ::SizeofResource(module, r);
  const void *data = size ? ::LockResource(::LoadResource(module, r)) : nullptr;
  if (!data) return false;
  return LoadFromMemory(data, size, pixels);
}

Gdiplus::Bitmap *LoadSvgBitmap(HWND window, HINSTANCE module, owl::TResId id,
                               const owl::TSize &size) {
  const ULONGLONG dpi = GetMonitorDpi(window);
  // At 120 DPI a logical side of 15 gives 120 * 15 / 96 = 18.75, so 18 pixels. A side that
  // truncates to 0 makes Load fail.
  const owl::TSize pixels(static_cast<int>(DpiX(dpi) * static_cast<double>(size.cx) / 96.0),
                          static_cast<int>(DpiY(dpi) * static_cast<double>(size.cy) / 96.0));
  TGdiPlusBitmapSVGResource holder;
  if (!holder.Load(id, pixels, u"SVG", module)) return nullptr;
  return holder.Detach();
}

// libFuzzer entry for the image loaders' bytes. The first byte picks the form: 0 raster bytes
// (PNG and the types GDI+ decodes), 1 SVG at a size the second byte picks, 2 the packed DIB
// of a bitmap resource. Every failure must be a false result or the framework's exception.
#include <cstdint>
#include <memory>

#include "controls/ui/gdiplusbitmaps.h"
#include "platform/owl/app/except.h"
#include "platform/owl/gdi/gdiobjec.h"
#include "utility/guards.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  GdiplusStarter::Instance();
  const uint8_t *body = data + 2;
  const size_t n = size - 2;
  switch (data[0] % 3) {
    case 0: {
      TGdiPlusBitmap b;
      if (b.LoadFromMemory(body, n) && !b.GetBitmap()) __builtin_trap();
      if (!b.LoadFromMemory(body, n) && b.GetBitmap()) __builtin_trap();
      break;
    }
    case 1: {
      const int side = data[1] % 70;  // 0 must fail at once
      TGdiPlusBitmapSVGResource b;
      const bool ok = b.LoadFromMemory(body, n, owl::TSize(side, side / 2 + 1));
      if (ok != (b.GetBitmap() != nullptr)) __builtin_trap();
      if (ok && (side == 0 || b.GetBitmap()->GetWidth() != static_cast<UINT>(side)))
        __builtin_trap();
      break;
    }
    default:
      try {
        owl::TDib dib(body, n);
        owl::TBitmap bitmap(dib);
        std::unique_ptr<Gdiplus::Bitmap> b(Gdiplus::Bitmap::FromHBITMAP(bitmap, nullptr));
      } catch (const owl::TXBase &) {
      }
      break;
  }
  return 0;
}

// libFuzzer entry for image file bytes (PNG, JPEG, GIF, ...): the layer's decoder, an icon
// made from them and GDI+'s Bitmap read from a stream, each then read back.
#include "platform/com/hglobal_stream.h"
#include "platform/com/objidl.h"
#include "platform/gdi/gdiplus.h"
#include "platform/gdi/image.h"
#include "platform/gdi/objects.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  if (qv::gdi::DecodeImage(data, size, px, w, h) && px.size() != static_cast<size_t>(w) * h)
    __builtin_trap();
  if (HICON icon = qv::gdi::IconFromImageBytes(data, size, true, 0, 0)) DestroyIcon(icon);

  IStream *s = SHCreateMemStream(data, static_cast<UINT>(size));
  if (!s) return 0;
  Gdiplus::Bitmap *b = Gdiplus::Bitmap::FromStream(s);
  s->Release();
  if (!b) return 0;
  if (b->GetLastStatus() == Gdiplus::Ok && b->GetWidth() > 0 && b->GetHeight() > 0) {
    Gdiplus::Color c;
    b->GetPixel(static_cast<INT>(b->GetWidth()) - 1, static_cast<INT>(b->GetHeight()) - 1, &c);
    Gdiplus::Rect r(0, 0, static_cast<INT>(b->GetWidth()), static_cast<INT>(b->GetHeight()));
    Gdiplus::BitmapData bd{};
    if (b->LockBits(&r, Gdiplus::ImageLockModeRead, Gdiplus::PixelFormat24bppRGB, &bd) ==
        Gdiplus::Ok)
      b->UnlockBits(&bd);
    HBITMAP hbm = nullptr;
    if (b->GetHBITMAP(Gdiplus::Color(255, 255, 255), &hbm) == Gdiplus::Ok) DeleteObject(hbm);
  }
  delete b;
  return 0;
}

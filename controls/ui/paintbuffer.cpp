#include "controls/ui/paintbuffer.h"

namespace ZELControls {

PaintBuffer::~PaintBuffer() { Free(); }

HDC PaintBuffer::Get(HDC like, int w, int h) {
  if (w <= 0 || h <= 0) return nullptr;
  if (Dc && W == w && H == h) return Dc;
  Free();
  HDC dc = ::CreateCompatibleDC(like);
  if (!dc) return nullptr;
  HBITMAP bitmap = Mono ? ::CreateBitmap(w, h, 1, 1, nullptr) : ::CreateCompatibleBitmap(like, w, h);
  if (!bitmap) {
    ::DeleteDC(dc);
    return nullptr;
  }
  Dc = dc;
  Bitmap = bitmap;
  Old = ::SelectObject(Dc, Bitmap);
  W = w;
  H = h;
  return Dc;
}

void PaintBuffer::Free() {
  if (!Dc) return;
  ::SelectObject(Dc, Old);
  ::DeleteObject(Bitmap);
  ::DeleteDC(Dc);
  Dc = nullptr;
  Bitmap = nullptr;
  Old = nullptr;
  W = H = 0;
}

}  // namespace ZELControls

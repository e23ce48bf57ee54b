/*
 * Keeps a memory DC with its bitmap selected, and rebuilds both only when the requested size
 * changes. The fields are filled after every creation step has succeeded, so a set Dc means a
 * complete buffer and a failed rebuild leaves an empty one.
 */
#include "controls/ui/paintbuffer.h"

#include <utility>

namespace ZELControls {

PaintBuffer::~PaintBuffer() { Free(); }

HDC PaintBuffer::Get(HDC like, int w, int h) {
  if (w <= 0 || h <= 0) return nullptr;
  // Only the size is compared; a different `like` still gets the existing DC.
  if (Dc && W == w && H == h) return Dc;
  Free();
  HDC dc = ::CreateCompatibleDC(like);
  if (!dc) return nullptr;
  HBITMAP bitmap = nullptr;
  void *bits = nullptr;
  switch (Form) {
    case Monochrome:
      bitmap = ::CreateBitmap(w, h, 1, 1, nullptr);
      break;
    case Compatible:
      // Made from `like`, because a new memory DC holds a monochrome bitmap and would yield
      // another.
      bitmap = ::CreateCompatibleBitmap(like, w, h);
      break;
    case Pixels: {
      BITMAPINFO info{};
      info.bmiHeader.biSize = sizeof info.bmiHeader;
      info.bmiHeader.biWidth = w;
      // A negative height makes the rows run top-down.
      info.bmiHeader.biHeight = -h;
      info.bmiHeader.biPlanes = 1;
      info.bmiHeader.biBitCount = 32;
      info.bmiHeader.biCompression = BI_RGB;
      bitmap = ::CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
      if (!bits && bitmap) {
        ::DeleteObject(bitmap);
        bitmap = nullptr;
      }
      break;
    }
  }
  if (!bitmap) {
    ::DeleteDC(dc);
    return nullptr;
  }
  Dc = dc;
  Bitmap = bitmap;
  BitsPtr = static_cast<uint32_t *>(bits);
  Old = ::SelectObject(Dc, Bitmap);
  W = w;
  H = h;
  return Dc;
}

// The old bitmap is selected back first, since a bitmap can't be deleted while a DC holds it.
void PaintBuffer::Free() {
  if (!Dc) return;
  ::SelectObject(Dc, Old);
  ::DeleteObject(Bitmap);
  ::DeleteDC(Dc);
  Dc = nullptr;
  Bitmap = nullptr;
  Old = nullptr;
  BitsPtr = nullptr;
  W = H = 0;
}

void PaintBuffer::Swap(PaintBuffer &other) {
  std::swap(Dc, other.Dc);
  std::swap(Bitmap, other.Bitmap);
  std::swap(Old, other.Old);
  std::swap(BitsPtr, other.BitsPtr);
  std::swap(W, other.W);
  std::swap(H, other.H);
  std::swap(Form, other.Form);
}

}  // namespace ZELControls

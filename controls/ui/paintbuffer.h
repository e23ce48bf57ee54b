// A window's paint bitmap kept from one paint to the next: a memory DC with a bitmap compatible
// with the painting DC (or a monochrome one), made again only when the size to paint changes.
// GUI thread.
#pragma once

#include "platform/gdi/gdi.h"

namespace ZELControls {

class PaintBuffer {
 public:
  PaintBuffer() = default;
  explicit PaintBuffer(bool monochrome) : Mono(monochrome) {}
  PaintBuffer(const PaintBuffer &) = delete;
  PaintBuffer &operator=(const PaintBuffer &) = delete;
  ~PaintBuffer();

  // The memory DC holding a bitmap of w by h compatible with `like` (monochrome: one bit per
  // pixel), or null when none could be made. Its contents are what the last paint left.
  HDC Get(HDC like, int w, int h);
  void Free();

 private:
  HDC Dc = nullptr;
  HBITMAP Bitmap = nullptr;
  HGDIOBJ Old = nullptr;
  int W = 0, H = 0;
  bool Mono = false;
};

}  // namespace ZELControls

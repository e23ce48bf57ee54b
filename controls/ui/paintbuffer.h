// A window's paint bitmap kept from one paint to the next: a memory DC with a bitmap compatible
// with the painting DC (or a monochrome one, or a 32-bit top-down DIB section whose pixels the
// caller reads), made again only when the size to paint changes. GUI thread.
#pragma once

#include <cstdint>

#include "platform/gdi/gdi.h"

namespace ZELControls {

class PaintBuffer {
 public:
  enum Kind { Compatible, Monochrome, Pixels };
  PaintBuffer() = default;
  explicit PaintBuffer(bool monochrome) : Form(monochrome ? Monochrome : Compatible) {}
  explicit PaintBuffer(Kind kind) : Form(kind) {}
  PaintBuffer(const PaintBuffer &) = delete;
  PaintBuffer &operator=(const PaintBuffer &) = delete;
  ~PaintBuffer();

  // The memory DC holding a bitmap of w by h compatible with `like` (monochrome: one bit per
  // pixel), or null when none could be made. Its contents are what the last paint left.
  HDC Get(HDC like, int w, int h);
  void Free();
  // The Pixels form's bitmap: w by h premultiplied ARGB words, rows top-down without padding;
  // null for the other forms and before Get.
  uint32_t *Bits() const { return BitsPtr; }
  // Exchanges the bitmaps (and DCs) of two buffers of the same form.
  void Swap(PaintBuffer &other);

 private:
  HDC Dc = nullptr;
  HBITMAP Bitmap = nullptr;
  HGDIOBJ Old = nullptr;
  uint32_t *BitsPtr = nullptr;
  int W = 0, H = 0;
  Kind Form = Compatible;
};

}  // namespace ZELControls

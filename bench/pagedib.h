// A page-sized 32-bit top-down DIB selected into a memory DC made like a raster printer of the
// given resolution: the page the printout benchmarks draw on.
#pragma once

#include <cstdint>

#include "platform/gdi/gdi.h"
#include "platform/gdi/recording.h"

namespace benchpage {

struct PageDib {
  PageDib(int width, int height, int dpi) {
    like = qv::gdi::CreateRecordingDC(width, height, dpi, dpi, DT_RASPRINTER);
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = width;
    bmi.bmiHeader.biHeight = -height;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    void *p = nullptr;
    dib = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &p, nullptr, 0);
    bits = static_cast<uint32_t *>(p);
    dc = CreateCompatibleDC(like);
    old = SelectObject(dc, dib);
  }
  ~PageDib() {
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(dib);
    DeleteDC(like);
  }
  PageDib(const PageDib &) = delete;
  PageDib &operator=(const PageDib &) = delete;

  HDC like = nullptr, dc = nullptr;
  HBITMAP dib = nullptr;
  HGDIOBJ old = nullptr;
  uint32_t *bits = nullptr;
};

}  // namespace benchpage

#include "platform/testing/gdi_canvas.h"

#include "platform/gdi/image.h"

namespace qv::testing {

GdiCanvas::GdiCanvas(int w, int h, COLORREF fill, HDC like) : w_(w), h_(h) {
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = w;
  bmi.bmiHeader.biHeight = -h;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 32;
  void *bits = nullptr;
  bm_ = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
  bits_ = static_cast<uint32_t *>(bits);
  dc_ = CreateCompatibleDC(like);
  old_ = SelectObject(dc_, bm_);
  Fill(fill);
}

GdiCanvas::~GdiCanvas() {
  SelectObject(dc_, old_);
  DeleteDC(dc_);
  DeleteObject(bm_);
}

COLORREF GdiCanvas::At(int x, int y) const {
  uint32_t p = bits_[y * w_ + x];
  return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

void GdiCanvas::Fill(COLORREF c) {
  uint32_t p = 0xFF000000u | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
  for (int i = 0; i < w_ * h_; ++i) bits_[i] = p;
}

std::string GdiCanvas::Map(COLORREF ink, COLORREF paper) const {
  std::string s;
  for (int y = 0; y < h_; ++y) {
    for (int x = 0; x < w_; ++x) {
      COLORREF c = At(x, y);
      s += c == ink ? '#' : c == paper ? '.' : '?';
    }
    s += '\n';
  }
  return s;
}

bool GdiCanvas::SavePng(const std::string &path) const {
  std::vector<uint8_t> png = qv::gdi::EncodePng(bits_, w_, h_, w_ * 4);
  return !png.empty() && qv::gdi::WriteFileBytes(path, png);
}

std::string Rows(std::initializer_list<const char *> rows) {
  std::string s;
  for (const char *r : rows) {
    s += r;
    s += '\n';
  }
  return s;
}

}  // namespace qv::testing

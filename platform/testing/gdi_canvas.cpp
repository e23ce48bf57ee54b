/*
 * Gives tests a memory bitmap whose pixels they can read directly, as colours, as a text map or as
 * a PNG. For reference checks, CompareCanvasWithReference passes SavePng to
 * ComparePngWithReference, which decodes the drawn and the stored image and counts the pixels
 * without a match.
 */
#include "platform/testing/gdi_canvas.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "platform/gdi/image.h"

namespace qv::testing {

GdiCanvas::GdiCanvas(int w, int h, COLORREF fill, HDC like) : w_(w), h_(h) {
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = w;
  // A negative height puts the top row first in memory, which lets At index with y * w_ + x.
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
  // GDI does not delete a bitmap that is still selected into a DC, so the old one goes back first.
  SelectObject(dc_, old_);
  DeleteDC(dc_);
  DeleteObject(bm_);
}

COLORREF GdiCanvas::At(int x, int y) const {
  uint32_t p = bits_[y * w_ + x];
  // The bitmap keeps red in bits 16 to 23, whereas COLORREF keeps it in the lowest byte. A pixel
  // 0xFFFF8000 becomes RGB(255, 128, 0), without its alpha.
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

std::string ComparePngWithReference(const std::function<bool(const std::string &)> &save,
                                    const std::string &referencePath,
                                    const std::string &actualName, int slack) {
  // Update mode returns before anything is compared, so such a run says nothing about the drawing.
  if (const char *u = std::getenv("QV_UPDATE_REFERENCES"); u && *u == '1') {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(referencePath).parent_path(), ec);
    return save(referencePath) ? "" : "cannot write " + referencePath;
  }
  const std::string actual =
      (std::filesystem::temp_directory_path() / (actualName + ".png")).string();
  if (!save(actual)) return "cannot save " + actual;
  std::vector<uint8_t> a, b;
  if (!qv::gdi::ReadFileBytes(referencePath, b)) return "no reference image " + referencePath;
  if (!qv::gdi::ReadFileBytes(actual, a)) return "cannot read " + actual;
  std::vector<uint32_t> pa, pb;
  int wa = 0, ha = 0, wb = 0, hb = 0;
  if (!qv::gdi::DecodeImage(a.data(), a.size(), pa, wa, ha) ||
      !qv::gdi::DecodeImage(b.data(), b.size(), pb, wb, hb))
    return "undecodable image";
  if (wa != wb || ha != hb)
    return "size " + std::to_string(wa) + "x" + std::to_string(ha) + " against " +
           std::to_string(wb) + "x" + std::to_string(hb) + "; see " + actual;
  // Shifts 0, 8 and 16 cover the three colour channels; alpha is ignored. A difference of 24
  // passes and 25 does not.
  auto close = [](uint32_t p, uint32_t q) {
    for (int s = 0; s < 24; s += 8)
      if (std::abs(int((p >> s) & 0xFF) - int((q >> s) & 0xFF)) > 24) return false;
    return true;
  };
  // Searches a square around the same place, clipped to the image: with slack 1, the corner (0, 0)
  // has 4 candidates. Using wa for both images relies on the size check above.
  auto matched = [&](const std::vector<uint32_t> &from, const std::vector<uint32_t> &in, int x,
                     int y) {
    const uint32_t p = from[size_t(y) * size_t(wa) + size_t(x)];
    for (int v = std::max(0, y - slack); v <= std::min(ha - 1, y + slack); ++v)
      for (int u = std::max(0, x - slack); u <= std::min(wa - 1, x + slack); ++u)
        if (close(p, in[size_t(v) * size_t(wa) + size_t(u)])) return true;
    return false;
  };
  size_t off = 0;
  // Both directions are needed: with slack, a thin line missing from the drawing goes unnoticed
  // when only drawn pixels look for a partner. A place that fails both ways counts once.
  for (int y = 0; y < ha; ++y)
    for (int x = 0; x < wa; ++x) off += !matched(pa, pb, x, y) || !matched(pb, pa, x, y);
  // Integer division: a 100 x 100 image may have 20 pixels off, and one with fewer than 500 pixels
  // none.
  if (off > pa.size() / 500) return std::to_string(off) + " pixels differ; see " + actual;
  return "";
}

std::string CompareCanvasWithReference(const GdiCanvas &canvas, const std::string &referencePath,
                                       const std::string &actualName, int slack) {
  return ComparePngWithReference([&](const std::string &path) { return canvas.SavePng(path); },
                                 referencePath, actualName, slack);
}

}  // namespace qv::testing

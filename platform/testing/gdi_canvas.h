// Drawing assertions for tests: a memory DC over a 32-bit top-down DIB section, pixel maps,
// and PNG files of what was drawn.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"

namespace qv::testing {

class GdiCanvas {
 public:
  // like: a DC whose resolution and technology the canvas reports (null: a 96-dpi display).
  GdiCanvas(int w, int h, COLORREF fill = RGB(255, 255, 255), HDC like = nullptr);
  ~GdiCanvas();
  GdiCanvas(const GdiCanvas &) = delete;
  GdiCanvas &operator=(const GdiCanvas &) = delete;

  HDC dc() const { return dc_; }
  HBITMAP bitmap() const { return bm_; }
  int width() const { return w_; }
  int height() const { return h_; }
  uint32_t *bits() const { return bits_; }
  COLORREF At(int x, int y) const;
  void Fill(COLORREF c);
  // One character a pixel, rows separated by '\n': '#' for `ink`, '.' for `paper`, '?' else.
  std::string Map(COLORREF ink = RGB(0, 0, 0), COLORREF paper = RGB(255, 255, 255)) const;
  bool SavePng(const std::string &path) const;

 private:
  int w_, h_;
  HDC dc_ = nullptr;
  HBITMAP bm_ = nullptr;
  HGDIOBJ old_ = nullptr;
  uint32_t *bits_ = nullptr;
};

// Joins rows into the form Map() answers.
std::string Rows(std::initializer_list<const char *> rows);

}  // namespace qv::testing

// Drawing assertions for tests: a memory DC over a 32-bit top-down DIB section, pixel maps,
// and PNG files of what was drawn.
#pragma once

#include <cstdint>
#include <functional>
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

// Compares the PNG that save(path) writes with the reference PNG at referencePath: an empty text
// when every pixel of either image has one within `slack` pixels of its place in the other whose
// channels lie at most 24 apart (text edges differ by a shade between font renderer versions;
// shapes may not), 1 pixel in 500 allowed off; else what differs. The image is kept as
// <temp>/<actualName>.png for a look. With QV_UPDATE_REFERENCES=1 it becomes the reference.
std::string ComparePngWithReference(const std::function<bool(const std::string &)> &save,
                                    const std::string &referencePath,
                                    const std::string &actualName, int slack = 0);
std::string CompareCanvasWithReference(const GdiCanvas &canvas, const std::string &referencePath,
                                       const std::string &actualName, int slack = 0);

// Joins rows into the form Map() answers.
std::string Rows(std::initializer_list<const char *> rows);

}  // namespace qv::testing

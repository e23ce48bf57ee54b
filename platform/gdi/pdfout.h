// A PDF file of image pages, written as the pages come: each page is one raster placed on
// its paper, kept lossless (one bit a pixel, run-length coded, when it holds black and white
// only; else 8-bit RGB, deflated). Memory stays that of one page whatever the page count.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace qv::gdi {

class PdfOut {
 public:
  PdfOut() = default;
  ~PdfOut();
  PdfOut(const PdfOut &) = delete;
  PdfOut &operator=(const PdfOut &) = delete;

  // Creates the file; false when it cannot be written.
  bool Begin(const std::string &path, const std::u16string &title);
  // One page of paper w x h points with the raster (0x00RRGGBB pixels, top row first) placed
  // at x, y points from the top left at dpi.
  bool Page(double paperW, double paperH, const uint32_t *pixels, int w, int h, double x, double y,
            int dpi);
  // Writes the page tree and the cross-reference table and closes the file; false when any
  // write failed.
  bool End();
  // Closes the file without finishing it.
  void Abandon();

 private:
  int NewObject();
  void Put(const std::string &s);
  void PutBytes(const void *data, size_t n);

  FILE *File = nullptr;
  bool Failed = false;
  long Written = 0;
  std::vector<long> Offsets;  // of objects 1, 2, ...
  std::vector<int> PageObjects;
  std::u16string Title;
  std::vector<unsigned char> Packed, Coded;  // one page's samples and their coding, reused
};

}  // namespace qv::gdi

// Picture files of the tests: the bytes of a 24-bit bitmap file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/base/wintypes.h"

namespace trevotest {

// A bitmap file of w x h 24-bit pixels, each the colour given for its (x, y) from the top
// left; without one, every byte of the pixels is 0x40.
inline std::string BitmapFile(int w, int h,
                              const std::function<COLORREF(int x, int y)> &colour = {}) {
  const int stride = ((w * 3 + 3) / 4) * 4;
  std::string b = "BM";
  auto put = [&](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(char(v >> (8 * i)));
  };
  put(uint32_t(54 + stride * h), 4);
  put(0, 4);
  put(54, 4);
  put(40, 4);
  put(uint32_t(w), 4);
  put(uint32_t(h), 4);
  put(1, 2);
  put(24, 2);
  put(0, 4);
  put(uint32_t(stride * h), 4);
  for (int i = 0; i < 4; ++i) put(0, 4);
  if (!colour) {
    b.append(size_t(stride * h), char(0x40));
    return b;
  }
  for (int row = h - 1; row >= 0; --row) {  // bottom-up
    for (int x = 0; x < w; ++x) {
      const COLORREF c = colour(x, row);
      b.push_back(char((c >> 16) & 0xFF));  // blue
      b.push_back(char((c >> 8) & 0xFF));   // green
      b.push_back(char(c & 0xFF));          // red
    }
    b.append(size_t(stride - 3 * w), '\0');
  }
  return b;
}

}  // namespace trevotest

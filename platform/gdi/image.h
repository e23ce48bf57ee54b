// Image files: PNG through Qt's codecs, BMP and ICO parsed from bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/gdidefs.h"

namespace qv::gdi {

// 32-bit premultiplied ARGB pixels to a PNG file image; empty on failure.
std::vector<uint8_t> EncodePng(const uint32_t *px, int w, int h, int strideBytes);
// Any image Qt reads (PNG, BMP, JPEG, ...) to premultiplied ARGB; false when unreadable.
bool DecodeImage(const uint8_t *data, size_t n, std::vector<uint32_t> &px, int &w, int &h);
// Writes bytes to a temporary file beside `path`, then renames it over `path`.
bool WriteFileBytes(const std::string &path, const std::vector<uint8_t> &bytes);
bool ReadFileBytes(const std::string &path, std::vector<uint8_t> &bytes);

// A BMP file image (BITMAPFILEHEADER + DIB) to a DIB section; nullptr when damaged.
HBITMAP LoadBmpBytes(const uint8_t *data, size_t n);
// The image of an ICO file (or an icon resource's DIB) nearest the size; nullptr when damaged.
// cx, cy 0: the first image's size.
HICON LoadIcoBytes(const uint8_t *data, size_t n, int cx, int cy);
// One icon image (packed DIB with double-height XOR/AND masks, or PNG).
HICON IconFromImageBytes(const uint8_t *data, size_t n, bool isIcon, int hotX, int hotY);

}  // namespace qv::gdi

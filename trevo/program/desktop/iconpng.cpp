// Renders the program's SVG images for the build:
//   iconpng <in.svg> <size> <out.png>            a square PNG of the icon theme
//   iconpng --ico <in.svg> <out.ico> <size>...   an icon file with one 32-bit image per size
//   iconpng --bmp <in.svg> <w> <h> <out.bmp>     an opaque 24-bit bitmap file
//   iconpng --png <in.svg> <w> <h> <out.png>     a PNG of any size up to 2048 x 2048
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/image.h"
#include "platform/gdi/svg.h"

namespace {

// Writes the low byte first whatever the host's byte order, as icon and bitmap files need: 0x1234
// becomes 34 12.
void Put16(std::vector<uint8_t> &b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t> &b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// A BITMAPINFOHEADER of w x h pixels at the depth, with the image size.
void PutInfoHeader(std::vector<uint8_t> &b, int w, int h, int bits, uint32_t imageSize) {
  Put32(b, 40);
  Put32(b, uint32_t(w));
  // A positive height means that rows are stored bottom-up, which is why the callers write their
  // last row first.
  Put32(b, uint32_t(h));
  Put16(b, 1);
  Put16(b, uint32_t(bits));
  Put32(b, 0);  // BI_RGB
  Put32(b, imageSize);
  // The resolution in pixels per metre: 72 to the inch is 72 / 0.0254, about 2835.
  Put32(b, 2835);
  Put32(b, 2835);
  Put32(b, 0);
  Put32(b, 0);
}

// Premultiplied ARGB back to straight alpha.
uint32_t Unpremultiply(uint32_t p) {
  const uint32_t a = p >> 24;
  // Alpha 0 would divide by zero, and at 255 both forms are equal. Otherwise half of alpha is
  // added to round: colour 64 at alpha 128 gives (16320 + 64) / 128 = 128.
  if (a == 0 || a == 255) return p;
  auto c = [&](int shift) { return ((((p >> shift) & 0xFF) * 255 + a / 2) / a) & 0xFF; };
  return (a << 24) | (c(16) << 16) | (c(8) << 8) | c(0);
}

bool Render(const char *path, int w, int h, std::vector<uint32_t> &px) {
  std::vector<uint8_t> svg;
  if (!qv::gdi::ReadFileBytes(path, svg)) {
    std::fprintf(stderr, "iconpng: cannot read %s\n", path);
    return false;
  }
  if (!qv::gdi::RenderSvg(svg.data(), svg.size(), w, h, px)) {
    std::fprintf(stderr, "iconpng: %s is no SVG image\n", path);
    return false;
  }
  return true;
}

bool SizeArg(const char *text, int &size, int most = 1024) {
  // atoi gives 0 for text that is no number, which the range test rejects; trailing text is
  // ignored, so "64x" counts as 64.
  size = std::atoi(text);
  if (size >= 1 && size <= most) return true;
  std::fprintf(stderr, "iconpng: size %s is not 1 to %d\n", text, most);
  return false;
}

bool Write(const char *path, const std::vector<uint8_t> &bytes) {
  // An empty buffer counts as a failure, and no write is tried.
  if (!bytes.empty() && qv::gdi::WriteFileBytes(path, bytes)) return true;
  std::fprintf(stderr, "iconpng: cannot write %s\n", path);
  return false;
}

int Ico(int argc, char **argv) {
  // Each image: the header with the doubled height, bottom-up BGRA rows, then the AND mask.
  std::vector<std::vector<uint8_t>> images;
  std::vector<int> sizes;
  for (int i = 4; i < argc; ++i) {
    int size = 0;
    // Exit code 2 stands for bad arguments, 1 for an image that cannot be read, rendered or
    // written.
    if (!SizeArg(argv[i], size) || size > 256) return 2;
    std::vector<uint32_t> px;
    if (!Render(argv[2], size, size, px)) return 1;
    // The mask has one bit per pixel and its rows are padded to 32 bits: size 16 takes 4 bytes a
    // row, size 48 takes 8.
    const int maskStride = ((size + 31) / 32) * 4;
    std::vector<uint8_t> image;
    PutInfoHeader(image, size, size * 2, 32, uint32_t(size * size * 4 + maskStride * size));
    for (int y = size - 1; y >= 0; --y)
      for (int x = 0; x < size; ++x) Put32(image, Unpremultiply(px[size_t(y) * size + x]));
    for (int y = size - 1; y >= 0; --y) {
      std::vector<uint8_t> row(size_t(maskStride), 0);
      // A set bit marks a fully transparent pixel; partly transparent ones rely on their alpha.
      // The leftmost pixel is the highest bit, so x = 10 sets 0x20 in byte 1.
      for (int x = 0; x < size; ++x)
        if ((px[size_t(y) * size + x] >> 24) == 0) row[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
      image.insert(image.end(), row.begin(), row.end());
    }
    images.push_back(std::move(image));
    sizes.push_back(size);
  }
  if (images.empty()) return 2;
  std::vector<uint8_t> file;
  Put16(file, 0);
  Put16(file, 1);
  Put16(file, uint32_t(images.size()));
  // The images follow a 6-byte header and 16 bytes per directory entry, so with three images the
  // first starts at 54. The offsets hold only if the images are appended in the same order below.
  uint32_t offset = uint32_t(6 + 16 * images.size());
  for (size_t i = 0; i < images.size(); ++i) {
    // Width and height have one byte each, and 0 stands for 256; that is why larger sizes are
    // turned down above.
    file.push_back(uint8_t(sizes[i] == 256 ? 0 : sizes[i]));
    file.push_back(uint8_t(sizes[i] == 256 ? 0 : sizes[i]));
    file.push_back(0);
    file.push_back(0);
    Put16(file, 1);
    Put16(file, 32);
    Put32(file, uint32_t(images[i].size()));
    Put32(file, offset);
    offset += uint32_t(images[i].size());
  }
  for (const auto &image : images) file.insert(file.end(), image.begin(), image.end());
  return Write(argv[3], file) ? 0 : 1;
}

int Bmp(char **argv) {
  int w = 0, h = 0;
  if (!SizeArg(argv[3], w) || !SizeArg(argv[4], h)) return 2;
  std::vector<uint32_t> px;
  if (!Render(argv[2], w, h, px)) return 1;
  // Rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes and become 16, with one zero
  // byte added at the end.
  const int stride = ((w * 3 + 3) / 4) * 4;
  std::vector<uint8_t> file;
  file.push_back('B');
  file.push_back('M');
  // File header, info header and padded rows: a 5 x 2 bitmap has 14 + 40 + 32 = 86 bytes. There is
  // no palette, so the pixels start at 54.
  Put32(file, uint32_t(14 + 40 + stride * h));
  Put32(file, 0);
  Put32(file, 14 + 40);
  PutInfoHeader(file, w, h, 24, uint32_t(stride * h));
  for (int y = h - 1; y >= 0; --y) {
    // Composited over black: premultiplied colour is already the blend.
    for (int x = 0; x < w; ++x) {
      const uint32_t p = px[size_t(y) * w + x];
      file.push_back(uint8_t(p));
      file.push_back(uint8_t(p >> 8));
      file.push_back(uint8_t(p >> 16));
    }
    for (int pad = w * 3; pad < stride; ++pad) file.push_back(0);
  }
  return Write(argv[5], file) ? 0 : 1;
}

int Png(char **argv) {
  int w = 0, h = 0;
  if (!SizeArg(argv[3], w, 2048) || !SizeArg(argv[4], h, 2048)) return 2;
  std::vector<uint32_t> px;
  if (!Render(argv[2], w, h, px)) return 1;
  // The last argument is the row length in bytes, at 4 bytes per pixel.
  return Write(argv[5], qv::gdi::EncodePng(px.data(), w, h, w * 4)) ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
  // The icon form takes any number of sizes from the fifth argument on, while the other two
  // switches need an exact count. A call with argc 4 is read as the plain form, whatever its first
  // argument is.
  if (argc >= 5 && std::strcmp(argv[1], "--ico") == 0) return Ico(argc, argv);
  if (argc == 6 && std::strcmp(argv[1], "--bmp") == 0) return Bmp(argv);
  if (argc == 6 && std::strcmp(argv[1], "--png") == 0) return Png(argv);
  if (argc != 4) {
    std::fprintf(stderr,
                 "usage: iconpng <in.svg> <size> <out.png>\n"
                 "       iconpng --ico <in.svg> <out.ico> <size>...\n"
                 "       iconpng --bmp <in.svg> <w> <h> <out.bmp>\n"
                 "       iconpng --png <in.svg> <w> <h> <out.png>\n");
    return 2;
  }
  int size = 0;
  // The plain form keeps the default limit of 1024, unlike --png with 2048.
  if (!SizeArg(argv[2], size)) return 2;
  std::vector<uint32_t> px;
  if (!Render(argv[1], size, size, px)) return 1;
  const std::vector<uint8_t> png = qv::gdi::EncodePng(px.data(), size, size, size * 4);
  return Write(argv[3], png) ? 0 : 1;
}

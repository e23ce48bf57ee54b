// Renders an SVG icon into a square PNG: iconpng <in.svg> <size> <out.png>. Used by the build
// to make the icon theme's fixed sizes.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/gdi/image.h"
#include "platform/gdi/svg.h"

int main(int argc, char **argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: iconpng <in.svg> <size> <out.png>\n");
    return 2;
  }
  const int size = std::atoi(argv[2]);
  if (size < 1 || size > 1024) {
    std::fprintf(stderr, "iconpng: size %s is not 1 to 1024\n", argv[2]);
    return 2;
  }
  std::vector<uint8_t> svg;
  if (!qv::gdi::ReadFileBytes(argv[1], svg)) {
    std::fprintf(stderr, "iconpng: cannot read %s\n", argv[1]);
    return 1;
  }
  std::vector<uint32_t> px;
  if (!qv::gdi::RenderSvg(svg.data(), svg.size(), size, size, px)) {
    std::fprintf(stderr, "iconpng: %s is no SVG image\n", argv[1]);
    return 1;
  }
  const std::vector<uint8_t> png = qv::gdi::EncodePng(px.data(), size, size, size * 4);
  if (png.empty() || !qv::gdi::WriteFileBytes(argv[3], png)) {
    std::fprintf(stderr, "iconpng: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}

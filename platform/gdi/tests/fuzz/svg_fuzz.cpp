// libFuzzer entry for SVG documents: rendered to pixels and to a DIB section at a size the
// input's first byte picks.
#include "platform/gdi/objects.h"
#include "platform/gdi/svg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  int side = 1 + data[0] % 64;
  std::vector<uint32_t> px;
  if (qv::gdi::RenderSvg(data + 1, size - 1, side, side, px) &&
      px.size() != static_cast<size_t>(side) * side)
    __builtin_trap();
  if (HBITMAP b = qv::gdi::RenderSvgToDib(data + 1, size - 1, side, 2 * side)) DeleteObject(b);
  return 0;
}

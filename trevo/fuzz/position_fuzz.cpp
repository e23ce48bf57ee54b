// libFuzzer entry for the main frame's "Position" reader: the first byte picks the value's
// type (even: REG_BINARY), the rest is its data. Whatever the bytes, the frame gets the
// default record or its own, placed as a rectangle of at least 800 x 600 on a monitor.
#include <cstddef>
#include <cstdint>

#include "platform/kernel/registry.h"
#include "platform/win/geometry.h"
#include "trevo/frames/frameposition.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  const DWORD type = (data[0] & 1) ? REG_DWORD : REG_BINARY;
  const auto read = Trevo::PositionFromBytes(type, data + 1, size - 1);
  if (read && (type != REG_BINARY || size - 1 != Trevo::kPositionBytes)) __builtin_trap();
  const Trevo::FramePosition placed = Trevo::PlacePosition(read.value_or(Trevo::FramePosition{}));
  if (placed.width < Trevo::kMinFrameWidth || placed.height < Trevo::kMinFrameHeight)
    __builtin_trap();
  // The centre of the placed rectangle, as the monitor lookup takes it, within range.
  auto held = [](int64_t v) {
    return LONG(v < -(int64_t(1) << 29) ? -(1 << 29) : v > (int64_t(1) << 29) ? (1 << 29) : v);
  };
  const RECT rect{held(placed.left), held(placed.top), held(int64_t(placed.left) + placed.width),
                  held(int64_t(placed.top) + placed.height)};
  if (!MonitorFromRect(&rect, MONITOR_DEFAULTTONULL)) __builtin_trap();
  return 0;
}

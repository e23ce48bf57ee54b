/*
 * Stores a frame's position as one packed binary registry value and fits positions to the
 * monitors. LoadFramePosition returns the stored numbers as they are; PlacePosition is a separate
 * step that enforces the minimum size and brings a frame back from outside the monitors.
 * KeepMinimumFrameSize holds the same minimum while a border is dragged.
 */
#include "trevo/frameposition.h"

#include <algorithm>
#include <cstring>

#include "platform/kernel/registry.h"
#include "platform/win/geometry.h"

namespace Trevo {

namespace {

constexpr const WCHAR *kValueName = u"Position";

// Copies bytes because the 32-bit fields lie at offsets 2, 6, 10 and 14, which are not aligned for
// them.
template <class T>
void Put(BYTE *at, T value) {
  std::memcpy(at, &value, sizeof value);
}

template <class T>
T Get(const BYTE *at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

// On failure the work rectangle is left untouched.
bool WorkAreaNearest(const RECT &rect, RECT &work) {
  HMONITOR monitor = MonitorFromRect(&rect, MONITOR_DEFAULTTONEAREST);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!monitor || !GetMonitorInfoW(monitor, &info)) return false;
  work = info.rcWork;
  return true;
}

// Screen coordinates are held within +-2^29: the monitor lookups add edges together.
constexpr int64_t kCoordinateLimit = int64_t(1) << 29;

LONG Held(int64_t v) { return LONG(std::clamp<int64_t>(v, -kCoordinateLimit, kCoordinateLimit)); }

// The rectangle of a record, its edges held within the coordinate range.
RECT RectOf(const FramePosition &p) {
  // The far edges are summed in 64 bits before they are held. A left of 2,000,000,000 with a width
  // of 1,000,000,000 would overflow a LONG; here both edges become 536,870,912.
  return {Held(p.left), Held(p.top), Held(int64_t(p.left) + p.width),
          Held(int64_t(p.top) + p.height)};
}

// Centres the size in the work area nearest the position's rectangle.
void Centre(FramePosition &p) {
  const RECT rect = RectOf(p);
  RECT work{};
  // Without monitor data the position stays as it was.
  if (!WorkAreaNearest(rect, work)) return;
  // 64-bit sums: stored values may be anything.
  p.left = LONG((int64_t(work.left) + work.right - p.width) / 2);
  // A work area from 0 to 1040 and a height of 800 give a top of 120.
  p.top = LONG((int64_t(work.top) + work.bottom - p.height) / 2);
}

}  // namespace

std::array<BYTE, kPositionBytes> PositionToBytes(const FramePosition &p) {
  std::array<BYTE, kPositionBytes> bytes{};
  Put(&bytes[0], p.maximised);
  Put(&bytes[2], int32_t(p.left));
  Put(&bytes[6], int32_t(p.top));
  Put(&bytes[10], int32_t(p.width));
  Put(&bytes[14], int32_t(p.height));
  return bytes;
}

std::optional<FramePosition> PositionFromBytes(DWORD type, const BYTE *data, size_t size) {
  if (type != REG_BINARY || !data || size != kPositionBytes) return std::nullopt;
  FramePosition p;
  p.maximised = Get<WORD>(data);
  p.left = Get<int32_t>(data + 2);
  p.top = Get<int32_t>(data + 6);
  p.width = Get<int32_t>(data + 10);
  p.height = Get<int32_t>(data + 14);
  return p;
}

FramePosition PlacePosition(FramePosition p) {
  // One side below its minimum is enough to centre the frame, even when it lies on a monitor.
  if (p.width < kMinFrameWidth || p.height < kMinFrameHeight) {
    p.width = std::max<LONG>(p.width, kMinFrameWidth);
    p.height = std::max<LONG>(p.height, kMinFrameHeight);
    Centre(p);
    return p;
  }
  const RECT rect = RectOf(p);
  // The result is null only when the rectangle touches no monitor, so a frame partly in view keeps
  // its place.
  if (!MonitorFromRect(&rect, MONITOR_DEFAULTTONULL)) Centre(p);
  return p;
}

FramePosition LoadFramePosition(const ZEL::String &appKey) {
  HKEY key = nullptr;
  FramePosition position;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, appKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                      &key, nullptr) != ERROR_SUCCESS)
    return position;
  // One byte more than the record, so a longer value cannot pass the exact size check as a cut-off
  // record.
  BYTE data[kPositionBytes + 1] = {};
  DWORD type = 0, size = sizeof data;
  const LSTATUS status = RegQueryValueExW(key, kValueName, nullptr, &type, data, &size);
  std::optional<FramePosition> read;
  if (status == ERROR_SUCCESS) read = PositionFromBytes(type, data, size);
  if (read) {
    position = *read;
  } else {
    // A missing or malformed value is replaced by the default position, which is also what the
    // caller gets.
    const auto bytes = PositionToBytes(position);
    RegSetValueExW(key, kValueName, 0, REG_BINARY, bytes.data(), DWORD(bytes.size()));
  }
  RegCloseKey(key);
  return position;
}

bool SaveFramePosition(const ZEL::String &appKey, const FramePosition &position) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, appKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                      &key, nullptr) != ERROR_SUCCESS)
    return false;
  const auto bytes = PositionToBytes(position);
  const bool ok = RegSetValueExW(key, kValueName, 0, REG_BINARY, bytes.data(),
                                 DWORD(bytes.size())) == ERROR_SUCCESS;
  RegCloseKey(key);
  return ok;
}

void KeepMinimumFrameSize(WPARAM edge, RECT &r) {
  const bool low = r.bottom - r.top < kMinFrameHeight;
  const bool narrow = r.right - r.left < kMinFrameWidth;
  switch (edge) {
    case WMSZ_LEFT:
    case WMSZ_TOP:
    case WMSZ_TOPLEFT:
      // The edge being dragged gives way and the opposite one stays. For a side drag the other
      // axis is corrected too, here by moving the top.
      if (low) r.top = r.bottom - kMinFrameHeight;
      if (narrow) r.left = r.right - kMinFrameWidth;
      break;
    case WMSZ_TOPRIGHT:
      if (low) r.top = r.bottom - kMinFrameHeight;
      if (narrow) r.right = r.left + kMinFrameWidth;
      break;
    case WMSZ_BOTTOMLEFT:
      if (low) r.bottom = r.top + kMinFrameHeight;
      if (narrow) r.left = r.right - kMinFrameWidth;
      break;
    case WMSZ_RIGHT:
    case WMSZ_BOTTOM:
    case WMSZ_BOTTOMRIGHT:
      if (low) r.bottom = r.top + kMinFrameHeight;
      if (narrow) r.right = r.left + kMinFrameWidth;
      break;
    default:
      break;
  }
}

}  // namespace Trevo

/*
 * Loads, repairs and saves the main frame's position and limits how small the frame can be
 * dragged. A stored record goes from the registry through PositionFromBytes to a FramePosition,
 * which PlacePosition then makes usable on the monitors now present; saving runs the same byte
 * layout the other way. Loading does no placing, so a caller has to pass the result on to
 * PlacePosition before using it.
 */
#include "trevo/frames/frameposition.h"

#include <algorithm>
#include <cstring>

#include "framework/views/placement.h"
#include "platform/kernel/registry.h"
#include "platform/win/geometry.h"

namespace Trevo {

namespace {

constexpr const WCHAR *kValueName = u"Position";

// Copies bytewise because the packed layout puts the 32-bit fields at offsets 2, 6, 10 and 14,
// which are not aligned for them.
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

// The rectangle of a record, its edges held within the coordinate range.
RECT RectOf(const FramePosition &p) {
  return VEKPlacement::HeldRect(p.left, p.top, int64_t(p.left) + p.width,
                                int64_t(p.top) + p.height);
}

// Centres the size in the work area nearest the position's rectangle (the size may exceed
// what a rectangle holds: the offsets are computed in 64 bits).
void Centre(FramePosition &p) {
  // If holding cuts 100 off the width, the centred left edge is (width - (width - 100)) / 2 = 50
  // too far right, and the correction adds -100 / 2 = -50. When nothing was cut it adds 0.
  const RECT rect = RectOf(p);
  const RECT centred = VEKPlacement::CentreOnNearestWorkArea(rect);
  // Centring the held rectangle moved its origin by half of what holding cut off.
  p.left = LONG(int64_t(centred.left) + (int64_t(rect.right) - rect.left - p.width) / 2);
  p.top = LONG(int64_t(centred.top) + (int64_t(rect.bottom) - rect.top - p.height) / 2);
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
  // Each side is raised by itself: 1000 x 400 becomes 1000 x 600. The default 0 x 0 record takes
  // this path, becoming 800 x 600 and centred.
  if (p.width < kMinFrameWidth || p.height < kMinFrameHeight) {
    p.width = std::max<LONG>(p.width, kMinFrameWidth);
    p.height = std::max<LONG>(p.height, kMinFrameHeight);
    Centre(p);
    return p;
  }
  const RECT rect = RectOf(p);
  if (!MonitorFromRect(&rect, MONITOR_DEFAULTTONULL)) Centre(p);
  return p;
}

FramePosition LoadFramePosition(const ZEL::String &appKey) {
  HKEY key = nullptr;
  FramePosition position;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, appKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                      &key, nullptr) != ERROR_SUCCESS)
    return position;
  // One byte more than a record lets a 19-byte value load with its true size and fail the size
  // check; a longer one returns ERROR_MORE_DATA and is turned down too.
  BYTE data[kPositionBytes + 1] = {};
  DWORD type = 0, size = sizeof data;
  const LSTATUS status = RegQueryValueExW(key, kValueName, nullptr, &type, data, &size);
  std::optional<FramePosition> read;
  if (status == ERROR_SUCCESS) read = PositionFromBytes(type, data, size);
  if (read) {
    position = *read;
  } else {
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

// The edge opposite the dragged one stays put. Dragging the left edge to give left 500, right 1200
// makes the width 700, so left becomes 1200 - 800 = 400.
void KeepMinimumFrameSize(WPARAM edge, RECT &r) {
  const bool low = r.bottom - r.top < kMinFrameHeight;
  const bool narrow = r.right - r.left < kMinFrameWidth;
  switch (edge) {
    case WMSZ_LEFT:
    case WMSZ_TOP:
    case WMSZ_TOPLEFT:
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

// The document's marker: a channel and a data position with the channel's value there, the
// queries views make of it, and its drawing on a view: the image blended over a white brush
// through its mask, the pixels under it saved so that an erase puts them back.
//
// The image and mask are process-wide and not owned; while they are absent the marker has
// width 0 and every drawing operation does nothing. Threads: GUI thread only.
#pragma once

#include "framework/vekids.h"
#include "platform/gdi/gdi.h"
#include "platform/win/win.h"
#include "trevodoccore/autotrevodoc.h"

namespace ZEL {

// The raster operation that paints the selected brush where the source is white and keeps
// the destination elsewhere.
inline constexpr DWORD kMarkerMaskRop = 0xE20746;

class Marker {
 public:
  Marker() = default;
  ~Marker();
  Marker(const Marker &) = delete;
  Marker &operator=(const Marker &) = delete;

  // The shared image and mask (either null: none); bitmaps stay the caller's.
  static void SetImages(HBITMAP image, HBITMAP mask);
  static HBITMAP Image();
  static HBITMAP Mask();

  // The document places it: position, channel, the value read there and the data kind.
  void Place(ULONGLONG position, LONG channel, float value, const DataKindRecord &kind);
  void Unplace() { info.valid = 0; }
  bool IsPlaced() const { return info.valid != 0; }

  // Always E_NOTIMPL.
  HRESULT Unimplemented() const { return E_NOTIMPL; }
  // The value truncated toward zero, clamped to +-32767; E_FAIL when unplaced or not a
  // number (value 0 then).
  HRESULT GetValue(SHORT *value) const;
  // Position and channel, as stored; E_FAIL when unplaced.
  HRESULT GetPosition(ULONGLONG *position, LONG *channel) const;
  // The data kind and the int beside it; S_OK.
  HRESULT GetDataReference(DataKindRecord *kind) const;

  // Centre-point drawing: the rectangle has its top left at (x - w/2, y - h/2 + 1).
  void Draw(HDC dc, POINT centre, bool highlighted);
  void Erase(HDC dc, POINT centre);
  // Tip-point forms: the centre half the image's height above the point.
  void DrawHighlightedAtTip(HDC dc, POINT tip);
  void EraseAtTip(HDC dc, POINT tip);
  // The image alone, its bottom centre at the point.
  void DrawImage(HDC dc, POINT point);
  // Repaints now the area the image drawn at point covers.
  void RedrawNow(HWND window, POINT point);
  // Invalidates, with erasing, the saved area at the centre point; nothing without one.
  void Invalidate(HWND window, POINT centre);
  // The rectangle for a marker whose tip is at markerPoint holds test.
  bool HitTest(POINT test, POINT markerPoint) const;
  // The image's size; 0 wide without an image.
  SIZE Size() const;

  // The value read at the position, kept in the record's value word.
  float Value() const;

  // The state as the document's marker record: position, channel, the value's bits, the
  // placed flag, an int 1, the data reference with the int beside it, and 0x80000000.
  TMarkerInfo info{kNoPosition, 0, 0, 0, 1, {VEKIds::DataSpaceRecords, 0}, 0, 0x80000000u};

 private:
  RECT RectAt(POINT centre) const;

  HBITMAP m_save = nullptr;
  SIZE m_saveSize{0, 0};
};

// The data object's own marker face: answers from the marker only while its own data kind
// is the recording's.
class MarkerShim {
 public:
  explicit MarkerShim(const Marker *marker) : m_marker(marker) {}
  // The marker's value; 0 and E_FAIL on any other data kind.
  HRESULT GetValue(SHORT *value) const;
  // The marker's position and channel; (INT_MAX, INT_MAX), -1 and E_FAIL on another data
  // kind.
  HRESULT GetPosition(ULONGLONG *position, LONG *channel) const;

  DataKindRecord kind{VEKIds::DataSpaceRecords, 0};

 private:
  const Marker *m_marker;
};

}  // namespace ZEL

namespace ZEL {

// A window's drawing of the marker bitmaps: the pixels under the marker are saved once per
// drawing, and restored when the marker goes.
class MarkerDrawState {
 public:
  MarkerDrawState() = default;
  ~MarkerDrawState();
  MarkerDrawState(const MarkerDrawState &) = delete;
  MarkerDrawState &operator=(const MarkerDrawState &) = delete;

  // Draws image through mask (over a white brush), both scaled to the image's rectangle with
  // its top left at (x - w/2, y - h/2 + 1); nothing when either bitmap is missing. The pixels
  // are saved only when the marker is not drawn already.
  void Draw(HDC dc, HBITMAP image, HBITMAP mask, POINT at);
  // Puts the saved pixels back and clears the drawn flag.
  void Restore(HDC dc);
  // The window was painted over: nothing is drawn any more, nothing to restore.
  void Forget() { m_drawn = false; }
  bool Drawn() const { return m_drawn; }
  POINT DrawnPoint() const { return m_point; }
  // The rectangle drawn at the last point.
  RECT DrawnRect() const { return m_rect; }

 private:
  HBITMAP m_saved = nullptr;
  SIZE m_savedSize{0, 0};
  POINT m_point{};
  RECT m_rect{};
  bool m_drawn = false;
};

}  // namespace ZEL

/*
 * Keeps a marker's position, channel and value, and paints its bitmap over a view so that it can
 * be taken away again. Marker and MarkerDrawState both copy the pixels under the marker into a
 * bitmap of their own before painting and blit them back to remove it. Marker saves on each Draw,
 * while MarkerDrawState saves only when nothing is drawn. The process-wide image and mask serve
 * Marker alone; MarkerDrawState is handed its bitmaps. MarkerShim forwards to a Marker while its
 * data kind matches.
 */
#include "views/marker/marker.h"
#include "framework/vekids.h"

#include <cmath>
#include <cstring>

namespace ZEL {

namespace {

// Borrowed handles: whoever sets them must keep the bitmaps alive while any marker may draw.
HBITMAP g_image = nullptr;
HBITMAP g_mask = nullptr;

SIZE BitmapSize(HBITMAP bitmap) {
  BITMAP info{};
  if (!bitmap || !GetObject(bitmap, sizeof info, &info)) return {0, 0};
  return {info.bmWidth, info.bmHeight};
}

// A memory DC with bitmap selected, restored and deleted on destruction.
class BitmapDC {
 public:
  BitmapDC(HDC like, HBITMAP bitmap) : m_dc(CreateCompatibleDC(like)) {
    if (m_dc) m_old = SelectObject(m_dc, bitmap);
  }
  ~BitmapDC() {
    if (!m_dc) return;
    // The old bitmap goes back first, since a bitmap can be selected into only one DC at a time
    // and the next user needs it free.
    SelectObject(m_dc, m_old);
    DeleteDC(m_dc);
  }
  BitmapDC(const BitmapDC &) = delete;
  BitmapDC &operator=(const BitmapDC &) = delete;
  operator HDC() const { return m_dc; }

 private:
  HDC m_dc;
  HGDIOBJ m_old = nullptr;
};

}  // namespace

Marker::~Marker() {
  if (m_save) DeleteObject(m_save);
}

void Marker::SetImages(HBITMAP image, HBITMAP mask) {
  g_image = image;
  g_mask = mask;
}
HBITMAP Marker::Image() { return g_image; }
HBITMAP Marker::Mask() { return g_mask; }

void Marker::Place(ULONGLONG at, LONG ch, float v, const DataKindRecord &k) {
  info.position = at;
  info.channel = ch;
  // The float's bits are stored unconverted in an integer field; Value copies them back the same
  // way.
  std::memcpy(&info.reserved1, &v, sizeof v);
  info.valid = 1;
  info.reserved2 = 1;
  info.kind = k;
  info.reserved4 = 0x80000000u;
}

float Marker::Value() const {
  float value = 0;
  std::memcpy(&value, &info.reserved1, sizeof value);
  return value;
}

HRESULT Marker::GetValue(SHORT *out) const {
  if (!out) return E_POINTER;
  *out = 0;
  const float value = Value();
  if (!IsPlaced() || std::isnan(value)) return E_FAIL;
  const float t = std::trunc(value);
  *out = SHORT(t > 32767.f ? 32767 : t < -32767.f ? -32767 : int(t));
  return S_OK;
}

HRESULT Marker::GetPosition(ULONGLONG *outPosition, LONG *outChannel) const {
  if (!outPosition || !outChannel) return E_POINTER;
  *outPosition = info.position;
  *outChannel = info.channel;
  return IsPlaced() ? S_OK : E_FAIL;
}

HRESULT Marker::GetDataReference(DataKindRecord *out) const {
  if (out) *out = info.kind;
  return S_OK;
}

SIZE Marker::Size() const {
  if (!g_image) return {0, 0};
  return BitmapSize(g_image);
}

RECT Marker::RectAt(POINT c) const {
  const SIZE s = Size();
  // A 16 by 16 image centred at (100, 100) covers x 92 to 107 and y 93 to 108.
  const LONG left = c.x - s.cx / 2, top = c.y - s.cy / 2 + 1;
  return {left, top, left + s.cx, top + s.cy};
}

// Erase must come between two draws at one place, or the second would save the marker itself as
// background.
void Marker::Draw(HDC dc, POINT centre, bool highlighted) {
  if (!dc || !g_image || !g_mask) return;
  const RECT r = RectAt(centre);
  const SIZE s = Size();
  if (!m_save || m_saveSize.cx != s.cx || m_saveSize.cy != s.cy) {
    if (m_save) DeleteObject(m_save);
    // Made from the target DC, because a new memory DC would yield a monochrome bitmap.
    m_save = CreateCompatibleBitmap(dc, s.cx, s.cy);
    m_saveSize = m_save ? s : SIZE{0, 0};
  }
  if (m_save) {
    BitmapDC save(dc, m_save);
    BitBlt(save, 0, 0, s.cx, s.cy, dc, r.left, r.top, SRCCOPY);
  }
  if (highlighted) {
    BitmapDC mask(dc, g_mask);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
    // The white has to go down before the image: ANDed with white, the image keeps its own colours
    // instead of mixing with the view.
    BitBlt(dc, r.left, r.top, s.cx, s.cy, mask, 0, 0, kMarkerMaskRop);
    SelectObject(dc, oldBrush);
  }
  BitmapDC image(dc, g_image);
  BitBlt(dc, r.left, r.top, s.cx, s.cy, image, 0, 0, SRCAND);
}

// Needs the centre of the last Draw, as the place itself is not stored. The saved pixels stay, so
// erasing twice does no harm.
void Marker::Erase(HDC dc, POINT centre) {
  if (!dc || !g_image || !m_save) return;
  const RECT r = RectAt(centre);
  BitmapDC save(dc, m_save);
  BitBlt(dc, r.left, r.top, m_saveSize.cx, m_saveSize.cy, save, 0, 0, SRCCOPY);
}

void Marker::DrawHighlightedAtTip(HDC dc, POINT tip) {
  // For a tip at y = 100 and height 16 the centre is 92, so the last row drawn is 100, the tip's
  // own.
  Draw(dc, {tip.x, tip.y - Size().cy / 2}, true);
}

void Marker::EraseAtTip(HDC dc, POINT tip) { Erase(dc, {tip.x, tip.y - Size().cy / 2}); }

// Saves nothing, so this image is removed by repainting, as RedrawNow does. Its last row lies just
// above p.y.
void Marker::DrawImage(HDC dc, POINT p) {
  if (!dc || !g_image) return;
  const SIZE s = Size();
  BitmapDC image(dc, g_image);
  BitBlt(dc, p.x - s.cx / 2, p.y - s.cy, s.cx, s.cy, image, 0, 0, SRCAND);
}

void Marker::RedrawNow(HWND window, POINT p) {
  if (!window || !g_image) return;
  const SIZE s = Size();
  // Rounded outward: at x = 100 a width of 15 ends at 108, and a width of 16 at 109, one spare
  // column.
  const RECT r{p.x - s.cx / 2, p.y - s.cy, LONG(std::floor(p.x + s.cx / 2.0 + 1)), p.y};
  RedrawWindow(window, &r, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

void Marker::Invalidate(HWND window, POINT c) {
  if (!window || !m_save) return;
  // Uses the saved size, so it still covers what was drawn if the shared image has changed since.
  const LONG left = c.x - m_saveSize.cx / 2, top = c.y - m_saveSize.cy / 2 + 1;
  const RECT r{left, top, left + m_saveSize.cx, top + m_saveSize.cy};
  InvalidateRect(window, &r, TRUE);
}

bool Marker::HitTest(POINT test, POINT m) const {
  const SIZE s = Size();
  if (s.cx <= 0 || s.cy <= 0) return false;
  const LONG left = m.x - s.cx / 2;
  // The same rows as the tip-point drawing: for a tip at 100 and height 16, y from 85 to 100.
  return test.x >= left && test.x < left + s.cx && test.y >= m.y - s.cy + 1 && test.y < m.y + 1;
}

HRESULT MarkerShim::GetValue(SHORT *out) const {
  if (!out) return E_POINTER;
  *out = 0;
  if (kind.id != VEKIds::DataSpaceRecords || !m_marker) return E_FAIL;
  return m_marker->GetValue(out);
}

HRESULT MarkerShim::GetPosition(ULONGLONG *outPosition, LONG *outChannel) const {
  if (!outPosition || !outChannel) return E_POINTER;
  if (kind.id != VEKIds::DataSpaceRecords || !m_marker) {
    *outPosition = 0x7FFFFFFF7FFFFFFFull;
    *outChannel = -1;
    return E_FAIL;
  }
  return m_marker->GetPosition(outPosition, outChannel);
}

}  // namespace ZEL

namespace ZEL {

MarkerDrawState::~MarkerDrawState() {
  if (m_saved) DeleteObject(m_saved);
}

void MarkerDrawState::Draw(HDC dc, HBITMAP image, HBITMAP mask, POINT at) {
  if (!dc || !image || !mask) return;
  m_point = at;
  const SIZE maskSize = BitmapSize(mask), size = BitmapSize(image);
  // A mask of another size makes the saved bitmap unusable, and clearing m_drawn forces a fresh
  // save below.
  if (m_saved && (m_savedSize.cx != maskSize.cx || m_savedSize.cy != maskSize.cy)) {
    DeleteObject(m_saved);
    m_saved = nullptr;
    m_drawn = false;
  }
  if (!m_saved) {
    m_saved = CreateCompatibleBitmap(dc, maskSize.cx, maskSize.cy);
    m_savedSize = m_saved ? maskSize : SIZE{0, 0};
  }
  m_rect = {at.x - size.cx / 2, at.y - size.cy / 2 + 1, 0, 0};
  m_rect.right = m_rect.left + size.cx;
  m_rect.bottom = m_rect.top + size.cy;
  // While the marker is drawn, the saved pixels stay as they are, since the view now holds the
  // marker. Moving it therefore takes a Restore before Draw is called with the new point.
  if (!m_drawn && m_saved) {
    BitmapDC save(dc, m_saved);
    BitBlt(save, 0, 0, size.cx, size.cy, dc, m_rect.left, m_rect.top, SRCCOPY);
  }
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
  // COLORONCOLOR drops surplus rows and columns without combining them, which keeps the mask pure
  // black and white.
  const int oldMode = SetStretchBltMode(dc, COLORONCOLOR);
  {
    BitmapDC m(dc, mask);
    StretchBlt(dc, m_rect.left, m_rect.top, size.cx, size.cy, m, 0, 0, maskSize.cx, maskSize.cy,
               kMarkerMaskRop);
  }
  {
    BitmapDC i(dc, image);
    StretchBlt(dc, m_rect.left, m_rect.top, size.cx, size.cy, i, 0, 0, size.cx, size.cy, SRCAND);
  }
  SetStretchBltMode(dc, oldMode);
  SelectObject(dc, oldBrush);
  m_drawn = true;
}

void MarkerDrawState::Restore(HDC dc) {
  if (!dc || !m_drawn || !m_saved) return;
  BitmapDC save(dc, m_saved);
  BitBlt(dc, m_rect.left, m_rect.top, m_rect.right - m_rect.left, m_rect.bottom - m_rect.top, save,
         0, 0, SRCCOPY);
  // The next Draw now saves anew, and a second Restore does nothing.
  m_drawn = false;
}

}  // namespace ZEL

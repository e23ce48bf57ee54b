// The GDI+ subset over QPainter and QImage.
#include "platform/gdi/gdiplus.h"

#include <QtGui/QFont>
#include <QtGui/QFontMetricsF>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QRegion>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/base/utf16.h"
#include "platform/com/objidl_storage.h"
#include "platform/gdi/bitmap_internal.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/image.h"
#include "platform/gdi/internal.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/qtbridge_internal.h"
#include "platform/gdi/raster_internal.h"
#include "platform/gdi/text.h"
#include "platform/resources/resources.h"

namespace Gdiplus {

namespace {

// A negative n means the text is NUL-terminated and is counted here; otherwise exactly n UTF-16
// units are taken. A null pointer yields an empty string whatever n says.
QString ToQ(const WCHAR *s, INT n) {
  if (!s) return QString();
  if (n < 0) n = static_cast<INT>(wcslen(s));
  return QString(reinterpret_cast<const QChar *>(s), n);
}

// Takes a straight-alpha colour to the premultiplied form that px_ holds, rounding to the nearest
// step. Half-transparent red 0x80FF0000 has a = 128, so red becomes (255 * 128 + 127) / 255 = 128
// and the result is 0x80800000.
uint32_t Premultiply(ARGB c) {
  uint32_t a = c >> 24;
  auto pm = [&](int s) { return (((c >> s) & 0xFF) * a + 127) / 255; };
  return (a << 24) | (pm(16) << 16) | (pm(8) << 8) | pm(0);
}

// Reverses Premultiply as far as the stored precision allows. At low alpha the colour is gone:
// 0x01640000 premultiplies to 0x01000000 and comes back as 0x01000000.
ARGB Unpremultiply(uint32_t p) {
  uint32_t a = p >> 24;
  // Zero alpha carries no colour and would divide by zero below.
  if (!a) return 0;
  // The cap matters for pixels whose channel exceeds their alpha, which would otherwise spill into
  // the neighbouring channel when packed.
  auto un = [&](int s) { return std::min(255u, (((p >> s) & 0xFF) * 255 + a / 2) / a); };
  return (a << 24) | (un(16) << 16) | (un(8) << 8) | un(0);
}

// Brush and pen colours go to Qt with straight alpha, because QColor is not premultiplied; the
// painter does that conversion itself.
QColor QC(const Color &c) { return QColor::fromRgba(c.GetValue()); }

}  // namespace

// Keeps no global state: the token is a constant and the output block is ignored. Only versions 1
// to 3 are accepted.
Status GdiplusStartup(ULONG_PTR *token, const GdiplusStartupInput *input, GdiplusStartupOutput *) {
  if (!token || !input) return InvalidParameter;
  if (input->GdiplusVersion < 1 || input->GdiplusVersion > 3) return UnsupportedGdiplusVersion;
  *token = 1;
  return Ok;
}

// Startup acquires nothing, so there is nothing to release and objects outlive this call unharmed.
void GdiplusShutdown(ULONG_PTR) {}

// Images.

Image *Image::Clone() const {
  // The constructor sets up size and format, then its fill is overwritten with a copy of the
  // pixels. Cloning an image with no size gives a bitmap whose status is InvalidParameter. The
  // caller owns the result.
  auto *b = new Bitmap(w_, h_, format_);
  b->px_ = px_;
  return b;
}

Bitmap::Bitmap(INT w, INT h, PixelFormat format) {
  // The product is taken in 64 bits, so large sides cannot wrap past the limit of 2^28 pixels. A
  // rejected bitmap reports through its status, since a constructor has no return value.
  if (w <= 0 || h <= 0 || static_cast<int64_t>(w) * h > (int64_t(1) << 28)) {
    status_ = InvalidParameter;
    return;
  }
  w_ = w;
  h_ = h;
  format_ = format;
  // Storage is one 32-bit premultiplied pixel whatever the format says; format_ is only a label.
  // Formats without alpha start as opaque black, as a zero alpha would make them invisible when
  // drawn; the others start fully transparent.
  px_.assign(static_cast<size_t>(w) * h,
             format == PixelFormat32bppRGB || format == PixelFormat24bppRGB ? 0xFF000000u : 0);
}

// Returns an object even on failure, so callers must look at its status rather than test for null,
// and must delete it in both cases.
Bitmap *Bitmap::FromMemory(const void *data, size_t size) {
  auto *b = new Bitmap();
  int w, h;
  if (!qv::gdi::DecodeImage(static_cast<const uint8_t *>(data), size, b->px_, w, h)) {
    b->status_ = UnknownImageFormat;
    return b;
  }
  b->w_ = w;
  b->h_ = h;
  b->format_ = PixelFormat32bppARGB;
  return b;
}

// Gathers the stream from its current position into memory, then decodes it in one go. A failed
// read ends the loop just as the end of data does, so whatever arrived before it is still handed
// to the decoder.
Bitmap *Bitmap::FromStream(IStream *stream, BOOL) {
  std::vector<uint8_t> bytes;
  constexpr size_t kLimit = size_t(1) << 28;  // image files of 256 MiB at most
  if (stream) {
    uint8_t chunk[65536];
    ULONG got = 0;
    while (bytes.size() < kLimit && SUCCEEDED(stream->Read(chunk, sizeof chunk, &got)) && got > 0) {
      // The count comes from the stream's own implementation, so it is capped at the chunk size to
      // keep the insert within the buffer.
      bytes.insert(bytes.end(), chunk, chunk + std::min<ULONG>(got, sizeof chunk));
      // Cleared so that a Read which succeeds without setting the count ends the loop instead of
      // repeating the previous length.
      got = 0;
    }
  }
  // Tells two failures apart: a null stream gives InvalidParameter, while data that reaches the
  // limit gives OutOfMemory and is not decoded.
  if (!stream || bytes.size() >= kLimit) {
    auto *b = new Bitmap();
    b->status_ = stream ? OutOfMemory : InvalidParameter;
    return b;
  }
  return FromMemory(bytes.data(), bytes.size());
}

Bitmap::Bitmap(const WCHAR *file, BOOL) {
  std::vector<uint8_t> bytes;
  // A null name and a file that cannot be read both end as FileNotFound; a file that was read but
  // not decoded gives UnknownImageFormat below.
  if (!file || !qv::gdi::ReadFileBytes(qv::Utf16ToUtf8(file), bytes)) {
    status_ = FileNotFound;
    return;
  }
  int w, h;
  if (!qv::gdi::DecodeImage(bytes.data(), bytes.size(), px_, w, h)) {
    status_ = UnknownImageFormat;
    return;
  }
  w_ = w;
  h_ = h;
}

// Takes a snapshot of the GDI bitmap: later drawing into hbm does not show here, and the handle
// stays with the caller. The palette is ignored.
Bitmap::Bitmap(HBITMAP hbm, HPALETTE) {
  auto b = qv::gdi::GetBitmap(hbm);
  if (!b) {
    status_ = InvalidParameter;
    return;
  }
  b->SyncIn();
  w_ = b->width;
  h_ = b->height;
  format_ = PixelFormat32bppRGB;
  px_.resize(static_cast<size_t>(w_) * h_);
  for (int y = 0; y < h_; ++y) {
    const uint32_t *r = b->Row(y);
    // GDI leaves the top byte of a 32-bit pixel undefined, so alpha is forced: 0x00336699 becomes
    // 0xFF336699. With full alpha the straight and premultiplied forms are equal, so no conversion
    // is needed.
    for (int x = 0; x < w_; ++x) px_[static_cast<size_t>(y) * w_ + x] = r[x] | 0xFF000000u;
  }
}

// Decodes a DIB into px_, after which neither bmi nor bits is needed. No length is passed in, so
// the caller must supply a complete image, as FromResource checks before it comes here.
Bitmap::Bitmap(const BITMAPINFO *bmi, void *bits) {
  qv::gdi::DibInfo info;
  if (!bits || !qv::gdi::ParseDibHeader(bmi, DIB_RGB_COLORS, info) ||
      !qv::gdi::DecodeDibBits(info, bits, SIZE_MAX, px_)) {
    status_ = InvalidParameter;
    return;
  }
  w_ = info.width;
  h_ = info.height;
  // Records the source depth as a label only; the pixels have already been expanded to 32 bits.
  // Depths not listed, such as 16, are reported as 32bppRGB.
  format_ = info.bpp == 32   ? PixelFormat32bppRGB
            : info.bpp == 24 ? PixelFormat24bppRGB
            : info.bpp == 8  ? PixelFormat8bppIndexed
            : info.bpp == 4  ? PixelFormat4bppIndexed
            : info.bpp == 1  ? PixelFormat1bppIndexed
                             : PixelFormat32bppRGB;
  // Marks every pixel opaque, as in the HBITMAP constructor.
  for (uint32_t &p : px_) p |= 0xFF000000u;
}

// Tries a bitmap resource first, then image files stored under "PNG" or RT_RCDATA. A bitmap
// resource that does not parse or is too short falls through to the other types. The result is
// never null; failure is in its status.
Bitmap *Bitmap::FromResource(HINSTANCE module, const WCHAR *name) {
  HRSRC r = FindResourceW(module, name, RT_BITMAP);
  if (r) {
    const auto *data = static_cast<const uint8_t *>(LockResource(LoadResource(module, r)));
    DWORD size = SizeofResource(module, r);
    // The Bitmap constructor takes a non-const pointer, so it gets a private copy instead of the
    // resource's memory. The copy can die on return because the constructor decodes into px_.
    std::vector<uint8_t> copy(data, data + size);
    qv::gdi::DibInfo info;
    auto *bmi = reinterpret_cast<const BITMAPINFO *>(copy.data());
    // The size test has to come before the constructor call, which has no length to check against.
    // A bitmap resource has no file header, so the pixels start right at headerSize.
    if (qv::gdi::ParseDibHeader(bmi, DIB_RGB_COLORS, info, size) &&
        size >= info.headerSize + info.ImageSize())
      return new Bitmap(bmi, copy.data() + info.headerSize);
  }
  for (const WCHAR *type :
       {static_cast<const WCHAR *>(u"PNG"), static_cast<const WCHAR *>(RT_RCDATA)}) {
    r = FindResourceW(module, name, type);
    if (!r) continue;
    const auto *data = LockResource(LoadResource(module, r));
    // The first resource found decides the outcome: if it does not decode, its failed bitmap is
    // returned and the next type is not tried.
    return FromMemory(data, SizeofResource(module, r));
  }
  auto *b = new Bitmap();
  b->status_ = InvalidParameter;
  return b;
}

Status Bitmap::GetPixel(INT x, INT y, Color *c) const {
  // Coordinates outside the bitmap are refused before indexing. A bitmap without a size refuses
  // them all.
  if (!c || x < 0 || y < 0 || x >= w_ || y >= h_) return InvalidParameter;
  *c = Color(Unpremultiply(px_[static_cast<size_t>(y) * w_ + x]));
  return Ok;
}

Status Bitmap::SetPixel(INT x, INT y, const Color &c) {
  if (x < 0 || y < 0 || x >= w_ || y >= h_) return InvalidParameter;
  // What GetPixel returns later may differ slightly from c at low alpha, because only the
  // premultiplied value is kept. During a write lock, a pixel set inside the locked rectangle is
  // overwritten by UnlockBits.
  px_[static_cast<size_t>(y) * w_ + x] = Premultiply(c.GetValue());
  return Ok;
}

// Hands out a converted copy of the rectangle, not a view of px_. Changes reach the bitmap only
// through UnlockBits, and only if flags include ImageLockModeWrite. The copy is filled for every
// lock mode.
Status Bitmap::LockBits(const Rect *rect, UINT flags, PixelFormat format, BitmapData *data) {
  // One lock at a time: a second call before UnlockBits gets WrongState and leaves the first lock
  // intact.
  if (!data || lock_) return !data ? InvalidParameter : WrongState;
  Rect r = rect ? *rect : Rect(0, 0, w_, h_);
  // The rectangle must be non-empty and lie wholly inside the bitmap; it is not trimmed to fit.
  if (r.X < 0 || r.Y < 0 || r.Width <= 0 || r.Height <= 0 || r.X + r.Width > w_ ||
      r.Y + r.Height > h_)
    return InvalidParameter;
  int bpp;
  switch (format) {
    case PixelFormat32bppARGB:
    case PixelFormat32bppPARGB:
    case PixelFormat32bppRGB:
      bpp = 4;
      break;
    case PixelFormat24bppRGB:
      bpp = 3;
      break;
    default:
      return NotImplemented;
  }
  Lock l{r, flags, format, {}};
  // Rows are padded to four bytes, as GDI+ scan lines are. Five pixels at 24 bits take 15 bytes,
  // and (15 + 3) / 4 * 4 gives a stride of 16.
  int stride = ((r.Width * bpp + 3) / 4) * 4;
  // The count is in four-byte units, exact because the stride is a multiple of four, plus one
  // spare. Zero filling gives the row padding a defined value.
  l.buffer.assign(static_cast<size_t>(stride) * r.Height / 4 + 1, 0);
  auto *bytes = reinterpret_cast<uint8_t *>(l.buffer.data());
  for (int y = 0; y < r.Height; ++y)
    for (int x = 0; x < r.Width; ++x) {
      uint32_t p = px_[static_cast<size_t>(r.Y + y) * w_ + r.X + x];
      // Only PARGB matches the stored form and passes unchanged. The others get straight colour,
      // so stored 0x80800000 reads as full red; 32bppRGB also shows full alpha, and 24bppRGB drops
      // the alpha when its three bytes are written.
      uint32_t v = format == PixelFormat32bppPARGB ? p
                   : format == PixelFormat32bppRGB ? (Unpremultiply(p) | 0xFF000000u)
                                                   : Unpremultiply(p);
      uint8_t *d = bytes + static_cast<size_t>(y) * stride + x * bpp;
      if (bpp == 4)
        std::memcpy(d, &v, 4);
      else {
        // 24-bit pixels lie in memory as blue, green, red.
        d[0] = uint8_t(v);
        d[1] = uint8_t(v >> 8);
        d[2] = uint8_t(v >> 16);
      }
    }
  // The lock is stored before Scan0 is read from it, so the pointer refers to the buffer that
  // lives in lock_. It stays valid until UnlockBits.
  lock_ = std::move(l);
  data->Width = static_cast<UINT>(r.Width);
  data->Height = static_cast<UINT>(r.Height);
  data->Stride = stride;
  data->PixelFormat = format;
  data->Scan0 = lock_->buffer.data();
  data->Reserved = 0;
  return Ok;
}

// Ends the lock and, for a write lock, converts the buffer back into px_. The BitmapData must
// still hold the Scan0 and Stride that LockBits filled in, since the pixels are read through them.
// A null data leaves the lock in place.
Status Bitmap::UnlockBits(BitmapData *data) {
  if (!lock_ || !data) return WrongState;
  // A read-only lock skips the write-back, so edits to its buffer are dropped and the stored
  // pixels keep their exact values.
  if (lock_->flags & ImageLockModeWrite) {
    const Lock &l = *lock_;
    int bpp = l.format == PixelFormat24bppRGB ? 3 : 4;
    const auto *bytes = static_cast<const uint8_t *>(data->Scan0);
    for (int y = 0; y < l.rect.Height; ++y)
      for (int x = 0; x < l.rect.Width; ++x) {
        const uint8_t *s = bytes + static_cast<size_t>(y) * data->Stride + x * bpp;
        uint32_t v;
        if (bpp == 4)
          std::memcpy(&v, s, 4);
        else
          v = 0xFF000000u | (s[2] << 16) | (s[1] << 8) | s[0];
        // The fourth byte of an RGB pixel is not alpha, so what the caller left there is ignored.
        // Writing back in either RGB format therefore makes the whole rectangle opaque.
        if (l.format == PixelFormat32bppRGB) v |= 0xFF000000u;
        px_[static_cast<size_t>(l.rect.Y + y) * w_ + l.rect.X + x] =
            l.format == PixelFormat32bppPARGB ? v : Premultiply(v);
      }
  }
  // Frees the buffer, so Scan0 must not be used after this, and allows the next LockBits.
  lock_.reset();
  return Ok;
}

// Flattens the image onto the background colour into a new GDI bitmap that the caller owns; px_ is
// unchanged. A fully transparent background leaves the pixels as they are, alpha included.
Status Bitmap::GetHBITMAP(const Color &bg, HBITMAP *out) {
  if (!out) return InvalidParameter;
  uint32_t b = Premultiply(bg.GetValue());
  std::vector<uint32_t> px(px_.size());
  for (size_t i = 0; i < px.size(); ++i) {
    uint32_t s = px_[i], a = s >> 24;
    auto ch = [&](int sh) {
      // Source-over on premultiplied values, alpha included. Pixel 0x80800000 over opaque white
      // gives red 128 + 127 = 255, green and blue 0 + 127 = 127 and alpha 255, hence 0xFFFF7F7F.
      // The cap stops a sum above 255 from carrying into the next channel.
      return std::min(255u, ((s >> sh) & 0xFF) + (((b >> sh) & 0xFF) * (255 - a) + 127) / 255);
    };
    px[i] = (ch(24) << 24) | (ch(16) << 16) | (ch(8) << 8) | ch(0);
  }
  *out = qv::gdi::NewDib32(w_, h_, px.data());
  return *out ? Ok : OutOfMemory;
}

// Copies a rectangle that must lie inside this bitmap. The result is never null: a bad rectangle
// or size gives a bitmap with status InvalidParameter. Pixels are copied without conversion, so
// format only labels the copy.
Bitmap *Bitmap::Clone(INT x, INT y, INT w, INT h, PixelFormat format) const {
  auto *b = new Bitmap(w, h, format);
  if (x < 0 || y < 0 || x + w > w_ || y + h > h_ || b->status_ != Ok) {
    b->status_ = InvalidParameter;
    return b;
  }
  for (int r = 0; r < h; ++r)
    std::memcpy(&b->px_[static_cast<size_t>(r) * w], &px_[static_cast<size_t>(y + r) * w_ + x],
                4 * w);
  return b;
}

// Paths.

void GraphicsPath::LineTo(REAL x, REAL y) {
  // Figures are created only when the first point arrives, so StartFigure and CloseFigure never
  // leave empty ones behind. While a figure is open, the next shape joins its last point with a
  // straight line.
  if (!open_ || figures_.empty()) {
    figures_.push_back({});
    open_ = true;
  }
  figures_.back().pts.push_back({x, y});
}

Status GraphicsPath::AddLine(REAL x1, REAL y1, REAL x2, REAL y2) {
  // If a figure is open, this first point also draws a connecting line from where it ended.
  LineTo(x1, y1);
  LineTo(x2, y2);
  return Ok;
}

Status GraphicsPath::AddLines(const PointF *pts, INT n) {
  if (!pts || n < 1) return InvalidParameter;
  for (INT i = 0; i < n; ++i) LineTo(pts[i].X, pts[i].Y);
  return Ok;
}

// Approximates the arc by short chords added to the current figure, so an open figure is linked to
// the arc's start. Angles are in degrees from the positive x axis, and a positive sweep runs
// clockwise because y grows downwards.
Status GraphicsPath::AddArc(REAL x, REAL y, REAL w, REAL h, REAL start, REAL sweep) {
  if (w <= 0 || h <= 0) return InvalidParameter;
  double cx = x + w / 2.0, cy = y + h / 2.0, rx = w / 2.0, ry = h / 2.0;
  // About one chord per four degrees: a sweep of 90 gives 22 + 2 = 24 chords and a full circle 92.
  // The clamp keeps tiny sweeps at 3 chords and limits sweeps of several turns to 360.
  int steps = std::clamp(static_cast<int>(std::abs(sweep) / 4) + 2, 3, 360);
  // Runs to steps inclusive, so both end points of the arc are present.
  for (int i = 0; i <= steps; ++i) {
    double a = (start + sweep * i / steps) * M_PI / 180;
    LineTo(static_cast<REAL>(cx + rx * std::cos(a)), static_cast<REAL>(cy + ry * std::sin(a)));
  }
  return Ok;
}

Status GraphicsPath::AddRectangle(const RectF &r) {
  // Ends the open figure first, or a line would run from its last point to this corner.
  StartFigure();
  LineTo(r.X, r.Y);
  LineTo(r.X + r.Width, r.Y);
  LineTo(r.X + r.Width, r.Y + r.Height);
  LineTo(r.X, r.Y + r.Height);
  // Closing supplies the fourth side, so only the corners are stored.
  return CloseFigure();
}

Status GraphicsPath::AddEllipse(REAL x, REAL y, REAL w, REAL h) {
  // Begins apart from any open figure. If AddArc refuses the size, no figure is opened, and
  // CloseFigure then leaves the earlier figures untouched.
  StartFigure();
  AddArc(x, y, w, h, 0, 360);
  return CloseFigure();
}

Status GraphicsPath::StartFigure() {
  // Only drops the flag; LineTo creates the new figure when a point is added.
  open_ = false;
  return Ok;
}

Status GraphicsPath::CloseFigure() {
  // The open_ test keeps a second call, or one after StartFigure, from closing a figure that was
  // deliberately left open.
  if (!figures_.empty() && open_) figures_.back().closed = true;
  open_ = false;
  return Ok;
}

Status GraphicsPath::Reset() {
  figures_.clear();
  open_ = false;
  return Ok;
}

// Fonts and formats.

FontFamily::FontFamily(const WCHAR *name, void *) {
  // The name is stored without checking that such a font exists; only a null or empty name fails.
  if (!name || !*name) {
    status_ = InvalidParameter;
    return;
  }
  name_ = name;
}

// The buffer must hold LF_FACESIZE characters. Longer names are cut to LF_FACESIZE - 1 so that the
// terminator fits. The language is ignored.
Status FontFamily::GetFamilyName(WCHAR *name, LANGID) const {
  if (!name) return InvalidParameter;
  size_t n = std::min<size_t>(name_.size(), LF_FACESIZE - 1);
  std::memcpy(name, name_.data(), n * 2);
  name[n] = 0;
  return Ok;
}

// This and the two families below are shared objects created on first use; callers must not delete
// them.
const FontFamily *FontFamily::GenericSansSerif() {
  static const FontFamily f(u"Microsoft Sans Serif");
  return &f;
}
const FontFamily *FontFamily::GenericSerif() {
  static const FontFamily f(u"Times New Roman");
  return &f;
}
const FontFamily *FontFamily::GenericMonospace() {
  static const FontFamily f(u"Courier New");
  return &f;
}

// Size and unit are kept as given and turned into pixels only in FontOf, because the resolution
// depends on the Graphics that uses the font.
Font::Font(const WCHAR *family, REAL size, INT style, Unit unit, void *)
    : family_(family ? family : u""), size_(size), style_(style), unit_(unit) {
  if (!family || size <= 0) status_ = InvalidParameter;
}
// Copies the family's name, so the family may be destroyed before the font.
Font::Font(const FontFamily *family, REAL size, INT style, Unit unit)
    : family_(family ? family->name_ : u""), size_(size), style_(style), unit_(unit) {
  if (!family || size <= 0) status_ = InvalidParameter;
}
Font::Font(HDC dc, const LOGFONTW *lf)
    : family_(lf ? lf->lfFaceName : u""), size_(0), style_(0), unit_(UnitPixel) {
  if (!lf) {
    status_ = InvalidParameter;
    return;
  }
  // A negative lfHeight is the em height, a positive one is the cell height, and zero asks for a
  // default, taken here as 12 pixels. size_ ends up as the em in pixels in all three cases.
  LONG hgt = lf->lfHeight;
  if (hgt > 0) {
    // A cell height: take the em as the cell less the font's internal leading.
    HFONT f = CreateFontIndirectW(lf);
    HDC tmp = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(tmp, f);
    TEXTMETRICW tm;
    GetTextMetricsW(tmp, &tm);
    // With a cell of 16 and an internal leading of 3, the em is 13.
    hgt = tm.tmHeight - tm.tmInternalLeading;
    // The font has to be deselected before it is deleted, since GDI does not delete an object that
    // is selected into a DC.
    SelectObject(tmp, old);
    DeleteDC(tmp);
    DeleteObject(f);
  } else {
    hgt = hgt ? -hgt : 12;
  }
  size_ = static_cast<REAL>(hgt);
  // Weight is reduced to bold or not: 600 counts as regular, 700 (FW_BOLD) as bold.
  style_ = (lf->lfWeight >= FW_BOLD ? FontStyleBold : 0) | (lf->lfItalic ? FontStyleItalic : 0) |
           (lf->lfUnderline ? FontStyleUnderline : 0) | (lf->lfStrikeOut ? FontStyleStrikeout : 0);
}
Font::Font(HDC dc, HFONT font)
    : Font(dc, [&] {
        // The delegated constructor receives a pointer, so the structure must outlive this lambda.
        // Thread-local storage does that without letting threads overwrite each other's copy.
        static thread_local LOGFONTW lf;
        lf = {};
        // A handle that cannot be read gives a 12-pixel font with an empty face name instead of a
        // failed status.
        if (!GetObjectW(font, sizeof lf, &lf)) lf.lfHeight = -12;
        return &lf;
      }()) {}

Status Font::GetFamily(FontFamily *f) const {
  if (!f) return InvalidParameter;
  *f = FontFamily(family_.c_str());
  return Ok;
}

// Shared, read-only instances, as with the generic families; the caller does not own them.
const StringFormat *StringFormat::GenericDefault() {
  static const StringFormat f;
  return &f;
}
const StringFormat *StringFormat::GenericTypographic() {
  static const StringFormat f(StringFormatFlagsNoClip);
  return &f;
}

// Image attributes.

Status ImageAttributes::SetColorKey(const Color &low, const Color &high, ColorAdjustType) {
  // Both ends are kept as straight ARGB. Apply compares red, green and blue separately and counts
  // the limits as inside.
  key_ = {low.GetValue(), high.GetValue()};
  return Ok;
}

Status ImageAttributes::SetRemapTable(UINT count, const ColorMap *map, ColorAdjustType) {
  // A null map is accepted with a count of zero, which clears the table. Any earlier table is
  // replaced, and the entries are copied.
  if (!map && count) return InvalidParameter;
  remap_.assign(map, map + count);
  return Ok;
}

Status ImageAttributes::SetColorMatrix(const ColorMatrix *m, ColorMatrixFlags, ColorAdjustType) {
  if (!m) return InvalidParameter;
  matrix_ = *m;
  return Ok;
}

// Adjusts one stored pixel in a fixed order: remap, then matrix, then colour key. The work is done
// on straight colour, since the tables and the key are given that way, and the result is
// premultiplied again. Each step sees the previous one's output.
uint32_t ImageAttributes::Apply(uint32_t p) const {
  ARGB c = Unpremultiply(p);
  // The first matching entry wins and its result is not looked up again. Alpha must match as well
  // as colour.
  for (const ColorMap &m : remap_)
    if (m.oldColor.GetValue() == c) {
      c = m.newColor.GetValue();
      break;
    }
  if (matrix_) {
    // The row vector R, G, B, A, 1 is multiplied by the matrix, so the fifth row adds a constant
    // to each channel. An identity matrix with m[3][3] = 0.5 turns alpha 255 into 127.5, rounded
    // to 128.
    double v[5] = {((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0,
                   (c >> 24) / 255.0, 1};
    double o[4];
    for (int j = 0; j < 4; ++j) {
      double s = 0;
      for (int i = 0; i < 5; ++i) s += v[i] * matrix_->m[i][j];
      // Limits each channel before it becomes a byte, so that an overshoot saturates instead of
      // running into its neighbour.
      o[j] = std::clamp(s, 0.0, 1.0);
    }
    auto b = [](double x) { return static_cast<ARGB>(std::lround(x * 255)); };
    c = (b(o[3]) << 24) | (b(o[0]) << 16) | (b(o[1]) << 8) | b(o[2]);
  }
  if (key_) {
    auto in = [&](int s) {
      uint32_t lo = (key_->first >> s) & 0xFF, hi = (key_->second >> s) & 0xFF, x = (c >> s) & 0xFF;
      return x >= lo && x <= hi;
    };
    // The pixel vanishes only if all three channels are in range; its alpha plays no part.
    if (in(16) && in(8) && in(0)) c = 0;
  }
  return Premultiply(c);
}

// Graphics.

struct Graphics::Impl {
  // An image drawn on a DC at its own size at whole-pixel places, without attributes: the
  // painter's source-over of premultiplied pixels, done here. False where the painter is needed.
  static bool PlainImage(const Graphics &g, const Image &img, const RectF &dst, REAL sx, REAL sy,
                         REAL sw, REAL sh, Status &status) {
    // Each test rules out something a plain blend cannot do: a bitmap target, an extra clip,
    // copying instead of blending, and scaling or rotation from the transform or from unequal
    // rectangles. A pure translation in m_[4] and m_[5] is allowed.
    if (!g.dc_ || g.image_ || g.clip_ || g.compositing_ == CompositingModeSourceCopy ||
        g.m_[0] != 1 || g.m_[1] != 0 || g.m_[2] != 0 || g.m_[3] != 1 || dst.Width != sw ||
        dst.Height != sh)
      return false;
    auto whole = [](double v, int &out) {
      // Written as a negated comparison so that NaN fails too. The bound keeps the cast to int
      // defined and leaves room for adding two such values below.
      if (!(std::abs(v) < (1 << 27))) return false;
      out = static_cast<int>(v);
      return out == v;
    };
    int x, y, ix, iy, w, h;
    // The source must lie inside the image, as the row pointers below are not checked again.
    // Anything else is left to the painter.
    if (!whole(dst.X + g.m_[4], x) || !whole(dst.Y + g.m_[5], y) || !whole(sx, ix) ||
        !whole(sy, iy) || !whole(sw, w) || !whole(sh, h) || ix < 0 || iy < 0 ||
        int64_t{ix} + w > img.w_ || int64_t{iy} + h > img.h_)
      return false;
    qv::gdi::EnsureQt();
    auto dc = qv::gdi::GetDC_(g.dc_);
    if (!dc) {
      // Returning true means the call is finished and status holds its result, even when that
      // result is an error.
      status = InvalidParameter;
      return true;
    }
    status = Ok;
    qv::gdi::Target t = qv::gdi::GetTarget(dc);
    if (!t) return true;
    int ox, oy;
    const qv::gdi::Xf xf = qv::gdi::LogicalToDevice(dc);
    // Fractional device offsets go to the painter. Nothing has been drawn yet, so returning false
    // here cannot draw the image twice.
    if (!whole(t.origin.x + xf.dx, ox) || !whole(t.origin.y + xf.dy, oy)) return false;
    x += ox;
    y += oy;
    // Blends the part of the image inside each clip rectangle. The rectangles must not overlap, or
    // a translucent pixel would be blended twice.
    for (const RECT &c : qv::gdi::CachedClip(dc, t).rects) {
      // With the image at x = 4 and a clip starting at 10, x0 is 10 and reading starts x0 - x = 6
      // pixels into the source row. The right edge is summed in 64 bits.
      const int x0 = std::max<int>(c.left, x), x1 = std::min<int64_t>(c.right, int64_t{x} + w);
      const int y0 = std::max<int>(c.top, y), y1 = std::min<int64_t>(c.bottom, int64_t{y} + h);
      // The x0 < x1 test must hold before the width is cast to size_t, where a negative value
      // would become huge.
      for (int row = y0; row < y1 && x0 < x1; ++row)
        qv::gdi::BlendOver(
            t.Row(row) + x0,
            img.px_.data() + static_cast<size_t>(row - y + iy) * img.w_ + ix + (x0 - x),
            static_cast<size_t>(x1 - x0));
    }
    // Reported once, after all pixels are written, as Paint does too.
    qv::gdi::Touched(t);
    return true;
  }

  // Runs `draw` with a painter on the graphics' pixels.
  template <class F>
  static Status Paint(const Graphics &g, F draw) {
    // Picks the pixel memory, either the image's own or the DC's target, sets clip, transform and
    // hints from the Graphics, then calls draw. This happens anew for each call, so no painter
    // state survives between drawing calls.
    qv::gdi::EnsureQt();
    QImage img;
    qv::gdi::Target t;
    std::vector<uint32_t> copy;
    QRegion clip;
    QTransform base;
    bool haveClip = false;
    if (g.image_) {
      // The QImage wraps px_ without copying, so the painter writes straight into the bitmap. The
      // format matches the premultiplied storage.
      img = QImage(reinterpret_cast<uchar *>(g.image_->px_.data()), g.image_->w_, g.image_->h_,
                   g.image_->w_ * 4, QImage::Format_ARGB32_Premultiplied);
    } else {
      auto dc = qv::gdi::GetDC_(g.dc_);
      if (!dc) return InvalidParameter;
      t = qv::gdi::GetTarget(dc);
      if (!t) return Ok;  // nothing to draw into (recording, information, metafile DCs)
      // Stride counts pixels, hence the factor of 4 for Qt. It is negative when rows run
      // bottom-up; such a target is painted through a top-down copy.
      if (t.stride > 0) {
        img = QImage(reinterpret_cast<uchar *>(t.row0), t.w, t.h, t.stride * 4,
                     QImage::Format_ARGB32_Premultiplied);
      } else {
        copy.resize(static_cast<size_t>(t.w) * t.h);
        for (int y = 0; y < t.h; ++y)
          std::memcpy(&copy[static_cast<size_t>(y) * t.w], t.Row(y), 4 * t.w);
        img = QImage(reinterpret_cast<uchar *>(copy.data()), t.w, t.h, t.w * 4,
                     QImage::Format_ARGB32_Premultiplied);
      }
      for (const RECT &r : qv::gdi::CachedClip(dc, t).rects)
        clip += QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
      // Kept apart from the region itself, since an empty region must hide everything rather than
      // mean that no clip is set.
      haveClip = true;
      qv::gdi::Xf x = qv::gdi::LogicalToDevice(dc);
      base = QTransform::fromTranslate(t.origin.x + x.dx, t.origin.y + x.dy);
    }
    {
      // The painter lives in its own block so that it has finished before the copy is written back
      // and the target is reported as changed.
      QPainter p(&img);
      // Set while the transform is still the identity, because the rectangles are in target
      // pixels.
      if (haveClip) p.setClipRegion(clip);
      p.setTransform(base);
      QTransform world(g.m_[0], g.m_[1], g.m_[2], g.m_[3], g.m_[4], g.m_[5]);
      // QTransform multiplies row vectors, so the left factor acts first: world coordinates, then
      // the DC's offset.
      p.setTransform(world * base);
      // The rectangle is read in world coordinates under the transform just set. On a DC it can
      // only narrow the device clip, while an image has no clip to intersect with.
      if (g.clip_)
        p.setClipRect(QRectF(g.clip_->X, g.clip_->Y, g.clip_->Width, g.clip_->Height),
                      haveClip ? Qt::IntersectClip : Qt::ReplaceClip);
      bool aa = g.smoothing_ == SmoothingModeAntiAlias || g.smoothing_ == SmoothingModeHighQuality;
      p.setRenderHint(QPainter::Antialiasing, aa);
      p.setRenderHint(QPainter::TextAntialiasing,
                      g.textHint_ != TextRenderingHintSingleBitPerPixel &&
                          g.textHint_ != TextRenderingHintSingleBitPerPixelGridFit);
      p.setRenderHint(QPainter::SmoothPixmapTransform,
                      g.interpolation_ != InterpolationModeNearestNeighbor);
      if (g.compositing_ == CompositingModeSourceCopy)
        p.setCompositionMode(QPainter::CompositionMode_Source);
      // Runs last so that the callback can override these settings, as Clear does.
      draw(p);
    }
    // The copy is non-empty only for bottom-up targets; Row puts each line back in its proper
    // place.
    if (!copy.empty())
      for (int y = 0; y < t.h; ++y)
        std::memcpy(t.Row(y), &copy[static_cast<size_t>(y) * t.w], 4 * t.w);
    if (t) qv::gdi::Touched(t);
    return Ok;
  }

  // Builds the Qt font for drawing and measuring alike, so that both use the same pixel size.
  // Image targets count as 96 dpi; a DC supplies its own vertical resolution.
  static QFont FontOf(const Graphics &g, const Font *f) {
    QFont q(QString::fromUtf16(qv::gdi::MappedFamily(f->family_.c_str())));
    double dpi = 96;
    if (g.dc_) dpi = GetDeviceCaps(g.dc_, LOGPIXELSY);
    double px = f->size_;
    switch (f->unit_) {
      case UnitPoint:
        // A point is 1/72 inch: 12 points at 96 dpi make 16 pixels.
        px = f->size_ * dpi / 72;
        break;
      case UnitInch:
        px = f->size_ * dpi;
        break;
      case UnitMillimeter:
        px = f->size_ * dpi / 25.4;
        break;
      case UnitDocument:
        px = f->size_ * dpi / 300;
        break;
      default:
        break;
    }
    // Qt takes whole pixels and rejects sizes below 1. Ten points at 96 dpi are 13.33 pixels and
    // become 13.
    q.setPixelSize(std::max(1, static_cast<int>(std::lround(px))));
    q.setBold(f->style_ & FontStyleBold);
    q.setItalic(f->style_ & FontStyleItalic);
    q.setUnderline(f->style_ & FontStyleUnderline);
    q.setStrikeOut(f->style_ & FontStyleStrikeout);
    return q;
  }

  // Translates alignment and wrapping into Qt's flags. A null format means top left with word
  // wrap.
  static int Flags(const StringFormat *fmt) {
    int fl = 0;
    StringAlignment a = fmt ? fmt->align_ : StringAlignmentNear,
                    l = fmt ? fmt->lineAlign_ : StringAlignmentNear;
    fl |= a == StringAlignmentCenter ? Qt::AlignHCenter
          : a == StringAlignmentFar  ? Qt::AlignRight
                                     : Qt::AlignLeft;
    fl |= l == StringAlignmentCenter ? Qt::AlignVCenter
          : l == StringAlignmentFar  ? Qt::AlignBottom
                                     : Qt::AlignTop;
    // Wrapping is on unless the format forbids it, so the flag is tested in the negative.
    if (!fmt || !(fmt->flags_ & StringFormatFlagsNoWrap)) fl |= Qt::TextWordWrap;
    return fl;
  }

  static QPainterPath PathOf(const GraphicsPath &path) {
    QPainterPath qp;
    qp.setFillRule(path.GetFillMode() == FillModeWinding ? Qt::WindingFill : Qt::OddEvenFill);
    for (const auto &f : path.Figures()) {
      if (f.pts.empty()) continue;
      // Each figure starts with a move, which keeps it unconnected to the one before.
      qp.moveTo(f.pts[0].X, f.pts[0].Y);
      for (size_t i = 1; i < f.pts.size(); ++i) qp.lineTo(f.pts[i].X, f.pts[i].Y);
      if (f.closed) qp.closeSubpath();
    }
    return qp;
  }

  static QPen PenOf(const Pen *p) {
    // The width is in world units and scales with the transform, except that Qt draws a width of
    // zero as one pixel.
    QPen q(QC(p->color_), p->width_);
    // Qt would default to square caps and bevel joins; flat caps and mitred corners are what GDI+
    // pens start with.
    q.setCapStyle(Qt::FlatCap);
    q.setJoinStyle(Qt::MiterJoin);
    return q;
  }
};

namespace {
// Applies t before (prepend) or after (append) the transform m (m11, m12, m21, m22, dx, dy).
void Compose(double *m, const QTransform &t, MatrixOrder order) {
  QTransform cur(m[0], m[1], m[2], m[3], m[4], m[5]);
  // The left factor is applied first. After a translation by 10, prepending a scale of 2 sends x =
  // 1 to 1 * 2 + 10 = 12, while appending it gives (1 + 10) * 2 = 22.
  cur = order == MatrixOrderPrepend ? t * cur : cur * t;
  m[0] = cur.m11();
  m[1] = cur.m12();
  m[2] = cur.m21();
  m[3] = cur.m22();
  m[4] = cur.dx();
  m[5] = cur.dy();
}
}  // namespace

// Only the handle is kept; it is looked up again at each drawing call, so the DC must exist as
// long as drawing goes on.
Graphics::Graphics(HDC dc) : dc_(dc) {
  if (!qv::gdi::GetDC_(dc)) status_ = InvalidParameter;
}
// Draws directly into the image's pixels without owning it, so the image must outlive this object.
Graphics::Graphics(Image *image) : image_(image) {
  if (!image || image->px_.empty()) status_ = InvalidParameter;
}
Graphics::~Graphics() = default;

Status Graphics::TranslateTransform(REAL dx, REAL dy, MatrixOrder order) {
  Compose(m_, QTransform::fromTranslate(dx, dy), order);
  return Ok;
}
Status Graphics::ScaleTransform(REAL sx, REAL sy, MatrixOrder order) {
  Compose(m_, QTransform::fromScale(sx, sy), order);
  return Ok;
}
Status Graphics::RotateTransform(REAL deg, MatrixOrder order) {
  QTransform t;
  // Degrees, clockwise on screen because y points down.
  t.rotate(deg);
  Compose(m_, t, order);
  return Ok;
}
Status Graphics::ResetTransform() {
  double id[6] = {1, 0, 0, 1, 0, 0};
  std::copy(id, id + 6, m_);
  return Ok;
}
Status Graphics::SetClip(const Rect &r) {
  // Replaces any earlier rectangle instead of intersecting with it.
  clip_ = RectF(REAL(r.X), REAL(r.Y), REAL(r.Width), REAL(r.Height));
  return Ok;
}
Status Graphics::SetClip(const RectF &r) {
  clip_ = r;
  return Ok;
}
Status Graphics::ResetClip() {
  // Removes only the Graphics' own rectangle; a DC's clip still applies in Paint.
  clip_.reset();
  return Ok;
}

Status Graphics::Clear(const Color &c) {
  return Impl::Paint(*this, [&](QPainter &p) {
    // Source mode makes the colour replace what is there, alpha included; blending a transparent
    // colour would change nothing.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    // Without the world transform the rectangle covers the whole device. The clips set up by Paint
    // stay in force.
    p.resetTransform();
    p.fillRect(QRect(0, 0, p.device()->width(), p.device()->height()), QC(c));
  });
}

Status Graphics::FillRectangle(const Brush *b, INT x, INT y, INT w, INT h) {
  return FillRectangle(b, REAL(x), REAL(y), REAL(w), REAL(h));
}
Status Graphics::FillRectangle(const Brush *b, REAL x, REAL y, REAL w, REAL h) {
  if (!b || w < 0 || h < 0) return InvalidParameter;
  return Impl::Paint(*this, [&](QPainter &p) { p.fillRect(QRectF(x, y, w, h), QC(b->color_)); });
}
Status Graphics::FillEllipse(const Brush *b, REAL x, REAL y, REAL w, REAL h) {
  if (!b) return InvalidParameter;
  return Impl::Paint(*this, [&](QPainter &p) {
    // A pen would add an outline around the filled area.
    p.setPen(Qt::NoPen);
    p.setBrush(QC(b->color_));
    p.drawEllipse(QRectF(x, y, w, h));
  });
}
Status Graphics::FillPath(const Brush *b, const GraphicsPath *path) {
  if (!b || !path) return InvalidParameter;
  return Impl::Paint(*this, [&](QPainter &p) { p.fillPath(Impl::PathOf(*path), QC(b->color_)); });
}
Status Graphics::DrawLine(const Pen *pen, REAL x1, REAL y1, REAL x2, REAL y2) {
  if (!pen) return InvalidParameter;
  return Impl::Paint(*this, [&](QPainter &p) {
    p.setPen(Impl::PenOf(pen));
    p.drawLine(QPointF(x1, y1), QPointF(x2, y2));
  });
}
Status Graphics::DrawLines(const Pen *pen, const PointF *pts, INT n) {
  if (!pen || !pts || n < 2) return InvalidParameter;
  return Impl::Paint(*this, [&](QPainter &p) {
    p.setPen(Impl::PenOf(pen));
    std::vector<QPointF> q;
    for (INT i = 0; i < n; ++i) q.emplace_back(pts[i].X, pts[i].Y);
    p.drawPolyline(q.data(), n);
  });
}
Status Graphics::DrawLines(const Pen *pen, const Point *pts, INT n) {
  // Only pts is checked here because it is read here. The pen and a count below 2 are refused by
  // the overload this calls.
  if (!pts) return InvalidParameter;
  std::vector<PointF> f;
  for (INT i = 0; i < n; ++i) f.emplace_back(REAL(pts[i].X), REAL(pts[i].Y));
  return DrawLines(pen, f.data(), n);
}
Status Graphics::DrawRectangle(const Pen *pen, REAL x, REAL y, REAL w, REAL h) {
  if (!pen) return InvalidParameter;
  return Impl::Paint(*this, [&](QPainter &p) {
    p.setPen(Impl::PenOf(pen));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(x, y, w, h));
  });
}
Status Graphics::DrawEllipse(const Pen *pen, REAL x, REAL y, REAL w, REAL h) {
  if (!pen) return InvalidParameter;
  return Impl::Paint(*this, [&](QPainter &p) {
    p.setPen(Impl::PenOf(pen));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(x, y, w, h));
  });
}
Status Graphics::DrawArc(const Pen *pen, REAL x, REAL y, REAL w, REAL h, REAL start, REAL sweep) {
  GraphicsPath path;
  // The arc becomes a path of chords, never closed, so no line joins its ends. A null pen is
  // caught by DrawPath.
  if (path.AddArc(x, y, w, h, start, sweep) != Ok) return InvalidParameter;
  return DrawPath(pen, &path);
}
Status Graphics::DrawPath(const Pen *pen, const GraphicsPath *path) {
  if (!pen || !path) return InvalidParameter;
  return Impl::Paint(*this, [&](QPainter &p) {
    p.setPen(Impl::PenOf(pen));
    // drawPath fills as well as strokes, so the brush is switched off.
    p.setBrush(Qt::NoBrush);
    p.drawPath(Impl::PathOf(*path));
  });
}

Status Graphics::DrawImage(Image *img, INT x, INT y) {
  if (!img) return InvalidParameter;
  // The shorter overloads supply the whole image as the source and all end in the RectF version
  // with attributes, which does the drawing.
  return DrawImage(img, Rect(x, y, INT(img->w_), INT(img->h_)), 0, 0, img->w_, img->h_, UnitPixel);
}
Status Graphics::DrawImage(Image *img, REAL x, REAL y) {
  if (!img) return InvalidParameter;
  return DrawImage(img, RectF(x, y, REAL(img->w_), REAL(img->h_)), 0, 0, REAL(img->w_),
                   REAL(img->h_), UnitPixel);
}
Status Graphics::DrawImage(Image *img, INT x, INT y, INT w, INT h) {
  if (!img) return InvalidParameter;
  return DrawImage(img, Rect(x, y, w, h), 0, 0, img->w_, img->h_, UnitPixel);
}
Status Graphics::DrawImage(Image *img, const RectF &dst) {
  if (!img) return InvalidParameter;
  return DrawImage(img, dst, 0, 0, REAL(img->w_), REAL(img->h_), UnitPixel);
}
Status Graphics::DrawImage(Image *img, INT x, INT y, INT sx, INT sy, INT sw, INT sh, Unit unit) {
  // The destination takes the source's size, so there is no scaling apart from the world
  // transform.
  return DrawImage(img, Rect(x, y, sw, sh), sx, sy, sw, sh, unit);
}
Status Graphics::DrawImage(Image *img, const Rect &dst, INT sx, INT sy, INT sw, INT sh, Unit unit,
                           const ImageAttributes *attrs, void *abort, void *data) {
  return DrawImage(img, RectF(REAL(dst.X), REAL(dst.Y), REAL(dst.Width), REAL(dst.Height)),
                   REAL(sx), REAL(sy), REAL(sw), REAL(sh), unit, attrs, abort, data);
}
Status Graphics::DrawImage(Image *img, const RectF &dst, REAL sx, REAL sy, REAL sw, REAL sh,
                           Unit unit, const ImageAttributes *attrs, void *, void *) {
  // Source rectangles are understood in pixels only; other units are refused, as are empty images
  // and empty source rectangles.
  if (!img || img->px_.empty() || unit != UnitPixel || sw <= 0 || sh <= 0) return InvalidParameter;
  Status plain;
  // The direct blend is tried first, and only without attributes, since it does not apply them.
  // plain is meaningful only when the call returns true.
  if ((!attrs || attrs->Empty()) && Impl::PlainImage(*this, *img, dst, sx, sy, sw, sh, plain))
    return plain;
  QImage src(reinterpret_cast<const uchar *>(img->px_.data()), img->w_, img->h_, img->w_ * 4,
             QImage::Format_ARGB32_Premultiplied);
  QImage adjusted;
  if (attrs && !attrs->Empty()) {
    // A deep copy, so the attributes change what is drawn and not the caller's image. The whole
    // image is adjusted, whatever the source rectangle.
    adjusted = src.copy();
    for (int y = 0; y < adjusted.height(); ++y) {
      auto *row = reinterpret_cast<uint32_t *>(adjusted.scanLine(y));
      for (int x = 0; x < adjusted.width(); ++x) row[x] = attrs->Apply(row[x]);
    }
  }
  const QImage &use = adjusted.isNull() ? src : adjusted;
  return Impl::Paint(*this, [&](QPainter &p) {
    p.drawImage(QRectF(dst.X, dst.Y, dst.Width, dst.Height), use, QRectF(sx, sy, sw, sh));
  });
}

Status Graphics::DrawString(const WCHAR *s, INT n, const Font *f, const RectF &layout,
                            const StringFormat *fmt, const Brush *b) {
  if (!s || !f || !b) return InvalidParameter;
  QString text = ToQ(s, n);
  return Impl::Paint(*this, [&](QPainter &p) {
    p.setFont(Impl::FontOf(*this, f));
    p.setPen(QC(b->color_));
    // An empty layout rectangle stands for a bare point, which is how the PointF overloads call
    // this.
    if (layout.Width <= 0 || layout.Height <= 0) {
      QFontMetricsF fm(p.font());
      // Qt places text by its baseline while the layout point is the top, so the ascent is added.
      p.drawText(QPointF(layout.X, layout.Y + fm.ascent()), text);
    } else {
      p.drawText(QRectF(layout.X, layout.Y, layout.Width, layout.Height), Impl::Flags(fmt), text);
    }
  });
}
Status Graphics::DrawString(const WCHAR *s, INT n, const Font *f, const PointF &o, const Brush *b) {
  return DrawString(s, n, f, RectF(o.X, o.Y, 0, 0), nullptr, b);
}
Status Graphics::DrawString(const WCHAR *s, INT n, const Font *f, const PointF &o,
                            const StringFormat *fmt, const Brush *b) {
  return DrawString(s, n, f, RectF(o.X, o.Y, 0, 0), fmt, b);
}

Status Graphics::MeasureString(const WCHAR *s, INT n, const Font *f, const RectF &layout,
                               const StringFormat *fmt, RectF *bounds, INT *fitted,
                               INT *lines) const {
  if (!s || !f || !bounds) return InvalidParameter;
  // Measuring does not pass through Paint, so Qt has to be set up here before font metrics are
  // used.
  qv::gdi::EnsureQt();
  QString text = ToQ(s, n);
  QFontMetricsF fm(Impl::FontOf(*this, f));
  QRectF r;
  if (layout.Width <= 0 || layout.Height <= 0) {
    // A point has no limits, so a very large rectangle is used and no wrapping is asked for.
    r = fm.boundingRect(QRectF(layout.X, layout.Y, 1e6, 1e6), Qt::AlignLeft | Qt::AlignTop, text);
  } else {
    r = fm.boundingRect(QRectF(layout.X, layout.Y, layout.Width, layout.Height), Impl::Flags(fmt),
                        text);
  }
  *bounds = RectF(REAL(r.x()), REAL(r.y()), REAL(r.width()), REAL(r.height()));
  if (fitted) *fitted = text.size();
  // The line count is derived from the height: 32 pixels at a spacing of 16 give 2. Empty text
  // still counts as one line.
  if (lines) *lines = std::max(1, static_cast<int>(std::lround(r.height() / fm.lineSpacing())));
  return Ok;
}
Status Graphics::MeasureString(const WCHAR *s, INT n, const Font *f, const PointF &o,
                               RectF *bounds) const {
  return MeasureString(s, n, f, RectF(o.X, o.Y, 0, 0), nullptr, bounds);
}
Status Graphics::MeasureString(const WCHAR *s, INT n, const Font *f, const PointF &o,
                               const StringFormat *fmt, RectF *bounds) const {
  return MeasureString(s, n, f, RectF(o.X, o.Y, 0, 0), fmt, bounds);
}

// Flat API.

namespace {
// Hands a new bitmap to a flat-API caller, or its failure.
Status Hand(Bitmap *b, GpBitmap **out) {
  // Read before the delete below. On failure the caller gets null and has nothing to free; on
  // success ownership passes to the caller. b itself must not be null.
  Status s = b->GetLastStatus();
  if (s != Ok) {
    delete b;
    *out = nullptr;
    return s;
  }
  *out = b;
  return Ok;
}
}  // namespace

Status GdipCreateBitmapFromGdiDib(const BITMAPINFO *bmi, void *bits, GpBitmap **out) {
  if (!out) return InvalidParameter;
  // The constructor cannot return an error, so Hand turns its status into the result.
  return Hand(new Bitmap(bmi, bits), out);
}

Status GdipCreateBitmapFromResource(HINSTANCE module, const WCHAR *name, GpBitmap **out) {
  if (!out) return InvalidParameter;
  return Hand(Bitmap::FromResource(module, name), out);
}

Status GdipCreateBitmapFromStream(IStream *stream, GpBitmap **out) {
  if (!out) return InvalidParameter;
  return Hand(Bitmap::FromStream(stream), out);
}

Status GdipCreateHBITMAPFromBitmap(GpBitmap *bitmap, HBITMAP *out, ARGB background) {
  if (!bitmap || !out) return InvalidParameter;
  // The handle belongs to the caller and is independent of the bitmap, which may be disposed
  // first.
  return bitmap->GetHBITMAP(Color(background), out);
}

Status GdipDrawImageRectRectI(GpGraphics *g, GpImage *img, INT dx, INT dy, INT dw, INT dh, INT sx,
                              INT sy, INT sw, INT sh, GpUnit unit, const GpImageAttributes *attrs,
                              void *abort, void *data) {
  if (!g) return InvalidParameter;
  // Only g is checked here, as it is needed for the call; DrawImage refuses a null image itself.
  return g->DrawImage(img, Rect(dx, dy, dw, dh), sx, sy, sw, sh, unit, attrs, abort, data);
}

Status GdipFillRectangleI(GpGraphics *g, GpBrush *b, INT x, INT y, INT w, INT h) {
  if (!g) return InvalidParameter;
  return g->FillRectangle(b, x, y, w, h);
}

Status GdipDisposeImage(GpImage *img) {
  // Releases what the create functions above handed out. Null is accepted, since deleting a null
  // pointer does nothing.
  delete img;
  return Ok;
}

}  // namespace Gdiplus

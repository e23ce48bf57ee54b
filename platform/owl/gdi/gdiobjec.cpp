/*
 * Creates, queries and frees the GDI objects behind the wrapper classes, and keeps
 * device-independent bitmaps in plain memory. Constructors that create or load an object end in
 * CheckValid, so a failed creation becomes a TXGdi exception instead of a wrapper around null;
 * those that adopt an existing handle skip the check. Deletion rests on two shared fields, Handle
 * and ShouldDelete, which the destructors of TGdiObject, TIcon and TCursor read. TDib leaves
 * Handle null: its header, colour table and pixels share one byte vector, which TBitmap
 * constructors turn into a GDI bitmap and a TDib constructor fills from one.
 */
#include "platform/owl/gdi/gdiobjec.h"

#include <cstring>

#include "platform/owl/gdi/dc.h"
#include "platform/resources/resources.h"
#include "platform/win/input.h"

namespace owl {

// Runs in constructor bodies, when the base is already built. A throw there still runs the
// TGdiObject destructor, which finds a null Handle and deletes nothing.
void TGdiBase::CheckValid(const char16_t *what) {
  if (!Handle) throw TXGdi(tstring(u"Could not create the ") + what);
}

// A borrowed handle has ShouldDelete false and a moved-from object has a null Handle, so neither
// is deleted here.
TGdiObject::~TGdiObject() {
  if (Handle && ShouldDelete) ::DeleteObject(static_cast<HGDIOBJ>(Handle));
}

// The base starts with NoAutoDelete and then takes the source's flag, so a borrowed handle stays
// borrowed after the move.
TGdiObject::TGdiObject(TGdiObject &&other) noexcept : TGdiBase(other.Handle, NoAutoDelete) {
  ShouldDelete = other.ShouldDelete;
  // Without this both destructors would delete the same handle.
  other.Handle = nullptr;
  other.ShouldDelete = false;
}

// ---- Pens ----

TPen::TPen(HPEN handle, TAutoDelete autoDelete) : TGdiObject(handle, autoDelete) {}

TPen::TPen(const TColor &color, int width, int style)
    : TGdiObject(::CreatePen(style, width, color), AutoDelete) {
  CheckValid(u"pen");
}

TPen::TPen(const LOGPEN &logPen) : TGdiObject(::CreatePenIndirect(&logPen), AutoDelete) {
  CheckValid(u"pen");
}

// Asks GDI at each call, since the wrapper stores no attributes. A failed query gives a default
// TColor, not an exception.
TColor TPen::GetColor() const {
  LOGPEN lp{};
  return GetObject(lp) ? TColor(lp.lopnColor) : TColor();
}

// LOGPEN keeps the width in the x of a POINT and leaves y unused. Zero also stands for a failed
// query.
int TPen::GetWidth() const {
  LOGPEN lp{};
  return GetObject(lp) ? lp.lopnWidth.x : 0;
}

int TPen::GetStyle() const {
  LOGPEN lp{};
  return GetObject(lp) ? static_cast<int>(lp.lopnStyle) : 0;
}

// ---- Brushes ----

TBrush::TBrush(HBRUSH handle, TAutoDelete autoDelete) : TGdiObject(handle, autoDelete) {}

TBrush::TBrush(const TColor &color) : TGdiObject(nullptr, AutoDelete) {
  if (color.IsSysColor()) {
    // The layer's shared brush of a system colour: never deleted.
    Handle = qv::gdi::SysColorBrush(color.Index());
    // The base was built with AutoDelete, so the flag has to be cleared on this path or the
    // destructor would delete the shared brush.
    ShouldDelete = false;
  } else {
    Handle = ::CreateSolidBrush(color);
  }
  CheckValid(u"brush");
}

TBrush::TBrush(const TColor &color, int hatchStyle)
    : TGdiObject(::CreateHatchBrush(hatchStyle, color), AutoDelete) {
  CheckValid(u"brush");
}

TBrush::TBrush(const TBitmap &pattern)
    : TGdiObject(::CreatePatternBrush(pattern.GetHandle()), AutoDelete) {
  CheckValid(u"brush");
}

TBrush::TBrush(const LOGBRUSH &logBrush)
    : TGdiObject(::CreateBrushIndirect(&logBrush), AutoDelete) {
  CheckValid(u"brush");
}

// lbColor has a meaning for solid and hatched brushes only; for a pattern brush it says nothing
// about the colours of the pattern.
TColor TBrush::GetColor() const {
  LOGBRUSH lb{};
  return GetObject(lb) ? TColor(lb.lbColor) : TColor();
}

const uint8 THatch8x8Brush::Hatch22F1[8] = {0x99, 0x33, 0x66, 0xCC, 0x99, 0x33, 0x66, 0xCC};
const uint8 THatch8x8Brush::Hatch13F1[8] = {0x88, 0x11, 0x22, 0x44, 0x88, 0x11, 0x22, 0x44};
const uint8 THatch8x8Brush::Hatch11F1[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
const uint8 THatch8x8Brush::Hatch22B1[8] = {0xCC, 0x66, 0x33, 0x99, 0xCC, 0x66, 0x33, 0x99};
const uint8 THatch8x8Brush::Hatch13B1[8] = {0x44, 0x22, 0x11, 0x88, 0x44, 0x22, 0x11, 0x88};

// Lays out a packed DIB on the stack: a 40-byte header, two 4-byte colours and eight 4-byte rows,
// 80 bytes without padding between them, so the address of the struct can be passed as one block.
// Returns null on failure and leaves the check to the caller.
HBRUSH THatch8x8Brush::Create(const uint8 hatch[8], const TColor &fg, const TColor &bg) {
  // A two-entry DIB: set bits take the foreground colour.
  struct {
    BITMAPINFOHEADER h;
    RGBQUAD colors[2];
    // DIB rows are padded to four bytes, so eight pixels at one bit each still take a whole DWORD.
    DWORD rows[8];
  } dib{};
  dib.h.biSize = sizeof(BITMAPINFOHEADER);
  dib.h.biWidth = 8;
  // A negative height makes the DIB top-down, so hatch[0] is the top row. A positive one would
  // turn the pattern upside down.
  dib.h.biHeight = -8;
  dib.h.biPlanes = 1;
  dib.h.biBitCount = 1;
  dib.h.biClrUsed = 2;
  // COLORREF holds red in its low byte while RGBQUAD starts with blue, so the channels are taken
  // apart and reordered: RGB(255, 0, 0) becomes {0, 0, 255, 0}. Entry 0 is the background because
  // clear bits index it.
  COLORREF b = bg.GetValue(), f = fg.GetValue();
  dib.colors[0] = RGBQUAD{GetBValue(b), GetGValue(b), GetRValue(b), 0};
  dib.colors[1] = RGBQUAD{GetBValue(f), GetGValue(f), GetRValue(f), 0};
  // On a little-endian machine the hatch byte comes first in the row's memory, where its bit 7 is
  // the leftmost pixel. The other three bytes are padding.
  for (int i = 0; i < 8; ++i) dib.rows[i] = hatch[i];
  return ::CreateDIBPatternBrushPt(&dib, DIB_RGB_COLORS);
}

// AutoDelete must be named here: the handle constructor of TBrush borrows by default, and the new
// brush would then leak.
THatch8x8Brush::THatch8x8Brush(const uint8 hatch[8], const TColor &fg, const TColor &bg)
    : TBrush(Create(hatch, fg, bg), AutoDelete) {
  CheckValid(u"brush");
}

// Replaces the brush in place. The new brush is made before the old one is deleted, so a failure
// throws and leaves the object as it was. A handle fetched earlier from an owning object is dead
// after a successful call.
void THatch8x8Brush::Reconstruct(const uint8 hatch[8], const TColor &fg, const TColor &bg) {
  HBRUSH b = Create(hatch, fg, bg);
  if (!b) throw TXGdi(u"Could not create the brush");
  if (Handle && ShouldDelete) ::DeleteObject(static_cast<HGDIOBJ>(Handle));
  Handle = b;
  // The new brush is owned even if the object held a borrowed one until now.
  ShouldDelete = true;
}

// ---- Fonts ----

TFont::TFont(HFONT handle, TAutoDelete autoDelete) : TGdiObject(handle, autoDelete) {}

// The parameter order differs from CreateFontW, which takes the face name last and the pitch after
// the quality. The run of uint8 parameters lets swapped arguments compile silently, so match them
// by name when changing either list.
TFont::TFont(LPCWSTR facename, int height, int width, int escapement, int orientation, int weight,
             uint8 pitchAndFamily, uint8 italic, uint8 underline, uint8 strikeout, uint8 charSet,
             uint8 outputPrecision, uint8 clipPrecision, uint8 quality)
    : TGdiObject(::CreateFontW(height, width, escapement, orientation, weight, italic, underline,
                               strikeout, charSet, outputPrecision, clipPrecision, quality,
                               pitchAndFamily, facename),
                 AutoDelete) {
  CheckValid(u"font");
}

TFont::TFont(const LOGFONTW &logFont) : TGdiObject(::CreateFontIndirectW(&logFont), AutoDelete) {
  CheckValid(u"font");
}

// The result of the query is not reported: after a failure the caller gets the zeroed structure,
// with height 0 and an empty face name.
LOGFONTW TFont::GetObject() const {
  LOGFONTW lf{};
  GetObject(lf);
  return lf;
}

tstring TFont::GetFaceName() const { return GetObject().lfFaceName; }

// Measures in a temporary memory DC, so no window is needed. The DC is destroyed on return, before
// the font can be, so the font does not stay selected anywhere.
TSize TFont::GetTextExtent(LPCWSTR text) const {
  TMemoryDC dc;
  dc.SelectObject(*this);
  return dc.GetTextExtent(text);
}

// Only reads the stock font's description. Each TDefaultGUIFont then creates and owns a font of
// its own, so the stock handle is never up for deletion.
LOGFONTW TDefaultGUIFont::BaseLogFont() {
  LOGFONTW lf{};
  ::GetObjectW(::GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
  return lf;
}

TDefaultGUIFont::TDefaultGUIFont() : TFont(BaseLogFont()) {}

// The lambda runs before the base font exists, which works because BaseLogFont is static. For
// example (0, 700, false) keeps the system height and sets the weight to 700.
TDefaultGUIFont::TDefaultGUIFont(int height, int weight, bool italic)
    : TFont([&] {
        LOGFONTW lf = BaseLogFont();
        // The sign counts: a negative height asks for the character height, a positive one for the
        // cell height, so -12 and 12 give different sizes.
        if (height) lf.lfHeight = height;
        if (weight) lf.lfWeight = weight;
        // Italic has no value that means "keep": false clears it even if the base font has it.
        lf.lfItalic = italic ? 1 : 0;
        return lf;
      }()) {}

// ---- Bitmaps ----

TBitmap::TBitmap(HBITMAP handle, TAutoDelete autoDelete) : TGdiObject(handle, autoDelete) {}

// Rows in bits are padded to two bytes, not to four as in a DIB. With null bits the pixels start
// undefined.
TBitmap::TBitmap(int width, int height, uint8 planes, uint8 bitCount, const void *bits)
    : TGdiObject(::CreateBitmap(width, height, planes, bitCount, bits), AutoDelete) {
  CheckValid(u"bitmap");
}

TBitmap::TBitmap(const BITMAP &bitmap) : TGdiObject(::CreateBitmapIndirect(&bitmap), AutoDelete) {
  CheckValid(u"bitmap");
}

// The format follows the bitmap selected in dc. A fresh memory DC holds a monochrome one, so
// passing it gives a monochrome bitmap; use a screen or window DC for colour.
TBitmap::TBitmap(const TDC &dc, int width, int height, bool discardable)
    : TGdiObject(discardable ? ::CreateDiscardableBitmap(dc, width, height)
                             : ::CreateCompatibleBitmap(dc, width, height),
                 AutoDelete) {
  CheckValid(u"bitmap");
}

// usage is the initialisation flag of CreateDIBitmap, not the meaning of the colour table: with
// CBM_INIT the pixels are copied, with 0 the bitmap is left uninitialised.
TBitmap::TBitmap(const TDC &dc, const TDib &dib, DWORD usage)
    : TGdiObject(::CreateDIBitmap(dc, dib.GetInfoHeader(), usage, dib.GetBits(), dib.GetInfo(),
                                  DIB_RGB_COLORS),
                 AutoDelete) {
  CheckValid(u"bitmap");
}

// The handle is made in the body because the screen DC must exist first. The bitmap takes the
// screen's format, so an 8-bit DIB on a 32-bit screen gives a 32-bit bitmap.
TBitmap::TBitmap(const TDib &dib) : TGdiObject(nullptr, AutoDelete) {
  TScreenDC screen;
  Handle = ::CreateDIBitmap(screen, dib.GetInfoHeader(), CBM_INIT, dib.GetBits(), dib.GetInfo(),
                            DIB_RGB_COLORS);
  CheckValid(u"bitmap");
}

// LoadBitmapW makes a new bitmap for the caller, unlike the icon and cursor loaders, so this one
// is owned.
TBitmap::TBitmap(HINSTANCE instance, TResId resId)
    : TGdiObject(::LoadBitmapW(instance, resId), AutoDelete) {
  CheckValid(u"bitmap");
}

// Zero means that the query failed. The TDib constructor that reads a bitmap relies on this to
// refuse a bad handle.
int TBitmap::Width() const {
  BITMAP bm{};
  return GetObject(bm) ? bm.bmWidth : 0;
}

int TBitmap::Height() const {
  BITMAP bm{};
  return GetObject(bm) ? bm.bmHeight : 0;
}

int TBitmap::Planes() const {
  BITMAP bm{};
  return GetObject(bm) ? bm.bmPlanes : 0;
}

int TBitmap::BitsPixel() const {
  BITMAP bm{};
  return GetObject(bm) ? bm.bmBitsPixel : 0;
}

// ---- DIBs ----

namespace {

// Rounds a row up to whole 32-bit units and returns bytes: 10 pixels at 24 bits are 240 bits, (240
// + 31) / 32 = 8 units, 32 bytes. The casts come before the product so that it is not computed in
// int; callers must have ruled out a negative width.
size_t StrideOf(int width, int bitCount) {
  return ((static_cast<size_t>(width) * static_cast<size_t>(bitCount) + 31) / 32) * 4;
}

// A zero biClrUsed means a full table up to 8 bits, 16 entries at 4 bits for example, and no table
// above that. A count given with a deeper format is kept, since the table still takes up space
// before the pixels.
uint ColorsOf(const BITMAPINFOHEADER &h) {
  if (h.biClrUsed) return h.biClrUsed;
  return h.biBitCount <= 8 ? (1u << h.biBitCount) : 0;
}

}  // namespace

// The pixels and the colour table start as zeros, so a paletted DIB is all black until SetColor
// fills its entries. A negative height is accepted and makes the DIB top-down.
TDib::TDib(int width, int height, uint nColors, uint16 mode) : TGdiBase(nullptr, NoAutoDelete) {
  (void)mode;
  if (width <= 0 || height == 0) throw TXGdi(u"Could not create the DIB");
  // Picks the smallest depth that holds nColors: 2 gives 1 bit, 16 gives 4, 17 gives 8. Zero or
  // more than 256 gives 24 bits and no table.
  int bitCount = nColors == 0 ? 24 : nColors <= 2 ? 1 : nColors <= 16 ? 4 : nColors <= 256 ? 8 : 24;
  // The table has just the entries asked for: 20 colours give 8-bit pixels but 20 entries, so
  // pixel values from 20 up have no colour.
  uint colors = bitCount <= 8 ? (nColors ? nColors : (1u << bitCount)) : 0;
  size_t absH = static_cast<size_t>(height < 0 ? -height : height);
  size_t header = sizeof(BITMAPINFOHEADER) + colors * sizeof(RGBQUAD);
  // For 10 by 4 pixels with 16 colours the header part is 40 + 64 = 104 bytes and a row takes 8,
  // so the block is 104 + 32 = 136 bytes.
  Bits.assign(header + StrideOf(width, bitCount) * absH, 0);
  auto *h = reinterpret_cast<BITMAPINFOHEADER *>(Bits.data());
  h->biSize = sizeof(BITMAPINFOHEADER);
  h->biWidth = width;
  h->biHeight = height;
  h->biPlanes = 1;
  h->biBitCount = static_cast<WORD>(bitCount);
  h->biClrUsed = colors;
  h->biSizeImage = static_cast<DWORD>(Bits.size() - header);
  BitsOffset = header;
  NColors = colors;
}

TDib::TDib(HINSTANCE instance, TResId resId) : TGdiBase(nullptr, NoAutoDelete) {
  std::span<const BYTE> bytes = qv::res::BitmapBits(instance, resId);
  if (bytes.empty()) throw TXGdi(u"Bitmap resource not found");
  InitFromPacked(bytes.data(), bytes.size());
}

TDib::TDib(const void *packedDib, size_t size) : TGdiBase(nullptr, NoAutoDelete) {
  InitFromPacked(static_cast<const BYTE *>(packedDib), size);
}

// Reads the bitmap as 32-bit, bottom-up pixels whatever its own depth. There is no colour table,
// so NColors stays 0 and the colour-mapping methods find nothing to change.
TDib::TDib(const TBitmap &bitmap) : TGdiBase(nullptr, NoAutoDelete) {
  int w = bitmap.Width(), h = bitmap.Height();
  if (w <= 0 || h <= 0) throw TXGdi(u"Could not create the DIB");
  size_t header = sizeof(BITMAPINFOHEADER);
  Bits.assign(header + StrideOf(w, 32) * static_cast<size_t>(h), 0);
  auto *bi = reinterpret_cast<BITMAPINFO *>(Bits.data());
  bi->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi->bmiHeader.biWidth = w;
  bi->bmiHeader.biHeight = h;
  bi->bmiHeader.biPlanes = 1;
  bi->bmiHeader.biBitCount = 32;
  BitsOffset = header;
  TScreenDC screen;
  // GetDIBits takes the wanted format from the header, which must therefore be filled before the
  // call. The bitmap must not be selected into a DC at this moment.
  if (!::GetDIBits(screen, bitmap, 0, static_cast<UINT>(h), Bits.data() + header, bi,
                   DIB_RGB_COLORS))
    throw TXGdi(u"Could not read the bitmap");
}

// Checks the header and sizes against size before any member is set, then copies. The source can
// be released afterwards, and bytes beyond the computed image are dropped.
void TDib::InitFromPacked(const BYTE *data, size_t size) {
  if (!data || size < sizeof(BITMAPINFOHEADER)) throw TXGdi(u"Damaged DIB");
  // Copied out because data need not be aligned for the structure.
  BITMAPINFOHEADER h;
  std::memcpy(&h, data, sizeof h);
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > size || h.biWidth <= 0 || h.biHeight == 0 ||
      h.biPlanes != 1 ||
      (h.biBitCount != 1 && h.biBitCount != 4 && h.biBitCount != 8 && h.biBitCount != 16 &&
       h.biBitCount != 24 && h.biBitCount != 32))
    throw TXGdi(u"Damaged DIB");
  uint colors = ColorsOf(h);
  // Caps the table at 1024 bytes before its size goes into the sum below.
  if (colors > 256) throw TXGdi(u"Damaged DIB");
  // Bit-field images with the plain 40-byte header have three DWORD colour masks between header
  // and pixels; longer headers contain the masks themselves.
  size_t masks = (h.biCompression == 3 && h.biSize == sizeof(BITMAPINFOHEADER)) ? 12 : 0;
  size_t header = h.biSize + masks + colors * sizeof(RGBQUAD);
  // Widened before the negation because the lowest 32-bit value has no positive counterpart in 32
  // bits.
  size_t absH =
      static_cast<size_t>(h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight);
  // Uncompressed sizes are computed, since biSizeImage may be zero there. A compressed size does
  // not follow from the dimensions, so the header's value is used and bounded below.
  size_t image = h.biCompression == 0 || h.biCompression == 3
                     ? StrideOf(h.biWidth, h.biBitCount) * absH
                     : h.biSizeImage;
  // The first test keeps size - header from wrapping, and the subtraction avoids a sum header +
  // image that could overflow.
  if (header > size || image > size - header) throw TXGdi(u"Damaged DIB");
  Bits.assign(data, data + header + image);
  BitsOffset = header;
  NColors = colors;
}

// Drops the sign that marks a top-down DIB; code that walks the rows must look at biHeight for
// their order.
int TDib::Height() const {
  int h = GetInfoHeader()->biHeight;
  return h < 0 ? -h : h;
}

TColor TDib::GetColor(int entry) const {
  if (entry < 0 || static_cast<uint>(entry) >= NColors) return TColor();
  const RGBQUAD &q = GetColors()[entry];
  return TColor(q.rgbRed, q.rgbGreen, q.rgbBlue);
}

// Changes the table only, so every pixel with this index changes colour while the pixel bytes
// stay. Entries out of range are ignored.
void TDib::SetColor(int entry, const TColor &color) {
  if (entry < 0 || static_cast<uint>(entry) >= NColors) return;
  COLORREF c = color.GetValue();
  GetColors()[entry] = RGBQUAD{GetBValue(c), GetGValue(c), GetRValue(c), 0};
}

// Exact match only; among duplicates the lowest index wins. A DIB without a table gives -1.
int TDib::FindColor(const TColor &color) const {
  COLORREF c = color.GetValue();
  for (uint i = 0; i < NColors; ++i) {
    const RGBQUAD &q = GetColors()[i];
    if (RGB(q.rgbRed, q.rgbGreen, q.rgbBlue) == c) return static_cast<int>(i);
  }
  return -1;
}

// With a table of red, blue, red, mapping red to green returns 2; with doAll false it returns 1
// and the last red stays.
int TDib::MapColor(const TColor &from, const TColor &to, bool doAll) {
  COLORREF f = from.GetValue();
  int n = 0;
  for (uint i = 0; i < NColors; ++i) {
    const RGBQUAD &q = GetColors()[i];
    if (RGB(q.rgbRed, q.rgbGreen, q.rgbBlue) == f) {
      SetColor(static_cast<int>(i), to);
      ++n;
      if (!doAll) break;
    }
  }
  return n;
}

void TDib::MapUIColors(uint mapColors, const TColor *bkColor) {
  // Entries are matched against the classic colours before any is changed, so a mapped
  // colour is never mapped again.
  struct Map {
    uint flag;
    COLORREF from;
    TColor to;
  } maps[] = {
      {MapFace, RGB(192, 192, 192), TColor::Sys3dFace},
      {MapText, RGB(0, 0, 0), TColor::SysBtnText},
      {MapShadow, RGB(128, 128, 128), TColor::Sys3dShadow},
      {MapHighlight, RGB(255, 255, 255), TColor::Sys3dHilight},
      {MapFrame, RGB(255, 0, 255), bkColor ? *bkColor : TColor::SysWindowFrame},
  };
  // Holds the row of maps chosen for each entry, or -1 to leave the entry alone. SetColor later
  // writes plain RGB values, so a change of the system colours does not reach a table already
  // mapped.
  std::vector<int> target(NColors, -1);
  for (uint i = 0; i < NColors; ++i) {
    const RGBQUAD &q = GetColors()[i];
    COLORREF c = RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
    // The bound is the number of rows in maps and must grow with it. The from colours differ, so
    // at most one row fits an entry.
    for (int m = 0; m < 5; ++m)
      if ((mapColors & maps[m].flag) && c == maps[m].from) target[i] = m;
  }
  for (uint i = 0; i < NColors; ++i)
    if (target[i] >= 0) SetColor(static_cast<int>(i), maps[target[i]].to);
}

// ---- Palettes ----

TPalette::TPalette(HPALETTE handle, TAutoDelete autoDelete) : TGdiObject(handle, autoDelete) {}

TPalette::TPalette(const LOGPALETTE *logPalette)
    : TGdiObject(::CreatePalette(logPalette), AutoDelete) {
  CheckValid(u"palette");
}

TPalette::TPalette(const PALETTEENTRY *entries, int count) : TGdiObject(nullptr, AutoDelete) {
  if (count <= 0 || count > 256) throw TXGdi(u"Could not create the palette");
  // LOGPALETTE already contains one entry, so the buffer has room for one more than is used: 8 +
  // 64 = 72 bytes for 16 entries.
  std::vector<BYTE> buf(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * static_cast<size_t>(count));
  auto *lp = reinterpret_cast<LOGPALETTE *>(buf.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = static_cast<WORD>(count);
  std::memcpy(lp->palPalEntry, entries, sizeof(PALETTEENTRY) * static_cast<size_t>(count));
  Handle = ::CreatePalette(lp);
  CheckValid(u"palette");
}

// For a palette GDI reports a WORD count instead of a structure, hence the WORD buffer. n stays 0
// if nothing is written.
uint TPalette::GetNumEntries() const {
  WORD n = 0;
  ::GetObjectW(GetHandle(), sizeof n, &n);
  return n;
}

// ---- Regions ----

TRegion::TRegion() : TGdiObject(::CreateRectRgn(0, 0, 0, 0), AutoDelete) { CheckValid(u"region"); }

TRegion::TRegion(HRGN handle, TAutoDelete autoDelete) : TGdiObject(handle, autoDelete) {}

TRegion::TRegion(const TRect &r)
    : TGdiObject(::CreateRectRgn(r.left, r.top, r.right, r.bottom), AutoDelete) {
  CheckValid(u"region");
}

// The unnamed TEllipse argument only selects this overload.
TRegion::TRegion(const TRect &r, TEllipse)
    : TGdiObject(::CreateEllipticRgn(r.left, r.top, r.right, r.bottom), AutoDelete) {
  CheckValid(u"region");
}

TRegion::TRegion(const TRect &r, const TSize &corner)
    : TGdiObject(::CreateRoundRectRgn(r.left, r.top, r.right, r.bottom, corner.cx, corner.cy),
                 AutoDelete) {
  CheckValid(u"region");
}

TRegion::TRegion(const TPoint *points, int count, int fillMode)
    : TGdiObject(::CreatePolygonRgn(points, count, fillMode), AutoDelete) {
  CheckValid(u"region");
}

// CombineRgn needs an existing destination, so an empty region is made first and then overwritten.
// The copy owns its handle even when src only borrows.
TRegion::TRegion(const TRegion &src) : TGdiObject(::CreateRectRgn(0, 0, 0, 0), AutoDelete) {
  CheckValid(u"region");
  ::CombineRgn(GetHandle(), src.GetHandle(), nullptr, RGN_COPY);
}

TRect TRegion::GetRgnBox() const {
  TRect r;
  ::GetRgnBox(GetHandle(), &r);
  return r;
}

// Moves the GDI region itself. On a borrowed handle the other holders see the change too, as with
// the operators below.
TRegion &TRegion::operator+=(const TSize &d) {
  ::OffsetRgn(GetHandle(), d.cx, d.cy);
  return *this;
}

TRegion &TRegion::operator-=(const TSize &d) {
  ::OffsetRgn(GetHandle(), -d.cx, -d.cy);
  return *this;
}

// CombineRgn allows the destination to be a source as well, so the region changes in place and
// keeps its handle.
TRegion &TRegion::operator-=(const TRegion &r) {
  ::CombineRgn(GetHandle(), GetHandle(), r.GetHandle(), RGN_DIFF);
  return *this;
}

TRegion &TRegion::operator&=(const TRegion &r) {
  ::CombineRgn(GetHandle(), GetHandle(), r.GetHandle(), RGN_AND);
  return *this;
}

// The temporary region is freed at the end of the statement; if it cannot be created, TXGdi is
// thrown and this region is unchanged.
TRegion &TRegion::operator&=(const TRect &r) { return *this &= TRegion(r); }

TRegion &TRegion::operator|=(const TRegion &r) {
  ::CombineRgn(GetHandle(), GetHandle(), r.GetHandle(), RGN_OR);
  return *this;
}

TRegion &TRegion::operator|=(const TRect &r) { return *this |= TRegion(r); }

TRegion &TRegion::operator^=(const TRegion &r) {
  ::CombineRgn(GetHandle(), GetHandle(), r.GetHandle(), RGN_XOR);
  return *this;
}

// ---- Icons and cursors ----

TIcon::TIcon(HICON handle, TAutoDelete autoDelete) : TGdiBase(handle, autoDelete) {}

TIcon::TIcon(HINSTANCE instance, TResId resId)
    : TGdiBase(::LoadIconW(instance, resId), NoAutoDelete) {
  // Icons of a module are shared; the standard ones too.
  CheckValid(u"icon");
}

// CopyIcon makes a separate icon, so this object owns it and may outlive the source.
TIcon::TIcon(HINSTANCE, const TIcon &icon) : TGdiBase(::CopyIcon(icon), AutoDelete) {
  CheckValid(u"icon");
}

// Icons need DestroyIcon instead of DeleteObject, so the destructor of TGdiObject would not do for
// them.
TIcon::~TIcon() {
  if (Handle && ShouldDelete) ::DestroyIcon(GetHandle());
}

// Answers an empty TSize when GDI gives no information.
TSize TIcon::GetSize() const {
  ICONINFO info{};
  if (!::GetIconInfo(GetHandle(), &info)) return TSize();
  BITMAP bm{};
  TSize s;
  // A colour icon has a colour bitmap of its true size. A monochrome one has only a mask with two
  // images stacked in it, so a 32 by 32 icon has a 32 by 64 mask and the height is halved.
  if (info.hbmColor && ::GetObjectW(info.hbmColor, sizeof bm, &bm)) {
    s = TSize(bm.bmWidth, bm.bmHeight);
  } else if (info.hbmMask && ::GetObjectW(info.hbmMask, sizeof bm, &bm)) {
    s = TSize(bm.bmWidth, bm.bmHeight / 2);
  }
  // GetIconInfo makes both bitmaps for the caller, so every successful call would leak them
  // without this.
  if (info.hbmColor) ::DeleteObject(info.hbmColor);
  if (info.hbmMask) ::DeleteObject(info.hbmMask);
  return s;
}

TCursor::TCursor(HCURSOR handle, TAutoDelete autoDelete) : TGdiBase(handle, autoDelete) {}

// Cursors loaded from a module are shared, so this one is not destroyed with the object.
TCursor::TCursor(HINSTANCE instance, TResId resId)
    : TGdiBase(::LoadCursorW(instance, resId), NoAutoDelete) {
  CheckValid(u"cursor");
}

TCursor::~TCursor() {
  if (Handle && ShouldDelete) ::DestroyCursor(GetHandle());
}

}  // namespace owl

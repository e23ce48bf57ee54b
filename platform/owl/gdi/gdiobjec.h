// GDI object wrappers: each owns its handle (unless made over a borrowed one) and deletes
// it with the object.
#pragma once

#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/owl/gdi/color.h"
#include "platform/owl/app/except.h"
#include "platform/owl/geometry.h"
#include "platform/owl/resid.h"

namespace owl {

// The forward declaration is enough because TDC is used here only by reference.
class TDC;

// A GDI failure.
class TXGdi : public TXOwl {
 public:
  explicit TXGdi(const tstring &what) : TXOwl(what) {}
  // The copy is allocated with new and belongs to the caller.
  TXGdi *Clone() const override { return new TXGdi(*this); }
  // A throw expression copies the static type, so a class derived from this one needs its own
  // override or it would be thrown as a plain TXGdi.
  [[noreturn]] void Throw() override { throw *this; }
};

// Holds a handle and the ownership flag but frees nothing: each branch below does that with the
// call its kind of handle needs. The destructor is not virtual, so do not delete an object through
// a TGdiBase pointer.
class TGdiBase {
 public:
  // Derived classes hide this with a version that returns their own handle type.
  HANDLE GetHandle() const { return Handle; }
  bool ShouldDeleteHandle() const { return ShouldDelete; }

 protected:
  TGdiBase() = default;
  TGdiBase(HANDLE handle, TAutoDelete autoDelete)
      : Handle(handle), ShouldDelete(autoDelete == AutoDelete) {}
  void CheckValid(const char16_t *what);
  HANDLE Handle = nullptr;
  // The destructors also test Handle, so the default of true does no harm while there is no
  // handle.
  bool ShouldDelete = true;
};

class TGdiObject : public TGdiBase {
 public:
  // Virtual: owners such as gadget windows and cel arrays delete fonts and bitmaps of
  // derived classes through the base.
  virtual ~TGdiObject();
  // A copy would leave two owners of one handle, and the second destructor would delete it again.
  TGdiObject(const TGdiObject &) = delete;
  TGdiObject &operator=(const TGdiObject &) = delete;
  // There is no move assignment, and copy assignment is deleted, so a live wrapper cannot be given
  // another handle by assignment.
  TGdiObject(TGdiObject &&other) noexcept;
  HGDIOBJ GetGdiHandle() const { return static_cast<HGDIOBJ>(Handle); }
  operator HGDIOBJ() const { return GetGdiHandle(); }
  // Returns the number of bytes written, 0 on failure. The typed overloads in derived classes hide
  // this name, which is why they call it with the class name in front.
  int GetObject(int count, void *object) const {
    return ::GetObjectW(GetGdiHandle(), count, object);
  }
  DWORD GetObjectType() const { return ::GetObjectType(GetGdiHandle()); }
  // Compares handles, not contents: two pens created alike are unequal. TRegion hides this with a
  // comparison of areas.
  bool operator==(const TGdiObject &other) const { return Handle == other.Handle; }

 protected:
  TGdiObject() = default;
  TGdiObject(HANDLE handle, TAutoDelete autoDelete) : TGdiBase(handle, autoDelete) {}
};

class TPen : public TGdiObject {
 public:
  // Not explicit, so a bare HPEN converts to a TPen, and by default that TPen only borrows it.
  // Pass AutoDelete to hand the pen over; the handle constructors of the other wrappers work the
  // same way.
  TPen(HPEN handle, TAutoDelete autoDelete = NoAutoDelete);
  explicit TPen(const TColor &color, int width = 1, int style = PS_SOLID);
  // The same pen with the arguments the other way round: TPen(2, color) forwards to TPen(color,
  // 2).
  TPen(int width, const TColor &color) : TPen(color, width) {}
  explicit TPen(const LOGPEN &logPen);
  HPEN GetHandle() const { return static_cast<HPEN>(Handle); }
  operator HPEN() const { return GetHandle(); }
  // The structure must not be used after a false result.
  bool GetObject(LOGPEN &logPen) const {
    return TGdiObject::GetObject(sizeof logPen, &logPen) != 0;
  }
  TColor GetColor() const;
  int GetWidth() const;
  int GetStyle() const;
};

class TBrush : public TGdiObject {
 public:
  TBrush(HBRUSH handle, TAutoDelete autoDelete = NoAutoDelete);
  // Borrows a shared brush for a system colour and owns a new one for any other, so
  // ShouldDeleteHandle differs between the two.
  explicit TBrush(const TColor &color);
  TBrush(const TColor &color, int hatchStyle);
  // The class keyword declares TBitmap on the spot, since its definition comes further down.
  explicit TBrush(const class TBitmap &pattern);
  explicit TBrush(const LOGBRUSH &logBrush);
  HBRUSH GetHandle() const { return static_cast<HBRUSH>(Handle); }
  operator HBRUSH() const { return GetHandle(); }
  bool GetObject(LOGBRUSH &logBrush) const {
    return TGdiObject::GetObject(sizeof logBrush, &logBrush) != 0;
  }
  TColor GetColor() const;
};

// An 8x8 two-colour pattern brush; each byte is one row, bit 7 the leftmost pixel.
class THatch8x8Brush : public TBrush {
 public:
  // By default set bits are drawn white on black. hatch must point to eight readable bytes, which
  // are read during the call only.
  THatch8x8Brush(const uint8 hatch[8], const TColor &fgColor = TColor::White,
                 const TColor &bgColor = TColor::Black);
  // Changes the handle, so fetch it again afterwards and do not call this while the old brush is
  // selected into a DC.
  void Reconstruct(const uint8 hatch[8], const TColor &fgColor, const TColor &bgColor);
  static const uint8 Hatch22F1[8];
  static const uint8 Hatch13F1[8];
  static const uint8 Hatch11F1[8];
  static const uint8 Hatch22B1[8];
  static const uint8 Hatch13B1[8];

 private:
  // Answers a new brush that the caller must check for null and own.
  static HBRUSH Create(const uint8 hatch[8], const TColor &fgColor, const TColor &bgColor);
};

class TFont : public TGdiObject {
 public:
  TFont(HFONT handle, TAutoDelete autoDelete = NoAutoDelete);
  // Every argument has a default, so this is also the default constructor, and it creates a real
  // font instead of leaving the handle null.
  TFont(LPCWSTR facename = nullptr, int height = 0, int width = 0, int escapement = 0,
        int orientation = 0, int weight = FW_NORMAL,
        uint8 pitchAndFamily = DEFAULT_PITCH | FF_DONTCARE, uint8 italic = false,
        uint8 underline = false, uint8 strikeout = false, uint8 charSet = DEFAULT_CHARSET,
        uint8 outputPrecision = OUT_DEFAULT_PRECIS, uint8 clipPrecision = CLIP_DEFAULT_PRECIS,
        uint8 quality = DEFAULT_QUALITY);
  explicit TFont(const LOGFONTW &logFont);
  // Declaring this also keeps the compiler from generating a move constructor, so a TFont cannot
  // be moved although its base can.
  TFont(const TFont &src) = delete;
  HFONT GetHandle() const { return static_cast<HFONT>(Handle); }
  operator HFONT() const { return GetHandle(); }
  // Each call queries GDI again, and so do the getters below; keep the structure when several
  // fields are needed.
  LOGFONTW GetObject() const;
  bool GetObject(LOGFONTW &logFont) const {
    return TGdiObject::GetObject(sizeof logFont, &logFont) != 0;
  }
  // The sign is kept: a negative value is a character height, so take care before using it as a
  // distance.
  int GetHeight() const { return GetObject().lfHeight; }
  int GetWeight() const { return GetObject().lfWeight; }
  tstring GetFaceName() const;
  // Height and width of a character cell on the screen.
  TSize GetTextExtent(LPCWSTR text) const;
};

// The font of the system's dialogs and controls.
class TDefaultGUIFont : public TFont {
 public:
  TDefaultGUIFont();
  // The same font made heavier, italic or at another height (0 keeps it).
  explicit TDefaultGUIFont(int height, int weight = 0, bool italic = false);

 private:
  // Static because the constructors call it before their base font exists.
  static LOGFONTW BaseLogFont();
};

class TBitmap : public TGdiObject {
 public:
  // Borrows unless told otherwise, so a bitmap freshly made by GDI needs AutoDelete here or it
  // leaks.
  TBitmap(HBITMAP handle, TAutoDelete autoDelete = NoAutoDelete);
  TBitmap(int width, int height, uint8 planes = 1, uint8 bitCount = 1, const void *bits = nullptr);
  explicit TBitmap(const BITMAP &bitmap);
  // A bitmap in the DC's format.
  TBitmap(const TDC &dc, int width, int height, bool discardable = false);
  TBitmap(const TDC &dc, const class TDib &dib, DWORD usage = CBM_INIT);
  explicit TBitmap(const class TDib &dib);
  TBitmap(HINSTANCE instance, TResId resId);
  HBITMAP GetHandle() const { return static_cast<HBITMAP>(Handle); }
  operator HBITMAP() const { return GetHandle(); }
  bool GetObject(BITMAP &bitmap) const {
    return TGdiObject::GetObject(sizeof bitmap, &bitmap) != 0;
  }
  int Width() const;
  int Height() const;
  // Makes two GDI queries, one for each dimension.
  TSize Size() const { return TSize(Width(), Height()); }
  int Planes() const;
  int BitsPixel() const;
};

// A device-independent bitmap kept as a packed DIB (header, colour table, bits).
class TDib : public TGdiBase {
 public:
  // Flags of MapUIColors.
  enum { MapFace = 0x01, MapText = 0x02, MapShadow = 0x04, MapHighlight = 0x08, MapFrame = 0x10 };

  TDib(int width, int height, uint nColors = 0, uint16 mode = DIB_RGB_COLORS);
  TDib(HINSTANCE instance, TResId resId);
  // A copy of packed DIB bytes; throws TXGdi when they are damaged.
  TDib(const void *packedDib, size_t size);
  explicit TDib(const TBitmap &bitmap);
  // A deep copy: the pixels live in a vector and Handle is null, so both objects can be changed
  // and destroyed independently.
  TDib(const TDib &src) = default;

  bool IsOK() const { return !Bits.empty(); }
  // Points into Bits, so it lives no longer than the object. The header accessors read through it
  // and need Bits to be filled.
  const BITMAPINFO *GetInfo() const { return reinterpret_cast<const BITMAPINFO *>(Bits.data()); }
  BITMAPINFO *GetInfo() { return reinterpret_cast<BITMAPINFO *>(Bits.data()); }
  const BITMAPINFOHEADER *GetInfoHeader() const { return &GetInfo()->bmiHeader; }
  int Width() const { return GetInfoHeader()->biWidth; }
  int Height() const;
  TSize Size() const { return TSize(Width(), Height()); }
  int BitsPixel() const { return GetInfoHeader()->biBitCount; }
  uint NumColors() const { return NColors; }
  // Unchecked access: the caller must stay below NumColors. GetColor and SetColor make that test
  // themselves.
  RGBQUAD *GetColors() { return GetInfo()->bmiColors; }
  const RGBQUAD *GetColors() const { return GetInfo()->bmiColors; }
  TColor GetColor(int entry) const;
  void SetColor(int entry, const TColor &color);
  int FindColor(const TColor &color) const;
  // Replaces every colour-table entry of a colour with another; answers the entries changed.
  int MapColor(const TColor &from, const TColor &to, bool doAll = true);
  // Maps the classic button colours to the system's: light grey to the face, black to the
  // text, grey to the shadow, white to the highlight, and magenta to the frame (or bkColor).
  void MapUIColors(uint mapColors, const TColor *bkColor = nullptr);
  // The first row in memory is the bottom one unless biHeight is negative.
  void *GetBits() { return Bits.data() + BitsOffset; }
  const void *GetBits() const { return Bits.data() + BitsOffset; }
  // Counts the row padding too: a 24-bit image 10 pixels wide takes 32 bytes a row, not 30.
  size_t SizeImage() const { return Bits.size() - BitsOffset; }
  // A reference to the live buffer, not a copy, so later colour changes show through it.
  const std::vector<BYTE> &GetPackedDib() const { return Bits; }

 private:
  void InitFromPacked(const BYTE *data, size_t size);
  // One block in the packed order that the DIB functions take. Assigning to it may move the memory
  // and invalidate pointers handed out by GetInfo, GetColors and GetBits.
  std::vector<BYTE> Bits;
  // Distance in bytes from the start of Bits to the pixels: 40 for a 24-bit DIB created by size,
  // 104 for one with 16 colours.
  size_t BitsOffset = 0;
  // May be less than the pixel depth allows. It is the bound for GetColor, SetColor and the colour
  // searches, and must match the table in Bits.
  uint NColors = 0;
};

class TPalette : public TGdiObject {
 public:
  TPalette(HPALETTE handle, TAutoDelete autoDelete = NoAutoDelete);
  explicit TPalette(const LOGPALETTE *logPalette);
  TPalette(const PALETTEENTRY *entries, int count);
  HPALETTE GetHandle() const { return static_cast<HPALETTE>(Handle); }
  operator HPALETTE() const { return GetHandle(); }
  uint GetNumEntries() const;
  // Answers how many entries were copied; the entries buffer must have room for count of them.
  uint GetPaletteEntries(uint start, uint count, PALETTEENTRY *entries) const {
    return ::GetPaletteEntries(GetHandle(), start, count, entries);
  }
};

class TRegion : public TGdiObject {
 public:
  // A tag type: passing Ellipse selects the elliptical constructor over the rectangular one.
  enum TEllipse { Ellipse };
  TRegion();
  TRegion(HRGN handle, TAutoDelete autoDelete = NoAutoDelete);
  explicit TRegion(const TRect &rect);
  TRegion(const TRect &rect, TEllipse);
  TRegion(const TRect &rect, const TSize &corner);
  TRegion(const TPoint *points, int count, int fillMode);
  // Unlike the other handle wrappers here a region can be copied, because this makes a second GDI
  // region instead of sharing the handle.
  TRegion(const TRegion &src);
  HRGN GetHandle() const { return static_cast<HRGN>(Handle); }
  operator HRGN() const { return GetHandle(); }
  // Reshapes the existing region, so the handle stays the same and so does its ownership.
  void SetRectRgn(const TRect &r) { ::SetRectRgn(GetHandle(), r.left, r.top, r.right, r.bottom); }
  bool Contains(const TPoint &p) const { return ::PtInRegion(GetHandle(), p.x, p.y); }
  bool Touches(const TRect &r) const { return ::RectInRegion(GetHandle(), &r); }
  TRect GetRgnBox() const;
  // Two regions with different handles are equal when they cover the same area.
  bool operator==(const TRegion &other) const { return ::EqualRgn(GetHandle(), other.GetHandle()); }
  bool operator!=(const TRegion &other) const { return !(*this == other); }
  TRegion &operator+=(const TSize &delta);
  // The argument type decides the meaning: a TSize shifts the region back, a TRegion or its like
  // is cut out of it by the overload below.
  TRegion &operator-=(const TSize &delta);
  TRegion &operator-=(const TRegion &r);
  TRegion &operator&=(const TRegion &r);
  TRegion &operator&=(const TRect &r);
  TRegion &operator|=(const TRegion &r);
  TRegion &operator|=(const TRect &r);
  TRegion &operator^=(const TRegion &r);
};

class TIcon : public TGdiBase {
 public:
  TIcon(HICON handle, TAutoDelete autoDelete = NoAutoDelete);
  TIcon(HINSTANCE instance, TResId resId);
  // Makes an independent copy of the icon, which this object owns.
  TIcon(HINSTANCE instance, const TIcon &icon);
  ~TIcon();
  // With copying deleted and no move constructor, an icon wrapper has to be passed by reference or
  // pointer.
  TIcon(const TIcon &) = delete;
  TIcon &operator=(const TIcon &) = delete;
  HICON GetHandle() const { return static_cast<HICON>(Handle); }
  operator HICON() const { return GetHandle(); }
  TSize GetSize() const;
};

// Parallels TIcon but frees with DestroyCursor. A cursor loaded by resource id is shared and left
// alone.
class TCursor : public TGdiBase {
 public:
  TCursor(HCURSOR handle, TAutoDelete autoDelete = NoAutoDelete);
  TCursor(HINSTANCE instance, TResId resId);
  ~TCursor();
  TCursor(const TCursor &) = delete;
  TCursor &operator=(const TCursor &) = delete;
  HCURSOR GetHandle() const { return static_cast<HCURSOR>(Handle); }
  operator HCURSOR() const { return GetHandle(); }
};

}  // namespace owl

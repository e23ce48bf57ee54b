// The GDI+ subset the system uses, as C++ classes in namespace Gdiplus.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gdi/gdidefs.h"

// Declares the drawing objects and the status-returning calls through which system code paints on
// a device context or into an in-memory picture. Pictures come from files, streams, resources,
// memory or GDI bitmaps and end up as 32-bit premultiplied pixels, whatever pixel format they
// report. A Graphics is bound to an HDC or an Image, gathers modes, a transform and a clip, and is
// then handed pens, brushes, paths, fonts and images as arguments. Constructors cannot return a
// Status, so image, font and drawing objects keep one for GetLastStatus. The flat functions at the
// end work on the same C++ objects, since their handle types are plain aliases. By GDI+
// convention, startup comes before other use and shutdown follows the release of the last object.
struct IStream;

namespace Gdiplus {

using REAL = float;
using ARGB = DWORD;
using PixelFormat = INT;
using GraphicsState = UINT;

// Ok is zero, so a bare truth test on a result is true for failure; compare with Ok explicitly.
enum Status {
  Ok = 0,
  GenericError = 1,
  InvalidParameter = 2,
  OutOfMemory = 3,
  ObjectBusy = 4,
  InsufficientBuffer = 5,
  NotImplemented = 6,
  Win32Error = 7,
  WrongState = 8,
  Aborted = 9,
  FileNotFound = 10,
  ValueOverflow = 11,
  AccessDenied = 12,
  UnknownImageFormat = 13,
  FontFamilyNotFound = 14,
  FontStyleNotFound = 15,
  NotTrueTypeFont = 16,
  UnsupportedGdiplusVersion = 17,
  GdiplusNotInitialized = 18,
  PropertyNotFound = 19,
  PropertyNotSupported = 20
};
using GpStatus = Status;

// Bits 8 to 15 of a format hold its bits per pixel: (0x00021808 >> 8) & 0xFF is 0x18, which is 24.
// The low byte differs between formats of equal depth, so compare whole values and not only the
// depth.
inline constexpr PixelFormat PixelFormat1bppIndexed = 0x00030101;
inline constexpr PixelFormat PixelFormat4bppIndexed = 0x00030402;
inline constexpr PixelFormat PixelFormat8bppIndexed = 0x00030803;
inline constexpr PixelFormat PixelFormat24bppRGB = 0x00021808;
inline constexpr PixelFormat PixelFormat32bppRGB = 0x00022009;
inline constexpr PixelFormat PixelFormat32bppARGB = 0x0026200A;
inline constexpr PixelFormat PixelFormat32bppPARGB = 0x000E200B;

// The same type measures fonts, pages and source rectangles, but not each use takes the full
// range: the DrawImage overloads with a source rectangle work in UnitPixel only.
enum Unit {
  UnitWorld = 0,
  UnitDisplay = 1,
  UnitPixel = 2,
  UnitPoint = 3,
  UnitInch = 4,
  UnitDocument = 5,
  UnitMillimeter = 6
};
using GpUnit = Unit;
enum SmoothingMode {
  SmoothingModeInvalid = -1,
  SmoothingModeDefault = 0,
  SmoothingModeHighSpeed = 1,
  SmoothingModeHighQuality = 2,
  SmoothingModeNone = 3,
  SmoothingModeAntiAlias = 4
};
enum InterpolationMode {
  InterpolationModeInvalid = -1,
  InterpolationModeDefault = 0,
  InterpolationModeLowQuality = 1,
  InterpolationModeHighQuality = 2,
  InterpolationModeBilinear = 3,
  InterpolationModeBicubic = 4,
  InterpolationModeNearestNeighbor = 5,
  InterpolationModeHighQualityBilinear = 6,
  InterpolationModeHighQualityBicubic = 7
};
enum PixelOffsetMode {
  PixelOffsetModeInvalid = -1,
  PixelOffsetModeDefault = 0,
  PixelOffsetModeHighSpeed = 1,
  PixelOffsetModeHighQuality = 2,
  PixelOffsetModeNone = 3,
  PixelOffsetModeHalf = 4
};
// On premultiplied pixels, source-over adds the source to the destination scaled by (255 - source
// alpha) / 255, so 0x80800000 over opaque white gives 0xFFFF7F7F. Source-copy replaces the
// destination, alpha included, and would leave 0x80800000.
enum CompositingMode { CompositingModeSourceOver = 0, CompositingModeSourceCopy = 1 };
enum TextRenderingHint {
  TextRenderingHintSystemDefault = 0,
  TextRenderingHintSingleBitPerPixelGridFit = 1,
  TextRenderingHintSingleBitPerPixel = 2,
  TextRenderingHintAntiAliasGridFit = 3,
  TextRenderingHintAntiAlias = 4,
  TextRenderingHintClearTypeGridFit = 5
};
// The values are bits: BoldItalic is 1 | 2 = 3, and bold with underline is 1 | 4 = 5. That sum has
// no enumerator, which is why Font takes the style as an INT.
enum FontStyle {
  FontStyleRegular = 0,
  FontStyleBold = 1,
  FontStyleItalic = 2,
  FontStyleBoldItalic = 3,
  FontStyleUnderline = 4,
  FontStyleStrikeout = 8
};
enum StringAlignment { StringAlignmentNear = 0, StringAlignmentCenter = 1, StringAlignmentFar = 2 };
// Bits to be combined with |, for example NoWrap with LineLimit is 0x3000. The result is an int,
// matching the INT that StringFormat takes.
enum StringFormatFlags {
  StringFormatFlagsNoWrap = 0x1000,
  StringFormatFlagsNoClip = 0x4000,
  StringFormatFlagsLineLimit = 0x2000
};
enum ColorAdjustType {
  ColorAdjustTypeDefault = 0,
  ColorAdjustTypeBitmap = 1,
  ColorAdjustTypeBrush = 2,
  ColorAdjustTypePen = 3,
  ColorAdjustTypeText = 4
};
enum ColorMatrixFlags {
  ColorMatrixFlagsDefault = 0,
  ColorMatrixFlagsSkipGrays = 1,
  ColorMatrixFlagsAltGray = 2
};
// Bits as well: read and write together are 1 | 2 = 3, passed to LockBits as a UINT.
enum ImageLockMode { ImageLockModeRead = 1, ImageLockModeWrite = 2, ImageLockModeUserInputBuf = 4 };
enum MatrixOrder { MatrixOrderPrepend = 0, MatrixOrderAppend = 1 };
// The modes differ where outlines overlap. With two nested rectangles drawn in the same direction,
// a point in the inner one is enclosed twice: alternate counts an even number and leaves a hole,
// while winding sees a non-zero total and fills it.
enum FillMode { FillModeAlternate = 0, FillModeWinding = 1 };

// The member defaults make a plainly declared object a usable version 1 request, with no callback
// and neither suppression set.
struct GdiplusStartupInput {
  UINT32 GdiplusVersion = 1;
  void *DebugEventCallback = nullptr;
  BOOL SuppressBackgroundThread = FALSE;
  BOOL SuppressExternalCodecs = FALSE;
};
struct GdiplusStartupOutput {
  void *NotificationHook = nullptr;
  void *NotificationUnhook = nullptr;
};
// The token written here is what GdiplusShutdown takes, so the caller has to keep it for as long
// as GDI+ is in use.
Status GdiplusStartup(ULONG_PTR *token, const GdiplusStartupInput *input,
                      GdiplusStartupOutput *output);
void GdiplusShutdown(ULONG_PTR token);

// One colour packed as 0xAARRGGBB with alpha in the top byte. COLORREF has red in the low byte and
// no alpha, so moving between the two must go through the conversion methods.
class Color {
 public:
  // The default is opaque black, not transparent; a zero value would have alpha 0.
  Color() : argb_(0xFF000000u) {}
  Color(BYTE r, BYTE g, BYTE b) : argb_(MakeARGB(255, r, g, b)) {}
  Color(BYTE a, BYTE r, BYTE g, BYTE b) : argb_(MakeARGB(a, r, g, b)) {}
  // Because a bare integer converts, a COLORREF passed where a Color is expected also compiles,
  // but is read in the wrong byte order: RGB(255, 0, 0) is 0x000000FF, which here means blue with
  // alpha 0. Use SetFromCOLORREF for such values.
  Color(ARGB argb) : argb_(argb) {}  // NOLINT: implicit as in the original API
  static ARGB MakeARGB(BYTE a, BYTE r, BYTE g, BYTE b) {
    // Each byte is widened to unsigned before its shift; a BYTE would otherwise promote to signed
    // int, and an alpha of 128 or more shifted by 24 would not fit. Example: a=128, r=255, g=0,
    // b=16 gives 0x80FF0010.
    return (ARGB(a) << 24) | (ARGB(r) << 16) | (ARGB(g) << 8) | b;
  }
  ARGB GetValue() const { return argb_; }
  void SetValue(ARGB v) { argb_ = v; }
  BYTE GetA() const { return BYTE(argb_ >> 24); }
  BYTE GetR() const { return BYTE(argb_ >> 16); }
  BYTE GetG() const { return BYTE(argb_ >> 8); }
  BYTE GetB() const { return BYTE(argb_); }
  BYTE GetAlpha() const { return GetA(); }
  BYTE GetRed() const { return GetR(); }
  BYTE GetGreen() const { return GetG(); }
  BYTE GetBlue() const { return GetB(); }
  // Alpha is dropped, so a round trip through COLORREF does not restore it: 0x80FF0010 becomes
  // 0x001000FF, and SetFromCOLORREF turns that into 0xFFFF0010.
  COLORREF ToCOLORREF() const { return RGB(GetR(), GetG(), GetB()); }
  void SetFromCOLORREF(COLORREF c) {
    argb_ = MakeARGB(255, GetRValue(c), GetGValue(c), GetBValue(c));
  }

 private:
  ARGB argb_;
};

struct Point {
  INT X = 0, Y = 0;
  Point() = default;
  Point(INT x, INT y) : X(x), Y(y) {}
};
struct PointF {
  REAL X = 0, Y = 0;
  PointF() = default;
  PointF(REAL x, REAL y) : X(x), Y(y) {}
};
struct Size {
  INT Width = 0, Height = 0;
  Size() = default;
  Size(INT w, INT h) : Width(w), Height(h) {}
};
struct SizeF {
  REAL Width = 0, Height = 0;
  SizeF() = default;
  SizeF(REAL w, REAL h) : Width(w), Height(h) {}
};
struct Rect {
  INT X = 0, Y = 0, Width = 0, Height = 0;
  Rect() = default;
  Rect(INT x, INT y, INT w, INT h) : X(x), Y(y), Width(w), Height(h) {}
  INT GetLeft() const { return X; }
  INT GetTop() const { return Y; }
  // The right and bottom edges are exclusive: X = 10 with Width = 20 covers columns 10 to 29 and
  // returns 30. The sum is not range-checked, and a negative width gives a right edge below X.
  INT GetRight() const { return X + Width; }
  INT GetBottom() const { return Y + Height; }
};
struct RectF {
  REAL X = 0, Y = 0, Width = 0, Height = 0;
  RectF() = default;
  RectF(REAL x, REAL y, REAL w, REAL h) : X(x), Y(y), Width(w), Height(h) {}
  REAL GetLeft() const { return X; }
  REAL GetTop() const { return Y; }
  REAL GetRight() const { return X + Width; }
  REAL GetBottom() const { return Y + Height; }
};

// There are no default values, so a local declared without an initialiser holds indeterminate
// numbers. A matrix meant to change nothing has to be written out with ones on the diagonal.
struct ColorMatrix {
  REAL m[5][5];
};
// A default entry maps opaque black to opaque black, because both members use Color's default.
struct ColorMap {
  Color oldColor;
  Color newColor;
};

struct BitmapData {
  UINT Width;
  UINT Height;
  // Signed byte distance between rows, so row y starts at Scan0 + y * Stride in byte arithmetic.
  // Keep the calculation signed, since GDI+ describes bottom-up rows with a negative stride.
  INT Stride;
  // The type is qualified because the member has the same name; unqualified, the name would change
  // its meaning within the class, which C++ does not allow.
  Gdiplus::PixelFormat PixelFormat;
  void *Scan0;
  UINT_PTR Reserved;
};

// Shared storage and status for pictures. The protected constructor means that code outside the
// hierarchy obtains one through a derived class, and the virtual destructor lets a Bitmap be
// deleted through an Image pointer.
class Image {
 public:
  virtual ~Image() = default;
  UINT GetWidth() const { return static_cast<UINT>(w_); }
  UINT GetHeight() const { return static_cast<UINT>(h_); }
  PixelFormat GetPixelFormat() const { return format_; }
  Status GetLastStatus() const { return status_; }
  Image *Clone() const;
  // Pixels: premultiplied ARGB, top-down, width x height.
  const std::vector<uint32_t> &Pixels() const { return px_; }
  // Gives direct write access, so the caller must keep the vector at width times height entries;
  // pixel (1, 2) of an image 4 wide is entry 2 * 4 + 1 = 9. Colours must be multiplied by alpha
  // before storing: half-transparent red, 0x80FF0000 as a Color, is stored as 0x80800000.
  std::vector<uint32_t> &Pixels() { return px_; }

 protected:
  Image() = default;
  int w_ = 0, h_ = 0;
  // Describes the image's nominal format only. The entries of px_ stay 32 bits wide even when this
  // says 1, 4, 8 or 24 bits, so never derive the layout of px_ from it.
  PixelFormat format_ = PixelFormat32bppARGB;
  std::vector<uint32_t> px_;
  // Mutable so that const operations can still record their outcome.
  mutable Status status_ = Ok;
  friend class Graphics;
};

class Bitmap : public Image {
 public:
  Bitmap(INT width, INT height, PixelFormat format = PixelFormat32bppARGB);
  Bitmap(const WCHAR *file, BOOL useIcm = FALSE);
  Bitmap(HBITMAP hbm, HPALETTE pal);
  Bitmap(const BITMAPINFO *bmi, void *bits);
  // Any image file bytes Qt reads (PNG, BMP, JPEG, ...).
  static Bitmap *FromMemory(const void *data, size_t size);
  // The image bytes from the stream's position to its end.
  static Bitmap *FromStream(IStream *stream, BOOL useIcm = FALSE);
  // A successful allocation gives a non-null pointer whether or not the image could be loaded, so
  // test GetLastStatus and not the pointer. The caller owns the object and deletes it; the same
  // holds for FromHBITMAP.
  static Bitmap *FromFile(const WCHAR *file, BOOL useIcm = FALSE) {
    return new Bitmap(file, useIcm);
  }
  // A BITMAP resource, or image bytes stored under the name as RCDATA or "PNG".
  static Bitmap *FromResource(HINSTANCE module, const WCHAR *name);
  static Bitmap *FromHBITMAP(HBITMAP hbm, HPALETTE pal) { return new Bitmap(hbm, pal); }
  Status GetPixel(INT x, INT y, Color *color) const;
  Status SetPixel(INT x, INT y, const Color &color);
  Status LockBits(const Rect *rect, UINT flags, PixelFormat format, BitmapData *data);
  Status UnlockBits(BitmapData *data);
  // A 32-bit DIB section of the image composed over the background colour.
  Status GetHBITMAP(const Color &background, HBITMAP *out);
  Bitmap *Clone(INT x, INT y, INT w, INT h, PixelFormat format) const;

 private:
  Bitmap() = default;
  // What a lock must remember between LockBits and UnlockBits: the area, the access flags, the
  // format the caller asked for, and room for pixel data.
  struct Lock {
    Rect rect;
    UINT flags;
    PixelFormat format;
    std::vector<uint32_t> buffer;
  };
  // A single optional, so a bitmap has room for one lock at a time. Resetting it frees the buffer,
  // after which pointers into that buffer are invalid.
  std::optional<Lock> lock_;
  // Lets Image's own methods, Clone among them, reach the private default constructor and build a
  // Bitmap.
  friend class Image;
};

class Brush {
 public:
  virtual ~Brush() = default;
  // Held in the base class so that code given only a Brush pointer, such as the Pen constructor,
  // can read the colour without a cast.
  Color color_;

 protected:
  Brush() = default;
};
class SolidBrush : public Brush {
 public:
  explicit SolidBrush(const Color &c) { color_ = c; }
  Status GetColor(Color *c) const {
    *c = color_;
    return Ok;
  }
  Status SetColor(const Color &c) {
    color_ = c;
    return Ok;
  }
};

class Pen {
 public:
  Pen(const Color &color, REAL width = 1.0f) : color_(color), width_(width) {}
  // Copies the brush's colour once; a later SetColor on the brush does not reach the pen, and the
  // brush may be destroyed first. A null brush gives opaque black.
  Pen(const Brush *brush, REAL width = 1.0f)
      : color_(brush ? brush->color_ : Color()), width_(width) {}
  Status SetWidth(REAL w) {
    width_ = w;
    return Ok;
  }
  REAL GetWidth() const { return width_; }
  Status SetColor(const Color &c) {
    color_ = c;
    return Ok;
  }
  Color color_;
  REAL width_;
};

class GraphicsPath {
 public:
  explicit GraphicsPath(FillMode mode = FillModeAlternate) : mode_(mode) {}
  Status AddLine(REAL x1, REAL y1, REAL x2, REAL y2);
  Status AddLine(const PointF &a, const PointF &b) { return AddLine(a.X, a.Y, b.X, b.Y); }
  // The casts select the REAL overload; without them the call would pick this one again and
  // recurse without end. Arguments that mix INT and REAL match neither overload better and fail to
  // compile, so convert them all to one type.
  Status AddLine(INT x1, INT y1, INT x2, INT y2) {
    return AddLine(REAL(x1), REAL(y1), REAL(x2), REAL(y2));
  }
  Status AddLines(const PointF *pts, INT n);
  Status AddArc(REAL x, REAL y, REAL w, REAL h, REAL start, REAL sweep);
  Status AddArc(const RectF &r, REAL start, REAL sweep) {
    return AddArc(r.X, r.Y, r.Width, r.Height, start, sweep);
  }
  Status AddArc(INT x, INT y, INT w, INT h, REAL start, REAL sweep) {
    return AddArc(REAL(x), REAL(y), REAL(w), REAL(h), start, sweep);
  }
  Status AddRectangle(const RectF &r);
  Status AddEllipse(REAL x, REAL y, REAL w, REAL h);
  Status StartFigure();
  Status CloseFigure();
  Status Reset();
  // One run of points. The closed flag carries the joining edge from last point to first, so that
  // edge need not be stored as a repeated point.
  struct Figure {
    std::vector<PointF> pts;
    bool closed = false;
  };
  const std::vector<Figure> &Figures() const { return figures_; }
  FillMode GetFillMode() const { return mode_; }

 private:
  void LineTo(REAL x, REAL y);
  std::vector<Figure> figures_;
  bool open_ = false;
  FillMode mode_;
};

class FontFamily {
 public:
  FontFamily() = default;
  explicit FontFamily(const WCHAR *name, void *collection = nullptr);
  Status GetFamilyName(WCHAR *name, LANGID lang = 0) const;
  Status GetLastStatus() const { return status_; }
  // Reports only that no error was recorded. A default-constructed family also answers TRUE,
  // although its name is empty, because status_ starts as Ok.
  BOOL IsAvailable() const { return status_ == Ok; }
  static const FontFamily *GenericSansSerif();
  static const FontFamily *GenericSerif();
  static const FontFamily *GenericMonospace();
  std::u16string name_;

 private:
  Status status_ = Ok;
};

class Font {
 public:
  Font(const WCHAR *family, REAL emSize, INT style = FontStyleRegular, Unit unit = UnitPoint,
       void *collection = nullptr);
  Font(const FontFamily *family, REAL emSize, INT style = FontStyleRegular, Unit unit = UnitPoint);
  Font(HDC dc, HFONT font);
  Font(HDC dc, const LOGFONTW *lf);
  Status GetLastStatus() const { return status_; }
  REAL GetSize() const { return size_; }
  INT GetStyle() const { return style_; }
  Unit GetUnit() const { return unit_; }
  Status GetFamily(FontFamily *f) const;
  std::u16string family_;
  // The size counts in unit_, so the two must be read together: 12 in UnitPoint is 12 * 96 / 72 =
  // 16 pixels at 96 DPI, while 12 in UnitPixel is 12. Size, style and unit have no defaults here,
  // so each constructor must set them, on its failure paths too.
  REAL size_;
  INT style_;
  Unit unit_;

 private:
  Status status_ = Ok;
};

class StringFormat {
 public:
  // The language is accepted for call compatibility and ignored.
  explicit StringFormat(INT flags = 0, LANGID lang = 0) : flags_(flags) { (void)lang; }
  Status SetAlignment(StringAlignment a) {
    align_ = a;
    return Ok;
  }
  Status SetLineAlignment(StringAlignment a) {
    lineAlign_ = a;
    return Ok;
  }
  StringAlignment GetAlignment() const { return align_; }
  StringAlignment GetLineAlignment() const { return lineAlign_; }
  // Replaces the whole set of flags. To add one, pass GetFormatFlags() | flag, or those set
  // earlier are lost.
  Status SetFormatFlags(INT f) {
    flags_ = f;
    return Ok;
  }
  INT GetFormatFlags() const { return flags_; }
  static const StringFormat *GenericDefault();
  static const StringFormat *GenericTypographic();
  StringAlignment align_ = StringAlignmentNear, lineAlign_ = StringAlignmentNear;
  INT flags_;
};

// Up to three optional colour adjustments: a key range, a remap table and a matrix. There is one
// slot for each, not one per ColorAdjustType.
class ImageAttributes {
 public:
  Status SetColorKey(const Color &low, const Color &high, ColorAdjustType = ColorAdjustTypeDefault);
  // The category is unnamed and unused, so clearing for ColorAdjustTypePen also removes a key set
  // for ColorAdjustTypeBitmap. The other two clear methods behave the same way.
  Status ClearColorKey(ColorAdjustType = ColorAdjustTypeDefault) {
    key_.reset();
    return Ok;
  }
  Status SetRemapTable(UINT count, const ColorMap *map, ColorAdjustType = ColorAdjustTypeDefault);
  Status ClearRemapTable(ColorAdjustType = ColorAdjustTypeDefault) {
    remap_.clear();
    return Ok;
  }
  Status SetColorMatrix(const ColorMatrix *m, ColorMatrixFlags = ColorMatrixFlagsDefault,
                        ColorAdjustType = ColorAdjustTypeDefault);
  Status ClearColorMatrix(ColorAdjustType = ColorAdjustTypeDefault) {
    matrix_.reset();
    return Ok;
  }
  // The adjustments applied to one premultiplied pixel.
  uint32_t Apply(uint32_t premultiplied) const;
  // Lets a caller skip the per-pixel work. It tests presence and not effect, so an identity matrix
  // still counts as an adjustment.
  bool Empty() const { return !key_ && remap_.empty() && !matrix_; }

 private:
  std::optional<std::pair<ARGB, ARGB>> key_;
  std::vector<ColorMap> remap_;
  std::optional<ColorMatrix> matrix_;
};

// A drawing session on one target, with its own modes, transform and clip. Copying is disabled, so
// a session is shared by pointer or reference.
class Graphics {
 public:
  explicit Graphics(HDC dc);
  explicit Graphics(Image *image);
  ~Graphics();
  Graphics(const Graphics &) = delete;
  Graphics &operator=(const Graphics &) = delete;
  static Graphics *FromHDC(HDC dc) { return new Graphics(dc); }
  // The caller owns the result. The session keeps a raw pointer to the image, which does not
  // extend the image's life, so keep the image alive while drawing.
  static Graphics *FromImage(Image *image) { return new Graphics(image); }
  Status GetLastStatus() const { return status_; }

  // Like the other mode setters, stores the value unchecked and returns Ok, even for
  // SmoothingModeInvalid. An Ok here therefore says nothing about the value, and status_ is left
  // untouched.
  Status SetSmoothingMode(SmoothingMode m) {
    smoothing_ = m;
    return Ok;
  }
  SmoothingMode GetSmoothingMode() const { return smoothing_; }
  Status SetInterpolationMode(InterpolationMode m) {
    interpolation_ = m;
    return Ok;
  }
  InterpolationMode GetInterpolationMode() const { return interpolation_; }
  Status SetPixelOffsetMode(PixelOffsetMode m) {
    pixelOffset_ = m;
    return Ok;
  }
  PixelOffsetMode GetPixelOffsetMode() const { return pixelOffset_; }
  Status SetCompositingMode(CompositingMode m) {
    compositing_ = m;
    return Ok;
  }
  CompositingMode GetCompositingMode() const { return compositing_; }
  Status SetTextRenderingHint(TextRenderingHint h) {
    textHint_ = h;
    return Ok;
  }
  Status SetPageUnit(Unit u) {
    pageUnit_ = u;
    return Ok;
  }
  // Order matters when calls are combined. By GDI+ convention prepend applies the new step to
  // points first: after a translation by (10, 0), a prepended scale by 2 sends x = 1 to 1 * 2 + 10
  // = 12, while an appended one gives (1 + 10) * 2 = 22.
  Status TranslateTransform(REAL dx, REAL dy, MatrixOrder order = MatrixOrderPrepend);
  Status ScaleTransform(REAL sx, REAL sy, MatrixOrder order = MatrixOrderPrepend);
  Status RotateTransform(REAL degrees, MatrixOrder order = MatrixOrderPrepend);
  Status ResetTransform();
  Status SetClip(const Rect &r);
  Status SetClip(const RectF &r);
  Status ResetClip();
  Status Clear(const Color &c);

  Status FillRectangle(const Brush *b, INT x, INT y, INT w, INT h);
  Status FillRectangle(const Brush *b, REAL x, REAL y, REAL w, REAL h);
  // The INT members select the INT overload and RectF's members the REAL one, so neither forwarder
  // needs casts.
  Status FillRectangle(const Brush *b, const Rect &r) {
    return FillRectangle(b, r.X, r.Y, r.Width, r.Height);
  }
  Status FillRectangle(const Brush *b, const RectF &r) {
    return FillRectangle(b, r.X, r.Y, r.Width, r.Height);
  }
  Status FillEllipse(const Brush *b, REAL x, REAL y, REAL w, REAL h);
  Status FillPath(const Brush *b, const GraphicsPath *p);
  Status DrawLine(const Pen *p, REAL x1, REAL y1, REAL x2, REAL y2);
  Status DrawLine(const Pen *p, INT x1, INT y1, INT x2, INT y2) {
    return DrawLine(p, REAL(x1), REAL(y1), REAL(x2), REAL(y2));
  }
  Status DrawLines(const Pen *p, const PointF *pts, INT n);
  Status DrawLines(const Pen *p, const Point *pts, INT n);
  Status DrawRectangle(const Pen *p, REAL x, REAL y, REAL w, REAL h);
  Status DrawRectangle(const Pen *p, INT x, INT y, INT w, INT h) {
    return DrawRectangle(p, REAL(x), REAL(y), REAL(w), REAL(h));
  }
  Status DrawEllipse(const Pen *p, REAL x, REAL y, REAL w, REAL h);
  Status DrawArc(const Pen *p, REAL x, REAL y, REAL w, REAL h, REAL start, REAL sweep);
  Status DrawPath(const Pen *p, const GraphicsPath *path);

  Status DrawImage(Image *img, INT x, INT y);
  Status DrawImage(Image *img, REAL x, REAL y);
  Status DrawImage(Image *img, INT x, INT y, INT w, INT h);
  // Gives a destination size, so the image may be scaled; the overloads taking just x and y leave
  // the size out.
  Status DrawImage(Image *img, const Rect &dst) {
    return DrawImage(img, dst.X, dst.Y, dst.Width, dst.Height);
  }
  Status DrawImage(Image *img, const RectF &dst);
  // A source rectangle of the image into a destination rectangle (UnitPixel only).
  Status DrawImage(Image *img, const Rect &dst, INT sx, INT sy, INT sw, INT sh, Unit unit,
                   const ImageAttributes *attrs = nullptr, void *abort = nullptr,
                   void *data = nullptr);
  Status DrawImage(Image *img, const RectF &dst, REAL sx, REAL sy, REAL sw, REAL sh, Unit unit,
                   const ImageAttributes *attrs = nullptr, void *abort = nullptr,
                   void *data = nullptr);
  Status DrawImage(Image *img, INT x, INT y, INT sx, INT sy, INT sw, INT sh, Unit unit);

  Status DrawString(const WCHAR *s, INT n, const Font *f, const RectF &layout,
                    const StringFormat *fmt, const Brush *b);
  Status DrawString(const WCHAR *s, INT n, const Font *f, const PointF &origin, const Brush *b);
  Status DrawString(const WCHAR *s, INT n, const Font *f, const PointF &origin,
                    const StringFormat *fmt, const Brush *b);
  // Const, so measuring can be done through a const Graphics. The fitted and line counts are
  // optional outputs that default to null, whereas bounds has no default.
  Status MeasureString(const WCHAR *s, INT n, const Font *f, const RectF &layout,
                       const StringFormat *fmt, RectF *bounds, INT *fitted = nullptr,
                       INT *lines = nullptr) const;
  Status MeasureString(const WCHAR *s, INT n, const Font *f, const PointF &origin,
                       RectF *bounds) const;
  Status MeasureString(const WCHAR *s, INT n, const Font *f, const PointF &origin,
                       const StringFormat *fmt, RectF *bounds) const;

  // Only declared here, so its contents can change without touching users of this header. As a
  // nested type it can reach the private state below, and being public it can be named by code
  // outside the class.
  struct Impl;

 private:
  HDC dc_ = nullptr;
  Image *image_ = nullptr;
  SmoothingMode smoothing_ = SmoothingModeDefault;
  InterpolationMode interpolation_ = InterpolationModeDefault;
  PixelOffsetMode pixelOffset_ = PixelOffsetModeDefault;
  CompositingMode compositing_ = CompositingModeSourceOver;
  TextRenderingHint textHint_ = TextRenderingHintSystemDefault;
  Unit pageUnit_ = UnitDisplay;
  // Starts as the identity. Kept in double although the API passes REAL, which limits the rounding
  // error that builds up over repeated transform calls.
  double m_[6] = {1, 0, 0, 1, 0, 0};  // world transform
  // No value means no clip has been set, which differs from an empty rectangle. It can hold just
  // one rectangle, so other clip shapes would need a different type.
  std::optional<RectF> clip_;
  Status status_ = Ok;
  friend struct Impl;
};

// Flat API names the system calls.
using GpBitmap = Bitmap;
using GpImage = Image;
using GpGraphics = Graphics;
using GpBrush = Brush;
using GpImageAttributes = ImageAttributes;
// Results come back through the out pointer and errors as the return value. Bitmaps obtained from
// these creation calls are released with GdipDisposeImage.
Status GdipCreateBitmapFromGdiDib(const BITMAPINFO *bmi, void *bits, GpBitmap **out);
Status GdipCreateBitmapFromResource(HINSTANCE module, const WCHAR *name, GpBitmap **out);
Status GdipCreateBitmapFromStream(IStream *stream, GpBitmap **out);
// The output comes before the background here, the reverse of Bitmap::GetHBITMAP. The background
// is a raw ARGB, which converts implicitly to the Color that method takes.
Status GdipCreateHBITMAPFromBitmap(GpBitmap *bitmap, HBITMAP *out, ARGB background);
// The destination rectangle comes first, then the source. All eight coordinates are INT, so the
// compiler cannot notice if the two are swapped.
Status GdipDrawImageRectRectI(GpGraphics *g, GpImage *img, INT dx, INT dy, INT dw, INT dh, INT sx,
                              INT sy, INT sw, INT sh, GpUnit unit, const GpImageAttributes *attrs,
                              void *abort, void *data);
Status GdipFillRectangleI(GpGraphics *g, GpBrush *b, INT x, INT y, INT w, INT h);
Status GdipDisposeImage(GpImage *img);

}  // namespace Gdiplus

// Objects and device contexts as the layer keeps them. Internal; no Qt here.
#pragma once

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/gdi/gdidefs.h"
#include "platform/gdi/recording.h"
#include "platform/gdi/rgndata_internal.h"
#include "platform/gdi/surface.h"

namespace qv::gdi {

inline constexpr DWORD kObjIcon = 0x100;

// An object in the handle table. `type` and the creation parameters of pens, brushes, fonts,
// palettes, icons and metafiles never change once the handle is out, so any thread may read
// them while it holds a Pinned accessor. Bitmap pixels and region shapes change; see gdi.h for
// who may change them.
struct Object {
  explicit Object(DWORD t) : type(t) {}
  // A copy is a new object: it keeps the contents, not the table state.
  Object(const Object &o) : type(o.type) {}
  Object &operator=(const Object &) = delete;
  virtual ~Object() = default;
  DWORD type;
  std::atomic<bool> stock{false};  // never deleted, never counted
  // Changed under the table lock only (AddRef, Release, DeleteObject).
  std::atomic<int> refs{0};  // selections in DCs and saved DC states
  std::atomic<bool> deletePending{false};
  uint64_t serial = 0;       // unique for the process, set by Register
  HGDIOBJ handle = nullptr;  // set by Register; stays the object's handle for its life
};

struct Pen : Object {
  Pen() : Object(OBJ_PEN) {}
  DWORD style = PS_SOLID;  // full style word (type, caps, joins, dash style)
  int width = 0;
  COLORREF color = 0;
  LOGBRUSH brush{BS_SOLID, 0, 0};
  std::vector<DWORD> user;
  bool dcPen = false;
  DWORD Dash() const { return style & PS_STYLE_MASK; }
};

// A 32-bit pattern (premultiplied ARGB, alpha 0xFF).
struct Pattern {
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  bool mono = false;          // a monochrome pattern: 0 bits take the text colour, 1 the background
  std::vector<uint8_t> bits;  // for mono: 1 = background
};

struct Brush : Object {
  Brush() : Object(OBJ_BRUSH) {}
  UINT style = BS_SOLID;
  COLORREF color = 0;
  int hatch = 0;
  Pattern pattern;
  bool dcBrush = false;
  int sysColor = -1;
};

struct Font : Object {
  Font() : Object(OBJ_FONT) {}
  LOGFONTW lf{};
};

struct Bitmap : Object {
  Bitmap() : Object(OBJ_BITMAP) {}
  int width = 0, height = 0;
  int bpp = 32;      // declared depth (1 for monochrome DDBs)
  bool dib = false;  // a DIB section: `raw` holds the caller-visible bits
  bool topDown = false;
  std::vector<RGBQUAD> colors;
  std::vector<uint8_t> raw;     // DIB section bits (native format)
  std::vector<uint32_t> px;     // working pixels, top-down, for everything but 32-bit DIBs
  std::atomic<int> dcCount{0};  // memory DCs it is selected into; see ClaimBitmap
  int RawStride() const { return ((width * bpp + 31) / 32) * 4; }
  bool DirectPixels() const { return dib && bpp == 32; }
  uint32_t *Row(int y) {
    if (!DirectPixels()) return px.data() + static_cast<size_t>(y) * width;
    const int row = topDown ? y : height - 1 - y;
    return reinterpret_cast<uint32_t *>(raw.data() + static_cast<size_t>(row) * RawStride());
  }
  // For DIB sections of other depths: convert raw -> px before drawing, px -> raw after.
  void SyncIn() {
    if (dib && !DirectPixels()) Decode();
  }
  void SyncOut() {
    if (dib && !DirectPixels()) Encode();
  }
  // The conversions themselves.
  void Decode();
  void Encode();
};

struct Region : Object {
  Region() : Object(OBJ_REGION) {}
  RegionData rgn;
};

struct Palette : Object {
  Palette() : Object(OBJ_PAL) {}
  std::vector<PALETTEENTRY> entries;
};

struct Icon : Object {
  Icon() : Object(kObjIcon) {}
  bool isIcon = true;
  int hotX = 0, hotY = 0;
  int w = 0, h = 0;
  std::vector<uint32_t> color;  // premultiplied ARGB
  std::vector<uint8_t> mask;    // 1 = transparent (AND mask)
  bool hasAlpha = false;
};

struct DCState {
  HPEN pen = nullptr;
  HBRUSH brush = nullptr;
  HFONT font = nullptr;
  HBITMAP bitmap = nullptr;
  HPALETTE palette = nullptr;
  COLORREF text = 0, bk = 0xFFFFFF;
  int bkMode = OPAQUE;
  UINT align = 0;
  int rop2 = R2_COPYPEN;
  int fillMode = ALTERNATE;
  int stretchMode = BLACKONWHITE;
  int arcDir = AD_COUNTERCLOCKWISE;
  POINT brushOrg{0, 0};
  POINT cur{0, 0};
  COLORREF dcBrush = 0xFFFFFF, dcPen = 0;
  int charExtra = 0;
  int mapMode = MM_TEXT;
  POINT wOrg{0, 0}, vOrg{0, 0};
  SIZE wExt{1, 1}, vExt{1, 1};
  int gm = GM_COMPATIBLE;
  XFORM world{1, 0, 0, 1, 0, 0};
  std::optional<RegionData> clip;  // device units
  DWORD layout = 0;
  float miter = 10;
};

enum class DCKind { Surface, Memory, Info, Printer, Metafile, Recording };

// Engines behind a DC, defined where they are implemented.
struct EmfWriter {
  virtual ~EmfWriter() = default;
};
struct PrintJob {
  virtual ~PrintJob() = default;
};
struct StrokeMemo {
  virtual ~StrokeMemo() = default;
};

struct Caps {
  int logX = 96, logY = 96;
  int horzRes = 1024, vertRes = 768;
  int horzSizeMM = 0, vertSizeMM = 0;  // 0: from resolution and dpi
  int bitsPixel = 32;
  int technology = DT_RASDISPLAY;
  int physW = 0, physH = 0, offX = 0, offY = 0;
};

struct PathState {
  bool open = false;
  bool done = false;
  std::vector<std::vector<std::pair<double, double>>> figures;  // device units
  bool figureClosed = true;
};

// A DC's effective clip as last worked out (target pixels), with what it came from.
struct ClipCache {
  bool valid = false;
  int w = 0, h = 0;
  POINT origin{0, 0};
  std::optional<RegionData> visible, clip;
  RegionData region;
  RECT box{0, 0, 0, 0};
  std::vector<RECT> rects;
};

struct DC : Object {
  explicit DC(DCKind k) : Object(OBJ_DC), kind(k) {}
  ~DC() override;
  DCKind kind;
  DCState st;
  std::vector<DCState> saved;
  Caps caps;
  // Surface DCs.
  SurfaceBits surf{nullptr, 0, 0, 0};
  POINT origin{0, 0};
  std::optional<RegionData> visible;  // surface pixels
  HWND hwnd = nullptr;
  uint32_t stockPixel = 0xFFFFFFFFu;  // memory DCs: drawn while the stock bitmap is selected
  // Printer DCs: a page raster.
  std::vector<uint32_t> page;
  int styleState = 0;  // position in the dash pattern of a styled cosmetic pen
  ClipCache clipCache;
  std::unique_ptr<StrokeMemo> strokeMemo;  // the last stroke set-up, for the next call
  PathState path;
  std::unique_ptr<Recorder> recorder;
  std::unique_ptr<EmfWriter> emf;
  bool emfMute = false;  // a call made of other calls records itself once
  std::unique_ptr<PrintJob> print;
};

// Handle table. A handle is a slot index and the slot's generation; a slot gets a new
// generation whenever its object leaves, so the handle of a deleted object is refused even
// once the slot holds another object.
//
// Pinned<T> is what a lookup answers: while it lives, the object's memory stays, even when
// another thread deletes the object (the handle is refused from then on, the memory goes with
// the last pin). Its pointer is handed out only by a named accessor: `auto dc = GetDC_(h);`,
// then `dc->...` or `dc` where a DC * is wanted. A temporary converts to no raw pointer, since
// its pin would end with the full expression. Lookups and pins take no lock and never allocate.
void Register(Object *o);
void Pin(Object *o);  // one more pin on a pinned object
void Unpin(Object *o);

template <class T>
class Pinned {
 public:
  Pinned() = default;
  Pinned(std::nullptr_t) {}
  Pinned(const Pinned &o) : p_(o.p_) {
    if (p_) Pin(p_);
  }
  Pinned(Pinned &&o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  Pinned &operator=(Pinned o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~Pinned() {
    if (p_) Unpin(p_);
  }
  // Takes over a pin the caller holds.
  static Pinned Adopt(T *pinned) {
    Pinned r;
    r.p_ = pinned;
    return r;
  }
  // Hands the pin to the caller, who must Unpin.
  T *Release() {
    T *p = p_;
    p_ = nullptr;
    return p;
  }
  T *get() const { return p_; }
  T *operator->() const { return p_; }
  T &operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  operator T *() const & { return p_; }
  operator T *() const && = delete;

 private:
  T *p_ = nullptr;
};

// The object a handle names, or empty for null, stale and foreign handles.
Pinned<Object> Lookup(HGDIOBJ h);
template <class T>
Pinned<T> As(HGDIOBJ h, DWORD type) {
  Pinned<Object> o = Lookup(h);
  if (!o || o->type != type) return {};
  return Pinned<T>::Adopt(static_cast<T *>(o.Release()));
}
Pinned<DC> GetDC_(HDC h);
inline Pinned<Pen> GetPen(HGDIOBJ h) {
  Pinned<Object> o = Lookup(h);
  if (!o || (o->type != OBJ_PEN && o->type != OBJ_EXTPEN)) return {};
  return Pinned<Pen>::Adopt(static_cast<Pen *>(o.Release()));
}
inline Pinned<Brush> GetBrush(HGDIOBJ h) { return As<Brush>(h, OBJ_BRUSH); }
inline Pinned<Font> GetFont(HGDIOBJ h) { return As<Font>(h, OBJ_FONT); }
inline Pinned<Bitmap> GetBitmap(HGDIOBJ h) { return As<Bitmap>(h, OBJ_BITMAP); }
inline Pinned<Region> GetRegion(HGDIOBJ h) { return As<Region>(h, OBJ_REGION); }
// A DC for a call on the thread that owns it (gdi.h), pinned mostly without an atomic
// read-modify-write, whose full barrier would wait for the previous call's pixel stores.
// Lock rule: each thread keeps one pin between its calls, on the DC it last opened a ThreadDC
// on. A ThreadDC on that DC borrows the kept pin once a plain load finds the handle live (the
// kept pin stops the slot from taking a new generation). The kept pin moves to another DC only
// while no ThreadDC of the thread is open (otherwise the new one pins as Lookup does), and goes
// when DeleteDC runs on the thread for its DC and when the thread ends; a DC deleted on another
// thread keeps its memory, never its handle, until then. KeptDC borrows it for a call that opens
// no accessor while it uses the DC.
struct KeptDCPin {
  HGDIOBJ h;
  DC *dc;                                  // pinned while set
  const std::atomic<uint64_t> *slotState;  // h's slot; kSlotLive set while h is live
  int open;                                // ThreadDC accessors of the thread borrowing the pin
};
inline constexpr uint64_t kSlotLive = uint64_t{1} << 31;
// Plain data, so that each access is one load (initial-exec: the library loads with the program).
extern constinit thread_local KeptDCPin t_keptDC __attribute__((tls_model("initial-exec")));
inline DC *KeptDC(HDC h) {
  const KeptDCPin &k = t_keptDC;
  return h && h == k.h && (k.slotState->load(std::memory_order_acquire) & kSlotLive) ? k.dc
                                                                                     : nullptr;
}

class ThreadDC {
 public:
  ThreadDC() = default;
  explicit ThreadDC(HDC h) { Open(h); }
  ThreadDC(const ThreadDC &) = delete;
  ThreadDC &operator=(const ThreadDC &) = delete;
  ~ThreadDC() { Close(); }
  // False for null, stale and foreign handles (the accessor is then empty).
  bool Open(HDC h) {
    Close();
    if (DC *dc = KeptDC(h)) {
      ++t_keptDC.open;
      p_ = dc;
      kept_ = true;
      return true;
    }
    return OpenPinned(h);
  }
  void Close() {
    if (!p_) return;
    if (kept_)
      --t_keptDC.open;
    else
      ClosePinned();
    p_ = nullptr;
    kept_ = false;
  }
  DC *get() const { return p_; }
  DC *operator->() const { return p_; }
  DC &operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  operator DC *() const { return p_; }

 private:
  bool OpenPinned(HDC h);
  void ClosePinned();
  DC *p_ = nullptr;
  bool kept_ = false;  // borrows the thread's kept pin
};
// Drops the calling thread's kept pin when it is on dc and unused (DeleteDC, holding its own pin).
void ForgetKeptDC(DC *dc);
// An object a DC holds selected (a handle from its current state), for the thread that owns the
// DC: the selection keeps the object, so drawing calls read it without taking a pin.
Object *SelectedObject(HGDIOBJ h);
inline Pen *SelectedPen(const DC *dc) { return static_cast<Pen *>(SelectedObject(dc->st.pen)); }
inline Brush *SelectedBrush(const DC *dc) {
  return static_cast<Brush *>(SelectedObject(dc->st.brush));
}
inline Font *SelectedFont(const DC *dc) { return static_cast<Font *>(SelectedObject(dc->st.font)); }
inline Bitmap *SelectedBitmap(const DC *dc) {
  return static_cast<Bitmap *>(SelectedObject(dc->st.bitmap));
}
// Selection references: an object deleted while referenced is freed at the last Release.
// AddRef answers the object, which the reference keeps, or null for a handle that is not live.
Object *AddRef(HGDIOBJ h);
void Release(HGDIOBJ h);
// Takes the object's handle out of the table (freeing the object once no accessor pins it);
// false when it had left already.
bool Destroy(Object *o);
inline HGDIOBJ Handle(const Object *o) { return o->handle; }
// A memory DC's bitmap reference: a bitmap other than the stock one is selected into one DC
// at a time. False when the bitmap is selected elsewhere.
bool ClaimBitmap(Bitmap *bm);
void UnclaimBitmap(Bitmap *bm);
// The slot index in a handle (tests check that a slot is reused).
uint32_t HandleSlot(HGDIOBJ h);
HBITMAP DefaultBitmap();  // the stock 1x1 monochrome bitmap of memory DCs

HRGN NewRegion(RegionData d);

// The pixels a DC draws into. Rows may run upwards (negative stride).
struct Target {
  uint32_t *row0 = nullptr;
  ptrdiff_t stride = 0;  // in pixels
  int w = 0, h = 0;
  POINT origin{0, 0};  // device (0,0) in target pixels
  bool mono = false;
  Bitmap *bitmap = nullptr;
  uint32_t *Row(int y) const { return row0 + stride * y; }
  explicit operator bool() const { return row0 != nullptr; }
};
Target GetTarget(DC *dc);
// The region output may touch, in target pixels.
RegionData EffectiveClip(DC *dc, const Target &t);
// The same, kept in the DC until the target, the visible region or the clip changes; valid
// until the next call that works it out.
const ClipCache &CachedClip(DC *dc, const Target &t);
// Runs after a raster change to a DC's pixels (writes DIB sections back).
void Touched(const Target &t);

inline uint32_t ToPixel(COLORREF c) {
  return 0xFF000000u | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}
inline COLORREF ToColor(uint32_t p) {
  return RGB(static_cast<BYTE>(p >> 16), static_cast<BYTE>(p >> 8), static_cast<BYTE>(p));
}
// A colour resolved the way the DC's device shows it (monochrome: black or white).
uint32_t DevicePixel(const Target &t, COLORREF c);

}  // namespace qv::gdi

namespace qv::gdi {

// Logical to device mapping of a DC.
struct Xf {
  double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;
  std::pair<double, double> Map(double x, double y) const {
    return {x * m11 + y * m21 + dx, x * m12 + y * m22 + dy};
  }
  bool Invert(Xf &out) const;
  bool Axial() const { return m12 == 0 && m21 == 0; }
};
Xf LogicalToDevice(const DC *dc);
// Coordinates are kept within 28 bits, so the sum or difference of two stays an int.
inline constexpr int kCoordLimit = 1 << 27;
inline int ClampCoord(double v) {
  if (!(v >= -kCoordLimit)) return v != v ? 0 : -kCoordLimit;  // also NaN
  return v > kCoordLimit ? kCoordLimit : static_cast<int>(v);
}
inline int ClampCoord(int64_t v) {
  return static_cast<int>(v < -kCoordLimit ? -kCoordLimit : v > kCoordLimit ? kCoordLimit : v);
}
inline int Round(double v) { return ClampCoord(std::floor(v + 0.5)); }
// The rectangle at (x, y) with extents w and h (which may be negative).
inline RECT ExtentRect(int x, int y, int w, int h) {
  return {x, y, ClampCoord(int64_t{x} + w), ClampCoord(int64_t{y} + h)};
}
POINT ToDevice(const DC *dc, int x, int y);
// A logical rectangle in device units, normalised (left <= right, top <= bottom).
RECT ToDeviceRect(const DC *dc, const RECT &r);
// Logical lengths to device lengths (absolute values).
double ScaleX(const DC *dc, double v);
double ScaleY(const DC *dc, double v);
inline double ScaleX(const Xf &x, double v) {
  return std::abs(v) * (x.m12 == 0 ? std::abs(x.m11) : std::hypot(x.m11, x.m12));
}
inline double ScaleY(const Xf &x, double v) {
  return std::abs(v) * (x.m21 == 0 ? std::abs(x.m22) : std::hypot(x.m21, x.m22));
}

// Recording: notes a drawing call on DCs that record.
void RecordCall(DC *dc, const char *name, std::initializer_list<int64_t> args, const POINT *pts,
                size_t npts, std::u16string_view text);
inline void Rec(DC *dc, const char *name, std::initializer_list<int64_t> args,
                const POINT *pts = nullptr, size_t npts = 0, std::u16string_view text = {}) {
  if (dc->recorder) RecordCall(dc, name, args, pts, npts, text);
}
inline bool Draws(DC *dc) {
  return dc->kind != DCKind::Recording && dc->kind != DCKind::Info && dc->kind != DCKind::Metafile;
}

}  // namespace qv::gdi

// Text output, measurement and DrawText layout.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/rect.h"
#include "platform/base/utf16.h"
#include "platform/gdi/draw_internal.h"
#include "platform/gdi/emf_internal.h"
#include "platform/gdi/keptlabels_internal.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/text.h"

using namespace qv::gdi;

namespace {

// Draws text on a device context and measures it for callers in logical units. TextOutW, the
// tabbed calls and DrawTextExW all end in TextCore, which records the call, measures the string,
// resolves alignment to a baseline start and then fills and draws, or copies pixels it kept from
// an earlier identical label. Measuring sums device advances first and divides by the scale at the
// end, so widths follow the pixels that are drawn. DrawTextExW splits, wraps and shortens its
// lines before it draws any of them, and its layout and drawing share Layout::Width so that they
// agree. Scratch buffers and kept labels belong to the thread, so they need no lock, but the next
// call overwrites the buffers.
double UnitX(const DC *dc) {
  double s = ScaleX(dc, 1);
  return s > 0 ? s : 1;
}
// Falls back to 1 as UnitX does, because callers divide by the result.
double UnitY(const DC *dc) {
  double s = ScaleY(dc, 1);
  return s > 0 ? s : 1;
}

// Device advances with the character extra, into adv.
void DeviceAdvances(DC *dc, const FontInfo &f, std::u16string_view s, std::vector<int> &adv) {
  Advances(f, s, adv);
  // The extra is scaled and rounded once, so each character gets the same whole number of pixels:
  // an extra of 2 at scale 1.5 adds 3. Low surrogates are skipped below, so a surrogate pair gets
  // it once and not twice.
  int extra = Round(dc->st.charExtra * UnitX(dc));
  if (extra)
    for (size_t i = 0; i < adv.size(); ++i)
      if (!(s[i] >= 0xDC00 && s[i] < 0xE000)) adv[i] += extra;
}

std::vector<int> DeviceAdvances(DC *dc, const FontInfo &f, std::u16string_view s) {
  std::vector<int> adv;
  DeviceAdvances(dc, f, s, adv);
  return adv;
}

// Logical width of text.
int LogicalWidth(DC *dc, const FontInfo &f, std::u16string_view s) {
  // Reused between calls on the thread; DeviceAdvances refills it before it is read.
  thread_local std::vector<int> adv;
  DeviceAdvances(dc, f, s, adv);
  int w = 0;
  // The sum is formed in 64 bits and then clamped, so a very long string cannot overflow int.
  for (int a : adv) w = ClampCoord(int64_t{w} + a);
  // Rounding happens once, on the whole width. Three advances of 5 at scale 2 give Round(7.5), not
  // three separately rounded halves.
  return Round(w / UnitX(dc));
}

TEXTMETRICW Metrics(DC *, const FontInfo &f) {
  TEXTMETRICW tm;
  FontMetrics(f, tm);
  return tm;
}

// Labels drawn again (a view's scales and readouts every frame) are copied from the kept
// pixels of their opaque box.
constexpr size_t kKeptLabels = 256;
// A box at the pixel limit below takes 65536 * 4 bytes = 256 KiB, so sixteen of them fill this 4
// MiB.
constexpr size_t kKeptLabelBytes = size_t{4} << 20;
constexpr int64_t kMaxKeptBox = 1 << 16;  // pixels

// What a label's pixels depend on besides its text and advances.
struct LabelKey {
  // The struct is compared and hashed as raw bytes, so a new field that affects pixels must be set
  // wherever a key is built, or different labels would share one entry.
  LOGFONTW lf;
  double pixelHeight, widthScale;
  uint32_t bk, fg;
  int extra;  // device character extra, without advances given
  uint8_t mono, composed, boxed, given;
};

// The thread's scratch: text drawn again (a view's labels every frame) allocates nothing.
struct TextScratch {
  // The character advances and the start offsets of the label in hand, both in device pixels.
  std::vector<int> adv, xs;
  // The bytes of a LabelKey, then the given advances if there are any, then the UTF-16 text. It
  // keeps its content between calls so that the next label can reuse the front part.
  std::string key;
  size_t keyHash = 0;  // of key's LabelKey
  KeptLabels labels{kKeptLabels, kKeptLabelBytes};
  // Cleared through KeepLabelPixels; TextCore then neither looks up nor admits labels on this
  // thread.
  bool keep = true;
};
TextScratch &Scratch() {
  thread_local TextScratch s;
  return s;
}

// Copies the kept pixels of box (target pixels) within the clip's rectangles and bound.
void CopyKept(const Target &t, const LineClip &clip, const RECT &bound, const RECT &box,
              const uint32_t *px) {
  const int w = box.right - box.left;
  // The box is first cut to bound, then to each clip rectangle. A box from 10 to 60 with bound 0
  // to 40 and a clip from 20 to 100 copies columns 20 to 39.
  const LONG l = std::max(box.left, bound.left), r = std::min(box.right, bound.right);
  const LONG top = std::max(box.top, bound.top), bottom = std::min(box.bottom, bound.bottom);
  if (l >= r || top >= bottom) return;
  for (size_t i = 0; i < clip.count; ++i) {
    const RECT &c = clip.rects[i];
    const LONG x0 = std::max(c.left, l), x1 = std::min(c.right, r);
    if (x0 >= x1) continue;
    for (LONG y = std::max(c.top, top), y1 = std::min(c.bottom, bottom); y < y1; ++y)
      std::memcpy(t.Row(int(y)) + x0, px + size_t(y - box.top) * w + (x0 - box.left),
                  size_t(x1 - x0) * sizeof(uint32_t));
  }
}

// Paints e's box (target pixels; ref the baseline start) whole into e's pixels; false when
// coverage reaches outside it.
bool PaintKept(KeptLabel &e, const Target &t, const RECT &box, const FontInfo &f,
               std::u16string_view text, const std::vector<int> &xs, double bx, double by,
               uint32_t bk, uint32_t fg) {
  // The caller has checked the area, so the buffer is neither empty nor larger than kMaxKeptBox
  // pixels.
  const int w = box.right - box.left, h = box.bottom - box.top;
  e.px.resize(size_t(w) * h);
  FillPixels(e.px.data(), e.px.size(), bk | 0xFF000000u);
  // A target over the entry's own buffer with a clip that covers all of it, so the kept pixels do
  // not depend on what happened to be clipped on the real target at this moment.
  Target own;
  own.row0 = e.px.data();
  own.stride = w;
  own.w = w;
  own.h = h;
  own.mono = t.mono;
  const RECT all{0, 0, w, h};
  const LineClip whole{all, &all, 1};
  std::optional<RECT> ink;
  // The baseline start is shifted into the buffer: with bx 110 and box.left 100 the text starts at
  // column 10.
  DrawGlyphs(own, whole, all, f, text, xs, bx - box.left, by - box.top, 0, fg, &ink);
  // Glyphs may overhang their advances. Ink outside the box would be cut off in a later copy, so
  // such a label is refused and has to be drawn in full. Empty ink, as from spaces, is accepted.
  return ink && (IsRectEmpty(&*ink) || (ink->left >= 0 && ink->top >= 0 && ink->right <= w &&
                                        ink->bottom <= h));
}

BOOL TextCore(HDC h, int x, int y, UINT options, const RECT *rc, const char16_t *s, UINT n,
              const INT *dx, bool record) {
  Ctx c;
  if (!Begin(h, c)) return FALSE;
  // A null string is accepted with a zero count, which lets a caller fill an opaque rectangle
  // without any text.
  if (n && !s) return FALSE;
  DC *dc = c.dc;
  std::u16string_view text(s ? s : u"", n);
  // DrawTextExW passes false, because it records the whole call itself and would otherwise have
  // each segment recorded a second time.
  if (record) {
    if (rc)
      Rec(dc, "ExtTextOutW", {x, y, options, rc->left, rc->top, rc->right, rc->bottom}, nullptr, 0,
          text);
    else
      Rec(dc, "ExtTextOutW", {x, y, options}, nullptr, 0, text);
    if (dc->emf) EmfText(dc, x, y, options, rc, s, n, dx);
  }
  FontInfo f = CurrentFont(dc);
  const int angle = f.lf.lfEscapement;
  const bool boxed = rc && (options & ETO_OPAQUE);
  TextScratch &scratch = Scratch();
  std::vector<int> &adv = scratch.adv, &xs = scratch.xs;
  if (dx) {
    adv.resize(n);
    // Given advances are logical; each is rounded to whole pixels by itself, so their sum can
    // differ from the rounded logical sum.
    for (UINT i = 0; i < n; ++i) adv[i] = Round(dx[i] * UnitX(dc));
  }
  // An unrotated text on an opaque background: its layout and pixels depend on the key alone.
  KeptLabel *kept = nullptr;
  uint32_t bk = 0, fg = 0;
  if (c.t) {
    bk = DevicePixel(c.t, dc->st.bk);
    fg = DevicePixel(c.t, dc->st.text);
  }
  // Rotated text and text on a transparent background are left out: the kept pixels include the
  // background, so they can only stand for an upright label with an opaque box.
  if (c.t && n && angle == 0 && (boxed || dc->st.bkMode == OPAQUE) && scratch.keep) {
    LabelKey k;
    std::memset(&k, 0, sizeof k);  // no stray padding in the key
    k.lf = f.lf;
    k.pixelHeight = f.pixelHeight;
    k.widthScale = f.widthScale;
    k.bk = bk;
    k.fg = fg;
    // With given advances the character extra has no effect, so it is zeroed here and labels that
    // differ only in it share an entry.
    k.extra = dx ? 0 : Round(dc->st.charExtra * UnitX(dc));
    k.mono = c.t.mono;
    k.composed = GlyphsComposed();
    k.boxed = boxed;
    k.given = dx != nullptr;
    // Labels in a row mostly share their face and colours: the hash of those is kept.
    std::string &key = scratch.key;
    // The key still holds the previous label. If its front part matches, keyHash is still valid
    // and only the tail is cut off and rebuilt; otherwise both are renewed together.
    if (key.size() >= sizeof k && std::memcmp(key.data(), &k, sizeof k) == 0) {
      key.resize(sizeof k);
    } else {
      key.assign(reinterpret_cast<const char *>(&k), sizeof k);
      scratch.keyHash = std::hash<std::string_view>{}(key);
    }
    // The advances go in before the text. The given flag in the front part keeps them from being
    // taken for characters of a label without advances.
    if (dx) key.append(reinterpret_cast<const char *>(adv.data()), adv.size() * sizeof(int));
    key.append(reinterpret_cast<const char *>(text.data()), text.size() * sizeof(char16_t));
    const size_t rest = std::hash<std::string_view>{}(std::string_view(key).substr(sizeof k));
    const size_t hash = scratch.keyHash ^ (rest + 0x9E3779B97F4A7C15u + (scratch.keyHash << 6) +
                                           (scratch.keyHash >> 2));
    // None the first time: drawn in full, as any text.
    kept = scratch.labels.Admit(key, hash);
  }
  TEXTMETRICW tm;
  int total = 0;
  // An entry whose advances match the count was measured by an earlier call, so metrics and total
  // are taken from it. In that case the scratch advances are not filled, unless they were given,
  // and must not be read later.
  if (kept && kept->adv.size() == n) {
    tm = kept->tm;
    total = kept->total;
  } else {
    tm = Metrics(dc, f);
    if (!dx) DeviceAdvances(dc, f, text, adv);
    for (UINT i = 0; i < n; ++i) total = ClampCoord(int64_t{total} + adv[i]);
    // A newly admitted entry is filled here, so the next call with the same key skips measuring.
    if (kept) {
      kept->tm = tm;
      kept->adv.assign(adv.begin(), adv.end());
      kept->total = total;
    }
  }
  UINT align = dc->st.align;
  bool updateCp = align & TA_UPDATECP;
  // The reference point is read before the current position moves, so this text starts at the old
  // position and the next one where it ended.
  POINT refL = updateCp ? dc->st.cur : POINT{x, y};
  if (updateCp) {
    // The position is logical, so the device total is converted back. Right alignment moves it
    // left, left alignment moves it right, and centred text leaves it where it is.
    int lw = Round(total / UnitX(dc));
    if ((align & TA_CENTER) == TA_RIGHT)
      dc->st.cur.x -= lw;
    else if ((align & TA_CENTER) != TA_CENTER)
      dc->st.cur.x += lw;
  }
  // Without a target there is nothing to paint, but recording and the move of the current position
  // have already been done.
  if (!c.t) return TRUE;
  auto devRef = LogicalToDevice(dc).Map(refL.x, refL.y);
  // The reference point is rounded to a whole pixel before the alignment offsets are added, so
  // upright text keeps whole-pixel baselines and can use the kept pixels.
  double rx = Round(devRef.first) + c.t.origin.x, ry = Round(devRef.second) + c.t.origin.y;
  // The escapement is in tenths of a degree. A value of 900 gives a quarter turn with (ux, uy) =
  // (0, -1), so the text runs up the screen because device y grows downwards.
  double rad = angle * M_PI / 1800.0;
  // Along the baseline, and down across it.
  double ux = angle ? std::cos(rad) : 1.0, uy = angle ? -std::sin(rad) : -0.0;
  double vx = angle ? std::sin(rad) : 0.0, vy = angle ? std::cos(rad) : 1.0;
  double along = 0, down = 0;
  // TA_CENTER contains the bit of TA_RIGHT, so the masked value has to be compared whole; testing
  // single bits would take centred text for right-aligned. The vertical flags below are masked
  // with TA_BASELINE for the same reason.
  switch (align & TA_CENTER) {
    case TA_RIGHT:
      along = -total;
      break;
    case TA_CENTER:
      // Integer division keeps the offset whole: a total of 101 moves the start by 50.
      along = -total / 2;
      break;
    default:
      break;
  }
  switch (align & TA_BASELINE) {
    case TA_BASELINE:
      down = 0;
      break;
    case TA_BOTTOM:
      // The reference is the bottom of the cell, so the baseline lies above it by the descent; for
      // the default top alignment it lies below by the ascent.
      down = -tm.tmDescent;
      break;
    default:
      down = tm.tmAscent;
      break;
  }
  double bx = rx + along * ux + down * vx, by = ry + along * uy + down * vy;
  // What the text may cover: the DC's clip, and with ETO_CLIPPED the rectangle too.
  RECT bound{0, 0, c.t.w, c.t.h};
  RECT opaqueRect{0, 0, 0, 0};
  if (rc && (options & (ETO_OPAQUE | ETO_CLIPPED))) {
    RECT d = ToDeviceRect(dc, *rc);
    // The rectangle is mapped to DC device pixels and then moved by the target's origin, just as
    // the reference point was, so both share one coordinate system.
    OffsetRect(&d, c.t.origin.x, c.t.origin.y);
    opaqueRect = d;
    if (options & ETO_CLIPPED) IntersectRect(&bound, &bound, &d);
  }
  RECT box{0, 0, 0, 0};  // the opaque box
  if (boxed) {
    box = opaqueRect;
  } else if (dc->st.bkMode == OPAQUE && angle == 0 && n) {
    // The box spans the advances and the full cell height. A start of 10, baseline 20, ascent 12,
    // height 16 and total 50 give 10, 8, 60, 24.
    int left = Round(bx), top = Round(by) - tm.tmAscent;
    box = {left, top, ClampCoord(int64_t{left} + total), ClampCoord(int64_t{top} + tm.tmHeight)};
  }
  auto place = [&] {
    // On a measured entry the scratch advances may belong to another label, so the entry's own
    // copy has to be used.
    const std::vector<int> &a = kept ? kept->adv : adv;
    xs.resize(n);
    for (int i = 0, at = 0; i < int(n); ++i) {
      // Each character starts where the advances before it end: 5, 7, 6 give starts 0, 5, 12.
      xs[size_t(i)] = at;
      at = ClampCoord(int64_t{at} + a[size_t(i)]);
    }
  };
  // The kept pixels, for a box placed as when they were painted (whole pixels only).
  if (kept && bx == std::floor(bx) && by == std::floor(by)) {
    const int ix = int(bx), iy = int(by);
    // The box is stored relative to the baseline start, so a label that only moved still matches,
    // while a different rectangle or alignment within it forces a repaint.
    const RECT rel{box.left - ix, box.top - iy, box.right - ix, box.bottom - iy};
    const bool same = EqualRect(&rel, &kept->box);
    if (!same || kept->pixels == KeptLabel::Pixels::None) {
      const int64_t area = int64_t{box.right - box.left} * (box.bottom - box.top);
      kept->box = rel;
      // Set before the attempt, so a label that is too large or overhangs its box stays marked as
      // Drawn and is not tried again on each call with the same box.
      kept->pixels = KeptLabel::Pixels::Drawn;
      if (area > 0 && area <= kMaxKeptBox) {
        place();
        if (PaintKept(*kept, c.t, box, f, text, xs, bx, by, bk, fg) && scratch.labels.Account(*kept))
          kept->pixels = KeptLabel::Pixels::Kept;
      }
      if (kept->pixels != KeptLabel::Pixels::Kept) {
        // The buffer is emptied before Account is called, so the entry is accounted without the
        // pixels of a failed or outdated attempt.
        kept->px.clear();
        scratch.labels.Account(*kept);
      }
    }
    if (kept->pixels == KeptLabel::Pixels::Kept) {
      // The copy holds background and glyphs together, so the fill and glyph drawing below are
      // skipped. Clip and bound are applied here because they are not part of the key.
      CopyKept(c.t, c.lines, bound, box, kept->px.data());
      return TRUE;
    }
  }
  place();
  // Runs even with no characters, and comes before the glyphs so that it does not cover them.
  if (boxed) FillClippedRect(c.t, c.lines, box, SolidPaint(bk), R2_COPYPEN);
  // The text's own background is limited to bound, so ETO_CLIPPED restricts it as well as the
  // glyphs.
  if (!boxed && !IsRectEmpty(&box)) {
    IntersectRect(&box, &box, &bound);
    FillClippedRect(c.t, c.lines, box, SolidPaint(bk), R2_COPYPEN);
  }
  if (n) DrawGlyphs(c.t, c.lines, bound, f, text, xs, bx, by, angle, fg);
  return TRUE;
}

}  // namespace

// Affects the calling thread only; entries already kept stay in place and are used again once it
// is switched back on.
void qv::gdi::KeepLabelPixels(bool on) { Scratch().keep = on; }

BOOL ExtTextOutW(HDC h, int x, int y, UINT options, const RECT *r, LPCWSTR s, UINT n,
                 const INT *dx) {
  return TextCore(h, x, y, options, r, s, n, dx, true);
}

BOOL TextOutW(HDC h, int x, int y, LPCWSTR s, int n) {
  // Refused before the cast, which would turn -1 into a count of about four billion.
  if (n < 0) return FALSE;
  return ExtTextOutW(h, x, y, 0, nullptr, s, static_cast<UINT>(n), nullptr);
}

BOOL GetTextExtentPoint32W(HDC h, LPCWSTR s, int n, LPSIZE size) {
  auto dc = GetDC_(h);
  if (!dc || !size || n < 0 || (n && !s)) return FALSE;
  FontInfo f = CurrentFont(dc);
  TEXTMETRICW tm = Metrics(dc, f);
  size->cx = n ? LogicalWidth(dc, f, std::u16string_view(s, n)) : 0;
  size->cy = Round(tm.tmHeight / UnitY(dc));
  return TRUE;
}

BOOL GetTextExtentExPointW(HDC h, LPCWSTR s, int n, int maxExtent, LPINT fit, LPINT dx,
                           LPSIZE size) {
  auto dc = GetDC_(h);
  if (!dc || n < 0 || (n && !s)) return FALSE;
  FontInfo f = CurrentFont(dc);
  std::vector<int> adv = DeviceAdvances(dc, f, std::u16string_view(s ? s : u"", n));
  int acc = 0, fitted = 0;
  bool stop = false;
  for (int i = 0; i < n; ++i) {
    acc = ClampCoord(int64_t{acc} + adv[i]);
    // Each position is rounded from the running device sum and not from the previous logical one,
    // so rounding errors do not build up along the string.
    int lw = Round(acc / UnitX(dc));
    if (dx) dx[i] = lw;
    // A negative maxExtent means no limit. After the first character that does not fit, stop stays
    // set, so fit counts an unbroken run from the start, while dx is still filled for all n
    // characters.
    if (!stop && (maxExtent < 0 || lw <= maxExtent))
      fitted = i + 1;
    else
      stop = true;
  }
  if (fit) *fit = fitted;
  if (size) {
    TEXTMETRICW tm = Metrics(dc, f);
    size->cx = Round(acc / UnitX(dc));
    size->cy = Round(tm.tmHeight / UnitY(dc));
  }
  return TRUE;
}

BOOL GetTextMetricsW(HDC h, TEXTMETRICW *out) {
  auto dc = GetDC_(h);
  if (!dc || !out) return FALSE;
  FontInfo f = CurrentFont(dc);
  TEXTMETRICW tm = Metrics(dc, f);
  double ux = UnitX(dc), uy = UnitY(dc);
  if (ux != 1 || uy != 1) {
    // FontMetrics reports device pixels. Heights are divided by the vertical scale and widths by
    // the horizontal one, since the two can differ.
    for (LONG *v :
         {&tm.tmHeight, &tm.tmAscent, &tm.tmDescent, &tm.tmInternalLeading, &tm.tmExternalLeading})
      *v = Round(*v / uy);
    for (LONG *v : {&tm.tmAveCharWidth, &tm.tmMaxCharWidth}) *v = Round(*v / ux);
  }
  *out = tm;
  return TRUE;
}

BOOL GetCharWidth32W(HDC h, UINT first, UINT last, LPINT widths) {
  auto dc = GetDC_(h);
  // Limits the range to 0x10001 characters; widths needs room for last - first + 1 values.
  if (!dc || !widths || last < first || last - first > 0x10000) return FALSE;
  FontInfo f = CurrentFont(dc);
  for (UINT c = first; c <= last; ++c) {
    char16_t buf[2];
    size_t len = 1;
    if (c >= 0x10000) {
      // Above 0xFFFF the character is measured as a surrogate pair: U+1F600 leaves 0xF600 after
      // the subtraction and becomes D83D DE00.
      buf[0] = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      buf[1] = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
      len = 2;
    } else {
      buf[0] = static_cast<char16_t>(c);
    }
    widths[c - first] = LogicalWidth(dc, f, std::u16string_view(buf, len));
  }
  return TRUE;
}

BOOL GetCharWidthW(HDC h, UINT first, UINT last, LPINT widths) {
  return GetCharWidth32W(h, first, last, widths);
}

BOOL GetCharABCWidthsW(HDC h, UINT first, UINT last, ABC *abc) {
  auto dc = GetDC_(h);
  if (!dc || !abc || last < first || last - first > 0x10000) return FALSE;
  FontInfo f = CurrentFont(dc);
  for (UINT c = first; c <= last; ++c) abc[c - first] = CharABC(f, c);
  return TRUE;
}

int GetTextFaceW(HDC h, int n, LPWSTR face) {
  auto dc = GetDC_(h);
  if (!dc) return 0;
  std::u16string name = FamilyOf(CurrentFont(dc));
  // With a null buffer the result is the size needed, terminator included.
  if (!face) return static_cast<int>(name.size() + 1);
  if (n <= 0) return 0;
  // One unit is held back for the terminator: n = 5 with the name "Arial" copies "Aria" and
  // returns 5.
  size_t k = std::min(name.size(), static_cast<size_t>(n - 1));
  std::memcpy(face, name.data(), k * 2);
  face[k] = 0;
  return static_cast<int>(k + 1);
}

UINT GetOutlineTextMetricsW(HDC h, UINT size, OUTLINETEXTMETRICW *otm) {
  auto dc = GetDC_(h);
  if (!dc) return 0;
  UINT need = sizeof(OUTLINETEXTMETRICW);
  // A null buffer asks for the size; a buffer smaller than that is left untouched.
  if (!otm) return need;
  if (size < need) return 0;
  std::memset(otm, 0, need);
  otm->otmSize = need;
  // The metrics come back in logical units, and the fields derived from them below are logical
  // too.
  GetTextMetricsW(h, &otm->otmTextMetrics);
  const TEXTMETRICW &tm = otm->otmTextMetrics;
  otm->otmEMSquare = 2048;
  otm->otmAscent = tm.tmAscent;
  // Positions below the baseline are negative here, while tmDescent is a positive distance.
  otm->otmDescent = -tm.tmDescent;
  otm->otmLineGap = static_cast<UINT>(tm.tmExternalLeading);
  otm->otmMacAscent = tm.tmAscent;
  otm->otmMacDescent = -tm.tmDescent;
  otm->otmsCharSlopeRise = 1;
  otm->otmsCapEmHeight = static_cast<UINT>(tm.tmAscent - tm.tmInternalLeading);
  // Estimated as half the capital height, so it has to follow the line that sets that height.
  otm->otmsXHeight = otm->otmsCapEmHeight / 2;
  otm->otmrcFontBox = {0, tm.tmAscent, tm.tmMaxCharWidth, -tm.tmDescent};
  // A twentieth of the height, but at least 1, so small fonts still get a visible line: height 12
  // divides to 0 and becomes 1.
  otm->otmsStrikeoutSize = std::max<UINT>(1, static_cast<UINT>(tm.tmHeight / 20));
  otm->otmsStrikeoutPosition = tm.tmAscent / 3;
  otm->otmsUnderscoreSize = std::max(1, tm.tmHeight / 20);
  otm->otmsUnderscorePosition = -std::max(1, tm.tmDescent / 2);
  return need;
}

// Tabs.

namespace {

int NextTab(int x, int origin, int tabs, const INT *stops, int defaultTab) {
  int rel = x - origin;
  if (tabs > 0 && stops) {
    for (int i = 0; i < tabs; ++i)
      if (std::abs(stops[i]) > rel) return origin + std::abs(stops[i]);
    if (tabs == 1) {
      int step = std::abs(stops[0]);
      if (step > 0) return origin + (rel / step + 1) * step;
    }
  }
  int step = defaultTab > 0 ? defaultTab : 8;
  // Past the last stop, tabs fall on multiples of the step from origin: 130 with a step of 64
  // gives (2 + 1) * 64 = 192.
  return origin + (rel / step + 1) * step;
}

LONG Tabbed(HDC h, int x, int y, const char16_t *s, int n, int tabs, const INT *stops, int origin,
            bool draw) {
  auto dc = GetDC_(h);
  if (!dc || n < 0 || (n && !s)) return 0;
  FontInfo f = CurrentFont(dc);
  TEXTMETRICW tm;
  GetTextMetricsW(h, &tm);
  int defTab = 8 * tm.tmAveCharWidth;
  // A single positive stop is a repeating interval, so it becomes the default step and NextTab is
  // given no stop list.
  if (tabs == 1 && stops && stops[0] > 0) defTab = stops[0];
  int cx = x;
  int start = 0;
  // Runs one past the end, so the text after the last tab is handled like any other segment; i ==
  // n is tested first and s[n] is not read.
  for (int i = 0; i <= n; ++i) {
    if (i == n || s[i] == u'\t') {
      std::u16string_view seg(s + start, i - start);
      if (draw && !seg.empty())
        TextCore(h, cx, y, 0, nullptr, seg.data(), static_cast<UINT>(seg.size()), nullptr, true);
      cx += LogicalWidth(dc, f, seg);
      if (i < n) cx = NextTab(cx, origin, tabs == 1 ? 0 : tabs, stops, defTab);
      start = i + 1;
    }
  }
  // The width goes in the low 16 bits and the height in the high 16 bits.
  return MAKELONG(cx - x, Round(tm.tmHeight));
}

}  // namespace

LONG TabbedTextOutW(HDC h, int x, int y, LPCWSTR s, int n, int tabs, const INT *stops, int origin) {
  return Tabbed(h, x, y, s, n, tabs, stops, origin, true);
}

DWORD GetTabbedTextExtentW(HDC h, LPCWSTR s, int n, int tabs, const INT *stops) {
  return static_cast<DWORD>(Tabbed(h, 0, 0, s, n, tabs, stops, 0, false));
}

// DrawText.

namespace {

struct Line {
  std::u16string text;
  int prefixAt = -1;  // index of the underlined character
};

// The settings shared by wrapping, shortening and drawing. tabWidth must be at least 1 because
// Width divides by it.
struct Layout {
  DC *dc;
  FontInfo font;
  UINT fmt;
  int tabWidth;

  int Width(std::u16string_view s) const {
    if (!(fmt & DT_EXPANDTABS)) return LogicalWidth(dc, font, s);
    int x = 0;
    size_t start = 0;
    for (size_t i = 0; i <= s.size(); ++i) {
      if (i == s.size() || s[i] == u'\t') {
        x += LogicalWidth(dc, font, s.substr(start, i - start));
        // A tab moves on to the next multiple of tabWidth, measured from the start of the string:
        // with tabWidth 40, "ab" of width 25 puts the following text at 40.
        if (i < s.size()) x = (x / tabWidth + 1) * tabWidth;
        start = i + 1;
      }
    }
    return x;
  }
};

// Removes prefix marks: "&x" underlines x, "&&" is "&".
std::u16string StripPrefix(const std::u16string &s, int &at) {
  std::u16string out;
  at = -1;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == u'&') {
      if (i + 1 < s.size() && s[i + 1] == u'&') {
        out += u'&';
        ++i;
        continue;
      }
      // The index counts units of the stripped text, so "A&B" gives "AB" with 1. A later mark
      // replaces an earlier one, and a lone mark at the end is dropped without underlining.
      if (i + 1 < s.size()) at = static_cast<int>(out.size());
      continue;
    }
    out += s[i];
  }
  return out;
}

std::u16string FitEnd(const Layout &L, const std::u16string &s, int width) {
  static const std::u16string dots = u"...";
  if (L.Width(s) <= width) return s;
  // Tries ever shorter beginnings, so the first that fits is the longest. If even the dots are too
  // wide they are returned anyway.
  for (size_t k = s.size(); k-- > 0;) {
    std::u16string t = s.substr(0, k) + dots;
    if (L.Width(t) <= width) return t;
  }
  return dots;
}

std::u16string FitWord(const Layout &L, const std::u16string &s, int width) {
  static const std::u16string dots = u"...";
  if (L.Width(s) <= width) return s;
  for (size_t k = s.size(); k-- > 0;) {
    // Cuts only in front of a space, or at the start: "one two three" is tried as "one two..." and
    // then "one...".
    if (k != 0 && s[k] != u' ') continue;
    std::u16string t = s.substr(0, k) + dots;
    if (L.Width(t) <= width) return t;
  }
  return FitEnd(L, s, width);
}

std::u16string FitPath(const Layout &L, const std::u16string &s, int width) {
  static const std::u16string dots = u"...";
  if (L.Width(s) <= width) return s;
  size_t slash = s.find_last_of(u"\\/");
  if (slash == std::u16string::npos) return FitEnd(L, s, width);
  // The tail keeps its slash, and text is removed in front of it: "C:\docs\notes.txt" is first
  // tried as "C:\doc...\notes.txt".
  std::u16string tail = s.substr(slash);
  for (size_t k = slash; k-- > 0;) {
    std::u16string t = s.substr(0, k) + dots + tail;
    if (L.Width(t) <= width) return t;
  }
  // If the only slash is the first character, the loop had nothing to try. When dots and tail are
  // still too wide, the end of the name is shortened as well.
  std::u16string t = dots + tail;
  return L.Width(t) <= width ? t : FitEnd(L, t, width);
}

}  // namespace

int DrawTextExW(HDC h, LPWSTR s, int n, LPRECT r, UINT fmt, DRAWTEXTPARAMS *params) {
  auto dc = GetDC_(h);
  if (!dc || !r) return 0;
  if (!s) return 0;
  if (n < 0) n = static_cast<int>(wcslen(s));
  std::u16string text(s, n);
  int tabChars = 8;
  // The tab size shares its bits with other flags, so they must be cleared before fmt is tested or
  // copied into Layout. A size of 4 sets 0x400, which would otherwise be read as DT_CALCRECT.
  if (fmt & DT_TABSTOP) {
    tabChars = (fmt >> 8) & 0xFF;
    fmt &= ~0xFF00u;  // those bits hold the tab size
  }
  if (params && params->iTabLength > 0) tabChars = params->iTabLength;
  TEXTMETRICW tm;
  GetTextMetricsW(h, &tm);
  Layout L{dc, CurrentFont(dc), fmt, std::max(1, tabChars * tm.tmAveCharWidth)};
  int leftMargin = params ? params->iLeftMargin : 0,
      rightMargin = params ? params->iRightMargin : 0;
  RECT box{r->left + leftMargin, r->top, r->right - rightMargin, r->bottom};
  int width = box.right - box.left;
  int lineH = tm.tmHeight + ((fmt & DT_EXTERNALLEADING) ? tm.tmExternalLeading : 0);
  bool prefix = !(fmt & DT_NOPREFIX);

  // Split into paragraphs.
  std::vector<std::u16string> paras;
  if (fmt & DT_SINGLELINE) {
    std::u16string one;
    for (char16_t c : text)
      if (c != u'\r' && c != u'\n') one += c;
    paras.push_back(one);
  } else {
    std::u16string cur;
    for (size_t i = 0; i < text.size(); ++i) {
      char16_t c = text[i];
      if (c == u'\r' || c == u'\n') {
        paras.push_back(cur);
        cur.clear();
        // A carriage return followed by a line feed is one break; either of them alone also counts
        // as one.
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        continue;
      }
      cur += c;
    }
    // Added even when empty, so "a" followed by a line break counts as two lines in the height.
    paras.push_back(cur);
  }

  std::vector<Line> lines;
  for (const std::u16string &p : paras) {
    Line whole;
    whole.text = prefix ? StripPrefix(p, whole.prefixAt) : p;
    if (!(fmt & DT_WORDBREAK) || (fmt & DT_SINGLELINE) || L.Width(whole.text) <= width) {
      lines.push_back(whole);
      continue;
    }
    // Word breaking: fill each line with whole words; a word wider than the line stays
    // whole, or is broken (edit controls).
    const std::u16string &t = whole.text;
    size_t pos = 0;
    while (pos < t.size()) {
      size_t lineEnd = pos, lastBreak = std::u16string::npos;
      size_t i = pos;
      while (i < t.size()) {
        size_t j = i;
        while (j < t.size() && t[j] != u' ') ++j;  // word end
        if (L.Width(std::u16string_view(t).substr(pos, j - pos)) > width) break;
        // The line's text ends at the last word that fits, while lineEnd lies after the spaces
        // that follow. If "one two" fits but "one two three" does not, the line is units 0 to 6
        // and the next starts at 8.
        lastBreak = j;
        while (j < t.size() && t[j] == u' ') ++j;
        i = j;
        lineEnd = j;
      }
      if (lastBreak == std::u16string::npos) {
        // The first word does not fit.
        size_t j = pos;
        while (j < t.size() && t[j] != u' ') ++j;
        if (fmt & DT_EDITCONTROL) {
          // Takes at least one unit even if it is too wide; without that pos would not advance and
          // the loop would not end.
          size_t k = pos + 1;
          while (k < j && L.Width(std::u16string_view(t).substr(pos, k + 1 - pos)) <= width) ++k;
          j = k;
        }
        lastBreak = j;
        lineEnd = j;
        while (lineEnd < t.size() && t[lineEnd] == u' ') ++lineEnd;
      }
      Line ln;
      ln.text = t.substr(pos, lastBreak - pos);
      // The underline goes to the line that holds its character, with the index counted from that
      // line's start.
      if (whole.prefixAt >= static_cast<int>(pos) && whole.prefixAt < static_cast<int>(lastBreak))
        ln.prefixAt = whole.prefixAt - static_cast<int>(pos);
      lines.push_back(ln);
      pos = lineEnd;
    }
    // An empty paragraph gets here only when the margins leave a negative width; it still takes up
    // one line.
    if (t.empty()) lines.push_back(whole);
  }

  // Lines below the rectangle are dropped when clipping with an ellipsis (the last visible
  // line gets the ellipsis).
  bool ellipsis = fmt & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS);
  bool modified = false;
  // (Measuring with an ellipsis keeps the width within the rectangle.)
  if (ellipsis) {
    for (Line &ln : lines) {
      std::u16string before = ln.text;
      if (fmt & DT_PATH_ELLIPSIS)
        ln.text = FitPath(L, ln.text, width);
      else if (fmt & DT_WORD_ELLIPSIS)
        ln.text = FitWord(L, ln.text, width);
      else
        ln.text = FitEnd(L, ln.text, width);
      if (!(fmt & DT_CALCRECT) && ln.text != before) {
        modified = true;
        // The last three units are where a shortened end has its dots, so an underline there or
        // beyond is dropped. With "File..." of 7 units, index 4 and up are cleared.
        if (ln.prefixAt >= static_cast<int>(ln.text.size()) - 3) ln.prefixAt = -1;
      }
    }
  }
  if (modified && (fmt & DT_MODIFYSTRING) && lines.size() == 1) {
    // Writes at most n + 4 units to the caller's buffer, and the terminator only if there is room
    // for it.
    size_t k = std::min(lines[0].text.size(), static_cast<size_t>(n) + 4);
    std::memcpy(s, lines[0].text.data(), k * 2);
    if (k < static_cast<size_t>(n) + 4) s[k] = 0;
  }
  if (params) params->uiLengthDrawn = static_cast<UINT>(n);

  int maxW = 0;
  for (const Line &ln : lines) maxW = std::max(maxW, L.Width(ln.text));
  int textH = static_cast<int>(lines.size()) * lineH;

  // Measuring returns before anything is recorded or painted; only the right and bottom edges are
  // set.
  if (fmt & DT_CALCRECT) {
    if (fmt & DT_CENTER) {
      // The rectangle keeps its centre... but Windows keeps left and sets the right.
    }
    r->right = r->left + leftMargin + maxW + rightMargin;
    if (lines.size() == 1 && lines[0].text.empty() && text.empty()) r->right = r->left;
    r->bottom = r->top + textH;
    return textH;
  }

  int y = box.top;
  if (fmt & DT_SINGLELINE) {
    if (fmt & DT_VCENTER)
      y = box.top + (box.bottom - box.top - lineH) / 2;
    else if (fmt & DT_BOTTOM)
      y = box.bottom - lineH;
  }
  // For centred or bottom text the result reaches from the rectangle's top to the text's bottom:
  // height 100 with a line of 20 starts at 40 and returns 60.
  int result =
      (fmt & DT_SINGLELINE) && (fmt & (DT_VCENTER | DT_BOTTOM)) ? y - box.top + lineH : textH;

  Ctx c;
  if (!Begin(h, c)) return 0;
  Rec(dc, "DrawTextW", {r->left, r->top, r->right, r->bottom, fmt}, nullptr, 0, text);
  UINT savedAlign = dc->st.align;
  // Each segment's position is worked out as its top left corner, so the caller's alignment must
  // not apply. This also switches off TA_UPDATECP, so the current position is neither used nor
  // moved.
  dc->st.align = TA_LEFT | TA_TOP;
  bool mute = dc->emfMute;
  for (const Line &ln : lines) {
    int w = L.Width(ln.text);
    int x = box.left;
    if (fmt & DT_CENTER)
      x = box.left + (width - w) / 2;
    else if (fmt & DT_RIGHT)
      x = box.right - w;
    if (!(fmt & DT_PREFIXONLY)) {
      // Draw text segments between tabs.
      int cx = x;
      size_t start = 0;
      for (size_t i = 0; i <= ln.text.size(); ++i) {
        if (i == ln.text.size() || ((fmt & DT_EXPANDTABS) && ln.text[i] == u'\t')) {
          std::u16string seg = ln.text.substr(start, i - start);
          if (!seg.empty()) {
            if (fmt & DT_NOCLIP)
              TextCore(h, cx, y, 0, nullptr, seg.data(), static_cast<UINT>(seg.size()), nullptr,
                       false);
            else
              TextCore(h, cx, y, ETO_CLIPPED, r, seg.data(), static_cast<UINT>(seg.size()), nullptr,
                       false);
            // TextCore was told not to record, so each segment is written to the metafile here, at
            // the place where it was drawn.
            if (dc->emf && !mute) {
              EmfText(dc, cx, y, (fmt & DT_NOCLIP) ? 0 : ETO_CLIPPED,
                      (fmt & DT_NOCLIP) ? nullptr : r, seg.data(), static_cast<UINT>(seg.size()),
                      nullptr);
            }
          }
          cx += L.Width(seg);
          // Tabs are counted from the line's start x, as Layout::Width counts them; otherwise
          // centred and right-aligned lines would not match their measured width.
          if (i < ln.text.size()) cx = x + ((cx - x) / L.tabWidth + 1) * L.tabWidth;
          start = i + 1;
        }
      }
    }
    // Outside the DT_PREFIXONLY test, so that flag draws the underline without the text.
    if (ln.prefixAt >= 0 && !(fmt & DT_HIDEPREFIX) &&
        ln.prefixAt < static_cast<int>(ln.text.size())) {
      int ux = x + L.Width(std::u16string_view(ln.text).substr(0, ln.prefixAt));
      int uw = L.Width(std::u16string_view(ln.text).substr(ln.prefixAt, 1));
      int uy = y + tm.tmAscent + 1;
      if (c.t) {
        RECT d = ToDeviceRect(dc, {ux, uy, ux + uw, uy + 1});
        RegionData u = c.Clip(RegionData::FromRect(d));
        if (!(fmt & DT_NOCLIP)) {
          RECT rr = ToDeviceRect(dc, *r);
          OffsetRect(&rr, c.t.origin.x, c.t.origin.y);
          u = u.Intersect(rr);
        }
        FillRegion(c.t, u, SolidPaint(DevicePixel(c.t, dc->st.text)), R2_COPYPEN);
      }
    }
    y += lineH;
  }
  // Restores the caller's alignment; a return added inside the loop would leave it changed.
  dc->st.align = savedAlign;
  return result;
}

int DrawTextW(HDC h, LPCWSTR s, int n, LPRECT r, UINT fmt) {
  if (!s) return 0;
  if (n < 0) n = static_cast<int>(wcslen(s));
  // With DT_MODIFYSTRING the caller's buffer (n + 4 units) receives the shortened text.
  if (fmt & DT_MODIFYSTRING) return DrawTextExW(h, const_cast<LPWSTR>(s), n, r, fmt, nullptr);
  // DrawTextExW takes a writable string, so it gets a copy and the caller's constant text is not
  // touched.
  std::u16string copy(s, n);
  return DrawTextExW(h, copy.data(), n, r, fmt, nullptr);
}

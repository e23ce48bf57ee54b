/*
 * Feeds damaged metafiles and bitmaps to the GDI layer and checks that bad input is refused while
 * the rest still works. Metafiles are recorded through the normal calls, fetched as bytes,
 * changed, and loaded again with SetEnhMetaFileBits. Some tests change random bytes and pass by
 * getting through the run; others patch known fields and check the pixels. The most detailed one
 * splits a metafile into records, damages one, joins them again and compares playback with the SVG
 * form.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/image.h"
#include "platform/gdi/svg.h"
#include "platform/testing/gdi_canvas.h"

namespace {

// A metafile with most record kinds the writer makes: figures, paths of points, mapping,
// clipping, transforms, fonts, pens, brushes, text with widths and images.
std::vector<BYTE> SampleMetafile() {
  HDC mdc = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
  Rectangle(mdc, 1, 1, 20, 20);
  POINT pts[] = {{0, 0}, {5, 9}, {12, 3}, {1, 1}, {5, 5}, {9, 1}};
  Polygon(mdc, pts, 3);
  TextOutW(mdc, 2, 2, u"abc", 3);
  RECT r{0, 0, 4, 4};
  FillRect(mdc, &r, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
  qv::testing::GdiCanvas src(3, 3);
  BitBlt(mdc, 5, 5, 3, 3, src.dc(), 0, 0, SRCCOPY);
  SetMapMode(mdc, MM_ANISOTROPIC);
  SetWindowExtEx(mdc, 10, 10, nullptr);
  SetViewportExtEx(mdc, 20, 20, nullptr);
  SetViewportOrgEx(mdc, 3, 3, nullptr);
  Arc(mdc, 0, 0, 10, 10, 0, 5, 10, 5);
  Pie(mdc, 0, 0, 10, 10, 0, 5, 10, 5);
  RoundRect(mdc, 0, 0, 10, 10, 3, 3);
  INT counts[] = {3, 3};
  DWORD lineCounts[] = {3, 3};
  PolyPolygon(mdc, pts, counts, 2);
  PolyPolyline(mdc, pts, lineCounts, 2);
  PolyBezier(mdc, pts, 4);
  HRGN rgn = CreateRectRgn(0, 0, 5, 5);
  SelectClipRgn(mdc, rgn);
  DeleteObject(rgn);
  // The saved state brackets the world transform, so RestoreDC puts the plain mapping back for the
  // records after it. The font is deselected first, since an object should not be deleted while a
  // DC still has it selected.
  SaveDC(mdc);
  SetGraphicsMode(mdc, GM_ADVANCED);
  XFORM xf{1, 0.5f, 0, 1, 2, 2};
  SetWorldTransform(mdc, &xf);
  HFONT font = CreateFontW(-12, 0, 450, 450, FW_BOLD, 1, 1, 0, 0, 0, 0, 0, 0, u"Arial");
  HGDIOBJ oldFont = SelectObject(mdc, font);
  INT dx[3] = {4, 5, 6};
  ExtTextOutW(mdc, 3, 3, ETO_OPAQUE, &r, u"xyz", 3, dx);
  SelectObject(mdc, oldFont);
  DeleteObject(font);
  RestoreDC(mdc, -1);
  HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(1, 2, 3));
  HGDIOBJ oldBrush = SelectObject(mdc, hatch);
  PatBlt(mdc, 0, 0, 5, 5, PATINVERT);
  SelectObject(mdc, oldBrush);
  DeleteObject(hatch);
  LOGBRUSH lb{BS_SOLID, RGB(5, 5, 5), 0};
  DWORD dashes[] = {4, 2};
  HPEN wide = ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE | PS_ENDCAP_SQUARE, 3, &lb, 2, dashes);
  HGDIOBJ oldPen = SelectObject(mdc, wide);
  LineTo(mdc, 20, 20);
  SelectObject(mdc, oldPen);
  DeleteObject(wide);
  SetPixel(mdc, 3, 3, RGB(1, 1, 1));
  StretchBlt(mdc, 0, 0, 9, 9, src.dc(), 0, 0, 3, 3, SRCCOPY);
  HENHMETAFILE emf = CloseEnhMetaFile(mdc);
  std::vector<BYTE> bits(GetEnhMetaFileBits(emf, 0, nullptr));
  GetEnhMetaFileBits(emf, static_cast<UINT>(bits.size()), bits.data());
  DeleteEnhMetaFile(emf);
  return bits;
}

// Damaged metafiles, DIBs and icons: refused or played without harm (bounded, seeded).
TEST(Robustness, MutatedMetafilesAreRefusedOrPlayedSafely) {
  std::vector<BYTE> bits = SampleMetafile();
  std::mt19937 rng(1234);
  qv::testing::GdiCanvas canvas(32, 32);
  RECT into{0, 0, 32, 32};
  // The loop holds no expectations: reaching its end is the check. The fixed seed gives the same
  // damage on every run, so a failing round can be repeated. A null handle is a valid outcome here
  // and just skips playback.
  for (int i = 0; i < 400; ++i) {
    std::vector<BYTE> m = bits;
    int flips = 1 + static_cast<int>(rng() % 6);
    for (int k = 0; k < flips; ++k) {
      size_t at = 108 + rng() % (m.size() - 108);  // keep the header readable half the time
      // Odd rounds draw again over the whole buffer, so the header can be hit as well.
      if (i % 2) at = rng() % m.size();
      m[at] = static_cast<BYTE>(rng());
    }
    HENHMETAFILE h = SetEnhMetaFileBits(static_cast<UINT>(m.size()), m.data());
    if (h) {
      PlayEnhMetaFile(canvas.dc(), h, &into);
      qv::gdi::EnhMetaFileToSvg(h, 32, 32);
      DeleteEnhMetaFile(h);
    }
  }
  EXPECT_EQ(SetEnhMetaFileBits(0, nullptr), nullptr);
}

// Values a damaged file can hold: brush records naming a pattern (whose field would be a
// pointer or a handle) and coordinates at the ends of the integer range.
TEST(Robustness, HostileRecordValuesArePlayedSafely) {
  HDC mdc = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  HGDIOBJ old = SelectObject(mdc, red);
  Rectangle(mdc, 1, 1, 6, 6);
  POINT pts[] = {{0, 0}, {5, 9}, {12, 3}};
  Polygon(mdc, pts, 3);
  SelectObject(mdc, old);
  DeleteObject(red);
  HENHMETAFILE emf = CloseEnhMetaFile(mdc);
  std::vector<BYTE> bits(GetEnhMetaFileBits(emf, 0, nullptr));
  GetEnhMetaFileBits(emf, static_cast<UINT>(bits.size()), bits.data());
  DeleteEnhMetaFile(emf);
  const DWORD kCreateBrush = 39, kRectangle = 43, kPolygon = 3;
  for (DWORD style : {BS_DIBPATTERNPT, BS_PATTERN, BS_DIBPATTERN, 99u})
    for (LONG v : {std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max(), -1 << 30}) {
      SCOPED_TRACE(::testing::Message() << style << " " << v);
      std::vector<BYTE> m = bits;
      int patched = 0;
      // Walks the records by their own size fields, type at offset 0 and size at 4. The walk
      // depends on the sizes the recorder wrote, and the patches below leave them alone.
      for (size_t off = 108; off + 8 <= m.size();) {
        DWORD type, size;
        std::memcpy(&type, &m[off], 4);
        std::memcpy(&size, &m[off + 4], 4);
        if (type == kCreateBrush) {
          DWORD fake = 5;  // not an address or a handle
          std::memcpy(&m[off + 12], &style, 4);
          std::memcpy(&m[off + 20], &fake, 4);
          ++patched;
        } else if (type == kRectangle || type == kPolygon) {
          // In a rectangle record the coordinates start at offset 8. A polygon record has its
          // bounds there and its point count at 24, so only the points from 28 on are overwritten;
          // a changed count would test something else.
          for (size_t f = off + 8; f + 4 <= off + size; f += 4)
            if (type == kRectangle || f >= off + 28) std::memcpy(&m[f], &v, 4);
          ++patched;
        }
        off += size;
      }
      // One brush, one rectangle and one polygon; fewer would mean that the walk missed its
      // targets and the checks below proved nothing.
      ASSERT_EQ(patched, 3);
      HENHMETAFILE h = SetEnhMetaFileBits(static_cast<UINT>(m.size()), m.data());
      ASSERT_NE(h, nullptr);
      qv::testing::GdiCanvas canvas(16, 16);
      RECT into{0, 0, 16, 16};
      // Playback as a whole must still succeed although the brush record cannot be honoured.
      EXPECT_TRUE(PlayEnhMetaFile(canvas.dc(), h, &into));
      EXPECT_NE(canvas.At(3, 3), RGB(255, 0, 0));  // the unreadable brush was not made
      DeleteEnhMetaFile(h);
    }
}

// A metafile's records, header first.
std::vector<std::vector<BYTE>> Records(const std::vector<BYTE> &bits) {
  // Each piece keeps its 8 bytes of type and size, so field offsets within a piece are those of
  // the record. The input must be intact: a size of 0 would never advance, and one too large would
  // copy past the end.
  std::vector<std::vector<BYTE>> out;
  for (size_t off = 0; off + 8 <= bits.size();) {
    DWORD size;
    std::memcpy(&size, &bits[off + 4], 4);
    out.emplace_back(bits.begin() + off, bits.begin() + off + size);
    off += size;
  }
  return out;
}

// Copies bytes because a field in a byte vector need not be aligned for T. Nothing checks the
// range, so off + sizeof v must lie within rec. Callers name T where a literal would have another
// type than the field.
template <class T>
void Put(std::vector<BYTE> &rec, size_t off, T v) {
  std::memcpy(&rec[off], &v, sizeof v);
}

// Records joined again, each record's size and the header's totals set to match.
HENHMETAFILE Join(std::vector<std::vector<BYTE>> recs) {
  std::vector<BYTE> bits;
  for (auto &r : recs) {
    // The size is set after the damage, so a record cut to 16 bytes also says 16. The file stays
    // well formed as a whole and loads, and the fault is met only when that record is played.
    Put(r, 4, static_cast<DWORD>(r.size()));
    bits.insert(bits.end(), r.begin(), r.end());
  }
  Put(bits, 48, static_cast<DWORD>(bits.size()));  // nBytes
  Put(bits, 52, static_cast<DWORD>(recs.size()));  // nRecords
  return SetEnhMetaFileBits(static_cast<UINT>(bits.size()), bits.data());
}

// Adds one entry per record, so the index in the list is the index of the record. It returns 1
// even after a refusal, because 0 would end the enumeration and hide what happens to later
// records.
int PlayNoting(HDC dc, HANDLETABLE *table, const ENHMETARECORD *r, int handles, LPARAM data) {
  auto *refused = reinterpret_cast<std::vector<bool> *>(data);
  refused->push_back(!PlayEnhMetaFileRecord(dc, table, r, static_cast<UINT>(handles)));
  return 1;
}

// The colours of a 32 x 32 picture at (12, 12) and (26, 26), played and drawn from its SVG form;
// refused: which records PlayEnhMetaFileRecord refused.
struct Seen {
  COLORREF played[2], svg[2];
  std::vector<bool> refused;
  std::string svgText;
};

Seen Look(HENHMETAFILE emf) {
  Seen seen{};
  qv::testing::GdiCanvas canvas(32, 32);
  RECT into{0, 0, 32, 32};
  EXPECT_TRUE(EnumEnhMetaFile(canvas.dc(), emf, PlayNoting, &seen.refused, &into));
  std::vector<uint8_t> svg = qv::gdi::EnhMetaFileToSvg(emf, 32, 32);
  seen.svgText.assign(svg.begin(), svg.end());
  std::vector<uint32_t> px;
  EXPECT_TRUE(qv::gdi::RenderSvg(svg.data(), svg.size(), 32, 32, px));
  // EXPECT_TRUE does not stop on a failed render, so the buffer is brought to full size before the
  // probes read as far as index 26 * 32 + 26 = 858.
  px.resize(32 * 32);
  const int probes[2] = {12, 26};
  for (int i = 0; i < 2; ++i) {
    int at = probes[i];
    seen.played[i] = canvas.At(at, at);
    // SVG pixels hold red in bits 16 to 23 and blue in the low byte, while COLORREF has them the
    // other way round, so the channels are repacked before comparison.
    uint32_t v = px[static_cast<size_t>(at) * 32 + at];
    seen.svg[i] = RGB(v >> 16 & 0xFF, v >> 8 & 0xFF, v & 0xFF);
  }
  return seen;
}

constexpr COLORREF kRed = RGB(255, 0, 0), kBlue = RGB(0, 0, 255);

// One damaged record: draw paints over (12, 12), the record of `type` (the nth of that kind) is
// damaged; `red` is what (12, 12) shows once that record is refused (the opposite of the whole
// picture). What the SVG renderer does not draw (clip paths) is looked for as `element`.
struct Damage {
  const char *what;
  std::function<void(HDC)> draw;
  DWORD type;
  int nth;
  std::function<void(std::vector<BYTE> &)> damage;
  bool red;
  const char *element = nullptr;
};

// Covers (12, 12) but stays clear of (26, 26). It records a brush, a selection and a rectangle,
// and losing any one of them leaves the probe without red, so several cases share this drawing.
void RedRect(HDC dc) {
  HBRUSH red = CreateSolidBrush(kRed);
  HGDIOBJ old = SelectObject(dc, red);
  Rectangle(dc, 4, 4, 20, 20);
  SelectObject(dc, old);
  DeleteObject(red);
}

void RedShapes(HDC dc, const std::function<void(HDC)> &shape) {
  HBRUSH red = CreateSolidBrush(kRed);
  HGDIOBJ old = SelectObject(dc, red);
  shape(dc);
  SelectObject(dc, old);
  DeleteObject(red);
}

void RedPolygon(HDC dc) {
  RedShapes(dc, [](HDC d) {
    POINT sq[] = {{4, 4}, {20, 4}, {20, 20}, {4, 20}};
    Polygon(d, sq, 4);
  });
}

// The pen is 10 wide around y = 12, so the line covers the probe. The dashes used with it start
// with one of 40, longer than the 16 units drawn, so no gap falls on the probe.
void RedLine(HDC dc, DWORD style, DWORD entries, const DWORD *dashes) {
  LOGBRUSH lb{BS_SOLID, kRed, 0};
  HPEN pen = ExtCreatePen(PS_GEOMETRIC | style | PS_ENDCAP_FLAT, 10, &lb, entries, dashes);
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, 4, 12, nullptr);
  LineTo(dc, 20, 12);
  SelectObject(dc, old);
  DeleteObject(pen);
}

void RedImage(HDC dc) {
  qv::testing::GdiCanvas src(4, 4, kRed);
  StretchBlt(dc, 4, 4, 16, 16, src.dc(), 0, 0, 4, 4, SRCCOPY);
}

// Record types, as found in the first 4 bytes of a record. The offsets in the damage functions
// below count from the start of the record, so the first field after type and size is at 8.
const DWORD kPolygon = 3, kPolyPolygon = 8, kSetMapMode = 17, kRestoreDC = 34,
            kSetWorldTransform = 35, kSelectObject = 37, kCreateBrush = 39, kRectangle = 43,
            kSelectClipRgn = 75, kStretchDIBits = 81, kExtCreatePen = 95;

// Playback and the SVG form refuse a damaged record alike, and go on with the next.
TEST(Robustness, DamagedRecordsAreRefusedAlikeByPlaybackAndSvg) {
  static const DWORD kDashes[] = {40, 1};
  const Damage cases[] = {
      {"polygon without points", RedPolygon, kPolygon, 0, [](auto &r) { Put<DWORD>(r, 24, 0); },
       false},
      {"polygon counting past its record", RedPolygon, kPolygon, 0,
       [](auto &r) { Put<DWORD>(r, 24, 1000); }, false},
      {"polygon counts adding up to the total only in 32 bits",
       [](HDC dc) {
         RedShapes(dc, [](HDC d) {
           POINT pts[] = {{4, 4}, {20, 4}, {20, 20}, {4, 20}, {22, 2}, {24, 2}, {24, 4}, {22, 4}};
           INT counts[] = {4, 4};
           PolyPolygon(d, pts, counts, 2);
         });
       },
       kPolyPolygon, 0,
       [](auto &r) {
         // The counts 4 and 4 become 4294967295 and 9. Their true sum is 4294967304, but in 32
         // bits it wraps to 8, the total stored in the record, so a check done in 32 bits would
         // let them through.
         Put<DWORD>(r, 32, 0xFFFFFFFFu);
         Put<DWORD>(r, 36, 9);
       },
       false},
      {"rectangle shorter than its fields", RedRect, kRectangle, 0, [](auto &r) { r.resize(16); },
       false},
      {"brush naming a pattern by address", RedRect, kCreateBrush, 0,
       [](auto &r) {
         Put<DWORD>(r, 12, BS_DIBPATTERNPT);
         Put<DWORD>(r, 20, 5);
       },
       false},
      {"hatch out of range", RedRect, kCreateBrush, 0,
       [](auto &r) {
         Put<DWORD>(r, 12, BS_HATCHED);
         Put<DWORD>(r, 20, 99);
       },
       false},
      {"object index past the handle table", RedRect, kCreateBrush, 0,
       [](auto &r) { Put<DWORD>(r, 8, 1000); }, false},
      {"selection past the handle table", RedRect, kSelectObject, 0,
       [](auto &r) { Put<DWORD>(r, 8, 1000); }, false},
      {"pen with a pattern brush", [](HDC dc) { RedLine(dc, PS_SOLID, 0, nullptr); }, kExtCreatePen,
       0, [](auto &r) { Put<DWORD>(r, 36, BS_PATTERN); }, false},
      {"dash entries past the record", [](HDC dc) { RedLine(dc, PS_USERSTYLE, 2, kDashes); },
       kExtCreatePen, 0, [](auto &r) { Put<DWORD>(r, 48, 3); }, false},
      {"image source outside the image", RedImage, kStretchDIBits, 0,
       [](auto &r) { Put<LONG>(r, 40, 1000); }, false},
      {"image bits shorter than the image", RedImage, kStretchDIBits, 0,
       [](auto &r) { Put<DWORD>(r, 60, 8); }, false},
      {"image header past the record", RedImage, kStretchDIBits, 0,
       [](auto &r) { Put<DWORD>(r, 48, static_cast<DWORD>(r.size())); }, false},
      {"restore of a state never saved",
       [](HDC dc) {
         HBRUSH red = CreateSolidBrush(kRed);
         SaveDC(dc);
         SelectObject(dc, red);
         // Intact, this brings back the default brush and the rectangle is not red. Changed to -2
         // it asks for a second saved state where there is one, so it must be refused and red
         // stays selected.
         RestoreDC(dc, -1);
         Rectangle(dc, 4, 4, 20, 20);
         DeleteObject(red);
       },
       kRestoreDC, 0, [](auto &r) { Put<LONG>(r, 8, -2); }, true},
      {"transform that is not finite",
       [](HDC dc) {
         SetGraphicsMode(dc, GM_ADVANCED);
         // Moves the red square 100 to the right, out of the picture. With this record refused the
         // square lands on the probe. The identity set afterwards lets the blue mark fall in its
         // usual place.
         XFORM away{1, 0, 0, 1, 100, 0};
         SetWorldTransform(dc, &away);
         RedRect(dc);
         ModifyWorldTransform(dc, nullptr, MWT_IDENTITY);
       },
       kSetWorldTransform, 0, [](auto &r) { Put<float>(r, 24, std::nanf("")); }, true},
      {"mapping mode out of range",
       [](HDC dc) {
         // At a scale of 4 the square starts at 16 and misses the probe at 12. If this record is
         // refused the mode stays MM_TEXT, where the extents have no effect, and the square covers
         // 4 to 20. MM_TEXT is set again for the blue mark.
         SetMapMode(dc, MM_ANISOTROPIC);
         SetWindowExtEx(dc, 1, 1, nullptr);
         SetViewportExtEx(dc, 4, 4, nullptr);
         RedRect(dc);
         SetMapMode(dc, MM_TEXT);
       },
       kSetMapMode, 0, [](auto &r) { Put<DWORD>(r, 8, 99); }, true},
      {"clip region counting past its record",
       [](HDC dc) {
         // The clip leaves only a corner that the square does not reach, so red appears only when
         // the clip is refused. Selecting a null region afterwards removes the clip for the blue
         // mark.
         HRGN corner = CreateRectRgn(28, 0, 32, 4);
         SelectClipRgn(dc, corner);
         DeleteObject(corner);
         RedRect(dc);
         SelectClipRgn(dc, nullptr);
       },
       kSelectClipRgn, 0, [](auto &r) { Put<DWORD>(r, 24, 1000); }, true, "<clipPath"},
  };
  for (const Damage &c : cases) {
    SCOPED_TRACE(c.what);
    // With a frame the size of the target, playback is one to one, and the probes use the same
    // coordinates as the drawing.
    RECT frame{0, 0, 847, 847};  // 32 x 32 pixels at 96 dpi, in 0.01 mm
    HDC mdc = CreateEnhMetaFileW(nullptr, nullptr, &frame, nullptr);
    c.draw(mdc);
    // A blue mark after the damaged record.
    HBRUSH blue = CreateSolidBrush(kBlue);
    HGDIOBJ old = SelectObject(mdc, blue);
    Rectangle(mdc, 22, 22, 30, 30);
    SelectObject(mdc, old);
    DeleteObject(blue);
    HENHMETAFILE whole = CloseEnhMetaFile(mdc);
    std::vector<BYTE> bits(GetEnhMetaFileBits(whole, 0, nullptr));
    GetEnhMetaFileBits(whole, static_cast<UINT>(bits.size()), bits.data());
    std::vector<std::vector<BYTE>> recs = Records(bits);
    size_t target = 0;
    // Starts at -1 so that the first record of the wanted type counts as 0. The blue mark adds its
    // own brush, selection and rectangle, but later, so nth 0 is still the one from draw.
    for (int seen = -1; target < recs.size(); ++target) {
      DWORD type;
      std::memcpy(&type, recs[target].data(), 4);
      if (type == c.type && ++seen == c.nth) break;
    }
    ASSERT_LT(target, recs.size());
    c.damage(recs[target]);
    HENHMETAFILE damaged = Join(recs);
    ASSERT_NE(damaged, nullptr);

    // The undamaged picture is the control: it must show the opposite colour and have no refusals,
    // or the result after the damage would say nothing about the damaged record.
    Seen before = Look(whole), after = Look(damaged);
    EXPECT_EQ(before.played[0] == kRed, !c.red);
    EXPECT_EQ(std::count(before.refused.begin(), before.refused.end(), true), 0);
    // Equal counts show that the refusal did not end the enumeration, and make target a valid
    // index in the list.
    ASSERT_EQ(after.refused.size(), recs.size());
    EXPECT_TRUE(after.refused[target]);
    EXPECT_EQ(after.played[0] == kRed, c.red);
    if (c.element) {
      EXPECT_NE(before.svgText.find(c.element), std::string::npos);
      EXPECT_EQ(after.svgText.find(c.element), std::string::npos);
    } else {
      EXPECT_EQ(before.svg[0] == kRed, !c.red);
      EXPECT_EQ(after.svg[0] == kRed, c.red);
    }
    // The blue mark comes after the damaged record, so its colour shows that both forms went on.
    EXPECT_EQ(after.played[1], kBlue);
    EXPECT_EQ(after.svg[1], kBlue);
    DeleteEnhMetaFile(damaged);
    DeleteEnhMetaFile(whole);
  }
}

// A wide pen under a large scale: the recorded bounds stay within the integer range, recorded
// directly and when the metafile is played into another recording DC.
TEST(Robustness, WidePensUnderLargeScalesKeepBoundsInRange) {
  HDC mdc = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
  SetMapMode(mdc, MM_ANISOTROPIC);
  SetWindowExtEx(mdc, 1, 1, nullptr);
  SetViewportExtEx(mdc, 100000, 100000, nullptr);
  LOGBRUSH lb{BS_SOLID, 0, 0};
  // A width of 2^27 at a scale of 100000 is about 1.3e13 device units, far beyond a 32-bit LONG.
  // Bounds widened by the pen must therefore be limited before they are stored, or left could end
  // up greater than right.
  HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_SOLID, 1 << 27, &lb, 0, nullptr);
  HGDIOBJ old = SelectObject(mdc, pen);
  MoveToEx(mdc, 0, 0, nullptr);
  LineTo(mdc, 1, 1);
  SelectObject(mdc, old);
  DeleteObject(pen);
  HENHMETAFILE emf = CloseEnhMetaFile(mdc);
  ASSERT_NE(emf, nullptr);
  HDC again = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
  RECT into{0, 0, 48, 48};
  EXPECT_TRUE(PlayEnhMetaFile(again, emf, &into));
  HENHMETAFILE copy = CloseEnhMetaFile(again);
  ASSERT_NE(copy, nullptr);
  for (HENHMETAFILE h : {emf, copy}) {
    ENHMETAHEADER hdr;
    ASSERT_TRUE(GetEnhMetaFileHeader(h, sizeof hdr, &hdr));
    EXPECT_LE(hdr.rclBounds.left, hdr.rclBounds.right);
    EXPECT_GE(hdr.rclBounds.left, -(1 << 29));
    EXPECT_LE(hdr.rclBounds.right, 1 << 29);
    DeleteEnhMetaFile(h);
  }
}

TEST(Robustness, MutatedImagesAreRefusedOrLoadedSafely) {
  // A 4 x 2 bitmap with 4 bits per pixel: 14 bytes of file header, 40 of info header, 16 palette
  // entries of 4 bytes, and two rows of 2 bytes padded to 4. The pixels therefore start at 118,
  // the offset written at byte 10.
  std::vector<uint8_t> bmp(14 + 40 + 4 * 16 + 8, 0);
  bmp[0] = 'B';
  bmp[1] = 'M';
  uint32_t off = 14 + 40 + 64;
  std::memcpy(&bmp[10], &off, 4);
  BITMAPINFOHEADER h{sizeof(BITMAPINFOHEADER), 4, 2, 1, 4, BI_RGB, 0, 0, 0, 16, 0};
  std::memcpy(&bmp[14], &h, 40);
  std::mt19937 rng(99);
  for (int i = 0; i < 400; ++i) {
    std::vector<uint8_t> m = bmp;
    for (int k = 0; k < 3; ++k) m[rng() % m.size()] = static_cast<uint8_t>(rng());
    // Both loaders get the same bytes, and either may refuse them; only a handle that was made is
    // released.
    if (HBITMAP b = qv::gdi::LoadBmpBytes(m.data(), m.size())) DeleteObject(b);
    if (HICON ic = qv::gdi::LoadIcoBytes(m.data(), m.size(), 0, 0)) DestroyIcon(ic);
  }
  // A header promising a huge image is refused, not allocated.
  BITMAPINFOHEADER huge{sizeof(BITMAPINFOHEADER), 1 << 20, 1 << 20, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void *bits = nullptr;
  EXPECT_EQ(CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO *>(&huge), DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
}

}  // namespace

// Hooks through which DC calls reach the enhanced-metafile writer and the printer.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/internal.h"

namespace qv::gdi {

// Record types of enhanced metafiles.
enum : DWORD {
  EMR_HEADER = 1,
  EMR_POLYBEZIER = 2,
  EMR_POLYGON = 3,
  EMR_POLYLINE = 4,
  EMR_POLYBEZIERTO = 5,
  EMR_POLYLINETO = 6,
  EMR_POLYPOLYLINE = 7,
  EMR_POLYPOLYGON = 8,
  EMR_SETWINDOWEXTEX = 9,
  EMR_SETWINDOWORGEX = 10,
  EMR_SETVIEWPORTEXTEX = 11,
  EMR_SETVIEWPORTORGEX = 12,
  EMR_EOF = 14,
  EMR_SETPIXELV = 15,
  EMR_SETMAPMODE = 17,
  EMR_SETBKMODE = 18,
  EMR_SETPOLYFILLMODE = 19,
  EMR_SETROP2 = 20,
  EMR_SETSTRETCHBLTMODE = 21,
  EMR_SETTEXTALIGN = 22,
  EMR_SETTEXTCOLOR = 24,
  EMR_SETBKCOLOR = 25,
  EMR_MOVETOEX = 27,
  EMR_EXCLUDECLIPRECT = 29,
  EMR_INTERSECTCLIPRECT = 30,
  EMR_SAVEDC = 33,
  EMR_RESTOREDC = 34,
  EMR_SETWORLDTRANSFORM = 35,
  EMR_MODIFYWORLDTRANSFORM = 36,
  EMR_SELECTOBJECT = 37,
  EMR_CREATEPEN = 38,
  EMR_CREATEBRUSHINDIRECT = 39,
  EMR_DELETEOBJECT = 40,
  EMR_ELLIPSE = 42,
  EMR_RECTANGLE = 43,
  EMR_ROUNDRECT = 44,
  EMR_ARC = 45,
  EMR_CHORD = 46,
  EMR_PIE = 47,
  EMR_LINETO = 54,
  EMR_ARCTO = 55,
  EMR_SETARCDIRECTION = 57,
  EMR_EXTSELECTCLIPRGN = 75,
  EMR_BITBLT = 76,
  EMR_STRETCHDIBITS = 81,
  EMR_EXTCREATEFONTINDIRECTW = 82,
  EMR_EXTTEXTOUTW = 84,
  EMR_CREATEDIBPATTERNBRUSHPT = 94,
  EMR_EXTCREATEPEN = 95,
};

// Fields of metafile records read from unaligned bytes.
template <class T>
T Get(const uint8_t *r, size_t off) {
  T v;
  std::memcpy(&v, r + off, sizeof v);
  return v;
}
// Coordinates, extents and widths, limited so that arithmetic on them cannot overflow.
inline LONG Coord(const uint8_t *r, size_t off) { return ClampCoord(int64_t{Get<LONG>(r, off)}); }
inline RECT CoordRect(const uint8_t *r, size_t off) {
  return {Coord(r, off), Coord(r, off + 4), Coord(r, off + 8), Coord(r, off + 12)};
}

// Logical units to device pixels along each axis for a metafile's mapping mode.
void PageScale(int mode, SIZE wExt, SIZE vExt, double dpiX, double dpiY, double &px, double &py);

DC *NewDC(DCKind kind);

// A printer page's calls kept as a metafile besides its raster: begun at the page's start with
// the state the DC is in, ended with the page (null when none was begun).
void BeginPageMetafile(DC *dc);
HENHMETAFILE EndPageMetafile(DC *dc);

// A text of a metafile, placed in the pixels of its SVG document's view box: drawn by the
// caller where text must stay text (an SVG renderer may draw glyphs as outlines).
struct PageText {
  std::u16string text;
  double x = 0, y = 0;  // the reference point of its first character
  double em = 16;       // the font's em height
  std::u16string face, mappedFace;
  bool bold = false, italic = false, underline = false, strikeOut = false;
  double rotation = 0;  // degrees, counter-clockwise
  COLORREF color = 0;
  int anchor = 0;    // 0 start, 1 middle, 2 end
  int baseline = 0;  // 0 the baseline, 1 the top, 2 the bottom
};
// As EnhMetaFileToSvg, with the texts handed to *texts in place of SVG text elements.
std::vector<uint8_t> EnhMetaFileToSvgAndTexts(HENHMETAFILE emf, int w, int h,
                                              std::vector<PageText> *texts);

void EmfSelect(DC *dc, HGDIOBJ obj);
void EmfSaveDC(DC *dc);
void EmfRestoreDC(DC *dc, int level);
// A record of one DWORD argument (type 0: nothing is written).
void EmfInt(DC *dc, DWORD type, DWORD v);
void EmfPoint(DC *dc, DWORD type, int x, int y);
void EmfRect(DC *dc, DWORD type, const RECT &r);
void EmfXform(DC *dc, DWORD type, const XFORM &xf, DWORD mode);
void EmfClipRgn(DC *dc, const RegionData *rgn, int mode);
void DiscardEmf(DC *dc);
// A record of points (polyline, polygon, bezier kinds) with 32-bit coordinates.
void EmfPoly(DC *dc, DWORD type, const POINT *pts, DWORD n);
void EmfPolyPoly(DC *dc, DWORD type, const POINT *pts, const DWORD *counts, DWORD polys);
// Arc kinds: box and two radial points.
void EmfArc(DC *dc, DWORD type, const RECT &box, POINT a, POINT b);
void EmfRoundRect(DC *dc, const RECT &box, int w, int h);
void EmfFillRect(DC *dc, const RECT &r, HBRUSH brush);
void EmfPatBlt(DC *dc, int x, int y, int w, int h, DWORD rop);
void EmfText(DC *dc, int x, int y, UINT options, const RECT *r, const char16_t *s, UINT n,
             const INT *dx);
// Source pixels (top-down ARGB) placed into a logical rectangle.
void EmfImage(DC *dc, const RECT &dst, int sw, int sh, const uint32_t *px, DWORD rop);
void EmfPixel(DC *dc, int x, int y, COLORREF c);

// Paths.
void PathMoveTo(DC *dc, int x, int y);

}  // namespace qv::gdi

// Hooks through which DC calls reach the enhanced-metafile writer and the printer.
#pragma once

#include "platform/gdi/internal.h"

namespace qv::gdi {

DC *NewDC(DCKind kind);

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

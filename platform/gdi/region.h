// Regions: sets of pixels kept as sorted y-bands of x-spans.
#pragma once

#include "platform/gdi/gdidefs.h"

HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRectRgnIndirect(const RECT *r);
HRGN CreateEllipticRgn(int left, int top, int right, int bottom);
HRGN CreateEllipticRgnIndirect(const RECT *r);
HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int wEllipse, int hEllipse);
HRGN CreatePolygonRgn(const POINT *pts, int count, int fillMode);
HRGN CreatePolyPolygonRgn(const POINT *pts, const INT *counts, int polygons, int fillMode);
// Builds a region from rectangles; the transform, when given, must be the identity or a
// scale/translation.
HRGN ExtCreateRegion(const XFORM *xform, DWORD size, const RGNDATA *data);
BOOL SetRectRgn(HRGN rgn, int left, int top, int right, int bottom);
// dst = a op b (b unused for RGN_COPY). dst may be a or b.
int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode);
int OffsetRgn(HRGN rgn, int dx, int dy);
int GetRgnBox(HRGN rgn, LPRECT box);
BOOL PtInRegion(HRGN rgn, int x, int y);
BOOL RectInRegion(HRGN rgn, const RECT *r);
BOOL EqualRgn(HRGN a, HRGN b);
// The region as RGNDATA with its rectangles (top-to-bottom, left-to-right). With a null
// buffer or too small a size, answers the size needed (and writes nothing).
DWORD GetRegionData(HRGN rgn, DWORD size, RGNDATA *data);

BOOL FillRgn(HDC dc, HRGN rgn, HBRUSH brush);
BOOL PaintRgn(HDC dc, HRGN rgn);
BOOL FrameRgn(HDC dc, HRGN rgn, HBRUSH brush, int w, int h);
BOOL InvertRgn(HDC dc, HRGN rgn);

// Drawing: pixels, lines, curves, shapes, rectangle helpers and block transfers.
#pragma once

#include "platform/gdi/gdidefs.h"

// Declares the drawing calls that take a device context first and work on whatever that context
// targets. They fall into outline and shape calls, rectangle helpers, and block transfers that
// name a destination rectangle before their source. Metafile playback in emf.cpp replays records
// by calling many of these same functions, so a changed signature affects it as well as direct
// callers.
COLORREF SetPixel(HDC dc, int x, int y, COLORREF c);
BOOL SetPixelV(HDC dc, int x, int y, COLORREF c);
COLORREF GetPixel(HDC dc, int x, int y);

BOOL LineTo(HDC dc, int x, int y);
BOOL Polyline(HDC dc, const POINT *pts, int count);
BOOL PolylineTo(HDC dc, const POINT *pts, DWORD count);
// Counts are DWORD here but INT in PolyPolygon, so metafile playback copies its counts into an INT
// vector before calling the latter.
BOOL PolyPolyline(HDC dc, const POINT *pts, const DWORD *counts, DWORD polylines);
BOOL Polygon(HDC dc, const POINT *pts, int count);
BOOL PolyPolygon(HDC dc, const POINT *pts, const INT *counts, int polygons);
BOOL PolyBezier(HDC dc, const POINT *pts, DWORD count);
BOOL PolyBezierTo(HDC dc, const POINT *pts, DWORD count);
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int w, int h);
BOOL Ellipse(HDC dc, int left, int top, int right, int bottom);
// Arc, ArcTo, Pie and Chord must keep the same signature: playback picks one of the four through a
// single function pointer. The box comes first, then the start point, then the end point.
BOOL Arc(HDC dc, int l, int t, int r, int b, int xs, int ys, int xe, int ye);
BOOL ArcTo(HDC dc, int l, int t, int r, int b, int xs, int ys, int xe, int ye);
BOOL Pie(HDC dc, int l, int t, int r, int b, int xs, int ys, int xe, int ye);
BOOL Chord(HDC dc, int l, int t, int r, int b, int xs, int ys, int xe, int ye);
BOOL AngleArc(HDC dc, int x, int y, DWORD r, FLOAT start, FLOAT sweep);

int FillRect(HDC dc, const RECT *r, HBRUSH brush);
int FrameRect(HDC dc, const RECT *r, HBRUSH brush);
BOOL InvertRect(HDC dc, const RECT *r);
BOOL DrawFocusRect(HDC dc, const RECT *r);
BOOL DrawEdge(HDC dc, LPRECT r, UINT edge, UINT flags);
BOOL DrawFrameControl(HDC dc, LPRECT r, UINT type, UINT state);
BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int w, int h, UINT step, HBRUSH flicker,
                UINT flags);
BOOL DrawIcon(HDC dc, int x, int y, HICON icon);

// Takes no source DC, so the raster operation can combine just the current brush and the
// destination.
BOOL PatBlt(HDC dc, int x, int y, int w, int h, DWORD rop);
BOOL BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, DWORD rop);
BOOL StretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh,
                DWORD rop);
BOOL MaskBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, HBITMAP mask, int mx,
             int my, DWORD rop4);
BOOL TransparentBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh,
                    UINT transparent);
BOOL AlphaBlend(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh,
                BLENDFUNCTION blend);
BOOL GradientFill(HDC dc, TRIVERTEX *vertices, ULONG nv, void *mesh, ULONG nm, ULONG mode);
// The destination rectangle precedes the source rectangle. Image records in a metafile are
// replayed through this call.
int StretchDIBits(HDC dc, int x, int y, int w, int h, int sx, int sy, int sw, int sh,
                  const void *bits, const BITMAPINFO *bmi, UINT usage, DWORD rop);
int SetDIBitsToDevice(HDC dc, int x, int y, DWORD w, DWORD h, int sx, int sy, UINT start,
                      UINT lines, const void *bits, const BITMAPINFO *bmi, UINT usage);
BOOL ExtFloodFill(HDC dc, int x, int y, COLORREF c, UINT type);

// GDI objects: pens, brushes, fonts, bitmaps, palettes, icons, and their selection.
#pragma once

#include <cstddef>

#include "platform/gdi/gdidefs.h"

HGDIOBJ GetStockObject(int index);
// Returns the object previously selected of the same kind; for a region, the clip result
// (SIMPLEREGION, ...). HGDI_ERROR / nullptr on failure.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ obj);
// A selected object is marked and freed once it is deselected (or its DC deleted).
// Stock objects are never deleted.
BOOL DeleteObject(HGDIOBJ obj);
int GetObjectW(HGDIOBJ obj, int size, LPVOID out);
inline int GetObject(HGDIOBJ obj, int size, LPVOID out) { return GetObjectW(obj, size, out); }
DWORD GetObjectType(HGDIOBJ obj);
HGDIOBJ GetCurrentObject(HDC dc, UINT type);
BOOL UnrealizeObject(HGDIOBJ obj);

HPEN CreatePen(int style, int width, COLORREF color);
HPEN CreatePenIndirect(const LOGPEN *lp);
HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH *brush, DWORD styleCount,
                  const DWORD *styles);

HBRUSH CreateSolidBrush(COLORREF color);
HBRUSH CreateHatchBrush(int hatch, COLORREF color);
HBRUSH CreatePatternBrush(HBITMAP bitmap);
HBRUSH CreateBrushIndirect(const LOGBRUSH *lb);
// A packed DIB (BITMAPINFO followed by bits).
HBRUSH CreateDIBPatternBrushPt(const void *packedDib, UINT usage);
BOOL SetBrushOrgEx(HDC dc, int x, int y, LPPOINT old);
BOOL GetBrushOrgEx(HDC dc, LPPOINT org);

HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                  DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCWSTR face);
HFONT CreateFontIndirectW(const LOGFONTW *lf);
inline HFONT CreateFontIndirect(const LOGFONTW *lf) { return CreateFontIndirectW(lf); }

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void *bits);
HBITMAP CreateBitmapIndirect(const BITMAP *bm);
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
HBITMAP CreateDiscardableBitmap(HDC dc, int width, int height);
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO *bmi, UINT usage, void **bits, HANDLE section,
                         DWORD offset);
HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER *header, DWORD init, const void *bits,
                       const BITMAPINFO *bmi, UINT usage);
// Scan lines copied, 0 on failure. With bits null and biBitCount 0, fills the header only.
int GetDIBits(HDC dc, HBITMAP bm, UINT start, UINT lines, void *bits, BITMAPINFO *bmi, UINT usage);
int SetDIBits(HDC dc, HBITMAP bm, UINT start, UINT lines, const void *bits, const BITMAPINFO *bmi,
              UINT usage);
LONG GetBitmapBits(HBITMAP bm, LONG size, LPVOID bits);
LONG SetBitmapBits(HBITMAP bm, DWORD size, const void *bits);
BOOL GetBitmapDimensionEx(HBITMAP bm, LPSIZE size);
UINT GetDIBColorTable(HDC dc, UINT start, UINT count, RGBQUAD *colors);
UINT SetDIBColorTable(HDC dc, UINT start, UINT count, const RGBQUAD *colors);

HPALETTE CreatePalette(const LOGPALETTE *lp);
HPALETTE SelectPalette(HDC dc, HPALETTE pal, BOOL forceBackground);
UINT RealizePalette(HDC dc);
UINT GetPaletteEntries(HPALETTE pal, UINT start, UINT count, PALETTEENTRY *entries);
UINT GetSystemPaletteEntries(HDC dc, UINT start, UINT count, PALETTEENTRY *entries);
HPALETTE CreateHalftonePalette(HDC dc);

HICON CreateIconIndirect(ICONINFO *info);
BOOL GetIconInfo(HICON icon, ICONINFO *info);
HICON CopyIcon(HICON icon);
BOOL DestroyIcon(HICON icon);
inline BOOL DestroyCursor(HCURSOR c) { return DestroyIcon(c); }

namespace qv::gdi {
// GDI objects (pens, brushes, fonts, bitmaps, regions, palettes, icons, metafiles) and
// DCs currently alive, stock objects excluded: the leak counter for tests.
size_t LiveObjectCount();
// Colours of the system palette for system-colour brushes and the 3-D looks. The window
// system installs its GetSysColor here; until then the classic colours answer.
using SysColorFunction = COLORREF (*)(int index);
void SetSysColorFunction(SysColorFunction f);
COLORREF SysColor(int index);
// A solid brush of a system colour, owned by the layer (never counted, never deleted).
HBRUSH SysColorBrush(int index);
}  // namespace qv::gdi

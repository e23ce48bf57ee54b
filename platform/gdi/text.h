// Text output and measurement through the layer's fonts.
#pragma once

#include "platform/gdi/gdidefs.h"

BOOL TextOutW(HDC dc, int x, int y, LPCWSTR s, int n);
BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT *r, LPCWSTR s, UINT n,
                 const INT *dx);
LONG TabbedTextOutW(HDC dc, int x, int y, LPCWSTR s, int n, int tabs, const INT *tabStops,
                    int tabOrigin);
DWORD GetTabbedTextExtentW(HDC dc, LPCWSTR s, int n, int tabs, const INT *tabStops);
// n -1: NUL-terminated. Returns the height of the text (DT_CALCRECT: r is set to the
// bounds); 0 on failure.
int DrawTextW(HDC dc, LPCWSTR s, int n, LPRECT r, UINT format);
int DrawTextExW(HDC dc, LPWSTR s, int n, LPRECT r, UINT format, DRAWTEXTPARAMS *params);
BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR s, int n, LPSIZE size);
BOOL GetTextExtentExPointW(HDC dc, LPCWSTR s, int n, int maxExtent, LPINT fit, LPINT dx,
                           LPSIZE size);
BOOL GetTextMetricsW(HDC dc, TEXTMETRICW *tm);
BOOL GetCharWidth32W(HDC dc, UINT first, UINT last, LPINT widths);
BOOL GetCharWidthW(HDC dc, UINT first, UINT last, LPINT widths);
BOOL GetCharABCWidthsW(HDC dc, UINT first, UINT last, ABC *abc);
int GetTextFaceW(HDC dc, int n, LPWSTR face);
UINT GetOutlineTextMetricsW(HDC dc, UINT size, OUTLINETEXTMETRICW *otm);

inline BOOL TextOut(HDC dc, int x, int y, LPCWSTR s, int n) { return TextOutW(dc, x, y, s, n); }
inline BOOL ExtTextOut(HDC dc, int x, int y, UINT o, const RECT *r, LPCWSTR s, UINT n,
                       const INT *dx) {
  return ExtTextOutW(dc, x, y, o, r, s, n, dx);
}
inline int DrawText(HDC dc, LPCWSTR s, int n, LPRECT r, UINT f) {
  return DrawTextW(dc, s, n, r, f);
}
inline BOOL GetTextExtentPoint32(HDC dc, LPCWSTR s, int n, LPSIZE size) {
  return GetTextExtentPoint32W(dc, s, n, size);
}
inline BOOL GetTextMetrics(HDC dc, TEXTMETRICW *tm) { return GetTextMetricsW(dc, tm); }

namespace qv::gdi {
// A face for tests whose metrics come from the height alone, the same on every machine: for
// a height of -h (an em of h pixels) the cell is h + h/4 high, the ascent four fifths of it,
// every character advances (h+1)/2 (or the LOGFONT width), and each visible character is drawn
// as a box standing on the baseline.
inline constexpr char16_t kTestFixedFace[] = u"Quorvane Test Fixed";
// The installed family a face name is drawn with ("Segoe UI" -> "Liberation Sans", ...).
const char16_t *MappedFamily(const char16_t *face);
}  // namespace qv::gdi

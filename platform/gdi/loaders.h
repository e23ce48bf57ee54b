// Bitmaps, icons and cursors from a module's resources or from files.
#pragma once

#include "platform/gdi/gdidefs.h"

HANDLE LoadImageW(HINSTANCE module, LPCWSTR name, UINT type, int cx, int cy, UINT flags);
inline HANDLE LoadImage(HINSTANCE m, LPCWSTR n, UINT t, int cx, int cy, UINT f) {
  return LoadImageW(m, n, t, cx, cy, f);
}
HBITMAP LoadBitmapW(HINSTANCE module, LPCWSTR name);
inline HBITMAP LoadBitmap(HINSTANCE m, LPCWSTR n) { return LoadBitmapW(m, n); }
// A null module with an IDI_ value gives the standard icon (shared, never destroyed).
HICON LoadIconW(HINSTANCE module, LPCWSTR name);
inline HICON LoadIcon(HINSTANCE m, LPCWSTR n) { return LoadIconW(m, n); }
HICON CreateIconFromResourceEx(const BYTE *bits, DWORD size, BOOL icon, DWORD version, int cx,
                               int cy, UINT flags);

namespace qv::gdi {
inline constexpr WORD kIdiApplication = 32512;
inline constexpr WORD kIdiHand = 32513;
inline constexpr WORD kIdiQuestion = 32514;
inline constexpr WORD kIdiExclamation = 32515;
inline constexpr WORD kIdiAsterisk = 32516;
inline constexpr WORD kIdiWinLogo = 32517;
inline constexpr WORD kIdiShield = 32518;
}  // namespace qv::gdi

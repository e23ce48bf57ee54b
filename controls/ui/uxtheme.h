// The visual-styles library bound at run time. There is one module object, made on first use
// and kept to exit; each wrapper binds its entry point once, on its first call, and later
// calls go straight through the bound slot. Wrappers return the entry point's own result.
// The desktop offers no visual styles here: the bound entry points are the platform's theme
// functions, which answer "no theme", so callers take their classic paths. Tests put a
// recording theme in the slots with SetFunctions.
// Threads: binding is safe from any thread; drawing is for the GUI thread.
#pragma once

#include "platform/owl/app/module.h"
#include "platform/win/win.h"

namespace ZELLinkingUtils {

// The entry points of the library, by the names they are bound under.
struct UxThemeFunctions {
  HTHEME (*OpenThemeData)(HWND, LPCWSTR);
  HRESULT (*CloseThemeData)(HTHEME);
  HRESULT (*DrawThemeBackground)(HTHEME, HDC, int, int, LPCRECT, LPCRECT);
  HRESULT (*DrawThemeText)(HTHEME, HDC, int, int, LPCWSTR, int, DWORD, DWORD, LPCRECT);
  HRESULT (*GetThemePartSize)(HTHEME, HDC, int, int, LPCRECT, THEMESIZE, SIZE *);
  HRESULT (*GetThemeFont)(HTHEME, HDC, int, int, int, LOGFONTW *);
  HRESULT (*GetThemeSysFont)(HTHEME, int, LOGFONTW *);
  BOOL (*IsThemeActive)();
  BOOL (*IsAppThemed)();
  HRESULT (*DrawThemeParentBackground)(HWND, HDC, const RECT *);
  HRESULT (*GetThemeBackgroundExtent)(HTHEME, HDC, int, int, LPCRECT, LPRECT);
  HRESULT (*GetThemeColor)(HTHEME, int, int, int, COLORREF *);
  HRESULT (*GetThemeTextExtent)(HTHEME, HDC, int, int, LPCWSTR, int, DWORD, LPCRECT, LPRECT);
  HRESULT (*GetThemeBackgroundRegion)(HTHEME, HDC, int, int, LPCRECT, HRGN *);
};

class UxThemeDLL : public owl::TModule {
 public:
  static UxThemeDLL &Instance();

  static HTHEME OpenThemeData(HWND window, LPCWSTR classList);
  static HRESULT CloseThemeData(HTHEME theme);
  // The clip rectangle is always null.
  static HRESULT DrawThemeBackground(HTHEME theme, HDC dc, int part, int state, LPCRECT rect);
  // The second flags word is always 0.
  static HRESULT DrawThemeText(HTHEME theme, HDC dc, int part, int state, LPCWSTR text, int count,
                               DWORD flags, LPCRECT rect);
  static HRESULT GetThemePartSize(HTHEME theme, HDC dc, int part, int state, LPCRECT rect,
                                  THEMESIZE size, SIZE *out);
  // Part 1, state 0, TMT_FONT.
  static HRESULT GetThemeFont(HTHEME theme, HDC dc, LOGFONTW *font);
  // TMT_CAPTIONFONT.
  static HRESULT GetThemeSysFont(HTHEME theme, LOGFONTW *font);
  static BOOL IsThemeActive();
  static BOOL IsAppThemed();
  static HRESULT DrawThemeParentBackground(HWND window, HDC dc, const RECT *rect);
  static HRESULT GetThemeBackgroundExtent(HTHEME theme, HDC dc, int part, int state,
                                          LPCRECT content, LPRECT extent);
  static HRESULT GetThemeColor(HTHEME theme, int part, int state, int prop, COLORREF *color);
  static HRESULT GetThemeTextExtent(HTHEME theme, HDC dc, int part, int state, LPCWSTR text,
                                    int count, DWORD flags, LPCRECT bounds, LPRECT extent);
  static HRESULT GetThemeBackgroundRegion(HTHEME theme, HDC dc, int part, int state, LPCRECT rect,
                                          HRGN *region);

  // Replaces what the bound slots call; answers the previous set.
  static UxThemeFunctions SetFunctions(const UxThemeFunctions &functions);
  // The platform's theme functions.
  static UxThemeFunctions PlatformFunctions();
  // The slot of an entry point by name; null for a name the library does not export.
  const void *Bind(const char *name) const;

 private:
  UxThemeDLL();
  UxThemeFunctions Functions;
};

}  // namespace ZELLinkingUtils

namespace ZEL {

// The visual-styles version test: NT, and version exactly 5.1 or major version above 5.
bool VisualStylesVersion();

}  // namespace ZEL

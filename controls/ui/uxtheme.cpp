/*
 * Calls the theme functions through a table of function pointers held in one module object. Each
 * static wrapper asks Bind, on its first call, for the address of its entry in that table and
 * keeps the address rather than the pointer stored there. SetFunctions can therefore overwrite the
 * table and wrappers that are already bound follow at once. The table starts with the set from
 * PlatformFunctions. Apart from this, a test of the cached system version tells whether Windows is
 * of a version with visual styles.
 */
#include "controls/ui/uxtheme.h"

#include <cstring>
#include <mutex>

#include "utility/system/systeminfo.h"

namespace ZELLinkingUtils {

namespace {

// Serialises calls of SetFunctions only. The wrappers read their slots without it, so a swap
// belongs at a moment when no other thread is making theme calls.
std::mutex g_functionsLock;

}  // namespace

// The list is positional and must follow the member order of UxThemeFunctions. The leading ::
// matters: inside this class a bare OpenThemeData names the static wrapper, which has the same
// signature, so the slot would lead the wrapper back to itself.
UxThemeFunctions UxThemeDLL::PlatformFunctions() {
  return {&::OpenThemeData,
          &::CloseThemeData,
          &::DrawThemeBackground,
          &::DrawThemeText,
          &::GetThemePartSize,
          &::GetThemeFont,
          &::GetThemeSysFont,
          &::IsThemeActive,
          &::IsAppThemed,
          &::DrawThemeParentBackground,
          &::GetThemeBackgroundExtent,
          &::GetThemeColor,
          &::GetThemeTextExtent,
          &::GetThemeBackgroundRegion};
}

// The library is the platform's own theme layer; it is kept out of the module list.
UxThemeDLL::UxThemeDLL()
    : owl::TModule(u"uxtheme.dll", static_cast<HINSTANCE>(nullptr), false),
      Functions(PlatformFunctions()) {}

// The object never moves once built, which the wrappers rely on: they keep pointers into its
// Functions member.
UxThemeDLL &UxThemeDLL::Instance() {
  static UxThemeDLL instance;
  return instance;
}

const void *UxThemeDLL::Bind(const char *name) const {
  // The members differ in function-pointer type, but the address of a member is a plain object
  // pointer, so const void * can hold each of them. QV_UX_BIND casts it back to the member's own
  // type.
  struct Entry {
    const char *name;
    const void *slot;
  };
  // A name used with QV_UX_BIND needs a row here, because the wrappers call through the result
  // without testing it for null.
  const Entry entries[] = {
      {"OpenThemeData", &Functions.OpenThemeData},
      {"CloseThemeData", &Functions.CloseThemeData},
      {"DrawThemeBackground", &Functions.DrawThemeBackground},
      {"DrawThemeText", &Functions.DrawThemeText},
      {"GetThemePartSize", &Functions.GetThemePartSize},
      {"GetThemeFont", &Functions.GetThemeFont},
      {"GetThemeSysFont", &Functions.GetThemeSysFont},
      {"IsThemeActive", &Functions.IsThemeActive},
      {"IsAppThemed", &Functions.IsAppThemed},
      {"DrawThemeParentBackground", &Functions.DrawThemeParentBackground},
      {"GetThemeBackgroundExtent", &Functions.GetThemeBackgroundExtent},
      {"GetThemeColor", &Functions.GetThemeColor},
      {"GetThemeTextExtent", &Functions.GetThemeTextExtent},
      {"GetThemeBackgroundRegion", &Functions.GetThemeBackgroundRegion},
  };
  for (const Entry &e : entries)
    if (std::strcmp(e.name, name) == 0) return e.slot;
  return nullptr;
}

// Replaces the whole table. To change one entry, take a copy from PlatformFunctions, edit it and
// pass that; an entry left null would be called as it is. Passing the returned set back in
// restores the former state.
UxThemeFunctions UxThemeDLL::SetFunctions(const UxThemeFunctions &functions) {
  std::lock_guard<std::mutex> lock(g_functionsLock);
  UxThemeDLL &m = Instance();
  UxThemeFunctions previous = m.Functions;
  m.Functions = functions;
  return previous;
}

// Each wrapper binds its slot once (thread-safe static) and calls through it.
#define QV_UX_BIND(name)    \
  static auto *const slot = \
      static_cast<decltype(UxThemeFunctions::name) const *>(Instance().Bind(#name));

HTHEME UxThemeDLL::OpenThemeData(HWND window, LPCWSTR classList) {
  // The macro uses its argument both as the member's name and as the string given to Bind, so type
  // and lookup name come from one word.
  QV_UX_BIND(OpenThemeData)
  return (*slot)(window, classList);
}
HRESULT UxThemeDLL::CloseThemeData(HTHEME theme) {
  QV_UX_BIND(CloseThemeData)
  return (*slot)(theme);
}
HRESULT UxThemeDLL::DrawThemeBackground(HTHEME theme, HDC dc, int part, int state, LPCRECT rect) {
  QV_UX_BIND(DrawThemeBackground)
  return (*slot)(theme, dc, part, state, rect, nullptr);
}
HRESULT UxThemeDLL::DrawThemeText(HTHEME theme, HDC dc, int part, int state, LPCWSTR text,
                                  int count, DWORD flags, LPCRECT rect) {
  QV_UX_BIND(DrawThemeText)
  return (*slot)(theme, dc, part, state, text, count, flags, 0, rect);
}
HRESULT UxThemeDLL::GetThemePartSize(HTHEME theme, HDC dc, int part, int state, LPCRECT rect,
                                     THEMESIZE size, SIZE *out) {
  QV_UX_BIND(GetThemePartSize)
  return (*slot)(theme, dc, part, state, rect, size, out);
}
HRESULT UxThemeDLL::GetThemeFont(HTHEME theme, HDC dc, LOGFONTW *font) {
  QV_UX_BIND(GetThemeFont)
  return (*slot)(theme, dc, 1, 0, TMT_FONT, font);
}
HRESULT UxThemeDLL::GetThemeSysFont(HTHEME theme, LOGFONTW *font) {
  QV_UX_BIND(GetThemeSysFont)
  return (*slot)(theme, TMT_CAPTIONFONT, font);
}
BOOL UxThemeDLL::IsThemeActive() {
  QV_UX_BIND(IsThemeActive)
  return (*slot)();
}
BOOL UxThemeDLL::IsAppThemed() {
  QV_UX_BIND(IsAppThemed)
  return (*slot)();
}
HRESULT UxThemeDLL::DrawThemeParentBackground(HWND window, HDC dc, const RECT *rect) {
  QV_UX_BIND(DrawThemeParentBackground)
  return (*slot)(window, dc, rect);
}
HRESULT UxThemeDLL::GetThemeBackgroundExtent(HTHEME theme, HDC dc, int part, int state,
                                             LPCRECT content, LPRECT extent) {
  QV_UX_BIND(GetThemeBackgroundExtent)
  return (*slot)(theme, dc, part, state, content, extent);
}
HRESULT UxThemeDLL::GetThemeColor(HTHEME theme, int part, int state, int prop, COLORREF *color) {
  QV_UX_BIND(GetThemeColor)
  return (*slot)(theme, part, state, prop, color);
}
HRESULT UxThemeDLL::GetThemeTextExtent(HTHEME theme, HDC dc, int part, int state, LPCWSTR text,
                                       int count, DWORD flags, LPCRECT bounds, LPRECT extent) {
  QV_UX_BIND(GetThemeTextExtent)
  return (*slot)(theme, dc, part, state, text, count, flags, bounds, extent);
}
HRESULT UxThemeDLL::GetThemeBackgroundRegion(HTHEME theme, HDC dc, int part, int state,
                                             LPCRECT rect, HRGN *region) {
  QV_UX_BIND(GetThemeBackgroundRegion)
  return (*slot)(theme, dc, part, state, rect, region);
}

#undef QV_UX_BIND

}  // namespace ZELLinkingUtils

namespace ZEL {

// Version 5.1 passes by the first arm and 6.0 by the second; 5.0 and 5.2 fail both. This looks at
// the version alone, so IsThemeActive may still answer FALSE where it passes.
bool VisualStylesVersion() {
  const OSVERSIONINFOW &v = GetSystemInfoCached().version;
  return v.dwPlatformId == VER_PLATFORM_WIN32_NT &&
         ((v.dwMajorVersion == 5 && v.dwMinorVersion == 1) || v.dwMajorVersion > 5);
}

}  // namespace ZEL

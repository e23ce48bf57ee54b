// Resources compiled into each module: lookup by type, name and language, string
// tables, and the raw templates that menus, accelerators, dialogs and images are built from.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/wintypes.h"
#include "platform/kernel/langid.h"
#include "platform/kernel/localeinfo.h"
#include "platform/kernel/message.h"

// Integer resource names and types travel in the pointer value.
inline LPWSTR MAKEINTRESOURCEW(UINT_PTR id) {
  return reinterpret_cast<LPWSTR>(static_cast<UINT_PTR>(static_cast<WORD>(id)));
}
inline LPWSTR MAKEINTRESOURCE(UINT_PTR id) { return MAKEINTRESOURCEW(id); }
// Over resource name pointers; the window system's form over any pointer may sit beside it.
inline bool IS_INTRESOURCE(const char16_t *p) { return (reinterpret_cast<UINT_PTR>(p) >> 16) == 0; }

// Standard resource types (integer values; pass through MAKEINTRESOURCEW or use the
// pointer forms below).
inline constexpr WORD RT_CURSOR_ID = 1;
inline constexpr WORD RT_BITMAP_ID = 2;
inline constexpr WORD RT_ICON_ID = 3;
inline constexpr WORD RT_MENU_ID = 4;
inline constexpr WORD RT_DIALOG_ID = 5;
inline constexpr WORD RT_STRING_ID = 6;
inline constexpr WORD RT_FONTDIR_ID = 7;
inline constexpr WORD RT_FONT_ID = 8;
inline constexpr WORD RT_ACCELERATOR_ID = 9;
inline constexpr WORD RT_RCDATA_ID = 10;
inline constexpr WORD RT_MESSAGETABLE_ID = 11;
inline constexpr WORD RT_GROUP_CURSOR_ID = 12;
inline constexpr WORD RT_GROUP_ICON_ID = 14;
inline constexpr WORD RT_VERSION_ID = 16;
inline constexpr WORD RT_DLGINCLUDE_ID = 17;
inline constexpr WORD RT_PLUGPLAY_ID = 19;
inline constexpr WORD RT_VXD_ID = 20;
inline constexpr WORD RT_ANICURSOR_ID = 21;
inline constexpr WORD RT_ANIICON_ID = 22;
inline constexpr WORD RT_HTML_ID = 23;
inline constexpr WORD RT_MANIFEST_ID = 24;

#define QV_RT(name) inline const LPWSTR name = MAKEINTRESOURCEW(name##_ID)
QV_RT(RT_CURSOR);
QV_RT(RT_BITMAP);
QV_RT(RT_ICON);
QV_RT(RT_MENU);
QV_RT(RT_DIALOG);
QV_RT(RT_STRING);
QV_RT(RT_FONTDIR);
QV_RT(RT_FONT);
QV_RT(RT_ACCELERATOR);
QV_RT(RT_RCDATA);
QV_RT(RT_MESSAGETABLE);
QV_RT(RT_GROUP_CURSOR);
QV_RT(RT_GROUP_ICON);
QV_RT(RT_VERSION);
QV_RT(RT_DLGINCLUDE);
QV_RT(RT_PLUGPLAY);
QV_RT(RT_VXD);
QV_RT(RT_ANICURSOR);
QV_RT(RT_ANIICON);
QV_RT(RT_HTML);
QV_RT(RT_MANIFEST);
#undef QV_RT

// Resource lookup. A null module means the executable. Failures set the last error:
// ERROR_RESOURCE_DATA_NOT_FOUND (module without resources), ..._TYPE_NOT_FOUND,
// ..._NAME_NOT_FOUND, ..._LANG_NOT_FOUND. Names and types are integer
// resources, "#123" texts (the same as 123), or names compared case-insensitively.
HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
// The exact language, then its primary language with SUBLANG_NEUTRAL; language 0 makes
// the same choice as FindResourceW.
HRSRC FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
LPVOID LockResource(HGLOBAL data);
DWORD SizeofResource(HMODULE module, HRSRC resource);
// Resources live as long as their module; freeing does nothing and reports FALSE.
BOOL FreeResource(HGLOBAL data);
inline HRSRC FindResource(HMODULE module, LPCWSTR name, LPCWSTR type) {
  return FindResourceW(module, name, type);
}
inline HRSRC FindResourceEx(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language) {
  return FindResourceExW(module, type, name, language);
}

// Enumeration: named entries first in upper-case order, then integer ids ascending.
// A callback returning FALSE stops the walk and the function returns FALSE.
using ENUMRESTYPEPROCW = BOOL (*)(HMODULE module, LPWSTR type, LONG_PTR param);
using ENUMRESNAMEPROCW = BOOL (*)(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR param);
using ENUMRESLANGPROCW = BOOL (*)(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language,
                                  LONG_PTR param);
BOOL EnumResourceTypesW(HMODULE module, ENUMRESTYPEPROCW proc, LONG_PTR param);
BOOL EnumResourceNamesW(HMODULE module, LPCWSTR type, ENUMRESNAMEPROCW proc, LONG_PTR param);
BOOL EnumResourceLanguagesW(HMODULE module, LPCWSTR type, LPCWSTR name, ENUMRESLANGPROCW proc,
                            LONG_PTR param);

// The string with that id in the chosen language: copies at most bufferMax - 1 code
// units and a NUL and returns the count copied; 0 when absent. With bufferMax 0, stores
// a read-only pointer to the (not NUL-terminated) text in *(LPWSTR *)buffer and returns
// its length.
int LoadStringW(HINSTANCE module, UINT id, LPWSTR buffer, int bufferMax);
inline int LoadString(HINSTANCE module, UINT id, LPWSTR buffer, int bufferMax) {
  return LoadStringW(module, id, buffer, bufferMax);
}

namespace qv::res {
// The text of a string id without a copy: from the block FindResourceExW finds for that
// language, or with language 0 the block FindResourceW chooses. Nothing when the block
// or its entry is absent (an entry of length 0 counts as absent) or the block is damaged.
std::optional<std::u16string_view> FindString(HMODULE module, UINT id, LANGID language = 0);
}  // namespace qv::res

// The language resources are chosen in: the thread's, which starts as the user's UI
// language (GetUserDefaultUILanguage, from the kernel's user locale); 0 resets it.
// SetThreadUILanguage returns the language now in force.
LANGID GetThreadUILanguage();
LANGID SetThreadUILanguage(LANGID language);

// Flag bits of accelerator entries.
inline constexpr BYTE FVIRTKEY = 0x01;
inline constexpr BYTE FNOINVERT = 0x02;
inline constexpr BYTE FSHIFT = 0x04;
inline constexpr BYTE FCONTROL = 0x08;
inline constexpr BYTE FALT = 0x10;

namespace qv::res {

// The module handle of the executable and of the module holding an address: the load
// base that dladdr reports.
HMODULE ExecutableModule();
HMODULE ModuleOfAddress(const void *address);

// The bytes of a resource chosen as FindResourceW chooses; empty when absent.
std::span<const BYTE> ResourceBytes(HMODULE module, LPCWSTR type, LPCWSTR name);
// The same for one language, as FindResourceExW chooses.
std::span<const BYTE> ResourceBytes(HMODULE module, LPCWSTR type, LPCWSTR name, LANGID language);

// One accelerator as the accelerator functions give it (the end-of-table bit removed).
struct AccelEntry {
  BYTE fVirt;
  WORD key;
  WORD cmd;
  bool operator==(const AccelEntry &) const = default;
};
// The entries of an RT_ACCELERATOR resource; nothing when it is absent or damaged.
std::optional<std::vector<AccelEntry>> LoadAccelerators(HMODULE module, LPCWSTR name);
std::optional<std::vector<AccelEntry>> ParseAccelerators(std::span<const BYTE> bytes);

// A menu template (MENUITEMTEMPLATEHEADER or its extended form with its items), as
// LoadMenuIndirectW reads it.
std::span<const BYTE> MenuTemplate(HMODULE module, LPCWSTR name);
// A dialog template as stored (DLGTEMPLATE or DLGTEMPLATEEX).
std::span<const BYTE> DialogTemplate(HMODULE module, LPCWSTR name);
// A dialog template in the DLGTEMPLATEEX layout: extended templates are copied, classic
// ones converted. Nothing when absent or damaged.
std::optional<std::vector<BYTE>> DialogTemplateEx(HMODULE module, LPCWSTR name);
std::optional<std::vector<BYTE>> ToDialogTemplateEx(std::span<const BYTE> bytes);
// A bitmap: BITMAPINFOHEADER, colour table and bits, as a .bmp file holds them after its
// file header.
std::span<const BYTE> BitmapBits(HMODULE module, LPCWSTR name);

// One image of an icon or cursor group, as the group directory describes it.
struct IconImage {
  WORD width = 0;       // icons: 0 means 256
  WORD height = 0;      // cursors: twice the image height, as stored
  BYTE colorCount = 0;  // icons only
  WORD planes = 0;
  WORD bitCount = 0;
  DWORD bytesInRes = 0;
  WORD id = 0;        // the RT_ICON or RT_CURSOR id
  WORD hotspotX = 0;  // cursors only
  WORD hotspotY = 0;
  std::span<const BYTE> bits;  // the image; for cursors what follows the hot-spot words
};
// The images of an RT_GROUP_ICON (or, with cursor set, RT_GROUP_CURSOR) resource in the
// order stored; nothing when absent or damaged.
std::optional<std::vector<IconImage>> LoadIconGroup(HMODULE module, LPCWSTR name,
                                                    bool cursor = false);

// Reads the RT_VERSION resource of a module file on disk without loading it. False when
// the file cannot be read, is not an ELF file with compiled resources, or has none.
bool ReadVersionResourceFromFile(const char16_t *path, std::vector<BYTE> &out);
bool ReadVersionResourceFromFile(const std::string &utf8Path, std::vector<BYTE> &out);
// Makes the kernel's GetFileVersionInfoW use that reader. Done when this library starts;
// callable again after a test replaced the reader.
void InstallVersionResourceReader();

// Replaces the user's UI language as the starting language of every thread's resource
// choice (tests); 0 restores the kernel's.
void SetUserDefaultUILanguageOverride(LANGID language);

}  // namespace qv::res

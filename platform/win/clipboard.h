// The clipboard: an in-process store with delayed rendering and text synthesis, which the
// presenter bridges to the desktop's clipboard.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/win/types.h"

#define QV_CF(name, value) inline constexpr UINT name = value
QV_CF(CF_TEXT, 1);
QV_CF(CF_BITMAP, 2);
QV_CF(CF_METAFILEPICT, 3);
QV_CF(CF_SYLK, 4);
QV_CF(CF_DIF, 5);
QV_CF(CF_TIFF, 6);
QV_CF(CF_OEMTEXT, 7);
QV_CF(CF_DIB, 8);
QV_CF(CF_PALETTE, 9);
QV_CF(CF_PENDATA, 10);
QV_CF(CF_RIFF, 11);
QV_CF(CF_WAVE, 12);
QV_CF(CF_UNICODETEXT, 13);
QV_CF(CF_ENHMETAFILE, 14);
QV_CF(CF_HDROP, 15);
QV_CF(CF_LOCALE, 16);
QV_CF(CF_DIBV5, 17);
QV_CF(CF_OWNERDISPLAY, 0x0080);
QV_CF(CF_DSPTEXT, 0x0081);
QV_CF(CF_DSPBITMAP, 0x0082);
QV_CF(CF_DSPMETAFILEPICT, 0x0083);
QV_CF(CF_DSPENHMETAFILE, 0x008E);
QV_CF(CF_PRIVATEFIRST, 0x0200);
QV_CF(CF_PRIVATELAST, 0x02FF);
QV_CF(CF_GDIOBJFIRST, 0x0300);
QV_CF(CF_GDIOBJLAST, 0x03FF);
#undef QV_CF

// Only one window (or thread, with a null window) has the clipboard open at a time.
BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
// Frees the contents (WM_DESTROYCLIPBOARD to the old owner) and makes the opener the owner.
BOOL EmptyClipboard();
// The clipboard owns the data from now on. Null data promises the format for later:
// the owner receives WM_RENDERFORMAT when it is asked for.
HANDLE SetClipboardData(UINT format, HANDLE data);
// CF_TEXT, CF_OEMTEXT and CF_UNICODETEXT are made from one another on request.
HANDLE GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);
UINT EnumClipboardFormats(UINT format);
int CountClipboardFormats();
// The same name gives the same number in 0xC000-0xFFFF (shared with registered messages).
UINT RegisterClipboardFormatW(LPCWSTR name);
int GetClipboardFormatNameW(UINT format, LPWSTR buffer, int max);
HWND GetClipboardOwner();
HWND GetOpenClipboardWindow();
DWORD GetClipboardSequenceNumber();
int GetPriorityClipboardFormat(UINT *formats, int count);
// Windows that receive WM_CLIPBOARDUPDATE whenever the contents change.
BOOL AddClipboardFormatListener(HWND hwnd);
BOOL RemoveClipboardFormatListener(HWND hwnd);

inline UINT RegisterClipboardFormat(LPCWSTR n) { return RegisterClipboardFormatW(n); }
inline int GetClipboardFormatName(UINT f, LPWSTR b, int n) {
  return GetClipboardFormatNameW(f, b, n);
}

namespace qv::win {

// Called (on the thread that closed the clipboard) after the contents changed.
void SetClipboardObserver(std::function<void()> changed);
// Puts data that came from the desktop in place of the contents; nobody in the process
// owns it. The store takes ownership of the handles.
void ReplaceClipboardContents(const std::vector<std::pair<UINT, HANDLE>> &formats);
// Puts another program's formats in place of the contents without reading them: render
// (called without the lock, on the thread that asks) gives one format's data when it is first
// asked for, or null when it cannot; the store owns what it returns.
void PromiseClipboardContents(const std::vector<UINT> &formats, std::function<HANDLE(UINT)> render);
// Empties the store without asking anybody (tests).
void ResetClipboard();
// The owner's promised formats that still have no data are taken off the list (after it
// rendered all it could); nothing when the window does not own the clipboard.
void DropUnkeptClipboardPromises(HWND owner);

}  // namespace qv::win

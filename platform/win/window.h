// Windows and classes: registration, creation and destruction, window longs, relations,
// text, properties and registered messages. Class names and registered messages are global
// atoms (platform/kernel/atom.h).
#pragma once

#include "platform/kernel/atom.h"
#include "platform/win/types.h"

// Classes.
ATOM RegisterClassExW(const WNDCLASSEXW *wc);
// WNDCLASSW has no cbSize or small icon member, so a caller that needs either goes through
// RegisterClassExW, which expects cbSize to be filled in first. Both return 0 on failure.
ATOM RegisterClassW(const WNDCLASSW *wc);
// The name comes before the instance here, while GetClassInfoExW and GetClassInfoW take the
// instance first. The call fails while a window of the class still exists.
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance);
BOOL GetClassInfoExW(HINSTANCE instance, LPCWSTR className, WNDCLASSEXW *wc);
BOOL GetClassInfoW(HINSTANCE instance, LPCWSTR className, WNDCLASSW *wc);
// count is in characters and includes the terminating NUL; the result leaves the NUL out, and 0
// means failure.
int GetClassNameW(HWND hwnd, LPWSTR buffer, int count);
ULONG_PTR GetClassLongPtrW(HWND hwnd, int index);
// Changes the class itself, so the new value is seen by windows that already use the class. The
// previous value comes back.
ULONG_PTR SetClassLongPtrW(HWND hwnd, int index, LONG_PTR value);
// Only 32 bits come back. A pointer or handle kept in the class has to be read with
// GetClassLongPtrW, or a 64-bit build loses its upper half.
DWORD GetClassLongW(HWND hwnd, int index);
WORD GetClassWord(HWND hwnd, int index);

// Creation and destruction.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param);
inline HWND CreateWindowW(LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                          int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                          LPVOID param) {
  // The leading 0 is the extended style: none is set. Callers that need one use CreateWindowExW.
  return CreateWindowExW(0, className, windowName, style, x, y, width, height, parent, menu,
                         instance, param);
}
// Child and owned windows go down with the window, and the call has to come from the thread that
// created it.
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);

// Window longs. Index 0 and up address the window's extra bytes.
LONG_PTR GetWindowLongPtrW(HWND hwnd, int index);
// Returns the previous value, so a 0 may be either an old value of 0 or a failure. Indexes into
// the extra bytes count bytes, not slots: with 8-byte pointers a second pointer sits at index 8,
// not 1.
LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value);
LONG GetWindowLongW(HWND hwnd, int index);
// Carries 32 bits only; procedures and object pointers need SetWindowLongPtrW in a 64-bit build.
LONG SetWindowLongW(HWND hwnd, int index, LONG value);
WORD GetWindowWord(HWND hwnd, int index);
WORD SetWindowWord(HWND hwnd, int index, WORD value);

// Procedures.
LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// A window procedure passes on the messages it does not handle, with the parameters unchanged, so
// that the standard behaviour still takes place.
LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Relations and Z order.
HWND GetDesktopWindow();
// For a popup this gives the owner, not a parent in the child sense.
HWND GetParent(HWND hwnd);
HWND SetParent(HWND child, HWND newParent);
HWND GetWindow(HWND hwnd, UINT cmd);
HWND GetAncestor(HWND hwnd, UINT flags);
HWND GetTopWindow(HWND hwnd);
HWND GetNextWindow(HWND hwnd, UINT cmd);
HWND GetLastActivePopup(HWND hwnd);
BOOL IsChild(HWND parent, HWND hwnd);
// Looks at the visible style of the window and of its ancestors, so a child with the style set
// still counts as hidden under a hidden parent. Being covered by other windows does not matter.
BOOL IsWindowVisible(HWND hwnd);
BOOL IsWindowEnabled(HWND hwnd);
BOOL IsIconic(HWND hwnd);
BOOL IsZoomed(HWND hwnd);
BOOL BringWindowToTop(HWND hwnd);
int GetDlgCtrlID(HWND hwnd);
// Searches the direct children only, not deeper descendants.
HWND GetDlgItem(HWND dialog, int id);

// Enumeration and lookup.
BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam);
// Goes through descendants at every depth, not just direct children, until proc returns FALSE.
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam);
BOOL EnumThreadWindows(DWORD threadId, WNDENUMPROC proc, LPARAM lParam);
// The search starts after childAfter, or at the first child when it is null. Passing each result
// back as childAfter walks through the matches. A null windowName matches every title.
HWND FindWindowExW(HWND parent, HWND childAfter, LPCWSTR className, LPCWSTR windowName);
HWND FindWindowW(LPCWSTR className, LPCWSTR windowName);
// The thread id is the return value; the process id goes through the pointer, which may be null.
DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId);

// Text.
BOOL SetWindowTextW(HWND hwnd, LPCWSTR text);
// count includes the NUL: a 10-character title read with count 5 gives 4 characters and the NUL.
int GetWindowTextW(HWND hwnd, LPWSTR buffer, int count);
// The length leaves out the NUL, so a buffer needs one more character than this.
int GetWindowTextLengthW(HWND hwnd);
// The stored title without sending a message (what DefWindowProc keeps).
int InternalGetWindowText(HWND hwnd, LPWSTR buffer, int count);

// Properties.
BOOL SetPropW(HWND hwnd, LPCWSTR name, HANDLE data);
HANDLE GetPropW(HWND hwnd, LPCWSTR name);
// Hands the stored handle back and drops the entry without freeing what the handle refers to; that
// stays with the caller.
HANDLE RemovePropW(HWND hwnd, LPCWSTR name);

// Registered messages: the string atom of the name.
UINT RegisterWindowMessageW(LPCWSTR name);

// Window information.
BOOL GetWindowInfo(HWND hwnd, WINDOWINFO *info);
HINSTANCE GetWindowInstance(HWND hwnd);

// Plain names used by the system's code.
inline ATOM RegisterClassEx(const WNDCLASSEXW *wc) { return RegisterClassExW(wc); }
inline ATOM RegisterClass(const WNDCLASSW *wc) { return RegisterClassW(wc); }
inline BOOL UnregisterClass(LPCWSTR n, HINSTANCE i) { return UnregisterClassW(n, i); }
inline BOOL GetClassInfoEx(HINSTANCE i, LPCWSTR n, WNDCLASSEXW *wc) {
  return GetClassInfoExW(i, n, wc);
}
inline int GetClassName(HWND h, LPWSTR b, int c) { return GetClassNameW(h, b, c); }
inline HWND CreateWindowEx(DWORD ex, LPCWSTR c, LPCWSTR n, DWORD s, int x, int y, int w, int h,
                           HWND p, HMENU m, HINSTANCE i, LPVOID a) {
  return CreateWindowExW(ex, c, n, s, x, y, w, h, p, m, i, a);
}
inline HWND CreateWindow(LPCWSTR c, LPCWSTR n, DWORD s, int x, int y, int w, int h, HWND p, HMENU m,
                         HINSTANCE i, LPVOID a) {
  // Calls CreateWindowExW directly with extended style 0, the same result as CreateWindowW.
  return CreateWindowExW(0, c, n, s, x, y, w, h, p, m, i, a);
}
inline BOOL GetClassInfo(HINSTANCE i, LPCWSTR n, WNDCLASSW *wc) { return GetClassInfoW(i, n, wc); }
inline LONG_PTR GetWindowLongPtr(HWND h, int i) { return GetWindowLongPtrW(h, i); }
inline LONG_PTR SetWindowLongPtr(HWND h, int i, LONG_PTR v) { return SetWindowLongPtrW(h, i, v); }
inline LONG GetWindowLong(HWND h, int i) { return GetWindowLongW(h, i); }
// The value is a LONG here as well, so a pointer must go through SetWindowLongPtr.
inline LONG SetWindowLong(HWND h, int i, LONG v) { return SetWindowLongW(h, i, v); }
inline ULONG_PTR GetClassLongPtr(HWND h, int i) { return GetClassLongPtrW(h, i); }
inline ULONG_PTR SetClassLongPtr(HWND h, int i, LONG_PTR v) { return SetClassLongPtrW(h, i, v); }
inline LRESULT CallWindowProc(WNDPROC p, HWND h, UINT m, WPARAM w, LPARAM l) {
  return CallWindowProcW(p, h, m, w, l);
}
inline LRESULT DefWindowProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  return DefWindowProcW(h, m, w, l);
}
inline HWND FindWindowEx(HWND p, HWND a, LPCWSTR c, LPCWSTR n) { return FindWindowExW(p, a, c, n); }
inline HWND FindWindow(LPCWSTR c, LPCWSTR n) { return FindWindowW(c, n); }
inline BOOL SetWindowText(HWND h, LPCWSTR t) { return SetWindowTextW(h, t); }
inline int GetWindowText(HWND h, LPWSTR b, int c) { return GetWindowTextW(h, b, c); }
inline int GetWindowTextLength(HWND h) { return GetWindowTextLengthW(h); }
inline BOOL SetProp(HWND h, LPCWSTR n, HANDLE d) { return SetPropW(h, n, d); }
inline HANDLE GetProp(HWND h, LPCWSTR n) { return GetPropW(h, n); }
inline HANDLE RemoveProp(HWND h, LPCWSTR n) { return RemovePropW(h, n); }
inline UINT RegisterWindowMessage(LPCWSTR n) { return RegisterWindowMessageW(n); }

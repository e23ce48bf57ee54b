// Input: mouse, keyboard, capture, focus, activation, cursor, and the injection interface
// through which tests and the desktop presenter feed input in.
#pragma once

#include "platform/win/keys.h"
#include "platform/win/types.h"

// Capture.
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();

// Focus and activation (per thread, as on Windows).
HWND SetFocus(HWND hwnd);
HWND GetFocus();
HWND SetActiveWindow(HWND hwnd);
HWND GetActiveWindow();
BOOL SetForegroundWindow(HWND hwnd);
HWND GetForegroundWindow();
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL AttachThreadInput(DWORD attach, DWORD attachTo, BOOL doAttach);
BOOL FlashWindowEx(const FLASHWINFO *info);
BOOL LockSetForegroundWindow(UINT code);

// Keyboard state. GetKeyState is the state as of the last message retrieved; GetAsyncKeyState
// the state now (0x8000 down; 0x0001 pressed since the last call).
SHORT GetKeyState(int vk);
SHORT GetAsyncKeyState(int vk);
BOOL GetKeyboardState(BYTE *state);
BOOL SetKeyboardState(const BYTE *state);
UINT MapVirtualKeyW(UINT code, UINT mapType);
int GetKeyNameTextW(LONG lParam, LPWSTR buffer, int size);
int ToUnicode(UINT vk, UINT scan, const BYTE *keyState, LPWSTR buffer, int size, UINT flags);

// Mouse.
BOOL TrackMouseEvent(LPTRACKMOUSEEVENT tme);
BOOL GetCursorPos(LPPOINT pt);
BOOL SetCursorPos(int x, int y);
BOOL ClipCursor(const RECT *rect);
BOOL GetClipCursor(LPRECT rect);
UINT GetDoubleClickTime();
BOOL SetDoubleClickTime(UINT ms);
BOOL SwapMouseButton(BOOL swap);

// Cursors: stock cursors by id; headless, SetCursor only records the current one.
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
int ShowCursor(BOOL show);

inline LPCWSTR const IDC_ARROW = reinterpret_cast<LPCWSTR>(32512);
inline LPCWSTR const IDC_IBEAM = reinterpret_cast<LPCWSTR>(32513);
inline LPCWSTR const IDC_WAIT = reinterpret_cast<LPCWSTR>(32514);
inline LPCWSTR const IDC_CROSS = reinterpret_cast<LPCWSTR>(32515);
inline LPCWSTR const IDC_UPARROW = reinterpret_cast<LPCWSTR>(32516);
inline LPCWSTR const IDC_SIZENWSE = reinterpret_cast<LPCWSTR>(32642);
inline LPCWSTR const IDC_SIZENESW = reinterpret_cast<LPCWSTR>(32643);
inline LPCWSTR const IDC_SIZEWE = reinterpret_cast<LPCWSTR>(32644);
inline LPCWSTR const IDC_SIZENS = reinterpret_cast<LPCWSTR>(32645);
inline LPCWSTR const IDC_SIZEALL = reinterpret_cast<LPCWSTR>(32646);
inline LPCWSTR const IDC_NO = reinterpret_cast<LPCWSTR>(32648);
inline LPCWSTR const IDC_HAND = reinterpret_cast<LPCWSTR>(32649);
inline LPCWSTR const IDC_APPSTARTING = reinterpret_cast<LPCWSTR>(32650);
inline LPCWSTR const IDC_HELP = reinterpret_cast<LPCWSTR>(32651);

inline HCURSOR LoadCursor(HINSTANCE i, LPCWSTR n) { return LoadCursorW(i, n); }
inline UINT MapVirtualKey(UINT c, UINT t) { return MapVirtualKeyW(c, t); }
inline int GetKeyNameText(LONG l, LPWSTR b, int n) { return GetKeyNameTextW(l, b, n); }

namespace qv::win {

// What the desktop (or a test) does with the mouse. Buttons are MK_ bits of the buttons
// held after the event; wheel deltas are in WHEEL_DELTA units.
enum class MouseEvent {
  Move,
  LeftDown,
  LeftUp,
  RightDown,
  RightUp,
  MiddleDown,
  MiddleUp,
  X1Down,
  X1Up,
  X2Down,
  X2Up,
  Wheel,
  HWheel,
};

// Feeds one mouse event at a screen point. The event is queued for the thread that owns
// the window under the point (or the capture window) and turned into messages there, as
// the desktop's input queue does.
void InjectMouse(MouseEvent type, POINT screen, int wheelDelta = 0);
// Feeds a key press or release. scan 0 takes the key's usual scan code.
void InjectKey(int vk, bool down, UINT scan = 0, bool extended = false);
// Feeds a character that the desktop composed (e.g. an input method): WM_CHAR to the focus.
void InjectChar(char16_t ch);
// The desktop activated one of the program's top-level windows, or (null) another program:
// WM_CANCELMODE to the window losing it, then WM_ACTIVATEAPP, WM_NCACTIVATE, WM_ACTIVATE and
// the focus as a click-free activation gives them. Call on the window's thread.
void DesktopActivate(HWND hwnd);
// On, the desktop composes characters (InjectChar after the key) and TranslateMessage
// makes none; off (the default), TranslateMessage makes them from the keyboard table.
void SetDesktopText(bool on);
// Clears key and button state, cursor clipping, and the calling thread's queued input,
// posted messages, quit request and timers (between tests).
void ResetInputState();

}  // namespace qv::win

// Window geometry: position, size, show state, placement, coordinate mapping, hit lookup,
// monitors and DPI.
#pragma once

#include "platform/win/types.h"

// Declares the calls and constants for placing windows, converting between screen and client
// coordinates, finding the window at a point, and asking about monitors and DPI. A window or
// monitor handle goes in and results come back through pointers. The bodies are elsewhere, except
// for the small GetMonitorInfo forwarder at the end.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL ShowWindow(HWND hwnd, int cmd);
BOOL ShowWindowAsync(HWND hwnd, int cmd);
BOOL ShowOwnedPopups(HWND owner, BOOL show);
BOOL OpenIcon(HWND hwnd);
BOOL CloseWindow(HWND hwnd);
HDWP BeginDeferWindowPos(int count);
// Returns the handle to use for the next call, which may differ from the one passed in. Chain the
// calls and give the last handle to EndDeferWindowPos.
HDWP DeferWindowPos(HDWP info, HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy,
                    UINT flags);
BOOL EndDeferWindowPos(HDWP info);
BOOL GetWindowRect(HWND hwnd, LPRECT rect);
BOOL GetClientRect(HWND hwnd, LPRECT rect);
// Works in place: the wanted client rectangle goes in and the window rectangle around it comes
// out.
BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle);
BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu);
BOOL AdjustWindowRectExForDpi(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle, UINT dpi);
BOOL ClientToScreen(HWND hwnd, LPPOINT pt);
BOOL ScreenToClient(HWND hwnd, LPPOINT pt);
// A null window on either side stands for the screen.
int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count);
HWND WindowFromPoint(POINT pt);
HWND ChildWindowFromPoint(HWND parent, POINT pt);
HWND ChildWindowFromPointEx(HWND parent, POINT pt, UINT flags);
HWND RealChildWindowFromPoint(HWND parent, POINT pt);
BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT *placement);
BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT *placement);
// The window's shape in window coordinates; the system takes ownership of the region.
int SetWindowRgn(HWND hwnd, HRGN rgn, BOOL redraw);
int GetWindowRgn(HWND hwnd, HRGN rgn);
BOOL AnimateWindow(HWND hwnd, DWORD timeMs, DWORD flags);

// Each flag is a separate bit, so directions combine: AW_HOR_POSITIVE | AW_VER_NEGATIVE is
// 0x00000009.
inline constexpr DWORD AW_HOR_POSITIVE = 0x00000001;
inline constexpr DWORD AW_HOR_NEGATIVE = 0x00000002;
inline constexpr DWORD AW_VER_POSITIVE = 0x00000004;
inline constexpr DWORD AW_VER_NEGATIVE = 0x00000008;
inline constexpr DWORD AW_CENTER = 0x00000010;
inline constexpr DWORD AW_HIDE = 0x00010000;
inline constexpr DWORD AW_ACTIVATE = 0x00020000;
inline constexpr DWORD AW_SLIDE = 0x00040000;
inline constexpr DWORD AW_BLEND = 0x00080000;

// Monitors.
HMONITOR MonitorFromPoint(POINT pt, DWORD flags);
HMONITOR MonitorFromRect(LPCRECT rect, DWORD flags);
HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags);
BOOL GetMonitorInfoW(HMONITOR monitor, LPMONITORINFO info);
BOOL EnumDisplayMonitors(HDC hdc, LPCRECT clip, MONITORENUMPROC proc, LPARAM lParam);

// DPI.
using DPI_AWARENESS_CONTEXT = struct DPI_AWARENESS_CONTEXT__ *;
// These handles are marker values from -1 to -4, not pointers to follow. They are const and not
// constexpr because reinterpret_cast is not allowed in a constant expression.
inline DPI_AWARENESS_CONTEXT const DPI_AWARENESS_CONTEXT_UNAWARE =
    reinterpret_cast<DPI_AWARENESS_CONTEXT>(-1);
inline DPI_AWARENESS_CONTEXT const DPI_AWARENESS_CONTEXT_SYSTEM_AWARE =
    reinterpret_cast<DPI_AWARENESS_CONTEXT>(-2);
inline DPI_AWARENESS_CONTEXT const DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE =
    reinterpret_cast<DPI_AWARENESS_CONTEXT>(-3);
inline DPI_AWARENESS_CONTEXT const DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2 =
    reinterpret_cast<DPI_AWARENESS_CONTEXT>(-4);
enum PROCESS_DPI_AWARENESS {
  PROCESS_DPI_UNAWARE = 0,
  PROCESS_SYSTEM_DPI_AWARE = 1,
  PROCESS_PER_MONITOR_DPI_AWARE = 2,
};
enum MONITOR_DPI_TYPE { MDT_EFFECTIVE_DPI = 0, MDT_ANGULAR_DPI = 1, MDT_RAW_DPI = 2 };
UINT GetDpiForWindow(HWND hwnd);
UINT GetDpiForSystem();
// Returns an HRESULT, where success is 0, so test it with SUCCEEDED and not as a BOOL.
HRESULT GetDpiForMonitor(HMONITOR monitor, MONITOR_DPI_TYPE type, UINT *dpiX, UINT *dpiY);
HRESULT SetProcessDpiAwareness(PROCESS_DPI_AWARENESS value);
BOOL SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT value);
BOOL SetProcessDPIAware();
BOOL IsProcessDPIAware();

namespace qv::win {

// The virtual desktop's monitors, for tests: the first is the primary. Windows on a monitor
// whose DPI changes receive WM_DPICHANGED with the suggested rectangle.
struct MonitorConfig {
  RECT rect;
  // The part of rect left over by the task bar: 1920x1040 for the default 1920x1080 monitor with
  // its 40-pixel bar.
  RECT work;
  // 96 means 100 percent scaling, 144 means 150 percent.
  UINT dpi;
};
void SetMonitors(const MonitorConfig *monitors, int count);
// One 1920x1080 monitor at 96 DPI with a 40-pixel task bar at the bottom.
void ResetMonitors();

}  // namespace qv::win

inline BOOL GetMonitorInfo(HMONITOR m, LPMONITORINFO i) { return GetMonitorInfoW(m, i); }

// Dropped files, carets and cursors made from bit planes.
#pragma once

#include <string>
#include <vector>

#include "platform/win/types.h"

struct DROPFILES {
  DWORD pFiles;  // offset of the file list
  POINT pt;      // client coordinates of the drop (or non-client with fNC)
  BOOL fNC;
  BOOL fWide;
};

void DragAcceptFiles(HWND hwnd, BOOL accept);
// index 0xFFFFFFFF: the number of files. With a null buffer: the length of the name.
UINT DragQueryFileW(HDROP drop, UINT index, LPWSTR buffer, UINT size);
// TRUE when the drop was in the client area.
BOOL DragQueryPoint(HDROP drop, LPPOINT pt);
void DragFinish(HDROP drop);
inline UINT DragQueryFile(HDROP d, UINT i, LPWSTR b, UINT n) { return DragQueryFileW(d, i, b, n); }

// Carets: one per thread. The caret starts hidden; ShowCaret and HideCaret nest.
BOOL CreateCaret(HWND hwnd, HBITMAP bitmap, int width, int height);
BOOL DestroyCaret();
BOOL ShowCaret(HWND hwnd);
BOOL HideCaret(HWND hwnd);
BOOL SetCaretPos(int x, int y);
BOOL GetCaretPos(LPPOINT pt);
UINT GetCaretBlinkTime();
BOOL SetCaretBlinkTime(UINT ms);

// A monochrome cursor: AND plane then XOR plane, rows padded to 16 bits.
HCURSOR CreateCursor(HINSTANCE instance, int xHotSpot, int yHotSpot, int width, int height,
                     const void *andPlane, const void *xorPlane);

struct GUITHREADINFO {
  DWORD cbSize;
  DWORD flags;
  HWND hwndActive;
  HWND hwndFocus;
  HWND hwndCapture;
  HWND hwndMenuOwner;
  HWND hwndMoveSize;
  HWND hwndCaret;
  RECT rcCaret;
};
inline constexpr DWORD GUI_CARETBLINKING = 0x00000001;
inline constexpr DWORD GUI_INMOVESIZE = 0x00000002;
inline constexpr DWORD GUI_INMENUMODE = 0x00000004;
inline constexpr DWORD GUI_SYSTEMMENUMODE = 0x00000008;
inline constexpr DWORD GUI_POPUPMENUMODE = 0x00000010;
// The calling thread's state (threadId 0 or its own id).
BOOL GetGUIThreadInfo(DWORD threadId, GUITHREADINFO *info);

namespace qv::win {

// Files dropped at a screen point (from the desktop): the window there, or the nearest
// ancestor that accepts files, receives WM_DROPFILES with an HDROP it must finish.
// False when no window there accepts files.
bool DropFiles(POINT screen, const std::vector<std::u16string> &files);

}  // namespace qv::win

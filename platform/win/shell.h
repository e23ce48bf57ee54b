// Dropped files, files handed over by a later instance, carets and cursors made from bit planes.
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

// Hands file names to a window of this process from any thread, as a later instance of the
// program does when it finds this one running: on the window's thread, restores the window when
// it is minimised and brings its last active popup to the foreground, then sends the window
// `message` once per name, wParam a global atom holding the name and lParam 0, and deletes the
// atom when the window has handled it. A name the atom would not give back exactly (empty, over
// 255 characters, an integer form such as "#012" that reads back "#12", or matching a held atom
// only when case is ignored) is skipped. The caller waits at most timeoutMs. Answers the number of
// names sent by the time it returns: 0 when the window is gone or its thread did not take the work
// up.
UINT HandOffFiles(HWND window, UINT message, const std::vector<std::u16string> &files,
                  UINT timeoutMs = 5000);

}  // namespace qv::win

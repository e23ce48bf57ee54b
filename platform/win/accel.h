// Accelerator tables and their translation into commands.
#pragma once

#include "platform/resources/resources.h"  // the FVIRTKEY, FSHIFT, FCONTROL, FALT flags
#include "platform/win/types.h"

struct ACCEL {
  BYTE fVirt;
  WORD key;
  WORD cmd;
};
using LPACCEL = ACCEL *;

HACCEL CreateAcceleratorTableW(LPACCEL entries, int count);
BOOL DestroyAcceleratorTable(HACCEL table);
// Copies up to count entries; with a null destination returns the entry count.
int CopyAcceleratorTableW(HACCEL table, LPACCEL entries, int count);
HACCEL LoadAcceleratorsW(HINSTANCE module, LPCWSTR name);
// Turns a key message matching an entry into WM_COMMAND (HIWORD(wParam) 1) sent to hwnd,
// or WM_SYSCOMMAND when the command is a system-menu item. TRUE when translated.
int TranslateAcceleratorW(HWND hwnd, HACCEL table, LPMSG msg);

inline HACCEL CreateAcceleratorTable(LPACCEL e, int n) { return CreateAcceleratorTableW(e, n); }
inline int CopyAcceleratorTable(HACCEL t, LPACCEL e, int n) {
  return CopyAcceleratorTableW(t, e, n);
}
inline HACCEL LoadAccelerators(HINSTANCE m, LPCWSTR n) { return LoadAcceleratorsW(m, n); }
inline int TranslateAccelerator(HWND h, HACCEL t, LPMSG m) {
  return TranslateAcceleratorW(h, t, m);
}

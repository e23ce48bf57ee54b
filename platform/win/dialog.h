// Dialogs from templates (DLGTEMPLATE and DLGTEMPLATEEX), dialog units, the default
// dialog procedure, item helpers and the dialog manager's keyboard interface.
#pragma once

#include "platform/win/types.h"

using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

// Each flag becomes a typed DWORD constant instead of a macro, so it obeys scope and type rules.
// The helper is undefined after the last flag to keep its short name out of including files.
#define QV_DS(name, value) inline constexpr DWORD name = value
QV_DS(DS_ABSALIGN, 0x0001);
QV_DS(DS_SYSMODAL, 0x0002);
QV_DS(DS_3DLOOK, 0x0004);
QV_DS(DS_FIXEDSYS, 0x0008);
QV_DS(DS_NOFAILCREATE, 0x0010);
QV_DS(DS_LOCALEDIT, 0x0020);
QV_DS(DS_SETFONT, 0x0040);
QV_DS(DS_MODALFRAME, 0x0080);
QV_DS(DS_NOIDLEMSG, 0x0100);
QV_DS(DS_SETFOREGROUND, 0x0200);
QV_DS(DS_CONTROL, 0x0400);
QV_DS(DS_CENTER, 0x0800);
QV_DS(DS_CENTERMOUSE, 0x1000);
QV_DS(DS_CONTEXTHELP, 0x2000);
// Two bits, 0x0040 | 0x0008 = 0x0048. Test it with (style & DS_SHELLFONT) == DS_SHELLFONT, because
// a nonzero test also matches a template that sets DS_SETFONT alone.
QV_DS(DS_SHELLFONT, DS_SETFONT | DS_FIXEDSYS);
#undef QV_DS

// Bytes that a private dialog class has to reserve in cbWndExtra when its window procedure
// forwards to DefDlgProc.
inline constexpr int DLGWINDOWEXTRA = 30;
inline constexpr WORD DC_HASDEFID = 0x534B;
inline constexpr UINT BST_UNCHECKED = 0x0000;
// The check state is a value in the low two bits, while pushed and focus are independent bits: a
// focused, checked button reads 0x0009, so mask with 0x0003 before comparing.
inline constexpr UINT BST_CHECKED = 0x0001;
inline constexpr UINT BST_INDETERMINATE = 0x0002;
inline constexpr UINT BST_PUSHED = 0x0004;
inline constexpr UINT BST_FOCUS = 0x0008;
// The dialog class.
inline LPCWSTR const WC_DIALOG = reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(0x8002));

#pragma pack(push, 2)
// Binary header of a template resource, hence the 2-byte packing: 4 + 4 + 5 * 2 = 18 bytes, where
// default alignment would pad it to 20 and misplace the menu, class and title data that follow.
// Positions and sizes are in dialog units.
struct DLGTEMPLATE {
  DWORD style;
  DWORD dwExtendedStyle;
  WORD cdit;
  short x;
  short y;
  short cx;
  short cy;
};
// Also 18 bytes when packed. Items start on DWORD boundaries inside a template, so code that walks
// them must round its position up to a multiple of 4 before reading one.
struct DLGITEMTEMPLATE {
  DWORD style;
  DWORD dwExtendedStyle;
  short x;
  short y;
  short cx;
  short cy;
  WORD id;
};
#pragma pack(pop)
using LPCDLGTEMPLATEW = const DLGTEMPLATE *;
using LPCDLGTEMPLATE = LPCDLGTEMPLATEW;

HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR name, HWND parent, DLGPROC proc, LPARAM param);
// The template is DLGTEMPLATE or DLGTEMPLATEEX bytes (a locked dialog resource).
HWND CreateDialogIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW tmpl, HWND parent, DLGPROC proc,
                                LPARAM param);
INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR name, HWND parent, DLGPROC proc, LPARAM param);
INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW tmpl, HWND parent, DLGPROC proc,
                                LPARAM param);
BOOL EndDialog(HWND dialog, INT_PTR result);
LRESULT DefDlgProcW(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
// For the message loop of a modeless dialog: a nonzero result means the message was already
// handled and must not go to TranslateMessage or DispatchMessage.
BOOL IsDialogMessageW(HWND dialog, LPMSG msg);
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);

LONG GetDialogBaseUnits();
BOOL MapDialogRect(HWND dialog, LPRECT rect);

BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text);
UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int max);
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
// Zero is both the failure result and a valid number, so pass translated to tell them apart.
UINT GetDlgItemInt(HWND dialog, int id, BOOL *translated, BOOL isSigned);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
BOOL CheckRadioButton(HWND dialog, int first, int last, int check);
LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam);

inline HWND CreateDialogParam(HINSTANCE i, LPCWSTR n, HWND p, DLGPROC d, LPARAM l) {
  return CreateDialogParamW(i, n, p, d, l);
}
inline HWND CreateDialogW(HINSTANCE i, LPCWSTR n, HWND p, DLGPROC d) {
  // Without an explicit parameter, WM_INITDIALOG receives an lParam of 0.
  return CreateDialogParamW(i, n, p, d, 0);
}
inline HWND CreateDialog(HINSTANCE i, LPCWSTR n, HWND p, DLGPROC d) {
  return CreateDialogParamW(i, n, p, d, 0);
}
inline HWND CreateDialogIndirectParam(HINSTANCE i, LPCDLGTEMPLATEW t, HWND p, DLGPROC d, LPARAM l) {
  return CreateDialogIndirectParamW(i, t, p, d, l);
}
inline HWND CreateDialogIndirect(HINSTANCE i, LPCDLGTEMPLATEW t, HWND p, DLGPROC d) {
  return CreateDialogIndirectParamW(i, t, p, d, 0);
}
inline INT_PTR DialogBoxParam(HINSTANCE i, LPCWSTR n, HWND p, DLGPROC d, LPARAM l) {
  return DialogBoxParamW(i, n, p, d, l);
}
inline INT_PTR DialogBox(HINSTANCE i, LPCWSTR n, HWND p, DLGPROC d) {
  return DialogBoxParamW(i, n, p, d, 0);
}
inline INT_PTR DialogBoxIndirectParam(HINSTANCE i, LPCDLGTEMPLATEW t, HWND p, DLGPROC d, LPARAM l) {
  return DialogBoxIndirectParamW(i, t, p, d, l);
}
inline INT_PTR DialogBoxIndirect(HINSTANCE i, LPCDLGTEMPLATEW t, HWND p, DLGPROC d) {
  return DialogBoxIndirectParamW(i, t, p, d, 0);
}
inline LRESULT DefDlgProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefDlgProcW(h, m, w, l); }
inline BOOL IsDialogMessage(HWND h, LPMSG m) { return IsDialogMessageW(h, m); }
inline BOOL SetDlgItemText(HWND h, int i, LPCWSTR t) { return SetDlgItemTextW(h, i, t); }
inline UINT GetDlgItemText(HWND h, int i, LPWSTR b, int n) { return GetDlgItemTextW(h, i, b, n); }
inline LRESULT SendDlgItemMessage(HWND h, int i, UINT m, WPARAM w, LPARAM l) {
  return SendDlgItemMessageW(h, i, m, w, l);
}

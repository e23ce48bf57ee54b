// Shared inside the common dialogs: the printer blocks and the template forms.
#pragma once

#include <string>
#include <vector>

#include "platform/commdlg/commdlg.h"

namespace qv::commdlg::detail {

// Sets what CommDlgExtendedError answers on this thread.
void SetError(DWORD error);
// Centres a form on its owner's window (on the work area without a shown owner), inside the
// work area of the owner's monitor.
void CentreOnOwner(HWND dlg);

// A device mode block for printer (merged with a valid one already held).
HGLOBAL MakeDevMode(const std::u16string &printer, const DEVMODEW *in);
// The device name in a DEVNAMES block, checked against the block's size.
std::u16string DeviceOfNames(HGLOBAL h);
std::u16string PortOf(const std::u16string &printer);

// The print form from the caller's template (PD_ENABLEPRINTTEMPLATE or ..HANDLE): IDOK,
// IDCANCEL, or -1 when the template cannot be found. On IDOK the block holds the choices.
INT_PTR RunPrintTemplate(PRINTDLGW &pd);
// The page set-up form from the caller's template, likewise.
INT_PTR RunPageSetupTemplate(PAGESETUPDLGW &psd);

// The file dialog as a window-system dialog with the standard controls and the caller's
// child template (OFN_ENABLETEMPLATE or ..HANDLE); sets CommDlgExtendedError.
BOOL RunFileTemplate(OPENFILENAMEW &ofn, bool save);
// The procedure of a file dialog's hook window: the current session's hook, when enabled.
INT_PTR FileHookProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Makes session the one FileHookProc serves on this thread; answers the one before.
FileSession *SwapSession(FileSession *session);
// The open or save dialog with places offered beside the list (the item dialog's).
BOOL RunFileDialog(OPENFILENAMEW &ofn, bool save, const std::vector<std::u16string> &places);
// A control of a built-in form: its class ordinal (kButton, kEdit, kStatic, kCombo), text,
// id, style (WS_CHILD | WS_VISIBLE are added) and place in dialog units.
struct FormItem {
  WORD cls;
  const char16_t *text;
  int id;
  DWORD style;
  short x, y, cx, cy;
};
inline constexpr WORD kButton = 0x80, kEdit = 0x81, kStatic = 0x82, kCombo = 0x85;
// A classic modal-frame dialog template in "MS Shell Dlg 2" 8 in a movable block, which the
// caller frees; null when no memory is left.
HGLOBAL BuildTemplate(const char16_t *caption, short cx, short cy,
                      const std::vector<FormItem> &items);

// The desktop's colour and font forms (empty when none is installed).
ColorForm DesktopColorForm();
FontForm DesktopFontForm();

}  // namespace qv::commdlg::detail

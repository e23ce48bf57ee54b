/*
 * Holds one background colour with its brush and answers the colour requests of child controls. A
 * child that implements TGCellColour answers for itself, static controls get the dialog's colours
 * under the new shell look, and the rest fall to the base class.
 */
#include "controls/grid/gdialog.h"

#include "controls/ui/shelllook.h"

TGDialog::TGDialog(owl::TWindow *parent, owl::TResId resId, owl::TModule *module)
    : owl::TDialog(parent, resId, module) {
  // Ctl3d is never enabled in this program, so only the shell look picks the face colour.
  background = owl::TColor::SysColor(NewShellLook ? COLOR_BTNFACE : COLOR_WINDOW);
  brush = new owl::TBrush(background);
}

TGDialog::~TGDialog() { delete brush; }

HBRUSH TGDialog::CtlColor(HDC dc) {
  ::SetBkColor(dc, background);
  return brush->GetHandle();
}

void TGDialog::SetBkColor(owl::TColor colour) {
  background = colour;
  auto *old = brush;
  // The new brush is in place before the old one is deleted, so the member stays valid throughout.
  brush = new owl::TBrush(background);
  delete old;
}

owl::TColor TGDialog::GetBkColor() { return background; }

HBRUSH TGDialog::GetBrush() { return brush->GetHandle(); }

HBRUSH TGDialog::EvCtlColor(HDC dc, HWND child, uint ctlType) {
  if (auto *cell = dynamic_cast<TGCellColour *>(owl::TWindow::GetWindowPtr(child)))
    return cell->CtlColor(dc);
  if (NewShellLook) {
    WCHAR name[16] = {};
    ::GetClassNameW(child, name, 16);
    if (lstrcmpiW(name, u"Static") == 0) return CtlColor(dc);
  }
  return owl::TDialog::EvCtlColor(dc, child, ctlType);
}

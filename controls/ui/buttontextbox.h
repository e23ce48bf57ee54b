// A Yes/No warning message box whose two buttons carry texts the caller chooses, widened
// when a text needs more room.
#pragma once

#include "platform/win/win.h"

namespace ZELControls {

// The texts the next box shows on its Yes and No buttons (process-wide: one box at a time).
void SetMessageBoxButtonTexts(LPCWSTR yesText, LPCWSTR noText);
// Shows the box, owned by no window, with the warning icon; IDYES means the first text.
int ButtonTextMessageBox(LPCWSTR text, LPCWSTR caption);
// What the box runs while it is up (exposed for the box's own window procedure).
LRESULT ButtonTextMessageBoxHook(int code, WPARAM wParam, LPARAM lParam);
LRESULT ButtonTextMessageBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace ZELControls

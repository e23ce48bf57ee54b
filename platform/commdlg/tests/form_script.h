// A scripted owner for the window-system forms: each time a form's modal loop goes idle
// the next step acts on it; a script that ran out cancels.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/commdlg/commdlg.h"
#include "platform/controls/stdctrl.h"
#include "platform/win/win.h"

namespace qv::commdlg::testing {

using Step = std::function<void(HWND dialog)>;

inline std::vector<Step> *g_steps = nullptr;
inline size_t g_next = 0;

inline LRESULT ScriptedOwnerProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_ENTERIDLE && wp == static_cast<WPARAM>(MSGF_DIALOGBOX)) {
    HWND dlg = reinterpret_cast<HWND>(lp);
    if (g_steps && g_next < g_steps->size())
      (*g_steps)[g_next++](dlg);
    else
      SendMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// A visible owner window whose class runs the script.
inline HWND MakeScriptedOwner() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = &ScriptedOwnerProc;
  wc.lpszClassName = u"QvScriptedFormOwner";
  RegisterClassW(&wc);
  return CreateWindowExW(0, u"QvScriptedFormOwner", u"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
                         0, 400, 300, nullptr, nullptr, nullptr, nullptr);
}

inline std::u16string Text(HWND dlg, int id) {
  char16_t buf[512] = {};
  GetDlgItemTextW(dlg, id, buf, 512);
  return buf;
}
inline void Click(HWND dlg, int id) { SendDlgItemMessageW(dlg, id, BM_CLICK, 0, 0); }
// Selects a combo box entry as the user does: the owner hears CBN_SELCHANGE.
inline void Choose(HWND dlg, int combo, int index) {
  SendDlgItemMessageW(dlg, combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(combo, CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(GetDlgItem(dlg, combo)));
}

// An open or save request over a folder with the log, text and all-files types.
inline OPENFILENAMEW LogRequest(char16_t *buffer, const std::u16string &folder, DWORD flags,
                                const char16_t *defExt) {
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.lpstrFilter = u"Logs (*.log)\0*.log\0Text\0*.txt\0All\0*.*\0";
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = buffer;
  ofn.nMaxFile = 260;
  ofn.lpstrInitialDir = folder.c_str();
  ofn.lpstrDefExt = defExt;
  ofn.Flags = flags;
  return ofn;
}

}  // namespace qv::commdlg::testing

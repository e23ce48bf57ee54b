#pragma once

#include "platform/win/types.h"

// The shell's view settings the file dialogs follow: extensions are always shown and
// hidden files are not.
struct SHELLFLAGSTATE {
  BOOL fShowAllObjects : 1;
  BOOL fShowExtensions : 1;
  BOOL fNoConfirmRecycle : 1;
  BOOL fShowSysFiles : 1;
  BOOL fShowCompColor : 1;
  BOOL fDoubleClickInWebView : 1;
  BOOL fDesktopHTML : 1;
  BOOL fWin95Classic : 1;
  BOOL fDontPrettyPath : 1;
  BOOL fShowAttribCol : 1;
  BOOL fMapNetDrvBtn : 1;
  BOOL fShowInfoTip : 1;
  BOOL fHideIcons : 1;
  BOOL fAutoCheckSelect : 1;
  BOOL fIconsOnly : 1;
  UINT fRestFlags : 1;
};
inline constexpr DWORD SSF_SHOWALLOBJECTS = 0x00000001;
inline constexpr DWORD SSF_SHOWEXTENSIONS = 0x00000002;
// Fills the fields that mask names; the others are cleared.
void SHGetSettings(SHELLFLAGSTATE *state, DWORD mask);

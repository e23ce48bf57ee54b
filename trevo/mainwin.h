// The main frame "ZELTrevoMainWin" and the view frames, until the framework's own frames
// land: a decorated MDI frame whose menu bar is built from the menu paths of the registered
// commands, whose command ids route to the command class, and whose WM_USER+1 (a file handed
// over by another start) shows the frame and opens the file; every view gets an MDI child.
//
// Threads: GUI thread.
#pragma once

#include "platform/owl/decframe.h"
#include "platform/owl/mdi.h"
#include "utility/zelstring.h"

class TrevoApp;

class ZELTrevoMainWin : public owl::TDecoratedMDIFrame {
 public:
  // WM_USER+1: lParam is the wide path of a file to open.
  static constexpr UINT kOpenFileMessage = WM_USER + 1;

  ZELTrevoMainWin(TrevoApp *app, LPCWSTR title, owl::TMDIClient &client);

  // Rebuilds the menu bar from the registered commands.
  void RebuildMenu();
  owl::TResult WindowProc(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) override;
  owl::TResult EvCommand(uint id, HWND control, uint notifyCode) override;

 protected:
  LPCWSTR GetClassName() override { return u"ZELTrevoMainWin"; }
  void SetupWindow() override;

 private:
  // WM_INITMENUPOPUP: each command item asks its enabler.
  void EnableMenuItems(HMENU menu);
  TrevoApp *m_app;
};

// The controls of a dialog template chosen at run time, shown inside a parent dialog at the
// place of one of its static controls. Each SetTemplate creates the template's dialog hidden
// and moves its controls into the parent dialog (same offsets from the placeholder's top left,
// same size, the parent's font); the controls of the template before are destroyed. The moved
// controls are the parent dialog's children: it reads and writes them by id and their
// notifications reach it. GUI thread only.
#pragma once

#include <vector>

#include "platform/owl/controls/control.h"
#include "platform/win/win.h"

class NestedDialogControl : public owl::TStatic {
 public:
  struct ChildCtrlEntrl {
    HWND window;
    int x, y;  // offset from the template window's top left, pixels
  };

  // Binds the parent dialog's static control id.
  NestedDialogControl(owl::TWindow *parent, int resourceId);
  ~NestedDialogControl() override;

  // Shows the controls of the loaded dialog resource; null shows nothing.
  void SetTemplate(HGLOBAL dialogTemplate);

  const RECT &PlaceholderRect() const { return placeholder; }
  HWND TemplateWindow() const { return templateWindow; }
  const std::vector<ChildCtrlEntrl> &Children() const { return children; }

 protected:
  void SetupWindow() override;

 private:
  RECT placeholder{0, 0, 0, 0};
  HGLOBAL dialogTemplate = nullptr;
  HWND templateWindow = nullptr;
  std::vector<ChildCtrlEntrl> children;
};

// The procedure of every template window: a WM_COMMAND from a control moved out of it goes to
// the control's present parent; FALSE for every message.
INT_PTR NestedDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

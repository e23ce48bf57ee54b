// TDialog: modal and modeless dialogs from resource templates, with the controls of the
// template attached to their objects and the transfer buffer moved in at set-up and out
// when OK closes the dialog.
#pragma once

#include "platform/owl/windows/window.h"
#include "platform/win/dialog.h"

namespace owl {

// The module dialog templates come from: the one given, else the application's.
HINSTANCE TemplateModule(TModule *module);

struct TDialogAttr {
  TResId Name;
  LPARAM Param = 0;
};

class TDialog : virtual public TEventHandler, virtual public TWindow {
 public:
  TDialog(TWindow *parent, TResId resId, TModule *module = nullptr);
  ~TDialog() override;

  // Modeless: the dialog is created from its template, owned by the parent's window.
  bool Create() override;
  // Modal: runs the dialog until it closes; answers the id it closed with (IDOK 1).
  int Execute() override;
  // Sees every message after the response table left it to the default processing;
  // answers TRUE when it handled one.
  virtual INT_PTR DialogFunction(TMsgId msg, TParam1 p1, TParam2 p2);

  bool IsModal() const { return Modal; }
  // Transfers out and closes when the dialog and its controls can close.
  void CloseWindow(int retValue = IDCANCEL) override;
  void Destroy(int retValue = IDCANCEL) override;
  bool PreProcessMsg(MSG &msg) override;

  bool EvInitDialog(HWND hWndFocus) override;
  void EvClose() override;
  virtual void CmOk();
  virtual void CmCancel();

  // Item helpers.
  HWND GetItemHandle(int childId) const { return ::GetDlgItem(Handle, childId); }
  void SetDlgItemText(int childId, LPCWSTR text) { ::SetDlgItemTextW(Handle, childId, text); }
  tstring GetDlgItemText(int childId) const;
  void SetDlgItemInt(int childId, uint value, bool isSigned = true) {
    ::SetDlgItemInt(Handle, childId, value, isSigned);
  }
  uint GetDlgItemInt(int childId, bool *translated = nullptr, bool isSigned = true) const;
  void CheckDlgButton(int childId, uint check) { ::CheckDlgButton(Handle, childId, check); }
  uint IsDlgButtonChecked(int childId) const { return ::IsDlgButtonChecked(Handle, childId); }
  TResult SendDlgItemMsg(int childId, TMsgId msg, TParam1 p1 = 0, TParam2 p2 = 0) const {
    return ::SendDlgItemMessageW(Handle, childId, msg, p1, p2);
  }
  void SetDefaultId(int id) { SendMessage(DM_SETDEFID, static_cast<TParam1>(id)); }
  int GetDefaultId() const;

  TDialogAttr Attr;

 protected:
  void SetupWindow() override;
  // Attaches to the dialog window at its first message.
  void AttachToDialog(HWND hwnd);
  // A dialog that another's modal loop runs (a common dialog) is modal meanwhile.
  void SetModal(bool modal) {
    Modal = modal;
    Ending = false;
  }
  friend INT_PTR StdDlgProc(HWND, UINT, WPARAM, LPARAM);

 private:
  bool Modal = false;
  bool Ending = false;

  DECLARE_RESPONSE_TABLE(TDialog);
};

// The dialog procedure of every TDialog.
INT_PTR StdDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace owl

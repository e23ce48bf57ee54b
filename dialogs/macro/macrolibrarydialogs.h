// The dialogs of the Macro menu that name and delete stored macros.
//
// Both are modal, live on their caller's stack and write their answer only when OK is
// pressed. Templates in dialogs/macro/macro.rc. GUI thread only.
#pragma once

#include <vector>

#include "platform/owl/dialogs/dialog.h"
#include "platform/owl/controls/edit.h"
#include "platform/owl/controls/listbox.h"
#include "utility/text/zelstring.h"

// "Save Macro": the name of the macro just recorded. OK with a name that is empty after its
// blanks are dropped keeps the dialog open; otherwise the trimmed name is stored.
class MacroSaveDlg : public owl::TDialog {
 public:
  MacroSaveDlg(owl::TWindow *parent, ZEL::String *name);

  owl::TEdit *NameEdit;

 protected:
  void SetupWindow() override;
  void CmOk() override;

 private:
  ZEL::String *Name;
  DECLARE_RESPONSE_TABLE(MacroSaveDlg);
};

// "Delete Macro": the names of the stored macros in library order; OK gives the index of the
// one selected (OK with none selected keeps the dialog open).
class MacroDeleteDlg : public owl::TDialog {
 public:
  MacroDeleteDlg(owl::TWindow *parent, const std::vector<ZEL::String> &names, int *chosen);

  owl::TListBox *NameList;

 protected:
  void SetupWindow() override;
  void CmOk() override;

 private:
  std::vector<ZEL::String> Names;
  int *Chosen;
  DECLARE_RESPONSE_TABLE(MacroDeleteDlg);
};

// The macro's name as the user typed it: blanks around it dropped.
ZEL::String TrimmedMacroName(const ZEL::String &text);

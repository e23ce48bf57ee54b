/*
 * Asks for the name of a macro to save and for the stored macro to delete. Both dialogs fill their
 * one control in SetupWindow and check the answer in CmOk. An answer that fails the check returns
 * before the base class's CmOk, and that is what keeps the dialog open.
 */
#include "dialogs/macro/macrolibrarydialogs.h"

namespace {
constexpr int kNameEdit = 101, kNameList = 101;
constexpr int kMaxName = 64;
}  // namespace

ZEL::String TrimmedMacroName(const ZEL::String &text) { return text.Trimmed(); }

// ---- MacroSaveDlg

MacroSaveDlg::MacroSaveDlg(owl::TWindow *parent, ZEL::String *name)
    : owl::TDialog(parent, owl::TResId(u"MacroSaveDlg")), Name(name) {
  NameEdit = new owl::TEdit(this, kNameEdit, kMaxName);
}

void MacroSaveDlg::SetupWindow() {
  owl::TDialog::SetupWindow();
  if (Name) NameEdit->SetText(Name->c_str());
  // Selects the whole proposed name, so typing replaces it.
  NameEdit->SetSelection(0, -1);
}

void MacroSaveDlg::CmOk() {
  const ZEL::String name = TrimmedMacroName(ZEL::String::FromStdWString(NameEdit->GetText()));
  if (name.IsEmpty()) {
    NameEdit->SetFocus();
    return;
  }
  // Written only after the check, so a refused name does not reach the caller.
  if (Name) *Name = name;
  owl::TDialog::CmOk();
}

// clang-format off
DEFINE_RESPONSE_TABLE1(MacroSaveDlg, owl::TDialog)
  EV_COMMAND(IDOK, CmOk),
END_RESPONSE_TABLE;
// clang-format on

// ---- MacroDeleteDlg

MacroDeleteDlg::MacroDeleteDlg(owl::TWindow *parent, const std::vector<ZEL::String> &names,
                               int *chosen)
    : owl::TDialog(parent, owl::TResId(u"MacroDeleteDlg")), Names(names), Chosen(chosen) {
  NameList = new owl::TListBox(this, kNameList);
}

void MacroDeleteDlg::SetupWindow() {
  owl::TDialog::SetupWindow();
  for (const ZEL::String &name : Names) NameList->AddString(name.c_str());
  if (!Names.empty()) NameList->SetSelIndex(0);
}

void MacroDeleteDlg::CmOk() {
  const int index = NameList->GetSelIndex();
  // The list is filled in the order of Names, so the list index is also the index the caller gets.
  if (index < 0 || size_t(index) >= Names.size()) return;
  if (Chosen) *Chosen = index;
  owl::TDialog::CmOk();
}

// clang-format off
DEFINE_RESPONSE_TABLE1(MacroDeleteDlg, owl::TDialog)
  EV_COMMAND(IDOK, CmOk),
END_RESPONSE_TABLE;
// clang-format on

// The Select Help languages dialog: the registered help files, and for the chosen one the
// languages of its installed help files; a language is stored the moment it is chosen.
//
// Threads: GUI thread. Runs modally on the template "SelHelpLangDlg" of the module.
#pragma once

#include "config/vekapplication.h"

class SelectHelpLangsDlg {
 public:
  static constexpr int kFiles = 1001;
  static constexpr int kLanguages = 1003;

  SelectHelpLangsDlg(VEKApplication &application, HWND owner, HINSTANCE module);
  // The dialog's result (IDOK or IDCANCEL; -1 when it could not be made).
  INT_PTR Execute();

 private:
  static INT_PTR DialogProc(HWND dialog, UINT message, WPARAM wp, LPARAM lp);
  void SetupWindow();
  void FillLanguages();
  void OnLanguageChosen();
  // The base name of the title selected in the file list; empty when none.
  std::u16string SelectedBase() const;

  VEKApplication &m_application;
  HWND m_owner;
  HINSTANCE m_module;
  HWND m_dialog = nullptr;
};

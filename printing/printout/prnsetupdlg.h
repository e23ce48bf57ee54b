// The print dialog: the common print dialog (printer, copies, collation, print to file) from
// the template "TREVOPRINTDLG", with an Options group offering what the printout can do: the
// current page only, a page list or the selection, and the comment list. What is offered and
// what the user chose travel in the options object; it is written only on OK.
//
// The common dialog's hook reaches only DialogFunction, so the dialog's own commands are
// dispatched from there. Threads: GUI thread only; modal. The options are borrowed (not
// AddRef'd) and must outlive the dialog.
#pragma once

#include "controls/edits/errorprovider.h"
#include "platform/owl/controls/control.h"
#include "platform/owl/controls/edit.h"
#include "platform/owl/gdi/printer.h"
#include "printing/printout/printdialogdata.h"
#include "utility/arrays/bitset.h"

class TrvoPrnSetupDlg : public owl::TPrintDialog {
 public:
  // firstPage, lastPage: the page range (-1 when the caller has none). setupTemplate and
  // caption may be null.
  TrvoPrnSetupDlg(owl::TWindow *parent, owl::TPrintDialog::TData &data,
                  ITrevoAppPrintDialogData *options, LPCWSTR setupTemplate, LPCWSTR caption,
                  int firstPage, int lastPage);

  // Built on the heap for callers that execute and then delete it.
  static TrvoPrnSetupDlg *Make(owl::TWindow *parent, owl::TPrintDialog::TData &data,
                               ITrevoAppPrintDialogData *options, LPCWSTR setupTemplate,
                               LPCWSTR caption, int firstPage, int lastPage);

  INT_PTR DialogFunction(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) override;
  void SetupWindow() override;
  // True when the page list is valid; then the page set and the flags' low byte go to the
  // options. Otherwise the invalid-settings warning is shown and the dialog stays open.
  bool CanClose() override;

  // The page list's check (true: valid), showing or hiding the error mark.
  bool ValidatePageList();
  const ZEL::Bitset &Pages() const { return m_pages; }
  ZELControls::ErrorProvider &ErrorMark() { return *m_error; }

 protected:
  // Enables the page list and its mark with "Print pages:", then checks the list.
  void UpdatePageControls();
  // IDOK: false when the dialog stays open.
  bool CmPrint();

 private:
  bool Checked(int id) const;

  owl::TGroupBox *m_group;
  owl::TCheckBox *m_comments;
  owl::TRadioButton *m_currentPage;
  owl::TRadioButton *m_pageList;
  owl::TRadioButton *m_selection;
  owl::TEdit *m_pageEdit;
  ZELControls::ErrorProvider *m_error;
  int m_firstPage;
  int m_lastPage;
  ZEL::Bitset m_pages;
  ITrevoAppPrintDialogData *m_options;
};

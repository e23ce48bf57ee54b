/*
 * Runs the print dialog's own controls on top of the common dialog. SetupWindow fills them from
 * the options object, DialogFunction routes clicks and edits to UpdatePageControls and
 * ValidatePageList, and OK passes through CmPrint and CanClose, which write the choices back.
 * m_pages is parsed afresh from the edit at each validation, and a refused OK leaves the options
 * object untouched.
 */
#include "printing/printout/prnsetupdlg.h"

#include <string>

#include "controls/ui/settingswarning.h"
#include "printing/printout/pagelist.h"
#include "printing/printout/printout_res.h"
#include "utility/text/resstring.h"

namespace {

// The fallback stands in when the resource is missing or empty, so the dialog never shows a blank
// message.
ZEL::String Text(UINT id, const WCHAR *fallback) {
  ZEL::String text = ZEL::GetResString(nullptr, id, true);
  return text.IsEmpty() ? ZEL::String(fallback) : text;
}

// Decimal digits and the minus sign are ASCII, so widening char by char gives valid UTF-16.
std::u16string Number(int n) {
  const std::string s = std::to_string(n);
  return std::u16string(s.begin(), s.end());
}

}  // namespace

// The OWL controls are created with this dialog as their parent, and an OWL parent deletes its
// child windows; the raw pointers therefore need no delete here.
TrvoPrnSetupDlg::TrvoPrnSetupDlg(owl::TWindow *parent, owl::TPrintDialog::TData &data,
                                 ITrevoAppPrintDialogData *options, LPCWSTR setupTemplate,
                                 LPCWSTR caption, int firstPage, int lastPage)
    : owl::TPrintDialog(parent, data, kPrintDialogTemplate, setupTemplate, caption),
      m_group(new owl::TGroupBox(this, kIdOptionsGroup)),
      m_comments(new owl::TCheckBox(this, kIdPrintComments)),
      m_currentPage(new owl::TRadioButton(this, kIdCurrentPage)),
      m_pageList(new owl::TRadioButton(this, kIdPageList)),
      m_selection(new owl::TRadioButton(this, kIdSelection)),
      m_pageEdit(new owl::TEdit(this, kIdPageListEdit)),
      m_error(new ZELControls::ErrorProvider(this, kIdPageListError)),
      m_firstPage(firstPage),
      m_lastPage(lastPage),
      m_options(options) {}

TrvoPrnSetupDlg *TrvoPrnSetupDlg::Make(owl::TWindow *parent, owl::TPrintDialog::TData &data,
                                       ITrevoAppPrintDialogData *options, LPCWSTR setupTemplate,
                                       LPCWSTR caption, int firstPage, int lastPage) {
  return new TrvoPrnSetupDlg(parent, data, options, setupTemplate, caption, firstPage, lastPage);
}

bool TrvoPrnSetupDlg::Checked(int id) const {
  return ::IsDlgButtonChecked(GetHandle(), id) == BST_CHECKED;
}

INT_PTR TrvoPrnSetupDlg::DialogFunction(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) {
  if (msg == WM_COMMAND && GetHandle()) {
    const int id = LOWORD(p1);
    const int code = HIWORD(p1);
    // To a common dialog's hook, FALSE means "go on with the default handling" and TRUE means
    // "already handled". An accepted OK thus reaches the common dialog, which closes and prints,
    // while a refused one is swallowed and the dialog stays open.
    if (id == IDOK && code == BN_CLICKED) return CmPrint() ? FALSE : TRUE;
    if ((id == kIdCurrentPage || id == kIdPageList || id == kIdSelection) && code == BN_CLICKED) {
      UpdatePageControls();
      return FALSE;
    }
    if (id == kIdPageListEdit && code == EN_CHANGE) {
      ValidatePageList();
      return FALSE;
    }
  }
  return owl::TPrintDialog::DialogFunction(msg, p1, p2);
}

void TrvoPrnSetupDlg::SetupWindow() {
  owl::TPrintDialog::SetupWindow();
  if (CDTitle && *CDTitle) SetWindowText(CDTitle);
  bool showComments = false, showPages = false, hasSelection = false;
  if (m_options) {
    m_options->GetShowCommentOption(&showComments);
    m_options->GetShowPageOptions(&showPages);
    m_options->GetSelectionAvailable(&hasSelection);
  }
  HWND dlg = GetHandle();
  // An item absent from the template is skipped rather than treated as an error.
  auto show = [dlg](int id, bool visible) {
    if (HWND item = ::GetDlgItem(dlg, id)) ::ShowWindow(item, visible ? SW_SHOW : SW_HIDE);
  };
  show(kIdPrintComments, showComments);
  for (int id : {kIdCurrentPage, kIdPageList, kIdSelection, kIdPageListEdit}) show(id, showPages);
  if (HWND item = ::GetDlgItem(dlg, kIdSelection)) ::EnableWindow(item, hasSelection);
  m_error->SetError(ZEL::String(), ZEL::String(), false);
  // Without options the optional controls have been hidden above, and there is no state to load.
  if (!m_options) return;

  // The starting choice is the selection when there is one and the current page otherwise; the
  // page list is never preselected.
  DWORD flags = 0;
  m_options->GetFlags(&flags);
  bool printComments = false;
  m_options->GetPrintCommentList(&printComments);
  ::CheckDlgButton(dlg, kIdPrintComments, printComments ? BST_CHECKED : BST_UNCHECKED);
  if (flags & 0x80000000u)
    ::SetDlgItemTextW(dlg, kIdOptionsGroup, Text(kStringVimbePages, u"Vimbe pages").c_str());
  ::CheckDlgButton(dlg, kIdSelection, hasSelection ? BST_CHECKED : BST_UNCHECKED);
  ::CheckDlgButton(dlg, kIdCurrentPage, hasSelection ? BST_UNCHECKED : BST_CHECKED);
  ::CheckDlgButton(dlg, kIdPageList, BST_UNCHECKED);
  // The edit starts with the whole range: 3 and 8 give "3-8", while 4 and 4 give just "4". With
  // either bound at -1 the text is left alone.
  if (m_firstPage != -1 && m_lastPage != -1) {
    std::u16string list = Number(m_firstPage);
    if (m_lastPage != m_firstPage) list += u"-" + Number(m_lastPage);
    ::SetDlgItemTextW(dlg, kIdPageListEdit, list.c_str());
  }
  if (showPages) UpdatePageControls();
}

void TrvoPrnSetupDlg::UpdatePageControls() {
  const bool pages = Checked(kIdPageList);
  if (HWND item = ::GetDlgItem(GetHandle(), kIdPageListEdit)) ::EnableWindow(item, pages);
  if (HWND item = ::GetDlgItem(GetHandle(), kIdPageListError)) ::EnableWindow(item, pages);
  ValidatePageList();
}

bool TrvoPrnSetupDlg::ValidatePageList() {
  // Zero-filled, so without a window the text reads as empty, which is a valid list naming no
  // page. The extra element holds the terminator.
  WCHAR text[TrevoLib::kMaxPageListLength + 1] = {};
  if (GetHandle())
    ::GetDlgItemTextW(GetHandle(), kIdPageListEdit, text, int(TrevoLib::kMaxPageListLength + 1));
  const TrevoLib::PageListResult result =
      TrevoLib::ParsePageList(text, m_firstPage, m_lastPage, &m_pages);
  const ZEL::String title = Text(kStringInvalidPageRange, u"Invalid Page Range");
  switch (result) {
    case TrevoLib::PageListResult::BadCharacter:
      m_error->SetError(title,
                        Text(kStringPageListForm,
                             u"Expected a combination of page numbers and ranges. For example, "
                             u"5-12 or 6-8,12,14"),
                        true);
      return false;
    case TrevoLib::PageListResult::OutOfRange: {
      // The message must name the bounds the parser applied: if either bound is -1, both are
      // replaced, giving 1 and 65535.
      const bool ranged = m_firstPage != -1 && m_lastPage != -1;
      std::u16string s =
          Text(kStringPageListRange, u"Page numbers must be between %1 and %2.").ToStdWString();
      // Each placeholder is looked up separately, so a translated text may swap them or leave one
      // out.
      if (const size_t at = s.find(u"%1"); at != std::u16string::npos)
        s.replace(at, 2, Number(ranged ? m_firstPage : 1));
      if (const size_t at = s.find(u"%2"); at != std::u16string::npos)
        s.replace(at, 2, Number(ranged ? m_lastPage : TrevoLib::kMaxListedPage));
      m_error->SetError(title, ZEL::String(s.c_str()), true);
      return false;
    }
    case TrevoLib::PageListResult::Valid:
      break;
  }
  m_error->SetError(ZEL::String(), ZEL::String(), false);
  return true;
}

bool TrvoPrnSetupDlg::CanClose() {
  // The page list is checked only after the base class has agreed; either refusal leads to the
  // same warning below.
  if (owl::TPrintDialog::CanClose() && ValidatePageList()) {
    if (!m_options) return true;
    const bool current = Checked(kIdCurrentPage);
    // The current page is told by the flag alone, so whatever the edit named is dropped.
    if (current) m_pages = ZEL::Bitset();
    m_options->AssignChannelSet(m_pages);
    // The low byte is 1 for the current page, 2 for the selection and 0 otherwise, when the page
    // set decides. The mask 0xFF confines the write to that byte, so higher flags such as the
    // 0x80000000 bit read in SetupWindow are not part of it.
    const DWORD low = current ? 1 : Checked(kIdSelection) ? 2 : 0;
    m_options->SetFlags(low, 0xFF);
    return true;
  }
  ZELControls::DialogSettingsWarningDlg(this).Execute();
  return false;
}

// The comment choice is stored only when it was offered, since otherwise its check box is hidden
// and the user had no say in it. CanClose comes first because it may still refuse the OK.
bool TrvoPrnSetupDlg::CmPrint() {
  if (!CanClose()) return false;
  bool showComments = false;
  if (m_options && SUCCEEDED(m_options->GetShowCommentOption(&showComments)) && showComments)
    m_options->SetPrintCommentList(Checked(kIdPrintComments));
  return true;
}

/*
 * Lets the user pick a language for each registered help file. Execute passes the object to
 * DialogProc, which keeps it with the window and routes list selections: a new file refills the
 * language list, a new language goes straight to the application object. No choice is held in the
 * dialog itself, so OK and Cancel both just close it and Cancel undoes nothing. Each step finds
 * the current help file again through SelectedBase.
 */
#include "config/helplangdlg.h"

#include <string>

#include "platform/controls/stdctrl.h"
#include "platform/kernel/file.h"
#include "platform/resources/resources.h"
#include "platform/win/dialog.h"
#include "platform/win/window.h"

namespace {

std::u16string LoadText(HINSTANCE module, UINT id) {
  // Longer strings are cut to 255 characters; a missing one gives an empty text.
  WCHAR buffer[256] = {};
  const int n = LoadStringW(module, id, buffer, 256);
  return std::u16string(buffer, n > 0 ? size_t(n) : 0);
}

// Compares ignoring ASCII case only. b must be ASCII, because its bytes are matched one to one
// with UTF-16 units.
bool SameLetters(const std::u16string &a, const char *b) {
  const std::string bs(b);
  if (a.size() != bs.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t c = a[i];
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    char d = bs[i];
    if (d >= 'A' && d <= 'Z') d = char(d - 'A' + 'a');
    if (c != char16_t(d)) return false;
  }
  return true;
}

}  // namespace

SelectHelpLangsDlg::SelectHelpLangsDlg(VEKApplication &application, HWND owner, HINSTANCE module)
    : m_application(application), m_owner(owner), m_module(module) {}

INT_PTR SelectHelpLangsDlg::Execute() {
  // The call returns only when the dialog has closed, so the pointer to this object stays valid
  // throughout.
  return DialogBoxParamW(m_module, u"SelHelpLangDlg", m_owner, &DialogProc,
                         reinterpret_cast<LPARAM>(this));
}

INT_PTR SelectHelpLangsDlg::DialogProc(HWND dialog, UINT message, WPARAM wp, LPARAM lp) {
  auto *self = reinterpret_cast<SelectHelpLangsDlg *>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG:
      self = reinterpret_cast<SelectHelpLangsDlg *>(lp);
      SetWindowLongPtrW(dialog, DWLP_USER, lp);
      // Must be set before SetupWindow, which reaches the controls through it.
      self->m_dialog = dialog;
      self->SetupWindow();
      return TRUE;
    case WM_COMMAND:
      // Messages can arrive before WM_INITDIALOG has stored the pointer.
      if (!self) return FALSE;
      if (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL) {
        EndDialog(dialog, LOWORD(wp));
        return TRUE;
      }
      if (HIWORD(wp) == LBN_SELCHANGE && LOWORD(wp) == kFiles) {
        self->FillLanguages();
        return TRUE;
      }
      if (HIWORD(wp) == LBN_SELCHANGE && LOWORD(wp) == kLanguages) {
        self->OnLanguageChosen();
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

void SelectHelpLangsDlg::SetupWindow() {
  for (const auto &[title, base] : m_application.HelpFiles())
    SendDlgItemMessageW(m_dialog, kFiles, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(title.c_str()));
  // Selecting by message sends no LBN_SELCHANGE, so the languages are filled explicitly
  // afterwards.
  SendDlgItemMessageW(m_dialog, kFiles, LB_SETCURSEL, 0, 0);
  FillLanguages();
}

std::u16string SelectHelpLangsDlg::SelectedBase() const {
  const LRESULT at = SendDlgItemMessageW(m_dialog, kFiles, LB_GETCURSEL, 0, 0);
  if (at < 0) return {};
  WCHAR title[1025] = {};
  // LB_GETTEXT takes no buffer size, so the length is checked first; a title above 1024 characters
  // counts as no selection.
  if (SendDlgItemMessageW(m_dialog, kFiles, LB_GETTEXTLEN, WPARAM(at), 0) > 1024) return {};
  SendDlgItemMessageW(m_dialog, kFiles, LB_GETTEXT, WPARAM(at), reinterpret_cast<LPARAM>(title));
  // Looks up by title rather than by position, so the order of the list box need not match the
  // map.
  const auto &files = m_application.HelpFiles();
  const auto found = files.find(title);
  return found == files.end() ? std::u16string() : found->second;
}

void SelectHelpLangsDlg::FillLanguages() {
  SendDlgItemMessageW(m_dialog, kLanguages, LB_RESETCONTENT, 0, 0);
  const std::u16string base = SelectedBase();
  const auto &languages = m_application.HelpLanguages();
  const auto choice = languages.find(base);
  // -1 equals no WORD id, so nothing is selected when no language is stored for this file.
  const int chosen = choice == languages.end() ? -1 : choice->second.second;
  const auto add = [&](const std::u16string &text, WORD id) {
    const LRESULT at = SendDlgItemMessageW(m_dialog, kLanguages, LB_ADDSTRING, 0,
                                           reinterpret_cast<LPARAM>(text.c_str()));
    // Uses the index LB_ADDSTRING returned, since a sorted list box may insert anywhere. The id
    // travels as item data, and OnLanguageChosen reads it back.
    SendDlgItemMessageW(m_dialog, kLanguages, LB_SETITEMDATA, WPARAM(at), LPARAM(id));
    if (id == chosen) SendDlgItemMessageW(m_dialog, kLanguages, LB_SETCURSEL, WPARAM(at), 0);
  };
  static const std::u16string english = LoadText(m_module, 4038);
  // English is offered before any search, so it is there even without a selected file or a
  // matching one on disk.
  add(english, 9);
  if (base.empty()) return;
  BSTR program = nullptr;
  std::u16string folder;
  if (SUCCEEDED(static_cast<IVEKApplication &>(m_application).GetProgramFolder(&program)) &&
      program)
    folder = program;
  // Freed on every path; SysFreeString accepts null.
  SysFreeString(program);
  folder += u"Essential Files/";
  WIN32_FIND_DATAW found{};
  // File names compare exactly here, so the base name is matched without regard to case.
  HANDLE search = FindFirstFileW((folder + u"*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    const std::u16string name = found.cFileName;
    const size_t dot = name.rfind(u'.');
    if (dot == std::u16string::npos || !SameLetters(name.substr(dot), ".chm")) continue;
    // The language code follows the base name, up to a "-" ("QuorvaneHelpDEU-2.chm").
    std::u16string stem = name.substr(0, dot);
    if (stem.size() < base.size() ||
        !SameLetters(stem.substr(0, base.size()), ZEL::String::FromStdWString(base).ToUtf8().c_str()))
      continue;
    // With the base "QuorvaneHelp", "QuorvaneHelpDEU-2" leaves "DEU-2" and then "DEU". Without a
    // "-", find returns npos and the whole rest is the code.
    stem = stem.substr(base.size());
    stem = stem.substr(0, stem.find(u'-'));
    for (const HelpLanguage &row : HelpLanguageTable)
      if (SameLetters(stem, row.code)) {
        // A code that matches no table row adds nothing to the list.
        add(LoadText(m_module, row.displayString), row.id);
        break;
      }
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

void SelectHelpLangsDlg::OnLanguageChosen() {
  const LRESULT at = SendDlgItemMessageW(m_dialog, kLanguages, LB_GETCURSEL, 0, 0);
  // LB_GETCURSEL answers a negative value when nothing is selected.
  if (at < 0) return;
  const std::u16string base = SelectedBase();
  // The same id is handed to SetHelpLanguage below, together with the name looked up for it.
  WORD id = WORD(SendDlgItemMessageW(m_dialog, kLanguages, LB_GETITEMDATA, WPARAM(at), 0));
  ZEL::String name;
  VEKApplication::LookupLanguage(&id, &name, nullptr);
  m_application.ForgetHelpLanguage(ZEL::String::FromStdWString(base));
  m_application.SetHelpLanguage(ZEL::String::FromStdWString(base), name, id);
}

/*
 * Shows configuration sections as tabs over one text edit and copies them as a single report.
 * Sections are collected by AddSection before the window exists; SetupWindow then makes one tab
 * for each, in the same order, so a tab's index is also the index into m_sections. Texts are
 * fetched from the section when needed, in format 0 for the edit and format 1 for the report.
 */
#include "config/showconfigdlg.h"

#include <algorithm>

#include "framework/documents/dataobjectclass.h"
#include "platform/controls/commctrl.h"
#include "platform/controls/stdctrl.h"
#include "platform/owl/controls/date.h"
#include "platform/owl/app/module.h"
#include "platform/win/msgbox.h"
#include "platform/win/window.h"
#include "utility/text/resstring.h"
#include "views/comments/commentcopy.h"

namespace {

std::u16string TitleOf(IVEKConfigInfo *section) {
  ZEL::String title;
  section->GetTitle(title.Out());
  return title.ToStdWString();
}

std::u16string TextOf(IVEKConfigInfo *section, DWORD format) {
  ZEL::String text;
  section->GetText(text.Out(), format);
  return text.ToStdWString();
}

// Gives the child's rectangle in the dialog's client coordinates, which SetWindowPos expects for a
// child; GetWindowRect alone gives screen coordinates.
RECT ChildRect(HWND dialog, int id) {
  RECT r{};
  HWND child = GetDlgItem(dialog, id);
  GetWindowRect(child, &r);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT *>(&r), 2);
  return r;
}

}  // namespace

DEFINE_RESPONSE_TABLE1(ShowConfigDlg, owl::TDialog)
EV_NOTIFY(ShowConfigDlg::kTabs, TCN_SELCHANGE, TcnSelChange),
    EV_CHILD_NOTIFY(ShowConfigDlg::kCopy, BN_CLICKED, CmCopy),
    EV_CHILD_NOTIFY(IDOK, BN_CLICKED, CmClose),
    EV_CHILD_NOTIFY(IDCANCEL, BN_CLICKED, CmClose), END_RESPONSE_TABLE;

ShowConfigDlg::ShowConfigDlg(IVEKApplication *application, owl::TWindow *parent,
                             owl::TModule *module)
    : owl::TDialog(parent, owl::TResId(u"SHOWCONFIGDLG"), module), m_application(application) {
  SetFlag(owl::wfDeleteOnClose);
  Window = this;
  Mode = 0;
  WindowLocation::Flags = 0;
  m_sections.reserve(8);
}

ShowConfigDlg::~ShowConfigDlg() {
  if (GetHandle()) Destroy();
  // The link is cleared only while it still names this dialog, so an opener that has since stored
  // another dialog there keeps it.
  if (m_ownerLink && *m_ownerLink == this) *m_ownerLink = nullptr;
}

// Both interfaces derive from IUnknown, so IUnknown is answered through the same base each time to
// keep one identity. AddRef is not called because the counts are fixed.
STDMETHODIMP ShowConfigDlg::QueryInterface(REFIID iid, void **out) {
  if (!out) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IVEKConfigDialog)
    *out = static_cast<IVEKConfigDialog *>(this);
  else if (iid == IID_IConfigSectionList)
    *out = static_cast<IConfigSectionList *>(this);
  else {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  return S_OK;
}

// Tabs are inserted only in SetupWindow, so a section added after that would be in the copied
// report but have no tab.
STDMETHODIMP ShowConfigDlg::AddSection(IVEKConfigInfo *section) {
  if (!section) return E_FAIL;
  if (!TextOf(section, 1).empty()) m_sections.emplace_back(section);
  return S_OK;
}

void ShowConfigDlg::SetupWindow() {
  owl::TDialog::SetupWindow();
  ZELControls::PositionWindow(*Window, Mode, nullptr, WindowLocation::Flags);
  SendDlgItemMsg(kProduct, EM_LIMITTEXT, 255);

  HINSTANCE instance = nullptr;
  if (m_application) m_application->GetInstance(&instance);
  try {
    owl::TModuleVersionInfo info(instance);
    std::u16string name, version;
    if (info.GetProductName(name) && info.GetProductVersion(version)) {
      std::u16string line = name + u" v" + version;
      // EM_LIMITTEXT restrains typing, not text set by the program, so the same limit is applied
      // here by hand.
      if (line.size() > 255) line.resize(255);
      SetDlgItemText(kProduct, line.c_str());
    }
  } catch (const std::exception &) {
    // No version resource: the line stays empty.
  }

  HWND tabs = GetItemHandle(kTabs);
  for (size_t i = 0; i < m_sections.size(); ++i) {
    std::u16string title = TitleOf(m_sections[i]);
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = title.data();
    ::SendMessageW(tabs, TCM_INSERTITEMW, WPARAM(i), reinterpret_cast<LPARAM>(&item));
  }
  ::SendMessageW(tabs, TCM_SETCURSEL, 0, 0);
  // TCM_SETCURSEL sends no TCN_SELCHANGE, so the first section's text has to be shown explicitly.
  ShowSelected();

  // Tab stops at the quarters of the edit, in dialog units.
  RECT client{};
  ::GetClientRect(GetItemHandle(kText), &client);
  // Measures how many pixels 16 horizontal dialog units take, since EM_SETTABSTOPS wants dialog
  // units. With a 400 pixel client and 32 pixels for 16 units, the stops are 0, 50, 100 and 150.
  RECT units{0, 0, 16, 8};
  MapDialogRect(GetHandle(), &units);
  if (units.right > 0) {
    int stops[4];
    for (int i = 0; i < 4; ++i) stops[i] = int(client.right * i / 4 * 16 / units.right);
    SendDlgItemMsg(kText, EM_SETTABSTOPS, 4, reinterpret_cast<LPARAM>(stops));
  }
  WidenForTabs();
}

// Tabs that reach to within 2 pixels of the control's edge, or beyond it, widen the tab
// control, the edit and the dialog by the overshoot; the buttons keep their distance from the
// right edge and the dialog grows by half on each side.
void ShowConfigDlg::WidenForTabs() {
  HWND tabs = GetItemHandle(kTabs);
  const LRESULT count = ::SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0);
  if (count <= 0) return;
  RECT last{}, client{};
  ::SendMessageW(tabs, TCM_GETITEMRECT, WPARAM(count - 1), reinterpret_cast<LPARAM>(&last));
  ::GetClientRect(tabs, &client);
  // A last tab ending at 305 in a 300 pixel client gives d = 7; one ending at 290 gives -8 and
  // nothing moves. For d = 7 the dialog shifts left by 3 and grows by 7.
  const int d = last.right - client.right + 2;
  if (d < 0) return;
  for (int id : {kTabs, kText}) {
    const RECT r = ChildRect(GetHandle(), id);
    ::SetWindowPos(GetItemHandle(id), nullptr, 0, 0, r.right - r.left + d, r.bottom - r.top,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  for (int id : {kCopy, int(IDOK)}) {
    const RECT r = ChildRect(GetHandle(), id);
    ::SetWindowPos(GetItemHandle(id), nullptr, r.left + d, r.top, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  RECT frame{};
  ::GetWindowRect(GetHandle(), &frame);
  ::SetWindowPos(GetHandle(), nullptr, frame.left - d / 2, frame.top, frame.right - frame.left + d,
                 frame.bottom - frame.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

void ShowConfigDlg::ShowSelected() {
  const LRESULT selected = SendDlgItemMsg(kTabs, TCM_GETCURSEL);
  std::u16string text;
  // With no tabs the selection is -1, which must be ruled out before the cast to size_t; the edit
  // is then emptied.
  if (selected >= 0 && size_t(selected) < m_sections.size())
    text = TextOf(m_sections[size_t(selected)], 0);
  SetDlgItemText(kText, text.c_str());
}

void ShowConfigDlg::TcnSelChange() { ShowSelected(); }

std::u16string ShowConfigDlg::ClipboardText() {
  const HMODULE module = HMODULE(owl::TemplateModule(GetModule()));
  const std::u16string contacts = ZEL::GetResString(module, 19427, true).ToStdWString();
  std::u16string text = u"Generated on " + owl::TDate().AsString() + u"\r\n\r\n";
  for (const CComPtr<IVEKConfigInfo> &section : m_sections) {
    const std::u16string title = TitleOf(section);
    // The section is recognised by its title alone, which must equal the module's string resource
    // exactly to be left out.
    if (title == contacts) continue;
    text += u"--------- " + title + u"\r\n" + TextOf(section, 1) + u"\r\n";
  }
  return text;
}

void ShowConfigDlg::CmCopy() {
  if (IVEKDataObjectClass *objects = VEK::GetDataObjectClass()) objects->SetClipboard(nullptr);
  // Only a clipboard that could not be opened brings up the message; other outcomes pass silently.
  if (comments::PutTextOnClipboard(GetHandle(), ClipboardText()) ==
      comments::ClipboardCopy::NotOpened) {
    const HMODULE module = HMODULE(owl::TemplateModule(GetModule()));
    const ZEL::String text = ZEL::GetResString(module, kCopyFailedId, true);
    const ZEL::String caption = ZEL::GetResString(module, kCaptionId, true);
    ::MessageBoxW(GetHandle(), text.c_str(), caption.c_str(), MB_OK | MB_ICONEXCLAMATION);
  }
}

// OK and Cancel both arrive here, so either one closes the window with IDCANCEL.
void ShowConfigDlg::CmClose() { owl::TWindow::Destroy(IDCANCEL); }

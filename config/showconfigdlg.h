// The "Configuration Information" window: one tab per section of the configuration report,
// the chosen section's text in a read-only edit, and a button that copies the whole report
// to the clipboard as text.
//
// Ownership: the window object deletes itself when its window goes; its opener keeps an owner
// link (SetOwnerLink) that the destructor clears. The interfaces are not counted: they live
// as long as the window object. Threads: GUI thread. Modeless, on the template
// "SHOWCONFIGDLG" of the module.
#pragma once

#include <vector>

#include "controls/ui/placement.h"
#include "framework/application.h"
#include "framework/settings/configsection.h"
#include "platform/com/atlbase.h"
#include "platform/owl/dialogs/dialog.h"

QV_DEFINE_IID(IVEKConfigDialog, "{C4C41433-1DFB-473D-A5EB-C4175BA325C4}");
struct IVEKConfigDialog : IUnknown {
  // E_FAIL for a null section; otherwise S_OK, the section kept only when its full text is
  // not empty.
  STDMETHOD(AddSection)(IVEKConfigInfo *section) PURE;  // 3
};

class ShowConfigDlg : public owl::TDialog,
                      public WindowLocation,
                      public IVEKConfigDialog,
                      public IConfigSectionList {
 public:
  static constexpr int kProduct = 103;
  static constexpr int kTabs = 101;
  static constexpr int kText = 102;
  static constexpr int kCopy = 104;
  static constexpr UINT kCopyFailedId = 4171;  // "Unable to copy to clipboard at present"
  static constexpr UINT kCaptionId = 4172;     // "TREVO"

  // module: where the template and texts are (null: the application's).
  ShowConfigDlg(IVEKApplication *application, owl::TWindow *parent, owl::TModule *module = nullptr);
  ~ShowConfigDlg() override;

  // Cleared (set to null) when the dialog goes.
  void SetOwnerLink(ShowConfigDlg **link) { m_ownerLink = link; }

  STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP AddSection(IVEKConfigInfo *section) override;
  // The collection face the application's AddConfigSections fills: AddSection.
  STDMETHODIMP Add(IVEKConfigInfo *section) override { return AddSection(section); }

  size_t SectionCount() const { return m_sections.size(); }
  // What Copy to Clipboard puts there: "Generated on <today>", an empty line, then each
  // section but "Contacts" as "--------- <title>", its full text and a line end.
  std::u16string ClipboardText();

 protected:
  void SetupWindow() override;
  void TcnSelChange();
  void CmCopy();
  void CmClose();

 private:
  void ShowSelected();
  void WidenForTabs();

  CComPtr<IVEKApplication> m_application;
  std::vector<CComPtr<IVEKConfigInfo>> m_sections;
  ShowConfigDlg **m_ownerLink = nullptr;

  DECLARE_RESPONSE_TABLE(ShowConfigDlg);
};

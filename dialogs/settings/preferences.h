// Preference dialogs that only collect the user's answer; the command that opens one acts on
// it. Both are modal and placed by WindowLocation when set up. GUI thread only.
#pragma once

#include "controls/ui/placement.h"
#include "controls/ui/whitedialog.h"
#include "platform/owl/dialogs/dialog.h"
#include "utility/text/zelstring.h"

// "Waveform Cursor": styles 0, 3, 2, 1 on the radios 101 to 104. Another style checks none,
// and OK then keeps it; Cancel leaves the style alone.
class CursorPreferencesDlg : public owl::TDialog, public WindowLocation {
 public:
  static constexpr int kFirstRadio = 101;
  // The style of radio 101 + i.
  static constexpr DWORD kStyles[4] = {0, 3, 2, 1};

  CursorPreferencesDlg(owl::TWindow *parent, DWORD *style,
                       owl::TResId resId = owl::TResId(u"CursorPreferencesDlg"));

 protected:
  void SetupWindow() override;
  void CmOk() override;

 private:
  DWORD *style;
  DECLARE_RESPONSE_TABLE(CursorPreferencesDlg);
};

// "Default Settings": ends with 101 (save the document's settings as the defaults), 102
// (revert the defaults to the program's) or 2 (Close, which holds the focus first, so that
// Enter closes too) or 1 (IDOK), the last two doing nothing.
class NewDocSettsDlg : public owl::TDialog, public WindowLocation {
 public:
  static constexpr int kSave = 101;
  static constexpr int kRevert = 102;

  // title is not owned and outlives the dialog.
  NewDocSettsDlg(owl::TWindow *parent, const ZEL::String &title,
                 owl::TResId resId = owl::TResId(u"NewDocSettsDialog"));

 protected:
  void SetupWindow() override;

 private:
  void CmSave();
  void CmRevert();

  const ZEL::String &title;
  DECLARE_RESPONSE_TABLE(NewDocSettsDlg);
};

// The answers of "New Document".
struct NewDocumentOptions {
  DWORD choice = 0;           // 0: the default settings (101), 1: the current document's (102)
  bool closeCurrent = false;  // close the current document after creating the new one (103)
};

// "New Document": how to make a new document beside the current one. OK reads the controls
// after TDialog::CmOk (they stay readable until Execute returns); Cancel changes nothing.
class NewDocumentDlg : public owl::TDialog, public WindowLocation {
 public:
  static constexpr int kDefaults = 101;
  static constexpr int kFromCurrent = 102;
  static constexpr int kCloseCurrent = 103;

  // title is not owned and outlives the dialog.
  NewDocumentDlg(owl::TWindow *parent, const ZEL::String &title, NewDocumentOptions *options);

 protected:
  void SetupWindow() override;
  void CmOk() override;

 private:
  const ZEL::String &title;
  NewDocumentOptions *options;
  DECLARE_RESPONSE_TABLE(NewDocumentDlg);
};

struct ISettingsRegistrar;

// "Controls": two document preferences read from and written directly into the document's
// settings registrar (no message, no undo). Box 101 holds the value under the key of
// 0x80130000; box 1000 the inverse of the value under the key of 0, which a document that
// never wrote it reads as false (the box checked). Cancel writes nothing.
class ControlsDlg : public ZELControls::WhiteOwlDialog, public WindowLocation {
 public:
  static constexpr int kPrintWholeFile = 101;
  static constexpr int kRecordControl = 1000;
  static constexpr DWORD kPrintWholeFileKey = 0x80130000;
  static constexpr DWORD kRecordControlKey = 0;

  // Both are held with a reference for the dialog's lifetime; either may be null.
  ControlsDlg(owl::TWindow *parent, ISettingsRegistrar *registrar, IUnknown *document);
  ~ControlsDlg() override;

 protected:
  void SetupWindow() override;
  void CmOk() override;

 private:
  ISettingsRegistrar *registrar;
  IUnknown *document;
  DECLARE_RESPONSE_TABLE(ControlsDlg);
};

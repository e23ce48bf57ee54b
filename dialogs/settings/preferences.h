// Preference dialogs that only collect the user's answer; the command that opens one acts on
// it. Both are modal and placed by WindowLocation when set up. GUI thread only.
#pragma once

#include "controls/ui/placement.h"
#include "platform/owl/dialog.h"
#include "utility/zelstring.h"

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

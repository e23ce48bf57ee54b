// The dialog over the options of exporting selected data as text: the channels, whole file
// or the current selection, the columns, out-of-range values, the downsample factor and the
// number format, with the link box of a link request. Modal; GUI thread only.
#pragma once

#include <map>

#include "controls/edits/channelpicker.h"
#include "controls/ui/bmptxtbutton.h"
#include "controls/ui/placement.h"
#include "messages/selection/selectionobject.h"
#include "platform/com/atlbase.h"
#include "platform/owl/controls/commctrl.h"
#include "platform/owl/controls/control.h"
#include "platform/owl/dialogs/dialog.h"
#include "platform/owl/controls/edit.h"
#include "printing/clipboard/textwriter.h"

class TextOptionsDialog : public owl::TDialog, public WindowLocation {
 public:
  static constexpr const char16_t *kTemplate = u"TEXTOPTIONSDIALOG";
  enum : int {
    kLinkBox = 1000,
    kWholeFile = 1001,
    kCurrentSelection = 1002,
    kIgnoreRegional = 1003,
    kChannels = 1004,
    kEventMarkers = 1005,
    kDownsample = 1006,
    kColumns = 101,
    kTime = 102,
    kComments = 103,
    kFactorSpin = 104,
    kFactor = 105,
    kBlockHeader = 106,
    kClipValues = 107,
    kOutputNaN = 108,
    kOutOfRange = 109,
    kAlwaysSeconds = 111,
    kDate = 112,
  };
  static constexpr UINT kNoChannelsString = 19431;
  static constexpr UINT kNoChannelsCaption = 19428;
  static constexpr const char16_t *kHelpTopic = u"copytvodatadlg1";

  // The options (not owned) are edited on OK only. A selection offers Whole file / Current
  // selection; a link flag shows the link box and receives it on OK. The window in the
  // foreground now is brought back when the dialog closes.
  TextOptionsDialog(owl::TWindow *parent, const ZEL::String &caption,
                    IAutoTrevoSelection *selection,
                    const ZELControls::ChannelPicker::ChannelMap &titles,
                    Trevo::DataExportOptions &options, bool *linkFlag,
                    owl::TResId resource = owl::TResId(kTemplate));

  // The factor as typed: decimal, at most 9 characters read, clamped to 1 .. 10,000,000
  // (no number reads as 0).
  static LONG ReadFactor(const char16_t *text);

  ZELControls::ChannelPicker *Picker() const { return picker; }
  HWND RestoreWindow() const { return restoreWindow; }

 protected:
  void SetupWindow() override;
  void CleanupWindow() override;
  void CmOk() override;

 private:
  void CmHelp();
  void CmWholeFile();
  void CmCurrentSelection();
  void CmDownsample();
  void CmTime();
  void EnFactorKillFocus();
  // Enables the factor while Downsample by is checked, showing the factor, else "1".
  void ShowFactor();
  // The edit's number, clamped and written back.
  LONG ValidateFactor();
  bool Checked(int id) const;
  void Check(int id, bool on);

  Trevo::DataExportOptions &options;
  bool *linkFlag;
  bool privateLinkFlag = false;
  bool showLink = false;  // a link flag was given
  CComPtr<IAutoTrevoSelection> selection;
  short hasSelection = 0;
  ZELControls::ChannelPicker *picker;
  owl::TEdit *factor;
  owl::TUpDown *spin;
  ZELControls::TBmpTxtButton *helpButton;
  ZELControls::ChannelPicker::ChannelMap titles;
  HWND restoreWindow;
  ZEL::String caption;
  DECLARE_RESPONSE_TABLE(TextOptionsDialog);
};

// The clipboard's options step: the dialog over parent's window (none when it is not one of
// this program's) without the whole-file choice, on the template named as the request asks
// ("TextOptionsDialog" for text, "TEXTOPTIONSDIALOG" with the link box: one template).
// IDOK or IDCANCEL.
int RunClipboardTextOptions(HWND parent, const ZEL::String &caption,
                            const ZELControls::ChannelPicker::ChannelMap &titles,
                            Trevo::DataExportOptions &options, bool *linkFlag);

// "Display Settings": time format, comment display, graticule, background and the sampling
// display mode of a document. The dialog never changes the document: it reads the settings
// from the registrar, makes one setting message (flags 0x20) per click into its message
// list, and OK hands the list to the target; Cancel hands over nothing. GUI thread only.
#pragma once

#include "controls/ui/bmptxtbutton.h"
#include "controls/ui/colourmenu.h"
#include "platform/com/atlbase.h"
#include "platform/owl/dialogs/dialog.h"
#include "platform/vek/vek.h"

class DisplaySettingsDlg : public owl::TDialog {
 public:
  // The setting messages of the controls.
  static constexpr DWORD kMessageFlags = 0x20;
  // Parameter block kinds.
  static constexpr DWORD kKindValue = 1;
  static constexpr DWORD kKindStyle = 2;
  static constexpr DWORD kKindColour = 66;
  static constexpr uint kFirstColourItem = 700;
  static constexpr DWORD kUtcBit = 0x40000000u;
  static constexpr DWORD kSecondsBit = 0x80000000u;

  // registrar and target are not owned and outlive the dialog.
  DisplaySettingsDlg(owl::TWindow *parent, ISettingsRegistrar *registrar,
                     IMessageHandler *target);
  ~DisplaySettingsDlg() override;

  // The messages collected so far.
  IVEKMessageList *Messages() const { return messages; }

  TColourMenu<PopupMenuWithTooltip> *GraticuleColour;
  ZELControls::TBmpTxtButton *HelpButton;

 protected:
  void SetupWindow() override;
  void CmOk() override;

 private:
  bool Checked(int id) const;
  void Check(int id, bool on);
  void Enable(int id, bool on);
  void EnableComments();
  // The setting message filed under key; null without one.
  CComPtr<IMessage> StoredMessage(ISettingsRegistrarKey *key) const;
  void AddMessage(DWORD id, DWORD kind, DWORD value);

  void BoxClicked(uint id);
  void GraticuleClicked();
  void StyleClicked();
  void TimeModeClicked();
  void DateClicked();
  void BackgroundClicked();
  void ColourChosen();
  void CmHelp();

  CComPtr<ISettingsRegistrar> registrar;
  IMessageHandler *target;
  CComPtr<IVEKMessageList> messages;
  DECLARE_RESPONSE_TABLE(DisplaySettingsDlg);
};

// "Find and Select": the modal dialog in which the user picks a find kind by category, sets
// the kind's own controls (shown at the place of static 106), the channel, the direction,
// what to select and how the view scrolls. It does not search: Find builds one find request
// (FindDlgMessage) and hands it to the receiver. It opens on the request stored in the
// document's settings registrar under the key of message 0x800C0028 (a default is stored
// when there is none) and never writes that request. GUI thread only.
#pragma once

#include <vector>

#include "analysis/find/borderlessgadgetwindow.h"
#include "analysis/find/findclasslookup.h"
#include "analysis/find/nesteddialogcontrol.h"
#include "controls/edits/errorprovider.h"
#include "controls/edits/timeunits.h"
#include "controls/edits/typedcombo.h"
#include "controls/ui/bmptxtbutton.h"
#include "controls/ui/dialogbase.h"
#include "platform/owl/controls/control.h"
#include "platform/owl/controls/listbox.h"

class UxSizableButtonGadget;

namespace Trevo {

class TrevoFindDialog : public ZEL::DialogBase {
 public:
  struct RadioButtonEntry {
    owl::TRadioButton *button;
    LONG value;
  };

  // Runs the dialog modally over parent (not null): IDOK when Find handed a request to the
  // receiver, IDCANCEL otherwise. A caption replaces "Find and Select".
  static int Run(owl::TWindow *parent, ISimpleMessageHandler *receiver, IUnknown *displaySettings,
                 ISettingsRegistrar *registrar, IAutoTrevoDoc *document,
                 const ZEL::String &caption = ZEL::String());

  TrevoFindDialog(owl::TWindow *parent, ISimpleMessageHandler *receiver, IUnknown *displaySettings,
                  ISettingsRegistrar *registrar, IAutoTrevoDoc *document,
                  const ZEL::String &caption = ZEL::String());
  ~TrevoFindDialog() override;

  bool EvInitDialog(HWND focus) override;
  // With a kind instance, messages go to the kind first; what it leaves (answer other than
  // S_OK) goes on to the dialog's own processing.
  INT_PTR DialogFunction(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) override;

  // State, readable by tests.
  ITrevoFind *CurrentFind() const { return find; }
  IFindClass *CurrentClass() const { return findClass; }
  LONG Direction() const { return direction; }
  int AnyChannelIndex() const { return anyChannelIndex; }
  int SpecialEntries() const { return specialEntries; }
  const FindDialogData *Remembered() const { return remembered; }
  NestedDialogControl *Nested() const { return nested; }
  UxSizableButtonGadget *DirectionButton(int which) const { return directionButtons[which]; }
  owl::TWindow *DirectionWindow() const { return gadgets; }

 protected:
  void SetupWindow() override;
  void CmOk() override;
  void BnSetActivePoint();
  void BnSetPeriod();
  void BnSetEndOfSelection();
  void CategorySelChange();
  void KindSelChange();
  void CmSearchBack();
  void CmSearchForward();
  void CmHelp();
  void UpdateDescription();

 private:
  void EnablePeriod(bool enable);
  void SetDirection(LONG value);
  LONG CheckedAction() const;

  CComPtr<IUnknown> displaySettings;
  CComPtr<ISettingsRegistrar> registrar;
  CComPtr<ISimpleMessageHandler> receiver;
  FindClassLookup lookup;
  std::vector<RadioButtonEntry> radioGroup;
  owl::TComboBox *channelList;
  owl::TListBox *categoryList, *kindList;
  owl::TStatic *description;
  owl::TRadioButton *radioPoint, *radioPeriod, *radioPrevious, *radioEnd;
  TypedComboBox<FindDialogData::SelectRegion> *selectRegion;
  TypedComboBox<ViewDataPos> *scrollList;
  TwoStateCheckBox *selectAll;
  BorderlessGadgetWindow *gadgets;
  UxSizableButtonGadget *directionButtons[2] = {nullptr, nullptr};
  CComPtr<IAutoTrevoDoc> document;
  ZELTimeUnitCtrl::TimeValue duration;
  ZELTimeUnitCtrl::TimeUnitsCtrl *timeUnits;
  ZELTimeUnitCtrl::STimeEdit *timeEdit;
  ZELControls::TBmpTxtButton *helpButton;
  CComPtr<IMessage> rememberedMessage;
  FindDialogData *remembered = nullptr;
  NestedDialogControl *nested;
  CComPtr<ITrevoFind> find;
  CComPtr<IFindClass> findClass;
  LONG direction = 1;
  LONG flags = 0;
  int specialEntries = 0;
  int anyChannelIndex = -1;

  DECLARE_RESPONSE_TABLE(TrevoFindDialog);
};

}  // namespace Trevo

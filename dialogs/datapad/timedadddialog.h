// "Timed Add to Data Pad": edits a document's timed add options (rows added repeatedly while
// sampling, and how each row's selection is made). It reads the options stored in the
// document's settings registrar under message 0x800C0078 (falling back to the older
// AutoAddDataPadOptions) and on OK sends them to the document as one such message. It
// selects nothing and adds no row itself. GUI thread only.
#pragma once

#include "controls/edits/errorprovider.h"
#include "controls/edits/timearound.h"
#include "controls/edits/timeunits.h"
#include "controls/ui/bmptxtbutton.h"
#include "controls/ui/dialogbase.h"
#include "controls/ui/placement.h"
#include "platform/com/atlbase.h"
#include "platform/owl/controls/control.h"
#include "platform/owl/controls/listbox.h"
#include "platform/vek/vek.h"
#include "trevodoccore/autotrevodoc.h"

namespace Trevo {

inline constexpr DWORD kTimedAddOptionsFlags = VEKMSG_SETTING;
inline constexpr DWORD kTimedAddOptionsTag = 0x312131;

// The data record of the options message.
#pragma pack(push, 4)
struct TimedAddOptionsRecord {
  DWORD tag = kTimedAddOptionsTag;
  DWORD Enabled = 0;
  double Duration = 0;  // the Vimbe view's from time
  DWORD VimbeData = 0;
  LONG RepeatEveryChecked = 0;
  DWORD OneSelectPerVimbePage = 0;
  double Period = 0;  // the Vimbe view's to time
};
#pragma pack(pop)
static_assert(sizeof(TimedAddOptionsRecord) == 36);

// The options message's record read into record; false, and record unchanged, for a message
// without one or with a record of another shape.
bool ReadTimedAddOptions(IMessage *message, TimedAddOptionsRecord *record);

// The pagify kind of the document's page data (it words the time-around control's sides);
// 0 when any step fails.
int PagifyKind(IAutoTrevoDoc *document);

// The dialog's start values.
struct TimedAddStartValues {
  bool enabled = false;
  bool vimbe = false;
  LONG everyChecked = 0;
  double selectTime = 3.0;
  double everyTime = 3.0;
  double vimbeFrom = 3.0;
  double vimbeTo = 3.0;
};

// The document's registrar and message target, read and sent through.
class TimedAddOptionsLink {
 public:
  explicit TimedAddOptionsLink(IAutoTrevoDoc *document);
  // The stored options; a stored message whose record is not the options' (or an old
  // options message that is not one) counts as absent.
  TimedAddStartValues Read() const;
  // Sends the record to the document as the options message.
  HRESULT Send(const TimedAddOptionsRecord &record) const;

 private:
  // Released in the reverse order: document, target, registrar.
  CComPtr<ISettingsRegistrar> registrar;
  CComPtr<IMessageHandler> target;
  CComPtr<IAutoTrevoDoc> document;
};

class AutoAddDataPadDialogImp : public ZEL::DialogBase, public WindowLocation {
 public:
  // document: the document whose options are edited, or null.
  AutoAddDataPadDialogImp(owl::TWindow *parent, IAutoTrevoDoc *document);
  ~AutoAddDataPadDialogImp() override;

  bool CanClose() override;
  bool Validate();

  // Controls, readable by tests.
  owl::TCheckBox *AddBox() const { return addBox; }
  owl::TCheckBox *EveryBox() const { return everyBox; }
  owl::TComboBox *DataInList() const { return dataIn; }
  ZELControls::ErrorProvider *SelectMark() const { return selectMark; }
  ZELControls::ErrorProvider *EveryMark() const { return everyMark; }
  ZELTimeUnitCtrl::TimeUnitsCtrl *SelectUnits() const { return selectUnits; }
  ZELTimeUnitCtrl::TimeUnitsCtrl *EveryUnits() const { return everyUnits; }
  ZELControls::TimeAroundControl *Around() const { return around; }

 protected:
  void SetupWindow() override;
  void CmOk() override;
  void UpdateControls();
  void SelectDataInChanged();
  owl::TResult EvNotify(uint id, owl::TNotify &info) override;
  void CmHelp();

 private:
  bool ReadIntervals();
  bool VimbeView() const;

  TimedAddOptionsLink link;
  owl::TCheckBox *addBox;
  owl::TCheckBox *everyBox;
  owl::TComboBox *dataIn;
  ZELControls::ErrorProvider *selectMark;
  ZELControls::ErrorProvider *everyMark;
  owl::TStatic *selectLabel;
  ZELTimeUnitCtrl::TimeValue selectTime;
  ZELTimeUnitCtrl::TimeValue everyTime;
  ZELTimeUnitCtrl::TimeUnitsCtrl *selectUnits;
  ZELTimeUnitCtrl::TimeUnitsCtrl *everyUnits;
  owl::TStatic *placeholder;
  ZELControls::TimeAroundControl *around;
  ZELControls::TBmpTxtButton *helpButton;
  USHORT ready = 0;

  DECLARE_RESPONSE_TABLE(AutoAddDataPadDialogImp);
};

}  // namespace Trevo

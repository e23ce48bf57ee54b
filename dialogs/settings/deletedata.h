// The two small dialogs other components open: deleting the selected data of all
// channels, and the "Set Scale" dialog over a drag scale's range. Modal, placed by
// WindowLocation (centred on the main window). GUI thread only.
#pragma once

#include "controls/edits/validatededits.h"
#include "controls/scales/dragscale.h"
#include "controls/ui/placement.h"
#include "platform/owl/controls/control.h"
#include "platform/owl/dialogs/dialog.h"

// Template 103. OK sets *resetStartTime to true when box 1015 is checked (it is never
// cleared here); Cancel leaves it alone.
class DeleteDataDialog : public owl::TDialog, public WindowLocation {
 public:
  static constexpr int kTemplate = 103;
  static constexpr int kResetBox = 1015;
  static constexpr int kQuestion = 1016;
  static constexpr int kIcon = 1018;

  DeleteDataDialog(owl::TWindow *parent, bool *resetStartTime);

 protected:
  void SetupWindow() override;
  void CmOk() override;

 private:
  bool *resetStartTime;
  owl::TStatic *question;
  owl::TCheckBox *resetBox;
  DECLARE_RESPONSE_TABLE(DeleteDataDialog);
};

namespace ZELDialogs {

// "Set Scale" on "SCALERANGE" (vertical: 101 top, 102 bottom) or "SCALERANGE_HORIZ"
// (horizontal: 101 right, 102 left). OK checks the pair (the ordered-range rule of style
// 0x400, then Scale::ValidateRange) and sets it, else shows why in a warning box and stays
// open with the user's values; Cancel leaves the scale alone.
class ScaleRange : public owl::TDialog, public WindowLocation {
 public:
  static constexpr int kFirstEdit = 101;   // top or right
  static constexpr int kSecondEdit = 102;  // bottom or left
  static constexpr int kOrderedRange = DragScale::kNoInvert;

  // parent is the scale control's window; the controls exist only when it is a DragScale.
  ScaleRange(owl::TWindow *parent, owl::TResId resId);

 protected:
  void SetupWindow() override;
  bool CanClose() override;

 private:
  DragScale *scale;
  DoubleEdit *first = nullptr;
  DoubleEdit *second = nullptr;
  owl::TStatic *firstUnits = nullptr;   // 106
  owl::TStatic *secondUnits = nullptr;  // 105
  owl::TStatic *firstLabel = nullptr;   // 104
  owl::TStatic *secondLabel = nullptr;  // 103
};

// Runs "Set Scale" over the scale control: the template of its orientation. IDOK or IDCANCEL.
int RunScaleRangeDialog(DragScale &scale, HWND owner);

}  // namespace ZELDialogs

// The save-as dialog of a recorded macro step: the program's save-as dialog with a child
// panel that asks what a replayed macro does with the file name (overwrite the file, or
// append a unique number, the time and/or the date) and whether only the selection is
// saved. The panel's six buttons are control objects of the dialog, bound to the child
// template's controls while the dialog runs; the click handlers keep their rules.
//
// Lives on the caller's stack for one query. GUI thread only.
#pragma once

#include "framework/uiservices/filedialogs.h"
#include "platform/owl/controls/control.h"

class MacroSaveAsDialog : public VEK::FileSaveAsDlg {
 public:
  // The child panel's controls.
  enum Control : int {
    kSaveSelection = 101,
    kUniqueNumber = 102,
    kTime = 103,
    kDate = 104,
    kOverwrite = 106,
    kAppend = 107,
  };
  // What the user chose, read after a confirmed run.
  struct Results {
    bool saveSelection = false;
    bool uniqueNumber = false;
    bool time = false;
    bool date = false;
    bool overwrite = false;
  };

  MacroSaveAsDialog(owl::TWindow *parent, LONG purposes, IEnumDocFileDescr *kinds,
                    IDocFileDescr *defaultKind, const ZEL::String &path, bool hideSelection);
  ~MacroSaveAsDialog() override;

  // Binds the controls, then sets the panel's first state: Save selection hidden with
  // hide-selection; Append checked with Time; the others unchecked; all enabled.
  void SetupWindow() override;
  void OnUniqueNumber();
  void OnTimeOrDate();
  void OnOverwrite();
  void OnAppend();
  // The results as the file-OK notification fixes them from the controls.
  void OnFileOk();

  const Results &GetResults() const { return results_; }
  bool HideSelection() const { return hideSelection_; }

 protected:
  INT_PTR DialogFunction(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) override;

 private:
  // Runs the nothing-to-append rule.
  void NothingToAppend();
  void SetBoxesEnabled(bool enabled);

  // Children of the dialog: the check boxes go with the window's children, the radio
  // buttons with the destructor.
  owl::TCheckBox *saveSelection_, *uniqueNumber_, *time_, *date_;
  owl::TRadioButton *overwrite_, *append_;
  Results results_;
  bool hideSelection_;
  bool rememberedTime_ = false;
  bool rememberedDate_ = false;
};

// The save-as dialog of a recorded macro step: the program's save-as dialog with a child
// panel that asks what a replayed macro does with the file name (overwrite the file, or
// append a unique number, the time and/or the date) and whether only the selection is
// saved. The panel's rules are kept as the state of its six controls; the handlers change
// that state and show it in the panel's windows when they exist.
//
// Lives on the caller's stack for one query. GUI thread only.
#pragma once

#include "framework/filedialogs.h"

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
  struct ControlState {
    bool checked = false;
    bool enabled = true;
    bool visible = true;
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

  void SetupWindow() override;
  // The panel's first state: Save selection hidden with hide-selection; Append checked with
  // Time; the others unchecked; all enabled.
  void InitPanel();
  // A click on a control: an automatic box toggles, a radio button becomes checked, then
  // the control's handler runs.
  void Click(int id);
  void OnUniqueNumber();
  void OnTimeOrDate();
  void OnOverwrite();
  void OnAppend();
  // The results as the file-OK notification fixes them.
  void OnFileOk();

  const ControlState &State(int id) const { return controls_[Slot(id)]; }
  const Results &GetResults() const { return results_; }
  bool HideSelection() const { return hideSelection_; }

 protected:
  INT_PTR DialogFunction(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) override;

 private:
  static int Slot(int id) { return id - kSaveSelection; }
  ControlState &At(int id) { return controls_[Slot(id)]; }
  void NothingToAppend();
  void SetBoxesEnabled(bool enabled);
  // Shows the state in the panel's windows, when the dialog has them.
  void Show(int id);
  // Reads the check state of the panel's window into the state.
  void ReadCheck(int id);
  HWND PanelItem(int id) const;

  ControlState controls_[7];
  Results results_;
  bool hideSelection_;
  bool rememberedTime_ = false;
  bool rememberedDate_ = false;
};

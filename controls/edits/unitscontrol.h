// The drop-down list from which a unit is picked for a channel: every unit of a unit library
// (an SI prefix column and the base unit), a separator, then "Define Unit..." and "Delete
// Unit...", which run the units library's dialogs. A defined unit is also sent as a message
// to the control's sink, so that it can be recorded and replayed. GUI thread only.
#pragma once

#include <functional>

#include "controls/edits/menucombo.h"
#include "data/units/unitname.h"
#include "messages/docmessages.h"
#include "platform/vek/vek.h"


namespace ZELControls {

// The units library's dialogs, run modally; each answers IDOK or IDCANCEL. Until the dialogs
// install themselves both answer IDCANCEL. The define dialog edits unit in place.
using AddUnitDialogHook = std::function<int(HWND parent, ZEL::UnitInfo &unit, int flags)>;
using DeleteUnitsDialogHook =
    std::function<int(HWND parent, IUnitLibrary *library, IUnknown *sink, int flags)>;
// Installs a dialog (an empty function restores IDCANCEL); returns the one it replaces.
AddUnitDialogHook SetAddUnitDialogHook(AddUnitDialogHook hook);
DeleteUnitsDialogHook SetDeleteUnitsDialogHook(DeleteUnitsDialogHook hook);
int AddUnitDlg(HWND parent, ZEL::UnitInfo &unit, int flags);
int DeleteUnitsDlg(HWND parent, IUnitLibrary *library, IUnknown *sink, int flags);

class UnitsControl;

// What an owner gives every units control it makes: called after each selection change and
// when the control's window is created.
struct UnitsControlCallbacks {
  std::function<void(UnitsControl &)> onChange;
  std::function<void(UnitsControl &)> onCreate;
};

class UnitsControl : public MenuCombo {
 public:
  static constexpr int kControlId = 130;
  static constexpr int kDropWidth = 105;
  static constexpr DWORD kMessageFlags = 0x20000;

  // Takes over control 130 of parent; holds a reference on library and on sink (either may
  // be null). The callbacks are copied.
  UnitsControl(const UnitsControlCallbacks *owner, IUnitLibrary *library, owl::TWindow *parent,
               IUnknown *messageSink);
  ~UnitsControl() override;

  void SetupWindow() override;
  // Rebuilds the list from the library and selects the current unit.
  void FillList();
  // Makes unit current and selects it; a unit the library lacks is added first.
  void SelectUnit(const ZEL::UnitInfo &unit);
  // The reaction to the user's choice; true when handled.
  virtual bool OnSelectionChange();
  void DrawItem(const DRAWITEMSTRUCT &item) override;

  const ZEL::UnitInfo &GetCurrentUnit() const { return currentUnit; }
  int GetDefineItem() const { return defineItem; }
  int GetDeleteItem() const { return deleteItem; }

  // The unit a new definition starts from: "V" without prefix.
  static ZEL::UnitInfo DefaultNewUnit() { return ZEL::UnitInfo(0, 1, u"V"); }

 protected:
  // Runs the define dialog; adds, selects and reports the new unit.
  bool DefineUnit();
  // Sends the unit to the sink as a units-library message (when its class is registered).
  void SendLibraryMessage(const ZEL::UnitInfo &unit);
  // The library index of a unit, or -1.
  INT32 FindInLibrary(const ZEL::UnitInfo &unit) const;
  owl::TResult WindowProc(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) override;

  IUnknown *messageSink = nullptr;
  IUnitLibrary *unitLibrary = nullptr;
  ZEL::UnitInfo currentUnit;
  std::function<void(UnitsControl &)> onChange;
  std::function<void(UnitsControl &)> onCreate;
  int defineItem = -1;
  int deleteItem = -1;

 private:
  void SelectionChanged();
  bool filling = false;
  DECLARE_RESPONSE_TABLE(UnitsControl);
};

}  // namespace ZELControls

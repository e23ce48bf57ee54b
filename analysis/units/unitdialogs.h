// The unit library's two dialogs: Define Unit composes a unit from an SI prefix and a name
// and hands it back to its caller; Delete Unit lists the library's units, lets the user pick
// rows to delete, and on OK removes exactly those units and announces each removal to its
// message handler. Both run modally on the GUI thread and change nothing on Cancel.
#pragma once

#include <vector>

#include "controls/edits/errorprovider.h"
#include "controls/ui/bmptxtbutton.h"
#include "controls/ui/dialogbase.h"
#include "controls/ui/placement.h"
#include "data/units/unitname.h"
#include "platform/com/atlbase.h"
#include "platform/owl/controls/control.h"
#include "platform/owl/controls/edit.h"
#include "platform/owl/gdi/gdiobjec.h"
#include "platform/owl/controls/listbox.h"
#include "platform/vek/vek.h"

namespace ZELUnits {

// The prefix indexes the Define Unit list offers, item 0 first ("a" ... "E"); item 6 is the
// empty item (index 8, no prefix).
inline constexpr int kFirstListedPrefix = 2;
inline constexpr int kListedPrefixCount = 13;
inline constexpr int kEmptyPrefixItem = 6;

// "499 mL/s": 499 x 10^p of the prefix index as an engineering value with 3 digits, the
// prefix letter of its exponent and the name.
ZEL::String ExampleUnitText(int prefixIndex, const ZEL::String &name);

class AddUnitDlg : public ZEL::DialogBase, public WindowLocation {
 public:
  static constexpr int kPrefixId = 102, kNameId = 103, kExampleId = 104, kErrorId = 105;
  static constexpr int kNameLimit = 255;

  // unit is read at set-up and written on OK; flags has no effect.
  AddUnitDlg(owl::TWindow *parent, ZEL::UnitInfo &unit, int flags = 0);
  ~AddUnitDlg() override;

  // The record the controls describe now: flag 0, item + 2, the edit's text.
  ZEL::UnitInfo ReadControls() const;

 protected:
  void SetupWindow() override;
  void CmOk() override;

 private:
  void Update();
  void CmHelp();

  ZEL::UnitInfo &unit;
  ZELControls::ErrorProvider *error;
  ZELControls::TBmpTxtButton *helpButton;
  DECLARE_RESPONSE_TABLE(AddUnitDlg);
};

// The Delete Unit list: one owner-drawn row per unit, the row's item data its library index.
class UnitList : public owl::TListBox {
 public:
  static constexpr int kId = 101;
  UnitList(owl::TWindow *parent, IUnitLibrary *library);
  ~UnitList() override;

  void DrawItem(const DRAWITEMSTRUCT &item) override;
  void MeasureItem(MEASUREITEMSTRUCT &item) override;
  // The prefix column's width: two blanks and "M" in the italic font.
  int PrefixColumnWidth(HDC dc) const;

 private:
  void MakeFonts();
  CComPtr<IUnitLibrary> library;
  HFONT regular = nullptr, italic = nullptr;
};

class DeleteUnitsDlg : public ZEL::DialogBase, public WindowLocation {
 public:
  static constexpr int kDeleteId = 102;

  // handler may be null: the units are removed and nothing is announced.
  DeleteUnitsDlg(owl::TWindow *parent, IUnitLibrary *library, IUnknown *handler, int flags = 0);
  ~DeleteUnitsDlg() override;

  const std::vector<INT32> &Pending() const { return pending; }
  UnitList *List() const { return list; }

 protected:
  void SetupWindow() override;
  void CmOk() override;

 private:
  void CmDelete();
  void Announce(const ZEL::UnitInfo &unit);

  CComPtr<IUnitLibrary> library;
  CComPtr<IUnknown> handler;
  std::vector<INT32> pending;
  UnitList *list;
  DECLARE_RESPONSE_TABLE(DeleteUnitsDlg);
};

// Runs the dialogs for the units control (parent may be any window or null).
int RunAddUnitDialog(HWND parent, ZEL::UnitInfo &unit, int flags);
int RunDeleteUnitsDialog(HWND parent, IUnitLibrary *library, IUnknown *handler, int flags);
// Installs both as the units control's dialogs.
void InstallUnitDialogs();

}  // namespace ZELUnits

/*
 * Lists the units of a unit library in a combo box, followed by two commands that open the define
 * and delete dialogs, and keeps the chosen unit in currentUnit. FillList rebuilds the rows from
 * the library and ends in SelectUnit, which may add a missing unit and rebuild once more. A user's
 * choice goes through SelectionChanged to OnSelectionChange, which either opens a dialog or reads
 * the unit from the library, and then to the owner's onChange. The dialogs are reached through
 * replaceable hooks, and a newly defined unit is announced to the message sink.
 */
#include "controls/edits/unitscontrol.h"

#include <utility>

#include "framework/vekcore.h"
#include "framework/vekids.h"
#include "platform/controls/stdctrl.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/draw.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/text.h"
#include "platform/owl/app/module.h"
#include "platform/owl/windows/windowev.h"
#include "platform/win/window.h"
#include "utility/guards.h"
#include "utility/text/numtext.h"
#include "utility/text/resstring.h"

namespace ZELControls {

namespace {

constexpr UINT kDefineTextId = 9744;
constexpr UINT kDeleteTextId = 9745;
constexpr UINT kNoUnitTextId = 8429;
constexpr ULONG kBatch = 16;
constexpr UINT kNameFormat = DT_END_ELLIPSIS | DT_SINGLELINE | DT_VCENTER;
constexpr UINT kPrefixFormat = DT_NOCLIP | DT_SINGLELINE | DT_VCENTER | DT_RIGHT;

AddUnitDialogHook &AddHook() {
  static AddUnitDialogHook hook;
  return hook;
}

DeleteUnitsDialogHook &DeleteHook() {
  static DeleteUnitsDialogHook hook;
  return hook;
}

// A library entry for a record; the caller owns the reference.
CComPtr<IUnitName> EntryOf(const ZEL::UnitInfo &unit) {
  return CComPtr<IUnitName>(new ZEL::UnitEntry(unit.unitFlag, unit.prefixIndex, unit.name));
}

}  // namespace

AddUnitDialogHook SetAddUnitDialogHook(AddUnitDialogHook hook) {
  return std::exchange(AddHook(), std::move(hook));
}

DeleteUnitsDialogHook SetDeleteUnitsDialogHook(DeleteUnitsDialogHook hook) {
  return std::exchange(DeleteHook(), std::move(hook));
}

int AddUnitDlg(HWND parent, ZEL::UnitInfo &unit, int flags) {
  // Without a hook the dialog counts as cancelled, so DefineUnit changes nothing.
  return AddHook() ? AddHook()(parent, unit, flags) : IDCANCEL;
}

int DeleteUnitsDlg(HWND parent, IUnitLibrary *library, IUnknown *sink, int flags) {
  return DeleteHook() ? DeleteHook()(parent, library, sink, flags) : IDCANCEL;
}

UnitsControl::UnitsControl(const UnitsControlCallbacks *owner, IUnitLibrary *library,
                           owl::TWindow *parent, IUnknown *sink)
    : MenuCombo(parent, kControlId), messageSink(sink), unitLibrary(library) {
  if (messageSink) messageSink->AddRef();
  if (unitLibrary) unitLibrary->AddRef();
  if (owner) {
    onChange = owner->onChange;
    onCreate = owner->onCreate;
  }
}

UnitsControl::~UnitsControl() {
  if (unitLibrary) unitLibrary->Release();
  if (messageSink) messageSink->Release();
}

void UnitsControl::SetupWindow() {
  MenuCombo::SetupWindow();
  FillList();
}

INT32 UnitsControl::FindInLibrary(const ZEL::UnitInfo &unit) const {
  if (!unitLibrary) return -1;
  INT32 index = -1;
  CComPtr<IUnitName> entry = EntryOf(unit);
  if (FAILED(unitLibrary->FindUnit(entry, &index))) return -1;
  return index;
}

void UnitsControl::FillList() {
  if (!GetHandle()) return;
  ClearList();
  defineItem = deleteItem = -1;
  int units = 0;
  CComPtr<IEnumIUnitName> items;
  if (unitLibrary && SUCCEEDED(unitLibrary->EnumUnits(&items)) && items) {
    IUnitName *batch[kBatch] = {};
    ULONG fetched = 0;
    // Each fetched entry comes with a reference that is released below. A batch short of 16 ends
    // the loop: 20 units arrive as 16 and 4, 32 as 16, 16 and an empty fetch.
    while (SUCCEEDED(items->Next(kBatch, batch, &fetched)) && fetched > 0) {
      for (ULONG i = 0; i < fetched && i < kBatch; ++i) {
        INT32 index = -1;
        if (SUCCEEDED(unitLibrary->FindUnit(batch[i], &index))) {
          ZEL::String name;
          batch[i]->GetText(true, &name.Out());
          const int item = AddString(name.c_str());
          if (item >= 0) {
            // The library index travels with the row, so DrawItem needs no arithmetic over
            // headings.
            SetItemData(item, index);
            ++units;
          }
        }
        batch[i]->Release();
        batch[i] = nullptr;
      }
      if (fetched < kBatch) break;
    }
  }
  if (units > 0) AddSeparator();
  const HMODULE module = GetModule() ? GetModule()->GetHandle() : nullptr;
  defineItem = AddString(ZEL::GetResString(module, kDefineTextId, true).c_str());
  deleteItem = AddString(ZEL::GetResString(module, kDeleteTextId, true).c_str());
  SendMessage(CB_SETDROPPEDWIDTH, kDropWidth);
  SelectUnit(currentUnit);
}

void UnitsControl::SelectUnit(const ZEL::UnitInfo &unit) {
  currentUnit = unit;
  const INT32 index = FindInLibrary(unit);
  if (index < 0) {
    // Added once: the rebuilt list selects it (a library that takes it but cannot find it
    // afterwards leaves the selection as it is). The empty unit names no unit: it is never
    // added, so an empty library lists the two commands alone.
    INT32 added = -1;
    if (unitLibrary && !filling && !unit.name.IsEmpty() &&
        SUCCEEDED(unitLibrary->AddUnit(EntryOf(unit), &added))) {
      // FillList calls SelectUnit again; the flag stops that inner call from adding the unit a
      // second time and recursing without end when the lookup still fails.
      filling = true;
      FillList();
      filling = false;
    }
    return;
  }
  const int count = GetCount();
  int position = index;
  // Turns a library index into a row by stepping over headings, with position growing as they are
  // met: with headings at rows 0 and 3, index 2 becomes 3 and then 4. OnSelectionChange does the
  // reverse, 4 back to 2. Both assume that the units stand in library order with none left out.
  for (int j = 0; j <= position && j < count; ++j)
    if (IsHeading(j)) ++position;
  if (position < count) SetSelIndex(position);
}

bool UnitsControl::OnSelectionChange() {
  const int sel = GetSelIndex();
  if (sel < 0) {
    SelectUnit(currentUnit);
    return true;
  }
  if (sel == defineItem) {
    // The command row must not stay selected, so the box goes back to the current unit before the
    // dialog opens.
    SelectUnit(currentUnit);
    return DefineUnit();
  }
  if (sel == deleteItem) {
    SelectUnit(currentUnit);
    if (DeleteUnitsDlg(GetParentH(), unitLibrary, messageSink, 0) == IDOK) {
      // A deleted unit has to leave currentUnit before the rebuild, because SelectUnit at the end
      // of FillList would otherwise add it to the library again.
      if (FindInLibrary(currentUnit) < 0) currentUnit = ZEL::UnitInfo();
      FillList();
    }
    return true;
  }
  int index = sel;
  for (int h : headings)
    if (h < sel) --index;
  INT32 count = 0;
  CComPtr<IUnitName> unit;
  if (unitLibrary && SUCCEEDED(unitLibrary->GetCount(&count)) && index < count &&
      SUCCEEDED(unitLibrary->GetUnit(index, &unit)) && unit)
    currentUnit.Assign(unit);
  else
    currentUnit = ZEL::UnitInfo();
  return true;
}

bool UnitsControl::DefineUnit() {
  ZEL::UnitInfo unit = DefaultNewUnit();
  if (AddUnitDlg(GetParentH(), unit, 0) != IDOK || unit.name.IsEmpty()) return false;
  INT32 index = -1;
  if (!unitLibrary || FAILED(unitLibrary->AddUnit(EntryOf(unit), &index))) {
    SelectUnit(unit);
  } else {
    // Set before FillList, whose last step selects currentUnit.
    currentUnit = unit;
    FillList();
  }
  // Sent whether or not the library took the unit.
  if (messageSink) SendLibraryMessage(unit);
  return true;
}

void UnitsControl::SendLibraryMessage(const ZEL::UnitInfo &unit) {
  IVEKClassRegistry *registry = VEK::GetClassRegistry();
  CComPtr<IMessageHandler> sink;
  // Gives up quietly when the registry, the sink or its message interface is not to be had.
  // Further down, the unit, id and flags go in before HandleMessage sees the message; one without
  // IModifyMessage is still delivered, just without id and flags.
  if (!registry || !messageSink || FAILED(messageSink->QueryInterface(&sink)) || !sink) return;
  CComPtr<ISetModifyUnitsLibraryMsg> message;
  if (FAILED(registry->CreateInstance(nullptr, VEKIds::Channel_17(),
                                      qv::IidOf<ISetModifyUnitsLibraryMsg>(),
                                      reinterpret_cast<void **>(&message))) ||
      !message)
    return;
  message->SetUnit(unit.name.AsInterface(), unit.prefixIndex, unit.unitFlag);
  CComPtr<IModifyMessage> modify;
  if (SUCCEEDED(message->QueryInterface(&modify)) && modify) {
    modify->SetId(VEKIds::Space87D10240(9));
    modify->AddFlags(kMessageFlags);
  }
  CComPtr<IMessage> asMessage;
  if (SUCCEEDED(message->QueryInterface(&asMessage)) && asMessage) sink->HandleMessage(asMessage);
}

void UnitsControl::SelectionChanged() {
  OnSelectionChange();
  // Called after a cancelled dialog too, because the result above is not used.
  if (onChange) onChange(*this);
}

owl::TResult UnitsControl::WindowProc(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) {
  if (msg == WM_CREATE) {
    const owl::TResult r = MenuCombo::WindowProc(msg, p1, p2);
    if (onCreate) onCreate(*this);
    return r;
  }
  return MenuCombo::WindowProc(msg, p1, p2);
}

void UnitsControl::DrawItem(const DRAWITEMSTRUCT &item) {
  MenuCombo::DrawItem(item);
  const int index = static_cast<int>(item.itemID);
  // Windows passes itemID -1 when there is no item to draw. Headings and the two commands keep the
  // look the base gave them; only unit rows are painted over.
  if (index < 0 || IsHeading(index) || index == defineItem || index == deleteItem) return;
  CComPtr<IUnitName> unit;
  if (!unitLibrary || FAILED(unitLibrary->GetUnit(static_cast<INT32>(GetItemData(index)), &unit)) ||
      !unit)
    return;
  ZEL::UnitInfo info;
  info.Assign(unit);
  const bool selected = (item.itemState & ODS_SELECTED) != 0;
  HDC dc = item.hDC;
  ZEL::GdiObject back(CreateSolidBrush(GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW)));
  FillRect(dc, &item.rcItem, back.As<HBRUSH>());
  const COLORREF oldText =
      SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  const int mode = SetBkMode(dc, TRANSPARENT);
  ZEL::GdiObject font(MakeItemFont(false));
  HGDIOBJ old = SelectObject(dc, font.Get());
  RECT measure{0, 0, 0, 0};
  // DT_CALCRECT only measures, and needs the item font selected first. The width of two spaces and
  // a wide letter, plus 2, fixes the prefix column so that names line up: a width of 20 starts
  // them 22 pixels from the left edge.
  DrawTextW(dc, u"  M", 3, &measure, DT_CALCRECT | DT_SINGLELINE);
  RECT prefix = item.rcItem;
  prefix.right = prefix.left + (measure.right - measure.left) + 2;
  RECT name = item.rcItem;
  name.left = prefix.right;
  if (info.name.IsEmpty()) {
    const HMODULE module = GetModule() ? GetModule()->GetHandle() : nullptr;
    const ZEL::String none = ZEL::GetResString(module, kNoUnitTextId, true);
    DrawTextW(dc, none.c_str(), static_cast<int>(none.length()), &name, kNameFormat);
  } else {
    WCHAR shown[4] = {u' ', u' ', ZEL::SIPrefixIndexChar(info.prefixIndex), 0};
    DrawTextW(dc, shown, shown[2] ? 3 : 2, &prefix, kPrefixFormat);
    DrawTextW(dc, info.name.c_str(), static_cast<int>(info.name.length()), &name, kNameFormat);
  }
  // The device context is lent for this one drawing, so its font, mode and colour must be put
  // back; the old font also has to return before the local font object goes out of scope.
  SelectObject(dc, old);
  SetBkMode(dc, mode);
  SetTextColor(dc, oldText);
  if (selected && (item.itemState & ODS_FOCUS)) DrawFocusRect(dc, &item.rcItem);
}

// clang-format off
DEFINE_RESPONSE_TABLE1(UnitsControl, MenuCombo)
  EV_NOTIFY_AT_CHILD(CBN_SELCHANGE, SelectionChanged),
END_RESPONSE_TABLE;
// clang-format on

}  // namespace ZELControls

/*
 * Runs the dialogs that compose a unit and remove units from a library, and registers them as
 * hooks the units control can call. Composing works on one record passed by reference: control
 * changes refresh the example text and OK button, and only OK writes the record. Removal happens
 * in two phases: list rows carry library indexes as item data, deleting rows merely queues those
 * indexes, and OK turns the queue into units, removes them and sends a message for each success.
 * Queued indexes therefore hold only while the library stays unchanged between filling the list
 * and OK.
 */
#include "analysis/units/unitdialogs.h"

#include <algorithm>
#include <cmath>
#include <locale>
#include <memory>
#include <sstream>

#include "analysis/units/units_res.h"
#include "controls/edits/unitscontrol.h"
#include "controls/ui/helpbutton.h"
#include "controls/ui/shellfonts.h"
#include "framework/vekcore.h"
#include "framework/vekids.h"
#include "platform/controls/stdctrl.h"
#include "platform/gdi/gdi.h"
#include "platform/owl/windows/windowev.h"
#include "platform/win/dialog.h"
#include "platform/win/window.h"
#include "utility/text/numtext.h"
#include "utility/text/resstring.h"

namespace ZELUnits {

namespace {

// Text drawn in a list row whose unit has an empty name.
constexpr UINT kNoUnitText = 8429;

ZEL::String Res(UINT id) {
  ZEL::String text;
  ZEL::LoadResString(text, nullptr, id, true);
  return text;
}

// The letter of a prefix index, empty for none.
ZEL::String PrefixLetter(int prefixIndex) {
  // A null character and a blank both count as no prefix, so callers can append the result
  // unconditionally.
  const WCHAR c = ZEL::SIPrefixIndexChar(prefixIndex);
  ZEL::String text;
  if (c && c != u' ') text += c;
  return text;
}

// The window the dialogs are owned by: the framework's own object for the handle, else an
// alias kept for the dialog's lifetime.
struct Owner {
  // With a null parent, window stays null and the dialog gets no owner. A handle that OWL does not
  // know is wrapped in an alias, which this object owns.
  explicit Owner(HWND parent) {
    if (!parent) return;
    window = owl::TWindow::GetWindowPtr(parent);
    if (!window) {
      alias = std::make_unique<owl::TWindow>(parent);
      window = alias.get();
    }
  }
  std::unique_ptr<owl::TWindow> alias;
  owl::TWindow *window = nullptr;
};

ZEL::String ItemText(HWND list, int index) {
  const LRESULT n = ::SendMessageW(list, LB_GETTEXTLEN, WPARAM(index), 0);
  if (n <= 0) return ZEL::String();
  std::u16string text(size_t(n) + 1, u'\0');
  ::SendMessageW(list, LB_GETTEXT, WPARAM(index), LPARAM(text.data()));
  text.resize(size_t(n));
  return ZEL::String::FromStdWString(text);
}

}  // namespace

// Index 7 gives p = -3 and the value 0.499, which is 499 with exponent -3 in engineering form;
// that exponent leads back to index 7, hence "499 mL/s" for the name "L/s".
ZEL::String ExampleUnitText(int prefixIndex, const ZEL::String &name) {
  const int p = ZEL::SIPrefixExponent(ZEL::SIPrefixIndexChar(prefixIndex));
  ZEL::EngineeringValue value;
  value.Set(499.0 * std::pow(10.0, p), std::u16string());
  std::ostringstream out;
  // The classic locale keeps the digits independent of the global locale; three significant digits
  // hide rounding noise from pow.
  out.imbue(std::locale::classic());
  out.precision(3);
  out << value.mantissa;
  ZEL::String text = ZEL::String::FromUtf8(out.str());
  text += u" ";
  // Each index step is a factor of 1000 and index 8 means no prefix: exponent -3 gives 7, 0 gives
  // 8, 18 gives 14. The clamp keeps the result within the prefix indexes 0 to 14.
  const int index = std::clamp(value.exponent / 3 + 8, 0, 14);
  text += PrefixLetter(index);
  text += name;
  return text;
}

// ---- Define Unit

DEFINE_RESPONSE_TABLE1(AddUnitDlg, ZEL::DialogBase)
  EV_COMMAND(ZELControls::kHelpButtonId, CmHelp),
  EV_COMMAND(IDOK, CmOk),
  EV_CHILD_NOTIFY(AddUnitDlg::kPrefixId, CBN_SELCHANGE, Update),
  EV_CHILD_NOTIFY(AddUnitDlg::kNameId, EN_CHANGE, Update),
END_RESPONSE_TABLE;

AddUnitDlg::AddUnitDlg(owl::TWindow *parent, ZEL::UnitInfo &unit, int)
    : ZEL::DialogBase(parent, owl::TResId(u"NewUnitDlg")), unit(unit) {
  Window = this;
  error = new ZELControls::ErrorProvider(this, kErrorId);
  helpButton = ZELControls::MakeHelpButton(this);
}

AddUnitDlg::~AddUnitDlg() = default;

void AddUnitDlg::SetupWindow() {
  ZEL::DialogBase::SetupWindow();
  ZELControls::PositionWindow(*this, WindowLocation::Mode, &(this->WindowLocation::Point),
                              WindowLocation::Flags);
  HWND prefix = GetDlgItem(kPrefixId);
  ::SendMessageW(prefix, CB_RESETCONTENT, 0, 0);
  for (int i = 0; i < kListedPrefixCount; ++i)
    ::SendMessageW(prefix, CB_ADDSTRING, 0,
                   LPARAM(PrefixLetter(kFirstListedPrefix + i).c_str()));
  // Indexes 2 to 14 map to items 0 to 12, so index 7 selects item 5. An index outside that range,
  // such as 0, falls back to the empty item, and OK would then store index 8.
  const int item = unit.prefixIndex < kFirstListedPrefix ||
                           unit.prefixIndex >= kFirstListedPrefix + kListedPrefixCount
                       ? kEmptyPrefixItem
                       : unit.prefixIndex - kFirstListedPrefix;
  ::SendMessageW(prefix, CB_SETCURSEL, WPARAM(item), 0);
  ::SendDlgItemMessageW(GetHandle(), kNameId, EM_LIMITTEXT, kNameLimit - 1, 0);
  ::SetDlgItemTextW(GetHandle(), kNameId, unit.name.c_str());
  ZELControls::SetupHelpButton(*helpButton);
  // CB_SETCURSEL sends no CBN_SELCHANGE, so the example, error mark and OK button are brought into
  // step explicitly.
  Update();
}

ZEL::UnitInfo AddUnitDlg::ReadControls() const {
  const LRESULT item = ::SendDlgItemMessageW(GetHandle(), kPrefixId, CB_GETCURSEL, 0, 0);
  HWND edit = ::GetDlgItem(GetHandle(), kNameId);
  const int n = ::GetWindowTextLengthW(edit);
  // One extra character leaves room for the terminator GetWindowTextW writes; the resize below
  // cuts it off again.
  std::u16string name(size_t(n) + 1, u'\0');
  ::GetWindowTextW(edit, name.data(), n + 1);
  name.resize(size_t(n));
  // CB_GETCURSEL returns -1 when nothing is selected, which is read as no prefix (8); otherwise
  // item 5 becomes index 7.
  const int prefix = item < 0 ? 8 : int(item) + kFirstListedPrefix;
  return ZEL::UnitInfo(0, prefix, ZEL::String::FromStdWString(name));
}

void AddUnitDlg::Update() {
  // Reading the controls needs a window, so a call before creation or after destruction does
  // nothing.
  if (!GetHandle()) return;
  const ZEL::UnitInfo now = ReadControls();
  const bool named = !now.name.IsEmpty();
  if (named) {
    error->SetError(ZEL::String(), ZEL::String(), false);
    ZEL::String text = Res(IDS_UNIT_EXAMPLE);
    text += ExampleUnitText(now.prefixIndex, now.name);
    ::SetDlgItemTextW(GetHandle(), kExampleId, text.c_str());
  } else {
    error->SetError(Res(IDS_UNIT_INVALID_TITLE), Res(IDS_UNIT_NEEDS_NAME), true);
    ::SetDlgItemTextW(GetHandle(), kExampleId, u"");
  }
  ::EnableWindow(GetDlgItem(IDOK), named);
}

void AddUnitDlg::CmOk() {
  const ZEL::UnitInfo now = ReadControls();
  if (now.name.IsEmpty()) return;  // OK is disabled then; Enter must not confirm either
  // The caller's record is written only here, so closing any other way leaves it untouched. It is
  // held by reference and must outlive the dialog.
  unit = now;
  CloseWindow(IDOK);
}

void AddUnitDlg::CmHelp() { ZELControls::ShowDialogHelp(u"defineunits1"); }

// ---- The unit list

UnitList::UnitList(owl::TWindow *parent, IUnitLibrary *library)
    : owl::TListBox(parent, kId), library(library) {}

// Both fonts are still null if no row was ever measured or drawn.
UnitList::~UnitList() {
  if (regular) ::DeleteObject(regular);
  if (italic) ::DeleteObject(italic);
}

// Creates both fonts on first use, as measuring and drawing each call it. The italic font is the
// regular one with only the italic flag changed, so the two match in face and size.
void UnitList::MakeFonts() {
  if (regular) return;
  regular = ZEL::CreateShellDlgFontForDC(nullptr, 0, 0);
  LOGFONTW lf{};
  ::GetObjectW(regular, sizeof lf, &lf);
  lf.lfItalic = TRUE;
  italic = ::CreateFontIndirectW(&lf);
}

// MakeFonts must have run first, because the italic font is selected here. The sample mirrors the
// two blanks plus letter that DrawItem puts in this column.
int UnitList::PrefixColumnWidth(HDC dc) const {
  HGDIOBJ old = ::SelectObject(dc, italic);
  SIZE size{};
  ::GetTextExtentPoint32W(dc, u"  M", 3, &size);
  ::SelectObject(dc, old);
  return size.cx;
}

void UnitList::MeasureItem(MEASUREITEMSTRUCT &item) {
  MakeFonts();
  HDC dc = ::GetDC(nullptr);
  HGDIOBJ old = ::SelectObject(dc, regular);
  TEXTMETRICW tm{};
  ::GetTextMetricsW(dc, &tm);
  ::SelectObject(dc, old);
  ::ReleaseDC(nullptr, dc);
  // The 2 extra pixels keep rows apart: a text height of 13 with no external leading gives a row
  // of 15.
  item.itemHeight = UINT(tm.tmHeight + tm.tmExternalLeading + 2);
}

void UnitList::DrawItem(const DRAWITEMSTRUCT &item) {
  // Windows passes item -1 when the list is empty and only focus is to be shown; there is no unit
  // to look up then.
  if (int(item.itemID) < 0) return;
  CComPtr<IUnitName> unit;
  // The unit is looked up in the library at every paint, so removing units while the list is
  // showing would make the remaining rows display the wrong ones.
  if (!library || FAILED(library->GetUnit(INT32(item.itemData), &unit.p)) || !unit) return;
  ZEL::UnitInfo info;
  info.Assign(unit);
  MakeFonts();
  HDC dc = item.hDC;
  const bool selected = (item.itemState & ODS_SELECTED) != 0;
  const COLORREF back = ::GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW);
  const COLORREF fore = ::GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
  RECT row = item.rcItem;
  HBRUSH brush = ::CreateSolidBrush(back);
  ::FillRect(dc, &row, brush);
  ::DeleteObject(brush);
  const int oldMode = ::SetBkMode(dc, TRANSPARENT);
  const COLORREF oldColour = ::SetTextColor(dc, fore);
  HGDIOBJ oldFont = ::SelectObject(dc, regular);
  const int column = PrefixColumnWidth(dc);
  RECT name = row;
  // A 2 pixel gap separates the columns: with a column 20 wide and the row starting at 0, names
  // start at 22.
  name.left = row.left + column + 2;
  if (info.name.IsEmpty()) {
    const ZEL::String none = Res(kNoUnitText);
    ::DrawTextW(dc, none.c_str(), -1, &name, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
  } else {
    ZEL::String prefix = u"  ";
    prefix += PrefixLetter(info.prefixIndex);
    RECT left = row;
    left.right = row.left + column;
    ::SelectObject(dc, italic);
    ::DrawTextW(dc, prefix.c_str(), -1, &left, DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
    ::SelectObject(dc, regular);
    ::DrawTextW(dc, info.name.c_str(), -1, &name, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
  }
  ::SelectObject(dc, oldFont);
  ::SetTextColor(dc, oldColour);
  ::SetBkMode(dc, oldMode);
  // DrawFocusRect inverts pixels, so it must follow the fill and text; since every call repaints
  // the whole row, an old rectangle is never inverted twice.
  if (selected && (item.itemState & ODS_FOCUS)) ::DrawFocusRect(dc, &row);
}

// ---- Delete Unit

DEFINE_RESPONSE_TABLE1(DeleteUnitsDlg, ZEL::DialogBase)
  EV_COMMAND(IDOK, CmOk),
  EV_COMMAND(DeleteUnitsDlg::kDeleteId, CmDelete),
END_RESPONSE_TABLE;

DeleteUnitsDlg::DeleteUnitsDlg(owl::TWindow *parent, IUnitLibrary *library, IUnknown *handler,
                               int)
    : ZEL::DialogBase(parent, owl::TResId(u"DelUnitDlg")), library(library), handler(handler) {
  Window = this;
  pending.reserve(8);
  // The list is a child window of this dialog, and OWL parents delete their children, so the
  // destructor has nothing to free.
  list = new UnitList(this, library);
}

DeleteUnitsDlg::~DeleteUnitsDlg() = default;

void DeleteUnitsDlg::SetupWindow() {
  ZEL::DialogBase::SetupWindow();
  ZELControls::PositionWindow(*this, WindowLocation::Mode, &(this->WindowLocation::Point),
                              WindowLocation::Flags);
  list->ClearList();
  CComPtr<IEnumIUnitName> units;
  if (!library || FAILED(library->EnumUnits(&units.p)) || !units) return;
  for (;;) {
    CComPtr<IUnitName> unit;
    ULONG got = 0;
    if (units->Next(1, &unit.p, &got) != S_OK || !unit) break;
    // Units with an empty name get no row and so cannot be chosen for deletion.
    if (ZEL::IsUnitNameEmpty(unit)) continue;
    INT32 index = -1;
    if (FAILED(library->FindUnit(unit, &index)) || index < 0) continue;
    ZEL::String text;
    unit->GetText(true, &text.Out());
    const int row = list->AddString(text.c_str());
    // The index is attached to the row AddString reports, as a sorted list may insert it anywhere.
    // Later steps identify the unit by this data and not by its row number.
    if (row >= 0) list->SetItemData(row, LPARAM(index));
  }
}

// Only the rows and the queue change here; the library is left alone until OK, so Cancel simply
// drops the queue.
void DeleteUnitsDlg::CmDelete() {
  std::vector<int> rows = list->GetSelIndexes();
  std::sort(rows.begin(), rows.end());
  // Goes from the bottom up because deleting a row shifts those below it: for rows 1 and 3,
  // deleting 1 first would make the next deletion hit the former row 4.
  for (auto r = rows.rbegin(); r != rows.rend(); ++r) {
    pending.push_back(INT32(list->GetItemData(*r)));
    list->DeleteString(*r);
  }
}

void DeleteUnitsDlg::CmOk() {
  std::sort(pending.begin(), pending.end());
  // std::unique drops only neighbouring duplicates, hence the sort before it. No index may be
  // resolved twice, or its unit would be removed twice.
  pending.erase(std::unique(pending.begin(), pending.end()), pending.end());
  // Resolved to units before anything goes: each removal moves the later units down.
  std::vector<CComPtr<IUnitName>> doomed;
  for (INT32 index : pending) {
    CComPtr<IUnitName> unit;
    if (library && SUCCEEDED(library->GetUnit(index, &unit.p)) && unit) doomed.push_back(unit);
  }
  for (IUnitName *unit : doomed) {
    ZEL::UnitInfo info;
    // Name, prefix and flag are read before the removal, so the announcement does not depend on
    // the library still holding the unit.
    info.Assign(unit);
    // A failed removal is not announced and does not stop the remaining ones.
    if (FAILED(library->RemoveUnit(unit))) continue;
    if (handler) Announce(info);
  }
  CloseWindow(IDOK);
}

// Runs after the removal and reports no errors: if the handler takes no messages or the message
// cannot be created, the unit stays removed and nobody is told.
void DeleteUnitsDlg::Announce(const ZEL::UnitInfo &unit) {
  IVEKClassRegistry *registry = VEK::GetClassRegistry();
  CComPtr<IMessageHandler> sink;
  if (!registry ||
      FAILED(handler->QueryInterface(IID_IMessageHandler, reinterpret_cast<void **>(&sink.p))) ||
      !sink)
    return;
  CComPtr<ISetModifyUnitsLibraryMsg> message;
  if (FAILED(registry->CreateInstance(nullptr, VEKIds::Channel_17(),
                                      qv::IidOf<ISetModifyUnitsLibraryMsg>(),
                                      reinterpret_cast<void **>(&message.p))) ||
      !message)
    return;
  message->SetUnit(unit.name.AsInterface(), unit.prefixIndex, unit.unitFlag);
  CComPtr<IModifyMessage> modify;
  if (SUCCEEDED(message->QueryInterface(IID_IModifyMessage, reinterpret_cast<void **>(&modify.p))) &&
      modify) {
    // Id and flags go in before delivery, through a second interface of the same message object.
    // If that interface is unavailable, the message is still sent without them.
    modify->SetId(VEKIds::Space87D10240(10));
    modify->AddFlags(ZELControls::UnitsControl::kMessageFlags);
  }
  CComPtr<IMessage> asMessage;
  if (SUCCEEDED(message->QueryInterface(IID_IMessage, reinterpret_cast<void **>(&asMessage.p))) &&
      asMessage)
    sink->HandleMessage(asMessage);
}

// ---- For the units control

int RunAddUnitDialog(HWND parent, ZEL::UnitInfo &unit, int flags) {
  // Declared before the dialog so that it is destroyed after it; a possible alias window must last
  // as long as the dialog it owns.
  Owner owner(parent);
  AddUnitDlg dialog(owner.window, unit, flags);
  return dialog.Execute();
}

// With a null library the dialog still opens, but its list stays empty and OK removes nothing.
int RunDeleteUnitsDialog(HWND parent, IUnitLibrary *library, IUnknown *handler, int flags) {
  Owner owner(parent);
  DeleteUnitsDlg dialog(owner.window, library, handler, flags);
  return dialog.Execute();
}

void InstallUnitDialogs() {
  ZELControls::SetAddUnitDialogHook(&RunAddUnitDialog);
  ZELControls::SetDeleteUnitsDialogHook(&RunDeleteUnitsDialog);
}

}  // namespace ZELUnits

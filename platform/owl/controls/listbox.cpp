/*
 * Moves lists and selections between data objects and Win32 list and combo boxes. The data classes
 * hold strings, item data and selection themselves and need no window; the control classes keep no
 * copy of the list and ask the control by message. Transfer joins the two: tdSetData empties the
 * control and rebuilds it from the data object, while tdGetData reads back only the selection, so
 * the data object must still hold the strings it was set with. The combo box derives from the list
 * box but has its own set of messages for list work.
 */
#include "platform/owl/controls/listbox.h"

#include <algorithm>

#include "platform/owl/controls/ctlconst.h"

namespace owl {

// ---- TListBoxData ----

void TListBoxData::AddString(const tstring &str, bool isSelected) {
  AddStringItem(str, 0, isSelected);
}

// Both vectors grow together, so entry i of ItemDatas belongs to string i.
void TListBoxData::AddStringItem(const tstring &str, LPARAM itemData, bool isSelected) {
  Strings.push_back(str);
  ItemDatas.push_back(itemData);
  if (isSelected) Select(static_cast<int>(Strings.size()) - 1);
}

// An index outside the list is ignored, so the -1 that FindString gives for a missing string
// selects nothing.
void TListBoxData::Select(int index) {
  if (index < 0 || index >= static_cast<int>(Strings.size())) return;
  // Selecting an entry twice adds no duplicate, and the order of selection is kept.
  if (std::find(SelIndices.begin(), SelIndices.end(), index) == SelIndices.end())
    SelIndices.push_back(index);
}

void TListBoxData::SelectString(const tstring &str) { Select(FindString(str)); }

tstring TListBoxData::GetSelString(int index) const {
  // index counts selections, not strings: with SelIndices {4, 1}, index 0 gives Strings[4] and
  // index 1 gives Strings[1].
  if (index < 0 || index >= static_cast<int>(SelIndices.size())) return tstring();
  int i = SelIndices[static_cast<size_t>(index)];
  // Checked again because GetStrings lets callers shorten the list after a selection.
  return i >= 0 && i < static_cast<int>(Strings.size()) ? Strings[static_cast<size_t>(i)]
                                                        : tstring();
}

// Finds the first equal string, case included, unlike the prefix search of the control.
int TListBoxData::FindString(const tstring &str) const {
  for (size_t i = 0; i < Strings.size(); ++i)
    if (Strings[i] == str) return static_cast<int>(i);
  return -1;
}

// ---- TListBox ----

TListBox::TListBox(TWindow *parent, int id, int x, int y, int w, int h, TModule *module)
    : TControl(parent, id, nullptr, x, y, w, h, module) {
  // LbsNotify makes the control report selection changes to its parent.
  Attr.Style |= ctl::LbsNotify | WS_VSCROLL | WS_BORDER;
  EnableTransfer();
}

TListBox::TListBox(TWindow *parent, int resourceId, TModule *module)
    : TControl(parent, resourceId, module) {
  EnableTransfer();
}

TListBox::TListBox(HWND hwnd, TModule *module) : TControl(hwnd, module) {}

int TListBox::AddString(LPCWSTR str) {
  return static_cast<int>(SendMessage(ctl::LbAddString, 0, reinterpret_cast<LPARAM>(str)));
}

// Index -1 appends. Unlike AddString, this does not sort, even in a sorted box.
int TListBox::InsertString(LPCWSTR str, int index) {
  return static_cast<int>(
      SendMessage(ctl::LbInsertString, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(str)));
}

int TListBox::DeleteString(int index) {
  return static_cast<int>(SendMessage(ctl::LbDeleteString, static_cast<WPARAM>(index)));
}

void TListBox::ClearList() { SendMessage(ctl::LbResetContent); }

int TListBox::GetCount() const { return static_cast<int>(SendMessage(ctl::LbGetCount)); }

// Matches a string that begins with str, ignoring case. The search starts after indexStart and
// wraps round, so -1 covers the list from the top.
int TListBox::FindString(LPCWSTR str, int indexStart) const {
  return static_cast<int>(SendMessage(ctl::LbFindString, static_cast<WPARAM>(indexStart),
                                      reinterpret_cast<LPARAM>(str)));
}

int TListBox::FindExactString(LPCWSTR str, int indexStart) const {
  return static_cast<int>(SendMessage(ctl::LbFindStringExact, static_cast<WPARAM>(indexStart),
                                      reinterpret_cast<LPARAM>(str)));
}

int TListBox::GetStringLen(int index) const {
  return static_cast<int>(SendMessage(ctl::LbGetTextLen, static_cast<WPARAM>(index)));
}

tstring TListBox::GetString(int index) const {
  int n = GetStringLen(index);
  // Covers both an empty string and the negative reply for a bad index.
  if (n <= 0) return tstring();
  // The length leaves out the NUL that LbGetText writes, hence one more: 5 characters need room
  // for 6.
  tstring s(static_cast<size_t>(n) + 1, u'\0');
  TResult got =
      SendMessage(ctl::LbGetText, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(s.data()));
  // Cuts off the NUL and turns an error reply into an empty string.
  s.resize(static_cast<size_t>(std::clamp<TResult>(got, 0, n)));
  return s;
}

LPARAM TListBox::GetItemData(int index) const {
  return SendMessage(ctl::LbGetItemData, static_cast<WPARAM>(index));
}

int TListBox::SetItemData(int index, LPARAM data) {
  return static_cast<int>(SendMessage(ctl::LbSetItemData, static_cast<WPARAM>(index), data));
}

int TListBox::GetTopIndex() const { return static_cast<int>(SendMessage(ctl::LbGetTopIndex)); }

int TListBox::SetTopIndex(int index) {
  return static_cast<int>(SendMessage(ctl::LbSetTopIndex, static_cast<WPARAM>(index)));
}

bool TListBox::IsMultipleSel() const {
  return (GetStyle() & (ctl::LbsMultipleSel | ctl::LbsExtendedSel)) != 0;
}

int TListBox::GetSelIndex() const {
  // In a multiple-selection box LbGetCurSel reports the item with the focus, selected or not, so
  // the first selected item is taken instead.
  if (IsMultipleSel()) {
    std::vector<int> s = GetSelIndexes();
    return s.empty() ? -1 : s.front();
  }
  return static_cast<int>(SendMessage(ctl::LbGetCurSel));
}

// A multiple-selection box adds index to what is already selected; a single-selection box replaces
// its selection, and -1 clears it.
int TListBox::SetSelIndex(int index) {
  if (IsMultipleSel()) return SetSel(index, true);
  return static_cast<int>(SendMessage(ctl::LbSetCurSel, static_cast<WPARAM>(index)));
}

tstring TListBox::GetSelString() const {
  int i = GetSelIndex();
  return i >= 0 ? GetString(i) : tstring();
}

int TListBox::SetSelString(LPCWSTR str, int indexStart) {
  return SetSelIndex(FindString(str, indexStart));
}

int TListBox::GetSelCount() const {
  // LbGetSelCount is an error for a single-selection box, so the count is derived from
  // GetSelIndex.
  if (!IsMultipleSel()) return GetSelIndex() >= 0 ? 1 : 0;
  return static_cast<int>(SendMessage(ctl::LbGetSelCount));
}

// Serves both kinds of box, so Transfer needs one loop; a single-selection box gives at most one
// entry.
std::vector<int> TListBox::GetSelIndexes() const {
  std::vector<int> out;
  if (!IsMultipleSel()) {
    int i = static_cast<int>(SendMessage(ctl::LbGetCurSel));
    if (i >= 0) out.push_back(i);
    return out;
  }
  int n = static_cast<int>(SendMessage(ctl::LbGetSelCount));
  if (n <= 0) return out;
  // The control writes up to n ints into the vector, so it must have its full size before the
  // call.
  out.resize(static_cast<size_t>(n));
  TResult got =
      SendMessage(ctl::LbGetSelItems, static_cast<WPARAM>(n), reinterpret_cast<LPARAM>(out.data()));
  out.resize(static_cast<size_t>(std::clamp<TResult>(got, 0, n)));
  return out;
}

// The flag goes in the first message parameter and the index in the second. Index -1 applies to
// the whole list.
int TListBox::SetSel(int index, bool select) {
  return static_cast<int>(SendMessage(ctl::LbSetSel, select, index));
}

// An error reply is negative, so only a positive one means selected.
bool TListBox::GetSel(int index) const {
  return SendMessage(ctl::LbGetSel, static_cast<WPARAM>(index)) > 0;
}

uint TListBox::Transfer(void *buffer, TTransferDirection direction) {
  if (buffer && direction == tdSetData) {
    auto &data = *static_cast<TListBoxData *>(buffer);
    ClearList();
    auto &strings = data.GetStrings();
    auto &datas = data.GetItemDatas();
    for (size_t i = 0; i < strings.size(); ++i) {
      // A sorted box may place the string elsewhere than at i, so the item data goes to the
      // position returned.
      int at = AddString(strings[i].c_str());
      if (at >= 0 && i < datas.size()) SetItemData(at, datas[i]);
    }
    if (IsMultipleSel()) {
      SetSel(-1, false);
      for (int i : data.GetSelIndices()) SetSel(i, true);
    } else {
      const auto &sel = data.GetSelIndices();
      // Only one entry can be selected here, so the first selected index is used; -1 leaves none.
      SendMessage(ctl::LbSetCurSel, static_cast<WPARAM>(sel.empty() ? -1 : sel.front()));
    }
  } else if (buffer && direction == tdGetData) {
    auto &data = *static_cast<TListBoxData *>(buffer);
    // The strings are not read back, and Select drops an index for which the data has no string.
    data.ResetSelections();
    for (int i : GetSelIndexes()) data.Select(i);
  }
  return sizeof(TListBoxData);
}

// ---- TComboBoxData ----

void TComboBoxData::AddString(const tstring &str, bool isSelected) {
  AddStringItem(str, 0, isSelected);
}

void TComboBoxData::AddStringItem(const tstring &str, LPARAM itemData, bool isSelected) {
  Strings.push_back(str);
  ItemDatas.push_back(itemData);
  if (isSelected) Select(static_cast<int>(Strings.size()) - 1);
}

void TComboBoxData::Clear() {
  Strings.clear();
  ItemDatas.clear();
  ResetSelections();
}

// Keeps SelIndex and Selection in step; an index outside the list changes neither.
void TComboBoxData::Select(int index) {
  if (index < 0 || index >= static_cast<int>(Strings.size())) return;
  SelIndex = index;
  Selection = Strings[static_cast<size_t>(index)];
}

void TComboBoxData::SelectString(const tstring &str) {
  for (size_t i = 0; i < Strings.size(); ++i)
    if (Strings[i] == str) {
      Select(static_cast<int>(i));
      return;
    }
  // Text that is not in the list is kept with index -1, as when the user types something new into
  // the edit part.
  SelIndex = -1;
  Selection = str;
}

// ---- TComboBox ----

TComboBox::TComboBox(TWindow *parent, int id, int x, int y, int w, int h, DWORD style,
                     uint textLimit, TModule *module)
    : TListBox(parent, id, x, y, w, h, module), TextLimit(textLimit) {
  // Assigned, not added to, because the list box constructor has set list box styles whose bits
  // mean other things to a combo box.
  Attr.Style = WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP | WS_VSCROLL | style;
}

TComboBox::TComboBox(TWindow *parent, int resourceId, uint textLimit, TModule *module)
    : TListBox(parent, resourceId, module), TextLimit(textLimit) {}

TComboBox::TComboBox(HWND hwnd, TModule *module) : TListBox(hwnd, module) {}

void TComboBox::SetupWindow() {
  TListBox::SetupWindow();
  if (TextLimit) SendMessage(ctl::CbLimitText, TextLimit - 1);
}

void TComboBox::SetTextLimit(uint limit) {
  TextLimit = limit;
  // The NUL is not counted by the control: 21 lets 20 characters in. Sending 0 asks for the
  // largest limit.
  if (Handle) SendMessage(ctl::CbLimitText, limit ? limit - 1 : 0);
}

int TComboBox::AddString(LPCWSTR str) {
  return static_cast<int>(SendMessage(ctl::CbAddString, 0, reinterpret_cast<LPARAM>(str)));
}

int TComboBox::InsertString(LPCWSTR str, int index) {
  return static_cast<int>(
      SendMessage(ctl::CbInsertString, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(str)));
}

int TComboBox::DeleteString(int index) {
  return static_cast<int>(SendMessage(ctl::CbDeleteString, static_cast<WPARAM>(index)));
}

void TComboBox::ClearList() { SendMessage(ctl::CbResetContent); }

int TComboBox::GetCount() const { return static_cast<int>(SendMessage(ctl::CbGetCount)); }

int TComboBox::FindString(LPCWSTR str, int indexStart) const {
  return static_cast<int>(SendMessage(ctl::CbFindString, static_cast<WPARAM>(indexStart),
                                      reinterpret_cast<LPARAM>(str)));
}

tstring TComboBox::GetString(int index) const {
  int n = static_cast<int>(SendMessage(ctl::CbGetLbTextLen, static_cast<WPARAM>(index)));
  if (n <= 0) return tstring();
  tstring s(static_cast<size_t>(n) + 1, u'\0');
  TResult got =
      SendMessage(ctl::CbGetLbText, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(s.data()));
  s.resize(static_cast<size_t>(std::clamp<TResult>(got, 0, n)));
  return s;
}

LPARAM TComboBox::GetItemData(int index) const {
  return SendMessage(ctl::CbGetItemData, static_cast<WPARAM>(index));
}

int TComboBox::SetItemData(int index, LPARAM data) {
  return static_cast<int>(SendMessage(ctl::CbSetItemData, static_cast<WPARAM>(index), data));
}

int TComboBox::GetSelIndex() const { return static_cast<int>(SendMessage(ctl::CbGetCurSel)); }

int TComboBox::SetSelIndex(int index) {
  return static_cast<int>(SendMessage(ctl::CbSetCurSel, static_cast<WPARAM>(index)));
}

// The control finds and selects in one message, matching by prefix as FindString does; without a
// match the selection stays as it was.
int TComboBox::SetSelString(LPCWSTR str, int indexStart) {
  return static_cast<int>(SendMessage(ctl::CbSelectString, static_cast<WPARAM>(indexStart),
                                      reinterpret_cast<LPARAM>(str)));
}

void TComboBox::SetText(LPCWSTR text) {
  // Looks for the whole string, so "Car" does not select "Cargo"; a null text skips the search.
  int i = text ? static_cast<int>(SendMessage(ctl::CbFindStringExact, static_cast<WPARAM>(-1),
                                              reinterpret_cast<LPARAM>(text)))
               : -1;
  if (i >= 0) {
    SetSelIndex(i);
  } else {
    // Clearing the selection also empties the edit part, so it must come before the text is set.
    SetSelIndex(-1);
    SetCaption(text);
  }
}

void TComboBox::ShowList(bool show) { SendMessage(ctl::CbShowDropDown, show); }

uint TComboBox::Transfer(void *buffer, TTransferDirection direction) {
  if (buffer && direction == tdSetData) {
    auto &data = *static_cast<TComboBoxData *>(buffer);
    ClearList();
    auto &strings = data.GetStrings();
    auto &datas = data.GetItemDatas();
    for (size_t i = 0; i < strings.size(); ++i) {
      int at = AddString(strings[i].c_str());
      if (at >= 0 && i < datas.size()) SetItemData(at, datas[i]);
    }
    // An index of 0 or more wins; the Selection text is used only without one.
    if (data.GetSelIndex() >= 0)
      SetSelIndex(data.GetSelIndex());
    else
      SetText(data.GetSelection().c_str());
  } else if (buffer && direction == tdGetData) {
    auto &data = *static_cast<TComboBoxData *>(buffer);
    int i = GetSelIndex();
    tstring text = GetText();
    data.ResetSelections();
    // The index counts only if the data has the shown text at that place; otherwise the text
    // decides. With data {b, a} in a sorted box, picking a gives index 0, but Strings[0] is b, so
    // SelectString finds a at index 1.
    if (i >= 0 && i < static_cast<int>(data.GetStrings().size()) &&
        data.GetStrings()[static_cast<size_t>(i)] == text)
      data.Select(i);
    else
      data.SelectString(text);
  }
  return sizeof(TComboBoxData);
}

}  // namespace owl

// List and combo boxes with their transfer data.
#pragma once

#include <vector>

#include "platform/owl/controls/control.h"

namespace owl {

// What a list box transfers: its strings, their item data, and the selection.
class TListBoxData {
 public:
  // Callers can change the list through this without the item data or the selection following, so
  // GetSelString checks its indices again.
  std::vector<tstring> &GetStrings() { return Strings; }
  const std::vector<tstring> &GetStrings() const { return Strings; }
  std::vector<LPARAM> &GetItemDatas() { return ItemDatas; }
  // Positions in GetStrings, in the order they were selected.
  std::vector<int> &GetSelIndices() { return SelIndices; }
  const std::vector<int> &GetSelIndices() const { return SelIndices; }
  void AddString(const tstring &str, bool isSelected = false);
  void AddStringItem(const tstring &str, LPARAM itemData, bool isSelected = false);
  // The selection goes too, since its indices would point into an empty list.
  void Clear() {
    Strings.clear();
    ItemDatas.clear();
    ResetSelections();
  }
  // Adds to the selection; call ResetSelections first to replace it.
  void Select(int index);
  void SelectString(const tstring &str);
  void ResetSelections() { SelIndices.clear(); }
  int GetSelCount() const { return static_cast<int>(SelIndices.size()); }
  // The first selected string (empty when nothing is selected).
  tstring GetSelString(int index = 0) const;
  // Gives -1 when no string is equal.
  int FindString(const tstring &str) const;

 private:
  std::vector<tstring> Strings;
  // Parallel to Strings. If it is shorter, Transfer sets no item data for the strings beyond its
  // end.
  std::vector<LPARAM> ItemDatas;
  std::vector<int> SelIndices;
};

// A list box with single or multiple selection, told apart by the window style at each call. The
// int results are the control's replies, negative on an error.
class TListBox : public TControl {
 public:
  TListBox(TWindow *parent, int id, int x, int y, int w, int h, TModule *module = nullptr);
  TListBox(TWindow *parent, int resourceId, TModule *module = nullptr);
  explicit TListBox(HWND hwnd, TModule *module = nullptr);

  int AddString(LPCWSTR str);
  int InsertString(LPCWSTR str, int index);
  int DeleteString(int index);
  void ClearList();
  int GetCount() const;
  int FindString(LPCWSTR str, int indexStart = -1) const;
  int FindExactString(LPCWSTR str, int indexStart = -1) const;
  tstring GetString(int index) const;
  int GetStringLen(int index) const;
  LPARAM GetItemData(int index) const;
  int SetItemData(int index, LPARAM data);
  int GetTopIndex() const;
  int SetTopIndex(int index);
  // Single selection.
  int GetSelIndex() const;
  int SetSelIndex(int index);
  tstring GetSelString() const;
  int SetSelString(LPCWSTR str, int indexStart = -1);
  // Multiple selection.
  bool IsMultipleSel() const;
  int GetSelCount() const;
  std::vector<int> GetSelIndexes() const;
  int SetSel(int index, bool select);
  bool GetSel(int index) const;

  uint Transfer(void *buffer, TTransferDirection direction) override;
  // The buffer is a TListBoxData object, so it needs that type's alignment and must be constructed
  // before Transfer uses it.
  uint TransferAlignment() const override { return alignof(TListBoxData); }

 protected:
  LPCWSTR GetClassName() override { return u"ListBox"; }
};

// What a combo box transfers: its list as TListBoxData does, the selection index, and
// the text of the edit part.
class TComboBoxData {
 public:
  std::vector<tstring> &GetStrings() { return Strings; }
  const std::vector<tstring> &GetStrings() const { return Strings; }
  std::vector<LPARAM> &GetItemDatas() { return ItemDatas; }
  void AddString(const tstring &str, bool isSelected = false);
  void AddStringItem(const tstring &str, LPARAM itemData, bool isSelected = false);
  void Clear();
  // Replaces the earlier selection, as a combo box has only one.
  void Select(int index);
  void SelectString(const tstring &str);
  int GetSelIndex() const { return SelIndex; }
  const tstring &GetSelection() const { return Selection; }
  // Sets the text alone and leaves SelIndex. Transfer prefers an index of 0 or more to the text,
  // so free text needs ResetSelections first.
  void SetSelection(const tstring &s) { Selection = s; }
  void ResetSelections() {
    SelIndex = -1;
    Selection.clear();
  }

 private:
  std::vector<tstring> Strings;
  std::vector<LPARAM> ItemDatas;
  tstring Selection;
  // With -1, Selection may still hold text that is not in the list.
  int SelIndex = -1;
};

// The list methods here hide those of the same name in TListBox, which are not declared virtual.
// Call them through a TComboBox, since a TListBox pointer would send list box messages.
class TComboBox : public TListBox {
 public:
  // style is added to the common window styles and picks the kind of combo box. textLimit counts
  // the NUL, and 0 leaves the control's own limit.
  TComboBox(TWindow *parent, int id, int x, int y, int w, int h, DWORD style, uint textLimit,
            TModule *module = nullptr);
  TComboBox(TWindow *parent, int resourceId, uint textLimit = 0, TModule *module = nullptr);
  explicit TComboBox(HWND hwnd, TModule *module = nullptr);

  int AddString(LPCWSTR str);
  int InsertString(LPCWSTR str, int index);
  int DeleteString(int index);
  void ClearList();
  int GetCount() const;
  int FindString(LPCWSTR str, int indexStart = -1) const;
  tstring GetString(int index) const;
  LPARAM GetItemData(int index) const;
  int SetItemData(int index, LPARAM data);
  int GetSelIndex() const;
  int SetSelIndex(int index);
  int SetSelString(LPCWSTR str, int indexStart = -1);
  // The text shown, which need not be an entry of the list.
  tstring GetText() const { return GetWindowText(); }
  void SetText(LPCWSTR text);
  void ShowList(bool show = true);
  uint GetTextLimit() const { return TextLimit; }
  void SetTextLimit(uint limit);

  uint Transfer(void *buffer, TTransferDirection direction) override;
  uint TransferAlignment() const override { return alignof(TComboBoxData); }

 protected:
  LPCWSTR GetClassName() override { return u"ComboBox"; }
  void SetupWindow() override;
  // Kept so that SetupWindow can send it once the window exists.
  uint TextLimit = 0;
};

}  // namespace owl

// Combo boxes whose drop-down list looks and behaves like a menu: items are indented, and
// headings (an empty one is a separator line) cannot be selected; keys and clicks skip them.
// The check-box combo ticks items in a list that stays open and shows the ticked items'
// texts joined by the user's list separator. GUI thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/owl/controls/listbox.h"
#include "platform/owl/windows/window.h"
#include "utility/text/zelstring.h"

namespace ZELControls {

class MenuCombo : public owl::TComboBox {
 public:
  // The drop-down's list box, subclassed: no window of its own.
  class MenuComboLBox : public owl::TWindow {
   public:
    MenuComboLBox(HWND list, MenuCombo *combo);
    ~MenuComboLBox() override;
    owl::TResult WindowProc(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) override;

   protected:
    // The list's own handling of a message (the combo's list-box procedure).
    owl::TResult Forward(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2);
    bool InClient(owl::TParam2 p2) const;
    MenuCombo *combo;
  };

  // Takes over the combo box resourceId of parent.
  MenuCombo(owl::TWindow *parent, int resourceId);
  ~MenuCombo() override;

  // Adds an empty item recorded as a heading (drawn as a separator line).
  int AddSeparator();
  // Straight to the combo; recorded heading indices are not shifted.
  int InsertString(LPCWSTR text, int index);
  int DeleteString(int index);
  void ClearList();
  virtual void AttachListBox();

  bool IsHeading(int index) const;
  std::vector<int> headings;
  HWND GetListHandle() const { return list ? list->GetHandle() : nullptr; }

  void SetupWindow() override;
  void MeasureItem(MEASUREITEMSTRUCT &item) override;
  void DrawItem(const DRAWITEMSTRUCT &item) override;

  // Item height for a font's metrics: round((tmHeight + tmExternalLeading) x 1.25).
  static int ItemHeight(int height, int externalLeading);

 protected:
  // Made in code as control id with the given combo styles.
  MenuCombo(owl::TWindow *parent, int id, DWORD style, owl::TModule *module);
  // Made for the combo for a heading (bold, underlined) or an item.
  HFONT MakeItemFont(bool heading) const;
  void DrawSeparator(HDC dc, const RECT &r) const;
  LPCWSTR GetClassName() override { return u"MenuCombo"; }
  bool Register() override;

  std::unique_ptr<MenuComboLBox> list;
  bool heightSet = false;
};

class CheckBoxCombo : public MenuCombo {
 public:
  static constexpr UINT kTicksChanged = 0x300;  // WM_COMMAND notification to the parent
  static constexpr int kControlId = 106;

  class CheckBoxComboLBox : public MenuComboLBox {
   public:
    using MenuComboLBox::MenuComboLBox;
    owl::TResult WindowProc(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) override;

   private:
    // The press on the current item: All, None, or a flip of its tick.
    void Toggle();
  };

  // Made in code as control 106 of parent.
  explicit CheckBoxCombo(owl::TWindow *parent, owl::TModule *module = nullptr);
  ~CheckBoxCombo() override;

  void AttachListBox() override;
  // Sets the item's tick (its item data); the parent hears 0x300 when it changed and notify.
  virtual int SetTick(int index, bool ticked, bool notify);
  virtual bool IsTicked(int index) const;
  // Every item without notification, then one 0x300.
  virtual void SetAllTicks(bool ticked);
  // "All" and "None" with a separator before them, or after them when separatorAfter.
  virtual void AddAllNone(bool separatorAfter);
  // The ticked items' non-empty texts joined by the list separator and a blank.
  virtual void BuildText();

  // The channel picker's names for the same slots.
  void AttachDropList() { AttachListBox(); }
  int SetItemCheck(int index, bool on, bool notify) { return SetTick(index, on, notify); }
  bool GetItemCheck(int index) const { return IsTicked(index); }
  void SetAll(bool on) { SetAllTicks(on); }
  void AddAllNoneItems(bool separatorAfter) { AddAllNone(separatorAfter); }
  void UpdateText() { BuildText(); }

  const ZEL::String &GetComboText() const { return text; }
  int allItem = -1;
  int noneItem = -1;

  void DrawItem(const DRAWITEMSTRUCT &item) override;
  void SetupWindow() override;
  HTHEME GetTheme() const { return theme; }

 protected:
  // The "Button" theme of the combo's window from Windows XP on; none before or without one.
  // Takes over the combo box resourceId of the parent dialog.
  struct FromResource {};
  CheckBoxCombo(owl::TWindow *parent, int resourceId, FromResource);
  void OpenTheme();
  void CloseTheme();
  owl::TResult WindowProc(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) override;
  void NotifyTicks();

  ZEL::String text;
  bool textValid = false;
  HTHEME theme = nullptr;
};

}  // namespace ZELControls

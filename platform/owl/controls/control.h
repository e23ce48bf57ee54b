// Control wrappers: TControl over the standard controls, with statics and buttons.
#pragma once

#include "platform/owl/windows/window.h"

namespace owl {

class TControl : public TWindow {
 public:
  // A control made by Create at the position given.
  TControl(TWindow *parent, int id, LPCWSTR title, int x, int y, int w, int h,
           TModule *module = nullptr);
  // The control with this id in the parent's dialog template.
  TControl(TWindow *parent, int resourceId, TModule *module = nullptr);
  // An alias for a control made elsewhere.
  explicit TControl(HWND hwnd, TModule *module = nullptr);
  ~TControl() override;

  // Owner drawing: the parent hands WM_DRAWITEM and WM_MEASUREITEM to the control.
  virtual void DrawItem(const DRAWITEMSTRUCT &drawInfo);
  virtual void MeasureItem(MEASUREITEMSTRUCT &measureInfo);
  virtual void ODADrawEntire(const DRAWITEMSTRUCT &drawInfo);
  virtual void ODAFocus(const DRAWITEMSTRUCT &drawInfo);
  virtual void ODASelect(const DRAWITEMSTRUCT &drawInfo);

  TResult WindowProc(TMsgId msg, TParam1 p1, TParam2 p2) override;

 protected:
  // Predefined classes are not registered by the framework.
  bool Register() override;
  bool EvEraseBkgnd(HDC dc) override { return TWindow::EvEraseBkgnd(dc); }
};

class TStatic : public TControl {
 public:
  TStatic(TWindow *parent, int id, LPCWSTR title, int x, int y, int w, int h, uint textLimit = 0,
          TModule *module = nullptr);
  TStatic(TWindow *parent, int resourceId, uint textLimit = 0, TModule *module = nullptr);
  explicit TStatic(HWND hwnd, TModule *module = nullptr);

  uint GetTextLimit() const { return TextLimit; }
  void SetTextLimit(uint limit) { TextLimit = limit; }
  tstring GetText() const { return GetWindowText(); }
  void SetText(LPCWSTR text);
  void Clear() { SetText(u""); }
  // Text of TextLimit characters with the NUL.
  uint Transfer(void *buffer, TTransferDirection direction) override;
  uint TransferAlignment() const override { return alignof(tchar); }

 protected:
  LPCWSTR GetClassName() override { return u"Static"; }
  uint TextLimit;
};

class TButton : public TControl {
 public:
  TButton(TWindow *parent, int id, LPCWSTR text, int x, int y, int w, int h, bool isDefault = false,
          TModule *module = nullptr);
  TButton(TWindow *parent, int resourceId, TModule *module = nullptr);
  explicit TButton(HWND hwnd, TModule *module = nullptr);
  void Click() { SendMessage(ctlBmClick()); }
  bool IsDefault() const { return IsDefPB; }
  void SetIsDefault(bool isDefault) { IsDefPB = isDefault; }

 protected:
  LPCWSTR GetClassName() override { return u"Button"; }
  static TMsgId ctlBmClick();
  bool IsDefPB = false;
};

class TGroupBox;

class TCheckBox : public TButton {
 public:
  enum { BF_CHECKED = 1, BF_GRAYED = 2, BF_UNCHECKED = 0 };
  TCheckBox(TWindow *parent, int id, LPCWSTR title, int x, int y, int w, int h,
            TGroupBox *group = nullptr, TModule *module = nullptr);
  TCheckBox(TWindow *parent, int resourceId, TGroupBox *group = nullptr, TModule *module = nullptr);
  explicit TCheckBox(HWND hwnd, TModule *module = nullptr);

  uint GetCheck() const;
  void SetCheck(uint check);
  void Check() { SetCheck(BF_CHECKED); }
  void Uncheck() { SetCheck(BF_UNCHECKED); }
  void Toggle();
  bool IsChecked() const { return GetCheck() == BF_CHECKED; }
  bool IsIndeterminate() const { return GetCheck() == BF_GRAYED; }
  TGroupBox *GetGroup() const { return Group; }
  // A uint16 check state.
  uint Transfer(void *buffer, TTransferDirection direction) override;
  uint TransferAlignment() const override { return alignof(uint16); }

 protected:
  TGroupBox *Group;
};

class TRadioButton : public TCheckBox {
 public:
  TRadioButton(TWindow *parent, int id, LPCWSTR title, int x, int y, int w, int h,
               TGroupBox *group = nullptr, TModule *module = nullptr);
  TRadioButton(TWindow *parent, int resourceId, TGroupBox *group = nullptr,
               TModule *module = nullptr);
};

class TGroupBox : public TControl {
 public:
  TGroupBox(TWindow *parent, int id, LPCWSTR text, int x, int y, int w, int h,
            TModule *module = nullptr);
  TGroupBox(TWindow *parent, int resourceId, TModule *module = nullptr);
  // Called by the group's buttons when one changes: tells the parent (a notification
  // with the group's id) when NotifyParent is set.
  virtual void SelectionChanged(int controlId);
  bool NotifyParent = false;

 protected:
  LPCWSTR GetClassName() override { return u"Button"; }
};

}  // namespace owl
